#include "landuse_rules.h"

#include <cmath>

double SigmoidForcingRate(double t, double tb) {
    if (!(t > tb)) return 0.0;
    return 28.4 / (1.0 + std::exp(-0.185 * (t - tb - 18.4)));
}

double ChillingUnits(double t, double low, double best, double high) {
    if (low < t && t <= best && t < high) return (t - low) / (best - low);
    if (best < t && t < high) return (t - high) / (best - high);
    return 0.0;
}

void AdjustRootZone(double oldDepth, double newDepth, RootZoneCell& cell) {
    const double g0 = cell.capacity;
    const double g1 = g0 * oldDepth / newDepth;
    double& h = cell.fill;
    double& s = cell.capacityBelow;
    double& theta = cell.fillBelow;
    if (g1 > g0) {
        if (s + g0 >= g1) {
            h = (h * g0 + (g1 - g0) * theta) / g1;
            s -= g1 - g0;
        } else {
            // The capacity that the part below cannot give counts as full.
            h = ((h - 1) * g0 + (theta - 1) * s + g1) / g1;
            s = 0;
            theta = 1;
        }
    } else if (g1 < g0) {
        theta = (theta * s + (g0 - g1) * h) / (s + g0 - g1);
        s += g0 - g1;
    }
    if (g1 != g0) cell.saturatedPartition = (cell.saturatedPartition - 1) * g0 / g1 + 1;
    cell.capacity = g1;
}
