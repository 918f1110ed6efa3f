// Slope and aspect from the elevation model, with the cells that the
// differences cannot reach filled from their neighbours.
#include <cmath>
#include <vector>

#include "defltuzr.h"
#include "diaglog.h"
#include "grid_catalogue.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577951307855;

}  // namespace

void defaultini::FillNodataFromNeighbours(int row, int column, Matrix m) {
    double sum = 0;
    int count = 0;
    for (int r = row - 1; r <= row + 1; ++r)
        for (int c = column - 1; c <= column + 1; ++c) {
            if ((r == row && c == column) || r < 1 || r > nrows || c < 1 || c > ncols) continue;
            if (m[r][c] == nodata) continue;
            sum += m[r][c];
            ++count;
        }
    if (count > 0) m[row][column] = sum / count;
}

void defaultini::make_Slope_and_Aspect() {
    const int demEntry = GetGridIndex(grids::kElevationModel, false);
    if (demEntry == 0) return;
    const int slopeEntry = GetGridIndex(grids::kSlopeAngle, false);
    const int aspectEntry = GetGridIndex(grids::kSlopeAspect, false);
    if (slopeEntry > 0 && aspectEntry > 0) {
        slopeAngle_ = (*pool)[slopeEntry].matrix;
        slopeAspect_ = (*pool)[aspectEntry].matrix;
        return;
    }
    const Matrix dem = (*pool)[demEntry].matrix;
    const std::string demFile = (*pool)[demEntry].fileName;
    int madeSlope = 0, madeAspect = 0;
    if (slopeEntry > 0) {
        slopeAngle_ = (*pool)[slopeEntry].matrix;
    } else {
        madeSlope = MakeDerivedGrid(grids::kSlopeAngle, DerivedFileName(demFile, ".$sl"), firstRow, lastRow,
                                    "FATAL: no free grid found in memeory (at position ", ")");
        slopeAngle_ = (*pool)[madeSlope].matrix;
    }
    if (aspectEntry > 0) {
        slopeAspect_ = (*pool)[aspectEntry].matrix;
    } else {
        madeAspect = MakeDerivedGrid(grids::kSlopeAspect, DerivedFileName(demFile, ".$ex"), firstRow, lastRow,
                                     "FATAL: no free grid left (at position ", ")\n");
        slopeAspect_ = (*pool)[madeAspect].matrix;
    }
    *log << "calculating the lokal topography (aspect, slope ...).. [end-entry]";

    const Matrix slope = madeSlope ? slopeAngle_ : nullptr;
    const Matrix aspect = madeAspect ? slopeAspect_ : nullptr;
    auto set = [&](int r, int c, double s, double a) {
        if (slope) slope[r][c] = s;
        if (aspect) aspect[r][c] = a;
    };
    const double twoCells = 2 * cellsize;
    const int threads = LoopThreads();
    // One block of rows per thread, as in every set-up loop (first touch).
#pragma omp parallel for schedule(static) num_threads(threads)
    for (int r = firstRow; r <= lastRow; ++r) {
        for (int c = 1; c <= ncols; ++c) {
            if (r == 1 || r == nrows || c == 1 || c == ncols) {
                set(r, c, nodata, nodata);
                continue;
            }
            // Only the four neighbours enter the differences; the cell's own
            // elevation is not needed.
            if (dem[r - 1][c] == nodata || dem[r][c - 1] == nodata || dem[r][c + 1] == nodata ||
                dem[r + 1][c] == nodata) {
                set(r, c, nodata, nodata);
                continue;
            }
            const double dx = (dem[r][c + 1] - dem[r][c - 1]) / twoCells;
            const double dy = (dem[r - 1][c] - dem[r + 1][c]) / twoCells;  // row r - 1 lies north
            const double s = dx == 0 && dy == 0 ? 0.0 : std::atan(std::sqrt(dx * dx + dy * dy)) * kDegreesPerRadian;
            double a;
            if (dx == 0)
                a = dy > 0 ? 180.0 : 0.0;
            else
                a = 180.0 - std::atan(dy / dx) * kDegreesPerRadian + 90.0 * (dx / std::fabs(dx));
            set(r, c, s, a);
        }
    }
    // Edges and cells next to gaps take the mean of their neighbours; a cell
    // filled earlier in a sweep counts for the later ones, so the sweeps go
    // cell by cell in row order, over the cells that need a fill, found in
    // parallel (a fill gives a mean of slopes or aspects, never nodata, so
    // the second sweep needs no cell that the first did not).
    auto needsFill = [&](int r, int c) {
        return dem[r][c] != nodata && ((aspect && aspect[r][c] == nodata) || (slope && slope[r][c] == nodata));
    };
    std::vector<std::vector<int>> toFill(static_cast<std::size_t>(lastRow - firstRow + 1));
#pragma omp parallel for schedule(static) num_threads(threads)
    for (int r = firstRow; r <= lastRow; ++r)
        for (int c = 1; c <= ncols; ++c)
            if (needsFill(r, c)) toFill[static_cast<std::size_t>(r - firstRow)].push_back(c);
    for (int sweep = 0; sweep < 2; ++sweep)
        for (int r = firstRow; r <= lastRow; ++r)
            for (const int c : toFill[static_cast<std::size_t>(r - firstRow)]) {
                if (aspect && aspect[r][c] == nodata) FillNodataFromNeighbours(r, c, aspect);
                if (slope && slope[r][c] == nodata) FillNodataFromNeighbours(r, c, slope);
            }
    for (const int entry : {madeAspect, madeSlope}) {
        if (entry == 0) continue;
        ExchangeHook7(entry, (*pool)[entry].matrix);
        WriteDerivedGrid(entry);
    }
}
