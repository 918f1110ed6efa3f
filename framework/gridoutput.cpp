// Output of result grids by write code: the grid itself (every step, dated,
// per day, month, year, at the end), period sums and means, running minimum
// and maximum, and vegetation-period sums and means.
#include <algorithm>
#include <cstdio>
#include <utility>

#include "grid_catalogue.h"
#include "gridoutput_names.h"
#include "modelobject.h"
#include "thread_count.h"

namespace gridoutput {

// The search for the '.' starts behind the last '/', so a dot in a directory name does not cut the
// path. The base is shortened before the suffix is added, which keeps the suffix whole:
// "out/snowdepth.grd" with maxBase 4 and ".sum" gives "out/snow.sum".
std::string WithSuffix(const std::string& name, const std::string& suffix, std::size_t maxBase) {
    const std::size_t slash = name.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    std::size_t length = name.find('.', start);
    length = (length == std::string::npos ? name.size() : length) - start;
    if (length > maxBase) length = maxBase;
    return name.substr(0, start) + name.substr(start, length) + suffix;
}

// For year 2003, month 5, day 7, hour 12, the name "out/snowdepth.grd" becomes
// "out/snowdepth_20030507.012" with counter 0 and "out/snowdepth_20030507.012_002" with counter 2.
std::string DatedName(const std::string& name, const ModelDate& date, std::int64_t counter, std::size_t maxBase) {
    char suffix[96];
    if (counter > 0)
        std::snprintf(suffix, sizeof suffix, "_%04ld%02ld%02ld.%03ld_%.03ld", static_cast<long>(date.year),
                      static_cast<long>(date.month), static_cast<long>(date.day), static_cast<long>(date.hour),
                      static_cast<long>(counter));
    else
        std::snprintf(suffix, sizeof suffix, "_%04ld%02ld%02ld.%03ld", static_cast<long>(date.year),
                      static_cast<long>(date.month), static_cast<long>(date.day), static_cast<long>(date.hour));
    return WithSuffix(name, suffix, maxBase);
}

}  // namespace gridoutput

namespace {

constexpr double kCellsPerThread = threadcount::kStepCellsPerThread;

// A month or year can only end together with a day; the end of the run is independent of the other
// three.
struct DueDates {
    bool endOfRun;
    bool endOfDay;
    bool endOfMonth;
    bool endOfYear;
};

// A day ends on the step whose hour plus the offset is exactly 24: hour 24 with offset 0, hour 23
// with offset 1. The offset loses its fraction first, so 0.5 counts as 0. If no step falls on that
// hour, neither the day nor its month or year is reported as ended.
DueDates DatesOf(const ModelDate& d, double timeOffsetHours, std::int64_t endKey) {
    const std::int64_t wholeOffsetHours = static_cast<std::int64_t>(timeOffsetHours);
    DueDates due{};
    due.endOfRun = DateKey(d) >= endKey;
    due.endOfDay = wholeOffsetHours + d.hour == 24;
    due.endOfMonth = due.endOfDay && d.day == gridoutput::DaysInMonth(d.month, d.year);
    due.endOfYear = due.endOfDay && d.day == 31 && d.month == 12;
    return due;
}

// Whether cell c of a row takes part in a grid's output: in the zones and,
// with a region row, in this process's region.
inline bool TakesPart(const double* zoneRow, const double* regionRow, int c, double noValue, double ownRegion) {
    // A null row lifts its restriction. The zone value has to lie above nodata, not merely differ
    // from it.
    return (!zoneRow || zoneRow[c] > noValue) && (!regionRow || regionRow[c] == ownRegion);
}

// Cells first..last of a row into its period sums.
void AddToPeriodSums(const double* __restrict grid, double* __restrict sum, int first, int last) {
    // Both ends are included and no cell is tested, so the caller may pass only runs in which
    // every cell takes part. __restrict promises that the two rows do not overlap, which lets the
    // loop be vectorised.
    for (int c = first; c <= last; ++c) sum[c] += grid[c];
}

// Text of a number with at least `digits` digits, as "%0*ld" gives it.
std::string Digits(std::int64_t value, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*ld", digits, static_cast<long>(value));
    return text;
}

}  // namespace

// Gives the cells that take part as runs of neighbouring columns, built once per combination of
// zone grid, region grid and row extents. The lookup compares pointers, not values, so the result
// holds only while the contents behind them stay as they were. It covers rows 1 to nrows, so grids
// with different row ranges can share one entry.
const modelobject::PeriodSumCells& modelobject::PeriodCellsOf(Matrix zone, Matrix region) {
    for (const PeriodSumCells& known : periodSumCells_)
        if (known.zone == zone && known.region == region && known.extents == rowExtents) return known;
    PeriodSumCells made;
    made.zone = zone;
    made.region = region;
    made.extents = rowExtents;
    // Entry 0 is unused and entry nrows + 1 closes the last row, so the runs of row r are always
    // those from rowAt[r] up to, but not including, rowAt[r + 1]. If columns 2, 3 and 5 of row 1
    // take part, its runs are 2..3 and 5..5, with rowAt[1] = 0 and rowAt[2] = 2.
    made.rowAt.assign(static_cast<std::size_t>(nrows) + 2, 0);
    const double noValue = nodata;
    const double ownRegion = processNumber;
    for (int r = 1; r <= nrows; ++r) {
        made.rowAt[static_cast<std::size_t>(r)] = made.runs.size();
        const RowExtent e = rowExtents ? rowExtents[r] : RowExtent{1, ncols};
        const int last = std::min(e.last, ncols);
        const double* zoneRow = zone ? zone[r] : nullptr;
        const double* regionRow = region ? region[r] : nullptr;
        for (int c = std::max(e.first, 1); c <= last; ++c) {
            if (!TakesPart(zoneRow, regionRow, c, noValue, ownRegion)) continue;
            // A run may grow only if it began in this row. Without the test against rowStart, a
            // run ending at column 4 of the row above would swallow column 5 of this one.
            const std::size_t rowStart = made.rowAt[static_cast<std::size_t>(r)];
            if (made.runs.size() > rowStart && made.runs.back().last == c - 1)
                made.runs.back().last = c;
            else
                made.runs.push_back(PeriodSumCells::Run{c, c});
        }
    }
    made.rowAt[static_cast<std::size_t>(nrows) + 1] = made.runs.size();
    periodSumCells_.push_back(std::move(made));
    return periodSumCells_.back();
}

// Runs the output of one grid for one step: accumulate first, then write what is due, then restart
// what was closed. All processes accumulate, divide and reset; only process 0 writes files. A
// record without any output code or without a matrix is left untouched.
void modelobject::HandleGridOutput(int index, int regionFlag, bool suppressPeriodOutput) {
    if (!pool || index < 1 || index > GridPool::kCapacity) return;
    GridPoolRecord& rec = (*pool)[index];
    const bool anyDigit = rec.whenCode != 0 || rec.periodCode != 0 || rec.minimumFlag != 0 || rec.maximumFlag != 0 ||
                          rec.vegetationCode != 0;
    if (!anyDigit || !rec.matrix) return;

    // Looked up again on each call until found, then kept in the member; an index of 0 or less
    // leaves it null.
    if (!regionGrid) {
        const int i = GetGridIndex(grids::kRegions, false);
        if (i > 0) regionGrid = (*pool)[i].matrix;
    }
    if (!regionHelper) {
        const int i = GetGridIndex(grids::kRegionHelper, false);
        if (i > 0) regionHelper = (*pool)[i].matrix;
    }

    rec.stepCount += 1;

    // A cell takes part when it lies in the zones and, with the region flag,
    // in this process's region. Until the region grids exist (a grid written
    // at its registration) a one-process run has no other region to exclude.
    const Matrix zone = zoneGrid ? zoneGrid : (*pool)[grids::kZoneGridEntry].matrix;
    // Without the flag the region test drops out and every cell in the zones takes part.
    const Matrix region = regionFlag != 0 ? regionGrid : nullptr;
    const double ownRegion = processNumber;
    const double noValue = nodata;  // a local: the cell writes cannot change it
    // The record's rows are narrowed to 1..nrows, so a firstRow of 0 starts at row 1 and a lastRow
    // of 0 leaves nothing to visit.
    const int rowFirst = static_cast<int>(std::max<std::int64_t>(1, rec.firstRow));
    const int rowLast = static_cast<int>(std::min<std::int64_t>(nrows, rec.lastRow));
    const int columns = ncols;
    const RowExtent* const extents = rowExtents;
    // Every cell on its own, so the rows run in parallel.
    const int threads = ThreadsFor(static_cast<double>(rowLast - rowFirst + 1) * columns, kCellsPerThread);
    // Calls visit for every cell within the row extents, including those that do not take part;
    // the visitor decides what happens to them. Calls come from several threads at once, so a
    // visitor may write only to its own cell and must not count or sum in a shared variable.
    auto forEachCell = [&](auto&& visit) {
#pragma omp parallel for schedule(static) num_threads(threads)
        for (int r = rowFirst; r <= rowLast; ++r) {
            const RowExtent e = extents ? extents[r] : RowExtent{1, columns};
            const int last = std::min(e.last, columns);
            const double* zoneRow = zone ? zone[r] : nullptr;
            const double* regionRow = region ? region[r] : nullptr;
            for (int c = std::max(e.first, 1); c <= last; ++c)
                visit(r, c, TakesPart(zoneRow, regionRow, c, noValue, ownRegion));
        }
    };
    const Matrix grid = rec.matrix;

    const bool periodOrExtremes = rec.periodCode != 0 || rec.minimumFlag != 0 || rec.maximumFlag != 0;
    // For a stack, the sums and extremes follow a single level: 1, or 0 when levels is below 1. It
    // has to be copied into the grid before the blocks below read it.
    if (rec.stack && periodOrExtremes) {
        const int level = rec.levels >= 1 ? 1 : 0;
        forEachCell([&](int r, int c, bool part) {
            if (part) grid[r][c] = rec.stack[r][c][level];
        });
    }

    if (rec.periodCode != 0 && rec.sumMatrix) {
        // Every step: a cell that takes part adds its value, any other
        // between them is nodata.
        const Matrix sum = rec.sumMatrix;
        // Fetched ahead of the parallel loop because the call may append to the shared list.
        const PeriodSumCells& cells = PeriodCellsOf(zone, region);
#pragma omp parallel for schedule(static) num_threads(threads)
        for (int r = rowFirst; r <= rowLast; ++r) {
            const RowExtent e = extents ? extents[r] : RowExtent{1, columns};
            const int first = std::max(e.first, 1), last = std::min(e.last, columns);
            double* sumRow = sum[r];
            // c is the next column not yet handled. With an extent of 1..6 and one run 2..3,
            // column 1 is set to nodata, 2 and 3 are added to, and 4 to 6 are set to nodata after
            // the last run.
            int c = first;
            for (std::size_t k = cells.rowAt[static_cast<std::size_t>(r)];
                 k < cells.rowAt[static_cast<std::size_t>(r) + 1]; ++k) {
                const PeriodSumCells::Run run = cells.runs[k];
                for (; c < run.first; ++c) sumRow[c] = noValue;
                AddToPeriodSums(grid[r], sumRow, run.first, run.last);
                c = run.last + 1;
            }
            for (; c <= last; ++c) sumRow[c] = noValue;
        }
    }

    const Matrix minimum = rec.minimumFlag ? rec.minMatrix : nullptr;
    const Matrix maximum = rec.maximumFlag ? rec.maxMatrix : nullptr;
    if (minimum || maximum) {
        // The first step takes the values over without comparing; otherwise a 0 standing in the
        // matrix would remain the minimum of a grid that stays positive. It also sets the cells
        // outside to nodata, which later steps leave alone. extremesStarted is not cleared here,
        // so the extremes run on across days, months and years.
        if (!rec.extremesStarted) {
            forEachCell([&](int r, int c, bool part) {
                const double v = part ? grid[r][c] : noValue;
                if (minimum) minimum[r][c] = v;
                if (maximum) maximum[r][c] = v;
            });
            rec.extremesStarted = 1;
        } else {
            forEachCell([&](int r, int c, bool part) {
                if (!part) return;
                const double v = grid[r][c];
                if (minimum && v < minimum[r][c]) minimum[r][c] = v;
                if (maximum && v > maximum[r][c]) maximum[r][c] = v;
            });
        }
    }

    const ModelDate& date = currentDate;
    const DueDates due = DatesOf(date, timeOffsetHours, endKey);
    const bool writer = processNumber == 0;

    if (rec.vegetationCode != 0 && rec.vegetationSumMatrix) {
        if (!rec.vegetationStart) {
            // The layer is the text between "_Layer_" (7 characters) and the next dot:
            // "flow_Layer_2.grd" gives "2". A name without the marker uses layer "1". The three
            // grids are looked up only while vegetationStart is null.
            std::string layer = "1";
            const std::size_t p = rec.outputName.find("_Layer_");
            if (p != std::string::npos) {
                const std::size_t start = p + 7;
                const std::size_t dot = rec.outputName.find('.', start);
                layer = rec.outputName.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            }
            rec.vegetationStart = (*pool)[NeedGrid(grids::kVegetationStartPrefix + layer)].matrix;
            rec.vegetationStop = (*pool)[NeedGrid(grids::kVegetationStopPrefix + layer)].matrix;
            rec.vegetationDuration = (*pool)[NeedGrid(grids::kVegetationDurationPrefix + layer)].matrix;
        }
        const Matrix vegSum = rec.vegetationSumMatrix;
        const Matrix start = rec.vegetationStart;
        const Matrix stop = rec.vegetationStop;
        forEachCell([&](int r, int c, bool part) {
            // A cell adds only while its start is 0 or more and its stop is not above 0: start 120
            // with stop 0 adds, start 120 with stop 280 no longer does. Nodata values are skipped
            // because they would spoil the sum.
            if (part && start[r][c] >= 0 && stop[r][c] <= 0 && grid[r][c] != noValue) vegSum[r][c] += grid[r][c];
        });
        // Writing comes before the reset below, so when both flags are set in one step the
        // finished sums reach the file before they are cleared. Each flag is cleared once served.
        if (rec.vegetationWriteFlag == 1) {
            rec.vegetationWriteFlag = 0;
            if (rec.vegetationCode == 2) {
                // No vegetation period at a cell: its mean is not defined.
                const Matrix duration = rec.vegetationDuration;
                forEachCell([&](int r, int c, bool part) {
                    if (!part) return;
                    // Divided in place: from here until the reset the matrix holds means, not
                    // sums.
                    vegSum[r][c] = duration[r][c] != 0 ? vegSum[r][c] / duration[r][c] : noValue;
                });
            }
            if (writer) {
                const char* kind = rec.vegetationCode == 2 ? "_vegper.mit" : "_vegper.sum";
                WriteGridMasked(gridoutput::WithSuffix(rec.vegetationOutputName, "_" + Digits(date.year, 4) + kind),
                                vegSum, writeAsciiGrids, writeDoubleGrids);
            }
        }
        if (rec.vegetationResetFlag == 1) {
            forEachCell([&](int r, int c, bool part) { vegSum[r][c] = part ? 0.0 : noValue; });
            rec.vegetationResetFlag = 0;
        }
    }

    // Codes 1, 2 and 8 are due on every call, 3 at the end of the run, 4 and 5 daily, 6 monthly, 7
    // yearly; any other code writes no grid. Codes 1, 3 and 4 use the plain name, so each write
    // replaces the last, while 2, 5, 6 and 7 get a dated name.
    bool gridDue = false;
    switch (rec.whenCode) {
        case 1:
        case 2:
        case 8:
            gridDue = true;
            break;
        case 3:
            gridDue = due.endOfRun;
            break;
        case 4:
        case 5:
            gridDue = due.endOfDay;
            break;
        case 6:
            gridDue = due.endOfMonth;
            break;
        case 7:
            gridDue = due.endOfYear;
            break;
        default:
            break;
    }
    if (gridDue) {
        std::string name;
        switch (rec.whenCode) {
            case 2:
            case 5:
            case 6:
            case 7: {
                const bool sameDate = date.year == rec.lastDatedWrite.year && date.month == rec.lastDatedWrite.month &&
                                      date.day == rec.lastDatedWrite.day && date.hour == rec.lastDatedWrite.hour;
                // A repeated write for the same year, month, day and hour would overwrite the
                // earlier file, so it gets the next number: no number, then _001, then _002. A new
                // date starts again at 0.
                rec.datedNameCounter = sameDate ? rec.datedNameCounter + 1 : 0;
                rec.lastDatedWrite = date;
                name = gridoutput::DatedName(rec.outputName, date, rec.datedNameCounter);
                break;
            }
            case 8:
                name = rec.outputName + ".filled";
                break;
            default:
                name = rec.outputName;
                break;
        }
        if (writer) WriteGrid(name, grid, writeAsciiGrids, writeDoubleGrids);
    }
    // These codes have written under dated or ".filled" names, so the final state is also stored
    // under the plain name. Codes 1 and 3 have already put it there in this same call.
    const bool plainAtEnd = rec.whenCode == 2 || (rec.whenCode >= 5 && rec.whenCode <= 8);
    if (due.endOfRun && plainAtEnd && writer) WriteGrid(rec.outputName, grid, writeAsciiGrids, writeDoubleGrids);

    // By now the step has already entered the sums and extremes; suppression only holds back the
    // files below and the division and reset of the period sums.
    if (suppressPeriodOutput) return;

    if (due.endOfRun && writer) {
        if (minimum)
            WriteGridMasked(gridoutput::WithSuffix(rec.minOutputName, ".min"), minimum, writeAsciiGrids,
                            writeDoubleGrids);
        if (maximum)
            WriteGridMasked(gridoutput::WithSuffix(rec.maxOutputName, ".max"), maximum, writeAsciiGrids,
                            writeDoubleGrids);
    }

    // Codes 1 to 4 are sums and 5 to 8 are means over the same four periods, so code 6 is the
    // yearly mean. Code 9 still accumulates above but neither writes nor resets here.
    if (rec.periodCode == 0 || rec.periodCode == 9 || !rec.sumMatrix) return;
    const bool mean = rec.periodCode >= 5;
    const int period = mean ? rec.periodCode - 4 : rec.periodCode;  // 1 run, 2 year, 3 month, 4 day
    // The suffix doubles as the due flag: it stays empty unless the period ends on this step. For
    // year 2003, month 5, day 7 a mean gets "_0300.mit" for the year, "_0305.mit" for the month
    // and "_0305.07m" for the day.
    std::string suffix;
    const std::int64_t yy = date.year % 100;
    switch (period) {
        case 1:
            if (due.endOfRun) suffix = mean ? ".mit" : ".sum";
            break;
        case 2:
            if (due.endOfYear) suffix = "_" + Digits(yy, 2) + (mean ? "00.mit" : "00.sum");
            break;
        case 3:
            if (due.endOfMonth) suffix = "_" + Digits(yy, 2) + Digits(date.month, 2) + (mean ? ".mit" : ".sum");
            break;
        case 4:
            if (due.endOfDay)
                suffix = "_" + Digits(yy, 2) + Digits(date.month, 2) + "." + Digits(date.day, 2) + (mean ? "m" : "s");
            break;
        default:
            break;
    }
    if (suffix.empty()) return;

    const Matrix sum = rec.sumMatrix;
    if (mean) {
        const double steps = rec.stepCount;
        // Cells outside are skipped so that their nodata survives: -9999 divided by 30 steps would
        // give -333.3, which would pass for a value.
        forEachCell([&](int r, int c, bool part) {
            if (part) sum[r][c] /= steps;
        });
    }
    if (writer)
        WriteGridMasked(gridoutput::WithSuffix(rec.sumOutputName, suffix), sum, writeAsciiGrids, writeDoubleGrids);
    // The count is raised at the start of each call, so 0 here makes the next step the first of
    // the new period. Count and sums must restart together, or the next mean would have the wrong
    // divisor.
    rec.stepCount = 0;
    forEachCell([&](int r, int c, bool part) {
        if (part) sum[r][c] = 0.0;
    });
}

// Writes a whole stack with all its levels, where HandleGridOutput handles a single grid. There is
// no case for codes 6 to 8, so such a stack is written only at the end of the run.
void modelobject::WriteGridOutput(int index) {
    if (!pool || index < 1 || index > GridPool::kCapacity) return;
    GridPoolRecord& rec = (*pool)[index];
    if ((rec.whenCode == 0 && rec.periodCode == 0) || !rec.stack) return;

    const ModelDate& date = currentDate;
    const DueDates due = DatesOf(date, timeOffsetHours, endKey);
    bool stackDue = false;
    switch (rec.whenCode) {
        case 1:
        case 2:
            stackDue = true;
            break;
        case 3:
            stackDue = due.endOfRun;
            break;
        case 4:
        case 5:
            stackDue = due.endOfDay;
            break;
        default:
            break;
    }
    // Returning here means that only process 0 moves the dated-name counter of a stack.
    if (processNumber != 0) return;
    // Remains empty when nothing is due, so the comparison at the end lets the final write
    // through. With code 1 it equals fileName by then and the second write is left out.
    std::string written;
    if (stackDue) {
        if (rec.whenCode == 2 || rec.whenCode == 5) {
            const bool sameDate = date.year == rec.lastDatedWrite.year && date.month == rec.lastDatedWrite.month &&
                                  date.day == rec.lastDatedWrite.day && date.hour == rec.lastDatedWrite.hour;
            rec.datedNameCounter = sameDate ? rec.datedNameCounter + 1 : 0;
            rec.lastDatedWrite = date;
            // Dated stack names keep at most four characters of the base.
            written = gridoutput::DatedName(rec.fileName, date, rec.datedNameCounter, 4);
        } else {
            written = rec.fileName;
        }
        WriteStack(written, rec.stack, rec.levels, writeAsciiGrids, writeDoubleGrids);
    }
    // The last state of a stack also stands under its plain name at the end
    // of the run, but is not written twice under the same name.
    if (due.endOfRun && rec.whenCode >= 1 && rec.whenCode <= 8 && written != rec.fileName)
        WriteStack(rec.fileName, rec.stack, rec.levels, writeAsciiGrids, writeDoubleGrids);
}
