// Construction, context and release of a model object, and its small helpers.
#include "grid_catalogue.h"
#include "model_error.h"
#include "modelobject.h"

#include <cstdio>
#include <fstream>

#include "diaglog.h"
#include "platform.h"
#include "texthelpers.h"

// Sets up a model object, passes geometry, zones, dates and directories between objects, and
// clears the object's texts at the end. The constructor stores only paths, output switches and
// partition data; TakeContext then supplies the rest from a ModelContext and derives endKey,
// zoneGrid and relCellArea, so cell loops have to wait for it. GiveGridContext fills such a
// context from an object already set up. Grids and tables travel as bare pointers that are shared
// and not freed here.
modelobject::modelobject(DiagLog& diagLog, const std::string& controlFilePath, int /*unused*/, bool asciiGrids,
                         bool doubleGrids, const std::string& stateDirectory, const std::string& outputDirectory,
                         RegionPartition* regions, int unitFlag, ResponseUnitTable* units)
    : memory_handling(diagLog),
      writeAsciiGrids(asciiGrids),
      writeDoubleGrids(doubleGrids),
      regionPartition(regions),
      responseUnitFlag(unitFlag),
      responseUnits(units) {
    CheckTextLength(controlFilePath, kMaxPathLength, "the name of the control file");
    CheckTextLength(stateDirectory, kMaxPathLength, "the initial state directory");
    CheckTextLength(outputDirectory, kMaxPathLength, "the default output directory");
    this->controlFileName = controlFilePath;
    this->initialStateDirectory = stateDirectory;
    this->defaultOutputDirectory = outputDirectory;
}

// A text of exactly maxLength characters passes: with kMaxPathLength, 1200 is accepted and 1201
// ends the run with code 17.
void modelobject::CheckTextLength(const std::string& text, std::size_t maxLength, const std::string& what) {
    if (text.size() <= maxLength) return;
    *log << "FATAL: " << what << " is longer than " << static_cast<unsigned long>(maxLength) << " characters: " << text
         << "[end-entry]";
    throw ModelError(17);
}

// Leaves the pool, the parameter tables, the output list and the control file name of the context
// untouched; whoever makes the new object fills those in.
void modelobject::GiveGridContext(ModelContext& context) const {
    context.zoneIndex = zoneIndex;
    context.zoneTable = zoneTable;
    context.rowExtents = rowExtents;
    context.numberOfZones = numberOfZones;
    context.largestZoneCode = largestZoneCode;
    context.ncols = ncols;
    context.nrows = nrows;
    context.firstRow = firstRow;
    context.lastRow = lastRow;
    context.xll = xll;
    context.yll = yll;
    context.cellsize = cellsize;
    context.nodata = nodata;
    context.start = startDate;
    context.end = endDate;
    context.writeAsciiGrids = writeAsciiGrids;
    context.writeDoubleGrids = writeDoubleGrids;
    context.initialStateDirectory = initialStateDirectory;
    context.defaultOutputDirectory = defaultOutputDirectory;
}

void modelobject::TakeContext(const ModelContext& context) {
    // An empty name keeps the one given to the constructor.
    if (!context.controlFileName.empty()) {
        CheckTextLength(context.controlFileName, kMaxPathLength, "the name of the control file");
        controlFileName = context.controlFileName;
    }
    CheckTextLength(context.initialStateDirectory, kMaxPathLength, "the initial state directory");
    CheckTextLength(context.defaultOutputDirectory, kMaxPathLength, "the default output directory");

    outputListSize = context.outputListSize;
    outputList = context.outputList;
    // Written through the shared pointer, so other holders of this array see the size too.
    if (outputList) outputList[0] = outputListSize;
    timeOffsetMinutes = context.timeOffsetMinutes;
    messageInterval = context.messageInterval;
    pool = context.pool;
    zoneIndex = context.zoneIndex;
    zoneTable = context.zoneTable;
    rowExtents = context.rowExtents;
    numberOfZones = context.numberOfZones;
    largestZoneCode = context.largestZoneCode;
    ncols = context.ncols;
    nrows = context.nrows;
    firstRow = context.firstRow;
    lastRow = context.lastRow;
    xll = context.xll;
    yll = context.yll;
    cellsize = context.cellsize;
    nodata = context.nodata;
    startDate = context.start;
    // Goes through SetEndDate so that endKey changes together with endDate.
    SetEndDate(context.end);
    landuseTable = context.landuseTable;
    soilTable = context.soilTable;
    multilayerTable = context.multilayerTable;
    irrigationTable = context.irrigationTable;
    writeAsciiGrids = context.writeAsciiGrids;
    writeDoubleGrids = context.writeDoubleGrids;
    initialStateDirectory = context.initialStateDirectory;
    defaultOutputDirectory = context.defaultOutputDirectory;
    regionPartition = context.regionPartition;
    responseUnitFlag = context.responseUnitFlag;
    responseUnits = context.responseUnits;

    // The lookups below use this object's own pool pointer, which therefore has to be assigned
    // before them. A null zoneGrid makes IsActive answer false for every cell.
    zoneGrid = pool ? (*pool)[grids::kZoneGridEntry].matrix : nullptr;
    relCellArea = nullptr;
    if (pool) {
        const int index = GetGridIndex(grids::kRelCellArea, false);
        if (index > 0) relCellArea = (*pool)[index].matrix;
    }
}

void modelobject::DeleteModule() {
    *log << "DEBUG: deleting module " << objectName << "[end-entry]";
    objectName.clear();
    controlFileName.clear();
    workBuffer.clear();
    lineBuffer.clear();
}

// The factors equal those of DateKey, so keys from both can be compared. Year 2020, month 3, day
// 5, hour 24 gives 187860000 + 23250 + 1250 + 24 = 187884524, still below the 187884750 of day 6,
// hour 0.
void modelobject::SetEndDate(const ModelDate& date) {
    endDate = date;
    endKey = date.year * keyYear + date.month * keyMonth + date.day * keyDay + date.hour * keyHour;
}

// Weights each end value by the distance to the other end: from (0, 10) to (4, 20), x = 1 gives
// 0.25 * 20 + 0.75 * 10 = 12.5. An x outside the ends extrapolates, and two equal x values return
// y0 instead of dividing by zero.
double modelobject::LinearInterpolate(double x0, double y0, double x1, double y1, double x) {
    const double span = x1 - x0;
    if (span == 0) return y0;
    return (x - x0) / span * y1 + (x1 - x) / span * y0;
}

// Appends with a fresh open on each call; a file that cannot be opened drops the entry without
// ending the run.
void modelobject::WriteModelLog(const std::string& text) {
    if (processNumber != 0) return;
    char name[32];
    std::snprintf(name, sizeof name, "modell_%d.log", processNumber);
    std::ofstream file(name, std::ios::out | std::ios::app);
    if (!file) return;
    file << platform::CalendarTime() << '\n' << ": " << text << '\n';
}

void modelobject::SetStationReference(Matrix mask, double x, double y, double cellSize) {
    rasterMask = mask;
    rasterXll = x;
    rasterYll = y;
    rasterCellsize = cellSize;
}

// Works on a copy, so name is unchanged when the joined path is too long. The length test is
// repeated here because CheckTextLength is not const and cannot be called from this method.
void modelobject::AddDefaultPath(const std::string& directory, std::string& name) const {
    std::string joined = name;
    AddDirectory(directory, joined);
    if (joined.size() > kMaxPathLength) {
        *log << "FATAL: the file name " << joined << " is longer than " << static_cast<unsigned long>(kMaxPathLength)
             << " characters[end-entry]";
        throw ModelError(17);
    }
    name = std::move(joined);
}
