// Snow, glaciers and permafrost: rain/snow partition, melt, refreezing and
// liquid water, snow slides, glacier melt and mass balance, thaw depth.
//
// The snow model is not available yet: a control file that switches it on
// ends the run. The hand-overs of the driver and the lake coupling work.
#pragma once

#include <cstdint>
#include <string>

#include "model_context.h"
#include "teilmod.h"

class DiagLog;

class schneemodellklasse : public teilmodellklasse {
public:
    // A failure is stored in error (103 for anything but an integer code)
    // and thrown.
    schneemodellklasse(int& error, DiagLog& log, const std::string& moduleName, const ModelContext& context);

    void DeleteModule() override;
    void InitTracers(int& error, int count, tracer_info* list, StatisticsList* statisticsList,
                     int statisticsListSize) override;
    void DeleteTracers() override;
    void RunTimeStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) override;

    virtual void FlushStatistics();
    // Keeps the radiation-correction factors when on; returns the flow
    // control parameter.
    virtual int SetExposureCorrectionGrid(Matrix grid);
    // "snowstorage_solid" when on, else none.
    virtual Matrix GetSolidSnowStorageGrid();
    // Keeps the soil model's runoff table as the target of glacier runoff and
    // marks the model linked when on; returns the flow control parameter.
    virtual int SetSubbasinGlacierOutflowTarget(Matrix table);
    // Reads "[lake_model]" when the pool holds "lake_codes".
    virtual void InitLakeCoupling(const std::string& sectionName);
    // Keeps the state-file name for the end of the run (not for start
    // modes 2 and 4); an empty name is none.
    virtual void ReadStorageContent(const std::string& fileName, int startMode);
    virtual int GetSnowMethod();
    // When on: keeps the order flag and binds the water input by it.
    virtual void SetPrecipitationSource(bool interceptionBeforeSnow);

    const std::string& StorageFileName() const { return storageFileName; }
    int LakeFlag() const { return lakeFlag; }
    Matrix LakeCodes() const { return lakeCodes; }
    Matrix PondStorage() const { return pondStorage; }

private:
    Matrix exposureCorrection = nullptr;
    Matrix solidSnowStorage = nullptr;
    Matrix glacierOutflowTarget = nullptr;
    Matrix waterInput = nullptr;
    bool interceptionBeforeSnow = false;
    std::string storageFileName;

    int lakeFlag = 0;
    Matrix lakeCodes = nullptr;
    Matrix pondStorage = nullptr;
};
