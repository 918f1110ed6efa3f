// The glacier list of the dynamic glacier model: glaciers from
// "GlacierCodes", their areas and elevation ranges, the filling of their
// elevation bands and the search for candidate cells around a growing
// glacier. Everything runs on one thread, in row order.
#include <cmath>
#include <limits>

#include "diaglog.h"
#include "model_error.h"
#include "snowmod.h"

namespace {

constexpr int kCodeGlacierInTwoSubbasins = 84;

// The glacier code of a code value (its integer part), false when the value
// cannot be one.
bool CodeOf(double value, int& code) {
    if (!(std::fabs(value) < static_cast<double>(std::numeric_limits<int>::max()))) return false;
    code = static_cast<int>(std::trunc(value));
    return true;
}

}  // namespace

RowExtent schneemodellklasse::ActiveColumns(int r) const {
    RowExtent e = rowExtents ? rowExtents[r] : RowExtent{1, ncols};
    if (e.first < 1) e.first = 1;
    if (e.last > ncols) e.last = ncols;
    return e;
}

int schneemodellklasse::GlacierPosition(int k) const {
    const auto it = glacierMap.find(k);
    return it == glacierMap.end() ? -1 : static_cast<int>(it->second);
}

int schneemodellklasse::GlacierOfCell(int r, int c, double minimumCode) const {
    if (subbasinGrid[r][c] == nodata || in.glacier[r][c] == nodata) return -1;
    const double value = in.glacierCodes[r][c];
    int code = 0;
    if (!(value >= minimumCode) || !CodeOf(value, code)) return -1;
    return GlacierPosition(code);
}

bool schneemodellklasse::IsEdgeCell(int r, int c) const {
    const Matrix codes = in.glacierCodes;
    const double own = codes[r][c];
    return (r > 1 && codes[r - 1][c] != own) || (c > 1 && codes[r][c - 1] != own) ||
           (r < nrows && codes[r + 1][c] != own) || (c < ncols && codes[r][c + 1] != own);
}

void schneemodellklasse::BuildGlacierList() {
    if (!in.glacier || !in.glacierCodes || g.method <= 10) return;
    glaciers.clear();
    glacierMap.clear();
    const Matrix f = in.glacier;
    const Matrix codes = in.glacierCodes;
    for (int r = 1; r <= nrows; ++r) {
        const RowExtent e = ActiveColumns(r);
        for (int c = e.first; c <= e.last; ++c) {
            const double subbasin = subbasinGrid[r][c];
            int k = 0;
            if (subbasin == nodata || !(f[r][c] > 0) || !(codes[r][c] > 0) || !CodeOf(codes[r][c], k)) continue;
            auto it = glacierMap.find(k);
            if (it == glacierMap.end()) {
                it = glacierMap.emplace(k, glaciers.size()).first;
                glaciers.emplace_back(k, g.numElevBands, g.extraWeightFactorBand0, static_cast<int>(subbasin),
                                      g.VAscaling, g.VAexponent, 0.0, 0.0, cellsize);
            }
            glacierclass& glacier = glaciers[it->second];
            if (static_cast<double>(glacier.Subbasin()) != subbasin) {
                *log << "FATAL: \n\n=======================================\n"
                     << "!!!! ERROR !!!! \n\n"
                     << "glacier " << k << " is located in more than one subbasin:\n"
                     << "First cell was found in subbasin " << glacier.Subbasin() << ",\n"
                     << "whereas the cell in row " << r << " and col " << c << " belongs to subbasin " << subbasin
                     << ".\nPlease make sure that each single glacier belongs to one specific subbasin only."
                     << "[end-entry]";
                throw ModelError(kCodeGlacierInTwoSubbasins);
            }
            glacier.AddCell(GlacierPart(f[r][c], nodata), in.elevation[r][c], gl.firnWE[r][c] == 0);
        }
    }
}

void schneemodellklasse::ComputeGlacierAreas(int k) {
    for (int r = 1; r <= nrows; ++r) {
        const RowExtent e = ActiveColumns(r);
        for (int c = e.first; c <= e.last; ++c) {
            const int i = GlacierOfCell(r, c, 0);
            if (i < 0 || (k >= 0 && glaciers[static_cast<std::size_t>(i)].Code() != k)) continue;
            glaciers[static_cast<std::size_t>(i)].AddCell(GlacierPart(in.glacier[r][c], nodata), in.elevation[r][c],
                                                          false);
        }
    }
}

void schneemodellklasse::ComputeGlacierAreasAndElevations(int k) {
    for (int r = 1; r <= nrows; ++r) {
        const RowExtent e = ActiveColumns(r);
        for (int c = e.first; c <= e.last; ++c) {
            const int i = GlacierOfCell(r, c, 0);
            if (i < 0 || (k >= 0 && glaciers[static_cast<std::size_t>(i)].Code() != k)) continue;
            glaciers[static_cast<std::size_t>(i)].AddCell(GlacierPart(in.glacier[r][c], nodata), in.elevation[r][c],
                                                          true);
        }
    }
}

void schneemodellklasse::FillElevationBands(int k) {
    const auto concerned = [k](const glacierclass& glacier) { return k < 0 || glacier.Code() == k; };
    for (glacierclass& glacier : glaciers)
        if (concerned(glacier)) glacier.ResetElevationBands();
    const Matrix f = in.glacier;
    const Matrix codes = in.glacierCodes;

    // The firn-free cells at the margin and the partly glacierized cells.
    for (int r = 1; r <= nrows; ++r) {
        const RowExtent e = ActiveColumns(r);
        for (int c = e.first; c <= e.last; ++c) {
            if (!(f[r][c] > 0) || !(gl.firnWE[r][c] <= 0)) continue;
            const int i = GlacierOfCell(r, c, std::nextafter(0.0, 1.0));
            if (i < 0) continue;
            glacierclass& glacier = glaciers[static_cast<std::size_t>(i)];
            if (!concerned(glacier) || !(f[r][c] < 1 || IsEdgeCell(r, c))) continue;
            glacier.AssignCellToBand(in.elevation[r][c], &f[r][c], &codes[r][c]);
        }
    }
    // A glacier without such cells gets its margin and partial cells
    // whatever their firn.
    for (glacierclass& glacier : glaciers) {
        if (!concerned(glacier) || glacier.CellsInBands() != 0) continue;
        for (int r = 1; r <= nrows; ++r) {
            const RowExtent e = ActiveColumns(r);
            for (int c = e.first; c <= e.last; ++c) {
                const int i = GlacierOfCell(r, c, std::nextafter(0.0, 1.0));
                if (i < 0 || glaciers[static_cast<std::size_t>(i)].Code() != glacier.Code()) continue;
                if (!(IsEdgeCell(r, c) || (f[r][c] >= 0 && f[r][c] < 1))) continue;
                glacier.AssignCellToBand(in.elevation[r][c], &f[r][c], &codes[r][c]);
            }
        }
    }
}

void schneemodellklasse::FillElevationBandsOfGlacier(int k) {
    const int position = GlacierPosition(k);
    if (position < 0) return;
    glacierclass& glacier = glaciers[static_cast<std::size_t>(position)];
    glacier.ResetElevationBands();
    const Matrix f = in.glacier;
    const Matrix codes = in.glacierCodes;
    const double code = k;

    // The first neighbour (above, right, below, left) that is a full cell
    // of the glacier in the same sub-basin; null when there is none.
    const auto qualifying = [&](int r, int c, bool firnFree) -> const double* {
        const int dr[4] = {-1, 0, 1, 0};
        const int dc[4] = {0, 1, 0, -1};
        for (int n = 0; n < 4; ++n) {
            const int rr = r + dr[n], cc = c + dc[n];
            if (rr < 1 || rr > nrows || cc < 1 || cc > ncols) continue;
            if (subbasinGrid[rr][cc] != subbasinGrid[r][c] || f[rr][cc] != 1 || codes[rr][cc] != code) continue;
            if (firnFree && !(gl.firnWE[rr][cc] < 0.0001)) continue;
            return &gl.firnWE[rr][cc];
        }
        return nullptr;
    };
    // One pass over cells of fraction 0 (orBelow: 0 or less): without
    // withFirn only cells of no glacier next to a firn-free full cell,
    // with it any such cell, taking over the neighbour's firn. Returns the
    // number of cells taken.
    const auto pass = [&](bool orBelow, bool withFirn) {
        long taken = 0;
        for (int r = 1; r <= nrows; ++r) {
            const RowExtent e = ActiveColumns(r);
            for (int c = e.first; c <= e.last; ++c) {
                if (subbasinGrid[r][c] == nodata) continue;
                if (orBelow ? !(f[r][c] <= 0) : f[r][c] != 0) continue;
                if (!withFirn && !(codes[r][c] < 0)) continue;
                const double* neighbour = qualifying(r, c, !withFirn);
                if (!neighbour) continue;
                // A neighbour without firn on record passes none on.
                const double w = withFirn && *neighbour != nodata ? *neighbour : 0.0;
                TakeCandidate(r, c, k, w);
                glacier.AssignCellToBand(in.elevation[r][c], &f[r][c], &codes[r][c]);
                ++taken;
            }
        }
        return taken;
    };
    pass(false, false);
    if (glacier.CellsInBands() != 0) return;
    const long second = pass(false, true);
    if (glacier.CellsInBands() != 0 || second != 0) return;
    pass(true, false);
    if (glacier.CellsInBands() != 0) return;
    pass(true, true);
}

void schneemodellklasse::TakeCandidate(int r, int c, int k, double w) {
    in.glacier[r][c] = 0;
    in.glacierCodes[r][c] = k;
    gl.firnWE[r][c] = w;
    const int levels = g.firnLevels;
    double* level = gl.firnStack[r][c];
    // The firn taken over is shared over the levels; level 0 holds their sum.
    for (int n = 1; n <= levels; ++n) level[n] = w / levels;
    level[0] = w;
}
