// Ranking of the zones (row extents, zone table, zone index map) and of the
// codes of a region grid.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "defltuzr.h"
#include "diaglog.h"
#include "grid_catalogue.h"
#include "model_error.h"
#include "thread_count.h"

namespace {

// Whole-number part of a grid value as a code in lo..hi; false outside (NaN
// and infinities included).
bool CodeOf(double value, int lo, int hi, int& code) {
    // Truncation goes toward zero, so 7.9 gives code 7 and -0.4 still gives code 0 when lo is 0.
    const double whole = std::trunc(value);
    // The test is written as a negated "inside" so that NaN, which fails both comparisons, is
    // turned away. It must come before the cast, because converting a double that does not fit an
    // int is undefined.
    if (!(whole >= lo && whole <= hi)) return false;
    code = static_cast<int>(whole);
    return true;
}

// What one row of a code grid holds: the codes it meets first, with the
// value of their first cell, in column order, and the first cell whose
// value is no code (0: none). Rows are read side by side; walking them in
// order then meets the codes, and a fault, where a walk over the cells
// would.
struct RowCodes {
    // The value is kept with its fraction, because the callers store it in their records and sort
    // by it.
    std::vector<std::pair<int, double>> first;
    int badColumn = 0;

    // The cell (r, c) with value: false when it holds no code in
    // lowest..highest. metInRow[code] is r once row r has met the code.
    bool Meet(int r, int c, double value, int lowest, int highest, std::vector<int>& metInRow) {
        // The range check comes first, since the code is then used as an index: metInRow needs at
        // least highest + 1 elements.
        int code = 0;
        if (!CodeOf(value, lowest, highest, code)) {
            badColumn = c;
            return false;
        }
        // Row numbers start at 1 and the vector starts at 0, so no code counts as met at first.
        // Because the row number is the mark, a thread carries the vector from row to row without
        // clearing it.
        int& met = metInRow[static_cast<std::size_t>(code)];
        if (met != r) {
            met = r;
            first.emplace_back(code, value);
        }
        return true;
    }
};

// Walks the rows in order and numbers the codes in codeMap (1, 2, ... in the
// order they are first met); add(number, value) records each. False at the
// first fault: more than `most` codes (tooMany) or a cell with no code.
template <class Add>
bool NumberCodes(const std::vector<RowCodes>& found, std::vector<int>& codeMap, int most, int& count, int& largest,
                 bool& tooMany, Add add) {
    // codeMap must come in all zero, since 0 means "not numbered yet". Element 0 of found belongs
    // to no row and passes through empty.
    for (const RowCodes& row : found) {
        for (const auto& [code, value] : row.first) {
            if (codeMap[static_cast<std::size_t>(code)] != 0) continue;
            // The count is raised before the test, so add never sees a number above `most` and the
            // caller's table of most + 1 records is not overrun. After this fault count stands at
            // most + 1.
            if (++count > most) {
                tooMany = true;
                return false;
            }
            largest = std::max(largest, code);
            codeMap[static_cast<std::size_t>(code)] = count;
            add(count, value);
        }
        // Tested after the row's codes, because these lie left of the bad cell. A code too many in
        // the same row is therefore reported before the cell without a code.
        if (row.badColumn != 0) return false;
    }
    return true;
}

// A cell of the ranking costs a few ns.
constexpr double kCellsPerThread = 65536;

}  // namespace

// Only process 0 ranks; in the others the call leaves the zone tables and pointers as they were.
void defaultini::RankZonesIfMaster(GridPool* gridPool, Matrix weights, int columns, int rows, double nodataValue) {
    if (processNumber != 0) return;
    RankZones(gridPool, weights, columns, rows, nodataValue);
}

// Reads the codes from zoneGrid; gridPool only supplies the file name for the messages. The rows
// are scanned in parallel, the codes numbered serially and then renumbered in ascending order, and
// after that the cells are summed per zone. Without weights each cell counts as 1.
void defaultini::RankZones(GridPool* gridPool, Matrix weights, int columns, int rows, double nodataValue) {
    const std::string& name = (*gridPool)[grids::kZoneGridEntry].fileName;
    *log << "ranking zones from " << name << " for " << objectName << "[end-entry]";

    // Records 0..kMaxZones and codes 0..kMaxZoneCode: both ends are used.
    std::vector<ZoneRecord> work(static_cast<std::size_t>(kMaxZones) + 1);
    // Indexed by code. It first holds the order in which codes were met and later their rank; 0
    // marks a code that does not occur.
    std::vector<int> codeMap(static_cast<std::size_t>(kMaxZoneCode) + 1, 0);
    int count = 0;
    int largest = 0;
    rowExtentStore_.assign(static_cast<std::size_t>(rows) + 1, RowExtent{});
    const Matrix zone = zoneGrid;

    // Each row writes only its own element here and in rowExtentStore_, so the parallel scan needs
    // no lock.
    std::vector<RowCodes> found(static_cast<std::size_t>(rows) + 1);
    const int threads = ThreadsFor(static_cast<double>(rows) * columns, kCellsPerThread);
#pragma omp parallel num_threads(threads)
    {
        std::vector<int> metInRow(static_cast<std::size_t>(kMaxZoneCode) + 1, 0);
#pragma omp for schedule(static)
        for (int r = 1; r <= rows; ++r) {
            RowExtent& extent = rowExtentStore_[static_cast<std::size_t>(r)];
            RowCodes& row = found[static_cast<std::size_t>(r)];
            const double* cells = zone[r];
            for (int c = 1; c <= columns; ++c) {
                const double value = cells[c];
                if (value == nodataValue) continue;
                // A row with data in columns 3, 4 and 9 gets first 3 and last 9. The gap lies
                // inside the extent, so loops over an extent still have to test for nodata.
                if (extent.first == 0) extent.first = c;
                extent.last = c;
                // Stopping here leaves the extent of the row short, which does no harm: a bad
                // column makes NumberCodes fail, and the ranking ends with an exception.
                if (!row.Meet(r, c, value, 0, kMaxZoneCode, metInRow)) break;
            }
        }
    }
    // Faults are only noted during the scan and thrown from here on, because an exception must not
    // leave an OpenMP region.
    bool tooMany = false;
    if (!NumberCodes(found, codeMap, kMaxZones, count, largest, tooMany, [&](int z, double value) {
            work[static_cast<std::size_t>(z)] = ZoneRecord{0, 0, value, 0, 0};
        })) {
        if (tooMany) {
            *log << "FATAL: too much zones in " << name << ", (max. " << kMaxZones << ")![end-entry]";
            throw ModelError(4);
        }
        *log << "FATAL: invalid zone code in " << name << "!\n (codes has to be between 0 and " << kMaxZoneCode
             << ")![end-entry]";
        throw ModelError(3);
    }
    found.clear();

    // Codes are distinct, so ordering by the zone value orders by code.
    std::sort(work.begin() + 1, work.begin() + count + 1,
              [](const ZoneRecord& a, const ZoneRecord& b) { return a.value < b.value; });
    // Replaces the order of meeting by the rank. Codes met as 30, 7, 12 were numbered 1, 2, 3;
    // after the sort codeMap[7] is 1, codeMap[12] is 2 and codeMap[30] is 3.
    for (int z = 1; z <= count; ++z) {
        int code = 0;
        CodeOf(work[static_cast<std::size_t>(z)].value, 0, kMaxZoneCode, code);
        codeMap[static_cast<std::size_t>(code)] = z;
    }
    // Record 0 is no zone; it is kept so that zone numbers index the table directly, and it takes
    // the total area below.
    zoneTableStore_.assign(work.begin(), work.begin() + count + 1);
    // Cut off behind the largest code in use, so a lookup is valid for codes 0 to largest only.
    // Codes in between that do not occur give 0.
    zoneIndexStore_.assign(codeMap.begin(), codeMap.begin() + largest + 1);

    // The weights are fractional, and rounding makes their sum depend on the order of adding. This
    // branch therefore stays serial, in row order, and gives the same sums with any number of
    // threads.
    if (weights) {
        for (int r = 1; r <= rows; ++r) {
            const double* row = zone[r];
            for (int c = 1; c <= columns; ++c) {
                const double value = row[c];
                if (value == nodataValue) continue;
                // The cast needs no range check, since the scan has already turned away every
                // value that is no code.
                const int z = zoneIndexStore_[static_cast<std::size_t>(std::trunc(value))];
                ZoneRecord& record = zoneTableStore_[static_cast<std::size_t>(z)];
                record.cellCount += 1;
                record.weightedSum += weights[r][c];
                record.weightedSum2 += weights[r][c];
            }
        }
    } else {
        // Every weight is 1: the sums are cell counts, the same in any order.
        std::vector<long long> cells(static_cast<std::size_t>(count) + 1, 0);
#pragma omp parallel num_threads(threads)
        {
            // Each thread counts for itself and merges once under the lock. With nowait it can
            // merge as soon as its rows are done; the end of the parallel region still waits for
            // all of them before cells is read.
            std::vector<long long> own(static_cast<std::size_t>(count) + 1, 0);
#pragma omp for schedule(static) nowait
            for (int r = 1; r <= rows; ++r) {
                const double* row = zone[r];
                for (int c = 1; c <= columns; ++c) {
                    const double value = row[c];
                    if (value == nodataValue) continue;
                    ++own[static_cast<std::size_t>(zoneIndexStore_[static_cast<std::size_t>(std::trunc(value))])];
                }
            }
#pragma omp critical(korva_rank_zones)
            for (std::size_t z = 1; z < own.size(); ++z) cells[z] += own[z];
        }
        for (int z = 1; z <= count; ++z) {
            ZoneRecord& record = zoneTableStore_[static_cast<std::size_t>(z)];
            const double n = static_cast<double>(cells[static_cast<std::size_t>(z)]);
            record.cellCount = n;
            record.weightedSum = n;
            record.weightedSum2 = n;
        }
    }

    // The total can be 0 even with zones present, when the weights add up to nothing. Both cases
    // must stop here, because the shares divide by it.
    double total = 0;
    for (int z = 1; z <= count; ++z) total += zoneTableStore_[static_cast<std::size_t>(z)].weightedSum;
    if (count == 0 || total == 0) {
        *log << "FATAL: all cells in the zone grid " << name << " are NODATA![end-entry]";
        throw ModelError(7);
    }
    // Without weights, zones of 30 and 10 cells get the shares 0.75 and 0.25.
    for (int z = 1; z <= count; ++z) {
        ZoneRecord& record = zoneTableStore_[static_cast<std::size_t>(z)];
        record.share = record.weightedSum / total;
    }
    // In record 0 the share field holds an area instead: 400 cells of weight 1 with a cell size of
    // 500 give 400 * 250000 / 1000000 = 100, which is square kilometres if the cell size is in
    // metres.
    zoneTableStore_[0].share = total * cellsize * cellsize / 1000000.0;

    // These pointers look into the three stores, so code that reassigns or resizes a store has to
    // set them again.
    zoneTable = zoneTableStore_.data();
    zoneIndex = zoneIndexStore_.data();
    rowExtents = rowExtentStore_.data();
    numberOfZones = count;
    largestZoneCode = largest;
}

// Needs the row extents from RankZones and a region code grid; without them, or outside process 0,
// it returns and the caller's region count stays. The index only serves to name the file in the
// messages.
void defaultini::RankRegions(int index) {
    if (processNumber != 0 || !rowExtents || !regionCodeGrid_) return;
    const std::string name = index > 0 && index < GridPool::kCapacity ? (*pool)[index].fileName : std::string();
    *log << "ranking regions from " << name << " for " << objectName << "[end-entry]";

    struct Region {
        double value = 0;
    };
    std::vector<Region> work(static_cast<std::size_t>(kMaxRegions) + 1);
    std::vector<int> codeMap(static_cast<std::size_t>(kMaxZoneCode) + 1, 0);
    int count = 0;
    int largest = 0;
    const Matrix regions = regionCodeGrid_;

    std::vector<RowCodes> found(static_cast<std::size_t>(nrows) + 1);
    const int threads = LoopThreads(kCheapCellWork);
#pragma omp parallel num_threads(threads)
    {
        std::vector<int> metInRow(static_cast<std::size_t>(kMaxZoneCode) + 1, 0);
#pragma omp for schedule(static)
        for (int r = 1; r <= nrows; ++r) {
            RowCodes& row = found[static_cast<std::size_t>(r)];
            for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) {
                // Region values outside the zones are not checked. Inside a zone a nodata region
                // is not skipped: unless it lies in 1..kMaxZoneCode it ends the ranking as an
                // invalid code.
                if (zoneGrid[r][c] == nodata) continue;
                if (!row.Meet(r, c, regions[r][c], 1, kMaxZoneCode, metInRow)) break;
            }
        }
    }
    bool tooMany = false;
    if (!NumberCodes(found, codeMap, kMaxRegions, count, largest, tooMany,
                     [&](int k, double value) { work[static_cast<std::size_t>(k)].value = value; })) {
        if (tooMany) {
            *log << "FATAL: too much zones in " << name << ", (max. " << kMaxRegions << ")!\n[end-entry]";
            throw ModelError(4);
        }
        *log << "FATAL: invalid region code in " << name << "!\n (codes has to be between 1 and " << kMaxZoneCode
             << ")!\n[end-entry]";
        throw ModelError(3);
    }
    found.clear();

    std::sort(work.begin() + 1, work.begin() + count + 1,
              [](const Region& a, const Region& b) { return a.value < b.value; });
    // As for the zones, the rank replaces the order of meeting: codes met as 5, 2 end as ranks 2
    // and 1.
    for (int k = 1; k <= count; ++k) {
        int code = 0;
        CodeOf(work[static_cast<std::size_t>(k)].value, 1, kMaxZoneCode, code);
        codeMap[static_cast<std::size_t>(code)] = k;
    }
    regionIndex_.assign(codeMap.begin(), codeMap.begin() + largest + 1);

    std::vector<long long> rowSums(static_cast<std::size_t>(count) + 1, 0);
    std::vector<long long> columnSums(static_cast<std::size_t>(count) + 1, 0);
    regionCentroids_.assign(static_cast<std::size_t>(count) + 1, RegionCentroid{});
    // Sums of row and column numbers and counts: whole numbers, the same in
    // any order (as doubles too, far below 2^53).
    std::vector<long long> cells(static_cast<std::size_t>(count) + 1, 0);
#pragma omp parallel num_threads(threads)
    {
        std::vector<long long> ownRows(rowSums.size(), 0), ownColumns(rowSums.size(), 0), ownCells(rowSums.size(), 0);
#pragma omp for schedule(static) nowait
        for (int r = 1; r <= nrows; ++r) {
            for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) {
                if (zoneGrid[r][c] == nodata || regions[r][c] == nodata) continue;
                // From code to rank; the rank is at least 1, because the first scan met every code
                // that is looked up here.
                const std::size_t k =
                    static_cast<std::size_t>(regionIndex_[static_cast<std::size_t>(std::trunc(regions[r][c]))]);
                ownRows[k] += r;
                ownColumns[k] += c;
                ownCells[k] += 1;
            }
        }
#pragma omp critical(korva_rank_regions)
        for (std::size_t k = 1; k < rowSums.size(); ++k) {
            rowSums[k] += ownRows[k];
            columnSums[k] += ownColumns[k];
            cells[k] += ownCells[k];
        }
    }
    for (std::size_t k = 1; k <= static_cast<std::size_t>(count); ++k) {
        // The two exact means hold plain sums until the next loop divides them by the cell count.
        regionCentroids_[k].meanRowExact = static_cast<double>(rowSums[k]);
        regionCentroids_[k].meanColumnExact = static_cast<double>(columnSums[k]);
        regionCentroids_[k].cellCount = static_cast<double>(cells[k]);
    }
    for (std::size_t k = 1; k <= static_cast<std::size_t>(count); ++k) {
        RegionCentroid& centroid = regionCentroids_[k];
        // Keeps the whole-number divisions below from dividing by zero.
        if (centroid.cellCount <= 0) continue;
        const long long regionCells = static_cast<long long>(centroid.cellCount);
        // Whole-number division drops the fraction: cells in rows 2, 3 and 3 give meanRow 8 / 3 =
        // 2, while meanRowExact becomes 2.67.
        centroid.meanRow = static_cast<int>(rowSums[k] / regionCells);
        centroid.meanColumn = static_cast<int>(columnSums[k] / regionCells);
        centroid.meanRowExact /= centroid.cellCount;
        centroid.meanColumnExact /= centroid.cellCount;
    }
    // MakeRegionWeightGrids reads this count after the call to decide whether the second and third
    // pairs of grids are made.
    regionCount_ = count;
    largestRegionCode_ = largest;
}
