// Pool grids of the meteorology benchmarks, held in grid buffers.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "bench_support.h"
#include "gridbuffer.h"

namespace bench {

// Pool grids held in grid buffers of size x size cells; capacity is reserved
// up front so the matrices handed out stay where they are.
struct PooledGrids {
    PooledGrids(int cells, std::size_t capacity) : size(cells) { grids.reserve(capacity); }

    Matrix Add(const std::string& name, double value) {
        grids.emplace_back();
        grids.back().Allocate(1, size, size, size, value);
        bench::Add(pool, name, grids.back().get(), size);
        return grids.back().get();
    }

    int size;
    GridPool pool;
    std::vector<GridBuffer> grids;
};

}  // namespace bench
