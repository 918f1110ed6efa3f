// Per-step work of the set-up: periodic grids, the output of the grids it
// holds, their zonal statistics and the maximum of a grid.
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "defltuzr.h"
#include "diaglog.h"
#include "grid_catalogue.h"
#include "keep_writing.h"
#include "model_error.h"
#include "multilayer_table.h"
#include "statistics_list.h"
#include "zonalstatistic.h"

namespace {

// Keeps the set-up's grids up to date during the run, writes them out and gathers their zonal
// statistics. UpdatePeriodicGrids counts date changes for each periodic grid and either re-reads
// it from a dated file or brings back its set-up values; both paths go through CodeGridChanged,
// which turns codes into table positions again and remakes dependent grids. The statistics live in
// the pool records, and statisticEntries_ lists the entries that have one, so creating, filling,
// storing, writing and freeing work on the same set. The value -1 here marks a unit without a date
// part, as no hour, day or month is negative.
constexpr int kNoDatePart = -1;
// The date of every part of a step without station data.
constexpr std::int64_t kUndated = -9999;

// The date part whose change a unit word watches: the unit names the period,
// the part counts the positions within it ("H" counts as "D").
int DatePartOf(const std::string& unit, const ModelDate& date) {
    // A period ends when the watched part falls back: the hour at a new day, the day at a new
    // month, the month at a new year. The tests run in this order, so a word with both D and M
    // counts as a day unit.
    if (unit.find('H') != std::string::npos || unit.find('D') != std::string::npos) return static_cast<int>(date.hour);
    if (unit.find('M') != std::string::npos) return static_cast<int>(date.day);
    if (unit.find('Y') != std::string::npos) return static_cast<int>(date.month);
    return kNoDatePart;
}

}  // namespace

// --- periodic grids ---------------------------------------------------------

void defaultini::UpdatePeriodicGrids(const ModelDate& date, int /*timeStep*/) {
    if (!pool) return;
    // The elevation model (entry 2) is never periodic.
    for (int entry = grids::kElevationModelEntry + 1; entry <= LastEntry() && entry < GridPool::kCapacity; ++entry) {
        StandardGridSettings& settings = (*pool)[entry].standard;
        if (settings.periodicity <= 0) continue;
        // Without dates the counters below could not follow the periods, so the run stops here and
        // does not go on with a grid that misses its renewals.
        if (date.year == kUndated && UnitNamesAPeriod(settings.periodicityUnit)) {
            const GridPoolRecord& record = (*pool)[entry];
            *log << "FATAL: the standard grid " << record.internalName << " (" << record.fileName
                 << ") has a periodicity, but the steps of this run have no date (no meteorological variable is "
                    "interpolated): a periodic grid needs dated steps[end-entry]";
            throw ModelError(17);
        }

        const int part = DatePartOf(settings.periodicityUnit, date);
        if (part != kNoDatePart) {
            // A rising part is the next position in the period, a falling one starts a new period
            // at position 1, and an equal one counts nothing. Several steps within one hour thus
            // count once for a day unit.
            if (part > settings.lastDatePart) {
                ++settings.positionCounter;
            } else if (part < settings.lastDatePart) {
                settings.positionCounter = 1;
                ++settings.periodsCounted;
            }
            settings.lastDatePart = part;
        }

        // Example with unit D, periodicity 1, position 3 and hourly steps, after a re-read at hour
        // 2 has set both counters to 0: hours 3 to 23 give positions 1 to 21 with no period
        // counted, hour 0 gives position 1 and period 1, and hour 2 reaches position 3 and
        // re-reads. Position 3 at hour 5 does nothing, because no period has been counted by then.
        if (settings.periodsCounted == settings.periodicity &&
            settings.positionCounter == settings.periodicityPosition) {
            RereadPeriodicGrid(entry, date);
        } else if (settings.replaced) {
            // Counting begins with the step after the re-read: a persistenceDuration of 5 brings
            // the set-up values back on the fifth step after it. A re-read that falls due first
            // takes precedence and restarts the count.
            ++settings.stepsSinceReread;
            if (settings.stepsSinceReread >= settings.persistenceDuration) RestoreSetupValues(entry);
        }
    }
}

void defaultini::RereadPeriodicGrid(int entry, const ModelDate& stepDate) {
    GridPoolRecord& record = (*pool)[entry];
    StandardGridSettings& settings = record.standard;

    char date[96];
    // The name gets year, month, day and hour with leading zeros: 5 March 2004, hour 6, appends
    // _2004030506. The buffer has room for four long values of full width.
    std::snprintf(date, sizeof date, "_%04ld%02ld%02ld%02ld", static_cast<long>(stepDate.year),
                  static_cast<long>(stepDate.month), static_cast<long>(stepDate.day), static_cast<long>(stepDate.hour));
    const std::string datedName = record.fileName + date;
    if (datedName.size() > kMaxPathLength) {
        *log << "FATAL: the dated file name of the periodic grid " << record.internalName
             << " is longer than 1200 characters: " << datedName << "[end-entry]";
        throw ModelError(17);
    }
    settings.datedFileName = datedName;

    Matrix m = record.matrix;
    ReadGrid(datedName, m, settings.fillCode, false, true, true, true, true, settings.defaultValue);
    ++settings.renewals;
    // The file holds codes, so they must become table positions before the hook and later users
    // see the grid.
    CodeGridChanged(entry);
    ExchangeHook7(entry, nullptr);

    // Both counters start again from the re-read, not from the start of a calendar period. A
    // further step with the same date part therefore does not read the file a second time.
    settings.positionCounter = 0;
    settings.periodsCounted = 0;
    // A persistent grid keeps the new values until the next re-read; any other is marked so that
    // UpdatePeriodicGrids counts its steps and restores it.
    if (!settings.persistent) {
        settings.stepsSinceReread = 0;
        settings.replaced = true;
    }
}

// Copies the set-up values back into the existing matrix, within the row extents only, so that
// other pointers to this matrix stay valid. With no copy the values stay as they are, but the grid
// still counts as renewed and is no longer marked as replaced.
void defaultini::RestoreSetupValues(int entry) {
    GridPoolRecord& record = (*pool)[entry];
    StandardGridSettings& settings = record.standard;
    const Matrix grid = record.matrix;
    const Matrix copy = settings.setupCopy;
    if (grid && copy && rowExtents) {
        for (int r = firstRow; r <= lastRow; ++r) {
            const double* from = copy[r];
            double* to = grid[r];
            for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) to[c] = from[c];
        }
    }
    ++settings.renewals;
    // The set-up copy was taken before the code checks: a code grid gets
    // codes back and needs the same treatment as a re-read one.
    CodeGridChanged(entry);
    ExchangeHook7(entry, nullptr);
    settings.replaced = false;
}

bool defaultini::IsLanduseEntry(int entry) const {
    const GridPoolRecord& record = (*pool)[entry];
    // Without a multilayer table the land-use grid is known as "landuse1"
    // once it has become the first layer.
    return record.internalName == grids::kLanduse ||
           (!landuseLayers_.empty() && record.matrix && record.matrix == landuseLayers_[0]);
}

void defaultini::CodeGridChanged(int entry) {
    // Every user of the code grids takes their values as table positions,
    // while a file holds the codes of the control file's tables.
    if (IsLanduseEntry(entry)) {
        // The order is needed: RebuildLanduseLayers uses the grid values as positions in the
        // multilayer table, which they are only after the code check.
        CheckLanduseCodes(entry);
        RebuildLanduseLayers();
    } else if ((*pool)[entry].internalName == grids::kSoilTypes) {
        check_SOIL_Codes(entry);
        RemakeSoilGrids();
    }
}

void defaultini::RebuildLanduseLayers() {
    const int layers = landuseLayerCount_;
    // Slot 0 is the land-use grid and slots 1 to the layer count are its layers, so the list must
    // be longer than the count.
    if (!multilayerTable || layers < 1 || landuseLayers_.size() <= static_cast<std::size_t>(layers)) return;
    const Matrix landuse = landuseLayers_[0];
    // Without layer grids of their own (the land-use grid is layer 1) there
    // is nothing to make.
    if (!landuse || landuseLayers_[1] == landuse || !rowExtents || !zoneGrid) return;
    // Slot 0 of the table holds the number of entries, and the entries themselves start at 1.
    const int entries = multilayerTable[0].Code;

    for (int j = 1; j <= layers; ++j) {
        const Matrix layer = landuseLayers_[static_cast<std::size_t>(j)];
        if (!layer) continue;
        for (int r = firstRow; r <= lastRow; ++r) {
            const double* zone = zoneGrid[r];
            const double* region = regionGrid ? regionGrid[r] : nullptr;
            const double* positions = landuse[r];
            double* out = layer[r];
            for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) {
                // Written as a negated comparison so that a zone value that is not a number is
                // also left out. Cells that belong to another process get nodata as well.
                if (!(zone[c] > nodata) || (region && region[c] != processNumber)) {
                    out[c] = nodata;
                    continue;
                }
                // A value that names no entry (the code check passes 3.7 as
                // code 3 but does not replace it) has no layers.
                const double position = std::trunc(positions[c]);
                double code = -9999;
                // The range test comes before the cast, so nodata and values that are not numbers
                // never become an index. For a type with two layers, layer 3 keeps -9999, which
                // marks an absent layer in a cell that does belong to a zone.
                if (position >= 1 && position <= entries) {
                    const multilayerlanduseclass& type = multilayerTable[static_cast<int>(position)];
                    if (j <= type.LayerCount && static_cast<std::size_t>(j) < type.LayerCodes.size())
                        code = type.LayerCodes[static_cast<std::size_t>(j)];
                }
                out[c] = code;
            }
        }
    }
}

// --- grid output --------------------------------------------------------------

bool defaultini::IsVariableEntry(int entry) const {
    // The variable grids fill one unbroken run of entries: a first entry of 40 and a count of 3
    // mean 40, 41 and 42. With a count of 0 no entry is a variable one.
    return variableGridCount_ > 0 && entry >= firstVariableEntry_ && entry < firstVariableEntry_ + variableGridCount_;
}

// Walks the entries from the elevation model on and leaves out the variable ones, which
// WriteVariableGrids handles, so that one grid is not put out by both.
void defaultini::WriteStandardGrids(const ModelDate& date) {
    currentDate = date;
    for (int entry = grids::kElevationModelEntry; entry <= LastEntry(); ++entry)
        if (!IsVariableEntry(entry)) HandleGridOutput(entry, 1, false);
}

void defaultini::WriteVariableGrids(const ModelDate& date) {
    currentDate = date;
    for (int k = 0; k < variableGridCount_; ++k) HandleGridOutput(firstVariableEntry_ + k, 1, false);
}

// --- zonal statistics of the standard grids ------------------------------------

void defaultini::CreateGridStatistics() {
    if (!pool || !zoneTable) return;
    const int* list = outputListStore_.data();
    const int listLength = outputListStore_[0];
    for (int entry = grids::kElevationModelEntry; entry <= LastEntry() && entry < GridPool::kCapacity; ++entry) {
        GridPoolRecord& record = (*pool)[entry];
        StandardGridSettings& settings = record.standard;
        // Entries without a statistics file name get no statistic. One that already exists is
        // kept, so a second call neither replaces it nor writes its header again.
        if (settings.statFileName.empty() || settings.statistics) continue;

        settings.statZoneGrid = zoneGrid;
        settings.statZoneIndex = zoneIndex;
        try {
            settings.statZones.assign(static_cast<std::size_t>(numberOfZones) + 1, ZoneRecord{});
        } catch (const std::bad_alloc&) {
            MemoryError(81);
        }
        // Each grid gets zone records of its own with the first two fields at 0, while value,
        // share and weighted sum come from the common table. Slot 0 is copied too. The statistic
        // receives the address of these records, so the vector must not be resized while it
        // exists.
        for (int z = 0; z <= numberOfZones; ++z) {
            const ZoneRecord& from = zoneTable[z];
            settings.statZones[static_cast<std::size_t>(z)] =
                ZoneRecord{0, 0, from.value, from.share, from.weightedSum2};
        }

        int error = 0;
        std::unique_ptr<zonalstatistic> statistic;
        try {
            statistic = std::make_unique<zonalstatistic>(
                error, *log, statisticsList_, statisticsCapacity_, relCellArea, nrows, ncols, settings.statZones.data(),
                numberOfZones, settings.statCode, 5, settings.statFileName, defaultOutputDirectory, listLength, list);
            // Space in the list is reserved while the unique_ptr still owns the statistic. The
            // push_back after the release then cannot fail, and no statistic is left that the list
            // does not know.
            statisticEntries_.reserve(statisticEntries_.size() + 1);
        } catch (const std::bad_alloc&) {
            MemoryError(81);
        }
        // Thrown before the release, so a statistic that reported an error is deleted on the way
        // out.
        if (error != 0) throw ModelError(error);
        settings.statistics = statistic.release();
        statisticEntries_.push_back(entry);
        settings.statistics->WriteHeader(record.internalName, "(default)", statisticsList_, statisticsCapacity_);
    }
}

void defaultini::ResetGridStatistics() {
    for (const int entry : statisticEntries_)
        if (zonalstatistic* statistic = (*pool)[entry].standard.statistics) statistic->ResetZones();
}

void defaultini::AddGridStatistics() {
    // Gathers the tables that are switched on and have a grid and zones, then sums them in one
    // pass over the cells and not in one pass per table.
    if (!rowExtents) return;
    struct Column {
        zonalstatistic* table;
        Matrix grid;
    };
    std::vector<Column> columns;
    for (const int entry : statisticEntries_) {
        const GridPoolRecord& record = (*pool)[entry];
        const StandardGridSettings& settings = record.standard;
        zonalstatistic* statistic = settings.statistics;
        if (!statistic || !statistic->IsOn() || !record.matrix || !settings.statZoneGrid || !settings.statZoneIndex)
            continue;
        columns.push_back({statistic, record.matrix});
    }
    if (columns.empty()) return;
    // Every table sums over the zones of the set-up (statZoneGrid, statZoneIndex).
    if (!statisticsRows_.Built())
        statisticsRows_.Build(1, nrows, rowExtents, [&](int r, int c) {
            const double zone = zoneGrid[r][c];
            if (zone == nodata) return -1;
            const double code = std::trunc(zone);
            return code >= 0 && code <= largestZoneCode ? zoneIndex[static_cast<int>(code)] : -1;
        });
    const int n = static_cast<int>(columns.size());
    std::vector<zonalstatistic*> tables;
    // The tables stand in the same order as the columns, because the index i given to cell.Add has
    // to mean the same grid in both.
    for (const Column& column : columns) tables.push_back(column.table);
    statisticsRows_.Pass(tables, [&](int r, int c, ZoneRowSums::Cell& cell) {
        for (int i = 0; i < n; ++i) cell.Add(i, columns[static_cast<std::size_t>(i)].grid[r][c], 1.0);
    });
}

void defaultini::StoreGridStatistics(const ModelDate& date) {
    for (const int entry : statisticEntries_)
        if (zonalstatistic* statistic = (*pool)[entry].standard.statistics) statistic->StoreStep(date);
}

void defaultini::WriteGridStatistics() {
    KeepWriting writes;
    for (const int entry : statisticEntries_)
        if (zonalstatistic* statistic = (*pool)[entry].standard.statistics) writes([&] { statistic->WriteBuffer(); });
    writes.Finish();
}

void defaultini::FreeGridStatistics() {
    // Each statistic writes what it still holds before it goes.
    for (const int entry : statisticEntries_) {
        StandardGridSettings& settings = (*pool)[entry].standard;
        // The unique_ptr takes over before the record's pointer is cleared, so the statistic is
        // deleted even if FreeMemory throws, and the record does not keep a stale pointer.
        // FreeMemory runs before the zone records are cleared, since the statistic was given their
        // address.
        const std::unique_ptr<zonalstatistic> statistic(settings.statistics);
        settings.statistics = nullptr;
        if (statistic) statistic->FreeMemory();
        settings.statZones.clear();
        settings.statZoneGrid = nullptr;
        settings.statZoneIndex = nullptr;
    }
    statisticEntries_.clear();
}

// The counterpart for the destructor: it deletes the statistics without the FreeMemory call that
// FreeGridStatistics makes. Entries whose statistic is already null do no harm, as deleting null
// has no effect.
void defaultini::DropGridStatistics() {
    for (const int entry : statisticEntries_) {
        StandardGridSettings& settings = (*pool)[entry].standard;
        delete settings.statistics;
        settings.statistics = nullptr;
        settings.statZones.clear();
        settings.statZoneGrid = nullptr;
        settings.statZoneIndex = nullptr;
    }
    statisticEntries_.clear();
}

// --- maximum of a grid ------------------------------------------------------------

double defaultini::GetGridMaximum(int index) {
    // nodata is both the starting value and the answer for a bad index, a missing matrix or
    // missing row extents. Only values above nodata can replace it, and one that is not a number
    // never does.
    double maximum = nodata;
    if (!pool || index < 1 || index >= GridPool::kCapacity || !rowExtents) return maximum;
    const Matrix m = (*pool)[index].matrix;
    if (!m) return maximum;
    // The greatest value of each row, then of the rows in row order: the
    // value a scan in row order keeps (the first of equal ones).
    std::vector<double> rowMaximum(static_cast<std::size_t>(lastRow - firstRow + 1), nodata);
#pragma omp parallel for schedule(static) num_threads(LoopThreads())
    for (int r = firstRow; r <= lastRow; ++r) {
        const double* row = m[r];
        // Each row writes to a slot of its own, so the threads share no result and need no lock.
        // The slots count from 0, hence the shift by firstRow.
        double& most = rowMaximum[static_cast<std::size_t>(r - firstRow)];
        for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c)
            if (row[c] > most) most = row[c];
    }
    // Rows without a greater value still hold nodata and drop out here: with nodata at -9999, row
    // results of 5, -9999 and 7 give 7.
    for (const double most : rowMaximum)
        if (most > maximum) maximum = most;
    return maximum;
}
