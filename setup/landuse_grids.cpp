// The land-use parameter grids: made from the land-use table per land-use
// layer, with the state grids of the dynamic phenology, and filled for the
// start date of the run.
#include <cmath>
#include <string>

#include "defltuzr.h"
#include "diaglog.h"
#include "grid_catalogue.h"
#include "landuse_mask.h"
#include "model_error.h"

namespace {

using namespace landuse_mask;

// Appends the layer number to the stem, so stem "x" and layer 2 give "x2". The result is the key
// for the pool lookup, so a supplied grid is taken over only if it carries exactly this name.
std::string Layered(const char* stem, int layer) { return stem + std::to_string(layer); }

}  // namespace

// Looks the name up first and hands back an existing grid untouched with made = false, so supplied
// values survive. Otherwise it allocates a grid, enters it in the pool under that name and counts
// it. Callers that need a start value other than the allocator's must set it when made is true.
Matrix defaultini::TakeOrMakeParameterGrid(const std::string& name, bool& made) {
    const int present = GetGridIndex(name, false);
    made = present == 0;
    if (!made) return (*pool)[present].matrix;
    const int entry = pool->FirstFreeIndex();
    // One neighbour row is added on each side of the process's own rows, cut off at the grid's
    // edge: rows 5 to 8 of 10 give 4 to 9, rows 1 to 10 stay as they are. FillParameterLayer runs
    // over the same range.
    const int first = firstRow > 1 ? firstRow - 1 : 1;
    const int last = lastRow < nrows ? lastRow + 1 : nrows;
    Matrix m = matrix(first, last, 0, ncols, nrows);
    RegisterGrid(entry, name, m, nullptr, 0, name, 0, first, last);
    ++gridCount_;
    ++lu_.created;
    return m;
}

// Turns a cell value into its table record. Entry 0 of the table carries the number of records as
// its code, so valid positions run from 1 to that number; without a table the number is 0 and each
// value is refused.
landuseclass& defaultini::LanduseRecordAt(double position, int row, int column) const {
    const int count = landuseTable ? landuseTable[0].GetCode() : 0;
    // Written as a negated condition so that NaN, for which each comparison is false, is refused
    // as well. A value such as 2.5 fails because its truncation is 2.
    if (!(position >= 1 && position <= count && std::trunc(position) == position)) {
        *log << "FATAL: a land-use layer holds " << position << " at row " << row << ", column " << column
             << ", which is no position in the land use table (its codes have not been checked)[end-entry]";
        throw ModelError(31);
    }
    return landuseTable[static_cast<int>(position)];
}

// Works in a fixed order: scan the table to learn what is needed, take or make the grids, hand the
// state grids to the records, then fill layer by layer. The fill must come last, because the
// records compute their values from the state bound just before it.
void defaultini::generateMultiLayerParameterGrids(int layers) {
    *log << "1"
         << "[end-entry]";
    // Layers are counted from 1 and slot 0 is not a layer, so a list shorter than 2 holds none.
    if (landuseLayers_.size() < 2 || layers < 1) return;
    lu_ = LanduseParameterGrids{};
    lu_.layers = layers;

    const int count = landuseTable[0].GetCode();
    // The whole table is read before any grid is made: one record with a dynamic method is enough
    // to require the phenology grids, and the largest fixpoint count sets the depth of the stacks
    // for all records.
    for (int k = 1; k <= count; ++k) {
        landuseclass& record = landuseTable[k];
        const int method = record.GetMethod();
        if (record.GetNumberOfFixpoints() > lu_.largestFixpointCount)
            lu_.largestFixpointCount = record.GetNumberOfFixpoints();
        if (method >= 3 && method <= 6) lu_.phenology = true;
        // Methods 5 and 6 move their fixpoints cell by cell, so they need a day stack per layer; 3
        // and 4 get by with the single-value state grids.
        if (method == 5 || method == 6) lu_.cellFixpoints = true;
        // Sets the record's flag and places its start by the latest start day.
        record.DayOfYearState(startDate.day, startDate.month, startDate.year);
    }
    // With at most 5 fixpoints this gives 6 levels: level 0 for the threshold last reached and
    // levels 1 to 5 for the days.
    lu_.fixpointLevels = lu_.largestFixpointCount + 1;
    lu_.failedColumn.assign(static_cast<std::size_t>(nrows) + 1, 0);

    // Albedo is the one parameter grid that is not made here, so its absence ends the run before
    // any other grid has been allocated.
    const int albedoEntry = GetGridIndex(grids::kAlbedo, false);
    if (albedoEntry == 0) {
        *log << "FATAL: Albedo Grid not found for use within Landuse-Table.\n This grid must be read in as standard "
                "or variable grid (there, it can be created automatically)"
             << "[end-entry]";
        throw ModelError(12);
    }
    lu_.albedo = (*pool)[albedoEntry].matrix;
    if (pool->FirstFreeIndex() >= GridPool::kCapacity) {
        *log << "FATAL: no free grid found in memory (at position " << GridPool::kCapacity << ")\n"
             << "[end-entry]";
        throw ModelError(12);
    }

    bool made = false;
    // One grid serves all layers; FillParameterLayer writes it from layer 1 only.
    lu_.evaporationResistance = TakeOrMakeParameterGrid(grids::kEvaporationResistance, made);
    if (lu_.phenology) {
        lu_.temperatureSum = TakeOrMakeParameterGrid(grids::kTemperatureAverage, made);
        lu_.leafFallStart = TakeOrMakeParameterGrid(grids::kLeafFallStart, made);
        // Three cases follow: mean and stack both present are taken over, a mean without a stack
        // gets a new stack, and if neither exists both are made.
        const int weekly = GetGridIndex(grids::kTemperatureWeeklyMean, false);
        if (weekly > 0) {
            lu_.weeklyMean = (*pool)[weekly].matrix;
            lu_.weeklyStack = (*pool)[weekly].stack;
        }
        if (weekly == 0 || !lu_.weeklyStack) {
            // Written at each end of day as often as the daily sum asks.
            const int sumEntry = GetGridIndex(grids::kTemperatureAverage, false);
            const int writeCode = sumEntry > 0 ? (*pool)[sumEntry].whenCode : 0;
            const int entry = weekly > 0 ? weekly : pool->FirstFreeIndex();
            const std::string name = grids::kTemperatureWeeklyMean;
            Matrix m = weekly > 0 ? lu_.weeklyMean : matrix(1, nrows, 0, ncols, nrows);
            // Level 0 counts cool days for the leaf fall of method 6. Levels 1 to 7 hold the last
            // seven daily temperatures, the newest in level 1.
            Matrix3d stack = matrix3d(1, nrows, 0, ncols, 8, nrows);
            for (int r = 1; r <= nrows; ++r)
                for (int c = 0; c <= ncols; ++c) {
                    // Testing c >= 1 first keeps column 0 from being looked up in the zone grid;
                    // it gets 0. The zeros matter in the zones, since WeeklyMeanRow adds up all
                    // seven levels, even those no day has reached yet.
                    const double value = c >= 1 && zoneGrid[r][c] == nodata ? nodata : 0.0;
                    // A supplied mean keeps its values, as only its stack is new.
                    if (weekly == 0) m[r][c] = value;
                    for (int k = 0; k <= 7; ++k) stack[r][c][k] = value;
                }
            if (weekly > 0) {
                // A supplied mean without its stack starts the stack afresh.
                (*pool)[weekly].stack = stack;
                (*pool)[weekly].levels = 8;
            } else {
                RegisterGrid(entry, name, m, stack, 8, name, writeCode, 1, nrows);
                ++gridCount_;
                ++lu_.created;
            }
            lu_.weeklyMean = m;
            lu_.weeklyStack = stack;
        }
    }

    // Slot 0 stays null so that layer numbers index directly. Slots that are not filled later also
    // stay null, which is how FillParameterLayer knows that a grid does not exist.
    auto layerArray = [&](std::vector<Matrix>& v) { v.assign(static_cast<std::size_t>(layers) + 1, nullptr); };
    for (auto* v : {&lu_.rootDepth, &lu_.coverage, &lu_.leafArea, &lu_.canopyResistance, &lu_.interceptionResistance,
                    &lu_.roughness, &lu_.vegetationStart, &lu_.vegetationStop, &lu_.vegetationDuration, &lu_.forcingSum,
                    &lu_.phenologyStart, &lu_.chillingSum, &lu_.forcingThreshold})
        layerArray(*v);
    lu_.fixpointDays.assign(static_cast<std::size_t>(layers) + 1, nullptr);
    // Remembers which fixpoint stacks are new, so that the fill sets start days only in those and
    // leaves the days of a supplied stack alone.
    std::vector<char> fixpointsMade(static_cast<std::size_t>(layers) + 1, 0);

    for (int n = 1; n <= layers; ++n) {
        const std::size_t k = static_cast<std::size_t>(n);
        lu_.rootDepth[k] = TakeOrMakeParameterGrid(Layered(grids::kRootDepthPrefix, n), made);
        lu_.coverage[k] = TakeOrMakeParameterGrid(Layered(grids::kVegetationCoveragePrefix, n), made);
        lu_.leafArea[k] = TakeOrMakeParameterGrid(Layered(grids::kLeafAreaIndexPrefix, n), made);
        lu_.canopyResistance[k] = TakeOrMakeParameterGrid(Layered(grids::kCanopyResistancePrefix, n), made);
        lu_.interceptionResistance[k] = TakeOrMakeParameterGrid(Layered(grids::kInterceptionResistancePrefix, n), made);
        lu_.roughness[k] = TakeOrMakeParameterGrid(Layered(grids::kRoughnessLengthPrefix, n), made);
        lu_.vegetationStart[k] = TakeOrMakeParameterGrid(Layered(grids::kVegetationStartPrefix, n), made);
        lu_.vegetationStop[k] = TakeOrMakeParameterGrid(Layered(grids::kVegetationStopPrefix, n), made);
        lu_.vegetationDuration[k] = TakeOrMakeParameterGrid(Layered(grids::kVegetationDurationPrefix, n), made);
        if (!lu_.phenology) continue;
        lu_.forcingSum[k] = TakeOrMakeParameterGrid(Layered(grids::kForcingSumPrefix, n), made);
        lu_.phenologyStart[k] = TakeOrMakeParameterGrid(Layered(grids::kPhenologyStartPrefix, n), made);
        // A start day and a threshold that the run makes are not known yet:
        // the table gives them (a made grid holding 0 would say the season
        // had begun on day 0).
        if (made) FillMatrix(lu_.phenologyStart[k], -1.0);
        lu_.chillingSum[k] = TakeOrMakeParameterGrid(Layered(grids::kChillingSumPrefix, n), made);
        lu_.forcingThreshold[k] = TakeOrMakeParameterGrid(Layered(grids::kForcingThresholdPrefix, n), made);
        if (made) FillMatrix(lu_.forcingThreshold[k], -1.0);
        if (!lu_.cellFixpoints) continue;
        const std::string name = Layered(grids::kStartTimesPrefix, n);
        const int present = GetGridIndex(name, false);
        if (present > 0) {
            const GridPoolRecord& record = (*pool)[present];
            // A supplied stack may have more levels than needed but not fewer: with a largest
            // count of 5, a stack of 5 levels stops the run, since the day of the last fixpoint
            // would have no place.
            if (!record.stack || record.levels < lu_.fixpointLevels) {
                *log << "FATAL: the grid " << name << " holds " << (record.stack ? record.levels : 0)
                     << " levels per cell, but the fixpoint days of the land use table need " << lu_.fixpointLevels
                     << " (a stack of the largest number of fixpoints + 1 levels)[end-entry]";
                throw ModelError(24);
            }
            lu_.fixpointDays[k] = record.stack;
            continue;
        }
        const int entry = pool->FirstFreeIndex();
        Matrix m = matrix(1, nrows, 0, ncols, nrows);
        Matrix3d stack = matrix3d(1, nrows, 0, ncols, lu_.fixpointLevels, nrows);
        RegisterGrid(entry, name, m, stack, lu_.fixpointLevels, name, 3, 1, nrows);
        ++gridCount_;
        ++lu_.created;
        // Only a layer 1 stack made here is remembered; WriteEndStateStack finds its grid through
        // this entry.
        if (n == 1) lu_.fixpointDaysEntry1 = entry;
        lu_.fixpointDays[k] = stack;
        fixpointsMade[k] = 1;
    }

    // The records of the dynamic methods read the cells' state in place.
    for (int k = 1; k <= count; ++k) {
        landuseclass& record = landuseTable[k];
        if (record.GetMethod() < 3 || record.GetMethod() > 6) continue;
        // The records receive the address of the vector's storage, indexed by layer. Resizing one
        // of these vectors later would leave the records with stale pointers, so they must be
        // bound again after such a change.
        record.SetCellStartDayGrid(lu_.phenologyStart.data());
        record.SetCellPhenologyGrid(lu_.forcingThreshold.data());
        record.SetCellForcingSumGrid(lu_.forcingSum.data());
        record.SetCellFixpointDayTables(lu_.cellFixpoints ? lu_.fixpointDays.data() : nullptr,
                                        lu_.largestFixpointCount);
    }

    landuseGridsMade_ = true;
    for (int n = 1; n <= layers; ++n) FillParameterLayer(n, fixpointsMade[static_cast<std::size_t>(n)] != 0);
}

void defaultini::FillMatrix(Matrix m, double value) {
    for (int r = 1; r <= nrows; ++r)
        for (int c = 0; c <= ncols; ++c) m[r][c] = value;
}

// Gives one cell its start state. Negative values mean "not known" and are replaced, while values
// of 0 or more are kept, so a run can continue from supplied grids. The fixpoint days are written
// only into a stack made by this run.
void defaultini::InitialPhenologyState(landuseclass& record, int layer, int r, int c, int startDay,
                                       bool fixpointsMade) {
    const std::size_t k = static_cast<std::size_t>(layer);
    const int method = record.GetMethod();
    if (method == 3 || method == 4 || method == 6) {
        double& forcing = lu_.forcingSum[k][r][c];
        double& start = lu_.phenologyStart[k][r][c];
        double& chilling = lu_.chillingSum[k][r][c];
        double& threshold = lu_.forcingThreshold[k][r][c];
        if (forcing < 0) forcing = 0;
        if (start < 0) start = record.GetVegetationDayState();
        // A chilling sum of 0 or more also clears the record's flag. For methods 4 and 6 this
        // makes PhenologyRow use their own rules instead of the rule shared with method 3. The
        // flag belongs to the record, so one such cell switches it for all cells of that land use.
        if (chilling < 0)
            chilling = 0;
        else
            record.SetUpdatedFlag(0);
        // A starting value only: methods 4 and 6 later compute the threshold from the chilling
        // sum.
        if (threshold < 0) threshold = record.GetFStar();
    }
    if (!fixpointsMade || !lu_.fixpointDays[k]) return;
    double* p = lu_.fixpointDays[k][r][c];
    const int n = record.GetNumberOfFixpoints();
    const std::vector<int>& days = record.GetJulDays();
    const std::vector<double>& shift = record.GetAltDepArray();
    // The table days hold for a height of 400 and move with the distance from it. At 650 with a
    // shift of 0.025 the product is 6.25, so day 120 becomes 126; at 150 it becomes 114, as
    // truncation goes towards zero.
    const double h = elevationModel_[r][c];
    p[0] = 0;
    for (int i = 1; i <= n; ++i) {
        const std::size_t u = static_cast<std::size_t>(i);
        const double threshold = record.GetForcingThresholdUnchecked(i);
        // Under method 5 a fixpoint that has a threshold and lies after the start day waits as -1
        // until its forcing is reached. With start day 120, day 150 waits, while day 90 is dated
        // at once.
        if (method == 5 && threshold >= 0 && days[u] > startDay)
            p[i] = -1;
        else
            p[i] = days[u] + std::trunc((h - 400.0) * shift[u]);
        // The loop runs upwards, so level 0 ends with the threshold of the last fixpoint already
        // passed.
        if (method == 5 && days[u] <= startDay && threshold > 0) p[0] = threshold;
    }
    // Levels beyond the record's own count are marked, because the stack is as deep as the largest
    // record needs. PendingFixpoint stops at this mark.
    for (int i = n + 1; i <= lu_.largestFixpointCount; ++i) p[i] = nodata;
    p[lu_.fixpointLevels] = 0;
}

// Fills one layer for the start date. Cells outside the zones or the process's region, and cells
// with an empty layer, get nodata. The others get their phenology state, then the parameters
// chosen by the record's mask, then the limits.
void defaultini::FillParameterLayer(int layer, bool fixpointsMade) {
    const std::size_t k = static_cast<std::size_t>(layer);
    const Matrix landuse = landuseLayers_[k];
    const int d0 = landuseTable[0].DayOfYear(startDate.day, startDate.month, startDate.year);
    const std::int64_t day = startDate.day, month = startDate.month, year = startDate.year;
    const bool first = layer == 1;
    Matrix layerGrids[] = {lu_.rootDepth[k],
                           lu_.coverage[k],
                           lu_.leafArea[k],
                           lu_.canopyResistance[k],
                           lu_.interceptionResistance[k],
                           lu_.roughness[k],
                           lu_.vegetationStart[k],
                           lu_.vegetationStop[k],
                           lu_.vegetationDuration[k],
                           lu_.forcingSum[k],
                           lu_.phenologyStart[k],
                           lu_.chillingSum[k],
                           lu_.forcingThreshold[k]};
    const int rowFirst = firstRow > 1 ? firstRow - 1 : 1;
    const int rowLast = lastRow < nrows ? lastRow + 1 : nrows;
    for (int r = rowFirst; r <= rowLast; ++r) {
        const double* regions = regionGrid ? regionGrid[r] : nullptr;
        for (int c = 1; c <= ncols; ++c) {
            const bool outside = !(zoneGrid[r][c] > nodata) || (regions && regions[c] != processNumber);
            const bool empty = !outside && IsEmptyLanduseLayer(landuse[r][c], nodata);
            if (outside || empty) {
                for (Matrix m : layerGrids)
                    if (m) m[r][c] = nodata;
                // A supplied stack is left as it is even in these cells.
                if (lu_.fixpointDays[k] && fixpointsMade) {
                    double* p = lu_.fixpointDays[k][r][c];
                    p[0] = 0;
                    for (int i = 1; i <= lu_.largestFixpointCount; ++i) p[i] = nodata;
                    p[lu_.fixpointLevels] = 0;
                }
                if (first) {
                    lu_.evaporationResistance[r][c] = nodata;
                    // Albedo is blanked only where the cell lies inside but its first layer is
                    // empty; outside cells keep what the albedo grid held.
                    if (empty) lu_.albedo[r][c] = nodata;
                }
                continue;
            }
            landuseclass& record = LanduseRecordAt(landuse[r][c], r, c);
            const double h = elevationModel_[r][c];
            // Must come before the parameter calls below, as records with dynamic methods read the
            // cell's start day and fixpoints while computing them.
            InitialPhenologyState(record, layer, r, c, d0, fixpointsMade);
            const int mask = record.GetInternalParameterMask();
            DiagLog& l = *log;
            // A set bit means the table computes the value, a cleared bit leaves what the grid
            // holds. A mask of 192 (128 + 64), for example, computes only roughness and root
            // depth.
            if (mask & kMaskRootDepth) lu_.rootDepth[k][r][c] = record.GetRootDepthForJulianDay(l, d0, layer, r, c, h);
            if (mask & kMaskLeafArea) lu_.leafArea[k][r][c] = record.GetLAIForJulianDay(l, d0, layer, r, c, h);
            if (mask & kMaskCoverage) lu_.coverage[k][r][c] = record.GetVCFForJulianDay(l, d0, layer, r, c, h);
            if (mask & kMaskCanopy) lu_.canopyResistance[k][r][c] = record.GetRsc(l, day, month, year, layer, r, c, h);
            if (mask & kMaskInterception)
                lu_.interceptionResistance[k][r][c] = record.GetRsInterception(l, day, month, year, layer, r, c, h);
            if (mask & kMaskRoughness) lu_.roughness[k][r][c] = record.GetZ0ForJulianDay(l, d0, layer, r, c, h);
            double& start = lu_.vegetationStart[k][r][c];
            // A supplied start day above 0 is kept; 0 or less counts as missing. Duration and
            // stop, by contrast, are reset even in supplied grids.
            if (start <= 0) start = record.GetVegetationPeriodStartForJulianDay(l, d0, layer, r, c, h);
            lu_.vegetationDuration[k][r][c] = 0;
            lu_.vegetationStop[k][r][c] = -1;
            if (first) {
                if (mask & kMaskEvaporation)
                    lu_.evaporationResistance[r][c] = record.GetRsEvaporation(l, day, month, year, layer, r, c, h);
                if (mask & kMaskAlbedo) lu_.albedo[r][c] = record.GetAlbedo(l, day, month, year, layer, r, c, h);
                lu_.evaporationResistance[r][c] = AtLeast(lu_.evaporationResistance[r][c], 0.0);
            }
            // The limits hold for supplied values too.
            double& root = lu_.rootDepth[k][r][c];
            // Root depth and roughness are kept at 0.01 or more, the other values at 0 or more,
            // and coverage within 0 to 1, so 1.2 becomes 1.
            root = AtLeast(root, 0.01);
            double& cover = lu_.coverage[k][r][c];
            cover = cover < 0 ? 0 : cover > 1 ? 1 : cover;
            lu_.leafArea[k][r][c] = AtLeast(lu_.leafArea[k][r][c], 0.0);
            lu_.canopyResistance[k][r][c] = AtLeast(lu_.canopyResistance[k][r][c], 0.0);
            lu_.interceptionResistance[k][r][c] = AtLeast(lu_.interceptionResistance[k][r][c], 0.0);
            lu_.roughness[k][r][c] = AtLeast(lu_.roughness[k][r][c], 0.01);
        }
    }
    // Runs after the row loop so that the hook receives finished grids.
    for (Matrix m :
         {lu_.rootDepth[k], lu_.coverage[k], lu_.leafArea[k], lu_.canopyResistance[k], lu_.interceptionResistance[k]})
        ExchangeHook7(0, m);
    if (first) ExchangeHook7(0, lu_.evaporationResistance);
    ExchangeHook7(0, lu_.roughness[k]);
}

void defaultini::WriteEndStateStack() {
    // The fixpoint days of layer 1 as the run leaves them, for a later run.
    const int entry = lu_.fixpointDaysEntry1;
    // Nothing is written when layer 1 had no stack made by this run, or when the pool or the stack
    // is gone. The entry is tested first because it is then used as an index.
    if (entry <= 0 || !pool || !(*pool)[entry].stack) return;
    const GridPoolRecord& record = (*pool)[entry];
    // The suffix keeps the end state apart from the file named after the grid itself.
    WriteStack(record.fileName + "_End", record.stack, record.levels, writeAsciiGrids, writeDoubleGrids);
}
