// A run of the land-surface sub-models on a grid of the test's own size: a
// zone grid with every cell in zone 1 (or a corner outside the catchment),
// and helpers to put input grids into the pool.
#pragma once

#include <string>

#include "submodel_fixture.h"

namespace fixture {

class LandSurfaceRun : public SubmodelTest {
protected:
    // Starts the pool anew with a zone grid of rows x columns cells, all in
    // zone 1; with `corner` the cell (1, 1) lies outside the catchment.
    void Geometry(int rowCount, int columnCount, double cellSize = 100, bool corner = false) {
        rows = rowCount;
        columns = columnCount;
        Matrix zones = grids.Make(rows, columns, 1);
        if (corner) zones[1][1] = -9999;
        pool = GridPool();
        GridPoolRecord& record = pool[1];
        record.hasInternalName = true;
        record.internalName = "[zone_grid]";
        record.hasFileName = true;
        record.fileName = "zones.asc";
        record.matrix = zones;
        record.firstRow = 1;
        record.lastRow = rows;
        extents.assign(static_cast<std::size_t>(rows) + 1, RowExtent{});
        for (int r = 1; r <= rows; ++r) extents[static_cast<std::size_t>(r)] = {1, columns};
        context.rowExtents = extents.data();
        context.ncols = columns;
        context.nrows = rows;
        context.lastRow = rows;
        context.cellsize = cellSize;
    }

    // A grid of the current geometry under `name`, every cell `value`.
    Matrix Grid(const std::string& name, double value) {
        Matrix m = grids.Make(rows, columns, value);
        const int index = pool.FirstFreeIndex();
        GridPoolRecord& record = pool[index];
        record.hasInternalName = true;
        record.internalName = name;
        record.hasFileName = true;
        record.fileName = name + ".asc";
        record.matrix = m;
        record.firstRow = 1;
        record.lastRow = rows;
        return m;
    }

    Matrix Find(const std::string& name) const {
        for (int i = 1; i < GridPool::kCapacity; ++i)
            if (pool[i].hasInternalName && pool[i].internalName == name) return pool[i].matrix;
        return nullptr;
    }
    int IndexOf(const std::string& name) const {
        for (int i = 1; i < GridPool::kCapacity; ++i)
            if (pool[i].hasInternalName && pool[i].internalName == name) return i;
        return 0;
    }

    int rows = kRows;
    int columns = kColumns;
};

}  // namespace fixture
