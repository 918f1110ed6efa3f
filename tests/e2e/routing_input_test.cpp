// The routing descriptions, their items and the rule tables of the example
// catchment cut to two days: values that no channel, inflow, abstraction,
// reservoir or rule can have end the run at set-up; keywords inside file
// names are no items; a sub-basin that no description routes is named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "short_example.h"

using namespace e2e;

namespace {

const std::string kOutletLine =
    " OL 6 (km=4, kf=40, Bm=12, Bf=100, hb=1.5, Mm=30, Mf=15, I=0.0043, L=11500, A=120.29)\n";
const std::string kChannel = " (km=1, kf=10, Bm=5, Bf=50, hb=1, Mm=25, Mf=15, I=0.001, L=500, A=120.29)";

class RoutingInput : public ShortExample {
protected:
    // Hourly records of q m³/s over the two days.
    void WriteSeries(const std::string& name, double q) {
        std::string text = "a series of the run\nYY MM DD HH q\n";
        for (int day = 1; day <= 3; ++day)
            for (int h = 1; h <= 24; ++h)
                text += "2005 1 " + std::to_string(day) + " " + std::to_string(h) + " " + std::to_string(q) + "\n";
        WriteFile(dir / name, text);
    }
};

TEST_F(RoutingInput, ItemValuesThatNoChannelOrReservoirCanHaveEndTheRun) {
    ExpectEachEndsTheRun({
        {"channel value", "OL 1 (km=2,", "OL 1 (km=nan,", 41,
         "routing description 1 (subbasin 2), OL 1: the value km=nan is no finite number\n"},
        {"catchment area", "TG 2 (AE=33.71,", "TG 2 (AE=inf,", 41,
         "routing description 1 (subbasin 2), TG 2: the value AE=inf is no finite number\n"},
        {"constant inflow", kOutletLine, kOutletLine + " ZL 1 (=constant nan)" + kChannel + "\n", 42,
         "routing description 5 (subbasin 7): the constant inflow 1 must be a finite number of at least 0 m3/s, "
         "not nan\n"},
        {"abstracted fraction", kOutletLine, kOutletLine + " AL 1 (=extern taken.txt 0 2 10 m3/s)\n", 44,
         "abstraction 1 (extern): the fraction 2 is out of range; it must be from 0 to 1\n"},
        {"start volume of the reservoir", "V0 = 1000000", "V0 = nan", 35,
         "for reservoir 1: \"V0 =\" must be a finite number of at least 0 m3 (nan)\n"},
        {"sub-step of the reservoir", "dTmin = 600", "dTmin = 1e-6", 35,
         "for reservoir 1: \"dTmin =\" 1e-06 s makes 3.6e+09 sub-steps of the 3600 s time step; at most 1e+06 are "
         "allowed\n"},
        {"channel beyond any river", "I=0.011, L=11100,", "I=0.011, L=5.1e8,", 41,
         "routing description 2 (subbasin 4), OL 2: the value L=5.1e+08 is out of range; it must be at most "
         "10000000 m\n"},
        {"flood plain beyond any river", "Bm=12, Bf=100,", "Bm=12, Bf=2e6,", 41,
         "routing description 5 (subbasin 7), OL 6: the value Bf=2e+06 is out of range; it must be at most 1000000 "
         "m\n"},
        {"channel too long to start", "I=0.011, L=11100,", "I=0.011, L=10000000,", 41,
         "routing_model: routing description 2 (subbasin 4): the channel of item 1 (code 2) takes 12528 steps at the "
         "lowest discharge over 22073 storage elements; its initialization routing would move more than 1e+08 "
         "elements: check its length L and the flow times of its wq_table file\n"},
    });
}

// No basin is refused for the size of its start: channels that each stay
// within the limit of one start run together, however long their start, and
// a start of more than 4e7 element moves says how long it takes. Here four
// channels of 1450 km: 6915 passes over 15097 storage elements, 104395755
// moves (more than the 1e8 that a start was once limited to), at 2e7 a
// second 5.2 seconds, said as 6. The example's own start says nothing.
TEST_F(RoutingInput, LongStartOfAllDescriptionsRunsAndSaysHowLongItTakes) {
    const RunResult normal = Run("", "");
    ASSERT_EQ(normal.exitCode, 0) << normal.output;
    EXPECT_FALSE(Contains(normal.output, "initialization routing of the")) << normal.output;

    for (const char* length : {"L=11100,", "L=4100,", "L=11500,", "L=1000,"})
        control = Replaced(control, length, "L=1450000,");
    const RunResult r = Run("", "");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(Contains(r.output,
                         "routing_model: the initialization routing of the 5 routing descriptions takes 6915 passes "
                         "over 15097 storage elements in all (1.04396e+08 element moves); at some 2e+07 moves a "
                         "second that is about 6 seconds before the first step\n"))
        << r.output;
    EXPECT_TRUE(Contains(r.output, "routing the initialization discharges (6915 times)\n")) << r.output;
    EXPECT_EQ(DataRows("routed_discharge.stat"), 48u);
}

TEST_F(RoutingInput, RuleTablesThatNoReservoirCanFollowEndTheRun) {
    ExpectEachEndsTheRun({
        {"day beyond an int", "4 1 90 ", "4 1 3e9 ", 17,
         "rule table [abstraction_rule_reservoir_1]: the day of column 2 (3e+09) is out of range\n"},
        {"value that is not finite", "0        0    0", "0        nan  0", 17,
         "rule table [abstraction_rule_reservoir_1]: row 1 holds nan, which is no finite number\n"},
        {"falling thresholds", "3000000  5    6", "300000   5    6", 17,
         "rule table [abstraction_rule_reservoir_1]: the thresholds must not fall from row to row (row 3: 300000 "
         "after 1e+06)\n"},
        {"negative outflow", "1000000  1.5  2", "1000000  -1.5 2", 17,
         "rule table [abstraction_rule_reservoir_1]: row 2, column 1: the value -1.5 is negative; outflows and "
         "abstractions are at least 0\n"},
        {"more rows than the section holds", "4 1 90 ", "10000000 1 90 ", 17,
         "rule table [abstraction_rule_reservoir_1]: row 5 needs a threshold and 2 values: \"\"\n"},
    });
}

TEST_F(RoutingInput, KeywordsInsideFileNamesAreNoItems) {
    // An inflow read from "TGflow.txt", an abstraction written to
    // "TOTAL.txt" and the reservoir table "SPinflow.txt": one TG, ZL, AL and
    // SP each, no more.
    WriteSeries("TGflow.txt", 2.0);
    const std::string items =
        " ZL 1 (=extern TGflow.txt 1 5)" + kChannel + "\n AL 1 (=extern TOTAL.txt 0 0.5 0.1 m3/s)\n";
    control = Replaced(control, kOutletLine, kOutletLine + items);
    const RunResult r = Run("file = reservoir_1.txt", "file = SPinflow.txt");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const char* line :
         {"number inbetween areas (routings)    : 5\n", "number of inflows              (ZL)  : 1\n",
          "number of abstractions         (AL)  : 1\n", "number reservoirs              (SP)  : 1\n"})
        EXPECT_TRUE(Contains(r.output, line)) << line << r.output;
    EXPECT_EQ(DataRows("SPinflow.txt"), 48u);
    EXPECT_EQ(DataRows("TOTAL.txt"), 48u);
    EXPECT_TRUE(FileExists(dir / "wq_tabZL.001"));
}

TEST_F(RoutingInput, SubbasinThatNoDescriptionRoutesIsNamed) {
    const std::string line = " OL 1 (km=2, kf=20, Bm=4, Bf=40, hb=1, Mm=25, Mf=15, I=0.002, L=500, A=12.08)\n";
    const RunResult r = Run(line, "");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(Contains(r.output,
                         "routing_model: no routing description routes subbasin 1 (it is neither a TG nor a "
                         "tributary); its runoff reaches no channel\n"))
        << r.output;
    // Only that one.
    EXPECT_EQ(r.output.find("no routing description routes"), r.output.rfind("no routing description routes"));
}

}  // namespace
