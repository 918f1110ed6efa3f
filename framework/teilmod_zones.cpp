// The zones of a sub-model's own statistics ("zonegrid_soilmodel").
#include <algorithm>
#include <cmath>

#include "diaglog.h"
#include "grid_catalogue.h"
#include "model_error.h"
#include "teilmod.h"

namespace {

constexpr int kLargestCode = 32767;
constexpr int kMaxCodes = 16000;
constexpr int kMaxZones = 10000;

// Halves go up: 2.5 becomes 3 and -0.5 becomes 0. The value must have passed the range test first,
// since the cast needs a result that fits an int.
int CodeOf(double value) { return static_cast<int>(std::floor(value + 0.5)); }

}  // namespace

// Goes over the grid twice: the first pass collects the distinct codes, the second, after sorting,
// adds cells and areas to the final records.
void teilmodellklasse::ReadZoneGrid(Matrix& zoneMatrix, std::vector<ZoneRecord>& zones, std::vector<int>& indexOfCode,
                                    int& zoneCount, int& largestCode) {
    zoneMatrix = nullptr;
    zones.clear();
    indexOfCode.clear();
    zoneCount = 0;
    largestCode = 0;

    const GridPoolRecord& grid = (*pool)[NeedGrid(grids::kSoilZones)];
    zoneMatrix = grid.matrix;
    // Processes other than 0 return with the matrix set, but with table and index empty and both
    // counts 0.
    if (processNumber != 0) return;
    const std::string& fileName = grid.fileName;
    Log() << "ranking zones from " << fileName << " for " << objectName << "[end-entry]";

    const auto extent = [this](int r) { return rowExtents ? rowExtents[r] : RowExtent{1, ncols}; };

    // Positions 1..16000 and every code 0..32767 must fit.
    std::vector<ZoneRecord> work(kMaxCodes + 1);
    std::vector<int> workIndex(kLargestCode + 1, 0);
    work[0].value = 1.0;
    work[0].share = 1.0;
    int count = 0;
    for (int r = 1; r <= nrows; ++r) {
        const RowExtent e = extent(r);
        for (int c = e.first; c <= e.last; ++c) {
            const double v = zoneMatrix[r][c];
            if (v == nodata) continue;
            // Tested before the cast, and negated so that NaN is refused too. A value of -0.5
            // still passes as code 0 and 32767.4 as 32767, while 32767.5 is refused.
            if (!(v + 0.5 >= 0.0 && v + 0.5 < kLargestCode + 1.0)) {
                Log() << "FATAL: wrong zone index in " << fileName << "!\n Zones have to range from 0 to "
                      << kLargestCode << "![end-entry]";
                throw ModelError(3);
            }
            const int code = CodeOf(v);
            // 0 marks a code not met before, which is why positions begin at 1.
            if (workIndex[static_cast<std::size_t>(code)] != 0) continue;
            if (++count > kMaxCodes) {
                Log() << "FATAL: too much zones in " << fileName << ", (max. " << kMaxCodes << "!)[end-entry]";
                throw ModelError(4);
            }
            work[static_cast<std::size_t>(count)] = ZoneRecord{};
            work[static_cast<std::size_t>(count)].value = v;
            workIndex[static_cast<std::size_t>(code)] = count;
            largestCode = std::max(largestCode, code);
        }
    }

    // Codes are distinct, so ascending order by code is one order only.
    std::stable_sort(work.begin() + 1, work.begin() + 1 + count,
                     [](const ZoneRecord& a, const ZoneRecord& b) { return a.value < b.value; });
    // Sorting moved the records, so each code gets its new position: codes met as 7, 2, 5 had
    // positions 1, 2, 3 and now have 3, 1, 2.
    for (int p = 1; p <= count; ++p)
        workIndex[static_cast<std::size_t>(CodeOf(work[static_cast<std::size_t>(p)].value))] = p;

    zones.assign(work.begin(), work.begin() + 1 + count);
    indexOfCode.assign(workIndex.begin(), workIndex.begin() + 1 + largestCode);
    zoneCount = count;

    for (int r = 1; r <= nrows; ++r) {
        const RowExtent e = extent(r);
        for (int c = e.first; c <= e.last; ++c) {
            const double v = zoneMatrix[r][c];
            if (v == nodata) continue;
            ZoneRecord& zone = zones[static_cast<std::size_t>(indexOfCode[static_cast<std::size_t>(CodeOf(v))])];
            // Without relative areas each cell counts as 1, so the sums are in units of whole
            // cells.
            const double area = relCellArea ? relCellArea[r][c] : 1.0;
            zone.cellCount += 1;
            zone.weightedSum += area;
            zone.weightedSum2 += area;
        }
    }

    // The exact area, so that the fractions add up to 1 with relative cell
    // areas too.
    double total = 0;
    for (int p = 1; p <= count; ++p) total += zones[static_cast<std::size_t>(p)].weightedSum;
    // Has to come before the shares are divided by total; it also covers a grid in which no cell
    // held a zone.
    if (total == 0) {
        Log() << "FATAL: all cells in " << fileName << " are NODATA![end-entry]";
        throw ModelError(7);
    }
    for (int p = 1; p <= count; ++p) {
        ZoneRecord& zone = zones[static_cast<std::size_t>(p)];
        zone.share = zone.weightedSum / total;
    }
    // Cell units become km² through the cell size in metres: 2500 whole cells of 100 m give 25.
    zones[0].share = total * cellsize * cellsize / 1000000.0;

    // The first pass lets up to 16000 codes through, so this stops counts from 10001 to 16000,
    // after the table is filled.
    if (count > kMaxZones) {
        Log() << "FATAL: too much subbasins (" << count << ") in " << objectName << " (max. " << kMaxZones
              << "). Ende![end-entry]";
        throw ModelError(4);
    }
}
