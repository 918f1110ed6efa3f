// Nearest-station methods: Thiessen polygons and the nearest station moved
// to the cell's elevation by lapse rates.
#include "meteoint.h"

// Compares squared distances, which order stations as true ones do. On a tie the later station
// wins: stations at x = 0 and 6 both give d = 9 for a cell at x = 3, and the second supplies the
// value. Slots of distances for stations without a valid value are left untouched.
double meteointerpol::ThiessenValue(int f, double* distances, double x, double y) const {
    if (!files[static_cast<std::size_t>(f)]) return missing;
    const StationFile& file = *files[static_cast<std::size_t>(f)];
    const int n = file.StationCount();
    const double* xs = file.X();
    const double* ys = file.Y();
    const double* v = file.Values();
    double best = 1e20;
    double value = missing;
    for (int i = 1; i <= n; ++i) {
        // Written as a negation so that NaN is skipped along with nodata.
        if (!(v[i] >= -bound)) continue;
        const double d = (xs[i] - x) * (xs[i] - x) + (ys[i] - y) * (ys[i] - y);
        if (distances) distances[i] = d;
        if (d <= best) {
            best = d;
            value = v[i];
        }
    }
    return value;
}

// Needs files[0] to be loaded. On a tie the first station wins here.
double meteointerpol::ThiessenLapseRateValue(double x, double y, double z, double rate, double inversion,
                                             double upperRate) const {
    const StationFile& file = *files[0];
    const int n = file.StationCount();
    const double* xs = file.X();
    const double* ys = file.Y();
    const double* v = file.Values();
    const double* h = file.Altitude();
    double best = 1e20;
    int nearest = 0;
    for (int i = 1; i <= n; ++i) {
        if (!(v[i] >= -bound)) continue;
        const double d = (xs[i] - x) * (xs[i] - x) + (ys[i] - y) * (ys[i] - y);
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    if (nearest == 0) return missing;
    const double value = v[nearest];
    const double hs = h[nearest];
    // No precipitation at the nearest gauge means none at the cell.
    if (pType && value == 0) return 0;
    // Otherwise the height difference is split at the inversion. With inversion 1000, hs 1200, z
    // 800, upperRate -0.01 and rate -0.005 the cell gets value + 2 + 1.
    if (inversion <= -9998) return value + (z - hs) * rate;
    if (hs > inversion) {
        if (z <= inversion) return value + (inversion - hs) * upperRate + (z - inversion) * rate;
        return value + (z - hs) * upperRate;
    }
    if (z <= inversion) return value + (z - hs) * rate;
    return value + (inversion - hs) * rate + (z - inversion) * upperRate;
}
