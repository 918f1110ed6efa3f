// HAUDE: evapotranspiration from the saturation deficit at 14 hours.
#include <algorithm>
#include <cmath>

#include "etp_formulas.h"

// Computes saturation vapour pressure with separate Magnus coefficients below 0 °C and from 0 °C
// up; the evapotranspiration built on it is capped at 7 mm before dailyScale applies.
double etpformula::HaudeSaturation(double t) {
    return t < 0.0 ? 6.11 * std::exp(22.46 * t / (t + 272.46)) : 6.11 * std::exp(17.62 * t / (t + 243.12));
}

double etpformula::Haude(double t14, double deficit, double fh, double dailyScale) {
    constexpr double kDailyCap = 7.0;  // mm
    const double e = std::min(HaudeSaturation(t14) * fh * deficit, kDailyCap);
    return e < 0.0 ? 0.0 : e * dailyScale;
}
