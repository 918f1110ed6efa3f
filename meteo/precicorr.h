// Correction of measured precipitation for the losses of the gauges, by a
// factor that grows with wind speed, for rain and snow apart: f = cR + sR·u
// above the threshold temperature T0, f = cS + sS·u at or below it.
//
// Two places in a step: the station values of the precipitation
// interpolator before it interpolates (CorrectStations), or the grid
// "precipitation" after the regional superposition (CorrectGrid).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model_context.h"
#include "modelobject.h"

class DiagLog;
class meteointerpol;

// The three-segment elevation regression of precipitation: a[s] + b[s]·z on
// the lower (s = 1, below h1), middle (2, h1..h2) and upper (3, above h2)
// segment.
struct PrecipitationRegression {
    double h1 = 0, h2 = 0;
    double a[4] = {0, 0, 0, 0};
    double b[4] = {0, 0, 0, 0};
};

// Re-fits the regression to corrected precipitation f(z)·(a + b·z) by least
// squares over sample elevations of each segment; ztop is the top of the
// elevation model, bound the nodata bound N of the precipitation (a1 < -N:
// no regression in this step, nothing changes). h1 is never changed.
void RefitPrecipitationRegression(PrecipitationRegression& set, double ztop, double bound,
                                  const std::function<double(double)>& factor);

// The sample elevations of the upper segment: from h2 in steps of
// (ztop - h2)/10 up to the larger of 2·h2 and ztop, but never more than
// kMaxUpperSamples points (then evenly spaced between the same ends).
constexpr int kMaxUpperSamples = 31;
std::vector<double> UpperSegmentSamples(double h2, double ztop);

class precicorrclass : public modelobject {
public:
    using Interpolators = std::vector<std::unique_ptr<meteointerpol>>;

    // interpolators and names are numbered from 1, like the variables of
    // "[meteo_names]"; both must outlive the object. superpositionOn tells
    // which of the two corrections the run will use. A failure is stored in
    // error (103 for anything but an integer code) and thrown.
    precicorrclass(int& error, DiagLog& log, const Interpolators& interpolators, const std::vector<std::string>& names,
                   int count, const ModelContext& context, bool superpositionOn = false);

    virtual void CorrectStations();
    virtual void CorrectGrid();
    virtual void SetTopElevation(double elevation) { topElevation = elevation; }
    void DeleteModule() override;

    bool IsOn() const { return doIt != 0; }
    double TopElevation() const { return topElevation; }
    bool GridSource() const { return gridSource; }
    // f for temperature t (ignored when temperature is absent) and wind u.
    double Factor(double t, double u) const;

private:
    void ReadSection();
    int FindName(const std::string& name) const;
    // Binds "temperature" or "wind_speed": position (0 when not
    // interpolated) and matrix (null when absent).
    void BindOptional(const std::string& name, int& position, Matrix& matrix, bool& absent);
    meteointerpol* Interpolator(int position) const;
    // Re-fits the interpolator's regression set of this step to corrected
    // precipitation.
    void RefitRegression(meteointerpol& precipitation, double* work);
    // f at elevation z alone (both coordinates nodata): the re-fit's factor.
    double ElevationFactor(double z, double* work) const;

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

    int precipitationPosition = 0, temperaturePosition = 0, windPosition = 0;
    Matrix precipitationGrid = nullptr, temperatureGrid = nullptr, windGrid = nullptr;
    bool temperatureAbsent = false, windAbsent = false, gridSource = false;

    int method = 0;
    int stationCount = 0;  // K
    const double* stationX = nullptr;
    const double* stationY = nullptr;
    const double* stationZ = nullptr;
    std::vector<double> temperatures, winds;  // 1..K

    bool regionLooked = false;
    Matrix processRegions = nullptr;
};
