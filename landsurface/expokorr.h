// Correction of radiation and temperature by slope, aspect and shading.
//
// The correction is not available yet: a control file that switches it on
// ends the run.
#pragma once

#include <cstdint>
#include <string>

#include "model_context.h"
#include "teilmod.h"

class DiagLog;

class expokorrklasse : public teilmodellklasse {
public:
    // A failure is stored in error (103 for anything but an integer code)
    // and thrown.
    expokorrklasse(int& error, DiagLog& log, const std::string& moduleName, const ModelContext& context);

    // The matrix of "radiation_correction" when the flow control parameter
    // is exactly 1, otherwise none.
    virtual Matrix GetCorrectionGrid();
    void RunTimeStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) override;
    void DeleteModule() override;

private:
    Matrix correctionGrid = nullptr;
};
