// The first cell in row order that a check refuses, found with the rows
// side by side: every row stops at its own first such cell, and the least
// of them in row order wins, so the cell named does not depend on the
// number of threads.
#pragma once

#include <algorithm>
#include <limits>
#include <utility>

// Cells of such a check worth one thread: a comparison per cell.
constexpr double kCellsPerCheckThread = 65536;

// Rows first..last; `columns(r)` gives the row's first and last column,
// `refused(r, c)` is true for a cell the check refuses. False when no cell
// is refused; otherwise row and column name the first one.
template <class Columns, class Refused>
bool FirstRefusedCell(int first, int last, int ncols, int threads, Columns columns, Refused refused, int& row,
                      int& column) {
    const long long none = std::numeric_limits<long long>::max();
    const long long stride = static_cast<long long>(ncols) + 1;
    long long found = none;
#pragma omp parallel for schedule(static) reduction(min : found) num_threads(threads)
    for (int r = first; r <= last; ++r) {
        const std::pair<int, int> span = columns(r);
        for (int c = span.first; c <= span.second; ++c) {
            if (!refused(r, c)) continue;
            found = std::min(found, r * stride + c);
            break;
        }
    }
    if (found == none) return false;
    row = static_cast<int>(found / stride);
    column = static_cast<int>(found % stride);
    return true;
}
