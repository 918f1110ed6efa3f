// Construction of the snow model: "[snow_model]" line by line, then the
// glacier and permafrost parts, the inputs and the published grids.
#include <cmath>
#include <limits>

#include "buildline.h"
#include "constructor_error.h"
#include "diaglog.h"
#include "grid_catalogue.h"
#include "model_error.h"
#include "multilayer_table.h"
#include "one_based.h"
#include "snowmod.h"
#include "zonalstatistic.h"

namespace {

// Error code for a snow method outside 1 to 14.
constexpr int kCodeControl = 17;

}  // namespace

// The two try blocks have different tasks. In the outer handler the members are already destroyed,
// so cleaning up must happen in the inner one. The destructor does not run for an object whose
// constructor throws, and a constructor's function try block always ends with an exception, so the
// caller never gets a half-built model.
schneemodellklasse::schneemodellklasse(int& error, DiagLog& diagLog, const std::string& moduleName,
                                       const ModelContext& context) try
    : teilmodellklasse(diagLog, moduleName, context, 1, true) {
    error = 0;
    // A parameter of 0 switches the model off. Nothing is built then, which is why the public
    // methods below test the parameter before they touch a member.
    if (flowControlParameter == 0) return;
    try {
        Construct(context);
    } catch (...) {
        // Nothing of a half-built model may stay in the pool.
        ReleaseOwned();
        // Passes the original exception on to the outer handler, which reports it through error.
        throw;
    }
} catch (...) {
    HandOnConstructorError(error);
}

// The firn stack is the one array not held by the grid store.
schneemodellklasse::~schneemodellklasse() { ReleaseGlaciers(); }

// The steps depend on each other: names and method are read before tables and grids are made, the
// glacier part decides which melt grids follow, and BindInputs supplies the slope that the slide
// grids need.
void schneemodellklasse::Construct(const ModelContext& context) {
    LogBuildLine(*log, "snowmod", __DATE__, __TIME__);
    stateWriter = context.stateWriter;
    in.elevation = (*pool)[grids::kElevationModelEntry].matrix;
    ReadZoneGrid(subbasinGrid, subbasinTable, subbasinIndex, subbasins, largestSubbasinCode);
    if (const int i = GetGridIndex(grids::kRegions, false)) regionGrid = (*pool)[i].matrix;
    if (const int i = GetGridIndex(grids::kRegionHelper, false)) regionHelper = (*pool)[i].matrix;
    // Without a table, or with a first entry whose Code is below 1, a single layer is assumed. The
    // count itself comes from entry 1, not from entry 0.
    layers = multilayerTable && multilayerTable[0].Code >= 1 ? multilayerTable[1].LayerCount : 1;

    ReadSnowSection();
    // Closed here and not in ReadSnowSection, which returns early for methods below 5. The glacier
    // and permafrost parts open the same file again for their own sections.
    CloseSection();

    CreateSnowTables(context);

    // Split into centre and half span like the glacier coefficients: limits of 1 and 3 give a mean
    // of 2 and an amplitude of 1.
    rmfMean = (p.RMFMIN + p.RMFMAX) / 2;
    rmfAmplitude = (p.RMFMAX - p.RMFMIN) / 2;
    in.albedo = (*pool)[NeedGrid(grids::kAlbedo)].matrix;
    if (const int i = GetGridIndex(grids::kSnowEvaporation, false)) in.snowEvaporation = (*pool)[i].matrix;
    // One entry more than there are layers, because layers count from 1. Each layer needs its own
    // land use grid.
    in.landuse.assign(static_cast<std::size_t>(layers) + 1, nullptr);
    const OneBased<Matrix> landuseLayers = PastSlotZero(in.landuse);
    for (int n = 1; n <= layers; ++n)
        landuseLayers[n] = (*pool)[NeedGrid(grids::kLandusePrefix + std::to_string(n))].matrix;

    // Either grid is enough to switch the glacier part on. Which one is really needed follows from
    // the method number in "[ice_firn]".
    if (GetGridIndex(grids::kIceFirn, false) != 0 || GetGridIndex(grids::kGlacierizedCells, false) != 0)
        SetUpGlacierPart(context);

    BindInputs();
    SetUpStateGrids();
    if (IsSlideMethod(p.method)) SetUpSlideGrids();
    // The two fractions are kept among the inputs, although the model makes and publishes these
    // grids itself.
    in.snowFraction = Publish(grids::kSnowFraction, snowGrid, GridStore::Init::Zones);
    in.rainFraction = Publish(grids::kRainFraction, rainGrid, GridStore::Init::Zones);
    out.outflow = Publish(grids::kSnowcoverOutflow, outflowGrid, GridStore::Init::Zones);
    out.meltOnly = Publish(grids::kMeltFromSnowcover, meltOnlyGrid, GridStore::Init::Zones);
    if (glacierOn) {
        // Laid out over the subbasin grid, as the glacier tables are, and not over the model's own
        // zones.
        out.meltFirn = Publish(grids::kMeltFromFirn, firnGrid, GridStore::Init::Zones, subbasinGrid);
        out.meltIce = Publish(grids::kMeltFromIce, iceGrid, GridStore::Init::Zones, subbasinGrid);
        if (g.method > 10) SetUpDynamicGlacierGrids();
    }

    // Both grids are required to start the permafrost part; with one alone it stays off without a
    // message.
    if (GetGridIndex(grids::kThawCoefficient, false) != 0 && GetGridIndex(grids::kThawDepth, false) != 0)
        SetUpPermafrost(context);

    // The message is logged as an error, but construction goes on. With T0 at 1 and T0R at 0.5
    // both end at 1, since T0R is raised and T0 is kept.
    if (p.T0 > p.T0R) {
        *log << "ERROR: \n-----------------------------------------------------------------------\n"
             << "   T0R (threshold temperature rain/snow) < T0 (threshold temperature snow melt)  \n"
             << "   because these thresholds are contradicting each other, T0R was set to T0!                    \n"
             << "-----------------------------------------------------------------------[end-entry]";
        p.T0R = p.T0;
    }
    // First of two stages: SetSubbasinGlacierOutflowTarget later sets the state to 1, when the
    // outflow table has been handed over.
    SetInitialized(0);
}

// Reads the name first and the code second, the order in which they stand in the control file.
void schneemodellklasse::ReadGridLine(GridLine& line, const std::string& nameLabel, const std::string& codeLabel) {
    ReadControlValue(line.name, nameLabel);
    ReadControlValue(line.code, codeLabel);
}

void schneemodellklasse::ReadGridAndStatistics(GridLine& grid, StatisticsLine& statistics, const char* nameLabel,
                                               const char* codeLabel, const char* statisticsLabel) {
    ReadGridLine(grid, nameLabel, codeLabel);
    ReadStatisticsLine(statistics, statisticsLabel);
}

// Name and code stand on one line, and what follows them is dropped, so a remark there cannot be
// taken for the next value. The target is filled after the checks and therefore keeps its old
// content if one of them fails.
void schneemodellklasse::ReadStatisticsLine(StatisticsLine& line, const std::string& label) {
    std::string name;
    int code = 0;
    if (!controlFile.ReadToken(name) || !controlFile.ReadInteger(code)) ControlFileError(label, objectName);
    if (name.size() > kMaxPathLength) ControlFileError(label, objectName);
    controlFile.DropRestOfLine();
    line.name = name;
    line.code = code;
}

// Callers pass the condition for a good value, not for a bad one. Comparisons with NaN are false,
// so a NaN parameter is refused too.
void schneemodellklasse::CheckRange(bool ok, const std::string& text, double value, int code) {
    if (ok) return;
    *log << "FATAL: " << text << value << "[end-entry]";
    throw ModelError(code);
}

// Reads the section strictly in sequence. Methods 1 to 4 end after the storage grids; from 5 on
// the lines for temperatures, slides and long wave corrections must follow.
void schneemodellklasse::ReadSnowSection() {
    ReadControlValue(p.method, "method for ");
    // Every other number would select no melt at all.
    if (p.method < 1 || p.method > 14) {
        *log << "FATAL: the snow method of " << objectName << " must be 1 to 14, not " << p.method << "[end-entry]";
        throw ModelError(kCodeControl);
    }
    // Lines are counted from the section header, the common head included.
    const std::string section = "[" + objectName + "]";
    constexpr double kNoLimit = std::numeric_limits<double>::max();
    ReadControlValue(p.transzone, "transzone for ");
    RequireRange(p.transzone, 0, kNoLimit, "transzone for ", section, 4, "at least 0");
    ReadControlValue(p.T0R, "T0R for ");
    ReadControlValue(p.T0, "T0 for ");
    ReadControlValue(p.CWH, "CWH for ");
    RequireRange(p.CWH, 0, 1, "CWH for ", section, 7, "from 0 to 1");
    ReadControlValue(p.CRFR, "CRFR for ");
    ReadControlValue(p.C0, "C0 for ");
    RequireRange(p.C0, 0, kNoLimit, "C0 for ", section, 9, "at least 0");
    ReadControlValue(p.C1, "C1 for ");
    ReadControlValue(p.C2, "C2 for ");
    ReadControlValue(p.z0, "z0 for ");
    ReadControlValue(p.RMFMIN, "RMFMIN for ");
    ReadControlValue(p.RMFMAX, "RMFMAX for ");
    ReadControlValue(p.ALBsnow_min, "ALBsnow_min for ");
    RequireRange(p.ALBsnow_min, 0, 1, "ALBsnow_min for ", section, 15, "from 0 to 1");
    ReadControlValue(p.ALBsnow_max, "ALBsnow_max for ");
    // The lower bound is the value just read, so the minimum has to come first in the file. After
    // this check the maximum cannot lie below it.
    RequireRange(p.ALBsnow_max, p.ALBsnow_min, 1, "ALBsnow_max for ", section, 16, "from ALBsnow_min (line 15) to 1");
    ReadGridAndStatistics(rainGrid, rainStats, "Name of the rain-grid for ", "Writegrid of rain-grid for ",
                          "Name of the rain statistics for ");
    ReadGridAndStatistics(snowGrid, snowStats, "Name of the snow grid for ", "Writegrid of the snow grid for ",
                          "Name of the snow statistics for ");
    ReadGridAndStatistics(snowDaysGrid, snowDaysStats, "Name of the snowdays grid for ",
                          "Writegrid of the snowdays grid for ", "Name of the snowdays statistics for ");
    ReadGridAndStatistics(snowAgeGrid, snowAgeStats, "Name of the snow age grid for ",
                          "Writegrid of the snow age grid for ", "Name of the snow age statistics for ");
    ReadStatisticsLine(albedoStats, "name of the albedo statistics for ");
    ReadGridAndStatistics(outflowGrid, outflowStats, "Name of the snow outflow grid for ",
                          "Writegrid of the snow outflow grid for ", "Name of the snow outflow statistics for ");
    ReadGridAndStatistics(meltOnlyGrid, meltOnlyStats, "Name of the snow melt only outflow grid for ",
                          "Writegrid of the snow melt only outflow grid for ",
                          "Name of the snow melt only outflow statistics for ");
    ReadGridLine(solidGrid, "Name of the snow storage grids for ", "Writegrid of the snow storage grids for ");
    // The statistics read together with the liquid grid belong to the total storage and feed
    // tab.storage. Neither the solid nor the total grid has a statistics line of its own.
    ReadGridAndStatistics(liquidGrid, storageStats, "Name of the liquid storage grids for ",
                          "Writegrid of the liquid storage grids for ",
                          "Name of the total snow storage statistics for ");
    ReadGridLine(totalGrid, "name of the total snow storage grid for ",
                 "Writegrid of the total snow storage grid for ");
    // With 1 SetUpStateGrids reads the starting state from files; any other value starts without
    // them.
    ReadControlValue(p.readGrids, "readgrid forr storage grids for ");
    if (p.method < 5) return;

    std::string line;
    const bool read = controlFile.ReadLine(line);
    // A line with fewer than two characters is refused: one character gives 2 < 3, two give 3 < 3,
    // which is false.
    if (!read || line.size() + 1 < 3) {
        *log << "FATAL: cannot read additional parameters for snow model methods 5 to 11 from " << controlFileName
             << "[end-entry]";
        throw ModelError(404);
    }
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first != std::string::npos) {
        // Cuts out the first word: "  tsnow.grd  x" starts at 2 and yields "tsnow.grd". If nothing
        // follows the word, the search returns npos and substr takes the rest of the line.
        snowTempGrid.name = line.substr(first, line.find_first_of(" \t\r", first) - first);
        if (snowTempGrid.name.size() > kMaxPathLength)
            ControlFileError("name of the snow pack temperature grid for ", objectName);
    }
    ReadControlValue(snowTempGrid.code, "Writegrid of the snow pack temperature grid for ");
    ReadStatisticsLine(snowTempStats, "Name of the snow pack temperature statistics for ");
    ReadGridAndStatistics(surfTempGrid, surfTempStats, "Name of the snow surface temperature grid for ",
                          "Writegrid of the snow surface temperature grid for ",
                          "Name of the snow surface temperature statistics for ");
    // The mass and slide lines are read for each method from 5 upwards, even one without slides,
    // so they may not be left out of the section.
    ReadGridAndStatistics(inputMassGrid, inputMassStats, "Name of the input mass grid for ",
                          "Writegrid of the input mass grid for ", "Name of the input mass statistics for ");
    ReadGridAndStatistics(mobileMassGrid, mobileMassStats, "Name of the mobile mass grid for ",
                          "Writegrid of the mobile mass grid for ", "Name of the mobile mass statistics for ");
    ReadGridAndStatistics(depositionGrid, depositionStats, "Name of the deposition grid for ",
                          "Writegrid of the deposition grid for ", "Name of the deposition statistics for ");

    ReadControlValue(p.maxDepositionSlope, "maximum slope for deposition for ");
    // A limit of 0 is allowed: ComputeMaxDeposition sorts out slopes at or above the limit before
    // it divides by it.
    CheckRange(p.maxDepositionSlope >= 0 && p.maxDepositionSlope <= 90,
               "maxDepositionSlope not within parameter bounds of [0...90] Here: ", p.maxDepositionSlope, 405);
    ReadControlValue(p.maxDepositionFactor, "maximum deposition factor for ");
    // Must be above 0, since a maximum of 0 in each cell would leave no deposit anywhere.
    CheckRange(p.maxDepositionFactor > 0,
               "maxDepositionFactor not within parameter bounds of (0...inf). Here: ", p.maxDepositionFactor, 406);
    ReadControlValue(p.minSlideSlope, "minimum slope for slides for ");
    CheckRange(p.minSlideSlope >= 0 && p.minSlideSlope <= 90,
               "minSlideSlope not within parameter bounds of [0...90]. Here: ", p.minSlideSlope, 407);
    ReadControlValue(p.slideMassFrac, "slide mass fraction for ");
    CheckRange(p.slideMassFrac > 0 && p.slideMassFrac <= 1,
               "slideMassFrac not within parameter bounds of (0...1.0]. Here: ", p.slideMassFrac, 408);
    ReadControlValue(p.LWINcorr, "incoming long wave radiation correction factor for ");
    CheckRange(p.LWINcorr > 0 && p.LWINcorr <= 3,
               "incoming long wave radiation correction factor LWINcorr not within parameter bounds of "
               "(0...3.0]. Here: ",
               p.LWINcorr, 408);
    ReadControlValue(p.LWOUTcorr, "outgoing long wave radiation correction factor for ");
    CheckRange(p.LWOUTcorr > 0 && p.LWOUTcorr <= 3,
               "outgoing long wave radiation correction factor LWOUTcorr not within parameter bounds of "
               "(0...3.0]. Here: ",
               p.LWOUTcorr, 408);
}

// Each OpenSection is paired with this call, so the file is free again before the next section is
// looked up.
void schneemodellklasse::CloseSection() {
    if (!controlFile.Close()) {
        *log << "FATAL: cannot close " << controlFileName << "[end-entry]";
        throw ModelError(11);
    }
}

// Opens the file anew each time and then looks for the header, so the sections need not stand in
// the order in which they are read.
void schneemodellklasse::OpenSection(const std::string& header) {
    if (!controlFile.Open(controlFileName)) {
        *log << "FATAL: error opening " << controlFileName << "[end-entry]";
        throw ModelError(28);
    }
    FindSection(header, true);
}

// Asks just for the grids that the chosen method uses, so a missing grid stops the model if it is
// really needed. The other handles stay unset, and code that reads them must make the same
// distinction by method.
void schneemodellklasse::BindInputs() {
    const int m = p.method;
    if (!IsTemperatureIndexMethod(m)) in.wind = (*pool)[NeedGrid(grids::kWindSpeed)].matrix;
    if (m == 4) in.vapourPressure = (*pool)[NeedGrid(grids::kVapourPressure)].matrix;
    in.temperature =
        (*pool)[NeedOneOf3Grids(grids::kCorrectedTemperature, grids::kTemperature, grids::kTemperature14)].matrix;
    // For time steps of 720 or less both handles refer to the same grid, so later code can read
    // the night temperature without a case of its own.
    in.nightTemperature = timeStep > 720 ? (*pool)[NeedGrid(grids::kNightTemperature)].matrix : in.temperature;
    if (IsSlideMethod(m)) {
        // The four fractions count from 1, in the grid names as well as in the array.
        for (int n = 1; n <= 4; ++n)
            in.slideFraction[n] = (*pool)[NeedGrid(grids::kSlideFractionPrefix + std::to_string(n))].matrix;
        in.slope = (*pool)[NeedGrid(grids::kSlopeAngle)].matrix;
    }
    if (IsDepositionMethod(m)) in.depositionIndex = (*pool)[NeedGrid(grids::kDepositionIndex)].matrix;
    if (IsEnergyBalanceMethod(m)) {
        in.cloudiness = (*pool)[NeedGrid(grids::kCloudiness)].matrix;
        in.humidity = (*pool)[NeedGrid(grids::kAirHumidity)].matrix;
        in.radiation = (*pool)[NeedGrid(grids::kCorrectedRadiation)].matrix;
        // Optional, unlike the three grids above: without it the handle stays unset and no error
        // is raised.
        if (const int i = GetGridIndex(grids::kSurfaceTemperature, false)) in.surfaceTemperature = (*pool)[i].matrix;
    }
}

// Used when construction fails. The pool entries go first, while their matrices still exist;
// clearing the store before that would leave the pool with handles to freed memory.
void schneemodellklasse::ReleaseOwned() {
    for (auto it = registered.rbegin(); it != registered.rend(); ++it) ReleaseGrid(*it);
    registered.clear();
    for (OwnTable& t : tables)
        if (t.table) t.table->FreeMemory();
    tables.clear();
    // The pointers in tab refer to tables that were just destroyed, so they are reset together
    // with them.
    tab = TablePointers{};
    ReleaseGlaciers();
    store.Clear();
}

// --- hand-overs of the driver -----------------------------------------------

int schneemodellklasse::SetExposureCorrectionGrid(Matrix grid) {
    // The grid is ignored when the model is switched off; the returned parameter tells the caller
    // which case it was.
    if (flowControlParameter != 0) exposureCorrection = grid;
    return flowControlParameter;
}

Matrix schneemodellklasse::GetSolidSnowStorageGrid() { return flowControlParameter != 0 ? solidSnowStorage : nullptr; }

// 0 cannot be confused with a real method, because ReadSnowSection accepts 1 to 14.
int schneemodellklasse::GetSnowMethod() { return flowControlParameter > 0 ? p.method : 0; }

void schneemodellklasse::SetPrecipitationSource(bool beforeSnow) {
    if (flowControlParameter == 0) return;
    interceptionBeforeSnow = beforeSnow;
    // The water grid is bound by the first call. A later call can still change the flag above, but
    // not the grid.
    if (in.water) return;
    // With interception before the snow model the throughfall can serve as the source, and the
    // precipitation grid is accepted as well. The third name merely fills the argument that is not
    // needed.
    const int index = beforeSnow ? NeedOneOf3Grids(grids::kThroughfall0, grids::kPrecipitation, grids::kNoSuchGrid)
                                 : NeedGrid(grids::kPrecipitation);
    in.water = (*pool)[index].matrix;
}

void schneemodellklasse::InitTracers(int& error, int count, tracer_info* list, StatisticsList* statisticsList,
                                     int statisticsListSize) {
    error = 0;
    if (flowControlParameter == 0) return;
    teilmodellklasse::InitTracers(error, count, list, statisticsList, statisticsListSize);
    // The base class reports through error, while this model's callers get an exception, as with
    // its other failures. The loop below relies on the tracerCount that belongs to a successful
    // call.
    if (error != 0) throw ModelError(error);
    for (int n = 1; n <= tracerCount; ++n) {
        const std::string prefix = grids::kTracerFluxPrefix + std::to_string(n);
        // The index is not kept: the call is made for its demand that each tracer has an
        // irrigation or an input flux grid.
        NeedOneOf3Grids(prefix + "_irrigation", prefix + "_input", grids::kNoTracerGrid);
    }
}

void schneemodellklasse::DeleteTracers() {
    if (flowControlParameter != 0) teilmodellklasse::DeleteTracers();
}

int schneemodellklasse::SetSubbasinGlacierOutflowTarget(Matrix table) {
    if (flowControlParameter == 0) return flowControlParameter;
    // Completes the second stage of the set-up: the table is stored before linked and the state
    // announce that it can be used. A model that is switched off ignores it and returns 0.
    glacierOutflowTarget = table;
    linked = true;
    SetInitialized(1);
    return flowControlParameter;
}
