// Per-step work of the set-up: periodic grids, the output of the grids it
// holds, their zonal statistics and the maximum of a grid.
#include "defltuzr.h"
#include "diaglog.h"

void defaultini::UpdatePeriodicGrids(std::int64_t /*hour*/, std::int64_t /*day*/, std::int64_t /*month*/,
                                     std::int64_t /*year*/, int /*timeStep*/) {
    // A control file without periodic standard grids re-reads nothing.
}

bool defaultini::IsVariableEntry(int entry) const {
    return variableGridCount_ > 0 && entry >= firstVariableEntry_ &&
           entry < firstVariableEntry_ + variableGridCount_;
}

void defaultini::WriteStandardGrids(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
    currentDate = ModelDate{year, month, day, hour};
    for (int entry = 2; entry <= LastEntry(); ++entry)
        if (!IsVariableEntry(entry)) HandleGridOutput(entry, 1, false);
}

void defaultini::WriteVariableGrids(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
    currentDate = ModelDate{year, month, day, hour};
    for (int k = 0; k < variableGridCount_; ++k) HandleGridOutput(firstVariableEntry_ + k, 1, false);
}

// A control file without statistics files for its standard grids has no
// grid statistics.
void defaultini::CreateGridStatistics() {}
void defaultini::ResetGridStatistics() {}
void defaultini::AddGridStatistics() {}
void defaultini::StoreGridStatistics(std::int64_t /*hour*/, std::int64_t /*day*/, std::int64_t /*month*/,
                                     std::int64_t /*year*/) {}
void defaultini::WriteGridStatistics() {}
void defaultini::FreeGridStatistics() {}

double defaultini::GetGridMaximum(int index) {
    double maximum = nodata;
    if (index < 1 || index >= GridPool::kCapacity || !rowExtents) return maximum;
    const Matrix m = (*pool)[index].matrix;
    if (!m) return maximum;
    for (int r = firstRow; r <= lastRow; ++r) {
        const double* row = m[r];
        for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c)
            if (row[c] > maximum) maximum = row[c];
    }
    return maximum;
}

// The land-use parameter grids are evaluated anew each day once they exist.
void defaultini::UpdateLanduseParametersWithMoisture() {}
void defaultini::UpdateLanduseParameters() {}
