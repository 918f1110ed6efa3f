// The radiation part of a cell: clear-sky radiation over the sunlit
// sub-steps, relative radiation and sunshine, the radiation corrected for
// exposition and clouds, and the cloudiness.
#include <algorithm>
#include <array>
#include <cmath>

#include "etpetr_penman.h"

namespace {

constexpr double kLowestSun = 0.017;        // cos Z below which no clear-sky sum is made
constexpr double kRadiationCap = 1260.0;    // W/m² of sunlit time
constexpr std::size_t kSubStepBuffer = 32;  // a day has at most 24 sub-steps

}  // namespace

void verdunstungsmodellklasse::RadiationOfCell(int r, int c, CellChain& cell) {
    const bool both = hasSunshine && hasRadiation;
    auto polynomial = [&](double s) { return a[0] + a[1] * s + a[2] * s * s + a[3] * s * s * s; };
    double clearSky = 0;
    double relative = 0;
    double s = 0;
    if (!both && subSteps > 0 && cosZenith[static_cast<std::size_t>(subSteps / 2)] > kLowestSun) {
        const double airMass = CellAirPressure(r, c, temperature[r][c], cell) / etppenman::kStandardPressure;
        if (cosZenithDistinct.size() <= kSubStepBuffer) {
            std::array<double, kSubStepBuffer> term;
            for (std::size_t k = 0; k < cosZenithDistinct.size(); ++k)
                term[k] = etppenman::ClearSkyOfSubStep(subStepLength, transmissivity, airMass, cosZenithDistinct[k]);
            // Summed in the order of the sub-steps.
            for (const int place : cosZenithPlace)
                if (place >= 0) clearSky += term[static_cast<std::size_t>(place)];
        } else {
            for (const double cz : cosZenith)
                // A sun below the horizon at the edge of the sunlit time adds nothing.
                if (cz > 0.0) clearSky += etppenman::ClearSkyOfSubStep(subStepLength, transmissivity, airMass, cz);
        }
        clearSky *= clearSkyScale;
        if (hasSunshine) {
            s = sunshineGrid[r][c];
            relative = polynomial(s);
        } else if (clearSky > 0.0) {
            relative = std::clamp(radiationGrid[r][c] / clearSky, 0.0, 1.0);
            if (relative > sunshineThreshold) {
                const double x = relative;
                s = std::clamp(cs[0] + cs[1] * x + cs[2] * x * x + cs[3] * x * x * x, 0.0, 1.0);
            }
        }
    } else if (hasSunshine) {
        s = sunshineGrid[r][c];
        relative = polynomial(s);
    }

    double g = 0;
    const Matrix f = exposureCorrection;
    if (!radiationGrid)
        g = f ? (a[0] + f[r][c] * (polynomial(s) - a[0])) * clearSky : clearSky * relative;
    else
        g = f ? radiationGrid[r][c] * (1.0 + (1.0 - a[0]) * s * (f[r][c] - 1.0)) : radiationGrid[r][c];
    cell.radiation = g;
    // Steps under 12 hours average the sunshine of the day for the night;
    // longer ones keep that of their latest day step.
    if (timeStep < 720.0)
        sunshineMean.matrix[r][c] += s;
    else
        sunshineMean.matrix[r][c] = s;
    g = std::min(g, kRadiationCap * stepHours * sunFraction);

    const double cellAlbedo = IsOpenWater(r, c) ? openWaterAlbedo : (albedo ? albedo[r][c] : 0.0);
    cell.netShortwave = (1.0 - cellAlbedo) * g;
    cell.sunshine = s;
    correctedRadiation.matrix[r][c] = g;
    cloudiness.matrix[r][c] = etppenman::Cloudiness(relative);
    cell.relative = relative;
}
