// The region weights against the straightforward scan of every disk cell,
// on layouts whose transition disk covers many cells.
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
        for (int r = 1; r <= nrows; ++r) rows[static_cast<std::size_t>(r)] = &cells[static_cast<std::size_t>(r) * (ncols + 1)];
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

// Every disk cell in scan order, top to bottom and left to right.
void ScanEveryCell(const regionweights::Layout& g, double d, int regionCount, const regionweights::Grids& grids) {
    const Matrix regions = grids.regions;
    for (int r = 1; r <= g.nrows; ++r)
        for (int c = 1; c <= g.ncols; ++c)
            if (g.zone[r][c] <= g.nodata) regions[r][c] = g.nodata;
    const double reach = std::floor(d);
    for (int r = 1; r <= g.nrows; ++r)
        for (int c = g.extents[r].first; c <= g.extents[r].last; ++c) {
            if (g.zone[r][c] <= g.nodata) {
                for (Matrix m : {grids.regions, grids.weights1, grids.regions2, grids.weights2, grids.regions3,
                                 grids.weights3})
                    if (m) m[r][c] = g.nodata;
                continue;
            }
            const double own = regions[r][c];
            double weight1 = d, weight2 = d, weight3 = d, region2 = 0, region3 = 0;
            int near2r = 0, near2c = 0, near3r = 0, near3c = 0;
            for (int rr = static_cast<int>(std::max(1.0, r - reach)); rr <= std::min<double>(g.nrows, r + reach); ++rr) {
                const double dr = r - rr;
                const double half = std::floor(std::sqrt(d * d - dr * dr));
                for (int cc = static_cast<int>(std::max(1.0, c - half)); cc <= std::min<double>(g.ncols, c + half); ++cc) {
                    const double v = regions[rr][cc];
                    if (v == own || v <= g.nodata) continue;
                    const double dc = c - cc;
                    const double dist = std::floor(std::sqrt(dc * dc + dr * dr));
                    if (region2 == 0) region2 = v;
                    if (v == region2) {
                        if (weight1 >= dist) {
                            weight1 = weight2 = dist;
                            near2r = rr, near2c = cc;
                        }
                        continue;
                    }
                    if (region3 == 0) region3 = v;
                    if (v == region3) {
                        if (weight3 >= dist) {
                            weight3 = dist;
                            near3r = rr, near3c = cc;
                        }
                        continue;
                    }
                    if (weight3 > weight2) {
                        if (weight3 > dist) {
                            region3 = v;
                            weight3 = dist;
                            near3r = rr, near3c = cc;
                        }
                    } else if (weight2 > dist) {
                        region2 = v;
                        weight2 = dist;
                        near2r = rr, near2c = cc;
                    }
                }
            }
            const double x = weight1 / (2 * d) + 0.5;
            if (regionCount <= 1) {
                weight1 = 1;
            } else if (regionCount == 2) {
                if (x > 1) {
                    weight1 = 1;
                    weight2 = 0;
                } else if (x < 0.5) {
                    weight1 = weight2 = 0.5;
                } else {
                    weight1 = x;
                    weight2 = 1 - x;
                }
            } else {
                weight1 = x > 1 ? 1.0 : std::max(x, 0.5);
                if (region3 == 0) {
                    weight3 = 0;
                    weight2 = region2 > 0 ? 1 - weight1 : 0;
                } else {
                    const double d2 = std::hypot(r - near2r, c - near2c);
                    const double d3 = std::hypot(r - near3r, c - near3c);
                    auto atLeastOne = [](double v) { return v <= 0 ? 1.0 : v; };
                    const double a = atLeastOne(d - std::min(d2, d3));
                    const double b = atLeastOne(d + d2);
                    const double e = atLeastOne(d + d3);
                    const double m = std::min({a, b, e});
                    const double s = (0.9 - 0.5 * std::cos(1.5707963 * m / d)) / (2 * d);
                    const double wa = std::max(0.0, 1 / a - s);
                    const double wb = std::max(0.0, 1 / b - s);
                    const double we = std::max(0.0, 1 / e - s);
                    const double sum = wa + wb + we;
                    weight1 = sum > 0 ? wa / sum : 1.0;
                    weight2 = sum > 0 ? wb / sum : 0.0;
                    if (weight1 + weight2 > 1) weight2 = 1 - weight1;
                    weight3 = 1 - weight1 - weight2;
                }
            }
            grids.weights1[r][c] = weight1;
            if (grids.regions2) {
                grids.regions2[r][c] = region2;
                grids.weights2[r][c] = weight2;
            }
            if (grids.regions3) {
                grids.regions3[r][c] = region3;
                grids.weights3[r][c] = weight3;
            }
        }
}

// A catchment of rows x columns with ragged row extents, a hole of nodata
// and regions laid out by `pattern`.
struct Catchment {
    int nrows, ncols;
    TestGrid zone;
    TestGrid regionCodes;
    std::vector<RowExtent> extents;

    Catchment(int rows, int columns, int regionCount, int pattern, unsigned seed)
        : nrows(rows), ncols(columns), zone(rows, columns, -9999), regionCodes(rows, columns, -9999),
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
        {2, 0, 4.0},  {2, 0, 25.0},          {2, 2, 3.5},  {3, 0, 7.0710678118654755}, {3, 1, 12.5},
        {3, 2, 2.2},  {4, 0, 25.0},          {4, 1, 6.0},  {5, 2, 5.3},                 {6, 0, 18.0},
        {6, 1, 9.9},  {7, 2, 13.0},          {5, 0, 0.5},  {3, 0, 1e6},                 {4, 2, 1.0},
    };
    const int previous = omp_get_max_threads();
    for (const Case& k : cases) {
        for (const unsigned seed : {1u, 2u}) {
            SCOPED_TRACE("regions " + std::to_string(k.regions) + " pattern " + std::to_string(k.pattern) +
                         " cells " + std::to_string(k.cells) + " seed " + std::to_string(seed));
            const int rows = 57, columns = 66;
            Catchment expectedCatchment(rows, columns, k.regions, k.pattern, seed);
            std::vector<TestGrid> expected = WeightGrids(rows, columns);
            regionweights::Layout layout{rows, columns, -9999, expectedCatchment.zone.get(),
                                         expectedCatchment.extents.data()};
            const bool three = k.regions >= 3;
            ScanEveryCell(layout, k.cells, k.regions,
                          {expectedCatchment.regionCodes.get(), expected[0].get(), expected[1].get(),
                           expected[2].get(), three ? expected[3].get() : nullptr,
                           three ? expected[4].get() : nullptr});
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
                                ADD_FAILURE() << "grid " << m << " at " << r << "/" << c << ": "
                                              << got[m].get()[r][c] << " instead of " << expected[m].get()[r][c];
                    }
                EXPECT_EQ(differences, 0) << threads << " threads";
            }
        }
    }
    omp_set_num_threads(previous);
}

}  // namespace
