// The soil model: saturation deficit, unsaturated zone, interflow and base
// flow per cell, recession storages and flow-time routing per sub-basin.
// The driver never builds it alone: its soil object is an
// infiltrationsmodellklasse, which contains this model.
//
// The soil water balance is not available yet: a control file that switches
// it on ends the run. Switched off it hands the driver what the other
// sub-models expect of it (no runoff table, no state file, its zones).
#pragma once

#include <cstdint>
#include <string>

#include "model_context.h"
#include "teilmod.h"

class DiagLog;

class bodenmodellklasse : public teilmodellklasse {
public:
    // A failure is stored in error (103 for anything but an integer code)
    // and thrown.
    bodenmodellklasse(int& error, DiagLog& log, const std::string& moduleName, const ModelContext& context);

    void DeleteModule() override;
    void InitTracers(int& error, int count, tracer_info* list, StatisticsList* statisticsList,
                     int statisticsListSize) override;
    void DeleteTracers() override;
    void RunTimeStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) override;

    // The state file named in "[soil_model]"; empty when the model is off.
    virtual std::string GetStorageFileName();
    // The per-sub-basin runoff table when the flow control parameter is
    // exactly 1, otherwise none.
    virtual Matrix GetSubbasinRunoff();
    virtual void FlushStatistics();
    // When on: keeps the order flag (interception before snow) and binds the
    // water input by it.
    virtual void SetPrecipitationSource(bool interceptionBeforeSnow);

    // Read by the driver: the start mode of the state file and the zones of
    // the soil model's own zone grid.
    int StorageStartMode() const { return storageStartMode; }
    int* ZoneIndex() const { return zoneIndex; }
    ZoneRecord* ZoneTable() const { return zoneTable; }
    int NumberOfZones() const { return numberOfZones; }
    int LargestZoneCode() const { return largestZoneCode; }
    // The four state grids for the daily land-use update (none when off).
    Matrix SoilStorageOld() const { return soilStorageOld; }
    Matrix SaturatedSoilPartition() const { return saturatedSoilPartition; }
    Matrix InactiveFieldCapacity() const { return inactiveFieldCapacity; }
    Matrix InactiveSoilMoisture() const { return inactiveSoilMoisture; }
    bool InterceptionBeforeSnow() const { return interceptionBeforeSnow; }
    Matrix WaterInput() const { return waterInput; }

protected:
    int storageStartMode = 0;
    std::string storageFileName;
    Matrix subbasinRunoff = nullptr;
    Matrix soilStorageOld = nullptr;
    Matrix saturatedSoilPartition = nullptr;
    Matrix inactiveFieldCapacity = nullptr;
    Matrix inactiveSoilMoisture = nullptr;
    bool interceptionBeforeSnow = false;
    Matrix waterInput = nullptr;
};
