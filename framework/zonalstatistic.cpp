// Construction and the per-step accumulation of a zonal statistics table.
#include "zonalstatistic.h"

#include <algorithm>
#include <new>

#include "diaglog.h"
#include "one_based.h"
#include "statistics_list.h"
#include "step_values.h"
#include "texthelpers.h"

namespace {

constexpr std::size_t kMaxFileName = 1200;

// The five doubles of a zone record as a statistics zone (see the header).
inline double& WeightSum(ZoneRecord& z) { return z.weightedSum; }
inline double& ValueSum(ZoneRecord& z) { return z.cellCount; }
inline double& AreaSum(ZoneRecord& z) { return z.weightedSum2; }
inline long CodeOf(const ZoneRecord& z) { return static_cast<long>(z.value); }

}  // namespace

// A statCode up to 1000 switches the table off with kind -1 and no error. Otherwise error 17
// stands for a file name too long, 1 for an unknown zone code or lack of memory. The directory is
// put in front of the caller's own name string. zoneRecords needs zoneCount + 1 entries, as zones
// count from 1.
zonalstatistic::zonalstatistic(int& error, DiagLog& l, StatisticsList* /*list*/, int /*listSize*/, Matrix cellAreas,
                               int rows, int cols, ZoneRecord* zoneRecords, int zoneCount, int statCode,
                               int valuePrecision, std::string& name, const std::string& directory,
                               int outputListLength, const int* list)
    : log(l) {
    error = 0;
    if (statCode <= 1000) {
        kind = -1;
        ready = 1;
        return;
    }
    relCellArea = cellAreas;
    nrows = rows;
    ncols = cols;
    nodata = -9999;
    zones = zoneRecords;
    numberOfZones = zoneCount;
    precision = valuePrecision;
    // statCode 2024 gives kind 2 with a row every 24 steps; 7012 gives kind 7, turned into 3, with
    // a row every 12.
    kind = statCode / 1000;
    if (kind > 6) kind = 3;  // the total only, summed over the steps of a row
    stepsPerRow = statCode % 1000;
    outputList = list;
    // No more list entries are used than there are zones: of 5 entries with 3 zones the first 3
    // count. Without a list the size is 0.
    outputListSize = outputList ? (outputListLength < numberOfZones ? outputListLength : numberOfZones) : 0;
    if (outputListSize < 0) outputListSize = 0;

    AddDirectory(directory, name);
    if (name.size() > kMaxFileName) {
        log << "FATAL: statistics file name longer than 1200 characters: " << name << "[end-entry]";
        kind = -1;
        error = 17;
        return;
    }
    fileName = name;

    try {
        // Any order of the output list is honoured: each entry is searched
        // among all zones, and rows follow the order of the list. The list
        // is checked for every kind, as it is the run's list of zones.
        if (outputListSize > 0) {
            outputPositions.assign(static_cast<std::size_t>(outputListSize) + 1, 0);
            const OneBased<int> positions = PastSlotZero(outputPositions);
            for (int j = 1; j <= outputListSize; ++j) {
                // If several zones share a code, the first one wins.
                int found = 0;
                for (int z = 1; z <= numberOfZones && !found; ++z)
                    if (CodeOf(zones[z]) == outputList[j]) found = z;
                if (!found) {
                    log << "\n\n ------ error ------\n\n there is a code in the output list which no zone exists for ("
                        << outputList[j] << ")[end-entry]";
                    kind = -1;
                    error = 1;
                    return;
                }
                positions[j] = found;
            }
        }

        const int n = ZoneColumns();
        if (kind == 1 || kind == 3) {
            capacity = kTotalOnlyCapacity;
        } else {
            // A buffered row takes 8 bytes for each zone column and for the total, plus 32: 112
            // bytes with n = 9.
            capacity = kBufferBytes / ((n + 1) * 8L + 32);
            if (capacity < 1) capacity = 1;
        }
        // Slot 0 of a row is unused: with n = 3 the zones fill slots 1 to 3 and the total slot 4,
        // hence a stride of 5 but 4 columns.
        rowStride = n + 2;
        columns = n + 1;
        rowDates.assign(static_cast<std::size_t>(capacity), ModelDate{});
        rowValues.assign(static_cast<std::size_t>(capacity * rowStride), 0.0);
        lastValues.assign(static_cast<std::size_t>(rowStride), 0.0);
        secondValues.assign(static_cast<std::size_t>(rowStride), 0.0);
        areaFractions.assign(static_cast<std::size_t>(rowStride), 0.0);
        zoneCodes.assign(static_cast<std::size_t>(rowStride), 0);
        zoneValue.assign(static_cast<std::size_t>(numberOfZones) + 1, 0.0);

        for (int z = 0; z <= numberOfZones; ++z) WeightSum(zones[z]) = ValueSum(zones[z]) = AreaSum(zones[z]) = 0;

        // Rows of a single step carry nothing over, so these stay empty and StoreStep leaves them
        // alone under the same condition.
        if (stepsPerRow >= 2) {
            carriedValue.assign(static_cast<std::size_t>(numberOfZones) + 1, 0.0);
            carriedWeight.assign(static_cast<std::size_t>(numberOfZones) + 1, 0.0);
            carriedArea.assign(static_cast<std::size_t>(numberOfZones) + 1, 0.0);
        }
    } catch (const std::bad_alloc&) {
        log << "FATAL: no free memory in zonalstatistik::zonalstatistik [end-entry]";
        kind = -1;
        error = 1;
        return;
    }
    ready = 1;
}

zonalstatistic::~zonalstatistic() {
    if (enteredList) enteredList->Release(enteredIndex);
    if (file) std::fclose(file);
}

// Columns in front of the total, 0 when there is only the total. It relies on numberOfZones and
// outputListSize, which the constructor sets before calling it.
int zonalstatistic::ZoneColumns() const {
    if (HasZoneColumns()) return numberOfZones;
    if (HasListColumns()) return outputListSize;
    return 0;
}

void zonalstatistic::AddValue(int row, int column, int zone, double value, double weight) {
    if (kind == -1) return;
    AddCell(row, column, zone, value, weight);
}

// Begins a step and must run once before its AddValue calls: it clears the zone sums and advances
// the count that StoreStep compares with stepsPerRow.
void zonalstatistic::ResetZones() {
    if (kind == -1) return;
    ++stepCount;
    for (int z = 0; z <= numberOfZones; ++z) WeightSum(zones[z]) = ValueSum(zones[z]) = AreaSum(zones[z]) = 0;
}

// Ends a step: adds the sums carried from earlier steps, forms the means, then saves the sums for
// the next step or finishes the row.
void zonalstatistic::StoreStep(const ModelDate& date) {
    if (kind == -1) return;
    const bool carried = stepsPerRow >= 2;
    if (carried) {
        // Only mean kinds carry weights and areas too. Two steps with value sums 10 and 20 over
        // area 5 give 30 / 10 = 3 as a mean; the other kinds give 30 / 5 = 6, the sum of the step
        // means 2 and 4.
        const bool all = IsMeanKind();
        for (int z = 0; z <= numberOfZones; ++z) {
            const std::size_t i = static_cast<std::size_t>(z);
            ValueSum(zones[z]) += carriedValue[i];
            if (all) {
                WeightSum(zones[z]) += carriedWeight[i];
                AreaSum(zones[z]) += carriedArea[i];
            }
        }
    }

    const bool rowDue = stepCount == stepsPerRow;
    double* row = nullptr;
    if (rowDue) {
        // Must come before rowsUsed serves as an index, since it may have reached capacity. The
        // row bears the date of its last step.
        MakeRoomForRow();
        lastDate = date;
        rowDates[static_cast<std::size_t>(rowsUsed)] = lastDate;
        row = RowValues(rowsUsed);
        valuesInRow = 0;
    }

    double valueTotal = 0;
    double areaTotal = 0;
    const OneBased<double> values = PastSlotZero(zoneValue);
    for (int z = 1; z <= numberOfZones; ++z) {
        ZoneRecord& r = zones[z];
        // A zone whose cells carry no area (all weights 0) has no mean: 0,
        // as for the total.
        const double x = (WeightSum(r) > 0 && AreaSum(r) > 0) ? ValueSum(r) / AreaSum(r) : 0.0;
        values[z] = x;
        // The total is weighted by area: zones with 10 / 5 = 2 and 60 / 10 = 6 give 70 / 15, about
        // 4.67, not 4.
        valueTotal += ValueSum(r);
        areaTotal += AreaSum(r);
        if (rowDue && HasZoneColumns()) row[++valuesInRow] = x;
    }
    if (rowDue && HasListColumns()) {
        const OneBased<const int> positions = PastSlotZero(outputPositions);
        for (int j = 1; j <= outputListSize; ++j) row[++valuesInRow] = values[positions[j]];
    }
    const double total = areaTotal > 0 ? valueTotal / areaTotal : 0.0;

    if (carried) {
        // ResetZones clears the zone records at the next step, so the sums of an unfinished row
        // live on only in these copies.
        for (int z = 0; z <= numberOfZones; ++z) {
            const std::size_t i = static_cast<std::size_t>(z);
            carriedValue[i] = ValueSum(zones[z]);
            carriedWeight[i] = WeightSum(zones[z]);
            carriedArea[i] = AreaSum(zones[z]);
        }
    }

    if (rowDue) {
        row[++valuesInRow] = total;
        FinishRow(row, carried);
    }
}

void zonalstatistic::FinishRow(const double* row, bool carried) {
    // Checked before rowsUsed moves on, because UnusableValue takes the date from the row at that
    // index.
    for (long c = 1; c <= valuesInRow; ++c)
        if (!stepvalues::Usable(row[c])) UnusableValue(c, row[c]);
    for (long c = 1; c <= valuesInRow; ++c) lastValues[static_cast<std::size_t>(c)] = row[c];
    if (carried) {
        std::fill(carriedValue.begin(), carriedValue.end(), 0.0);
        std::fill(carriedWeight.begin(), carriedWeight.end(), 0.0);
        std::fill(carriedArea.begin(), carriedArea.end(), 0.0);
    }
    stepCount = 0;
    ++rowsUsed;
    stepRows.Stored();
}

void zonalstatistic::MakeRoomForRow() {
    if (rowsUsed >= capacity) WriteBuffer();
}

// A column behind the zone columns is the total, which StoreStep puts last.
void zonalstatistic::UnusableValue(long column, double value) const {
    const std::string zone = column <= ZoneColumns()
                                 ? "zone " + std::to_string(zoneCodes[static_cast<std::size_t>(column)])
                                 : std::string("the total of all zones");
    stepvalues::Unusable(log, "the statistics table " + fileName, zone, value,
                         rowDates[static_cast<std::size_t>(rowsUsed)],
                         module.empty() ? std::string("no named sub-model") : "the sub-model " + module);
}
