// The input grids of the soil model hold, at every cell the step computes,
// values its formulas can use: checked once at set-up, before anything is
// derived from them.
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "bodenmod.h"
#include "diaglog.h"
#include "first_cell.h"
#include "grid_catalogue.h"
#include "grid_range.h"
#include "model_error.h"
#include "thread_count.h"

namespace {

// More plant-available water than any soil column holds (100 m of water).
constexpr double kMostAvailableMoisture = 1e5;
// A sub-basin of no area at all, and one whose first flow-time zone has
// none: the codes of the flow-time zones that hold no cells.
constexpr int kCodeSubbasinNoArea = 6;
constexpr int kCodeFirstZoneNoArea = 61;

struct GridRange {
    std::string name;
    Matrix grid;
    double lowest;  // the value itself may be lowest only when `lowestIn`
    bool lowestIn;
    double highest;      // always included
    bool nodataAllowed;  // nodata (and below) marks a missing layer
    const char* range;
};

}  // namespace

void bodenmodellklasse::CheckSubbasinWeights() {
    if (!relCellArea) return;
    const std::size_t n = static_cast<std::size_t>(subbasinCount) + 1;
    std::vector<double> weight(n, 0.0);
    std::vector<long> cells(n, 0);
    for (int r = 1; r <= nrows; ++r)
        for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) {
            const std::size_t i = static_cast<std::size_t>(SubbasinOf(r, c));
            if (i == 0) continue;
            weight[i] += Weight(r, c);
            ++cells[i];
        }
    for (std::size_t i = 1; i < n; ++i)
        if (cells[i] > 0 && !(weight[i] > 0)) SubbasinNoArea(static_cast<int>(soilZones[i].value));
}

void bodenmodellklasse::SubbasinNoArea(int code) { NoArea("subbasin " + std::to_string(code), kCodeSubbasinNoArea); }

void bodenmodellklasse::FirstZoneNoArea(int code) {
    NoArea("flow time zone 1 of subbasin " + std::to_string(code), kCodeFirstZoneNoArea);
}

void bodenmodellklasse::NoArea(const std::string& what, int code) {
    const int entry = GetGridIndex(grids::kRelCellArea, false);
    *log << "FATAL: " << objectName << ": every cell of " << what << " has the relative area 0 (RelCellArea, from "
         << (entry > 0 ? (*pool)[entry].fileName : std::string()) << "): it has no area for the means of its cells"
         << "[end-entry]";
    throw ModelError(code);
}

bool bodenmodellklasse::IsComputedCell(int r, int c) const {
    const int nodataCode = static_cast<int>(nodata);
    if (SubbasinOf(r, c) == 0) return false;
    if (glacierCells && static_cast<int>(glacierCells[r][c]) != nodataCode) return false;
    return !(lakeCodes && static_cast<int>(lakeCodes[r][c]) != nodataCode);
}

void bodenmodellklasse::CheckInputGrids(Matrix only) {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<GridRange> checks = {
        {"hydraulic_conductivity", conductivity, 0, true, inf, false, "at least 0 (m/s)"},
        {"available_soil_moisture", availableMoisture, 0, false, kMostAvailableMoisture, false,
         "above 0 and at most 100000 (mm)"},
        {"soil_storage", soilStorage, 0, true, 1, false, "from 0 to 1 (a fraction of the available soil moisture)"},
    };
    for (int l = 1; l <= landuseLayers; ++l)
        checks.push_back({"root_depth" + std::to_string(l), rootDepths[static_cast<std::size_t>(l)], 0, true, inf,
                          l > 1, l > 1 ? "at least 0 (m), or nodata for no layer" : "at least 0 (m)"});
    const int threads = ThreadsFor(static_cast<double>(nrows) * ncols, kCellsPerCheckThread);
    const auto extent = [this](int r) { return std::make_pair(rowExtents[r].first, rowExtents[r].last); };
    for (const GridRange& g : checks) {
        if (!g.grid || (only && g.grid != only)) continue;
        const auto refused = [&g, this](int r, int c) {
            const double v = g.grid[r][c];
            const bool inRange = (g.lowestIn ? v >= g.lowest : v > g.lowest) && v <= g.highest;
            return !inRange && !(g.nodataAllowed && v <= nodata) && IsComputedCell(r, c);
        };
        int r = 0, c = 0;
        if (!FirstRefusedCell(1, nrows, ncols, threads, extent, refused, r, c)) continue;
        gridrange::Refuse(*log, g.name, g.grid[r][c], r, c, "soil model (" + objectName + ")", g.range);
    }
}
