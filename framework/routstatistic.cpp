// Construction and the per-step rows of the routed-discharge table.
#include "routstatistic.h"

#include <algorithm>
#include <new>

#include "diaglog.h"
#include "statistics_list.h"

routstatistic::routstatistic(int& error, DiagLog& l, StatisticsList* list, int listSize, Matrix cellAreas, int rows,
                             int cols, ZoneRecord* zoneRecords, const double* header, int zoneCount, int statCode,
                             int valuePrecision, std::string& name, const std::string& directory, int outputListLength,
                             const int* outputListCodes)
    : zonalstatistic(error, l, list, listSize, cellAreas, rows, cols, zoneRecords, zoneCount, statCode, valuePrecision,
                     name, directory, outputListLength, outputListCodes),
      headerValues(header) {
    // The base constructor signals failure through error or kind, so nothing more is set up after
    // it.
    if (error != 0 || kind == -1) return;
    // No total column: a row holds the zone columns only (none for kinds 1
    // and 3).
    columns = ZoneColumns();
    if (kind == 1 || kind == 3)
        observedColumns = 1;
    else if (HasZoneColumns())
        observedColumns = numberOfZones;
    else
        observedColumns = outputListSize;
    try {
        const std::size_t size = static_cast<std::size_t>(observedColumns) + 2;
        observedValues.assign(size, 0.0);
        observedSecondValues.assign(size, 0.0);
        observedHeaderValues.assign(size, 0.0);
        observedZoneCodes.assign(size, 0);
        observedTitle = "observed Runoff";
    } catch (const std::bad_alloc&) {
        log << "FATAL: no free memory in zonalstatistik::zonalstatistik [end-entry]";
        // The allocation failure does not leave the constructor: error tells the caller, and kind
        // -1 makes StoreRoutingStep return at once.
        kind = -1;
        error = 1;
    }
}

routstatistic::~routstatistic() {
    if (enteredList && observedIndex >= 0) enteredList->Release(observedIndex);
}

int routstatistic::ZoneOfColumn(int c) const {
    // With zone columns, column c is zone c; otherwise outputPositions maps the column to its
    // zone.
    return HasZoneColumns() ? c : outputPositions[static_cast<std::size_t>(c)];
}

void routstatistic::StoreRoutingStep(const ModelDate& date) {
    if (kind == -1) return;
    const bool carried = stepsPerRow >= 2;
    const bool rowDue = stepCount == stepsPerRow;
    if (carried) {
        const bool all = IsMeanKind();
        // Adds the sums kept from the row's earlier steps to the zone records before any value is
        // computed. For kinds that are not mean kinds the weights are not carried, so those stay
        // the current step's own.
        for (int z = 1; z <= numberOfZones; ++z) {
            const std::size_t i = static_cast<std::size_t>(z);
            zones[z].cellCount += carriedValue[i];
            if (all) {
                zones[z].weightedSum += carriedWeight[i];
                zones[z].weightedSum2 += carriedArea[i];
            }
        }
    }

    // Runs at every step, so zoneValue is up to date even when no row is due.
    for (int z = 1; z <= numberOfZones; ++z) {
        const ZoneRecord& r = zones[z];
        const double weight = r.weightedSum;
        const double area = r.weightedSum2;
        // The weight cancels out but must be positive: sums of 12, weight 4 and area 6 give 3 * (4
        // / 6) = 2. A zone without weight or area gets 0 instead of a division by zero.
        zoneValue[static_cast<std::size_t>(z)] =
            (weight > 0 && area > 0) ? (r.cellCount / weight) * (weight / area) : 0.0;
    }

    if (!rowDue) {
        if (carried)
            for (int z = 1; z <= numberOfZones; ++z) {
                const std::size_t i = static_cast<std::size_t>(z);
                // Assigned, not added, because the zone record already contains the carried part:
                // 5 carried plus 3 new is stored as 8. Adding here would count the earlier steps
                // twice.
                carriedValue[i] = zones[z].cellCount;
                carriedWeight[i] = zones[z].weightedSum;
                carriedArea[i] = zones[z].weightedSum2;
            }
        return;
    }

    // Comes before rowsUsed is read, since the date and the values are both stored at that index.
    MakeRoomForRow();
    lastDate = date;
    observedDate = lastDate;
    rowDates[static_cast<std::size_t>(rowsUsed)] = lastDate;
    double* row = RowValues(rowsUsed);
    valuesInRow = 0;
    const int n = ZoneColumns();
    // The pre-increment puts the values in row[1] to row[n] and leaves valuesInRow at n; row[0] is
    // not written here.
    for (int c = 1; c <= n; ++c) row[++valuesInRow] = zoneValue[static_cast<std::size_t>(ZoneOfColumn(c))];
    FinishRow(row, carried);
}
