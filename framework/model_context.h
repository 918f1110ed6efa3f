// The run-wide settings that the driver hands to every model object it
// builds after the set-up (taken over from defaultini::GetSettings).
#pragma once

#include <string>

#include "model_types.h"

class GridPool;
struct StatisticsList;
namespace statefile {
class Writer;
}

struct ModelContext {
    std::string controlFileName;  // the preprocessed copy
    int messageInterval = 1;      // hours between the per-step date lines
    double latitude = 0;
    double longitude = 0;
    double referenceMeridian = 0;
    double timeShiftToLocal = 0;
    double timeOffsetMinutes = 0;
    int outputListSize = 0;
    int* outputList = nullptr;  // entry 0: size, 1..size: zone codes
    GridPool* pool = nullptr;
    int* zoneIndex = nullptr;
    ZoneRecord* zoneTable = nullptr;
    RowExtent* rowExtents = nullptr;
    int numberOfZones = 0;
    int largestZoneCode = 0;
    int ncols = 0;
    int nrows = 0;
    int firstRow = 1;
    int lastRow = 0;
    double xll = 0;
    double yll = 0;
    double cellsize = 0;
    double nodata = -9999;
    ModelDate start;
    ModelDate end;
    landuseclass* landuseTable = nullptr;
    soilclass* soilTable = nullptr;
    multilayerlanduseclass* multilayerTable = nullptr;
    IrrigationTable* irrigationTable = nullptr;
    bool writeAsciiGrids = false;
    bool writeDoubleGrids = false;
    std::string initialStateDirectory;  // empty: not set
    std::string defaultOutputDirectory;
    RegionPartition* regionPartition = nullptr;
    int responseUnitFlag = 0;
    ResponseUnitTable* responseUnits = nullptr;
    StatisticsList* statisticsList = nullptr;
    // Collects the blocks of the state file at the end of the run; none: a
    // sub-model writes its block at once.
    statefile::Writer* stateWriter = nullptr;
};
