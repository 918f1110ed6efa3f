// A grid owned by the object that made it: rows firstRow..lastRow of
// columns 0..ncols in one contiguous block, addressed [row][column] like
// every grid of the pool (rows outside the range have no storage).
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "memory_handling.h"

class GridBuffer {
public:
    void Allocate(int firstRow, int lastRow, int ncols, int rowSlots, double fill) {
        const std::size_t slots = static_cast<std::size_t>(std::max(rowSlots, lastRow)) + 1;
        const std::size_t width = static_cast<std::size_t>(ncols) + 1;
        const std::size_t rows = lastRow >= firstRow ? static_cast<std::size_t>(lastRow - firstRow + 1) : 0;
        cells_.assign(rows * width, fill);
        rows_.assign(slots, nullptr);
        for (std::size_t r = 0; r < rows; ++r)
            rows_[static_cast<std::size_t>(firstRow) + r] = cells_.data() + r * width;
    }
    void Release() {
        cells_ = {};
        rows_ = {};
    }
    void Fill(double value) { std::fill(cells_.begin(), cells_.end(), value); }
    Matrix get() { return rows_.empty() ? nullptr : rows_.data(); }
    bool empty() const { return rows_.empty(); }

private:
    std::vector<double> cells_;
    std::vector<double*> rows_;
};
