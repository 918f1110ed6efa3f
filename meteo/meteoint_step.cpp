// One interpolation step: the date check, the step message, the scenario
// data, the parallel loop over the rows of the region and the statistics.
#include <omp.h>

#include <algorithm>
#include <iomanip>
#include <vector>

#include "diaglog.h"
#include "meteoint.h"

namespace {

constexpr int kCodeDate = 52;
constexpr long kPairsPerThread = 50000;
constexpr int kDaysPerMonth[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

}  // namespace

void meteointerpol::CheckDate(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) const {
    if (hour == dataDate.hour && day == dataDate.day && month == dataDate.month && year == dataDate.year) return;
    *log << "FATAL: -----------------------------------------------------------------------------\n"
            "error in date columns of "
         << objectName << "\n\nfirst Meteo data set (this is the set from which data is get:\n"
         << static_cast<long>(day) << "." << static_cast<long>(month) << "." << static_cast<long>(year) << " "
         << static_cast<long>(hour) << ". h\n\nbut in " << objectName << ":\n"
         << static_cast<long>(dataDate.day) << "." << static_cast<long>(dataDate.month) << "."
         << static_cast<long>(dataDate.year) << " " << static_cast<long>(dataDate.hour)
         << ". h\n\n-----------------------------------------------------------------------------\n[end-entry]";
    throw kCodeDate;
}

void meteointerpol::UpdateScenarioRows(std::int64_t day, std::int64_t month) {
    if (month < 1 || month > 12) return;
    const int m = static_cast<int>(month);
    const double d = static_cast<double>(day);
    // v(k): the value of month k, columns 3 (January) to 14 (December).
    for (int row = 1; row <= scenarioCount; ++row) {
        std::array<double, 16>& v = scenarioRows[static_cast<std::size_t>(row)];
        auto value = [&](int k) { return v[static_cast<std::size_t>(k + 2)]; };
        if (d < 16) {
            const int p = m == 1 ? 12 : m - 1;
            const double dp = kDaysPerMonth[p];
            v[15] = value(m) * (dp - 16 + d) / dp + value(p) * (16 - d) / dp;
        } else {
            const int q = m == 12 ? 1 : m + 1;
            const double dm = kDaysPerMonth[m];
            v[15] = value(q) * (d - 15) / dm + value(m) * (dm - d + 15) / dm;
        }
    }
}

void meteointerpol::UpdateScenarioGrid(std::int64_t month) {
    int m = static_cast<int>(month);
    if (m > 12) m = (m - 1) % 12 + 1;
    if (m < 1 || m == scenarioGridMonth) return;
    scenarioGridMonth = m;
    if (!scenarioGridBuffer.empty()) ReleaseGrid(scenarioGridIndex);
    scenarioGridBuffer.Allocate(firstRow, lastRow, ncols, nrows, nodata);
    scenarioGrid = scenarioGridBuffer.get();
    const std::string& name = scenarioGridNames[static_cast<std::size_t>(m)];
    ReadGrid(name, scenarioGrid, 0, false, true, false, false, false, 0.0);
    RegisterGrid(scenarioGridIndex, name, scenarioGrid, nullptr, 1, "scenariogrid_" + objectName, 0, firstRow,
                 lastRow);
}

double meteointerpol::ScenarioValue(double x, double y, int row, int column) const {
    if (scenarioMethod == 5 || scenarioMethod == 6) return scenarioGrid ? scenarioGrid[row][column] : 0.0;
    if (scenarioCount < 1) return 0.0;
    double best = 1e15;
    double value = 0;
    for (int i = 1; i <= scenarioCount; ++i) {
        const std::array<double, 16>& v = scenarioRows[static_cast<std::size_t>(i)];
        const double d = (v[1] - x) * (v[1] - x) + (v[2] - y) * (v[2] - y);
        if (d <= best) {
            best = d;
            value = v[15];
        }
    }
    return value;
}

double meteointerpol::PostProcess(double v, double x, double y, int r, int c) const {
    v = ScaledAndLimited(v);
    if (scenarioUse == 1) {
        const double s = ScenarioValue(x, y, r, c);
        v = (scenarioMethod == 1 || scenarioMethod == 6) ? v + s : v * s;
    }
    if (scalingGrid) v *= scalingGrid[r][c];
    return v;
}

void meteointerpol::InterpolateRow(int r, double* values) {
    const double* zone = zoneGrid[r];
    const double* region = processRegions ? processRegions[r] : nullptr;
    double* out = result[r];
    const int first = rowExtents[r].first;
    const int last = rowExtents[r].last;
    const bool allEqual = files[0]->AllValuesEqual();
    const bool onlyLimits = scenarioUse != 1 && !scalingGrid;
    if (!allEqual) idw::Row(packed, idwSettings, methodX[r], methodY[r], first, last, values);
    for (int c = first; c <= last; ++c) {
        if (zone[c] == nodata || (region && region[c] != processNumber)) {
            out[c] = nodata;
            continue;
        }
        double v;
        if (allEqual) {
            // One value for every cell; without any the cell keeps its value.
            if (!anyValidValue) continue;
            v = firstValidValue;
        } else {
            v = values[c];
            if (warnings && v < -bound) {
#pragma omp critical
                *log << "WARNING:  at x=" << methodX[r][c] << ", y=" << methodY[r][c] << " "
                     << "no station within the specified search radius![end-entry]";
            }
        }
        if (postProcess) v = onlyLimits ? ScaledAndLimited(v) : PostProcess(v, coordX[r][c], coordY[r][c], r, c);
        out[c] = v;
    }
}

void meteointerpol::InterpolateRows() {
    const int n = files[0]->StationCount();
    // A thread pays off only for enough cell-station pairs: a small grid
    // takes fewer threads than the environment allows (a thread waking up
    // for a few microseconds of work costs more than it gives). Rows are
    // independent: each writes only its own cells and scratch, so the result
    // is the same for any number of threads.
    long cells = 0;
    for (int r = firstRow; r <= lastRow; ++r) cells += rowExtents[r].last - rowExtents[r].first + 1;
    const long byWork = cells * (n + 1) / kPairsPerThread;
    const int threads = static_cast<int>(std::max(1L, std::min<long>(omp_get_max_threads(), byWork)));
#pragma omp parallel for schedule(runtime) num_threads(threads)
    for (int r = firstRow; r <= lastRow; ++r) {
        // The row's scratch: the method's value of every cell of the row.
        std::vector<double> scratch(static_cast<std::size_t>(ncols) + 1);
        InterpolateRow(r, scratch.data());
    }
}

void meteointerpol::Interpolate(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
    CheckDate(hour, day, month, year);
    currentDate = ModelDate{year, month, day, hour};
    if (!omp_in_parallel() &&
        (messageInterval <= 1 || (static_cast<std::int64_t>(timeOffsetHours) + hour) % messageInterval == 0)) {
        *log << std::setw(20) << objectName << " " << static_cast<long>(day) << "." << static_cast<long>(month)
             << "." << static_cast<long>(year) << " " << static_cast<long>(hour) << ". h ";
        if (scenarioUse == 1) *log << "using scenarios!";
        *log << "[end-entry]";
    }
    if (scenarioUse == 1) {
        if (scenarioMethod == 5 || scenarioMethod == 6)
            UpdateScenarioGrid(month);
        else
            UpdateScenarioRows(day, month);
    }
    if (!regionLooked) {
        regionLooked = true;
        const int index = GetGridIndex("MPIRegions", false);
        processRegions = index > 0 ? (*pool)[index].matrix : nullptr;
    }

    // The station values may have been changed since they were read (the
    // precipitation correction): the step works on the values as they are.
    StationFile& stations = *files[0];
    stations.UpdateAllValuesEqual();
    anyValidValue = false;
    for (int i = 1; i <= stations.StationCount() && !anyValidValue; ++i)
        if (stations.Values()[i] >= -bound) {
            anyValidValue = true;
            firstValidValue = stations.Values()[i];
        }
    packed.Pack(stations.StationCount(), stationX[0].data(), stationY[0].data(), stations.Values(), bound);
    idwSettings = idw::MakeSettings(weightMode, idwWeight, anisotropyRatio < 1 ? anisotropyRatio : 1.0,
                                    maxDistance, missing);

    postProcess = true;
    InterpolateRows();
    StoreStatistics(hour, day, month, year);
}

double meteointerpol::InterpolateAtPoint(double x, double y, double z, double* work) {
    (void)z;
    if (scenarioUse == 1 && scenarioMethod != 5 && scenarioMethod != 6)
        UpdateScenarioRows(dataDate.day, dataDate.month);
    double xr = x, yr = y;
    if (anisotropyRatio < 1 && x != nodata && y != nodata) Rotate(x, y, xr, yr);
    int row = nrows - static_cast<int>((y - yll) / cellsize);
    int column = static_cast<int>((x - xll) / cellsize) + 1;
    row = row < 1 ? 1 : (row > nrows ? nrows : row);
    column = column < 1 ? 1 : (column > ncols ? ncols : column);
    const double v = anisotropyRatio < 1 ? IdwValueAnisotropic(0, work, xr, yr) : IdwValue(0, work, x, y);
    if (v < -bound) return v;
    double p = ScaledAndLimited(v);
    if (scenarioUse == 1) {
        const double s = ScenarioValue(x, y, row, column);
        p = (scenarioMethod == 1 || scenarioMethod == 6) ? p + s : p * s;
    }
    return p;
}

void meteointerpol::ComputeElevationRegression(int /*mode*/) {}
