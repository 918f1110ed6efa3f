// Abstractions: their items, the amount of a step by mode, their tables and
// the links of internal abstractions with internal inflows.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "abstraktion.h"
#include "routing/routing_steps_fixture.h"
#include "sigint_probe.h"

namespace {

using fixture::FileLines;
using fixture::kExampleChannel;
using fixture::kToM3;

// Checks how much water an abstraction takes in a step, how its item text and series file are
// read, how its table is written and how internal abstractions are tied to internal inflows. Tests
// of a single abstraction get it from Item and call it directly; tests of its effect on the flows
// set up a routing with Start or Build, advance it with Run or Step and read ZoneFlows before
// DeleteModule. Flows are depths in mm per step, so 1 mm over A km² in 60 minutes stands for A *
// 16.6666667 / 60 m³/s. Failures are compared by code and logged text, and the console is emptied
// between them so that an older message cannot satisfy a later check.
class Abstractions : public fixture::RoutingSteps {
protected:
    // One abstraction of a description of 50 km² (divisor 1) at 60 minutes.
    AL_class Item(const std::string& text, int code = 1) {
        AL_class al;
        // Setup comes before ReadMode because the item text may give m³/s, which becomes a depth
        // with the area and step length handed over here.
        al.Setup(*log, {}, "", 50, 1, 60);
        std::size_t position = 0;
        al.ReadMode(code, text, position, ModelDate{2005, 1, 1, 0});
        return al;
    }
    // Depth in mm of a discharge in m³/s over the 50 km² and 60 minutes that Item uses: 1 m³/s is
    // 3600 m³ per step, or 0.072 mm. It must change together with the Setup call in Item.
    static double Depth(double m3) { return m3 * 0.06 * 60 / 50; }
    const std::vector<std::vector<double>> noFlows{std::vector<double>(8, 0.0)};
};

TEST_F(Abstractions, ThresholdRuleKeepsTheMinimumForAllOfAStep) {
    struct Case {
        const char* what;
        std::vector<std::string> items;
        double available;
        std::vector<double> expected;  // mm per step, in item order
    };
    // The rule is (available - minimum) * fraction, held to the maximum: (10 - 2) * 0.5 = 4
    // becomes 3. In the second case both items want 8 * 0.6 = 4.8, but only 8 mm lie above the
    // minimum, so the second gets 8 - 4.8 = 3.2. At or below the minimum the result is 0, not
    // negative. The last item also leaves out the unit.
    const std::vector<Case> cases = {
        {"capped by the maximum", {"(=intern 2 0.5 3 mm)"}, 10, {3}},
        {"two share the flow above the minimum", {"(=intern 2 0.6 10 mm)", "(=intern 2 0.6 10 mm)"}, 10, {4.8, 3.2}},
        {"residual below the minimum", {"(=intern 2 0.5 3 mm)"}, 1.5, {0}},
        {"at the minimum", {"(=intern 2 0.5 3)"}, 2, {0}},
    };
    for (const Case& c : cases) {
        // total is shared by the items of a case: each call adds what it took, and the next one
        // sees through it what is already gone. Resetting it inside the loop would give the second
        // item 4.8 as well.
        double total = 0;
        for (std::size_t j = 0; j < c.items.size(); ++j) {
            AL_class al = Item(c.items[j]);
            EXPECT_NEAR(al.ComputeAbstraction(noFlows, total, c.available, ModelDate{2005, 1, 1, 0}), c.expected[j],
                        1e-12)
                << c.what << " " << j;
        }
        double sum = 0;
        for (double e : c.expected) sum += e;
        EXPECT_NEAR(total, sum, 1e-12) << c.what;
    }
}

TEST_F(Abstractions, ItemWordsAndUnits) {
    // The word before the equals sign is not checked, and a closing bracket right behind the mode
    // does not end the item: the three numbers after it are still read.
    AL_class al = Item("(comment=intern) 1 0.25 4 m3/s)");
    EXPECT_EQ(al.Mode(), 3);
    EXPECT_TRUE(al.IsInternal());
    EXPECT_DOUBLE_EQ(al.Minimum(), Depth(1));
    EXPECT_DOUBLE_EQ(al.Fraction(), 0.25);  // never converted
    EXPECT_DOUBLE_EQ(al.Maximum(), Depth(4));
    // The spellings of cubic metres per second count as the same unit, with or without brackets; 4
    // m³/s become 0.288 mm.
    for (const std::string unit : {"m^3/s)", "m3s", "(m3/s)"})
        EXPECT_DOUBLE_EQ(Item("(=intern 1 0.25 4 " + unit).Maximum(), Depth(4)) << unit;
    // Depth units and a missing unit leave the number as it stands. With mm/h this fits because
    // the step is 60 minutes long.
    for (const std::string unit : {"mm", "mm/h)", ")"})
        EXPECT_DOUBLE_EQ(Item("(=intern 1 0.25 4 " + unit).Maximum(), 4) << unit;

    AL_class file = Item("(=extern out.txt 1 0.5 2 mm)", 7);
    EXPECT_EQ(file.Mode(), 4);
    EXPECT_EQ(file.OutputFile(), "out.txt");
    EXPECT_EQ(file.RowsCapacity(), 52428u);  // 2097152 / 40 bytes per row
    // The header is on disk as soon as the item is read, before a row exists, and its second line
    // carries the code 7 given to Item.
    EXPECT_EQ(FileLines("out.txt"),
              (std::vector<std::string>{"YY\tMM\tDD\tHH\tm^3/s", "abstraction_7", "YY\tMM\tDD\tHH\tm^3/s"}));
    EXPECT_EQ(Item("(mode=intern_with_rule_from_reservoir)").Mode(), 8);

    console.str("");
    // Mode words are case-sensitive, so a capital letter alone ends the run with 44.
    EXPECT_EQ(CodeOf([&] { Item("(mode=Intern 1 1 1 mm)", 4); }), 44);
    EXPECT_TRUE(Logged("the modus \"Intern\" is not supported for abstraction 4"));
}

TEST_F(Abstractions, SeriesFromFileIsBoundToWhatTheChannelHolds) {
    // Column 1 (from 0 behind the date); the start is 2005-01-01 00.
    std::ofstream(dir / "take.txt") << "YY MM DD HH a b\n"
                                       "2004 12 31 23 9 9\n"
                                       "2005 1 1 0 9 2.5\n"
                                       "2005 1 1 1 9 -9999\n"
                                       "2005 1 1 2 9 0\n"
                                       "2005 1 1 3 9 100\n";
    AL_class al = Item("(=from_file input_file = take.txt column = 1 output = taken.txt)");
    EXPECT_EQ(al.Mode(), 5);
    EXPECT_EQ(al.InputFile(), "take.txt");
    EXPECT_EQ(al.InputColumn(), 1);
    EXPECT_EQ(al.OutputFile(), "taken.txt");
    const double available = 2;
    // The limits are applied after conversion: 2.5 m³/s give 0.18 mm, while 100 m³/s would be 7.2
    // mm and are cut to the 2 mm available.
    const std::vector<double> expected = {Depth(2.5), 0, 0, available};  // missing gives no water
    for (std::size_t k = 0; k < expected.size(); ++k) {
        double total = 0;
        // The calls must go hour by hour, since each takes the next record and its date has to
        // match. The record of 2004 in front of the start date is passed over.
        EXPECT_NEAR(al.ComputeAbstraction(noFlows, total, available, ModelDate{2005, 1, 1, static_cast<int>(k)}),
                    expected[k], 1e-12)
            << k;
    }

    struct Case {
        std::string item;
        int code;
        std::string message;
    } faults[] = {
        {"(=from_file input_file=none.txt column=0 output=o.txt)", 37, "error opening none.txt for abstraction 1"},
        {"(=from_file input_file=take.txt column=2 output=o.txt)", 38, "take.txt has no value column 2"},
    };
    // Code 37 stands for a file that cannot be opened, 38 for one whose content does not fit.
    // Value columns count from 0, so column 2 asks for a third one where the file has two.
    for (const Case& c : faults) {
        console.str("");
        EXPECT_EQ(CodeOf([&] { Item(c.item); }), c.code) << c.item;
        EXPECT_TRUE(Logged(c.message)) << Console();
    }
    // The file is overwritten with a single record one hour after the start, and without a header
    // line. The start record has to match exactly; a later first record is not taken instead.
    std::ofstream(dir / "take.txt") << "2005 1 1 1 9 2.5\n";
    console.str("");
    EXPECT_EQ(CodeOf([&] { Item("(=from_file input_file=take.txt column=1 output=o.txt)"); }), 38);
    EXPECT_TRUE(Logged("starting date 1.1.2005, 0. h in take.txt not found."));
}

TEST_F(Abstractions, SeriesRecordsFollowTheModelDateStepByStep) {
    struct Case {
        const char* what;
        std::string records;  // behind the start record of 2005-01-01 00
        int code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"missing hour", "2005 1 1 2 9 1\n", 36,
         "error comparing dates in take.txt:\n     read: 2005.1.1, 2. h,\nshould be: 2005.1.1, 1. h.\n"},
        {"repeated hour", "2005 1 1 0 9 1\n", 36, "read: 2005.1.1, 0. h,\nshould be: 2005.1.1, 1. h."},
        {"series ends early", "", 39,
         "error reading from take.txt (or from its buffer) for abstraction 1\nreached end of file!"},
        {"negative discharge", "2005 1 1 1 9 -500\n", 39,
         "error reading from take.txt for abstraction 1: the discharge -500 m3/s of 1.1.2005 1 h (column 1) is "
         "negative; a missing value is -9999"},
        // Records that cannot be read end the run when their block is read.
        {"nan", "2005 1 1 1 9 nan\n", 38,
         "for abstraction 1: error reading take.txt in line 3: the value \"nan\" is not finite"},
        {"month 13", "2005 13 1 1 9 1\n", 38, "error reading take.txt in line 3: month 13 is out of range"},
    };
    for (const Case& c : cases) {
        std::ofstream(dir / "take.txt") << "YY MM DD HH a b\n2005 1 1 0 9 1\n" << c.records;
        console.str("");
        // Stays -1 unless the first step returns a value, so a failure before that cannot pass for
        // a computed depth.
        double step0 = -1;
        const int code = CodeOf([&] {
            // The item is created inside the lambda so that a failure while the series is being
            // read is caught too, not only one in the two steps.
            AL_class al = Item("(=from_file input_file = take.txt column = 1 output = taken.txt)");
            double total = 0;
            step0 = al.ComputeAbstraction(noFlows, total, 2, ModelDate{2005, 1, 1, 0});
            al.ComputeAbstraction(noFlows, total, 2, ModelDate{2005, 1, 1, 1});
        });
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_TRUE(Logged(c.message)) << c.what << "\n" << Console();
        // With code 38 the unreadable second record can stop the run before step 0 has a result,
        // because records are read ahead in blocks. For the other codes the first step must have
        // given 1 m³/s, or 0.072 mm.
        if (c.code != 38) {
            EXPECT_NEAR(step0, Depth(1), 1e-12) << c.what;
        }
    }
}

TEST_F(Abstractions, ExternalTableHoldsEveryStepInCubicMetres) {
    // Entries are indexed by zone number from 1, so the leading 0 only fills index 0.
    const std::vector<double> q = {0, 10, 10};  // mm: the outlet of 2 (20 km², no channel) gets 10
    auto routing = Start(Section("TG 2 (AE=20, AG=1)\n AL 1 (=extern abstraction_1.txt 2 0.5 3 mm)"), Steady(q));
    Run(*routing, Steady(q), 5);
    // (10 - 2) * 0.5 = 4 is more than the maximum 3; the outlet keeps 7.
    EXPECT_NEAR(routing->ZoneFlows()[0][2], 7, 1e-9);
    // Rows are collected in memory and have to be flushed before the file is read back. Five steps
    // from hour 0 make hour 4 the last row.
    routing->FlushStatistics();
    const auto lines = FileLines("abstraction_1.txt");
    ASSERT_EQ(lines.size(), 3u + 5u);  // no rows of the initialisation routing
    EXPECT_EQ(lines[1], "abstraction_1");
    char row[96];
    // The table holds m³/s although the rule works in mm: 3 mm over 20 km² are 60000 m³ in an
    // hour, printed as 16.6667.
    std::snprintf(row, sizeof row, "2005\t 1\t 1\t 4\t%g", 3 * 20 * 16.6666667 / 60);
    EXPECT_EQ(lines.back(), row);
    EXPECT_TRUE(Logged("flushing to disk: abstraction_1.txt (2097152 buffersize)"));
    // Flushed rows are not written twice.
    routing->FlushStatistics();
    EXPECT_EQ(FileLines("abstraction_1.txt").size(), 8u);
    routing->DeleteModule();
}

TEST_F(Abstractions, TableThatCannotBeWrittenEndsTheRun) {
    // /dev/full can be opened but refuses written data for lack of space, which separates write
    // errors from open errors. Systems without it skip the test.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // The header at set-up: the file opens, but nothing reaches the disk.
    std::filesystem::create_symlink("/dev/full", "full.txt");
    EXPECT_EQ(CodeOf([&] { Item("(=extern full.txt 1 0.5 2 mm)"); }), 37);
    EXPECT_TRUE(Logged("error writing full.txt for abstraction 1 (check user rights or disk space)"));

    // The rows, appended later.
    AL_class al = Item("(=extern rows.txt 1 0.5 2 mm)");
    // The row goes only into the buffer here. That leaves time to swap the file, whose header was
    // written normally, for the full device, so the error comes from the flush.
    al.WriteRow(ModelDate{2005, 1, 1, 0}, {0.5});
    std::filesystem::remove("rows.txt");
    std::filesystem::create_symlink("/dev/full", "rows.txt");
    console.str("");
    {
        // The handler check has to sit inside this block, while armed still exists.
        const sigintprobe::Armed armed;
        EXPECT_EQ(CodeOf([&] { al.FlushBuffer(1); }), 65);
        // The rest of the run can still be interrupted.
        EXPECT_EQ(sigintprobe::Now(), &sigintprobe::RunHandler);
    }
    EXPECT_TRUE(Logged("error writing abstraction file rows.txt (check user rights or disk space)"));
    // The row went out before the close failed: the flush after the
    // failure does not write it again.
    EXPECT_EQ(al.RowsUsed(), 0u);
}

TEST_F(Abstractions, AreaCheckKeepsTheDischargesOfTheRule) {
    // Sub-basin 2 holds 20 of the 50 km² the description states: the depths
    // grow by 50 / 20, so that they stand for the same discharges.
    auto routing = Build(Section("TG 2 (AE=50, AG=1)\n AL 1 (=intern 2 0.5 3 mm)"));
    // Descriptions and abstractions count from 1. The minimum becomes 2 * 50 / 20 = 5 mm and the
    // maximum 3 * 2.5 = 7.5 mm, since 2 mm over 50 km² and 5 mm over 20 km² are both 100000 m³.
    // The fraction has no unit and stays.
    const AL_class& al = routing->Description(1).Abstraction(1);
    EXPECT_DOUBLE_EQ(al.CatchmentArea(), 20);
    EXPECT_DOUBLE_EQ(al.Minimum(), 5);
    EXPECT_DOUBLE_EQ(al.Maximum(), 7.5);
    EXPECT_DOUBLE_EQ(al.Fraction(), 0.5);
    routing->DeleteModule();
}

TEST_F(Abstractions, RuleTableOnTheChannelDischarge) {
    // 10 mm per hour over 20 km² are 55.6 m³/s; on day 1 the table takes 5
    // m³/s from 10 m³/s on and 20 from 100 on.
    const std::string rules =
        "[abstraction_rule_abstraction_1]\n"
        "2 1 182\n"
        "10 5 10\n"
        "100 20 10\n"
        "\n";
    const std::vector<double> q = {0, 10, 10};
    auto routing = Start(Section("TG 2 (AE=20, AG=1)\n AL 1 (=extern_with_rule taken.txt)"), Steady(q), 1, rules);
    Run(*routing, Steady(q), 3);
    const double Q = 10 * 20 * 16.6666667 / 60;
    // Between two table rows the amount is interpolated: 5 + 15 / 90 * 45.56 = 12.59 m³/s, which
    // is 2.27 mm over 20 km² and leaves 7.73 mm. The model starts on day 1, so the column for day
    // 182 has no weight.
    const double taken = 5 + 15.0 / 90 * (Q - 10);
    EXPECT_NEAR(routing->ZoneFlows()[0][2], 10 - taken * 0.06 * 60 / 20, 1e-9);
    routing->DeleteModule();

    // The section must exist.
    console.str("");
    // No rules are given here. The section name is built from the abstraction's code, hence the 3
    // in the message.
    EXPECT_EQ(BuildError(Section("TG 2 (AE=50, AG=1) OL 1" + kExampleChannel + "\n AL 3 (=intern_with_rule)")), 34);
    EXPECT_TRUE(Logged("section [abstraction_rule_abstraction_3] not found in control file"));
}

TEST_F(Abstractions, LinkedRuleLeavesTheReceivingChannelItsCapacity) {
    // The rule would take 10 m³/s; the receiving description's first
    // tributary (zone 2: 0.6 mm over its 15 km², 2.5 m³/s) and the
    // abstraction together may bring 6.
    UseZones({1, 2, 3}, {0.5, 0.3, 0.2}, 50);
    // Both rows give 10 m³/s, so the table asks for 10 whatever the discharge is, and only
    // TargetCap can lower it. Without day numbers in the first line there is one value column.
    const std::string rules = "[abstraction_rule_abstraction_1]\n2\n0 10\n1e9 10\nTargetCap = 6\n\n";
    const std::vector<double> q = {0, 10, 0.6, 0.4};
    auto routing = Start(Section("TG 1 (AE=25, AG=1)\n AL 1 (=intern_with_rule)\n"
                                 "TG 3 (AE=25, AG=1) OL 2" +
                                 kExampleChannel + "\n ZL 1 (=intern)" + kExampleChannel),
                         Steady(q), 1, rules);
    // Linking has found the receiving side by now: the zone of the description with the internal
    // inflow, and its first tributary, whose flow counts against the capacity.
    const AL_class& al = routing->Description(1).Abstraction(1);
    EXPECT_EQ(al.TargetZone(), 3);
    EXPECT_EQ(al.TargetTributaryZone(), 2);
    // One step is enough because the giving description comes first, so the receiving one finds
    // the water within the same step.
    Step(*routing, Steady(q), 1);
    const double taken = 6 - 0.6 * 15 * 16.6666667 / 60;  // 3.5 m³/s
    // The same 3.5 m³/s appear as two depths: 0.504 mm less on the 25 km² of zone 1, and 0.252 mm
    // in column 4, the inflow's column behind the three zones.
    EXPECT_NEAR(routing->ZoneFlows()[0][1], 10 - taken * 0.06 * 60 / 25, 1e-9);
    EXPECT_NEAR(routing->ZoneFlows()[0][4], taken * 0.06 * 60 / 50, 1e-9);  // over the inflow channel's 50 km²
    routing->DeleteModule();
}

TEST_F(Abstractions, ReservoirRuleOpensInItsWindow) {
    WriteControl(
        "[abstraction_rule_abstraction_2]\n2 1 365\n0 0 0\n1000 4 8\n"
        "WeekDays = 67 67\nstart_hour = 8 8\nstop_hour = 18 18\n\n");
    // The code 2 selects the section abstraction_rule_abstraction_2, so the two have to agree.
    AL_class al = Item("(=intern_with_rule_from_reservoir)", 2);
    std::FILE* control = std::fopen(context.controlFileName.c_str(), "r");
    // ReadRules reads from a stream the caller has opened, and the caller closes it.
    al.ReadRules(control);
    std::fclose(control);
    const std::vector<std::vector<std::vector<double>>> noQueues;
    // Saturday 2 March 2024, day 61: 500 m³ give half of the blended 4 and 8.
    const double w = 60.0 / 364;
    // Day 61 is 31 + 28 + 2, so February counts 28 days here even in a leap year. The weight of
    // the day 365 column is (61 - 1) / (365 - 1) = 0.165, the blend at 1000 m³ is 4.66, and 500 m³
    // give half of it, 2.33.
    EXPECT_NEAR(al.EvaluateRuleAtTime(noQueues, ModelDate{2024, 3, 2, 9}, 500), 0.5 * (w * 8 + (1 - w) * 4), 1e-12);
    EXPECT_DOUBLE_EQ(al.EvaluateRuleAtTime(noQueues, ModelDate{2024, 3, 2, 19}, 500), 0);  // after the stop hour
    EXPECT_DOUBLE_EQ(al.EvaluateRuleAtTime(noQueues, ModelDate{2024, 3, 4, 9}, 500), 0);   // Monday
    EXPECT_DOUBLE_EQ(al.EvaluateRuleAtTime(noQueues, ModelDate{0, 0, 0, 0}, 500), 0);      // no date
}

TEST_F(Abstractions, InternalAbstractionsPairWithInternalInflows) {
    UseZones({1, 2, 3}, {0.5, 0.3, 0.2}, 50);
    struct Case {
        const char* what;
        std::string descriptions;
        int code;
        std::string message;
    };
    const std::string intern = " AL 1 (=intern 0 0.5 100 mm)";
    // Each case breaks the one-to-one pairing of AL and ZL in its own way and has its own code.
    // With two ALs for one ZL the error names description 2, because description 1 has already
    // taken the inflow.
    const std::vector<Case> cases = {
        {"ZL without AL", "TG 2 (AE=1, AG=1) ZL 1 (=intern)" + kExampleChannel, 302,
         "in routing description 1 for TG 2:\nInternal Inflow ZL 1 has no conenction to an internal abstraction.\n"
         "this is not allowed\n"},
        {"AL without ZL", "TG 2 (AE=1, AG=1)" + intern + "\nTG 3 (AE=1, AG=1) ZL 1 (=constant 1)" + kExampleChannel,
         303,
         "in routing description 1 for TG 2:\nInternal abstraction AL 1 is not connected to any internal inflow.\n"},
        {"two ALs for one ZL",
         "TG 1 (AE=1, AG=1)" + intern + "\nTG 2 (AE=1, AG=1)" + intern + "\nTG 3 (AE=1, AG=1) ZL 1 (=intern)" +
             kExampleChannel,
         300,
         "in routing description 2 for TG 2:\nInflow 1 is already connected to an internal abstraction.\n"
         "Each abstaction (AL-element) must be conencted to exactly one internal inflow(ZL-element)\n"},
        {"AL and ZL in one sub-basin", "TG 3 (AE=1, AG=1) ZL 1 (=intern)" + kExampleChannel + intern, 301,
         "Abstraction AL 1 from routing description 1 and inflow ZL 1 are both defined for the same routing-subbasin "
         "TG 3.\nthis is not allowed\n"},
    };
    for (const Case& c : cases) {
        console.str("");
        auto routing = Build(Section(c.descriptions));
        fixture::RunoffTable table({0, 1, 1, 1});
        routing->AllocRoutedDischarge(table.matrix());
        // The descriptions pass Build; the pairing is checked only in InitRouting, which is called
        // after the discharge table has been allocated.
        EXPECT_EQ(CodeOf([&] { routing->InitRouting(); }), c.code) << c.what;
        EXPECT_TRUE(Logged("---> Error in connecting internal abstractions with internal inflows:\n" + c.message))
            << c.what << "\n"
            << Console();
        routing->DeleteModule();
    }
}

TEST_F(Abstractions, InternalWaterIsNeitherLostNorMade) {
    // Sub-basin 2 (with 1 behind it) gives part of its outflow to the inflow
    // of sub-basin 3, which drains elsewhere: the two outlets together carry
    // what they carry without the abstraction, whichever description comes
    // first (the later one finds the water of the step before).
    UseZones({1, 2, 3}, {0.5, 0.3, 0.2}, 50);
    const std::vector<double> q = {0, 0.4, 0.6, 0.5};
    const std::string giving = "TG 2 (AE=40, AG=1) OL 1" + kExampleChannel + "\n AL 1 (=intern 0.1 0.25 100 mm)\n";
    const std::string receiving = "TG 3 (AE=10, AG=1) ZL 1 (=intern)" + kExampleChannel + "\n";
    const std::string plain = "TG 2 (AE=40, AG=1) OL 1" + kExampleChannel + "\nTG 3 (AE=10, AG=1)\n";
    // Runs one set of descriptions to a steady state and returns the discharge of both outlets
    // together. The 400 steps let the channels fill, since water still held in them would look
    // like a loss. Column 4 is read before DeleteModule, and only on request, as the plain layout
    // has no internal inflow.
    const auto outlets = [&](const std::string& descriptions, double* inflow) {
        auto routing = Start(Section(descriptions), Steady(q));
        Run(*routing, Steady(q), 400);
        const double sum = routing->SimulatedDischarge(2) + routing->SimulatedDischarge(3);
        if (inflow) *inflow = routing->ZoneFlows()[0][4];
        routing->DeleteModule();
        return sum;
    };
    const double without = outlets(plain, nullptr);
    EXPECT_NEAR(without, 50 * (0.5 * 0.4 + 0.3 * 0.6 + 0.2 * 0.5) * kToM3, 1e-9 * without);
    // (0.475 - 0.1) * 0.25 mm over the 40 km² of sub-basin 2 in m³/s.
    const double m3 = 0.09375 * 40 * 16.6666667 / 60;
    double inflow = 0;
    // With the giving description first, the column has already been turned into a depth when the
    // step ends: 0.075 mm.
    EXPECT_NEAR(outlets(giving + receiving, &inflow) / without, 1, 1e-9);
    EXPECT_NEAR(inflow, m3 * 0.06 * 60 / 50, 1e-12);  // taken up as a depth over the channel's 50 km²
    // In this order the giving description runs last and refills the column after the receiving
    // one has used it, so the same column ends the step in m³/s. Code reading it has to know the
    // order of the descriptions.
    EXPECT_NEAR(outlets(receiving + giving, &inflow) / without, 1, 1e-9);
    EXPECT_NEAR(inflow, m3, 1e-12);  // handed on in m³/s for the next step
}

}  // namespace
