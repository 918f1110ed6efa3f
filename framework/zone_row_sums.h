// Zonal statistics summed in parallel rows: every row adds its cells per
// zone into slots of its own (one per zone that has cells in the row), and
// the slots are added to the zones of the tables in row order afterwards, so
// that the sums do not depend on the number of threads. (Against one sum
// over all cells in turn the grouping by rows may change the last bits.)
//
// Build once with the cells that can count and the position of their zone;
// per step, Pass runs the cell function for every such cell, which adds the
// cell's values to the tables as zonalstatistic::AddCell would, and then
// hands every table its sums.
#pragma once

#include <cstddef>
#include <vector>

#include "model_types.h"
#include "thread_count.h"
#include "zonalstatistic.h"

class ZoneRowSums {
public:
    // What the cell function adds to: the partial sums of the cell's row and
    // zone in every table of the pass.
    class Cell {
    public:
        // zonalstatistic::AddCell(row, column, zone, value, weight) of table i.
        void Add(int i, double value, double weight) {
            if (single) {
                Put(own, value, weight);
                return;
            }
            ZoneSums& to = sums[i];
            if (allShared || shared[i])
                Put(to, value, weight);
            else
                tables[i]->AddCellTo(to, row, column, value, weight);
        }

    private:
        friend class ZoneRowSums;
        // AddCellWithArea without its branch: a cell without a given area
        // has area 1, and x * 1 is x, so the sums keep every bit.
        void Put(ZoneSums& to, double value, double weight) const {
            to.weight += weight;
            to.area += area * weight;
            to.value += value * area * weight;
        }
        // A pass of one table sums a run of cells here, in registers.
        bool single = false;
        bool allShared = false;  // every table takes the cell areas of table 0
        ZoneSums own;
        ZoneSums* sums = nullptr;
        zonalstatistic* const* tables = nullptr;
        const char* shared = nullptr;  // the table takes the cell area of table 0
        int row = 0, column = 0;
        double area = 1;  // of table 0; 1 when the cell counts as 1
    };

    // zoneOf(r, c): the position of the cell's zone in the zone records of
    // the tables, or -1 for a cell that never counts.
    template <class ZoneOf>
    void Build(int firstRow, int lastRow, const RowExtent* extents, ZoneOf zoneOf);
    bool Built() const { return built; }

    // Runs cell(r, c, Cell&) for every cell that counts, in parallel rows,
    // and adds the sums of every table to its zones (after ResetZones and
    // before StoreStep of the tables).
    template <class CellFunction>
    void Pass(const std::vector<zonalstatistic*>& tables, CellFunction cell);

    // Pass in the loop that computes the values: compute(r, c) for every
    // cell of the extents of the rows firstRow..lastRow (in parallel rows on
    // `threads` threads, west to east in a row), and right after it, where
    // the cell counts, cell(r, c, Cell&). Every cell is computed on its own,
    // so the sums are those of a Pass after the loop. Without tables only
    // compute runs.
    template <class Compute, class CellFunction>
    void ComputeAndPass(const std::vector<zonalstatistic*>& tables, int threads, Compute compute,
                        CellFunction cell);

    // The same for a loop of the caller's own: BeginRows before the loop,
    // AddRow(r, cell) once for every row firstRow..lastRow (on any thread,
    // once the row's values are computed), EndRows after the loop. Without
    // tables all three do nothing.
    void BeginRows(const std::vector<zonalstatistic*>& tables);
    template <class CellFunction>
    void AddRow(int r, CellFunction cell) {
        if (rowTables.empty()) return;
        auto none = [](int, int) {};
        RowPass(r, rowTables.size(), rowShared.data(), rowAllShared, rowTables.data(), none, cell);
    }
    void EndRows();

private:
    std::vector<zonalstatistic*> rowTables;  // the tables between BeginRows and EndRows
    std::vector<char> rowShared;
    bool rowAllShared = false;
    // One row of ComputeAndPass (i: the row's index from firstRow).
    template <class Compute, class CellFunction>
    void RowPass(int r, std::size_t n, const char* shared, bool allShared, zonalstatistic* const* tables,
                 Compute& compute, CellFunction& cell);

    bool built = false;
    int firstRow = 1, lastRow = 0;
    const RowExtent* extents = nullptr;
    double cells = 0;
    // Cells of one row next to each other that add to the same slot.
    struct Run {
        int first, last, slot;
    };
    std::vector<int> slotZone;       // the zone position of every slot
    std::vector<Run> runs;           // the runs of every row, west to east
    std::vector<std::size_t> runAt;  // where each row's runs begin in runs
    std::vector<ZoneSums> sums;      // slot x table
};

template <class ZoneOf>
void ZoneRowSums::Build(int first, int last, const RowExtent* rowExtents, ZoneOf zoneOf) {
    firstRow = first;
    lastRow = last;
    extents = rowExtents;
    cells = 0;
    const std::size_t rows = static_cast<std::size_t>(last >= first ? last - first + 1 : 0);
    runAt.assign(rows + 1, 0);
    slotZone.clear();
    runs.clear();
    std::vector<int> slotOfZone;
    for (int r = first; r <= last; ++r) {
        const std::size_t i = static_cast<std::size_t>(r - first);
        runAt[i] = runs.size();
        const int rowFirstSlot = static_cast<int>(slotZone.size());
        for (int c = extents[r].first; c <= extents[r].last; ++c) {
            const int zone = zoneOf(r, c);
            if (zone < 0) continue;
            if (static_cast<std::size_t>(zone) >= slotOfZone.size())
                slotOfZone.resize(static_cast<std::size_t>(zone) + 1, -1);
            int& known = slotOfZone[static_cast<std::size_t>(zone)];
            if (known < rowFirstSlot) {
                known = static_cast<int>(slotZone.size());
                slotZone.push_back(zone);
            }
            ++cells;
            if (runs.size() > runAt[i] && runs.back().slot == known && runs.back().last == c - 1)
                runs.back().last = c;
            else
                runs.push_back(Run{c, c, known});
        }
    }
    runAt[rows] = runs.size();
    built = true;
}

template <class Compute, class CellFunction>
void ZoneRowSums::RowPass(int r, std::size_t n, const char* shared, bool allShared, zonalstatistic* const* tables,
                          Compute& compute, CellFunction& cell) {
    const std::size_t i = static_cast<std::size_t>(r - firstRow);
    const zonalstatistic& areas = *tables[0];
    // The cell areas of the row, looked up once; the columns are checked
    // per run.
    const double* areaRow = areas.CellAreaRow(r);
    Cell at;
    at.tables = tables;
    at.shared = shared;
    at.row = r;
    int c = extents[r].first;
    for (std::size_t k = runAt[i]; k < runAt[i + 1]; ++k) {
        const Run run = runs[k];
        for (; c < run.first; ++c) compute(r, c);
        ZoneSums* to = &sums[static_cast<std::size_t>(run.slot) * n];
        const bool inside = areaRow && run.first >= 1 && run.last <= areas.Columns();
        auto visit = [&](int column) __attribute__((always_inline)) {
            compute(r, column);
            at.column = column;
            double area = 0;
            const bool given = inside ? areas.IsCellArea(area = areaRow[column]) : areas.CellAreaAt(r, column, area);
            at.area = given ? area : 1.0;
            cell(r, column, at);
        };
        // The modes are set as constants before each loop so that the adds
        // of a cell need not test them.
        if (n == 1) {
            at.single = true;
            at.own = *to;
            for (; c <= run.last; ++c) visit(c);
            *to = at.own;
        } else if (allShared) {
            at.single = false;
            at.allShared = true;
            at.sums = to;
            for (; c <= run.last; ++c) visit(c);
        } else {
            at.single = false;
            at.allShared = false;
            at.sums = to;
            for (; c <= run.last; ++c) visit(c);
        }
    }
    for (; c <= extents[r].last; ++c) compute(r, c);
}

template <class CellFunction>
void ZoneRowSums::Pass(const std::vector<zonalstatistic*>& tables, CellFunction cell) {
    if (tables.empty()) return;
    ComputeAndPass(tables, ThreadsFor(cells, threadcount::kStepCellsPerThread), [](int, int) {}, cell);
}

template <class Compute, class CellFunction>
void ZoneRowSums::ComputeAndPass(const std::vector<zonalstatistic*>& tables, int threads, Compute compute,
                                 CellFunction cell) {
    const std::size_t n = tables.size();
    if (n == 0) {
#pragma omp parallel for schedule(runtime) num_threads(threads)
        for (int r = firstRow; r <= lastRow; ++r)
            for (int c = extents[r].first; c <= extents[r].last; ++c) compute(r, c);
        return;
    }
    sums.assign(slotZone.size() * n, ZoneSums{});
    std::vector<char> shared(n, 0);
    bool allShared = true;
    for (std::size_t i = 0; i < n; ++i) allShared &= (shared[i] = tables[i]->SameCellAreas(*tables[0])) != 0;
#pragma omp parallel for schedule(runtime) num_threads(threads)
    for (int r = firstRow; r <= lastRow; ++r) RowPass(r, n, shared.data(), allShared, tables.data(), compute, cell);
    for (std::size_t t = 0; t < n; ++t)
        for (std::size_t s = 0; s < slotZone.size(); ++s) tables[t]->AddSums(slotZone[s], sums[s * n + t]);
}

inline void ZoneRowSums::BeginRows(const std::vector<zonalstatistic*>& tables) {
    rowTables = tables;
    const std::size_t n = tables.size();
    if (n == 0) return;
    sums.assign(slotZone.size() * n, ZoneSums{});
    rowShared.assign(n, 0);
    rowAllShared = true;
    for (std::size_t i = 0; i < n; ++i) rowAllShared &= (rowShared[i] = tables[i]->SameCellAreas(*tables[0])) != 0;
}

inline void ZoneRowSums::EndRows() {
    const std::size_t n = rowTables.size();
    for (std::size_t t = 0; t < n; ++t)
        for (std::size_t s = 0; s < slotZone.size(); ++s) rowTables[t]->AddSums(slotZone[s], sums[s * n + t]);
    rowTables.clear();
}
