// The special output and the regression weights of a whole run: two regions
// side by side over 10 x 3 cells of 100 m, a transition distance of 400 m
// (4 cells), and the weights seen through the special output's table.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "e2e_support.h"

using namespace e2e;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Grid(const std::string& rows, int columns = 10) {
    return "ncols " + std::to_string(columns) +
           "\nnrows 3\nxllcorner 1000\nyllcorner 2000\ncellsize 100\nnodata_value -9999\n" + rows;
}

const char* kOnes = "1 1 1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1 1 1\n";
// Region 1 in columns 1 to 5, region 2 in columns 6 to 10.
const char* kTwoRegions = "1 1 1 1 1 2 2 2 2 2\n1 1 1 1 1 2 2 2 2 2\n1 1 1 1 1 2 2 2 2 2\n";

// Columns ceil((x - 1000) / 100), rows 3 - floor((y - 2000) / 100): the W
// points lie in row 2, columns 5, 4, 3 and 2, that is 1, 2, 3 and 4 cells
// from the border of region 2.
const std::string kEntities =
    "  entity = { ID = regression_weights1; Symbol = W; Xcoords = 1450 1350 1250 1150; Ycoords = 2150 2150 2150 "
    "2150; }\n"
    "  entity = { ID = five; Symbol = F; Xcoords = 1050; Ycoords = 2250; }\n"
    "  entity = { ID = regression_regions2; Symbol = R; Xcoords = 1450 1050; Ycoords = 2150 2150; }\n"
    "  entity = { ID = no_such_grid; Symbol = N; Xcoords = 1050; Ycoords = 2050; }\n";

class SpecialOutputRun : public ::testing::Test {
protected:
    void SetUp() override {
        CopyCase("minimal", dir.path());
        WriteFile(dir / "zones.asc", Grid(kOnes));
        WriteFile(dir / "dem.asc", Grid(kOnes));
        WriteFile(dir / "regions.asc", Grid(kTwoRegions));
        Replace("[standard_grids]\n0",
                "[standard_grids]\n2\nregions.asc regression_regions fillcode = 0\n"
                "five.asc five fillcode = 0 readcode = 0 defaultValue = 5");
        Replace("[region_transition_distance]\n1000", "[region_transition_distance]\n400");
    }
    void Replace(const std::string& from, const std::string& to) {
        std::string text = ReadFile(dir / "run.ctl");
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        WriteFile(dir / "run.ctl", text);
    }
    void UseSpecialOutput(const std::string& entities) {
        Replace(
            "[special_output]\n0\n60",
            "[special_output]\n1\n60\nnumfiles = 1;\n{\n  filename = points.txt; header = weights;\n" + entities + "}");
    }
    RunResult Run() { return RunKorva(dir.path(), {"run.ctl"}); }
    TempDir dir;
};

TEST_F(SpecialOutputRun, WeightsFallOffTowardsTheRegionBorder) {
    UseSpecialOutput(kEntities);
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // Without interpolated variables the run makes one pass, dated -9999.
    // weight1 = dist / (2 D) + 0.5 with D = 4: 0.625, 0.75, 0.875, then 1.
    EXPECT_EQ(
        ReadLines(dir / "points.txt"),
        (std::vector<std::string>{"YY\tMM\tDD\tHH\tW/5/2\tW/4/2\tW/3/2\tW/2/2\tF/1/1\tR/5/2\tR/1/2\tN/1/3", "weights",
                                  "YY\tMM\tDD\tHH\tW/1450/2150\tW/1350/2150\tW/1250/2150\tW/1150/2150\tF/1050/2250\t"
                                  "R/1450/2150\tR/1050/2150\tN/1050/2050",
                                  // Region 2 is the neighbour of column 5; column 1 lies 5 cells away, beyond reach.
                                  "-9999\t-9999\t-9999\t-9999\t0.625\t0.75\t0.875\t1\t5\t2\t0\t-9999"}));
    // One dot per row in one entry.
    EXPECT_TRUE(Contains(r.output, "generating region weight grids...\n")) << r.output;
    EXPECT_FALSE(Contains(r.output, "generating region weight grids....")) << r.output;
}

TEST_F(SpecialOutputRun, FaultsEndTheRun) {
    struct Case {
        const char* what;
        std::string regions;
        std::string entities;
        int exitCode;
        std::string text;
    };
    // 31 regions need 31 cells: the grids of this case have 11 columns.
    std::string manyRegions, manyOnes;
    for (int r = 0; r < 3; ++r)
        for (int c = 1; c <= 11; ++c) {
            manyRegions += std::to_string(std::min(r * 11 + c, 31)) + (c == 11 ? "\n" : " ");
            manyOnes += c == 11 ? "1\n" : "1 ";
        }
    const Case cases[] = {
        {"point outside the grid", kTwoRegions,
         "  entity = { ID = five; Symbol = F; Xcoords = 1050 2050; Ycoords = 2250 2250; }\n",
         1008 % 256,  // the process exit status keeps the low 8 bits
         "Error in section [special_output]: x-coordinate 2050, defined as point 1 for entity five, is located "
         "outside the actual grid."},
        {"31 regions", manyRegions, kEntities, 4, "too much zones in regions.asc, (max. 30)!"},
        {"region code 0", "1 1 1 1 1 2 2 2 2 2\n1 1 1 0 1 2 2 2 2 2\n1 1 1 1 1 2 2 2 2 2\n", kEntities, 3,
         "invalid region code in regions.asc!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const int columns = c.regions == manyRegions ? 11 : 10;
        WriteFile(dir / "zones.asc", Grid(columns == 11 ? manyOnes : kOnes, columns));
        WriteFile(dir / "dem.asc", Grid(columns == 11 ? manyOnes : kOnes, columns));
        WriteFile(dir / "regions.asc", Grid(c.regions, columns));
        UseSpecialOutput(c.entities);
        const RunResult r = Run();
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        EXPECT_TRUE(Contains(r.output, c.text)) << r.output;
    }

    SetUp();
    Replace("[region_transition_distance]\n400\n", "");
    const RunResult r = Run();
    EXPECT_EQ(r.exitCode, 17) << r.output;
    EXPECT_TRUE(Contains(r.output, "[region_transition_distance]")) << r.output;
}

}  // namespace
