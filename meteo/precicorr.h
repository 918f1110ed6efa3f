// Correction of measured precipitation for the losses of the gauges, by a
// factor that grows with wind speed, for rain and snow apart.
//
// The correction itself is not available yet: a control file that switches
// it on ("do_it" not 0) ends the run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model_context.h"
#include "modelobject.h"

class DiagLog;
class meteointerpol;

class precicorrclass : public modelobject {
public:
    using Interpolators = std::vector<std::unique_ptr<meteointerpol>>;

    // interpolators and names are numbered from 1, like the variables of
    // "[meteo_names]"; both must outlive the object. A failure is stored in
    // error (103 for anything but an integer code) and thrown.
    precicorrclass(int& error, DiagLog& log, const Interpolators& interpolators,
                   const std::vector<std::string>& names, int count, const ModelContext& context);

    virtual void CorrectStations();
    virtual void CorrectGrid();
    virtual void SetTopElevation(double elevation) { topElevation = elevation; }
    void DeleteModule() override;

    bool IsOn() const { return doIt != 0; }
    double TopElevation() const { return topElevation; }

private:
    void ReadSection();

    const Interpolators* interpolators = nullptr;
    const std::vector<std::string>* names = nullptr;
    int count = 0;

    int doIt = 0;
    double thresholdTemperature = 0;  // T0
    double rainConstant = 0;          // cR
    double rainSlope = 0;             // sR
    double snowConstant = 0;          // cS
    double snowSlope = 0;             // sS
    double topElevation = 0;
};
