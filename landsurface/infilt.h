// Infiltration excess in front of the soil model: the driver's one soil
// object. Its own section "[infiltration_model]" is read after the soil
// model has read "[soil_model]".
//
// Only the switch 0 (infiltration off) is available yet: a control file that
// sets another switch ends the run.
#pragma once

#include <cstdint>
#include <string>

#include "bodenmod.h"
#include "model_context.h"

class DiagLog;

class infiltrationsmodellklasse : public bodenmodellklasse {
public:
    // Builds the soil model ("[soil_model]") first. A failure is stored in
    // error (103 for anything but an integer code) and thrown.
    infiltrationsmodellklasse(int& error, DiagLog& log, const std::string& moduleName,
                              const ModelContext& context);

    void RunTimeStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) override;
    void FlushStatistics() override;
    void DeleteModule() override;

    // First value of "[infiltration_model]": 1 computes, 0 is off.
    int InfiltrationSwitch() const { return infiltrationSwitch; }

private:
    void ReadSwitch();

    std::string infiltrationModuleName;
    int infiltrationSwitch = 0;
};
