// Interception storage per vegetation layer.
//
// The interception is not available yet: a control file that switches it on
// ends the run.
#pragma once

#include <cstdint>
#include <string>

#include "model_context.h"
#include "teilmod.h"

class DiagLog;

class interzeptionsmodellklasse : public teilmodellklasse {
public:
    // A failure is stored in error (103 for anything but an integer code)
    // and thrown.
    interzeptionsmodellklasse(int& error, DiagLog& log, const std::string& moduleName,
                              const ModelContext& context);

    // The own method value when on, else 0; above 10 the interception runs
    // before the snow model.
    virtual int GetInterceptionMethod();
    void InitTracers(int& error, int count, tracer_info* list, StatisticsList* statisticsList,
                     int statisticsListSize) override;
    void RunTimeStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) override;
    virtual void FlushStatistics();
    void DeleteTracers() override;
    void DeleteModule() override;
};
