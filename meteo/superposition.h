// Weighted superposition of pool grids by the regions of the region
// partition: each entity of the section sums its input grids, weighted per
// region, into a grid of its own.
//
// The entities are not available yet: a control file that switches the
// sub-model on ends the run.
#pragma once

#include <cstdint>
#include <string>

#include "model_context.h"
#include "teilmod.h"

class DiagLog;

class RegionalSuperposition : public teilmodellklasse {
public:
    // regionIndex maps a region code 0..largestRegionCode to its rank
    // 1..regionCount (0: no region). A failure is stored in error and thrown.
    RegionalSuperposition(int& error, DiagLog& log, const std::string& moduleName, const ModelContext& context,
                          int regionCount, int largestRegionCode, int* regionIndex);

    void DeleteModule() override;
    // Stores the date; computes the entities when the sub-model is on.
    void RunTimeStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) override;
    virtual void WriteResults();
    virtual void FlushStatistics();

private:
    int regionCount = 0;
    int largestRegionCode = 0;
    int* regionIndex = nullptr;
};
