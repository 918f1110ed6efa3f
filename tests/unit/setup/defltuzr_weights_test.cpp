// Regression regions and their weights, made in the staged initialisation.
#include <cmath>

#include "setup/setup_fixture.h"

namespace setup_test {
namespace {

class RegionWeights : public SetupTest {
protected:
    // A catchment of `columns` x `rows` cells, all in zone 1, with the region
    // grid `regionRows` (none when empty) and the transition distance given
    // in metres (cells of 100 m).
    int Run(int columns, int rows, const std::string& regionRows, const std::string& distance) {
        std::string ones;
        for (int r = 0; r < rows; ++r)
            for (int c = 1; c <= columns; ++c) ones += std::string("1") + (c == columns ? "\n" : " ");
        WriteGrid("zone.asc", columns, rows, ones);
        WriteGrid("dem.asc", columns, rows, ones);
        if (!regionRows.empty()) {
            WriteGrid("regions.asc", columns, rows, regionRows);
            Section("[standard_grids]", "1\n" + Path("regions.asc") + " regression_regions 0\n");
        }
        Section("[region_transition_distance]", distance);
        return BuildAndRun();
    }
    Matrix Grid(const std::string& name) {
        const int index = setup_->GetGridIndex(name, false);
        return index > 0 ? pool_[index].matrix : nullptr;
    }
};

// Regions 1 (columns 1 to 5) and 2 (columns 6 to 10), three rows.
const char* kTwoRegions =
    "1 1 1 1 1 2 2 2 2 2\n"
    "1 1 1 1 1 2 2 2 2 2\n"
    "1 1 1 1 1 2 2 2 2 2\n";

TEST_F(RegionWeights, TwoRegionsFallOffTowardsTheBorder) {
    // D = 400 m / 100 m = 4 cells; weight1 = dist / (2 D) + 0.5.
    ASSERT_EQ(Run(10, 3, kTwoRegions, "400\n"), 0);
    const Matrix w1 = Grid("regression_weights1");
    const Matrix r2 = Grid("regression_regions2");
    const Matrix w2 = Grid("regression_weights2");
    ASSERT_TRUE(w1 && r2 && w2);
    EXPECT_EQ(Grid("regression_regions3"), nullptr);
    struct Case {
        int column;
        double weight1;
        double region2;
    };
    for (int row = 1; row <= 3; ++row)
        for (const Case& c : {Case{5, 0.625, 2}, Case{4, 0.75, 2}, Case{3, 0.875, 2}, Case{2, 1.0, 2},
                              Case{1, 1.0, 0},  // 5 cells away: out of reach
                              Case{6, 0.625, 1}, Case{8, 0.875, 1}, Case{10, 1.0, 0}}) {
            SCOPED_TRACE(std::to_string(row) + "/" + std::to_string(c.column));
            EXPECT_DOUBLE_EQ(w1[row][c.column], c.weight1);
            EXPECT_DOUBLE_EQ(w2[row][c.column], 1 - c.weight1);
            EXPECT_EQ(r2[row][c.column], c.region2);
        }
    // Named after the region grid's file.
    EXPECT_EQ(pool_[setup_->GetGridIndex("regression_weights1", false)].fileName, Path("regions.$w1"));
    EXPECT_EQ(pool_[setup_->GetGridIndex("regression_regions2", false)].fileName, Path("regions.$r2"));
    EXPECT_EQ(pool_[setup_->GetGridIndex("regression_weights2", false)].fileName, Path("regions.$w2"));
    // One dot per row in the one entry.
    EXPECT_NE(Console().find("generating region weight grids...\n"), std::string::npos);
    EXPECT_EQ(Console().find("generating region weight grids....\n"), std::string::npos);
}

TEST_F(RegionWeights, WithoutRegionGridOneRegionIsMadeAndCounted) {
    // The zone grid of the fixture: ragged rows, row 3 without active cells.
    ASSERT_EQ(BuildAndRun(), 0);
    const int regions = setup_->GetGridIndex("regression_regions", false);
    const int weights = setup_->GetGridIndex("regression_weights1", false);
    ASSERT_GT(regions, 0);
    EXPECT_EQ(weights, regions + 1);
    EXPECT_EQ(Grid("regression_regions2"), nullptr);
    EXPECT_EQ(pool_[regions].fileName, Path("zone.$r1"));
    EXPECT_EQ(pool_[regions].whenCode, 0);
    EXPECT_EQ(pool_[weights].whenCode, 0);
    // Both are set-up grids: the set-up's entries end with the weights.
    EXPECT_EQ(2 + setup_->GridCount(), weights);
    EXPECT_FALSE(pool_[weights + 1].hasInternalName);

    const Matrix zone = setup_->ZoneMatrix();
    const Matrix made = pool_[regions].matrix;
    const Matrix w1 = pool_[weights].matrix;
    const RowExtent* extents = setup_->Extents();
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 5; ++c) {
            SCOPED_TRACE(std::to_string(r) + "/" + std::to_string(c));
            const bool active = zone[r][c] != -9999;
            EXPECT_EQ(made[r][c], active ? 1.0 : -9999);
            const bool inside = c >= extents[r].first && c <= extents[r].last;
            // Cells outside the row extents are not visited.
            EXPECT_EQ(w1[r][c], active ? 1.0 : (inside ? -9999 : 0.0));
        }
    EXPECT_EQ(setup_->RegionCount(), 1);
    EXPECT_NE(Console().find("generating region weight grids....\n"), std::string::npos);
}

TEST_F(RegionWeights, DistanceOfZeroReachesOnlyTheCellItself) {
    ASSERT_EQ(Run(10, 3, kTwoRegions, "0\n"), 0);
    EXPECT_DOUBLE_EQ(setup_->TransitionDistance(), 0.01);
    for (int c = 1; c <= 10; ++c) {
        EXPECT_EQ(Grid("regression_weights1")[2][c], 1.0) << c;
        EXPECT_EQ(Grid("regression_weights2")[2][c], 0.0) << c;
        EXPECT_EQ(Grid("regression_regions2")[2][c], 0.0) << c;
    }
}

TEST_F(RegionWeights, ThreeRegionsShareTheWeight) {
    // Regions 1, 2 and 3 meet near the centre of a 6 x 6 grid.
    const char* rows =
        "1 1 1 2 2 2\n"
        "1 1 1 2 2 2\n"
        "1 1 1 2 2 2\n"
        "3 3 3 3 3 3\n"
        "3 3 3 3 3 3\n"
        "3 3 3 3 3 3\n";
    ASSERT_EQ(Run(6, 6, rows, "300\n"), 0);
    const Matrix w1 = Grid("regression_weights1");
    const Matrix w2 = Grid("regression_weights2");
    const Matrix w3 = Grid("regression_weights3");
    const Matrix r2 = Grid("regression_regions2");
    const Matrix r3 = Grid("regression_regions3");
    ASSERT_TRUE(w1 && w2 && w3 && r2 && r3);
    for (int r = 1; r <= 6; ++r)
        for (int c = 1; c <= 6; ++c) {
            SCOPED_TRACE(std::to_string(r) + "/" + std::to_string(c));
            EXPECT_NEAR(w1[r][c] + w2[r][c] + w3[r][c], 1.0, 1e-12);
            EXPECT_GE(w1[r][c], 0.0);
            EXPECT_GE(w2[r][c], 0.0);
            EXPECT_GE(w3[r][c], 0.0);
        }
    // Next to the meeting point both other regions are in reach.
    EXPECT_EQ(r2[3][3], 2);
    EXPECT_EQ(r3[3][3], 3);
    EXPECT_GT(w2[3][3], 0.0);
    EXPECT_GT(w3[3][3], 0.0);
    // Far from region 2 only region 1 is in reach (D = 3, at distance 3).
    EXPECT_EQ(r2[6][1], 1);
    EXPECT_EQ(r3[6][1], 0);
    EXPECT_DOUBLE_EQ(w1[6][1], 1.0);
    EXPECT_DOUBLE_EQ(w3[6][1], 0.0);
}

TEST_F(RegionWeights, FaultsEndTheRun) {
    DropSection("[region_transition_distance]");
    EXPECT_EQ(BuildAndRun(), 17);
    TearDown();
    SetUp();
    EXPECT_EQ(Run(10, 3, "1 1 1 1 1 2 2 2 2 2\n1 1 0 1 1 2 2 2 2 2\n1 1 1 1 1 2 2 2 2 2\n", "400\n"), 3);
}

}  // namespace
}  // namespace setup_test
