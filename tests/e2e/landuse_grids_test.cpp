// The land-use parameter grids in whole runs: filled from the table for the
// start date, their needed grids, and the failures of the evaluation.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

using namespace e2e;

namespace {

// The header fixes 4 columns and 3 rows, so `rows` has to bring twelve values in three lines;
// -9999 marks a cell without data.
std::string Grid(const std::string& rows) {
    return "ncols 4\nnrows 3\nxllcorner 1000\nyllcorner 2000\ncellsize 100\nnodata_value -9999\n" + rows;
}

// The entry of the table: one class, code 1.
std::string Entry(const std::string& method, const std::string& keys) {
    // The leading "1" line is the number of entries and has to grow with any entry added here.
    // `keys` goes in front of the closing brace, so it carries its own semicolons.
    return "1\n1 meadow { method = " + method + "; RootDist = 1; TReduWet = 0.9; HReduDry = 3; " + keys + " }\n";
}

// Four fixpoints, with one value per fixpoint in every list. AltDep is left out because the tests
// append their own.
const std::string kSeason =
    "JulDays = 1 120 240 366; Albedo = 0.2 0.25 0.25 0.2; rsc = 80 50 50 80; LAI = 1 3 3 1; Z0 = 0.02 0.05 0.05 "
    "0.02; VCF = 0.5 0.9 0.9 0.5; RootDepth = 0.2 0.4 0.4 0.2; ";

class LanduseGrids : public ::testing::Test {
protected:
    // Starts again from the copied case, so a test may call it once more to drop the sections it
    // has replaced.
    void SetUp() override {
        CopyCase("minimal", dir.path());
        // The first row opens with nodata, so its first active cell is the second one: the i=1,
        // j=2 expected in the altitude case.
        WriteFile(dir / "lu.asc", Grid("-9999 1 1 1\n1 1 1 1\n-9999 1 1 -9999\n"));
        std::string text = ReadFile(dir / "run.ctl");
        text = Replaced(text, "0     # minutes from the hour stamp of the data to the end of a step\n",
                        "0     # minutes from the hour stamp of the data to the end of a step\nWriteAsciiGrids = 1\n");
        // The run starts on 1 March 2004, day 61 of a leap year.
        text = Replaced(text, "0     # start hour\n1     # start day\n1     # start month\n2005  # start year\n",
                        "0     # start hour\n1     # start day\n3     # start month\n2004  # start year\n");
        WriteFile(dir / "run.ctl", text);
    }

    // Replaces the whole body of a section, so `body` must hold everything the section needs,
    // including a leading count where the format has one.
    void Section(const std::string& header, const std::string& body) {
        std::string text = ReadFile(dir / "run.ctl");
        const std::size_t at = text.find(header + "\n");
        ASSERT_NE(at, std::string::npos) << header;
        // The search starts behind the section's own bracket and stops at the line break before
        // the next header, which stays in place. For the last section `next` is npos and the
        // replacement runs to the end of the text.
        const std::size_t next = text.find("\n[", at + 1);
        text.replace(at, next - at, header + "\n" + body);
        WriteFile(dir / "run.ctl", text);
    }

    RunResult Run() { return RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"}); }

    TempDir dir;
};

const std::string kLanduse = "lu.asc landuse fillcode = 0\n";
// With outname the grid lands in albedo_out.asc, which the tests read back.
const std::string kAlbedo = "albedo.asc albedo fillcode = 0 readcode = 0 writecode = 3 outname = albedo_out.asc\n";

TEST_F(LanduseGrids, SuppliedGridIsFilledForTheStartDate) {
    // The leading number counts the grid lines that follow and must change with them.
    Section("[standard_grids]", "3\n" + kLanduse + kAlbedo +
                                    "rd1.asc root_depth1 fillcode = 0 readcode = 0 writecode = 3 outname = "
                                    "rd1_out.asc\n");
    // AltDep of zero keeps the altitude out of the fixpoint days, so one expected value holds for
    // all active cells.
    Section("[landuse_table]", Entry("VariableDayCount", kSeason + "AltDep = 0 0 0 0;"));
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // Day 61 lies 60 days after fixpoint 1 (0.2) and 59 before fixpoint 2 (0.4).
    const double root = (0.2 * 59 + 0.4 * 60) / 119;
    // Each end is weighted by the distance to the other end: 26.8 / 119 = 0.2252 here, and 35.8 /
    // 119 = 0.3008 for the root depth.
    const double albedo = (0.2 * 59 + 0.25 * 60) / 119;
    const std::vector<double> zone = GridValues(dir / "zones.asc");
    const std::vector<double> depth = GridValues(dir / "rd1_out.asc");
    const std::vector<double> albedoCells = GridValues(dir / "albedo_out.asc");
    ASSERT_EQ(depth.size(), zone.size());
    ASSERT_EQ(albedoCells.size(), zone.size());
    for (std::size_t i = 0; i < zone.size(); ++i) {
        if (zone[i] == -9999) continue;
        // One day's shift would change the root depth by 0.2 / 119 = 0.0017, far more than the
        // tolerance.
        EXPECT_NEAR(depth[i], root, 1e-5) << i;
        EXPECT_NEAR(albedoCells[i], albedo, 1e-5) << i;
    }
}

TEST_F(LanduseGrids, NeededGridsAndFailuresOfTheEvaluation) {
    struct Case {
        std::string grids;
        std::string table;
        int exitCode;
        std::vector<std::string> texts;  // in this order in the log
    };
    // The second JulDays entry is -1 instead of a day, and the third counts days from the start of
    // the phenology.
    const std::string phenology =
        "F* = 200; DP1_t1_dorm = 30; DP1_T_Bf = 5; JDReset_TStart = 300; maxStartJDforDP1 = 120; "
        "JulDays = 1 -1 30 366; Albedo = 0.2 0.2 0.3 0.2; rsc = 80 80 50 80; LAI = 1 1 3 1; Z0 = 0.02 0.02 0.05 "
        "0.02; VCF = 0.5 0.5 0.9 0.5; RootDepth = 0.2 0.2 0.4 0.2; AltDep = 0 0 0 0;";
    // The first case lacks the albedo grid, the second has it but lacks the temperature, and the
    // third has its grids but leaves the range of days: 366 + 0.3 * (500 - 400) = 396.
    const Case cases[] = {
        {"1\n" + kLanduse,
         Entry("VariableDayCount", kSeason + "AltDep = 0 0 0 0;"),
         12,
         {"Albedo Grid not found for use within Landuse-Table.\n This grid must be read in as standard or variable "
          "grid (there, it can be created automatically)"}},
        {"2\n" + kLanduse + kAlbedo,
         Entry("DynamicPhenology_1", phenology),
         33,
         {"could not find grid with label \"temperature\". \nThis grid must be present (either by interpolating or "
          "by reading or as standard grid) for using dynamic phenology"}},
        // 0.3 days per metre above 400 m: the first active cell, at 500 m,
        // moves fixpoint 4 from day 366 by 30 days.
        {"2\n" + kLanduse + kAlbedo,
         Entry("VariableDayCount", kSeason + "AltDep = 0 0 0 0.3;"),
         152,
         {"altitude correction resulted in a Julian day of 396 for fix point 4 (JD should be between 1 and 366)",
          "Coordinates: i=1, j=2\nLayer=1\nAltitude=500m\nJulday=61\nLanduse Code=1\nTStart=-1"}},
    };
    for (const Case& c : cases) {
        // Without a fresh start a case would build on the control file of the one before.
        SetUp();
        Section("[standard_grids]", c.grids);
        Section("[landuse_table]", c.table);
        const RunResult r = Run();
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        std::size_t at = 0;
        for (const std::string& text : c.texts) {
            // Searching on from the last hit checks the order of the texts as well as their
            // presence.
            at = r.output.find(text, at);
            EXPECT_NE(at, std::string::npos) << text << "\n" << r.output;
            // After a miss `at` is npos, and every later search would fail too.
            if (at == std::string::npos) break;
        }
    }
}

TEST_F(LanduseGrids, DynamicPhenologyWithATemperatureGridRuns) {
    // The third line supplies the grid whose absence ends the second case above with exit code 33.
    Section("[standard_grids]",
            "3\n" + kLanduse + kAlbedo + "t.asc temperature fillcode = 0 readcode = 0 defaultValue = 8\n");
    // The latest start is 50 here, not 120, so that day 61 already lies behind it. Albedo differs
    // between fixpoints 3 and 4 to make the interpolated day visible.
    Section("[landuse_table]",
            Entry("DynamicPhenology_1",
                  "F* = 200; DP1_t1_dorm = 30; DP1_T_Bf = 5; JDReset_TStart = 300; maxStartJDforDP1 = 50; "
                  "JulDays = 1 -1 30 366; Albedo = 0.1 0.2 0.4 0.1; rsc = 80 80 50 80; LAI = 1 1 3 1; "
                  "Z0 = 0.02 0.02 0.05 0.02; VCF = 0.5 0.5 0.9 0.5; RootDepth = 0.2 0.2 0.4 0.2; AltDep = 0 0 0 0;"));
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The latest start (day 50) has passed on day 61: the start is placed
    // 30 days before it, so that fixpoint 3 falls on day 50. Day 61 lies
    // between day 50 (0.4) and day 366 (0.1).
    const double albedo = (0.4 * (366 - 61) + 0.1 * (61 - 50)) / (366 - 50);
    const std::vector<double> zone = GridValues(dir / "zones.asc");
    const std::vector<double> cells = GridValues(dir / "albedo_out.asc");
    ASSERT_EQ(cells.size(), zone.size());
    for (std::size_t i = 0; i < zone.size(); ++i)
        if (zone[i] != -9999) {
            // The expected value is 123.1 / 316 = 0.3896; with fixpoint 3 a day later it would be
            // 123 / 315 = 0.3905, which the tolerance tells apart.
            EXPECT_NEAR(cells[i], albedo, 1e-5) << i;
        }
}

}  // namespace
