// The radiation correction of one cell, each step a function of plain
// values: angles in radians unless named otherwise, the direct beam in Wh/m²
// (W/m² times hours), temperatures in degrees C, the relative sunshine
// duration 0..1. The step loops read a cell, call these and write the
// results back; the cell's slope terms and the sun's of a sub-step are made
// before the loops.
#pragma once

#include <algorithm>
#include <cmath>

namespace exposurekernel {

constexpr double kSolarConstant = 1367.0;  // W/m²
constexpr double kClearSkyTransmissivity = 0.86;
constexpr double kLongestCorrection = 5.0;  // a slope gets at most 5 times the horizontal amount
constexpr double kCorrectionFloor = 0.2;    // ln 0.2 = -1.6094
constexpr double kOvercastSunshine = 0.1;   // below it the sky counts as overcast

// Clear-sky direct beam (Wh/m², normal to the sun) of the sunlit share
// `dayFraction` of a sub-step of `hours`, the sun at zenith angle z.
inline double ClearSkyBeamWh(double zenith, double hours, double dayFraction) {
    return kSolarConstant * std::pow(kClearSkyTransmissivity, 0.9 / std::cos(zenith)) * hours * dayFraction;
}

// A ray of the terrain's shadow at `heightM` over a cell of elevation
// `elevationM`: the cell is shaded while the ray passes above it; a cell at
// or above the ray lifts the ray to its own height.
inline bool RayShades(double& heightM, double elevationM) {
    if (heightM > elevationM) return true;
    heightM = elevationM;
    return false;
}

// cos of the angle between the sun and the normal of a slope s of aspect a
// (clockwise from north): cos s cos z + sin s sin z cos(A - a), the sun at
// zenith z and azimuth A; CosIncidenceOf takes cos(A - a).
inline double CosIncidenceOf(double cosSlope, double sinSlope, double cosZenith, double sinZenith,
                             double cosAzimuthDifference) {
    return cosSlope * cosZenith + sinSlope * sinZenith * cosAzimuthDifference;
}
inline double CosIncidence(double cosSlope, double sinSlope, double cosZenith, double sinZenith, double sunAzimuth,
                           double aspect) {
    return CosIncidenceOf(cosSlope, sinSlope, cosZenith, sinZenith, std::cos(sunAzimuth - aspect));
}

inline bool Overcast(double sunshine) { return sunshine < kOvercastSunshine; }

// The direct beam (Wh/m²) a lit cell receives in a sub-step of beam
// `beamWh`: none while the sun is behind the slope (cos incidence <= 0);
// an overcast sky gives no exposition effect (cos z instead); at most
// `limit` = 5 cos z of the beam.
inline double LitCellBeamWh(double cosIncidence, bool overcast, double cosZenith, double limit, double beamWh) {
    if (cosIncidence <= 0.0) return 0.0;
    const double v = overcast ? cosZenith : cosIncidence;
    return std::min(v, limit) * beamWh;
}

// The correction factor of a cell: its sum of the beam over the sum on a
// horizontal surface, 0 in a step without sun.
inline double CorrectionFactor(double cellSumWh, double horizontalSumWh) {
    return horizontalSumWh > 0.0 ? cellSumWh / horizontalSumWh : 0.0;
}

// The temperature t corrected by the exposition: raised or lowered by
// scaling x sunshine x ln(factor), down to the floor factor 0.2; unchanged
// in a step without sun. CorrectedTemperatureOf takes ln(factor), which it
// uses above the floor only.
inline double CorrectedTemperatureOf(double t, double factor, double logFactor, double horizontalSumWh, double scaling,
                                     double sunshine) {
    if (factor > kCorrectionFloor) return t + scaling * sunshine * logFactor;
    if (horizontalSumWh > 0.0) return t - 1.6094 * scaling * sunshine;
    return t;
}
inline double LogAboveFloor(double factor) { return factor > kCorrectionFloor ? std::log(factor) : 0.0; }
inline double CorrectedTemperature(double t, double factor, double horizontalSumWh, double scaling, double sunshine) {
    return CorrectedTemperatureOf(t, factor, LogAboveFloor(factor), horizontalSumWh, scaling, sunshine);
}

}  // namespace exposurekernel
