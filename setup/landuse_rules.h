// Rules of the land-use update that need no grid: the forcing and chilling
// rates of the dynamic phenology and the adjustment of the root-zone storage
// to a new root depth.
#pragma once

// Forcing rate of a day with mean temperature t above the base temperature
// tb: a sigmoid that reaches half of its 28.4 at tb + 18.4; 0 at or below tb.
double SigmoidForcingRate(double t, double tb);

// Chilling units of a day: a triangle of t that is 0 at and below `low`,
// rises to 1 at `best` and falls to 0 at `high`.
double ChillingUnits(double t, double low, double best, double high);

// The soil state of one cell around the root zone: its capacity G (the
// plant-available water), its relative fill H, the capacity S and relative
// fill theta of the part below it, and the saturated partition.
struct RootZoneCell {
    double capacity;
    double fill;
    double capacityBelow;
    double fillBelow;
    double saturatedPartition;
};

// The root zone's capacity G1 = G0 x oldDepth / newDepth after the deepest
// root depth changed from oldDepth to newDepth.
inline double RootZoneCapacity(double g0, double oldDepth, double newDepth) { return g0 * oldDepth / newDepth; }

// Follows a change of the deepest root depth from oldDepth to newDepth: the
// capacity becomes RootZoneCapacity, and water and capacity pass
// between the root zone and the part below so that the sums of both stay,
// except that capacity the part below cannot give is added as full.
inline void AdjustRootZone(double oldDepth, double newDepth, RootZoneCell& cell) {
    const double g0 = cell.capacity;
    const double g1 = RootZoneCapacity(g0, oldDepth, newDepth);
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
