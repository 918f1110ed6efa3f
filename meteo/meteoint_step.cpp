// One interpolation step: the date check, the step message, the scenario
// data, the parallel loop over the rows of the region and the statistics.
#include <omp.h>

#include <algorithm>
#include <iomanip>
#include <vector>

#include "diaglog.h"
#include "grid_catalogue.h"
#include "meteoint.h"
#include "model_error.h"
#include "thread_count.h"

namespace {

constexpr int kCodeDate = 52;
// Slot 0 is unused, so that months index the table directly. February has 28 days in leap years as
// well.
constexpr int kDaysPerMonth[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// The head of the warning of a cell without a station in reach: method 1
// has its own.
constexpr const char* kMethod1Warning = "WARNING:  at x=";
constexpr const char* kWarning = "WARNING: at x=";

}  // namespace

// The cells first..last of a row of method 1 without warnings: nodata
// outside the zones and the region, elsewhere the value, scaled and limited
// when asked. Without branches, so that the loop runs in vectors.
template <bool kRegion, bool kLimit>
void meteointerpol::PlainRow(const double* __restrict values, double* __restrict out, const double* __restrict zone,
                             const double* __restrict region, int first, int last, double noValue, double process,
                             const Limits& limits) {
    // The rows passed in must not overlap: __restrict promises the compiler that writing out
    // changes none of the inputs.
    const double scale = limits.scale, lower = limits.lower, lowerReplacement = limits.lowerReplacement;
    const double upper = limits.upper, upperReplacement = limits.upperReplacement;
    for (int c = first; c <= last; ++c) {
        double v = values[c];
        if constexpr (kLimit) {
            v *= scale;
            // The limits apply to the scaled value, and the lower one is tested first. A
            // replacement is not tested again. With scale 2, lower 1 and lowerReplacement 0, a
            // value of 0.4 becomes 0.8 and then 0.
            v = v < lower ? lowerReplacement : v > upper ? upperReplacement : v;
        }
        bool outside = zone[c] == noValue;
        // The single | evaluates both sides without a jump, which || would not promise.
        if constexpr (kRegion) outside = outside | (region[c] != process);
        out[c] = outside ? noValue : v;
    }
}

// The data must carry exactly the date of the step; nothing is interpolated in time. A record of
// hour 24 in a step of hour 12 throws error 52.
void meteointerpol::CheckDate(const ModelDate& date) const {
    if (date.hour == dataDate.hour && date.day == dataDate.day && date.month == dataDate.month &&
        date.year == dataDate.year)
        return;
    *log << "FATAL: -----------------------------------------------------------------------------\n"
            "error in date columns of "
         << objectName << "\n\nfirst Meteo data set (this is the set from which data is get:\n"
         << static_cast<long>(date.day) << "." << static_cast<long>(date.month) << "." << static_cast<long>(date.year)
         << " " << static_cast<long>(date.hour) << ". h\n\nbut in " << objectName << ":\n"
         << static_cast<long>(dataDate.day) << "." << static_cast<long>(dataDate.month) << "."
         << static_cast<long>(dataDate.year) << " " << static_cast<long>(dataDate.hour)
         << ". h\n\n-----------------------------------------------------------------------------\n[end-entry]";
    throw ModelError(kCodeDate);
}

// Works out the value of the day for every scenario row and stores it in slot 15, where
// ScenarioValue reads it. Slots 1 and 2 are the coordinates. A month outside 1..12 leaves the old
// values in place.
void meteointerpol::UpdateScenarioRows(const ModelDate& date) {
    if (date.month < 1 || date.month > 12) return;
    const int m = static_cast<int>(date.month);
    const double d = static_cast<double>(date.day);
    // v(k): the value of month k, columns 3 (January) to 14 (December).
    for (int row = 1; row <= scenarioCount; ++row) {
        std::array<double, 16>& v = scenarioRows[static_cast<std::size_t>(row)];
        auto value = [&](int k) { return v[static_cast<std::size_t>(k + 2)]; };
        // Up to day 15 the value is mixed with the previous month, and January looks back to
        // December. On 10 February the weights are 25/31 for February and 6/31 for January, which
        // add up to 1.
        if (d < 16) {
            const int p = m == 1 ? 12 : m - 1;
            const double dp = kDaysPerMonth[p];
            v[15] = value(m) * (dp - 16 + d) / dp + value(p) * (16 - d) / dp;
        } else {
            // From day 16 on the next month comes in, with December followed by January. On 25
            // February the weights are 10/28 for March and 18/28 for February. On 29 February both
            // are 14/28, so the sum is still 1.
            const int q = m == 12 ? 1 : m + 1;
            const double dm = kDaysPerMonth[m];
            v[15] = value(q) * (d - 15) / dm + value(m) * (dm - d + 15) / dm;
        }
    }
}

// Keeps the grid of one month at a time and reads a new one only when the month changes, so it can
// be called at every step.
void meteointerpol::UpdateScenarioGrid(std::int64_t month) {
    int m = static_cast<int>(month);
    // Later months wrap around the year: 13 becomes 1 and 24 becomes 12.
    if (m > 12) m = (m - 1) % 12 + 1;
    if (m < 1 || m == scenarioGridMonth) return;
    scenarioGridMonth = m;
    // The old grid has to leave the pool before its buffer is allocated anew. At the first call
    // the buffer is empty and nothing is registered yet.
    if (!scenarioGridBuffer.empty()) ReleaseGrid(scenarioGridIndex);
    scenarioGridBuffer.Allocate(firstRow, lastRow, ncols, nrows, nodata);
    scenarioGrid = scenarioGridBuffer.get();
    const std::string& name = scenarioGridNames[static_cast<std::size_t>(m)];
    ReadGrid(name, scenarioGrid, 0, false, true, false, false, false, 0.0);
    RegisterGrid(scenarioGridIndex, name, scenarioGrid, nullptr, 1, grids::kScenarioGridPrefix + objectName, 0,
                 firstRow, lastRow);
}

// Methods 5 and 6 read the cell of the scenario grid; the others take the value of the day from
// the nearest scenario row. Without a grid or rows the result is 0. The rows must have been
// brought up to date by UpdateScenarioRows.
double meteointerpol::ScenarioValue(double x, double y, int row, int column) const {
    if (scenarioMethod == 5 || scenarioMethod == 6) return scenarioGrid ? scenarioGrid[row][column] : 0.0;
    if (scenarioCount < 1) return 0.0;
    double best = 1e15;
    double value = 0;
    for (int i = 1; i <= scenarioCount; ++i) {
        const std::array<double, 16>& v = scenarioRows[static_cast<std::size_t>(i)];
        const double d = (v[1] - x) * (v[1] - x) + (v[2] - y) * (v[2] - y);
        // Squared distances are enough to find the nearest row. Because of <=, the later of two
        // equally near rows wins.
        if (d <= best) {
            best = d;
            value = v[15];
        }
    }
    return value;
}

// The order matters: scale and limits first, then the scenario, then the scaling grid, so the
// limits do not hold for the final value. With v = 10 after the limits, s = 2 and a scaling of
// 0.5, scenario methods 1 and 6 give 6 and the others give 10.
double meteointerpol::PostProcess(double v, double x, double y, int r, int c) const {
    v = ScaledAndLimited(v);
    if (scenarioUse == 1) {
        const double s = ScenarioValue(x, y, r, c);
        v = (scenarioMethod == 1 || scenarioMethod == 6) ? v + s : v * s;
    }
    if (scalingGrid) v *= scalingGrid[r][c];
    return v;
}

// Called from within the parallel loop over the rows. The coordinates printed are those of the
// station search, which may differ from coordX and coordY.
void meteointerpol::WarnNoStation(int r, int c, const char* head) const {
    // One writer of the log at a time.
#pragma omp critical
    *log << head << methodX[r][c] << ", y=" << methodY[r][c] << " "
         << "no station within the specified search radius![end-entry]";
}

// Computes one row from what Interpolate has prepared: packed stations, settings, postProcess and,
// for some methods, grids already read into result. The array values is scratch of the calling
// thread, indexed by column. Cells outside the zones or the processed region become nodata with
// every method.
void meteointerpol::InterpolateRow(int r, double* values) {
    const double* zone = zoneGrid[r];
    const double* region = processRegions ? processRegions[r] : nullptr;
    double* out = result[r];
    const int first = rowExtents[r].first;
    const int last = rowExtents[r].last;
    const bool regressionOnly = method == 2 || method == 10;
    const bool allEqual = files[0] && !regressionOnly && files[0]->AllValuesEqual();
    const bool withIdw = method == 1 || method == 3 || method == 11;
    const bool onlyLimits = scenarioUse != 1 && !scalingGrid;
    // Fills the scratch row with the IDW values of all cells in one go; the loops below only read
    // it. The row boxes start at firstRow, hence the offset.
    if (!allEqual && withIdw)
        idw::Row(packed, idwSettings, methodX[r], methodY[r], first, last, values,
                 rowBoxes[static_cast<std::size_t>(r - firstRow)]);
    // The short path holds only when nothing but scale and limits follows. A scenario or a scaling
    // grid needs the position of the cell and takes the general loop further down.
    if (method == 1 && !allEqual && (!postProcess || onlyLimits)) {
        // The plain case in locals, which the cell writes cannot change.
        const double noValue = nodata, process = processNumber, low = -bound;
        const bool warn = warnings != 0, limit = postProcess;
        const Limits limits = CurrentLimits();
        // Without warnings no cell needs a call, so the choice between region and limits is made
        // once per row rather than in every cell.
        if (!warn) {
            if (region && limit)
                PlainRow<true, true>(values, out, zone, region, first, last, noValue, process, limits);
            else if (region)
                PlainRow<true, false>(values, out, zone, region, first, last, noValue, process, limits);
            else if (limit)
                PlainRow<false, true>(values, out, zone, nullptr, first, last, noValue, process, limits);
            else
                PlainRow<false, false>(values, out, zone, nullptr, first, last, noValue, process, limits);
            return;
        }
        for (int c = first; c <= last; ++c) {
            if (zone[c] == noValue || (region && region[c] != process)) {
                out[c] = noValue;
                continue;
            }
            double v = values[c];
            // The warning changes nothing in the value: the cell is still written, with the limits
            // applied if they are on.
            if (warn && v < low) WarnNoStation(r, c, kMethod1Warning);
            out[c] = limit ? limits.Of(v) : v;
        }
        return;
    }
    for (int c = first; c <= last; ++c) {
        if (zone[c] == nodata || (region && region[c] != processNumber)) {
            out[c] = nodata;
            continue;
        }
        double v;
        if (allEqual) {
            // One value for every cell; without any the cell keeps its value.
            if (!anyValidValue) continue;
            // With method 12 equal station values still give different cells, because the
            // elevation enters, so each cell is computed.
            v = method == 12 ? CellValue(r, c, 0.0) : firstValidValue;
        } else if (method == 1) {
            v = values[c];
            if (warnings && v < -bound) WarnNoStation(r, c, kMethod1Warning);
        } else {
            // A step without regression leaves the cells of methods 2 and
            // 10 as they were.
            if (regressionOnly && regression.a[1] < -bound) continue;
            const double idwValue = withIdw ? values[c] : 0.0;
            if (withIdw && warnings && idwValue < -bound) WarnNoStation(r, c, kWarning);
            v = CellValue(r, c, idwValue);
        }
        // Scenario rows are compared with the plain coordinates, not the rotated ones used for the
        // station search.
        if (postProcess) v = onlyLimits ? ScaledAndLimited(v) : PostProcess(v, coordX[r][c], coordY[r][c], r, c);
        out[c] = v;
    }
}

// Value of one cell before post-processing. For methods 7, 8 and 9 the result grid is also the
// input: it holds the spline value or the grid read for this step, and InterpolateRow then writes
// over it. Those grids must therefore be filled anew before the rows run.
double meteointerpol::CellValue(int r, int c, double idwValue) const {
    const double x = coordX[r][c], y = coordY[r][c], z = elevation[r][c];
    switch (method) {
        case 2:
        case 10:
            return RegressionValue(x, y, z, r, c);
        case 3:
        case 11: {
            if (regression.a[1] < -bound) return idwValue;
            const double R = RegressionValue(x, y, z, r, c);
            // Falls back to the part that exists. With both present and idwFraction 0.25, R = 8
            // and an IDW value of 4 give 0.75 * 8 + 0.25 * 4 = 7.
            return idwValue < -bound ? R : (1 - idwFraction) * R + idwFraction * idwValue;
        }
        case 4:
            return ThiessenValue(0, nullptr, x, y);
        case 5:
            return Bilinear(0, methodX[r][c], methodY[r][c], r, c, nullptr);
        case 6:
            // The first file gives the value at height 0 and the second the change per unit of
            // height: 12 and -0.0065 at z = 1000 give 5.5.
            return Bilinear(0, methodX[r][c], methodY[r][c], r, c, nullptr) +
                   Bilinear(1, methodX[r][c], methodY[r][c], r, c, nullptr) * z;
        case 7:
            return result[r][c] != nodata
                       ? result[r][c]
                       : idw::Value<false>(packed, idwSettings, methodX[r][c], methodY[r][c], nullptr);
        case 9:
            return result[r][c];
        case 8:
            // Both surfaces are needed for the sum, so a gap in either one sends the cell to IDW.
            if (result[r][c] == nodata || second[r][c] == nodata)
                return idw::Value<false>(packed, idwSettings, methodX[r][c], methodY[r][c], nullptr);
            return result[r][c] + second[r][c] * z;
        case 12:
            // A rate of -9998 or less means that none is set; then the inversion height is not
            // passed on either, and both arguments are -9999.
            return fixedUpperLapseRate > -9998
                       ? ThiessenLapseRateValue(x, y, z, lapseRate, inversionHeight, fixedUpperLapseRate)
                       : ThiessenLapseRateValue(x, y, z, lapseRate, -9999, -9999);
        default:
            return idwValue;
    }
}

void meteointerpol::InterpolateRows(bool statisticsOn) {
    // Rows are independent: each writes only its own cells and scratch, so
    // the result is the same for any number of threads. A cell costs about
    // the same with 3 stations as with 8 (the writing of the cell, not the
    // stations, is most of it), so the count follows the cells alone.
    long cells = 0;
    // A row from column 5 to 14 counts 10 cells. An empty row must have last = first - 1 to count
    // none.
    for (int r = firstRow; r <= lastRow; ++r) cells += rowExtents[r].last - rowExtents[r].first + 1;
    const int threads = ThreadsFor(static_cast<double>(cells), threadcount::kStepCellsPerThread);
    // The boxes depend only on the cell coordinates, so they are built at the first step and kept.
    // The vector gets its full size before the parallel loop, where each thread writes only the
    // elements of its own rows.
    if ((method == 1 || method == 3 || method == 11) && rowBoxes.empty()) {
        rowBoxes.resize(static_cast<std::size_t>(lastRow - firstRow + 1));
#pragma omp parallel for num_threads(threads)
        for (int r = firstRow; r <= lastRow; ++r)
            if (rowExtents[r].first <= rowExtents[r].last)
                rowBoxes[static_cast<std::size_t>(r - firstRow)] =
                    idw::BoxOf(methodX[r], methodY[r], rowExtents[r].first, rowExtents[r].last);
    }
#pragma omp parallel num_threads(threads)
    {
        // The thread's scratch: the method's value of every cell of its
        // current row, each row writing the cells it then reads.
        std::vector<double> scratch(static_cast<std::size_t>(ncols) + 1);
#pragma omp for schedule(runtime)
        // The schedule is taken from the OpenMP runtime setting. No exception may leave this
        // parallel region, so steps that can throw, such as the date check and the reading of
        // grids, belong before it in Interpolate.
        for (int r = firstRow; r <= lastRow; ++r) {
            InterpolateRow(r, scratch.data());
            // The statistics take the row while it is at hand.
            if (statisticsOn) AddRowStatistics(r);
        }
    }
}

// Runs one step. Everything the rows share is prepared first by one thread: scenario data, packed
// stations, settings and the grids of methods 7 to 9. The parallel loop then only reads these
// shared data, and the statistics are stored after all rows are done.
void meteointerpol::Interpolate(const ModelDate& date) {
    CheckDate(date);
    currentDate = date;
    // The test for <= 1 also keeps a zero out of the remainder. With an interval of 6 and an
    // offset of 1, the messages appear at hours 5, 11, 17 and 23.
    if (!omp_in_parallel() &&
        (messageInterval <= 1 || (static_cast<std::int64_t>(timeOffsetHours) + date.hour) % messageInterval == 0)) {
        *log << std::setw(20) << objectName << " " << static_cast<long>(date.day) << "."
             << static_cast<long>(date.month) << "." << static_cast<long>(date.year) << " "
             << static_cast<long>(date.hour) << ". h ";
        if (scenarioUse == 1) *log << "using scenarios!";
        *log << "[end-entry]";
    }
    if (scenarioUse == 1) {
        if (scenarioMethod == 5 || scenarioMethod == 6)
            UpdateScenarioGrid(date.month);
        else
            UpdateScenarioRows(date);
    }
    // The region grid is looked up once, at the first step. A missing grid is remembered too and
    // means that every zone cell is computed.
    if (!regionLooked) {
        regionLooked = true;
        const int index = GetGridIndex(grids::kRegions, false);
        processRegions = index > 0 ? (*pool)[index].matrix : nullptr;
    }

    // The station values may have been changed since they were read (the
    // precipitation correction): the step works on the values as they are.
    if (files[0]) {
        StationFile& stations = *files[0];
        // Has to come before the calls of AllValuesEqual further down and in InterpolateRow, which
        // rely on this test of the current values.
        stations.UpdateAllValuesEqual();
        anyValidValue = false;
        // Takes the first station value not below -bound. If all values are equal, this one stands
        // for the whole grid.
        for (int i = 1; i <= stations.StationCount() && !anyValidValue; ++i)
            if (stations.Values()[i] >= -bound) {
                anyValidValue = true;
                firstValidValue = stations.Values()[i];
            }
        packed.Pack(stations.StationCount(), stationX[0].data(), stationY[0].data(), stations.Values(), bound);
        if (fileCount > 1)
            packedSecond.Pack(files[1]->StationCount(), stationX[1].data(), stationY[1].data(), files[1]->Values(),
                              bound);
        idwSettings =
            idw::MakeSettings(weightMode, idwWeight, anisotropyRatio < 1 ? anisotropyRatio : 1.0, maxDistance, missing);
    }

    if (method == 9) ReadListedGrid();
    // With equal station values InterpolateRow does not look at the spline surface, so the work is
    // saved.
    if ((method == 7 || method == 8) && files[0] && !files[0]->AllValuesEqual()) {
        SplineOnto(0, result);
        if (method == 8) SplineOnto(1, second);
    }

    // Without a regression no cell of methods 2 and 10 is written, nor
    // post-processed.
    postProcess = !((method == 2 || method == 10) && regression.a[1] < -bound);
    // The decision is made once for the whole step, so that the rows collected by the threads and
    // the final storing belong together.
    const bool statisticsOn = BeginStatistics();
    InterpolateRows(statisticsOn);
    if (statisticsOn) StoreStatistics(date);
}

// Value at any point instead of a cell, with the station values as they stand. The cell around the
// point is needed only for grids and for methods that ask for a row and column.
double meteointerpol::InterpolateAtPoint(double x, double y, double z, double* work) {
    // The point belongs to the current record, so the scenario rows are worked out for dataDate
    // and not for the date of the last step.
    if (scenarioUse == 1 && scenarioMethod != 5 && scenarioMethod != 6) UpdateScenarioRows(dataDate);
    double xr = x, yr = y;
    if (anisotropyRatio < 1 && x != nodata && y != nodata) Rotate(x, y, xr, yr);
    // Rows count from the top and columns from the left, both from 1. With 100 rows, a corner at 0
    // and cells of 50, the point x = 120, y = 120 lies in row 98 and column 3.
    int row = nrows - static_cast<int>((y - yll) / cellsize);
    int column = static_cast<int>((x - xll) / cellsize) + 1;
    // A point outside the grid takes the nearest border cell, so the grid accesses below stay
    // within rows 1..nrows and columns 1..ncols.
    row = row < 1 ? 1 : (row > nrows ? nrows : row);
    column = column < 1 ? 1 : (column > ncols ? ncols : column);
    auto idwAt = [&] { return anisotropyRatio < 1 ? IdwValueAnisotropic(0, work, xr, yr) : IdwValue(0, work, x, y); };
    double v = missing;
    switch (method) {
        case 2:
        case 10:
            v = RegressionValue(x, y, z, row, column);
            break;
        case 3:
        case 11: {
            const double i = idwAt();
            const double r = RegressionValue(x, y, z, row, column);
            // If only one part is valid it is taken alone; if neither is, the IDW value passes
            // through as the mark of a missing value.
            if (i >= -bound && r >= -bound)
                v = idwFraction * i + (1 - idwFraction) * r;
            else
                v = i >= -bound ? i : (r >= -bound ? r : i);
            break;
        }
        case 12:
            v = fixedUpperLapseRate > -9998
                    ? ThiessenLapseRateValue(x, y, z, lapseRate, inversionHeight, fixedUpperLapseRate)
                    : ThiessenLapseRateValue(x, y, z, lapseRate, -9999, -9999);
            break;
        case 1:
            v = idwAt();
            break;
        case 5:
            v = BilinearValue(xr, yr, 0, row, column, work);
            break;
        case 6:
            // The elevation grid is read only for rows of the own region; elsewhere the height
            // given by the caller is used.
            v = BilinearValue(xr, yr, 0, row, column, work) +
                BilinearValue(xr, yr, 1, row, column, work) *
                    (row >= firstRow && row <= lastRow ? elevation[row][column] : z);
            break;
        default:
            // Besides method 4, this also serves methods 7, 8 and 9, whose surfaces exist only on
            // the cells.
            v = ThiessenValue(0, work, x, y);
            break;
    }
    // A missing value is returned as it is: scaling, limits or a scenario could turn it into one
    // that looks valid.
    if (v < -bound) return v;
    double p = ScaledAndLimited(v);
    if (scenarioUse == 1) {
        const double s = ScenarioValue(x, y, row, column);
        p = (scenarioMethod == 1 || scenarioMethod == 6) ? p + s : p * s;
    }
    return p;
}
