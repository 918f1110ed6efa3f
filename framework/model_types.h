// Plain records shared by the whole model: zones, row extents, dates and the
// region partition of a run.
#pragma once

#include <cstdint>
#include <vector>

// One zone (sub-basin) of the zone table, five doubles. Record 0 is the
// header: its `share` field holds the total area in km².
struct ZoneRecord {
    double weightedSum = 0;  // sum of the cell weights of the zone
    double cellCount = 0;
    double value = 0;         // zone-grid value of the first cell met
    double share = 0;         // weightedSum / total (record 0: total area, km²)
    double weightedSum2 = 0;  // accumulated like weightedSum
};

// First and last active column of a row; {0, -1} for a row without active
// cells, so that a loop from first to last does nothing.
struct RowExtent {
    int first = 0;
    int last = -1;
};

// Year, month, day, hour of a model step.
struct ModelDate {
    std::int64_t year = 0;
    std::int64_t month = 0;
    std::int64_t day = 0;
    std::int64_t hour = 0;
};

// Date keys grow strictly with the date; hours run to 24 at most.
inline std::int64_t DateKey(const ModelDate& date) {
    return date.year * 93000 + date.month * 7750 + date.day * 250 + date.hour;
}

// Results of the region partition. A run is one process: every active cell
// belongs to process 0 and the exchange lists stay empty.
struct RegionPartition {
    std::vector<long> cellsPerProcess;  // index: process number
    std::vector<int> exchangeList1;
    std::vector<int> exchangeList2;
};

// The response-unit mode is not used in a run: its table stays empty.
struct ResponseUnitTable;

// The parameter tables of the set-up (subsystem 2), held by reference.
class landuseclass;
class soilclass;
class multilayerlanduseclass;
struct IrrigationTable;
