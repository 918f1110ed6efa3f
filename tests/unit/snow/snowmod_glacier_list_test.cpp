// The dynamic glacier model of the snow model on the 3 x 4 test grid: the
// grids it builds, the glacier list, the filling of the bands, the
// candidate search and the yearly update with its worked examples.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "glacier_fixture.h"
#include "snow_fixture.h"

using snowtest::Block;
using snowtest::IceFirnLines;
using snowtest::SnowLines;
using snowtest::SnowSection;

namespace {

constexpr double kNodata = -9999;

// The cells of zone 1 are (1,2) (1,3) (1,4) (2,1) (2,2) (3,1) (3,2); of zone
// 2 (2,3) (2,4) (3,3); sub-basins are the zones. Elevation 1000 m, cell size
// 100 m: a full cell is 0.01 km².
class DynamicGlacier : public snowtest::SnowTest {
protected:
    void SetUp() override {
        SnowTest::SetUp();
        cells = AddGrid("GlacierizedCells", 0.0);
        codes = AddGrid("GlacierCodes", kNodata);
    }
    // Method 11 with firn line `firn` and scaling line `scaling`.
    std::unique_ptr<schneemodellklasse> Model(const std::string& firn, const std::string& scaling) {
        auto lines = IceFirnLines(11);
        lines[25] = firn;
        lines[27] = scaling;
        return Build(SnowSection(SnowLines(1)) + Block("[ice_firn]", lines));
    }
    void Glacier(int code, std::initializer_list<std::pair<int, int>> at, double f) {
        for (const auto& rc : at) {
            cells[rc.first][rc.second] = f;
            codes[rc.first][rc.second] = code;
        }
    }
    // What the step does at the evaluation date before the update: the
    // fractions and codes as they stand become the old ones.
    void Evaluate(schneemodellklasse& snow) {
        const auto& gl = snow.GlacierGrids();
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kColumns; ++c) {
                gl.cellsOld[r][c] = cells[r][c];
                gl.codesOld[r][c] = codes[r][c];
            }
        snow.UpdateDynamicGlaciers();
        // and after it: the old balance follows the new one on glacier cells.
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kColumns; ++c) {
                if (subbasins[r][c] == kNodata) continue;
                if (cells[r][c] > 0)
                    gl.oldMassBalance[r][c] = gl.massBalance[r][c];
                else
                    gl.oldMassBalance[r][c] = gl.massBalance[r][c] = 0;
            }
    }
    static std::string Number(double v) {
        std::ostringstream s;
        s << v;
        return s.str();
    }

    Matrix cells = nullptr, codes = nullptr;
};

TEST_F(DynamicGlacier, ColdFirnStackAndTheGridsOfTheGlacier) {
    Glacier(1, {{2, 1}, {2, 2}}, 1);
    cells[2][1] = 0.4;
    elevation[2][2] = 3000;
    elevation[2][1] = 2400;  // below the firn base: no firn
    cells[1][1] = 1;         // outside the sub-basins
    const int first = pool.FirstFreeIndex();
    auto snow = Model("3 2500 0.2", "28.5 1.36 2 1");
    const auto& gl = snow->GlacierGrids();
    ASSERT_NE(gl.firnStack, nullptr);
    // (3000 - 2500) x 0.2 in each of three levels.
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(gl.firnStack[2][2][k], 100) << k;
    EXPECT_EQ(gl.firnStack[2][2][0], 300);
    EXPECT_EQ(gl.firnWE[2][2], 300);
    EXPECT_EQ(gl.firnStack[2][1][2], 0);
    EXPECT_EQ(gl.firnWE[2][1], 0);
    for (int k = 0; k <= 3; ++k) EXPECT_EQ(gl.firnStack[3][1][k], kNodata) << k;
    EXPECT_EQ(gl.firnWE[1][1], kNodata);
    EXPECT_EQ(gl.massBalance[3][3], 0);
    EXPECT_EQ(gl.massBalance[1][1], kNodata);
    EXPECT_EQ(gl.cellsOld[2][1], 0.4);
    EXPECT_EQ(gl.codesOld[1][2], kNodata);
    EXPECT_EQ(snow->GlacierSettings().firnLevels, 3);

    // Registered after the melt grids, in this order.
    const char* order[] = {"firn_WE_stack",
                           "GlacierMassBalance",
                           "OldGlacierMassBalance",
                           "SolidSnowStorage_onGlacier",
                           "LiquidSnowStorage_onGlacier",
                           "TotalSnowStorage_onGlacier",
                           "GlacierizedCellsOld",
                           "GlacierCodesOld",
                           "SnowMelt_onGlacier",
                           "SnowEvaporation_onGlacier"};
    const int stack = Find("firn_WE_stack");
    EXPECT_EQ(stack, Find("melt_from_ice") + 1);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Find(order[i]), stack + i) << order[i];
    EXPECT_EQ(pool[stack].stack, gl.firnStack);
    EXPECT_EQ(pool[stack].levels, 3);
    EXPECT_GT(stack, first);
    EXPECT_EQ(snow->StatisticsTables(), 16);
    const int sub = stack;
    snow->DeleteModule();
    EXPECT_FALSE(pool[sub].hasInternalName);
}

TEST_F(DynamicGlacier, ListOfGlaciersInRowOrderWithTheirAreasAndVolumes) {
    // Glacier 2 is met first (row 1); 2.7 belongs to glacier 2; code 0, a
    // negative code and f 0 make no glacier.
    Glacier(2, {{1, 3}}, 0.5);
    codes[1][4] = 2.7;
    cells[1][4] = 1;
    Glacier(5, {{2, 1}, {2, 2}, {3, 1}}, 1);
    Glacier(0, {{3, 2}}, 1);
    Glacier(-3, {{1, 2}}, 1);
    Glacier(9, {{3, 3}}, 0);
    auto snow = Model("10 2000 0.5", "28.5 1.36 2 1");
    const auto& list = snow->Glaciers();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Code(), 2);
    EXPECT_EQ(list[1].Code(), 5);
    EXPECT_EQ(snow->GlacierPosition(5), 1);
    EXPECT_EQ(snow->GlacierPosition(9), -1);
    EXPECT_EQ(list[0].CellCount(), 2);
    EXPECT_EQ(list[0].Subbasin(), 1);
    // 1.5 cells of 0.01 km², the volume by the scaling.
    EXPECT_DOUBLE_EQ(list[0].Area(), 0.015);
    EXPECT_DOUBLE_EQ(list[0].Volume(), 28.5 * std::pow(0.015, 1.36));
    EXPECT_DOUBLE_EQ(list[0].OldVolume(), list[0].Volume());
    EXPECT_NEAR(list[0].OldArea(), 0.015, 1e-15);
    EXPECT_DOUBLE_EQ(list[1].Area(), 0.03);
    EXPECT_EQ(list[1].Bands().size(), 2u);
}

TEST_F(DynamicGlacier, SmallGlacierTakesTheLowerBoundsOfTheScaling) {
    Glacier(7, {{2, 2}}, 0.5);
    auto snow = Model("10 2000 0.5", "28.5 1.36 1 0");
    const glacierclass& g = snow->Glaciers()[0];
    EXPECT_EQ(g.Area(), 0.01);
    const double v = 28.5 * std::pow(0.01, 1.36);
    EXPECT_DOUBLE_EQ(g.Volume(), v);
    EXPECT_DOUBLE_EQ(g.OldVolume(), v > 0.0543 ? v : 0.0543);
}

TEST_F(DynamicGlacier, GlacierInTwoSubbasinsEndsTheConstruction) {
    Glacier(1, {{2, 2}, {2, 3}, {3, 3}}, 1);
    auto lines = IceFirnLines(11);
    EXPECT_EQ(BuildCode(SnowSection(SnowLines(1)) + Block("[ice_firn]", lines)), 84);
    EXPECT_TRUE(
        Logged("!!!! ERROR !!!! \n\nglacier 1 is located in more than one subbasin:\nFirst cell was found in "
               "subbasin 1,\nwhereas the cell in row 2 and col 3 belongs to subbasin 2.\nPlease make sure "
               "that each single glacier belongs to one specific subbasin only."))
        << Console();
    EXPECT_EQ(Find("firn_WE_stack"), 0);
}

TEST_F(DynamicGlacier, BandsHoldTheFirnFreeMarginAndPartlyGlacierizedCells) {
    // Glacier 1 covers zone 1 with a partial cell (1,3). A code of 1 on the
    // empty cell (2,3) of sub-basin 2 makes (2,2) an inner cell, and the
    // grid corner (3,1) has only glacier neighbours; the others are at the
    // margin.
    const auto glacier = [this](double firnElevation) {
        Glacier(1, {{1, 2}, {1, 3}, {1, 4}, {2, 1}, {2, 2}, {3, 1}, {3, 2}}, 1);
        cells[1][3] = 0.5;
        codes[2][3] = 1;
        for (auto rc : std::vector<std::pair<int, int>>{{1, 2}, {1, 4}, {2, 1}, {2, 2}, {3, 1}, {3, 2}})
            elevation[rc.first][rc.second] = firnElevation;
    };
    struct Case {
        const char* name;
        double elevation;  // of all cells but (1,3); firn from 2000 m
        double partialElevation;
        long inBands;
    };
    const Case cases[] = {
        // Firn-free: the four margin cells and the partial one.
        {"no firn", 1000, 1000, 5},
        // Firn on all but the partial cell: the first pass takes only that
        // one, and the second pass is not needed.
        {"firn but on the partial cell", 2100, 1000, 1},
        // Firn everywhere: the second pass takes the margin and partial
        // cells whatever their firn, and the empty cell of code 1 as well.
        {"firn everywhere", 2100, 2100, 6},
    };
    for (const Case& c : cases) {
        pool = GridPool();
        SetUp();
        glacier(c.elevation);
        elevation[1][3] = c.partialElevation;
        auto snow = Model("10 2000 0.5", "28.5 1.36 1 0");
        EXPECT_EQ(snow->Glaciers()[0].CellsInBands(), c.inBands) << c.name;
    }
}

TEST_F(DynamicGlacier, CandidateCellsJoinAroundAFullCell) {
    // One full cell (2,2) of glacier 1. Its neighbours above (1,2), left
    // (2,1) and below (3,2) share its sub-basin; (2,3) on its right does not.
    Glacier(1, {{2, 2}}, 1);
    codes[3][2] = 4;  // another glacier's empty cell: not taken in pass 1
    {
        auto snow = Model("5 900 0.1", "28.5 1.36 1 0");
        const auto& gl = snow->GlacierGrids();
        ASSERT_EQ(gl.firnWE[2][2], 50);  // 5 levels of (1000 - 900) x 0.1
        // The full cell has firn: pass 1 takes none, pass 2 takes every cell
        // of fraction 0 next to it, with its firn shared over the levels.
        snow->FillElevationBandsOfGlacier(1);
        for (auto rc : std::vector<std::pair<int, int>>{{1, 2}, {2, 1}, {3, 2}}) {
            EXPECT_EQ(codes[rc.first][rc.second], 1);
            EXPECT_EQ(cells[rc.first][rc.second], 0);
            EXPECT_EQ(gl.firnWE[rc.first][rc.second], 50);
            for (int k = 1; k <= 5; ++k) EXPECT_EQ(gl.firnStack[rc.first][rc.second][k], 10) << k;
            EXPECT_EQ(gl.firnStack[rc.first][rc.second][0], 50);
        }
        EXPECT_EQ(codes[2][3], kNodata);
        EXPECT_EQ(snow->Glaciers()[0].CellsInBands(), 3);
        snow->FillElevationBandsOfGlacier(8);  // no such glacier: nothing
    }
    // Without firn pass 1 takes the cells of no glacier only.
    pool = GridPool();
    SetUp();
    Glacier(1, {{2, 2}}, 1);
    codes[3][2] = 4;
    auto snow = Model("5 2000 0.1", "28.5 1.36 1 0");
    snow->FillElevationBandsOfGlacier(1);
    EXPECT_EQ(codes[1][2], 1);
    EXPECT_EQ(codes[2][1], 1);
    EXPECT_EQ(codes[3][2], 4);
    EXPECT_EQ(snow->GlacierGrids().firnWE[1][2], 0);
    EXPECT_EQ(snow->GlacierGrids().firnStack[1][2][3], 0);
    EXPECT_EQ(snow->Glaciers()[0].CellsInBands(), 2);
}

TEST_F(DynamicGlacier, ShrinkingASquareGlacierByItsMassBalance) {
    // A 2 x 2 glacier of full cells with a balance of -1000 mm in every cell;
    // (2,3) joins sub-basin 1 so that all four cells lie at the margin.
    subbasins[2][3] = 1;
    const std::vector<std::pair<int, int>> square = {{1, 2}, {1, 3}, {2, 2}, {2, 3}};
    for (auto rc : square) Glacier(1, {rc}, 1);
    auto snow = Model("10 2000 0.5", "28.5 1.36 10 2");
    const auto& gl = snow->GlacierGrids();
    const double a = 28.5, b = 1.36;
    const double v0 = a * std::pow(0.04, b);
    const double a0 = std::pow(v0 / a, 1 / b);
    const double v1 = v0 + 4 * (-1000 / 0.85 * 1.0 / 1000) * 0.01;
    const double a1 = std::pow(v1 / a, 1 / b);
    const double n = (a1 - a0) * 100;  // whole cells, negative: to remove
    const double f = 1 + n / 4;
    EXPECT_NEAR(f, 0.901509, 1e-6);
    for (auto rc : square) gl.massBalance[rc.first][rc.second] = -1000;
    console.str("");
    Evaluate(*snow);
    for (auto rc : square) {
        EXPECT_NEAR(cells[rc.first][rc.second], f, 1e-12);
        EXPECT_EQ(codes[rc.first][rc.second], 1);
        // The balance of the 4 x (1 - f) given up stays on the 4 x f left.
        EXPECT_NEAR(gl.massBalance[rc.first][rc.second], -1000 - 4 * (1 - f) * 1000 / (4 * f), 1e-9);
    }
    EXPECT_TRUE(Logged("Glacierbalance\n")) << Console();
    EXPECT_TRUE(Logged("Glacier:\t0\nOld Volume:\t" + Number(v0) + "\nNew Volume:\t" + Number(v1) + "\nOld Area:\t" +
                       Number(a0) + "\nNew Area:\t" + Number(a1) + "\n"))
        << Console();
    EXPECT_TRUE(Logged("number of cells to add: \t" + Number(n)));
    EXPECT_FALSE(Logged("too many iterations"));
    const glacierclass& g = snow->Glaciers()[0];
    EXPECT_DOUBLE_EQ(g.OldVolume(), v1);
    EXPECT_DOUBLE_EQ(g.OldArea(), a1);
}

TEST_F(DynamicGlacier, GrowingTwoHalfCellsByTheirMassBalance) {
    Glacier(1, {{2, 1}, {3, 1}}, 0.5);
    auto snow = Model("10 2000 0.5", "28.5 1.36 1 0");
    const auto& gl = snow->GlacierGrids();
    const double v0 = 28.5 * std::pow(0.01, 1.36);
    const double v1 = v0 + 2 * (3396.15 / 0.85 * 0.5 / 1000) * 0.01;
    const double a1 = std::pow(v1 / 28.5, 1 / 1.36);
    const double n = (a1 - std::pow(v0 / 28.5, 1 / 1.36)) * 100;
    EXPECT_NEAR(n, 0.5, 1e-5);
    gl.massBalance[2][1] = gl.massBalance[3][1] = 3396.15;
    console.str("");
    Evaluate(*snow);
    EXPECT_NEAR(cells[2][1], 0.5 + n / 2, 1e-12);
    EXPECT_NEAR(cells[3][1], 0.5 + n / 2, 1e-12);
    EXPECT_NEAR(cells[2][1], 0.75, 1e-5);
    EXPECT_TRUE(Logged("fraction of cells to add per iteration: \t" + Number(n / 2)));
    // Both cells gained fraction: they give up a negative share, and the
    // sum of f x B stays that of the balance before.
    EXPECT_NEAR(cells[2][1] * gl.massBalance[2][1] + cells[3][1] * gl.massBalance[3][1], 3396.15, 1e-9);
}

TEST_F(DynamicGlacier, EvaluationWithoutBalanceChangesNothing) {
    Glacier(1, {{2, 1}, {2, 2}, {3, 1}}, 1);
    cells[3][1] = 0.3;
    auto snow = Model("10 2000 0.5", "0.03 1.36 10 2");
    const glacierclass& g = snow->Glaciers()[0];
    const double v = g.OldVolume(), a = g.OldArea();
    console.str("");
    Evaluate(*snow);
    EXPECT_EQ(cells[2][1], 1);
    EXPECT_EQ(cells[3][1], 0.3);
    EXPECT_EQ(codes[3][1], 1);
    EXPECT_EQ(g.OldVolume(), v);
    EXPECT_EQ(g.OldArea(), a);
    EXPECT_TRUE(Logged("Glacierbalance\n"));
    EXPECT_TRUE(Logged("Old Volume:\t" + Number(v) + "\nNew Volume:\t" + Number(v) + "\n"));
    EXPECT_FALSE(Logged("number of cells to add"));
}

// A value of 0 or below (a GIS export's nodata among them) is no glacier: a
// cell that carries the glacier's code with such a value weighs 0 in the
// spreading of the balance. Two half cells grow as in the case above, and
// the sum of f x B stays that of the balance before.
TEST_F(DynamicGlacier, CellOfTheCodeWithoutFractionWeighsNothing) {
    const double v0 = 28.5 * std::pow(0.01, 1.36);
    const double v1 = v0 + 2 * (3396.15 / 0.85 * 0.5 / 1000) * 0.01;
    const double n = (std::pow(v1 / 28.5, 1 / 1.36) - std::pow(v0 / 28.5, 1 / 1.36)) * 100;
    for (const double f : {0.0, -1.0, -3.4028235e+38}) {
        SCOPED_TRACE(f);
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kColumns; ++c) {
                cells[r][c] = 0;
                codes[r][c] = kNodata;
            }
        Glacier(1, {{2, 1}, {3, 1}}, 0.5);
        Glacier(1, {{2, 2}}, f);
        auto snow = Model("10 2000 0.5", "28.5 1.36 1 0");
        const auto& gl = snow->GlacierGrids();
        gl.massBalance[2][1] = gl.massBalance[3][1] = 3396.15;
        Evaluate(*snow);
        EXPECT_NEAR(cells[2][1], 0.5 + n / 2, 1e-12);
        EXPECT_NEAR(cells[3][1], 0.5 + n / 2, 1e-12);
        EXPECT_EQ(cells[2][2], f);
        EXPECT_NEAR(cells[2][1] * gl.massBalance[2][1] + cells[3][1] * gl.massBalance[3][1], 3396.15, 1e-9);
        snow->DeleteModule();
    }
}

TEST_F(DynamicGlacier, VolumeFollowsTheMassBalanceOverSeveralYears) {
    // A 2 x 2 glacier with a partial margin cell; four years of different
    // balances. Every year the volume changes by the balance turned into ice
    // volume over the fractions at the evaluation date.
    Glacier(3, {{2, 1}, {2, 2}, {3, 1}, {3, 2}}, 1);
    cells[3][2] = 0.6;
    auto snow = Model("10 2000 0.5", "28.5 1.36 3 1");
    const auto& gl = snow->GlacierGrids();
    const double balances[] = {-800, 300, -1500, 600, -200};
    for (double yearly : balances) {
        const glacierclass& g = snow->Glaciers()[0];
        const double before = g.OldVolume();
        double expected = 0;
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kColumns; ++c)
                if (codes[r][c] >= 0 && cells[r][c] >= 0) {
                    gl.massBalance[r][c] += yearly;
                    expected += yearly / 0.85 * cells[r][c] / 1000 * 0.01;
                }
        Evaluate(*snow);
        EXPECT_NEAR((g.OldVolume() - before) / expected, 1, 1e-9) << yearly;
        // No rebuild took place: the fractions carry the scaled area.
        double area = 0;
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kColumns; ++c)
                if (codes[r][c] >= 0 && cells[r][c] > 0) area += cells[r][c] * 0.01;
        EXPECT_NEAR(area, g.OldArea(), 1e-7) << yearly;
    }
}

}  // namespace

namespace {

class DynamicGlacierRead : public DynamicGlacier {
protected:
    std::string GridFile(const std::string& name, const std::vector<std::string>& rows) {
        std::string text = "ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 100\nnodata_value -9999\n";
        for (const std::string& r : rows) text += r + "\n";
        const std::string path = (dir / name).string();
        std::ofstream(path) << text;
        return path;
    }
    // A text stack of the 3 x 4 grid whose cell (r, c) holds r*10 + c in
    // level 0 and the level number in the others.
    std::string StackFile(int levels) {
        std::string text =
            "stack_ncols 4\nnrows 3\nxll 0\nyll 0\ncs 100\nnodata -9999\ncnt 0\nmin 0\nmax 0\n"
            "sum 0\naverage 0\nnumlevels " +
            std::to_string(levels) + "\n";
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kColumns; ++c)
                for (int k = 0; k <= levels; ++k) text += std::to_string(k == 0 ? r * 10 + c : k) + "\n";
        const std::string path = (dir / "stack.txt").string();
        std::ofstream(path) << text;
        return path;
    }
    std::vector<std::string> Lines(int levels) {
        auto lines = IceFirnLines(11);
        lines[24] = "1";
        lines[28] = StackFile(levels);
        lines[31] = GridFile("gmb.asc", {"0 -9999 1 1", "1 1 -9999 2", "3 3 3 -9999"});
        lines[33] = GridFile("gmbold.asc", {"0 5 -9999 1", "1 1 -9999 -9999", "3 3 3 -9999"});
        const std::vector<std::string> zero = {"0 0 0 0", "0 0 0 0", "0 0 0 0"};
        for (int i : {39, 41, 43}) lines[static_cast<std::size_t>(i)] = GridFile("s" + std::to_string(i), zero);
        return lines;
    }
};

TEST_F(DynamicGlacierRead, StateGridsAreReadAndTheBalancesCompleteEachOther) {
    Glacier(1, {{2, 2}}, 1);
    auto snow = Build(SnowSection(SnowLines(1)) + Block("[ice_firn]", Lines(2)));
    const auto& gl = snow->GlacierGrids();
    EXPECT_EQ(snow->GlacierSettings().firnLevels, 2);
    EXPECT_EQ(gl.firnWE[2][3], 23);
    EXPECT_EQ(gl.firnStack[3][1][2], 2);
    // (1,2): a hole in the balance takes the old value; (1,3) and (2,4) the
    // other way round; (2,3) has neither.
    EXPECT_EQ(gl.massBalance[1][2], 5);
    EXPECT_EQ(gl.oldMassBalance[1][3], 1);
    EXPECT_EQ(gl.oldMassBalance[2][4], 2);
    EXPECT_EQ(gl.massBalance[2][3], kNodata);
    EXPECT_EQ(pool[Find("firn_WE_stack")].levels, 2);
    snow->DeleteModule();

    // A stack without levels has no firn to share.
    EXPECT_EQ(BuildCode(SnowSection(SnowLines(1)) + Block("[ice_firn]", Lines(0))), 80);
    EXPECT_TRUE(Logged("has 0 levels; firn_levels must be at least 1")) << Console();
}

}  // namespace
