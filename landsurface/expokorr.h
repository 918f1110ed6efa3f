// Correction of radiation and temperature by slope, aspect and shading.
//
// Every n_rep-th step the step is split into sub-steps; for each the sun's
// position is followed, the terrain's shadows are cast over the elevation
// model and the clear-sky direct beam on each cell's slope is summed. The
// ratio of that sum to the sum on a horizontal surface is the correction
// factor "radiation_correction"; methods 2 and 4 also raise or lower the air
// temperature by the logarithm of the factor ("corr_temperature").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
    void RunTimeStep(const ModelDate& date) override;
    void DeleteModule() override;

    // The terrain's shadow for a sun at azimuth (radians clockwise from
    // north) and elevation (radians) into "Shadow": 1 shaded, 0 lit. The
    // grid is not reset first.
    void ShadingSweep(double azimuth, double elevation);

    // Read-only views for the driver and tests.
    int CorrectionMethod() const { return method; }
    int RepeatInterval() const { return repeatInterval; }
    int Splittings() const { return splittings; }
    double TemperatureScaling() const { return temperatureScaling; }
    double HorizontalSum() const { return horizontalSum; }
    Matrix ShadowGrid() const { return shadow; }

private:
    // One sub-step's light: the sunlit fraction, its midpoint and the sun.
    struct SubStep {
        bool night = true;
        double dayFraction = 0;
        double azimuth = 0;  // radians
        double zenith = 0;   // radians
        double beam = 0;     // direct beam normal to the sun, W/m² x hours
    };
    SubStep LightOfSubStep(double midpoint, double length, int day, int month);

    // A matrix of the model's rows: 0 on active cells, nodata elsewhere.
    Matrix NewGrid();
    int Register(const std::string& fileName, Matrix matrix, const std::string& internalName, int writeCode);
    void ReleaseOwn(Matrix& matrix, int& index);
    template <class Cell>
    void ForActiveCells(Cell cell);

    // cos and sin of every active cell's slope, made on the first computing
    // step: the slope does not change during a run.
    void MakeSlopeTerms();
    void ExpositionFactorLoop(const SubStep& light);
    void TemperatureCorrectionLoop();

    int repeatInterval = 1;
    int splittings = 1;
    int stepCounter = 0;
    double temperatureScaling = 0;
    double horizontalSum = 0;
    double rise = 0;  // sunrise and sunset of the step's day, clock hours
    double set = 0;
    int dayKind = 0;  // 0 ordinary, 1 polar day, 2 polar night

    Matrix elevation = nullptr;
    Matrix aspect = nullptr;
    Matrix slope = nullptr;
    Matrix sunshine = nullptr;
    Matrix temperature = nullptr;

    Matrix correction = nullptr;
    Matrix shadow = nullptr;
    Matrix beamSum = nullptr;
    Matrix correctedTemperature = nullptr;
    Matrix nightTemperature = nullptr;
    Matrix cosSlope = nullptr;
    Matrix sinSlope = nullptr;
    std::vector<unsigned char> sweepSideways;  // the shading sweep's steps, kept between sweeps
    int correctionIndex = 0;
    int shadowIndex = 0;
    int beamSumIndex = 0;
    int correctedTemperatureIndex = 0;
    int nightTemperatureIndex = 0;
};
