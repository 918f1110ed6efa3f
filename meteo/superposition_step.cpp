// The per-step operations of the regional superposition.
#include <cmath>

#include "superposition.h"
#include "zonalstatistic.h"

void RegionalSuperposition::RunTimeStep(std::int64_t hour, std::int64_t day, std::int64_t month,
                                        std::int64_t year) {
    // The date is kept even while the sub-model is off; the common step
    // (and its date line) is not run.
    currentDate = ModelDate{year, month, day, hour};
    if (flowControlParameter == 0) return;
    for (auto& entity : entities) entity->Compute(hour, day, month, year);
}

void RegionalSuperposition::WriteResults() {
    if (flowControlParameter == 0) return;
    for (auto& entity : entities) entity->WriteResults();
}

void RegionalSuperposition::FlushStatistics() {
    if (flowControlParameter == 0) return;
    for (auto& entity : entities) entity->FlushStatistics();
}

bool cSuperposition::Computed(int r, int c) const {
    if (owner.zoneGrid[r][c] == owner.nodata) return false;
    return !processRegions || processRegions[r][c] == owner.processNumber;
}

double cSuperposition::Weighted(int r, int c, double code) const {
    // Truncated like an integer cast; codes beyond int are no region.
    const int rank = std::fabs(code) < 2147483647.0 ? owner.RankOf(static_cast<int>(code)) : 0;
    if (rank == 0) return 0.0;
    double sum = 0;
    for (const Input& input : inputs) sum += input.matrix[r][c] * input.weights[static_cast<std::size_t>(rank)];
    return sum;
}

void cSuperposition::Compute(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
    date = ModelDate{year, month, day, hour};
    if (statistics) statistics->ResetZones();
    const int R = owner.regionCount;
#pragma omp parallel for schedule(runtime)
    for (int r = owner.firstRow; r <= owner.lastRow; ++r) {
        double* out = output[r];
        for (int c = owner.rowExtents[r].first; c <= owner.rowExtents[r].last; ++c) {
            if (!Computed(r, c)) continue;
            double v = 0;
            for (int l = 1; l <= 3 && l <= R; ++l) {
                const double code = layers[l].regions[r][c];
                // Layers 2 and 3 count only where the cell has a region in them.
                if (l > 1 && !(std::trunc(code) > 0)) continue;
                v += Weighted(r, c, code) * layers[l].weights[r][c];
            }
            out[c] = v;
        }
    }
}

void cSuperposition::WriteResults() {
    owner.HandleGridOutput(outputIndex, 1, false);
    if (!statistics || !statistics->IsOn()) return;
    for (int r = owner.firstRow; r <= owner.lastRow; ++r) {
        for (int c = owner.rowExtents[r].first; c <= owner.rowExtents[r].last; ++c) {
            if (!Computed(r, c)) continue;
            const double code = std::trunc(owner.zoneGrid[r][c]);
            if (!(code >= 0 && code <= owner.largestZoneCode)) continue;
            statistics->AddValue(r, c, owner.zoneIndex[static_cast<int>(code)], output[r][c], 1.0);
        }
    }
    statistics->StoreStep(date.year, date.month, date.day, date.hour);
}

void cSuperposition::FlushStatistics() {
    if (statistics) statistics->WriteBuffer();
}
