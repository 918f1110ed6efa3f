// Potential and real evapotranspiration, with the evaporation of the snow
// cover and of open water on lakes.
//
// The computation is not available yet: a control file that switches it on
// ends the run. The hand-overs of the driver and the lake coupling work.
#pragma once

#include <cstdint>
#include <string>

#include "model_context.h"
#include "teilmod.h"

class DiagLog;

class verdunstungsmodellklasse : public teilmodellklasse {
public:
    // A failure is stored in error (103 for anything but an integer code)
    // and thrown.
    verdunstungsmodellklasse(int& error, DiagLog& log, const std::string& moduleName, const ModelContext& context);

    virtual void FlushStatistics();
    // When on: "soil_storage" and "available_soil_moisture" (both required).
    virtual void BindSoilGrids();
    virtual void SetSolidSnowStorageGrid(Matrix grid);
    virtual void SetExposureCorrectionGrid(Matrix grid);
    virtual void RunPotentialEvapotranspiration(std::int64_t hour, std::int64_t day, std::int64_t month,
                                                std::int64_t year);
    virtual void SnowEvaporation(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
    virtual void RunRealEvapotranspiration(std::int64_t hour, std::int64_t day, std::int64_t month,
                                           std::int64_t year);
    // Reads the lake settings from the named section when the pool holds
    // "lake_codes".
    virtual void InitLakeCoupling(const std::string& sectionName);
    virtual void SetSnowMethod(int method) { snowMethod = method; }
    void DeleteModule() override;

    int SnowMethod() const { return snowMethod; }
    int LakeFlowControlParameter() const { return lakeFlowControl; }
    Matrix LakeCodes() const { return lakeCodes; }
    Matrix PondStorage() const { return pondStorage; }

private:
    Matrix soilStorage = nullptr;
    Matrix availableSoilMoisture = nullptr;
    Matrix exposureCorrection = nullptr;
    Matrix solidSnowStorage = nullptr;
    int snowMethod = 0;

    int lakeFlowControl = 0;
    int lakeInitMethod = 0;
    double openWaterAlbedo = 0;
    double openWaterRoughness = 0;
    Matrix lakeCodes = nullptr;
    Matrix pondStorage = nullptr;
};
