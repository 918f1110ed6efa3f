// HAMON: evapotranspiration from the saturated vapour density and the
// length of the day.
#include "etp_formulas.h"

double etpformula::Hamon(double es, double pec, double dayFraction, double t, double dailyScale) {
    // 2 x dayFraction is the day length in units of 12 hours; 216.7 es /
    // (t + 273.3) the saturated vapour density in g/m³.
    const double e = es * (0.1651 * pec + 0.1651 * pec) * dayFraction * 216.7 / (t + 273.3);
    return e < 0.0 ? 0.0 : e * dailyScale;
}
