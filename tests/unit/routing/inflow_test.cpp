// Inflows read from files: the start search, the per-step reading and its
// date checks.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "routing/routing_steps_fixture.h"

namespace {

using fixture::kExampleChannel;
using fixture::kToM3;

class Inflows : public fixture::RoutingSteps {
protected:
    void SetUp() override {
        RoutingSteps::SetUp();
        context.start = ModelDate{1995, 1, 1, 0};
    }
    // Records from 1994-12-31 23 on with two-digit years: a decoy in column
    // 5 and the discharge in column 6; `gap` leaves out step `gap`'s hour,
    // `missing` marks step `missing` -9999.
    void WriteInflow(int records, double q, int gap = 0, int missing = 0) {
        std::ofstream out(dir / "inflow1.txt");
        out << "inflow of the test\nYY MM DD HH decoy q\n94 12 31 23 99 " << q << "\n";
        for (int k = 1; k < records; ++k) {
            if (k == gap) continue;
            char line[80];
            std::snprintf(line, sizeof line, "95 1 %d %d 99 %g\n", 1 + (k - 1) / 24, (k - 1) % 24,
                          k == missing ? -9999.0 : q);
            out << line;
        }
    }
    static std::string Description(const std::string& zl) {
        return "TG 2 (AE=50, AG=1) OL 1" + kExampleChannel + "\n ZL 1 (=" + zl + ")" + kExampleChannel;
    }
    // The inflow slot after step k holds mm per step over the channel's 50 km².
    static double Depth(double q) { return q * 0.06 * 60 / 50; }
};

TEST_F(Inflows, FileEntersItsChannelStepByStep) {
    const std::vector<double> q = {0, 0.3, 0.7};
    WriteInflow(500, 5, 0, 3);
    auto routing = Start(Section(Description("extern inflow1.txt 3 6")), Steady(q));
    EXPECT_DOUBLE_EQ(routing->ZoneFlows()[0][3], Depth(5));  // the start record
    for (int k = 1; k <= 3; ++k) {
        Step(*routing, Steady(q), k);
        EXPECT_DOUBLE_EQ(routing->ZoneFlows()[0][3], k == 3 ? 0.0 : Depth(5)) << k;  // -9999: no water
    }
    // Once the channel is steady again the outlet carries the 5 m³/s besides
    // the runoff of both sub-basins.
    for (int k = 4; k <= 400; ++k) Step(*routing, Steady(q), k);
    const double subbasinRunoff = 50 * (0.6 * 0.3 + 0.4 * 0.7) * kToM3;
    EXPECT_NEAR(routing->SimulatedDischarge(2) / (subbasinRunoff + 5), 1, 1e-9);
    routing->DeleteModule();
}

TEST_F(Inflows, StartRowAndStartRecord) {
    const std::vector<double> q = {0, 0.3, 0.7};
    // The search begins on the start row, or on the first record for rows up
    // to the number of header lines + 1.
    for (int row : {0, 3, 4}) {
        WriteInflow(10, 5);
        auto routing = Start(Section(Description("extern inflow1.txt " + std::to_string(row) + " 6")), Steady(q));
        Step(*routing, Steady(q), 1);
        EXPECT_DOUBLE_EQ(routing->ZoneFlows()[0][3], Depth(5)) << row;
        routing->DeleteModule();
    }
    // The file may also follow the bracket behind the mode word.
    WriteInflow(10, 5);
    auto bracket = Start(Section(Description("extern) inflow1.txt 3 6")), Steady(q));
    EXPECT_DOUBLE_EQ(bracket->ZoneFlows()[0][3], Depth(5));
    bracket->DeleteModule();
    // A missing start record is no water at the start either.
    std::ofstream(dir / "inflow1.txt") << "95 1 1 0 -9999 -9999\n95 1 1 1 1 1\n";
    auto routing = Start(Section(Description("extern inflow1.txt 1 6")), Steady(q));
    EXPECT_DOUBLE_EQ(routing->ZoneFlows()[0][3], 0);
    routing->DeleteModule();
}

TEST_F(Inflows, FaultsOfTheFileEndTheRun) {
    struct Case {
        const char* what;
        int records, gap;
        std::string item;
        int code;
        int step;  // 0: at set-up
        std::string message;
    };
    const std::vector<Case> cases = {
        {"missing hour", 10, 3, "extern inflow1.txt 1 6", 36, 3,
         "error comparing dates in inflow1.txt:\n     read: 1995.1.1, 3. h,\nshould be: 1995.1.1, 2. h.\n"},
        {"file ends early", 3, 0, "extern inflow1.txt 1 6", 39, 3,
         "error reading from inflow1.txt (or from its buffer) for inflow 1\nreached end of file!"},
        {"start date missing", 1, 0, "extern inflow1.txt 1 6", 38, 0,
         "starting date 1.1.1995, 0. h in inflow1.txt not found (search started at row 1)"},
        {"start row behind the start", 10, 0, "extern inflow1.txt 5 6", 38, 0,
         "starting date 1.1.1995, 0. h in inflow1.txt not found (search started at row 5)"},
        {"start row behind the data", 10, 0, "extern inflow1.txt 40 6", 38, 0,
         "error searching in inflow1.txt for row 40\nactual reached row: 11"},
        {"too few columns", 10, 0, "extern inflow1.txt 1 7", 38, 0,
         "there is not the required number of columns in inflow1.txt for reading ZL[1] and the follwoing 0 tracer "
         "values starting from column 7"},
        {"date column", 10, 0, "extern inflow1.txt 1 4", 38, 0, "column 4 of inflow1.txt for inflow 1 is a date"},
        {"no file", 10, 0, "extern none.txt 1 6", 37, 0, "error opening none.txt for inflow 1"},
    };
    const std::vector<double> q = {0, 0.3, 0.7};
    for (const Case& c : cases) {
        console.str("");
        WriteInflow(c.records, 5, c.gap);
        const std::string section = Section(Description(c.item));
        if (c.step == 0) {
            EXPECT_EQ(BuildError(section), c.code) << c.what;
        } else {
            auto routing = Start(section, Steady(q));
            for (int k = 1; k < c.step; ++k) Step(*routing, Steady(q), k);
            EXPECT_EQ(CodeOf([&] { Step(*routing, Steady(q), c.step); }), c.code) << c.what;
        }
        EXPECT_TRUE(Logged(c.message)) << c.what << "\n" << Console();
    }
}

TEST_F(Inflows, RecordThatCannotBeReadEndsTheRunAtItsStep) {
    // Blocks of 100000 bytes hold 3125 records of two values: the start
    // record is the last of the first block, the next block begins with a
    // value that is not finite.
    std::ofstream out(dir / "inflow1.txt");
    out << "inflow of the test\nYY MM DD HH decoy q\n";
    for (int k = 1; k < 3125; ++k) out << "94 6 1 0 99 1\n";
    out << "95 1 1 0 99 5\n95 1 1 1 99 nan\n95 1 1 2 99 5\n";
    out.close();
    const std::vector<double> q = {0, 0.3, 0.7};
    auto routing = Start(Section(Description("extern inflow1.txt 1 6")), Steady(q));
    Step(*routing, Steady(q), 1);
    EXPECT_DOUBLE_EQ(routing->ZoneFlows()[0][3], Depth(5));
    EXPECT_EQ(CodeOf([&] { Step(*routing, Steady(q), 2); }), 39);
    EXPECT_TRUE(
        Logged("error reading from inflow1.txt (or from its buffer) for inflow 1\nerror reading inflow1.txt in "
               "line 3128: the value \"nan\" is not finite"))
        << Console();
}

}  // namespace
