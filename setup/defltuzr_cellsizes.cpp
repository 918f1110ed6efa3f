// True cell sizes, relative cell area and the coordinates of every cell.
#include <algorithm>
#include <cmath>
#include <vector>

#include "defltuzr.h"
#include "diaglog.h"
#include "grid_catalogue.h"
#include "model_error.h"

namespace {

const char* const kPoolFull = "FATAL: no free grid found in memory (at position ";

}  // namespace

void defaultini::ZeroCellSize(char axis, int row, int column) {
    const int entry = axis == 'x' ? cellSizeXEntry_ : cellSizeYEntry_;
    *log << "FATAL: cell size in " << axis << " direction is zero at row " << row << ", column " << column
         << ",\nread from file " << (*pool)[entry].fileName << (axis == 'x' ? "\n" : "") << "[end-entry]";
    throw ModelError(66);
}

std::string defaultini::CellSizeSource(int entry, bool supplied) const {
    return supplied ? "from " + (*pool)[entry].fileName : std::string("derived");
}

void defaultini::CheckCellSizes() {
    const std::string zoneFile = (*pool)[grids::kZoneGridEntry].fileName;
    auto takeOrMake = [&](const char* name, const char* suffix, bool& supplied) {
        const int index = GetGridIndex(name, false);
        supplied = index > 0;
        return supplied ? index
                        : MakeDerivedGrid(name, DerivedFileName(zoneFile, suffix), firstRow, lastRow, kPoolFull, ")");
    };
    cellSizeXEntry_ = takeOrMake(grids::kCellSizeX, ".$csx", cellSizeXSupplied_);
    cellSizeYEntry_ = takeOrMake(grids::kCellSizeY, ".$csy", cellSizeYSupplied_);
    relCellAreaSupplied_ = relCellArea != nullptr;
    if (relCellAreaSupplied_) {
        relCellAreaEntry_ = GetGridIndex(grids::kRelCellArea, false);
    } else {
        relCellAreaEntry_ =
            MakeDerivedGrid(grids::kRelCellArea, DerivedFileName(zoneFile, ".$rca"), firstRow, lastRow, kPoolFull, ")");
        relCellArea = (*pool)[relCellAreaEntry_].matrix;
        if (!cellSizeXSupplied_ && !cellSizeYSupplied_)
#pragma omp parallel for schedule(static) num_threads(LoopThreads())
            for (int r = firstRow; r <= lastRow; ++r)
                for (int c = 1; c <= ncols; ++c) relCellArea[r][c] = IsActive(r, c) ? 1.0 : nodata;
    }
    cellSizeX_ = (*pool)[cellSizeXEntry_].matrix;
    cellSizeY_ = (*pool)[cellSizeYEntry_].matrix;

    *log << "Checking cell sizes for variable Cells...[end-entry]";
    const bool haveX = cellSizeXSupplied_, haveY = cellSizeYSupplied_, haveR = relCellAreaSupplied_;
    // One size alone says nothing of the other: it is taken as the cell size
    // of the grid, so that the area follows from the given size.
    const bool oneSizeOnly = !haveR && haveX != haveY;
    if (oneSizeOnly)
        *log << "INFO: only " << (haveX ? "CellSizeX" : "CellSizeY")
             << " is given: " << (haveX ? "CellSizeY" : "CellSizeX") << " is taken as the cell size of the grid ("
             << cellsize << ") and RelCellArea as the given size divided by the cell size[end-entry]";
    const double area = cellsize * cellsize;
    // The fault of a cell, if any, before anything of the cell is changed.
    enum Fault { kNone, kZeroX, kZeroY, kInconsistent, kNotPositive };
    auto sizeCell = [&](int r, int c) -> Fault {
        double* x = cellSizeX_[r];
        double* y = cellSizeY_[r];
        double* a = relCellArea[r];
        if (!IsActive(r, c)) {
            x[c] = y[c] = a[c] = nodata;
            return kNone;
        }
        if (oneSizeOnly) {
            if (haveX) {
                if (x[c] == 0) return kZeroX;
                y[c] = cellsize;
            } else {
                if (y[c] == 0) return kZeroY;
                x[c] = cellsize;
            }
            a[c] = x[c] * y[c] / area;
        } else if (haveX && haveY) {
            if (x[c] == 0) return kZeroX;
            if (y[c] == 0) return kZeroY;
            const double made = x[c] * y[c] / area;
            if (!haveR)
                a[c] = made;
            else if (std::fabs(a[c] - made) > 0.00001)
                return kInconsistent;
        } else if (haveX) {
            if (x[c] == 0) return kZeroX;
            y[c] = a[c] * area / x[c];
        } else if (haveY) {
            if (y[c] == 0) return kZeroY;
            x[c] = a[c] * area / y[c];
        } else {
            x[c] = std::sqrt(area * a[c]);
            y[c] = x[c];
        }
        // A cell of area 0 (a sliver) adds nothing to a mean; a negative
        // area (a RelCellArea of nodata, say) would subtract from it. The
        // soil model refuses a sub-basin of no area.
        if (!(a[c] >= 0 && x[c] >= 0 && y[c] >= 0)) return kNotPositive;
        return kNone;
    };
    // Rows side by side; each stops at its first fault, and the run ends
    // with the first fault in row order, as a scan row by row meets it.
    std::vector<int> faultColumn(static_cast<std::size_t>(lastRow - firstRow + 1), 0);
    std::vector<Fault> fault(faultColumn.size(), kNone);
#pragma omp parallel for schedule(static) num_threads(LoopThreads())
    for (int r = firstRow; r <= lastRow; ++r)
        for (int c = 1; c <= ncols; ++c) {
            const Fault f = sizeCell(r, c);
            if (f == kNone) continue;
            fault[static_cast<std::size_t>(r - firstRow)] = f;
            faultColumn[static_cast<std::size_t>(r - firstRow)] = c;
            break;
        }
    for (int r = firstRow; r <= lastRow; ++r) {
        const int c = faultColumn[static_cast<std::size_t>(r - firstRow)];
        switch (fault[static_cast<std::size_t>(r - firstRow)]) {
            case kNone:
                continue;
            case kZeroX:
                ZeroCellSize('x', r, c);
                break;
            case kZeroY:
                ZeroCellSize('y', r, c);
                break;
            case kInconsistent: {
                const double x = cellSizeX_[r][c], y = cellSizeY_[r][c];
                *log << "FATAL: Cell size Y (" << y << ", from " << (*pool)[cellSizeYEntry_].fileName
                     << ") times\ncell size X (" << x << ", from " << (*pool)[cellSizeXEntry_].fileName
                     << ") \ndivided by the mean cell area is " << x * y / area << " and differs from \nthe relative "
                     << "grid cell size " << relCellArea[r][c] << " (from " << (*pool)[relCellAreaEntry_].fileName
                     << ") by more than 0.001%%\n[end-entry]";
                throw ModelError(66);
            }
            case kNotPositive:
                *log << "FATAL: the cell at row " << r << ", column " << c << " has the relative area "
                     << relCellArea[r][c] << " (RelCellArea, " << CellSizeSource(relCellAreaEntry_, haveR)
                     << "), the width " << cellSizeX_[r][c] << " (CellSizeX, " << CellSizeSource(cellSizeXEntry_, haveX)
                     << ") and the height " << cellSizeY_[r][c] << " (CellSizeY, "
                     << CellSizeSource(cellSizeYEntry_, haveY) << "); each must be at least 0[end-entry]";
                throw ModelError(66);
        }
    }
    for (const int entry : {relCellAreaEntry_, cellSizeXEntry_, cellSizeYEntry_}) {
        const bool supplied = entry == relCellAreaEntry_ ? haveR : entry == cellSizeXEntry_ ? haveX : haveY;
        if (supplied) continue;
        ExchangeHook7(entry, (*pool)[entry].matrix);
        WriteDerivedGrid(entry);
    }
}

void defaultini::MakeCoordinateGrids() {
    const std::string zoneFile = (*pool)[grids::kZoneGridEntry].fileName;
    coordXEntry_ =
        MakeDerivedGrid(grids::kCoordX, DerivedFileName(zoneFile, ".$cx"), firstRow, lastRow, kPoolFull, ")");
    coordYEntry_ =
        MakeDerivedGrid(grids::kCoordY, DerivedFileName(zoneFile, ".$cy"), firstRow, lastRow, kPoolFull, ")");
    coordX_ = (*pool)[coordXEntry_].matrix;
    coordY_ = (*pool)[coordYEntry_].matrix;
    const int threads = LoopThreads();
    // The lower-left corner of every cell; one block of rows per thread, as
    // in every set-up loop (the first touch of the new grids).
#pragma omp parallel for schedule(static) num_threads(threads)
    for (int r = firstRow; r <= lastRow; ++r)
        for (int c = 1; c <= ncols; ++c) {
            coordX_[r][c] = xll + (c - 1) * cellsize;
            coordY_[r][c] = yll + (nrows - r) * cellsize;
        }
    if (relCellArea && cellSizeX_ && cellSizeY_) {
        // With true sizes the corners accumulate from the lower-left corner
        // of the grid: along each row from column 1, and up each column from
        // the bottom row (so columns are independent, rows along a column
        // not). A size that is not given counts as the cell size.
        auto size = [&](double value) { return value <= nodata ? cellsize : value; };
#pragma omp parallel for schedule(static) num_threads(threads)
        for (int r = firstRow; r <= lastRow; ++r) {
            coordX_[r][1] = xll;
            for (int c = 2; c <= ncols; ++c) coordX_[r][c] = coordX_[r][c - 1] + size(cellSizeX_[r][c - 1]);
        }
        constexpr int kColumnBlock = 64;
        const int blocks = (ncols + kColumnBlock - 1) / kColumnBlock;
#pragma omp parallel for schedule(static) num_threads(threads)
        for (int b = 0; b < blocks; ++b) {
            const int first = 1 + b * kColumnBlock;
            const int last = std::min(ncols, first + kColumnBlock - 1);
            for (int r = lastRow - 1; r >= firstRow; --r)
                for (int c = first; c <= last; ++c) coordY_[r][c] = coordY_[r + 1][c] + size(cellSizeY_[r + 1][c]);
        }
    }
#pragma omp parallel for schedule(static) num_threads(threads)
    for (int r = firstRow; r <= lastRow; ++r)
        for (int c = 1; c <= ncols; ++c)
            if (zoneGrid[r][c] == nodata) coordX_[r][c] = coordY_[r][c] = nodata;
    for (const int entry : {coordXEntry_, coordYEntry_}) {
        ExchangeHook7(entry, (*pool)[entry].matrix);
        WriteDerivedGrid(entry);
    }
}
