// Regression regions of the meteorological interpolation and their weights:
// near a region border the weights blend the cell's own region with up to two
// neighbouring ones across a transition zone.
#include <algorithm>
#include <cmath>

#include "defltuzr.h"
#include "diaglog.h"

namespace {

enum RegressionGrid { kRegions, kWeights1, kRegions2, kWeights2, kRegions3, kWeights3 };

// The base name with everything from its last '.' replaced by the suffix.
std::string WithSuffix(const std::string& base, const char* suffix) {
    const std::size_t dot = base.rfind('.');
    return (dot == std::string::npos ? base : base.substr(0, dot)) + suffix;
}

struct Cell {
    int row = 0;
    int column = 0;
};

}  // namespace

int defaultini::MakeRegressionGrid(int entry, const std::string& fileName, const std::string& name) {
    if (entry < 1 || entry >= GridPool::kCapacity) {
        *log << "FATAL: no free grid found in memory (at position " << GridPool::kCapacity << ")[end-entry]";
        throw 12;
    }
    Matrix m = matrix(firstRow, lastRow, 0, ncols, nrows);
    RegisterGrid(entry, fileName, m, nullptr, 0, name, 0, firstRow, lastRow);
    // Every grid made here is held, handed to the output and freed with the
    // other set-up grids, so the run of set-up entries stays unbroken.
    ++gridCount_;
    return entry;
}

void defaultini::MakeRegionWeightGrids() {
    for (int k = 0; k < 6; ++k) {
        regressionEntries_[k] = 0;
        regressionGrids_[k] = nullptr;
    }
    regionCount_ = 0;
    largestRegionCode_ = 0;
    regionIndex_.clear();
    regionCentroids_.clear();

    int regions = GetGridIndex("regression_regions", false);
    if (regions == 0) {
        regions = MakeRegressionGrid(pool->FirstFreeIndex(), WithSuffix((*pool)[1].fileName, ".$r1"),
                                     "regression_regions");
        Matrix m = (*pool)[regions].matrix;
        for (int r = firstRow; r <= lastRow; ++r)
            for (int c = 1; c <= ncols; ++c) m[r][c] = IsActive(r, c) ? 1.0 : nodata;
    }
    regressionEntries_[kRegions] = regions;
    regressionGrids_[kRegions] = (*pool)[regions].matrix;

    OpenCopy(28, "FATAL: error opening ");
    FindSection("[region_transition_distance]", true);
    ReadControlValue(transitionDistance_, "transition distance (if or if not using a region grid) ");
    CloseCopy();
    if (transitionDistance_ <= 0) transitionDistance_ = 0.01;

    regionCodeGrid_ = regressionGrids_[kRegions];
    RankRegions(regions);

    const std::string base = (*pool)[regions].fileName;
    int entry = pool->FirstFreeIndex();
    auto make = [&](RegressionGrid which, const char* suffix, const char* name) {
        regressionEntries_[which] = MakeRegressionGrid(entry++, WithSuffix(base, suffix), name);
        regressionGrids_[which] = (*pool)[regressionEntries_[which]].matrix;
    };
    make(kWeights1, ".$w1", "regression_weights1");
    if (regionCount_ >= 2) {
        make(kRegions2, ".$r2", "regression_regions2");
        make(kWeights2, ".$w2", "regression_weights2");
    }
    if (regionCount_ >= 3) {
        make(kRegions3, ".$r3", "regression_regions3");
        make(kWeights3, ".$w3", "regression_weights3");
    }

    ComputeRegionWeights();
    ExchangeHook1(regressionEntries_[kWeights1], regressionGrids_[kWeights1]);
}

void defaultini::ComputeRegionWeights() {
    if (processNumber != 0) return;
    *log << "generating region weight grids";
    const double distance = transitionDistance_ > 0 ? transitionDistance_ : 0.01;
    const double d = distance / cellsize;  // cells
    const Matrix regions = regressionGrids_[kRegions];
    const Matrix weights1 = regressionGrids_[kWeights1];
    const Matrix regions2 = regressionGrids_[kRegions2];
    const Matrix weights2 = regressionGrids_[kWeights2];
    const Matrix regions3 = regressionGrids_[kRegions3];
    const Matrix weights3 = regressionGrids_[kWeights3];

    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c)
            if (zoneGrid[r][c] <= nodata) regions[r][c] = nodata;

    const double reach = std::floor(d);
    for (int r = 1; r <= nrows; ++r) {
        for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) {
            if (zoneGrid[r][c] <= nodata) {
                for (Matrix m : regressionGrids_)
                    if (m) m[r][c] = nodata;
                continue;
            }
            const double own = regions[r][c];
            double weight1 = d, weight2 = d, weight3 = d;
            double region2 = 0, region3 = 0;
            Cell near2, near3;

            // The disk of radius d, top to bottom and left to right; bounds
            // are taken in doubles so that a wide reach cannot overflow.
            const int firstSearchRow = static_cast<int>(std::max(1.0, r - reach));
            const int lastSearchRow = static_cast<int>(std::min<double>(nrows, r + reach));
            for (int rr = firstSearchRow; rr <= lastSearchRow; ++rr) {
                const double dr = r - rr;
                const double half = std::floor(std::sqrt(d * d - dr * dr));
                const int firstSearchColumn = static_cast<int>(std::max(1.0, c - half));
                const int lastSearchColumn = static_cast<int>(std::min<double>(ncols, c + half));
                for (int cc = firstSearchColumn; cc <= lastSearchColumn; ++cc) {
                    const double v = regions[rr][cc];
                    if (v == own || v <= nodata) continue;
                    const double dc = c - cc;
                    const double dist = std::floor(std::sqrt(dc * dc + dr * dr));
                    if (region2 == 0) region2 = v;
                    if (v == region2) {
                        if (weight1 >= dist) {
                            weight1 = weight2 = dist;
                            near2 = {rr, cc};
                        }
                        continue;
                    }
                    if (region3 == 0) region3 = v;
                    if (v == region3) {
                        if (weight3 >= dist) {
                            weight3 = dist;
                            near3 = {rr, cc};
                        }
                        continue;
                    }
                    // A fourth region replaces the farther of the two others.
                    if (weight3 > weight2) {
                        if (weight3 > dist) {
                            region3 = v;
                            weight3 = dist;
                            near3 = {rr, cc};
                        }
                    } else if (weight2 > dist) {
                        region2 = v;
                        weight2 = dist;
                        near2 = {rr, cc};
                    }
                }
            }

            const double x = weight1 / (2 * d) + 0.5;
            if (regionCount_ <= 1) {
                weight1 = 1;
            } else if (regionCount_ == 2) {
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
                    const double d2 = std::hypot(r - near2.row, c - near2.column);
                    const double d3 = std::hypot(r - near3.row, c - near3.column);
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

            weights1[r][c] = weight1;
            if (regions2) {
                regions2[r][c] = region2;
                weights2[r][c] = weight2;
            }
            if (regions3) {
                regions3[r][c] = region3;
                weights3[r][c] = weight3;
            }
        }
        *log << ".";
    }
    *log << "[end-entry]";
}
