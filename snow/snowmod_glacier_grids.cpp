// The dynamic glacier part of the snow model's construction: the lines of
// "[ice_firn]" beyond the static ones, the firn stack, the mass balances,
// the snow stores on the glacierized part and the glacier list.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "diaglog.h"
#include "grid_catalogue.h"
#include "model_error.h"
#include "snowmod.h"

namespace {

// Error code carried by the ModelError throws and the range checks below.
constexpr int kCodeGlacier = 80;
const char* const kFirnHead = "FATAL: \n------------- Fatal Error: -------------\n";
const char* const kFirnText =
    "Could not read the three parameters firn_levels (int),\nfirn_base (double), and deltafirnper100m (double)  \n"
    "for dynamic glacier modelling ";

// The whitespace-separated words of the next line that is not blank.
std::vector<std::string> NextLineWords(ControlFileStream& file) {
    std::string line;
    while (file.ReadLine(line)) {
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string w; in >> w;) words.push_back(w);
        if (!words.empty()) return words;
    }
    // At the end of the file the list is empty, so the word readers below fail at index 0 and the
    // caller raises its own fatal message.
    return {};
}

// Word i as a number (its numeric prefix, as the positional readers take
// it); false when there is no such word, it starts with no number or the
// number is not finite.
bool WordAsDouble(const std::vector<std::string>& words, std::size_t i, double& value) {
    if (i >= words.size()) return false;
    char* end = nullptr;
    const double v = std::strtod(words[i].c_str(), &end);
    if (end == words[i].c_str() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// Like WordAsDouble, takes the leading number and leaves value untouched on failure. Since strtol
// stops at the first character that is no digit, "3.7" gives 3 and "1e3" gives 1.
bool WordAsInt(const std::vector<std::string>& words, std::size_t i, int& value) {
    if (i >= words.size()) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // reject a good number. Both range tests are needed: with a 64-bit long, 3000000000 converts
    // without ERANGE and fails on INT_MAX, while with a 32-bit long only ERANGE shows the
    // overflow.
    errno = 0;
    const long v = std::strtol(words[i].c_str(), &end, 10);
    if (end == words[i].c_str() || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

// February has 29 days here, so 29 February counts as an existing date. A month outside 1 to 12
// gives 0, which makes every day of it invalid for the caller.
int DaysOfMonth(int month) {
    static const int days[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month >= 1 && month <= 12 ? days[month] : 0;
}

}  // namespace

// Reads by position: the order of the calls is the order of the lines in the control file, so
// adding, dropping or moving a call shifts what all later calls read. Lines with several values
// are split into words, and words beyond the expected ones are ignored.
void schneemodellklasse::ReadDynamicGlacierLines() {
    ReadStatisticsLine(snowOnIceStats, "name of the qSnowOnGlac-statistic-file for ");
    ReadControlValue(g.readGrids, "read grid parameter for glacier model ");
    // Lines 25 to 27 each hold their values: a short line would otherwise
    // take the next line's numbers and shift every value after it.
    std::vector<std::string> w = NextLineWords(controlFile);
    // The values go straight into g, so after a failure the earlier ones may already be set; the
    // throw keeps them from being used by the lines below.
    if (!WordAsInt(w, 0, g.firnLevels) || !WordAsDouble(w, 1, g.firnBase) || !WordAsDouble(w, 2, g.deltaFirnPer100m)) {
        *log << kFirnHead << kFirnText << "[end-entry]";
        throw ModelError(kCodeGlacier);
    }
    // The candidate search shares firn over the levels: at least one.
    if (g.firnLevels < 1) {
        *log << kFirnHead << kFirnText << "\nfirn_levels must be at least 1. Here: " << g.firnLevels << "[end-entry]";
        throw ModelError(kCodeGlacier);
    }
    w = NextLineWords(controlFile);
    // The month comes first: "9 30" is 30 September. The values are not range-checked here; an
    // impossible date such as month 2, day 30 is accepted and shows up as a warning in
    // WarnIfEvaluationDateNeverComes.
    if (!WordAsInt(w, 0, g.GMBEvalMonth) || !WordAsInt(w, 1, g.GMBEvalDay)) {
        *log << kFirnHead << "Could not read the two parameters GMBEvalDay (int 1...31)\n"
             << "and GMBEvalMonth (int 1..12) for dynamic glacier modelling [end-entry]";
        throw ModelError(kCodeGlacier);
    }
    w = NextLineWords(controlFile);
    if (!WordAsDouble(w, 0, g.VAscaling) || !WordAsDouble(w, 1, g.VAexponent) || !WordAsInt(w, 2, g.numElevBands) ||
        !WordAsInt(w, 3, g.extraWeightFactorBand0)) {
        *log << kFirnHead
             << "Could not read the four parameters VAscaling, VAexponent, numElevBands and "
                "extraWeightFactorBand0\n"
             << "for Volume-Area-Relation in dynamic glacier modelling [end-entry]";
        throw ModelError(kCodeGlacier);
    }
    // Values that would make areas infinite or NaN, or weights negative.
    CheckRange(g.VAscaling > 0, "VAscaling of [ice_firn] must be above 0. Here: ", g.VAscaling, kCodeGlacier);
    CheckRange(g.VAexponent != 0, "VAexponent of [ice_firn] must not be 0. Here: ", g.VAexponent, kCodeGlacier);
    // Zero is allowed; only a negative weight stops the run.
    CheckRange(g.extraWeightFactorBand0 >= 0,
               "extraWeightFactorBand0 of [ice_firn] must not be negative. Here: ", g.extraWeightFactorBand0,
               kCodeGlacier);

    // From here on the lines name outputs and state grids. The names and write codes kept in the
    // GridLine members are used later, when SetUpDynamicGlacierGrids publishes the grids or reads
    // them back.
    ReadGridLine(firnStackGrid, "name of the firn stack for ", "write code for the firn stack in ");
    ReadStatisticsLine(firnWEStats, "name of the firn-statistic-file for ");
    ReadGridLine(massBalanceGrid, "name of the glacier mass balance grid for ",
                 "write code for glacier mass balance grid in ");
    ReadGridLine(oldMassBalanceGrid, "name of the glacier mass balance grid (old reference) for ",
                 "write code for glacier mass balance grid (old reference) in ");
    ReadStatisticsLine(massBalanceStats, "name of the glacier mass balance statistics file (1) for ");
    ReadStatisticsLine(massBalanceGlacierStats, "name of the glacier mass balance statistics file (2) for ");
    ReadControlValue(g.debrisFactor, "global debris scaling factor (requirede when using a debris_on_glaciers grid) ");
    ReadStatisticsLine(withoutGlaciersStats, "name of the sow statistics for snow on glacier for ");
    struct Line {
        GridLine* line;
        const char* name;
        const char* code;
    };
    // The array order is the line order in the control file. The two temperature lines are read
    // whatever the snow method, although their grids are set up for energy balance methods only,
    // so the file layout does not depend on the method.
    const Line lines[] = {
        {&solidOnGlacierGrid, "name of the snow storage grid (solid fraction of WE, glacierized fraction of cell) for ",
         "write code for snow storage grid (solid fraction of WE, glacierized fraction of cell) in "},
        {&liquidOnGlacierGrid,
         "name of the snow storage grid (liquid fraction of WE, glacierized fraction of cell) for ",
         "write code for snow storage grid (liquid fraction of WE, glacierized fraction of cell) in "},
        {&totalOnGlacierGrid, "name of the snow storage grid (total on glacierized fraction of cell) for ",
         "write code for snow storage grid (total on glacierized fraction of cell) in "},
        {&meltOnGlacierGrid, "name of the snow snow melt grid (incl. rain, total on glacierized fraction of cell) for ",
         "write code for snow melt grid (incl. rain, total on glacierized fraction of cell) in "},
        {&surfTempOnGlacierGrid,
         "name of the snow surface temperature grid (incl. rain, total on glacierized fraction of cell) for ",
         "write code for snow surface temperature  (incl. rain, total on glacierized fraction of cell) in "},
        {&snowTempOnGlacierGrid,
         "name of the snow temperature grid (incl. rain, total on glacierized fraction of cell) for ",
         "write code for snow temperature grid (incl. rain, total on glacierized fraction of cell) in "},
        {&evaporationOnGlacierGrid,
         "name of the snow evaporation grid (incl. rain, total on glacierized fraction of cell) for ",
         "write code for snow evaporation grid (incl. rain, total on glacierized fraction of cell) in "}};
    for (const Line& l : lines) ReadGridLine(*l.line, l.name, l.code);
}

// Reports a date or time step with which the evaluation cannot happen; it does not stop the run.
// Hourly steps from hour 0 without offset reach at most 23 + 60/60 = 24, which is not above
// 24.001, so the warning appears. Started at hour 1, the stamps reach 24 and 24 + 1 = 25 passes.
void schneemodellklasse::WarnIfEvaluationDateNeverComes() {
    // The step evaluates when month and day match and hour + (dt + o)/60
    // exceeds 24.001 (o, the time offset in hours, added to minutes as it
    // stands). The stamps of the run follow from the start hour and the
    // interval: from hour 0 on they run 0..23, otherwise up to 24.
    const double stepHours = timeStep / 60;
    const double h0 = static_cast<double>(startDate.hour);
    double highest = h0;
    if (stepHours > 0) {
        // Starts below every hour so that the stamps visited decide the maximum; the start hour
        // itself stands only when there is no positive step.
        highest = -1;
        // With a step of whole minutes the stamps repeat after at most 1440 steps, the minutes of
        // a day, so this loop meets each hour value the run can have.
        for (int k = 0; k < 1440; ++k) {
            double h = std::fmod(h0 + k * stepHours, 24.0);
            // fmod turns midnight into 0, but a run not started at hour 0 stamps it 24. Started at
            // hour 6 with hourly steps, k = 18 gives 24, then 0, then 24 again.
            if (h <= 0 && h0 != 0) h = 24;
            highest = std::max(highest, h);
        }
    }
    const bool dateExists = g.GMBEvalDay >= 1 && g.GMBEvalDay <= DaysOfMonth(g.GMBEvalMonth);
    const bool hourComes = highest + (timeStep + timeOffsetHours) / 60 > 24.001;
    if (dateExists && hourComes) return;
    *log << "WARNING: the glacier mass balance of " << objectName << " is evaluated on day " << g.GMBEvalDay
         << " of month " << g.GMBEvalMonth << " in the step whose hour + (time interval + time offset)/60 exceeds "
         << "24.001; with steps of " << timeStep << " minutes stamped from hour " << h0 << " and a time offset of "
         << timeOffsetHours << " that step never comes, so the dynamic glaciers never change[end-entry]";
}

// Needs the glacier fractions, codes, elevations and sub-basins in place. The firn must be set up,
// by either branch, before the glacier list and the bands, because both look at gl.firnWE to find
// firn-free cells.
void schneemodellklasse::SetUpDynamicGlacierGrids() {
    const Matrix sub = subbasinGrid;
    // Only the value 1 resumes from stored grids; any other value is a cold start.
    if (g.readGrids == 1) {
        ReadGlacierStateGrids();
    } else {
        ColdFirnStack();
        gl.massBalance = Publish(grids::kGlacierMassBalance, massBalanceGrid, GridStore::Init::Zones, sub);
        gl.oldMassBalance = Publish(grids::kOldGlacierMassBalance, oldMassBalanceGrid, GridStore::Init::Zones, sub);
        gl.solid = Publish(grids::kSolidSnowOnGlacier, solidOnGlacierGrid, GridStore::Init::Zones, sub);
        gl.liquid = Publish(grids::kLiquidSnowOnGlacier, liquidOnGlacierGrid, GridStore::Init::Zones, sub);
        gl.total = Publish(grids::kTotalSnowOnGlacier, totalOnGlacierGrid, GridStore::Init::Zones, sub);
        // For other methods neither temperature grid is set, here or when reading, so code using
        // them has to depend on the same test.
        if (IsEnergyBalanceMethod(p.method)) {
            gl.surfTemp =
                Publish(grids::kSnowSurfaceTemperatureOnGlacier, surfTempOnGlacierGrid, GridStore::Init::Zones, sub);
            gl.snowTemp = Publish(grids::kSnowTemperatureOnGlacier, snowTempOnGlacierGrid, GridStore::Init::Zones, sub);
        }
    }
    // The old state needs grids of its own, copied cell by cell: TakeCandidate later writes into
    // in.glacier and in.glacierCodes, and a shared matrix would change along with them.
    for (Matrix* copy : {&gl.cellsOld, &gl.codesOld}) {
        const Matrix source = copy == &gl.cellsOld ? in.glacier : in.glacierCodes;
        *copy = store.Make(nrows, ncols, nodata);
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c) (*copy)[r][c] = source[r][c];
    }
    // No control line describes these two grids, so they get fixed names and write code 0.
    Register(grids::kGlacierizedCellsOld, "GlacierizedCellsOld", gl.cellsOld, 0);
    Register(grids::kGlacierCodesOld, "GlacierCodesOld", gl.codesOld, 0);
    // Melt and evaporation are set up anew in both kinds of start; ReadGlacierStateGrids does not
    // read them.
    gl.melt = Publish(grids::kSnowMeltOnGlacier, meltOnGlacierGrid, GridStore::Init::Zones, sub);
    gl.evaporation = Publish(grids::kSnowEvaporationOnGlacier, evaporationOnGlacierGrid, GridStore::Init::Zones, sub);

    BuildGlacierList();
    for (glacierclass& glacier : glaciers) {
        // The steps build on each other: the area is raised to the minimum first, the volume
        // follows from it, and the old volume and old area follow from that volume. Each glacier
        // thus starts with equal old and present volumes.
        if (glacier.Area() <= glacierclass::kMinimumArea) glacier.SetArea(glacierclass::kMinimumArea);
        glacier.AreaToVolume();
        glacier.SetOldVolume(glacier.Volume());
        glacier.OldVolumeToOldArea();
        // The bands must exist before FillElevationBands can assign cells to them.
        glacier.CreateElevationBands();
    }
    // A negative code means all glaciers.
    FillElevationBands(-1);
}

// Builds the firn from elevation alone. Every level gets the full amount, not a share, so the
// total grows with the number of levels. With base 2800, factor 0.5 and three levels, a cell at
// 3000 gets (3000 - 2800) * 0.5 = 100 per level and 300 in level 0.
void schneemodellklasse::ColdFirnStack() {
    const int levels = g.firnLevels;
    // Kept for ReleaseGlaciers, which must free the stack with the row count it was allocated
    // with.
    firnStackRows = nrows;
    gl.firnStack = matrix3d(1, nrows, 1, ncols, levels, nrows);
    gl.firnWE = store.Make(nrows, ncols, nodata);
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c) {
            double* level = gl.firnStack[r][c];
            // The negated comparison also catches NaN and a negative nodata value. For such cells
            // gl.firnWE keeps the nodata it was made with, which sets them apart from glacier
            // cells with zero firn.
            if (subbasinGrid[r][c] == nodata || !(in.glacier[r][c] > 0)) {
                // One entry more than there are levels, because index 0 holds the sum.
                std::fill(level, level + levels + 1, nodata);
                continue;
            }
            // deltafirnper100m multiplies the metres above the base as it
            // stands.
            const double each = std::max(0.0, (in.elevation[r][c] - g.firnBase) * g.deltaFirnPer100m);
            double sum = 0;
            for (int k = 1; k <= levels; ++k) {
                level[k] = each;
                sum += each;
            }
            // Level 0 and gl.firnWE hold the same total; TakeCandidate keeps them equal when it
            // changes a cell's firn.
            level[0] = sum;
            gl.firnWE[r][c] = sum;
        }
    RegisterFirnStack(levels);
}

// Used by both kinds of start once gl.firnStack exists. The stack is registered together with a
// two-dimensional scratch grid, and its entry index is kept both in the list of registered grids
// and in gl.firnStackEntry.
void schneemodellklasse::RegisterFirnStack(int levels) {
    firnStackScratch = store.Make(nrows, ncols, nodata);
    const int index = FreeEntry();
    RegisterGrid(index, firnStackGrid.name, firnStackScratch, gl.firnStack, levels, grids::kFirnStack,
                 firnStackGrid.code, 1, nrows);
    registered.push_back(index);
    gl.firnStackEntry = index;
}

// Resumes from stored grids. The number of firn levels comes from the stack file and replaces the
// one in the control file.
void schneemodellklasse::ReadGlacierStateGrids() {
    firnStackRows = nrows;
    const int levels = ReadStack(firnStackGrid.name, gl.firnStack, true);
    if (levels < 1) {
        *log << kFirnHead << "the firn stack " << firnStackGrid.name << " of " << objectName << " has " << levels
             << " levels; firn_levels must be at least 1[end-entry]";
        throw ModelError(kCodeGlacier);
    }
    // TakeCandidate divides by g.firnLevels and writes that many levels, so this must match the
    // stack just read; a larger value from the control file would write past the end of a cell's
    // levels.
    g.firnLevels = levels;
    gl.firnWE = store.Make(nrows, ncols, nodata);
    // The total is taken from level 0 of the file as it stands and is not summed again from the
    // levels.
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c) gl.firnWE[r][c] = gl.firnStack[r][c][0];
    RegisterFirnStack(levels);

    // Reads a grid from the file named in its control line and registers it under that same name
    // with the line's write code. The fallback is handed to ReadGrid, and fill is 1 unless the
    // caller passes another value.
    auto read = [this](const std::string& internalName, const GridLine& line, double fallback, int fill = 1) {
        Matrix m = store.Make(nrows, ncols, nodata);
        ReadGrid(line.name, m, fill, false, true, fill == 1, true, false, fallback);
        Register(internalName, line.name, m, line.code);
        return m;
    };
    // The balances keep their holes, so that each fills the other's.
    gl.massBalance = read(grids::kGlacierMassBalance, massBalanceGrid, 0.0, 0);
    gl.oldMassBalance = read(grids::kOldGlacierMassBalance, oldMassBalanceGrid, 0.0, 0);
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c) {
            double& now = gl.massBalance[r][c];
            double& old = gl.oldMassBalance[r][c];
            // With now missing and old at -350, both end at -350, and the reverse holds for the
            // next line. A cell missing in both stays nodata.
            if (now == nodata && old != nodata) now = old;
            if (old == nodata && now != nodata) old = now;
        }
    gl.solid = read(grids::kSolidSnowOnGlacier, solidOnGlacierGrid, 0.0);
    gl.liquid = read(grids::kLiquidSnowOnGlacier, liquidOnGlacierGrid, 0.0);
    gl.total = read(grids::kTotalSnowOnGlacier, totalOnGlacierGrid, 0.0);
    // Same condition as in the cold start; here the fallback is 273.16, not the 0 of the snow
    // stores.
    if (IsEnergyBalanceMethod(p.method)) {
        gl.surfTemp = read(grids::kSnowSurfaceTemperatureOnGlacier, surfTempOnGlacierGrid, 273.16);
        gl.snowTemp = read(grids::kSnowTemperatureOnGlacier, snowTempOnGlacierGrid, 273.16);
    }
}

// Clears the list and the map together, since the map holds positions in the list. The firn stack
// has to be freed before gl is reset, because the reset drops the pointer to it. The null test
// lets this run when no stack was set up, or a second time.
void schneemodellklasse::ReleaseGlaciers() {
    glaciers.clear();
    glacierMap.clear();
    if (gl.firnStack) free_matrix3d(gl.firnStack, 1, firnStackRows);
    gl = OnGlacier{};
    // The scratch grid came from store, so only the reference to it is dropped here.
    firnStackScratch = nullptr;
}
