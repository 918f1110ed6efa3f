// The per-step operations of the regional superposition.
#include <algorithm>
#include <cmath>

#include "keep_writing.h"
#include "superposition.h"
#include "thread_count.h"
#include "zonalstatistic.h"

void RegionalSuperposition::RunTimeStep(const ModelDate& date) {
    // The date is kept even while the sub-model is off; the common step
    // (and its date line) is not run.
    currentDate = date;
    if (flowControlParameter == 0) return;
    // Entities run in the order of the section, so an input that is the grid of an earlier entity
    // already holds the values of this step.
    for (auto& entity : entities) entity->Compute(date);
}

void RegionalSuperposition::WriteResults() {
    if (flowControlParameter == 0) return;
    for (auto& entity : entities) entity->WriteResults();
}

void RegionalSuperposition::FlushStatistics() {
    if (flowControlParameter == 0) return;
    KeepWriting writes;
    for (auto& entity : entities) writes([&] { entity->FlushStatistics(); });
    writes.Finish();
}

// Must select the same cells as the test at the start of the cell loop in Compute; otherwise the
// table would take in cells that were not computed.
bool cSuperposition::Computed(int r, int c) const {
    if (owner.zoneGrid[r][c] == owner.nodata) return false;
    return !processRegions || processRegions[r][c] == owner.processNumber;
}

// Has to run before WriteResults of the same step: it stores the date for the table, clears the
// zone sums and fills the output grid.
void cSuperposition::Compute(const ModelDate& stepDate) {
    date = stepDate;
    if (statistics) statistics->ResetZones();
    // Everything the cells read, in locals: the stores to the output cannot
    // alias them then, and nothing is reloaded per cell.
    const int layerCount = std::min(owner.regionCount, 3);
    const int inputCount = static_cast<int>(inputs.size());
    const double* const weights = weightTable.data();
    const Matrix* const inputGrids = inputMatrices.data();
    const int* const rankOf = owner.regionIndex;
    // Compared before the cast, so the truncated code is a valid index: with a largest code of 7,
    // 7.9 gives 7 and 8 is left out. NaN fails the comparison too.
    const double codeEnd = owner.largestRegionCode + 1.0;
    const Matrix zoneGrid = owner.zoneGrid;
    const double zoneNodata = owner.nodata;
    const Matrix regions = processRegions;
    const int process = owner.processNumber;
    const RowExtent* const extents = owner.rowExtents;
    const Layer* const layer = layers;
    const Matrix out = output;
    const int firstRow = owner.firstRow, lastRow = owner.lastRow;
#pragma omp parallel for schedule(runtime) \
    num_threads(ThreadsFor((lastRow - firstRow + 1.0) * owner.ncols, threadcount::kStepCellsPerThread))
    for (int r = firstRow; r <= lastRow; ++r) {
        const double* zone = zoneGrid[r];
        const double* region = regions ? regions[r] : nullptr;
        double* o = out[r];
        for (int c = extents[r].first; c <= extents[r].last; ++c) {
            // A skipped cell is not written and keeps what the output grid held before.
            if (zone[c] == zoneNodata || (region && region[c] != process)) continue;
            double v = 0;
            for (int l = 1; l <= layerCount; ++l) {
                const double code = layer[l].regions[r][c];
                // Layers 2 and 3 count only where the cell has a region in
                // them. Codes are truncated like an integer cast.
                if (l > 1 && !(code >= 1)) continue;
                if (!(code > -1 && code < codeEnd) || !rankOf) continue;
                const int rank = rankOf[static_cast<int>(code)];
                if (rank == 0) continue;
                const double* w = weights + static_cast<std::size_t>(rank) * static_cast<std::size_t>(inputCount);
                double sum = 0;
                for (int e = 0; e < inputCount; ++e) sum += inputGrids[e][r][c] * w[e];
                // Example: inputs 10 and 20 weighted 0.4 and 0.6 give 16 in layer 1, and weighted
                // 1 and 0 give 10 in layer 2; layer weights 0.75 and 0.25 make 12 + 2.5 = 14.5. A
                // cell without a region in any layer ends as 0.
                v += sum * layer[l].weights[r][c];
            }
            o[c] = v;
        }
    }
}

void cSuperposition::WriteResults() {
    owner.HandleGridOutput(outputIndex, 1, false);
    if (!statistics || !statistics->IsOn()) return;
    // The cells and their zones are collected once, at the first output with the table on, and
    // reused; later changes of the zone or region grid would not reach the table.
    if (!statisticsRows.Built())
        statisticsRows.Build(owner.firstRow, owner.lastRow, owner.rowExtents, [&](int r, int c) {
            // Here -1 marks a cell that belongs to no zone of the table.
            if (!Computed(r, c)) return -1;
            const double code = std::trunc(owner.zoneGrid[r][c]);
            return code >= 0 && code <= owner.largestZoneCode ? owner.zoneIndex[static_cast<int>(code)] : -1;
        });
    statisticsRows.Pass({statistics.get()},
                        [&](int r, int c, ZoneRowSums::Cell& cell) { cell.Add(0, output[r][c], 1.0); });
    statistics->StoreStep(date);
}

void cSuperposition::FlushStatistics() {
    // After Release there is no statistics object any more, hence the test.
    if (statistics) statistics->WriteBuffer();
}
