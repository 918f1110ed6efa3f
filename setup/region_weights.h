// The weights of the regression regions: for every active cell its own
// region's weight and, near a border, the nearest other regions within the
// transition distance and their weights.
#pragma once

#include "memory_handling.h"
#include "model_types.h"

namespace regionweights {

// The region grid (read) and the grids the weights go into; absent ones
// (fewer than two or three regions) are null.
struct Grids {
    Matrix regions = nullptr;
    Matrix weights1 = nullptr;
    Matrix regions2 = nullptr;
    Matrix weights2 = nullptr;
    Matrix regions3 = nullptr;
    Matrix weights3 = nullptr;
};

// Where the cells are: rows 1..nrows, columns 1..ncols; a cell whose zone
// value is at or below nodata is outside the catchment; extents[r] are the
// active columns of row r.
struct Layout {
    int nrows = 0;
    int ncols = 0;
    double nodata = -9999;
    Matrix zone = nullptr;
    const RowExtent* extents = nullptr;
};

// Fills the weight grids for a transition distance of `cells` cells (above
// 0) and `regionCount` regions. The region grid gets nodata outside the
// catchment. The cells of other regions within the transition disk are met
// in the order of a scan of the disk, top to bottom and left to right, but
// whole runs of equal codes along a row are taken at once, so that a cell
// costs about one step per row of the disk instead of one per disk cell.
// Rows run in parallel; the result does not depend on the thread count.
void Compute(const Layout& layout, double cells, int regionCount, const Grids& grids);

// The same weights by the plain scan of every cell of every disk, one cell
// after the other on one thread: the reference that Compute must equal.
void ComputeByScan(const Layout& layout, double cells, int regionCount, const Grids& grids);

}  // namespace regionweights
