// Construction and release of an interpolator.
#include <cmath>

#include "buildline.h"
#include "constructor_error.h"
#include "diaglog.h"
#include "grid_catalogue.h"
#include "meteoint.h"
#include "model_error.h"
#include "splines.h"
#include "zonalstatistic.h"

namespace {

constexpr int kCodeNoRelCellArea = 74;
constexpr int kCodeMethodRange = 53;
constexpr int kCodeNameTooLong = 17;
constexpr double kDegreesToRadians = 0.017453292519944444;

const char* const kMethodNames[13] = {"",
                                      "idw",
                                      "regress",
                                      "idw+regr",
                                      "thiessen",
                                      "bilinear",
                                      "BIGRES",
                                      "bicubic spline",
                                      "SPLINERES",
                                      "ReadGrid",
                                      "EDR from station data",
                                      "IDW + EDR from station data",
                                      "Thiessen combines with elevation gradient"};

// Methods 2 and 9 have no station files: method 2 takes its data from the regression file and
// method 9 from a list of grids. Numbers outside 1..12 also give true here, so the constructor
// checks the range before it asks.
bool IsStationMethod(int method) { return method != 2 && method != 9; }

}  // namespace

// Sets the interpolator up in stages that build on each other: pool grids and control block,
// result grid, data files at the start date, then the station geometry. The function try block
// also covers the base class and the member initializers. At the end dataDate holds the date of
// the record found for the start date, which CheckDate compares with the date of the step.
meteointerpol::meteointerpol(int& error, DiagLog& diagLog, const ModelContext& context, const std::string& name,
                             int slot, int poolIndex) try
    : modelobject(diagLog, context.controlFileName, 0, context.writeAsciiGrids, context.writeDoubleGrids,
                  context.initialStateDirectory, context.defaultOutputDirectory, context.regionPartition,
                  context.responseUnitFlag, context.responseUnits),
      position(slot),
      resultIndex(poolIndex) {
    error = 0;
    LogBuildLine(diagLog, "meteoint", __DATE__, __TIME__);
    // The name is the object's name and the result grid's internal name.
    if (name.size() > kMaxNameLength) {
        diagLog << "FATAL: the name of the meteorological variable " << name << " is longer than "
                << static_cast<unsigned long>(kMaxNameLength) << " characters[end-entry]";
        throw ModelError(kCodeNameTooLong);
    }
    TakeContext(context);
    statisticsList = context.statisticsList;
    objectName = name;
    diagLog << "DEBUG: initializing interpolator for " << name << "[end-entry]";

    if (GetGridIndex(grids::kRelCellArea, false) == 0) {
        const std::string dashes(59, '-');
        diagLog
            << "FATAL: " << dashes
            << "\nKorva-QTZ no longer works without a RelCellArea-Grid.\nIf this message appears, then something is "
               "wrong with the code,\nso please contact the author.\n"
            << dashes << "\n\n[end-entry]";
        throw ModelError(kCodeNoRelCellArea);
    }
    relCellArea = (*pool)[NeedGrid(grids::kRelCellArea)].matrix;
    coordX = (*pool)[NeedGrid(grids::kCoordX)].matrix;
    coordY = (*pool)[NeedGrid(grids::kCoordY)].matrix;
    // The cell loops search stations in methodX and methodY but post-process with coordX and
    // coordY. Both pairs are the same until rotated grids come into use, and DeleteModule sets
    // them equal again.
    methodX = coordX;
    methodY = coordY;
    zoneGrid = (*pool)[grids::kZoneGridEntry].matrix;
    elevation = (*pool)[grids::kElevationModelEntry].matrix;

    ReadControlBlock();

    // Method 9 reads a whole grid and so holds rows 1..nrows; the other methods hold only their
    // own rows. With 100 rows and a region of rows 21..40, method 9 allocates 100 rows and method
    // 1 allocates 20.
    resultFirstRow = method == 9 ? 1 : firstRow;
    resultLastRow = method == 9 ? nrows : lastRow;
    resultGrid.Allocate(resultFirstRow, resultLastRow, ncols, nrows, 0.0);
    result = resultGrid.get();
    RegisterGrid(resultIndex, resultFileName, result, nullptr, 1, objectName, writeCode, resultFirstRow, resultLastRow);
    for (int r = firstRow; r <= lastRow; ++r)
        for (int c = 1; c <= ncols; ++c) result[r][c] = nodata;

    if (scenarioUse == 1 && (scenarioMethod == 5 || scenarioMethod == 6)) {
        // The scenario grid takes the pool entry right after the result grid, so that entry has to
        // stay free for scenario methods 5 and 6.
        scenarioGridIndex = resultIndex + 1;
        UpdateScenarioGrid(startDate.month);
    }

    regression.a[1] = regression.c0 = missing;  // no regression until one is fitted or read

    const auto missingPart = static_cast<std::int64_t>(missing);
    dataDate = ModelDate{missingPart, missingPart, missingPart, missingPart};

    // This check must precede the branches below: method 0 or 13 would count as a station method
    // and go on to open station files.
    if (method < 1 || method > 12) {
        diagLog << "FATAL: error! interpolation method has to range from 1..12 (here: " << method << ")\n[end-entry]";
        throw ModelError(kCodeMethodRange);
    }

    ComposeStatisticsTitle();
    CreateStatistics();

    if (method == 9) OpenGridList();

    if (IsStationMethod(method))
        for (int f = 0; f < fileCount; ++f) {
            ReadStationDescription(f);
            // The comparison needs both files read, so it starts with the second one.
            if (f > 0) CheckSecondStationFile();
            FindStartDate(f);
        }

    if (method >= 5 && method <= 8) AnalyseStationMesh();
    // Converted exactly once, after the mesh analysis and before the rotation: the code above
    // works with degrees, the code below with radians. A slope of 30 becomes about 0.5236.
    anisotropySlope *= kDegreesToRadians;
    if (IsStationMethod(method)) {
        if (anisotropyRatio < 1) CreateRotatedCoordinateGrids();
        InitAnisotropy();
        ComputeStationSpacing(0);
        if (method == 5 || method == 6) ChooseLookUpStations(fileCount);
        // The spline mesh reads the station coordinates, the slope in radians and methodX and
        // methodY, so it is built after the anisotropy steps.
        if (method == 7 || method == 8) BuildSplineMesh(0);
        dataDate = files[0]->Date();
    }
    // Method 3 has station files as well and keeps their date as dataDate; only method 2 takes the
    // date from the regression file.
    if (method == 2 || method == 3) {
        FindStartDateRegression(1);
        if (method == 2) dataDate = regressionFile->Date();
    }

    // The scaling grid is optional. A null pointer means that there is none, and both
    // InterpolateRow and PostProcess test for it.
    const int scaling = GetGridIndex(grids::kScalingGridPrefix + objectName, false);
    scalingGrid = scaling > 0 ? (*pool)[scaling].matrix : nullptr;
} catch (...) {
    // The members are already destroyed when this handler runs, so it may touch only the
    // parameters. If the call returns, the language throws the exception again at the end of the
    // handler, so no half-built object reaches the caller.
    HandOnConstructorError(error);
}

meteointerpol::~meteointerpol() = default;  // TSplines is complete here

// Values of both files are later looked up by the same station number, for example through
// meshStation in SplineOnto, so station i must be the same place in both. Differing counts or
// positions throw error 73.
void meteointerpol::CheckSecondStationFile() {
    const StationFile& firstFile = *files[0];
    const StationFile& secondFile = *files[1];
    if (secondFile.StationCount() != firstFile.StationCount()) {
        *log << "FATAL: \n------- Error 73 in Interpolation input data ---------\n"
             << "meteorological station files " << secondFile.FileName() << " \nand " << firstFile.FileName()
             << " contain a different number of stations \n(" << secondFile.StationCount() << " and "
             << firstFile.StationCount() << ", resp.)\n"
             << "these data has to be identical in both files for interpolation method 6\n"
             << "------- Program terminated due to input data error ---------\n\n[end-entry]";
        throw ModelError(73);
    }
    for (int i = 1; i <= firstFile.StationCount(); ++i) {
        // The comparison is exact, without a tolerance: altitudes of 412.0 and 412.01 count as
        // different.
        if (secondFile.Altitude()[i] == firstFile.Altitude()[i] && secondFile.X()[i] == firstFile.X()[i] &&
            secondFile.Y()[i] == firstFile.Y()[i])
            continue;
        *log << "FATAL: \n------- Error 73 in Interpolation input data ---------\n"
             << "Altitude and/or coordinates of station " << i << " are different in\nmeteorological station files "
             << secondFile.FileName() << "\nH: " << secondFile.Altitude()[i] << ",\tX: " << secondFile.X()[i]
             << "\tY: " << secondFile.Y()[i] << "\nand\n"
             << firstFile.FileName() << "\nH: " << firstFile.Altitude()[i] << ",\tX: " << firstFile.X()[i]
             << "\tY: " << firstFile.Y()[i] << "\n"
             << "These data has to be identical in both files for interpolation method 6\n"
             << "------- Program terminated due to input data error ---------\n\n[end-entry]";
        throw ModelError(73);
    }
}

// Each grid leaves the pool before its memory is freed, so that the pool holds no entry for freed
// cells. The pointers and indices are reset on the way, and a second call therefore finds nothing
// left to release.
void meteointerpol::DeleteModule() {
    *log << "DEBUG: deleting interpolator for " << objectName << "[end-entry]";
    // The index alone does not prove that a grid is registered: UpdateScenarioGrid can return
    // before it allocates one.
    if (scenarioGridIndex > 0 && !scenarioGridBuffer.empty()) ReleaseGrid(scenarioGridIndex);
    scenarioGridBuffer.Release();
    scenarioGrid = nullptr;
    scenarioRows.clear();
    scenarioGridNames.clear();
    if (result) ReleaseGrid(resultIndex);
    resultGrid.Release();
    result = nullptr;
    if (rotatedIndex > 0) {
        ReleaseGrid(rotatedIndex + 1);
        ReleaseGrid(rotatedIndex);
        rotatedIndex = 0;
    }
    rotatedXGrid.Release();
    rotatedYGrid.Release();
    // The rotated grids are gone by now, so the method coordinates must not point to them any
    // longer.
    methodX = coordX;
    methodY = coordY;
    if (statistics) statistics->FreeMemory();
    statistics.reset();
    for (auto& file : files) file.reset();
    regressionFile.reset();
    gridList.reset();
    lookUp.clear();
    splines.reset();
    secondGrid.Release();
    second = nullptr;
    for (auto& table : stationX) table = {};
    for (auto& table : stationY) table = {};
    modelobject::DeleteModule();
}
