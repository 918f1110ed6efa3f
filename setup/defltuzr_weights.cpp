// Regression regions of the meteorological interpolation and their weights:
// near a region border the weights blend the cell's own region with up to two
// neighbouring ones across a transition zone.
#include <string>

#include "defltuzr.h"
#include "diaglog.h"
#include "grid_catalogue.h"
#include "model_error.h"
#include "region_weights.h"

namespace {

enum RegressionGrid { kRegions, kWeights1, kRegions2, kWeights2, kRegions3, kWeights3 };

// The base name with everything from its last '.' replaced by the suffix.
std::string WithSuffix(const std::string& base, const char* suffix) {
    const std::size_t dot = base.rfind('.');
    return (dot == std::string::npos ? base : base.substr(0, dot)) + suffix;
}

}  // namespace

int defaultini::MakeRegressionGrid(int entry, const std::string& fileName, const std::string& name) {
    if (entry < 1 || entry >= GridPool::kCapacity) {
        *log << "FATAL: no free grid found in memory (at position " << GridPool::kCapacity << ")[end-entry]";
        throw ModelError(12);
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

    int regions = GetGridIndex(grids::kRegressionRegions, false);
    if (regions == 0) {
        regions =
            MakeRegressionGrid(pool->FirstFreeIndex(), WithSuffix((*pool)[grids::kZoneGridEntry].fileName, ".$r1"),
                               grids::kRegressionRegions);
        Matrix m = (*pool)[regions].matrix;
        // One block of rows per thread, as in every set-up loop (first touch).
#pragma omp parallel for schedule(static) num_threads(LoopThreads())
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
    make(kWeights1, ".$w1", grids::kRegressionWeights1);
    if (regionCount_ >= 2) {
        make(kRegions2, ".$r2", grids::kRegressionRegions2);
        make(kWeights2, ".$w2", grids::kRegressionWeights2);
    }
    if (regionCount_ >= 3) {
        make(kRegions3, ".$r3", grids::kRegressionRegions3);
        make(kWeights3, ".$w3", grids::kRegressionWeights3);
    }

    ComputeRegionWeights();
    ExchangeHook1(regressionEntries_[kWeights1], regressionGrids_[kWeights1]);
}

void defaultini::ComputeRegionWeights() {
    if (processNumber != 0) return;
    *log << "generating region weight grids";
    const double distance = transitionDistance_ > 0 ? transitionDistance_ : 0.01;
    regionweights::Layout layout;
    layout.nrows = nrows;
    layout.ncols = ncols;
    layout.nodata = nodata;
    layout.zone = zoneGrid;
    layout.extents = rowExtents;
    const regionweights::Grids grids{regressionGrids_[kRegions],  regressionGrids_[kWeights1],
                                     regressionGrids_[kRegions2], regressionGrids_[kWeights2],
                                     regressionGrids_[kRegions3], regressionGrids_[kWeights3]};
    regionweights::Compute(layout, distance / cellsize, regionCount_, grids);
    // One dot per row, as the rows are done.
    *log << std::string(static_cast<std::size_t>(nrows > 0 ? nrows : 0), '.') << "[end-entry]";
}
