// Infiltration excess in front of the soil model: the driver's one soil
// object. Its own section "[infiltration_model]" is read after the soil
// model has read "[soil_model]".
//
// Per cell and step a Green-Ampt infiltration with a ponding time splits the
// water input into what enters the soil and an excess that the soil step
// turns into direct flow; the input grid is reduced in place. A saturation
// flag carries the ponding from step to step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bodenmod.h"
#include "model_context.h"

class DiagLog;
class zonalstatistic;

class infiltrationsmodellklasse : public bodenmodellklasse {
public:
    // Builds the soil model ("[soil_model]") first. A failure is stored in
    // error (103 for anything but an integer code) and thrown.
    infiltrationsmodellklasse(int& error, DiagLog& log, const std::string& moduleName, const ModelContext& context);
    ~infiltrationsmodellklasse() override;

    void RunTimeStep(const ModelDate& date) override;
    // The two parts of RunTimeStep, one after the other (the driver times
    // them apart): the infiltration, then the soil step.
    void RunInfiltrationStep(const ModelDate& date);
    void RunSoilStep(const ModelDate& date) { bodenmodellklasse::RunTimeStep(date); }
    void FlushStatistics() override;
    void DeleteModule() override;

    // First value of "[infiltration_model]": 1 computes; 0 is off; a value
    // above 1 sets up the grids and the table but computes nothing (a
    // negative one ends the run).
    int InfiltrationSwitch() const { return infiltrationSwitch; }
    double MacroporeFraction() const { return macroporeFraction; }
    Matrix InfiltrationExcess() const { return excessGrid; }
    Matrix SaturationFlag() const { return saturationGrid; }

    // Green-Ampt with a ponding time for one cell and step: P the water input
    // and K the conductivity (mm per step), S = fillable porosity x suction
    // (mm), f_m the macropore share. Returns the excess; P becomes the water
    // that enters the soil and ponded the new flag.
    static double CellExcess(double& P, double K, double S, double macropores, bool& ponded);

protected:
    // The ponding flag behind the soil model's lines of the state file.
    void AddStateLines(statefile::Block& out) override;
    // The infiltration part of the step alone (the benchmark times it).
    void RunInfiltration(const ModelDate& date);

private:
    void ReadSection();
    void RegisterGrids();
    void ReleaseInfiltration();

    std::string infiltrationModuleName;
    int infiltrationSwitch = 0;
    double macroporeFraction = 0;
    std::string excessName;
    std::string saturationName;
    int excessWriteCode = 0;
    int saturationWriteCode = 0;
    std::string statisticsName;
    int statisticsCode = 0;
    zonalstatistic* excessTable = nullptr;
    Matrix excessGrid = nullptr;
    Matrix saturationGrid = nullptr;
    int excessRecord = 0;
    int saturationRecord = 0;
    Matrix fillablePorosity = nullptr;
    std::vector<double> excessSums;  // per row slot of the soil model
    std::string stateLines;          // made before the grids are released
};
