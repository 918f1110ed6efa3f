// The region weights against the plain scan of every disk cell, on layouts
// whose transition disk covers many cells.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "region_weights.h"

namespace {

// A grid of rows 1..rows and columns 0..columns in one block.
struct TestGrid {
    std::vector<double> cells;
    std::vector<double*> rows;
    TestGrid(int nrows, int ncols, double value)
        : cells(static_cast<std::size_t>(nrows + 1) * static_cast<std::size_t>(ncols + 1), value),
          rows(static_cast<std::size_t>(nrows) + 1) {
        for (int r = 1; r <= nrows; ++r)
            rows[static_cast<std::size_t>(r)] = &cells[static_cast<std::size_t>(r) * (ncols + 1)];
    }
    TestGrid(const TestGrid&) = delete;
    TestGrid(TestGrid&&) = default;
    Matrix get() { return rows.data(); }
};

// The five grids the weights are written to, all 0.
std::vector<TestGrid> WeightGrids(int nrows, int ncols) {
    std::vector<TestGrid> grids;
    for (int k = 0; k < 5; ++k) grids.emplace_back(nrows, ncols, 0);
    return grids;
}

// A catchment of rows x columns with ragged row extents, a hole of nodata
// and regions laid out by `pattern`.
struct Catchment {
    int nrows, ncols;
    TestGrid zone;
    TestGrid regionCodes;
    std::vector<RowExtent> extents;

    Catchment(int rows, int columns, int regionCount, int pattern, unsigned seed)
        : nrows(rows),
          ncols(columns),
          zone(rows, columns, -9999),
          regionCodes(rows, columns, -9999),
          extents(static_cast<std::size_t>(rows) + 1) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> code(1, regionCount);
        // Seeds of a nearest-seed layout, and noise for a speckled one.
        std::vector<std::pair<int, int>> seeds;
        for (int k = 0; k < regionCount; ++k)
            seeds.emplace_back(std::uniform_int_distribution<int>(1, rows)(random),
                               std::uniform_int_distribution<int>(1, columns)(random));
        for (int r = 1; r <= rows; ++r) {
            const int first = 1 + (r * 7) % 5;
            const int last = columns - (r * 3) % 4;
            extents[static_cast<std::size_t>(r)] = RowExtent{first, last};
            for (int c = first; c <= last; ++c) {
                const bool hole = std::abs(r - rows / 2) < 3 && std::abs(c - columns / 3) < 4;
                if (hole) continue;
                zone.get()[r][c] = 1;
                double v = 1;
                if (pattern == 0) {
                    // Nearest seed: blobs with long borders.
                    int best = 0;
                    long bestDistance = -1;
                    for (int k = 0; k < regionCount; ++k) {
                        const long dr = r - seeds[static_cast<std::size_t>(k)].first;
                        const long dc = c - seeds[static_cast<std::size_t>(k)].second;
                        if (bestDistance < 0 || dr * dr + dc * dc < bestDistance) {
                            bestDistance = dr * dr + dc * dc;
                            best = k;
                        }
                    }
                    v = best + 1;
                } else if (pattern == 1) {
                    // Stripes across the rows and columns.
                    v = 1 + ((r / 9) + (c / 13)) % regionCount;
                } else {
                    // Speckles: every cell its own draw.
                    v = code(random);
                }
                regionCodes.get()[r][c] = v;
            }
        }
        // Codes also outside the catchment, where the weights must not see them.
        regionCodes.get()[rows / 2][columns / 3] = 1;
    }
};

struct Case {
    int regions;
    int pattern;
    double cells;
};

TEST(RegionWeightsScan, EqualsTheScanOfEveryDiskCell) {
    // The disks reach up to 25 cells (about 1960 cells each); distances
    // between whole numbers, sqrt(50) and far above the grid as well.
    const std::vector<Case> cases = {
        {2, 0, 4.0},  {2, 0, 25.0}, {2, 2, 3.5},  {3, 0, 7.0710678118654755},
        {3, 1, 12.5}, {3, 2, 2.2},  {4, 0, 25.0}, {4, 1, 6.0},
        {5, 2, 5.3},  {6, 0, 18.0}, {6, 1, 9.9},  {7, 2, 13.0},
        {5, 0, 0.5},  {3, 0, 1e6},  {4, 2, 1.0},
    };
    const int previous = omp_get_max_threads();
    for (const Case& k : cases) {
        for (const unsigned seed : {1u, 2u}) {
            SCOPED_TRACE("regions " + std::to_string(k.regions) + " pattern " + std::to_string(k.pattern) + " cells " +
                         std::to_string(k.cells) + " seed " + std::to_string(seed));
            const int rows = 57, columns = 66;
            Catchment expectedCatchment(rows, columns, k.regions, k.pattern, seed);
            std::vector<TestGrid> expected = WeightGrids(rows, columns);
            regionweights::Layout layout{rows, columns, -9999, expectedCatchment.zone.get(),
                                         expectedCatchment.extents.data()};
            const bool three = k.regions >= 3;
            regionweights::ComputeByScan(
                layout, k.cells, k.regions,
                {expectedCatchment.regionCodes.get(), expected[0].get(), expected[1].get(), expected[2].get(),
                 three ? expected[3].get() : nullptr, three ? expected[4].get() : nullptr});
            for (const int threads : {1, 16}) {
                omp_set_num_threads(threads);
                Catchment catchment(rows, columns, k.regions, k.pattern, seed);
                std::vector<TestGrid> got = WeightGrids(rows, columns);
                layout.zone = catchment.zone.get();
                layout.extents = catchment.extents.data();
                regionweights::Compute(layout, k.cells, k.regions,
                                       {catchment.regionCodes.get(), got[0].get(), got[1].get(), got[2].get(),
                                        three ? got[3].get() : nullptr, three ? got[4].get() : nullptr});
                int differences = 0;
                for (int r = 1; r <= rows; ++r)
                    for (int c = 0; c <= columns; ++c) {
                        differences += catchment.regionCodes.get()[r][c] != expectedCatchment.regionCodes.get()[r][c];
                        for (int m = 0; m < 5; ++m)
                            if (got[m].get()[r][c] != expected[m].get()[r][c] && differences++ < 5)
                                ADD_FAILURE() << "grid " << m << " at " << r << "/" << c << ": " << got[m].get()[r][c]
                                              << " instead of " << expected[m].get()[r][c];
                    }
                EXPECT_EQ(differences, 0) << threads << " threads";
            }
        }
    }
    omp_set_num_threads(previous);
}

}  // namespace
