/*
 * Computes a day's forcing and chilling rates from the arguments alone, without any state.
 */
#include "landuse_rules.h"

#include <cmath>

double SigmoidForcingRate(double t, double tb) {
    // The negated test also gives 0 for a temperature that is no number.
    if (!(t > tb)) return 0.0;
    return 28.4 / (1.0 + std::exp(-0.185 * (t - tb - 18.4)));
}

double ChillingUnits(double t, double low, double best, double high) {
    if (low < t && t <= best && t < high) return (t - low) / (best - low);
    if (best < t && t < high) return (t - high) / (best - high);
    return 0.0;
}

