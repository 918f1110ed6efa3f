// Discharge routing: the runoff of the soil model through the channels of
// the routing descriptions, with inflows, abstractions, reservoirs and lakes,
// to the sub-basin outlets, compared with observed discharge.
//
// The routing is not available yet: a control file that switches it on ends
// the run. Switched off it takes part in the run's construction and
// tear-down like every sub-model.
#pragma once

#include <cstdint>
#include <string>

#include "model_context.h"
#include "teilmod.h"

class DiagLog;
struct FlowRecordBuffer;

class abflussmodellklasse : public teilmodellklasse {
public:
    // context carries the soil model's zones and, in place of the end of the
    // model period, its start. A failure is stored in error (103 for
    // anything but an integer code) and thrown.
    abflussmodellklasse(int& error, DiagLog& log, const std::string& moduleName, const ModelContext& context,
                        int tracerCount, tracer_info* tracers, int storageStartMode);

    void DeleteModule() override;
    void RunTimeStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) override;

    // Keeps the order flag; sets up the lake grids when lakes are on.
    virtual void InitLakeModel(bool interceptionBeforeSnow);
    // When on: keeps the soil model's per-sub-basin runoff table; none is
    // fatal (43).
    virtual void AllocRoutedDischarge(Matrix runoffTable);
    virtual void InitRouting();
    virtual void SetFlowRecordBuffer(FlowRecordBuffer* buffer);
    // Keeps the state-file name for the end of the run and, for start modes
    // other than 0, 2 and 4, reads the "[routing_model]" block.
    virtual void ReadStorageContent(const std::string& fileName, int startMode);
    virtual void FlushStatistics();

    const std::string& StorageFileName() const { return storageFileName; }
    int ReadStateFlag() const { return readStateFlag; }

private:
    int tracerCount = 0;
    tracer_info* tracers = nullptr;
    int readStateFlag = 0;
    bool interceptionBeforeSnow = false;
    int lakeFlowControl = 0;
    Matrix runoffTable = nullptr;
    FlowRecordBuffer* flowRecords = nullptr;
    std::string storageFileName;
};
