// Settings of an exchange of grids and zonal statistics with an external
// program (for instance a groundwater model) through files announced by
// semaphore files.
#pragma once

#include <string>
#include <vector>

#include "memory_handling.h"
#include "statistics_list.h"

// A grid of the model's geometry that owns its cells; rows 1..nrows and
// columns 0..ncols, like a matrix of the pool.
class OwnedGrid {
public:
    void Allocate(int rows, int columns, double value) {
        cells_.assign(static_cast<std::size_t>(rows + 1) * static_cast<std::size_t>(columns + 1), value);
        rows_.assign(static_cast<std::size_t>(rows) + 1, nullptr);
        for (int r = 1; r <= rows; ++r)
            rows_[static_cast<std::size_t>(r)] =
                &cells_[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns + 1)];
    }
    void Free() {
        cells_ = {};
        rows_ = {};
    }
    bool Empty() const { return rows_.empty(); }
    Matrix Rows() { return rows_.empty() ? nullptr : rows_.data(); }

private:
    std::vector<double> cells_;
    std::vector<double*> rows_;
};

// Write codes of the outputs; any other text writes the current values.
enum class CouplingWriteKind { Current, Sum, Mean, SumTotal };

struct CouplingPeriods {
    bool day = false;
    bool month = false;
    bool year = false;
};

// "Sum", "Mean" and texts beginning with "SumTotal" accumulate; the period
// letters of "SumTotal_D", "_M", "_DM", "_Y", "_MY" and "_DMY" add the
// period names.
CouplingWriteKind CouplingKindOf(const std::string& writeCode);
CouplingPeriods CouplingPeriodsOf(const std::string& writeCode);

struct CouplingReadGrid {
    std::string fileName;
    std::string entity;  // internal name of the pool grid it replaces
    int fillCode = 0;
    int renameCode = 0;  // 1 rename after reading, 0 delete, others keep
    Matrix matrix = nullptr;
};

struct CouplingWriteGrid {
    std::string fileName;
    std::string entity;
    std::string writeCode;
    CouplingWriteKind kind = CouplingWriteKind::Current;
    Matrix matrix = nullptr;
    OwnedGrid accumulator;  // Sum, Mean, SumTotal
};

struct CouplingStatistic {
    std::string fileName;
    std::string entity;  // a part of a statistics title (blanks taken as '_')
    std::string writeCode;
    CouplingWriteKind kind = CouplingWriteKind::Current;
    StatisticsEntry entry;  // a copy of the statistics-list entry it writes
    bool resolved = false;
    std::vector<double> accumulator;  // per column of the entry
};

struct CouplingSettings {
    int mode = 0;
    std::string semaphoreFileName;
    std::int64_t waitInterval = 100;
    char gridMode = 'I';
    int externalTimeStep = 0;
    std::vector<CouplingReadGrid> readGrids;
    std::vector<CouplingWriteGrid> writeGrids;
    std::vector<CouplingStatistic> statistics;
    std::string informSemaphoreFileName;
    std::string informSemaphoreContent;
    long steps = 0;  // steps accumulated since the last write
};
