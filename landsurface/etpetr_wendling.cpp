// WENDLING: evapotranspiration from global radiation and temperature.
#include "etp_formulas.h"

double etpformula::Wendling(double radiation, double albedo, double fk, double t, double dailyScale) {
    // 0.36 turns Wh/m² into J/cm².
    const double e = (radiation * 0.36 * (1.1 - albedo) + fk * 93.0 * dailyScale) * (t + 22.0) / ((t + 123.0) * 150.0);
    return e < 0.0 ? 0.0 : e;
}
