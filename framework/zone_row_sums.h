// Zonal statistics summed in parallel rows: every row adds its cells per
// zone into slots of its own (one per zone that has cells in the row), and
// the slots are added to the zones of the tables in row order afterwards, so
// that the sums do not depend on the number of threads. (Against one sum
// over all cells in turn the grouping by rows may change the last bits.)
//
// Build once with the cells that can count and the position of their zone;
// per step, Pass runs the cell function for every such cell, which adds the
// cell's values to the tables as zonalstatistic::AddCell would, and then
// hands every table its sums. A loop that computes the values can take the
// same sums itself instead of a pass of their own: Begin, a Row cursor per
// row of the loop that is told each cell west to east, and End (see Row).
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
                zonalstatistic::AddCellWithArea(own, given, area, value, weight);
                return;
            }
            ZoneSums& to = sums[i];
            if (shared[i])
                zonalstatistic::AddCellWithArea(to, given, area, value, weight);
            else
                tables[i]->AddCellTo(to, row, column, value, weight);
        }

    private:
        friend class ZoneRowSums;
        // A pass of one table sums a run of cells here, in registers.
        bool single = false;
        ZoneSums own;
        ZoneSums* sums = nullptr;
        zonalstatistic* const* tables = nullptr;
        const char* shared = nullptr;  // the table takes the cell area of table 0
        int row = 0, column = 0;
        bool given = false;
        double area = 0;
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

    // The sums of Pass, taken in a parallel row loop of the caller's:
    //   Begin(tables);                        // after ResetZones
    //   for every row r (in parallel, any order):
    //       RowCursor at = Row(r);
    //       for the columns c of the row, west to east:
    //           if (Cell* cell = at.Next(c)) cell->Add(i, value, weight);
    //   End();                                // before StoreStep
    // Next gives the cell of every column that Pass would visit, in Pass's
    // order within its row, so the tables get the same sums to the bit.
    class RowCursor {
    public:
        RowCursor() = default;
        RowCursor(const RowCursor&) = delete;
        RowCursor& operator=(const RowCursor&) = delete;
        ~RowCursor() { Flush(); }
        Cell* Next(int c) {
            while (k < end && owner->runs[k].last < c) ++k;
            if (k == end || owner->runs[k].first > c) return nullptr;
            const Run& run = owner->runs[k];
            if (run.slot != slot) Take(run.slot);
            at.column = c;
            const bool inside = areaRow && run.first >= 1 && run.last <= areas->Columns();
            at.given = inside ? areas->IsCellArea(at.area = areaRow[c]) : areas->CellAreaAt(at.row, c, at.area);
            return &at;
        }

    private:
        friend class ZoneRowSums;
        RowCursor(ZoneRowSums* owner, int r);
        // The sums of the slot the cells go to are held here while they do,
        // and go back when another slot follows and when the row ends.
        static constexpr std::size_t kHeld = 16;
        void Take(int s) {
            Flush();
            slot = s;
            ZoneSums* to = &owner->sums[static_cast<std::size_t>(s) * n];
            if (n > kHeld) {
                at.sums = to;
                return;
            }
            for (std::size_t i = 0; i < n; ++i) held[i] = to[i];
            at.sums = held;
        }
        void Flush() {
            if (slot < 0 || n > kHeld) return;
            ZoneSums* to = &owner->sums[static_cast<std::size_t>(slot) * n];
            for (std::size_t i = 0; i < n; ++i) to[i] = held[i];
        }
        ZoneRowSums* owner = nullptr;
        const zonalstatistic* areas = nullptr;
        const double* areaRow = nullptr;
        std::size_t k = 0, end = 0, n = 0;
        int slot = -1;
        Cell at;
        ZoneSums held[kHeld];
    };
    void Begin(const std::vector<zonalstatistic*>& tables);
    RowCursor Row(int r);
    void End();

private:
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
    // The tables between Begin and End.
    std::vector<zonalstatistic*> loopTables;
    std::vector<char> loopShared;
    std::size_t tableCount = 0;
};

inline void ZoneRowSums::Begin(const std::vector<zonalstatistic*>& tables) {
    loopTables = tables;
    tableCount = tables.size();
    sums.assign(slotZone.size() * tableCount, ZoneSums{});
    loopShared.assign(tableCount, 0);
    for (std::size_t i = 0; i < tableCount; ++i) loopShared[i] = tables[i]->SameCellAreas(*tables[0]);
}

inline ZoneRowSums::RowCursor::RowCursor(ZoneRowSums* sums, int r) {
    if (sums->tableCount == 0 || r < sums->firstRow || r > sums->lastRow) return;  // no cell counts
    const std::size_t i = static_cast<std::size_t>(r - sums->firstRow);
    owner = sums;
    n = sums->tableCount;
    areas = sums->loopTables[0];
    areaRow = areas->CellAreaRow(r);
    k = sums->runAt[i];
    end = sums->runAt[i + 1];
    at.tables = sums->loopTables.data();
    at.shared = sums->loopShared.data();
    at.row = r;
}

inline ZoneRowSums::RowCursor ZoneRowSums::Row(int r) { return RowCursor(this, r); }

inline void ZoneRowSums::End() {
    for (std::size_t t = 0; t < tableCount; ++t)
        for (std::size_t s = 0; s < slotZone.size(); ++s) loopTables[t]->AddSums(slotZone[s], sums[s * tableCount + t]);
    tableCount = 0;
    loopTables.clear();
}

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

template <class CellFunction>
void ZoneRowSums::Pass(const std::vector<zonalstatistic*>& tables, CellFunction cell) {
    const std::size_t n = tables.size();
    if (n == 0) return;
    sums.assign(slotZone.size() * n, ZoneSums{});
    std::vector<char> shared(n, 0);
    for (std::size_t i = 0; i < n; ++i) shared[i] = tables[i]->SameCellAreas(*tables[0]);
    const zonalstatistic& areas = *tables[0];
    const int threads = ThreadsFor(cells, threadcount::kStepCellsPerThread);
#pragma omp parallel for schedule(runtime) num_threads(threads)
    for (int r = firstRow; r <= lastRow; ++r) {
        const std::size_t i = static_cast<std::size_t>(r - firstRow);
        // The cell areas of the row, looked up once; the columns are
        // checked per run.
        const double* areaRow = areas.CellAreaRow(r);
        Cell at;
        at.tables = tables.data();
        at.shared = shared.data();
        at.row = r;
        for (std::size_t k = runAt[i]; k < runAt[i + 1]; ++k) {
            const Run run = runs[k];
            ZoneSums* to = &sums[static_cast<std::size_t>(run.slot) * n];
            const bool inside = areaRow && run.first >= 1 && run.last <= areas.Columns();
            auto visit = [&](int c) __attribute__((always_inline)) {
                at.column = c;
                at.given = inside ? areas.IsCellArea(at.area = areaRow[c]) : areas.CellAreaAt(r, c, at.area);
                cell(r, c, at);
            };
            if (n == 1) {
                at.single = true;
                at.own = *to;
                for (int c = run.first; c <= run.last; ++c) visit(c);
                *to = at.own;
            } else {
                at.sums = to;
                for (int c = run.first; c <= run.last; ++c) visit(c);
            }
        }
    }
    for (std::size_t t = 0; t < n; ++t)
        for (std::size_t s = 0; s < slotZone.size(); ++s) tables[t]->AddSums(slotZone[s], sums[s * n + t]);
}
