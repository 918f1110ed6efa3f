// The routing model as the driver builds and links it.
#include "abfluss.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "routing/routing_fixture.h"

using fixture::Section;

namespace {

using fixture::FileLines;
using fixture::kExampleChannel;
using fixture::RunoffTable;
using Routing = fixture::RoutingTest;

TEST_F(Routing, SwitchedOffModelTakesPartQuietly) {
    WriteControl(Section("routing_model", 0));
    int error = -1;
    // The last constructor argument comes back unchanged from ReadStateFlag. The value 3 differs
    // from the model's own switch, 0, so a mix-up of the two would show.
    auto routing = std::make_unique<abflussmodellklasse>(error, *log, "routing_model", context, 0, nullptr, 3);
    EXPECT_EQ(routing->GetFlowControlParameter(), 0);
    EXPECT_EQ(routing->ReadStateFlag(), 3);
    routing->InitLakeModel(true);
    // Off: a missing runoff table is no error.
    routing->AllocRoutedDischarge(nullptr);
    // The missing "(time of meteo data)" entry shows that the step leaves no such line in the log
    // while the model is off. DeleteModule still reports itself.
    routing->RunTimeStep(ModelDate{2005, 1, 1, 24});
    EXPECT_FALSE(Logged("(time of meteo data)"));
    routing->DeleteModule();
    EXPECT_TRUE(Logged("deleting module routing_model\n"));
}

TEST_F(Routing, StateFileIsReadOnlyForWarmStartModes) {
    WriteControl(Section("routing_model", 0));
    int error = -1;
    auto routing = std::make_unique<abflussmodellklasse>(error, *log, "routing_model", context, 0, nullptr, 0);
    const std::string state = (dir / "state.ftz").string();
    // A cold start and the modes 2 and 4 keep the name and read nothing.
    for (int mode : {0, 2, 4}) {
        // The file does not exist yet, so an attempt to open it in one of these modes would end
        // with the code 64 seen below.
        routing->ReadStorageContent(state, mode);
        EXPECT_EQ(routing->StorageFileName(), state);
    }
    // Modes 1 and 3 do read, and each failure has its own code: 64 for a file that cannot be
    // opened, 71 for a file without the model's section.
    EXPECT_EQ(CodeOf([&] { routing->ReadStorageContent(state, 1); }), 64);
    EXPECT_TRUE(Logged("error opening storage content file " + state));

    // The temporary stream is destroyed at the end of the statement, which writes and closes the
    // file before the model reads it.
    std::ofstream(state) << "[soil_model]\n1\n";
    EXPECT_EQ(CodeOf([&] { routing->ReadStorageContent(state, 3); }), 71);
    EXPECT_TRUE(Logged("error looking for the section routing_model in " + state));

    // The section heading alone is enough while the model is switched off; no values have to
    // follow it.
    std::ofstream(state) << "[soil_model]\n1\n[routing_model]\n";
    EXPECT_EQ(CodeOf([&] { routing->ReadStorageContent(state, 1); }), 0);
}

TEST_F(Routing, ExampleChannelTable) {
    auto routing = Build(RoutingSection("TG 2 (AE=50, AG=1)\nOL 1" + kExampleChannel + "\n"));
    const auto lines = FileLines("wq_table.001");  // the zone index of code 1
    // The file has 3 title lines, 16 parameters, 4 lines of column heads with their rules, and 21
    // rows. Parameters therefore start at index 3, the first rule is at 19, and the rows run from
    // 23 to 43. The assertion guards these indexes.
    ASSERT_EQ(lines.size(), 3u + 16 + 4 + 21);
    EXPECT_EQ(lines[0], "waterlevel-discharge-table for the channel of subbasin 1 to the outlet of subbasin 2");
    EXPECT_EQ(lines[1], "input parameters from the control file:");
    EXPECT_EQ(lines[2], std::string(42, '-'));
    const std::vector<std::string> parameters = {
        "storage constant mean channel [h] :    1.00", "storage constant flood plain [h]  :   10.00",
        "width of the mean channel [m]     :    5.00", "width of flood plains  [m]        :   50.00",
        "depth of mean channel  [m]        :    1.50", "Manning-coef. mean chan[m^(1/3)/s]:   25.00",
        "Manning-ceof. flood pl.[m^(1/3)/s]:   15.00", "slope angle            [1/1]      :  0.0010",
        "channel length         [m]        :  5000.0", "catchment area         [km^2]     :   50.00",
        "min. spec. discharge   [l/s/km^2] :     1.0", "max. spec. discharge   [l/s/km^2] :  2000.0",
        "intervals for w-q-table[-]        :      21", "sub-intervals (time)   [-]        :       1  ",
        "number of sub-channels            :       9", "total number of storage elements  :      19  ",
    };
    for (std::size_t i = 0; i < parameters.size(); ++i) EXPECT_EQ(lines[3 + i], parameters[i]);
    EXPECT_EQ(lines[19], std::string(79, '-'));
    EXPECT_EQ(lines[20], "  #    q      q       Q     dm    df     v      vm     vf     t   delta   Qm/Q ");
    EXPECT_EQ(lines[21], "     [mm]  l/s/km2 [m^3/s]  [m]   [m]   [m/s]  [m/s]  [m/s]  [h]  [Int]   [1/1]");
    EXPECT_EQ(lines[22], std::string(79, '-'));
    EXPECT_EQ(lines[23], "  1  0.004    1.0    0.05   0.07  0.00  0.14   0.14   0.00  10.09    1   0.000");
    // The top row is q = 2000 l/s/km², which over 50 km² is 100 m³/s and 7.2 mm per hour.
    EXPECT_EQ(lines[43], " 21  7.200 2000.0  100.00   3.67  2.16  0.80   1.03   0.75   1.73    0   0.811");

    // Descriptions, tables and rows count from 1.
    const wqtab& w = routing->Description(1).Table(1);
    // Row 1: q = 1 l/s/km², 0.0036 mm per hour, 1/1000 * 50 km² = 0.05 m³/s,
    // all in the main channel, whose velocity solves Manning's formula
    // v = R^(2/3) * 25 * sqrt(0.001) with R = B d / (2 d + B), Q = B d v.
    EXPECT_DOUBLE_EQ(w.qmm[1], 0.0036);
    EXPECT_DOUBLE_EQ(w.Q[1], 0.05);
    // Discharge grows with depth, so a trial depth that carries less than 0.05 m³/s becomes the
    // lower bound and one that carries at least as much the upper. A hundred halvings shrink the
    // interval to the precision of a double.
    double lo = 1e-6, hi = 1.5;  // depth by bisection
    for (int i = 0; i < 100; ++i) {
        const double d = (lo + hi) / 2;
        const double q = 5 * d * std::pow(5 * d / (2 * d + 5), 2.0 / 3) * 25 * std::sqrt(0.001);
        (q < 0.05 ? lo : hi) = d;
    }
    const double v = 0.05 / (5 * lo);
    EXPECT_NEAR(w.vm[1], v, 0.006);  // the solver stops within 0.005 m/s
    // Travel time in hours is length over velocity. It is compared with the table's own v, not
    // with the bisected one, because the solver's tolerance of 0.005 m/s would otherwise spoil an
    // exact comparison.
    EXPECT_DOUBLE_EQ(w.t[1], 5000 / w.v[1] / 3600);
    EXPECT_EQ(w.s[1], 0);
    // Row 21: q = 2000 at the top, spilling onto the flood plains, with
    // depths that differ by the bank height.
    EXPECT_DOUBLE_EQ(w.q[21], 2000);
    EXPECT_NEAR(w.dm[21] - w.df[21], 1.5, 0.01);
    // The share s weighs the flood plain velocity against that of the main channel: about
    // 0.19·1.03 + 0.81·0.75 gives the 0.80 m/s printed in the last row.
    EXPECT_NEAR(w.v[21], (1 - w.s[21]) * w.vm[21] + w.s[21] * w.vf[21], 1e-12);
    // Sub-channels: the fewest n with (t_1 - t_21)/n <= 1 h; delays
    // trunc(t_j/n * 60/60 * 1); elements (1 + largest delay) * n.
    const double n = std::ceil(w.t[1] - w.t[21]);
    // With the printed times, 10.09 - 1.73 = 8.36 is rounded up to 9 sub-channels. The delay of
    // row 1 is then trunc(10.09 / 9) = 1, and the elements come to 2·9 = 18, one less than the 19
    // that the file prints.
    EXPECT_EQ(w.nc, n);
    EXPECT_EQ(w.delta[1], static_cast<int>(w.t[1] / n));
    EXPECT_EQ(w.deltaMax, 1);
    EXPECT_EQ(w.ne, static_cast<int>((1 + 1) * n));
}

TEST_F(Routing, ChannelValuesNotAboveZeroTakeTheirDefaults) {
    // The second set mixes negative numbers with entries that hold no number at all: letters,
    // nothing, or a lone dash. These too must end in the defaults instead of stopping the run.
    for (const std::string values : {"(a=0, b=0, c=0, d=0, e=0, f=0, g=0, h=0, i=0, j=0)",
                                     "(a=-1, b=x, c=-2, d=, e=-0.5, f=-, g=-3, h=-0.01, i=0, j=-7)"}) {
        auto routing = Build(RoutingSection("TG 2 (AE=50, AG=1) OL 1 " + values + "\n"));
        const auto lines = FileLines("wq_table.001");
        ASSERT_GE(lines.size(), 19u) << values;
        const std::vector<std::string> expected = {
            "storage constant mean channel [h] :    0.01", "storage constant flood plain [h]  :    0.01",
            "width of the mean channel [m]     :    0.10", "width of flood plains  [m]        :    0.10",
            "depth of mean channel  [m]        :    0.10", "Manning-coef. mean chan[m^(1/3)/s]:    1.00",
            "Manning-ceof. flood pl.[m^(1/3)/s]:    1.00", "slope angle            [1/1]      :  0.0010",
            "channel length         [m]        :     1.0", "catchment area         [km^2]     :    0.00",
        };
        for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[3 + i], expected[i]) << values;
        // The area is printed as 0.00 but is 0.000001 km², so the table stays above zero: 2000
        // l/s/km² over it gives 0.000002 m³/s.
        EXPECT_NEAR(routing->Description(1).Table(1).Q[21], 2000 / 1000.0 * 0.000001, 1e-15) << values;
    }
}

// Values at or below zero fall back to defaults, but a value that is not finite must stop the run.
// NaN compares false with every number, so a plain range comparison could let it through. The text
// 1e999 is too large for a double and is reported as inf.
TEST_F(Routing, ItemValuesThatAreNotFiniteEndTheRun) {
    const struct {
        std::string descriptions;
        int code;
        std::string message;
    } cases[] = {
        {"TG 2 (AE=50, AG=1) OL 1 (km=1, kf=nan, Bm=5)\n", 41,
         "routing description 1 (subbasin 2), OL 1: the value kf=nan is no finite number\n"},
        {"TG 2 (AE=50, AG=1) SUMTRIB 1 (km=1, kf=1, Bm=5, Bf=50, hb=1, Mm=25, Mf=15, I=0.001, L=1e999)\n", 41,
         "routing description 1 (subbasin 2), SUMTRIB 1: the value L=inf is no finite number\n"},
        {"TG 2 (AE=-inf, AG=1)\n", 41,
         "routing description 1 (subbasin 2), TG 2: the value AE=-inf is no finite number\n"},
        {"TG 2 (AE=50, AG=inf)\n", 41,
         "routing description 1 (subbasin 2), TG 2: the value AG=inf is no finite number\n"},
        {"TG 2 (AE=50, AG=1) ZL 1 (=constant inf)" + kExampleChannel + "\n", 42,
         "routing description 1 (subbasin 2): the constant inflow 1 must be a finite number of at least 0 m3/s, not "
         "inf\n"},
        {"TG 2 (AE=50, AG=1) ZL 1 (=constant -2)" + kExampleChannel + "\n", 42,
         "the constant inflow 1 must be a finite number of at least 0 m3/s, not -2\n"},
        {"TG 2 (AE=50, AG=1) ZL 1 (=intern, km=nan)\n", 41,
         "routing description 1 (subbasin 2), ZL 1: the value km=nan is no finite number\n"},
    };
    for (const auto& c : cases) {
        console.str("");
        // Areas and channel values end with 41, including those of an inflow item; a bad constant
        // of an inflow ends with 42. A constant of 0 would be within the stated range, -2 is not.
        EXPECT_EQ(BuildError(RoutingSection(c.descriptions)), c.code) << c.descriptions;
        EXPECT_TRUE(Logged(c.message)) << Console();
    }
}

TEST_F(Routing, FloodPlainBeyondAnyWidthGivesATable) {
    // A width of 4.4e27 m once made delays beyond an int before the storage
    // elements were counted. The reader refuses it now; the table itself
    // still copes with it.
    auto routing = Build(RoutingSection("TG 2 (AE=50, AG=1) OL 1" + kExampleChannel + "\n"));
    // A valid description is built first, because SetRoutingParams is then called on it directly
    // and so gets past the reader's upper bound of 1000000 m for Bf.
    routingclass& d = routing->Description(1);
    // km, kf, Bm, Bf, hb, Mm, Mf, I, L, A
    const ChannelValues v{1, 10, 5, 4.4e27, 1.5, 25, 15, 0.001, 5000, 50};
    // Recomputes table 1 with the specific discharges 1 to 2000 and 20 intervals of the usual
    // header; only the width of the flood plains is extreme.
    d.SetRoutingParams(1, 1, {}, 1, 0, v, 1, 2000, 20);
    const wqtab& w = d.Table(1);
    // No exact numbers are expected for such a width. A delay or count that overflowed an int
    // could come out negative, which these lower limits would catch.
    EXPECT_GE(w.ne, 1);
    EXPECT_GE(w.deltaMax, 0);
    EXPECT_GE(w.nc, 1.0);
}

TEST_F(Routing, ChannelValuesBeyondAnyRiverEndTheRun) {
    // Each value at its bound builds; above it ends the run with the key.
    const std::string values[] = {"km=", "kf=", "Bm=", "Bf=", "hb=", "Mm=", "Mf=", "I=", "L=", "A="};
    // The arrays run in parallel: position i gives the key, its highest allowed value, the wording
    // of that limit in the message, and an ordinary value for the other channels.
    const std::string bounds[] = {"100000", "100000", "100000", "1000000",  "1000",
                                  "1000",   "1000",   "10",     "10000000", "100000000"};
    const std::string ranges[] = {"100000 time steps", "100000 time steps", "100000 m", "1000000 m",  "1000 m",
                                  "1000 m^(1/3)/s",    "1000 m^(1/3)/s",    "10",       "10000000 m", "100000000 km2"};
    const std::string channel[] = {"1", "10", "5", "50", "1", "25", "15", "0.001", "500", "50"};
    // Each pass changes one key and leaves the other nine ordinary, so the error can come from
    // that key alone. For i = 0 the texts begin with "km=100000" and "km=1.5e9".
    for (std::size_t i = 0; i < 10; ++i) {
        std::string atBound = "(", beyond = "(";
        for (std::size_t j = 0; j < 10; ++j) {
            const std::string sep = j ? ", " : "";
            atBound += sep + values[j] + (i == j ? bounds[j] : channel[j]);
            // 1.5e9 lies above the largest bound, the 100000000 for the area. The slope gets 1.5e1
            // = 15 instead, just beyond its bound of 10.
            beyond += sep + values[j] + (i == j ? "1.5e" + std::string(i == 7 ? "1" : "9") : channel[j]);
        }
        atBound += ")";
        beyond += ")";
        console.str("");
        // The value beyond the bound goes through a SUMTRIB item and the value at the bound
        // through an OL item, so both kinds of tributary are covered.
        EXPECT_EQ(BuildError(RoutingSection("TG 2 (AE=50, AG=1) SUMTRIB 1 " + beyond + "\n")), 41) << beyond;
        const std::string shown = i == 7 ? "15" : "1.5e+09";
        EXPECT_TRUE(Logged("routing description 1 (subbasin 2), SUMTRIB 1: the value " + values[i] + shown +
                           " is out of range; it must be at most " + ranges[i] + "\n"))
            << Console();
        if (i == 8) continue;  // a channel of 10000 km needs more storage elements than one may have
        console.str("");
        EXPECT_EQ(BuildError(RoutingSection("TG 2 (AE=50, AG=1) OL 1 " + atBound + "\n")), 0) << atBound << Console();
    }
}

TEST_F(Routing, WQIndexFindsTheRowOfAFlow) {
    auto routing = Build(RoutingSection("TG 2 (AE=50, AG=1) OL 1" + kExampleChannel + "\n"));
    routingclass& d = routing->Description(1);
    const wqtab& w = d.Table(1);
    // Place 0 is unused: 20 intervals have 21 limits, and rows 1 to 21 need 22 places.
    ASSERT_EQ(w.q.size(), 22u);  // trunc(N) + 1 rows from 1
    // mm per step from l/s/km² as the look-up converts them, dt 60.
    const auto mm = [](double q) { return q * 60 / 16666.668; };
    // Flows outside the table are clamped: zero, negative and below the first limit give row 1,
    // and above 2000 l/s/km² row 21.
    EXPECT_EQ(d.GetWQIndex(1, 0), 1);
    EXPECT_EQ(d.GetWQIndex(1, -3), 1);
    EXPECT_EQ(d.GetWQIndex(1, mm(0.5)), 1);
    EXPECT_EQ(d.GetWQIndex(1, mm(2000.5)), 21);
    EXPECT_EQ(d.GetWQIndex(1, 1e9), 21);
    // Row i reaches up to and including the limit of row i + 1. A flow exactly at that limit, or
    // slightly below, still belongs to row i, and one slightly above belongs to the next.
    for (int i = 1; i <= 20; ++i) {
        const double next = w.q[static_cast<std::size_t>(i) + 1];
        EXPECT_EQ(d.GetWQIndex(1, mm(next)), i) << i;
        // The table's qmm takes 0.0036 mm per l/s/km², while the look-up divides by 16666.668. The
        // two differ by less than one part in ten million, and that difference must not push a
        // flow at the limit into the next row.
        EXPECT_EQ(d.GetWQIndex(1, w.qmm[static_cast<std::size_t>(i) + 1]), i) << i;
        EXPECT_EQ(d.GetWQIndex(1, mm(next * 0.9999)), i) << i;
        if (i < 20) {
            EXPECT_EQ(d.GetWQIndex(1, mm(next * 1.0001)), i + 1) << i;
        }
    }
}

TEST_F(Routing, AreaCheckTakesTheZoneGridArea) {
    // Zones 1 (0.6) and 2 (0.4) of 50 km² drain through outlet 2.
    struct Case {
        double statedArea;
        bool adjusted;
    };
    // The tolerance is tested from both sides: a difference of 0.002 km² is adjusted to the grid's
    // 50, one of 0.001 km² is left as stated.
    for (const Case c : {Case{50.002, true}, Case{49.998, true}, Case{50.001, false}, Case{49.999, false}}) {
        console.str("");
        char tg[64];
        // Three decimals are needed here; with two, the four cases would collapse to 50.00.
        std::snprintf(tg, sizeof tg, "TG 2 (AE=%.3f, AG=2) OL 1", c.statedArea);
        auto routing = Build(RoutingSection(tg + kExampleChannel + "\n"));
        routingclass& d = routing->Description(1);
        char info[160];
        std::snprintf(info, sizeof info, "Basin 2: area in contr.file: %.6g <-> zone-grid 50 (adjusted to the latter)",
                      c.statedArea);
        EXPECT_EQ(Logged(info), c.adjusted) << c.statedArea;
        // The shorter text also catches a message with other numbers, so an unadjusted case must
        // log none at all.
        EXPECT_EQ(Logged("area in contr.file"), c.adjusted) << c.statedArea;
        // The divisor AG is 2, so the own zone gets 0.4·2 = 0.8 and the tributary 0.6·2 = 1.2.
        EXPECT_DOUBLE_EQ(d.CatchmentArea(), c.adjusted ? 50 : c.statedArea);
        // Shares of the drained area times the divisor; the own zone's rows
        // take the drained fraction and the divisor.
        EXPECT_DOUBLE_EQ(d.AreaShare(0), 0.4 / 1.0 * 2);
        EXPECT_DOUBLE_EQ(d.AreaShare(1), 0.6 / 1.0 * 2);
        // Row 0 of the table holds drained fractions and row 1 the divisors. Zone 2 drains itself
        // and zone 1, hence 1.0, while zone 1 keeps the divisor 1 because no description names it
        // after TG.
        EXPECT_DOUBLE_EQ(routing->ZoneAreaTable()[0][2], 1.0);
        EXPECT_DOUBLE_EQ(routing->ZoneAreaTable()[1][2], 2.0);
        EXPECT_DOUBLE_EQ(routing->ZoneAreaTable()[1][1], 1.0);
    }
}

TEST_F(Routing, SummedTributariesTakeTheCodesRightBehindTheFirst) {
    // Codes and zone indexes differ on purpose: the codes 1, 12, 13, 14 and 20 get the indexes 1
    // to 5. A list that confused the two would fail below.
    UseZones({1, 12, 13, 14, 20}, {0.1, 0.2, 0.3, 0.15, 0.25}, 100);
    auto routing = Build(RoutingSection("TG 20 (AE=100, AG=1) SUMTRIB 12&13&14" + kExampleChannel +
                                        "\nTG 1 (AE=10, AG=1) SUMTRIB 20 &13 (x=1)\n"));
    const auto lines = FileLines("wq_table.002");  // zone index of code 12
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0],
              "waterlevel-discharge-table for the channel of subbasins 12, 13 and 14 to the outlet of subbasin 20");
    routingclass& first = routing->Description(1);
    EXPECT_EQ(first.FurtherCodes(1), (std::vector<int>{13, 14}));
    EXPECT_EQ(first.Counts().ampersand, 2);
    // The share is relative to the area drained through subbasin 20, not to the whole basin: 0.65
    // / 0.9. Zone 1 lies downstream and is left out.
    EXPECT_DOUBLE_EQ(first.AreaShare(1), (0.2 + 0.3 + 0.15) / (0.25 + 0.2 + 0.3 + 0.15));
    // The order list holds the first code and then its further codes; all
    // three drain into zone 5 (code 20).
    EXPECT_EQ(routing->OrderList()[1], 2);
    EXPECT_EQ(routing->OrderList()[2], 3);
    EXPECT_EQ(routing->OrderList()[3], 4);
    for (int z : {2, 3, 4}) EXPECT_EQ(routing->DownstreamList()[static_cast<std::size_t>(z)], 5);
    // Looks up by zone index which description holds the zone as its TG; index 5 is code 20.
    EXPECT_EQ(routing->DescriptionList()[5], 1);
    // With a blank before the '&' there is no further code, yet the '&' counts.
    routingclass& second = routing->Description(2);
    EXPECT_TRUE(second.FurtherCodes(1).empty());
    EXPECT_EQ(second.Counts().ampersand, 1);
    // The channel of code 20 is written under its zone index 5, and the title names no further
    // subbasin.
    EXPECT_EQ(FileLines("wq_table.005")[0],
              "waterlevel-discharge-table for the channel of subbasins 20 to the outlet of subbasin 1");
}

TEST_F(Routing, WaterLevelTableThatCannotBeWrittenEndsTheRun) {
    // The device accepts an open and then fails the writes, which imitates a full disk. Where it
    // does not exist the test is skipped.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const std::string section = RoutingSection("TG 2 (AE=20, AG=1) OL 1" + kExampleChannel + "\n");
    // A full disk: the file opens, but its text does not reach the disk.
    std::filesystem::create_symlink("/dev/full", "wq_table.001");
    EXPECT_EQ(BuildError(section), 37);
    EXPECT_TRUE(Logged("error writing file wq_table.001 (check user rights or disk space)"));
    // A table that cannot be created.
    std::filesystem::remove("wq_table.001");
    // A directory of the same name makes opening the file for writing fail. Both failures end with
    // 37, so only the message tells opening from writing.
    std::filesystem::create_directory("wq_table.001");
    console.str("");
    EXPECT_EQ(BuildError(section), 37);
    EXPECT_TRUE(Logged("error opening file wq_table.001 (check user rights or disk space)"));
}

TEST_F(Routing, DescriptionsAreCountedAndTheirChannelsWritten) {
    auto routing =
        Build(RoutingSection("TG 1 (AE=30, AG=1)\n"
                             "TG 2 (AE=20, AG=1) OL 1" +
                             kExampleChannel +
                             "\n"
                             "ZL 1 (=constant 2.5)" +
                             kExampleChannel + "\n"));
    // These counts come from the keywords in the text: two TG, one OL and one ZL.
    EXPECT_TRUE(Logged("number inbetween areas (routings)    : 2\n"));
    EXPECT_TRUE(Logged("number tributaries  total      (OL)  : 1\n"));
    EXPECT_TRUE(Logged(" - flowing into another at the end   : 1\n"));
    EXPECT_TRUE(Logged(" - flowing into another at the start : 0\n"));
    EXPECT_TRUE(Logged("so the total of routingchannels is   : 1\n"));
    EXPECT_TRUE(Logged("number of inflows              (ZL)  : 1\n"));
    EXPECT_TRUE(Logged("number of abstractions         (AL)  : 0\n"));
    EXPECT_TRUE(Logged("number reservoirs              (SP)  : 0\n"));
    EXPECT_TRUE(Logged("reading routing description 1\n"));
    EXPECT_TRUE(Logged("reading routing description 2\n"));
    ASSERT_EQ(routing->Descriptions(), 2);
    EXPECT_EQ(routing->Description(1).Channels(), 0);
    // The inflow's channel counts here together with the tributary's, whereas the logged total of
    // routing channels, 1, covers tributaries only.
    EXPECT_EQ(routing->Description(2).Channels(), 2);
    EXPECT_EQ(routing->Description(2).InflowMode(1), 1);
    EXPECT_TRUE(std::filesystem::exists("wq_table.001"));
    // Inflow channels have a file name of their own, numbered by inflow code, so inflow 1 does not
    // overwrite the table of zone 1.
    EXPECT_EQ(FileLines("wq_tabZL.001")[0],
              "waterlevel-discharge-table for the channel of inflow 1 to the outlet of subbasin 2");
    EXPECT_FALSE(std::filesystem::exists("wq_table.002"));  // a description without channels writes none
    EXPECT_EQ(routing->DescriptionList()[1], 1);
    EXPECT_EQ(routing->DescriptionList()[2], 2);
    EXPECT_EQ(routing->DownstreamList()[1], 2);
    EXPECT_TRUE(std::filesystem::exists("PrecOnLakes") == false);
    // The grid is registered in memory without a file being written. An index above 0 means it was
    // found, and after DeleteModule the look-up gives 0.
    EXPECT_GT(routing->GetGridIndex("PrecOnLakes", false), 0);
    routing->DeleteModule();
    EXPECT_TRUE(Logged(" free memory TG 2, OL 1 (Subb. 1), (only ZL's), --> ZLs... 1, Rest..."));
    EXPECT_EQ(routing->GetGridIndex("PrecOnLakes", false), 0);
}

TEST_F(Routing, DescriptionsMustBeFollowedByALineWithoutKeywords) {
    const std::string descriptions = "TG 2 (AE=50, AG=1) OL 1" + kExampleChannel + "\n";
    // The section as the last thing in the file.
    const std::string last = "[output_interval]\n1\n0\n1\n0\n\n" + RoutingSection(descriptions);
    // Cutting the last character removes the empty line behind the descriptions, so the reader
    // meets the end of the file while still looking for the line that ends them.
    WriteControl(last.substr(0, last.size() - 1));
    int error = 0;
    EXPECT_EQ(CodeOf([&] { abflussmodellklasse(error, *log, "routing_model", context, 0, nullptr, 0); }), 38);
    EXPECT_TRUE(Logged("error reading a routing description from control file! (eof reached)."));
    console.str("");
    WriteControl(last);  // one empty line behind
    EXPECT_EQ(CodeOf([&] { abflussmodellklasse(error, *log, "routing_model", context, 0, nullptr, 0); }), 0);
    EXPECT_TRUE(Logged("reading routing description 1"));

    // A first line without "TG" gives no description, whatever the first
    // pass counted; so does a line without any keyword.
    for (const std::string& first : std::vector<std::string>{"OL 1" + kExampleChannel + "\n\n", "\n"}) {
        // Counting the keywords and reading the descriptions are separate passes. The lone OL is
        // counted as a tributary, as the log below shows, but without a TG it belongs to no
        // description.
        auto routing = Build(RoutingSection(first));
        EXPECT_EQ(routing->Descriptions(), 0) << first;
    }
    EXPECT_TRUE(Logged("number tributaries  total      (OL)  : 1\n"));
}

TEST_F(Routing, KeywordsAreCountedWhereverTheyStandAndMayOverlap) {
    auto routing = Build(RoutingSection("\n"));
    // The search goes on one character behind a match, not behind its end: "SPS" is found at
    // positions 0 and 2.
    EXPECT_EQ(routing->CountSubstring("SPSPSP", "SPS"), 2);
    // Keywords inside longer words count as well, here in ALPINE and in TOTAL.
    EXPECT_EQ(routing->CountSubstring("TG 3 ALPINE TOTAL", "AL"), 2);
    EXPECT_EQ(routing->CountSubstring("a&b&&c", "&"), 4 - 1);
    EXPECT_EQ(routing->CountSubstring("", "OL"), 0);
}

TEST_F(Routing, CodeErrorsEndTheRun) {
    struct Case {
        const char* what;
        std::string descriptions;
        int code;
        std::string message;
    };
    const std::string channel = kExampleChannel;
    // Faults of subbasins and tributaries end with 41, those of inflows with 42 and an overlong
    // line with 40. A tributary may be routed once in the whole section, whether the repeat stands
    // in the same description or in a later one; the same holds for an inflow code.
    const std::vector<Case> cases = {
        {"no such TG", "TG 99 (AE=1, AG=1)\n", 41, "there is no subbasin with code 99"},
        {"OL equal to its TG", "TG 2 (AE=1, AG=1) OL 2" + channel + "\n", 41,
         "subbasin 2: code of tributary 1 (2) is equal to subbasin code!\nIt is not allowed to rout the outflow "
         "of a subbasin back into \nthe same subbasin. Use a reservoir instead.\n"},
        {"OL of no zone", "TG 2 (AE=1, AG=1) OL 7" + channel + "\n", 41,
         "there cant be a tributary with code 7 for no subbasin (according to zones)\n"},
        {"SUMTRIB of no zone", "TG 2 (AE=1, AG=1) SUMTRIB 7" + channel + "\n", 41,
         "there cant be a tributary with code 7 for no subbasin (according to zones)"},
        {"further code of no zone", "TG 2 (AE=1, AG=1) SUMTRIB 1&8" + channel + "\n", 41,
         "there cant be a tributary with code 8 for no subbasin"},
        {"unknown ZL mode", "TG 2 (AE=1, AG=1) ZL 1 (=foo)" + channel + "\n", 42,
         "the modus \"foo\" is not supported for inflow 1"},
        {"ZL code above the count", "TG 2 (AE=1, AG=1) ZL 2 (=constant 1)" + channel + "\n", 42,
         "there is/are only 1 inflow(s) for the entire basin,\n but the codes ranges from 1 to at least 2! in "
         "routing_model"},
        {"duplicate OL", "TG 2 (AE=1, AG=1) OL 1" + channel + "\nOL 1" + channel + "\n", 41,
         "routing description 1 (subbasin 2): the tributary with code 1 is already routed into subbasin 2"},
        {"OL in two descriptions", "TG 2 (AE=1, AG=1) OL 1" + channel + "\nTG 3 (AE=1, AG=1) OL 1" + channel + "\n", 41,
         "routing description 2 (subbasin 3): the tributary with code 1 is already routed into subbasin 2"},
        {"duplicate ZL",
         "TG 2 (AE=1, AG=1) ZL 1 (=constant 1)" + channel + "\nTG 3 (AE=1, AG=1) ZL 1 (=constant 2)" + channel + "\n",
         42, "routing description 2 (subbasin 3): the inflow with code 1 is already defined in routing description 1"},
        {"ZL code 0", "TG 2 (AE=1, AG=1) ZL 0 (=constant 1)" + channel + "\n", 42,
         "routing description 1 (subbasin 2): inflow codes range from 1 to 1, not 0"},
        {"ten further codes", "TG 3 (AE=1, AG=1) SUMTRIB 1&2&2&2&2&2&2&2&2&2&2" + channel + "\n", 41,
         "SUMTRIB 1 names more than 9 further subbasins"},
        {"OL counted in a comment before the areas", "TG 2 OL (AE=1, AG=1)\n", 41,
         "routing description 1 (subbasin 2): item 1 (OL) not found where it was counted"},
        {"zero area divisor", "TG 2 (AE=1, AG=0)\n", 41, "the area divisor behind the catchment area"},
        {"line too long", "TG 2 (AE=1, AG=1) " + std::string(1200, 'x') + "\n", 40,
         "string is too long (max. 1200 chars):\n"},
    };
    // Zone 3 is needed by the cases with a second description, whose TG must be a valid subbasin
    // so that the duplicate is what ends the run.
    UseZones({1, 2, 3}, {0.5, 0.3, 0.2}, 10);
    for (const Case& c : cases) {
        console.str("");
        EXPECT_EQ(BuildError(RoutingSection(c.descriptions)), c.code) << c.what;
        EXPECT_TRUE(Logged(c.message)) << c.what << "\n" << Console();
    }
}

TEST_F(Routing, ReservoirItemWithoutItsValuesEndsTheRun) {
    const std::string text = "TG 2 (AE=50, AG=1) OL 1" + kExampleChannel + "\nSP 3 (x=1)\n";
    // The tributary is complete, so the reader gets as far as the reservoir, whose brackets hold
    // no "file =".
    EXPECT_EQ(BuildError(RoutingSection(text)), 35);
    EXPECT_TRUE(Logged("for reservoir 3: no \"file =\" found!"));
}

TEST_F(Routing, StatisticsTitleFollowsTheDischargeUnit) {
    // A unit other than 0 or 1, here 7, is no error: the model builds and the title says that the
    // measure is unknown.
    for (const auto& [unit, title] :
         std::vector<std::pair<int, std::string>>{{1, "routed discharge [ m3 per sec ] _submodel:routing_model"},
                                                  {0, "routed discharge [mm per subbasin] _submodel:routing_model"},
                                                  {7, "routed discharge (unknown measure)_submodel:routing_model"}}) {
        auto routing = Build(RoutingSection("TG 2 (AE=50, AG=1) OL 1" + kExampleChannel + "\n"), unit);
        EXPECT_EQ(routing->DischargeUnit(), unit);
        const auto lines = FileLines("qstat.txt");
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], "YY\tMM\tDD\tHH\t\"1\"\t\"2\"");
        EXPECT_EQ(lines[1], title);
        // The drained fractions after the area check: zone 2 drains both.
        EXPECT_EQ(lines[2], "--\t--\t--\t--\t0.6000000\t1.0000000");
        // With no observed series in the section, the statistics file still gets its heads and the
        // fractions line.
        EXPECT_EQ(routing->ObservedStatisticsIndex(), 1);
        routing->DeleteModule();
    }
    // The soil model's zone records stay as they were.
    EXPECT_DOUBLE_EQ(zoneTable[1].share, 0.6);
    // The drained fraction 1.0 in the file belongs to the routing's own figures; the shared zone
    // records keep the plain shares and must not be overwritten.
    EXPECT_DOUBLE_EQ(zoneTable[2].value, 2);
}

TEST_F(Routing, NoRunoffTableFromTheSoilModelIsFatal) {
    auto routing = Build(RoutingSection("TG 2 (AE=50, AG=1) OL 1" + kExampleChannel + "\n"));
    // The same null table that a switched-off model accepts ends the run with 43 when the model is
    // on.
    EXPECT_EQ(CodeOf([&] { routing->AllocRoutedDischarge(nullptr); }), 43);
    EXPECT_TRUE(
        Logged("No valid discharges for discharge routing!\nYou have to run the model including at least "
               "precipitation interpolation and soil model\nif discharges are wished."));
}

TEST_F(Routing, QueuesStartFromTheRunoffAndHoldOneSegmentPerSubchannel) {
    // q from 140 l/s/km² (in bank) up: the flood plains slow the middle rows
    // down, so the largest delay is not that of row 1. dt 10 minutes.
    const std::string section =
        "[routing_model]\n1\n10\n140 2000 20 1\nqstat.txt 2001\nobserved.txt\n0\n0\n"
        "TG 2 (AE=50, AG=1) OL 1" +
        kExampleChannel + "\nZL 1 (=constant 2.5)" + kExampleChannel + "\n\n";
    auto routing = Build(section, 1, 1);  // a warm start: no initialisation routing changes the start state
    // Place 0 is unused, so zone 1 has 0.3 mm and zone 2 has 0.7 mm.
    RunoffTable runoff({0, 0.3, 0.7});
    routing->AllocRoutedDischarge(runoff.matrix());
    routing->InitRouting();
    routingclass& d = routing->Description(1);
    const wqtab& w = d.Table(1);
    // Both assertions guard the meaning of the test: with one sub-channel, or with the largest
    // delay in row 1, a wrong segment length could still give the right positions.
    ASSERT_GE(w.nc, 2);
    ASSERT_GT(w.deltaMax, w.delta[1]);
    // A segment has one place more than the largest delay, so that a flow delayed by the full
    // deltaMax still lands inside its own sub-channel.
    const int L = d.SegmentLength(1);
    EXPECT_EQ(L, w.deltaMax + 1);
    EXPECT_EQ(w.ne, static_cast<int>(w.nc) * L);  // the queue holds n_c whole segments
    const auto& queue = routing->Queues()[0][1];
    // Besides the ne elements there is one place for the single sub-interval and one for the
    // unused index 0. The loop therefore starts at 1 and expects the start runoff throughout.
    ASSERT_EQ(queue.size(), static_cast<std::size_t>(w.ne + 1 + 1));
    for (std::size_t i = 1; i < queue.size(); ++i) EXPECT_DOUBLE_EQ(queue[i], 0.3);
    // The inflow's slot n + code: 2.5 m³/s as mm per step over its 50 km².
    EXPECT_DOUBLE_EQ(routing->ZoneFlows()[0][3], 2.5 * 0.06 * 10 / 50);
    // Slots 1 and 2 belong to the two zones, so inflow 1 is in slot 3. Its queue is sized by table
    // 2, since it is the second channel of the description.
    EXPECT_EQ(routing->Queues()[0][3].size(), static_cast<std::size_t>(d.Table(2).ne + 2));
    // Sub-channel c starts at n_s + (c - 1) L + the delay of the flow's row.
    const int r = d.GetWQIndex(1, 0.3);
    for (int c = 1; c <= static_cast<int>(w.nc); ++c)
        EXPECT_EQ(w.p[static_cast<std::size_t>(c)], 1 + (c - 1) * L + w.delta[static_cast<std::size_t>(r)]) << c;
    // The first sub-channel's outflow starts at the runoff too, so the channel begins in a steady
    // state instead of filling up from empty.
    EXPECT_DOUBLE_EQ(w.Qaus[1][1], 0.3);
    EXPECT_TRUE(Logged("checking connection of internal inflows and abstractions"));
}

TEST_F(Routing, InternalInflowWithoutAbstractionIsFatal) {
    auto routing = Build(RoutingSection("TG 2 (AE=50, AG=1) ZL 1 (=intern)" + kExampleChannel + "\n"));
    RunoffTable runoff({0, 0.3, 0.7});
    // The runoff must be handed over before InitRouting, as in the other tests that start the
    // queues.
    routing->AllocRoutedDischarge(runoff.matrix());
    // The missing partner is not noticed while the section is read, since Build comes through; the
    // connections are checked when the routing is started.
    EXPECT_EQ(CodeOf([&] { routing->InitRouting(); }), 302);
    EXPECT_TRUE(
        Logged("in routing description 1 for TG 2:\nInternal Inflow ZL 1 has no conenction to an internal "
               "abstraction.\nthis is not allowed\n"));
}

TEST_F(Routing, ObservedDischargeFillsTheWindowAroundTheStart) {
    // Start 2005-01-01 00; records from 2004-12-31 23 on, two value columns.
    std::ofstream(dir / "observed.txt") << "YY MM DD HH q1 q2\n"
                                           "2004 12 31 23 9 9\n"
                                           "2005 1 1 0 1 10\n"
                                           "2005 1 1 1 2 20\n"
                                           "2005 1 1 2 3 30\n";
    // The lines behind the observed file give the number of descriptors and then one pair each,
    // subbasin code and value column: "1 2" takes column 2 for subbasin 1.
    const std::string section = Section("routing_model", 2,
                                        "1 2000 20 1\nqstat.txt 2001\nobserved.txt\n1\n1 2\n0\n"
                                        "TG 2 (AE=50, AG=1) OL 1" +
                                            kExampleChannel + "\n");
    auto routing = Build(section, 1, 1);  // no initialisation routing
    // The window has the rows 0 to 20 with the start hour in row 10, so row 11 is 01 h and row 12
    // is 02 h.
    const auto* window = routing->ObservedWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(routing->ObservedColumn(1), 2);
    EXPECT_EQ(routing->ObservedColumn(2), 0);  // no descriptor
    EXPECT_DOUBLE_EQ((*window)[10][2], 10);
    EXPECT_DOUBLE_EQ((*window)[11][2], 20);
    EXPECT_DOUBLE_EQ((*window)[12][1], 3);
    // Row 0 holds the start record's 1, not the 9 of the hour before it.
    EXPECT_DOUBLE_EQ((*window)[0][1], 1);
    EXPECT_DOUBLE_EQ((*window)[20][1], 3);      // the last record repeats
    EXPECT_EQ(routing->EndOfFileCounter(), 8);  // rows 13 to 20 read at the end
    // Observed input: the queue of zone 1 starts from its observation, 10
    // m³/s as mm per step over the zone's 0.6 x 50 km².
    RunoffTable runoff({0, 0.3, 0.7});
    routing->AllocRoutedDischarge(runoff.matrix());
    routing->InitRouting();
    // 10 m³/s over 60 minutes are 36000 m³, which over 30 km² are 1.2 mm. The 0.3 mm of runoff is
    // not used for this queue.
    EXPECT_DOUBLE_EQ(routing->Queues()[0][1][1], 10 * 0.06 * 60 / 30);

    // A file without the start date: its last record everywhere, counter 12.
    std::ofstream(dir / "observed.txt") << "YY MM DD HH q1 q2\n2004 12 31 22 4 0\n2004 12 31 23 5 0\n";
    auto other = Build(section);
    EXPECT_EQ(other->EndOfFileCounter(), 12);
    // The record of 23 h is the last one, so its 5 fills the start row and row 0, and not the 4 of
    // 22 h.
    EXPECT_DOUBLE_EQ((*other->ObservedWindow())[10][1], 5);
    EXPECT_DOUBLE_EQ((*other->ObservedWindow())[0][1], 5);

    // The later of two descriptors of a sub-basin counts.
    const std::string twice = Section("routing_model", 1,
                                      "1 2000 20 1\nqstat.txt 2001\nobserved.txt\n2\n1 2\n1 1\n0\n"
                                      "TG 2 (AE=50, AG=1) OL 1" +
                                          kExampleChannel + "\n");
    EXPECT_EQ(Build(twice)->ObservedColumn(1), 1);

    // A column the file does not have: column 3 of a file with 2.
    const std::string outside = Section("routing_model", 2,
                                        "1 2000 20 1\nqstat.txt 2001\nobserved.txt\n2\n1 2\n2 3\n0\n"
                                        "TG 2 (AE=50, AG=1) OL 1" +
                                            kExampleChannel + "\n");
    std::ofstream(dir / "observed.txt") << "YY MM DD HH q1 q2\n2005 1 1 0 1 10\n2005 1 1 1 2 20\n";
    // The column is checked while the model is built, before a step could read past the values of
    // a record.
    EXPECT_EQ(BuildError(outside), 203);
    EXPECT_TRUE(
        Logged("error reading observed.txt: the observed discharge of subbasin 2 is to be in column 3, but "
               "the file holds 2 columns of values behind its four date columns (column 1 is the first "
               "value)\n"));

    // A record that is no record.
    std::ofstream(dir / "observed.txt") << "YY MM DD HH q1\n2005 1 1 0 4\n2005 1 1 1 x\n";
    // The second record has a letter where its value should be. The row number is left out of the
    // expected text, which ends right before it.
    EXPECT_EQ(BuildError(section), 203);
    EXPECT_TRUE(Logged("error analysing or reading observed.txt at row "));

    // No file: no window and no comparison.
    std::filesystem::remove(dir / "observed.txt");
    // A missing file is tolerated even though the section asks for a column: the build succeeds,
    // the window is null and the counter stands at 10.
    auto none = Build(section);
    EXPECT_EQ(none->ObservedWindow(), nullptr);
    EXPECT_EQ(none->EndOfFileCounter(), 10);
    EXPECT_TRUE(
        Logged("error opening observed.txt\nRouting will be done without comparison to observed discharge "
               "data!"));
}

TEST_F(Routing, HeaderValuesAreChecked) {
    struct Case {
        const char* header;
        const char* message;
    };
    // The header needs four numbers: minimum and maximum specific discharge, intervals and
    // sub-intervals. The cases leave out the fourth, set the minimum to 0, and set the
    // sub-intervals to 0, below their range of 1 to 10000.
    for (const Case& c : {Case{"1 2000 20",
                               "values for min/max specific discharge and/or discharge and time "
                               "interval splitting   \nnot found in control file"},
                          Case{"0 2000 20 1", "the minimum and maximum specific discharge must be above 0"},
                          Case{"1 2000 20 0", "the number of sub-intervals 1 to 10000"}}) {
        console.str("");
        EXPECT_EQ(BuildError(RoutingSection("TG 2 (AE=1, AG=1)\n", 1, c.header)), 17) << c.header;
        EXPECT_TRUE(Logged(c.message)) << c.header << Console();
    }
}

}  // namespace
