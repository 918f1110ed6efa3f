// The grids the snow model owns: each one contiguous block of rows 0..nrows
// and columns 0..ncols with row pointers, freed with the model, so that a
// failed construction leaves nothing behind.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "memory_handling.h"

class GridStore {
public:
    // Zones: 0 in every cell of the zone grid that carries a zone, nodata
    // elsewhere; Nodata: nodata everywhere.
    enum class Init { Zones, Nodata };

    // A grid of the given size with every cell set to value.
    Matrix Make(int rows, int columns, double value) {
        auto grid = std::make_unique<Grid>();
        const std::size_t stride = static_cast<std::size_t>(columns) + 1;
        grid->cells.assign(stride * (static_cast<std::size_t>(rows) + 1), value);
        grid->rows.assign(static_cast<std::size_t>(rows) + 1, nullptr);
        for (std::size_t r = 0; r <= static_cast<std::size_t>(rows); ++r)
            grid->rows[r] = grid->cells.data() + r * stride;
        Matrix m = grid->rows.data();
        grids_.push_back(std::move(grid));
        return m;
    }

    void Clear() { grids_.clear(); }

private:
    struct Grid {
        std::vector<double> cells;
        std::vector<double*> rows;
    };
    std::vector<std::unique_ptr<Grid>> grids_;
};
