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
    // step and again when the set-up has read the slope anew (or given its
    // set-up values back) since.
    void MakeSlopeTerms();

    // The sun's terms of a lit sub-step, the same for every cell.
    struct SunTerms {
        double cosZenith = 0;
        double sinZenith = 0;
        double limit = 0;  // the longest correction x cos z
        double azimuth = 0;
        double beam = 0;
    };
    // One pass over the active cells doing the parts of a step that may
    // share it, in the order of the step: the night copy of the temperature,
    // the beam of the sub-steps sunTerms[first, first + count) added to each
    // cell's sum in their order (cells in the shadow grid's shade left out
    // when readShadow), the shadow grid reset to 0, and with finish the
    // factor and the corrected temperature.
    struct CellPass {
        bool copyNight = false;
        bool readShadow = false;
        bool resetShadow = false;
        bool carry = false;  // the sum so far is in the correction grid
        bool finish = false;
        int first = 0;
        int count = 0;
    };
    void RunCellPass(const CellPass& pass);

    int repeatInterval = 1;
    int splittings = 1;
    int stepCounter = 0;
    double temperatureScaling = 0;
    double horizontalSum = 0;
    double rise = 0;  // sunrise and sunset of the step's day, clock hours
    double set = 0;
    sungeometry::DayKind dayKind = sungeometry::DayKind::Ordinary;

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
    RenewalWatch slopeRenewals;  // the slope's terms follow its renewals
    std::vector<unsigned char> sweepSideways;  // the shading sweep's steps, kept between sweeps
    std::vector<SubStep> lights;               // the step's sub-steps, kept between steps
    std::vector<SunTerms> sunTerms;
    int correctionIndex = 0;
    int shadowIndex = 0;
    int beamSumIndex = 0;
    int correctedTemperatureIndex = 0;
    int nightTemperatureIndex = 0;
};
