// The radiation part of a cell: clear-sky radiation over the sunlit
// sub-steps, relative radiation and sunshine, the radiation corrected for
// exposition and clouds, and the cloudiness.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "etpetr_penman.h"

namespace {

constexpr double kLowestSun = 0.017;        // cos Z below which no clear-sky sum is made
constexpr double kRadiationCap = 1260.0;    // W/m² of sunlit time
constexpr std::size_t kSubStepBuffer = 32;  // a day has at most 24 sub-steps

// The clear-sky sum (Wh/m²) of the sunlit sub-steps in their order, the
// term of each distinct cos Z taken once. Out of line, so that the loop
// around pow keeps its few values in registers.
[[gnu::noinline]] double ClearSkySum(double hours, double tau, double airMass, const std::vector<double>& distinct,
                                     const std::vector<int>& places) {
    std::array<double, kSubStepBuffer> term;
    const std::size_t n = distinct.size();
    const double* const cz = distinct.data();
    for (std::size_t k = 0; k < n; ++k) term[k] = etppenman::ClearSkyTransmittance(tau, airMass, cz[k]);
    for (std::size_t k = 0; k < n; ++k) term[k] = etppenman::ClearSkyOfTransmittance(hours, term[k], cz[k]);
    double sum = 0;
    for (const int place : places) sum += term[static_cast<std::size_t>(place)];
    return sum;
}

}  // namespace

void verdunstungsmodellklasse::RadiationOfCell(const Row& row, int c, CellChain& cell) {
    const int r = row.r;
    const bool both = hasSunshine && hasRadiation;
    auto polynomial = [&](double s) { return a[0] + a[1] * s + a[2] * s * s + a[3] * s * s * s; };
    double clearSky = 0;
    double relative = 0;
    double s = 0;
    if (!both && subSteps > 0 && cosZenith[static_cast<std::size_t>(decidingSubStep)] > kLowestSun) {
        const double airMass = CellAirPressure(r, c, row.temperature[c], cell) / etppenman::kStandardPressure;
        if (cosZenithDistinct.size() <= kSubStepBuffer) {
            clearSky = ClearSkySum(subStepLength, transmissivity, airMass, cosZenithDistinct, cosZenithPlace);
        } else {
            for (const double cz : cosZenith)
                // A sun below the horizon at the edge of the sunlit time adds nothing.
                if (cz > 0.0) clearSky += etppenman::ClearSkyOfSubStep(subStepLength, transmissivity, airMass, cz);
        }
        clearSky *= clearSkyScale;
        if (hasSunshine) {
            s = row.sunshine[c];
            relative = polynomial(s);
        } else if (clearSky > 0.0) {
            relative = std::clamp(row.radiation[c] / clearSky, 0.0, 1.0);
            if (relative > sunshineThreshold) {
                const double x = relative;
                s = std::clamp(cs[0] + cs[1] * x + cs[2] * x * x + cs[3] * x * x * x, 0.0, 1.0);
            }
        }
    } else if (hasSunshine) {
        s = row.sunshine[c];
        relative = polynomial(s);
    }

    double g = 0;
    const double* const f = row.exposureCorrection;
    if (!row.radiation)
        g = f ? (a[0] + f[c] * (polynomial(s) - a[0])) * clearSky : clearSky * relative;
    else
        g = f ? row.radiation[c] * (1.0 + (1.0 - a[0]) * s * (f[c] - 1.0)) : row.radiation[c];
    cell.radiation = g;
    // Steps under 12 hours average the sunshine of the day for the night;
    // longer ones keep that of their latest day step.
    if (timeStep < 720.0)
        row.sunshineMean[c] += s;
    else
        row.sunshineMean[c] = s;
    g = std::min(g, kRadiationCap * stepHours * sunFraction);

    const bool openWater = row.lakeCodes && row.lakeCodes[c] > 0.0 && row.pondStorage[c] > 0.0;
    const double cellAlbedo = openWater ? openWaterAlbedo : (row.albedo ? row.albedo[c] : 0.0);
    cell.netShortwave = (1.0 - cellAlbedo) * g;
    cell.sunshine = s;
    row.correctedRadiation[c] = g;
    row.cloudiness[c] = etppenman::Cloudiness(relative);
    cell.relative = relative;
}
