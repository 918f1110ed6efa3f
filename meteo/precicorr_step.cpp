// The two places of the correction within a step: the station values before
// the interpolation, or the interpolated grid after the superposition.
#include <algorithm>
#include <cmath>

#include "grid_catalogue.h"
#include "meteoint.h"
#include "one_based.h"
#include "precicorr.h"
#include "thread_count.h"

// Absence is tested first, so t may then be any placeholder. With T0 = 0, cS = 1.2 and sS = 0.1, t
// = 0 and u = 3 give the snow factor 1.5.
double precicorrclass::Factor(double t, double u) const {
    if (temperatureAbsent || t > thresholdTemperature) return rainConstant + rainSlope * u;
    return snowConstant + snowSlope * u;
}

// Where a variable gives no valid value the defaults stand: a temperature one degree above the
// threshold, which selects rain, and wind 0. CorrectStations substitutes the same two values for
// nodata.
double precicorrclass::ElevationFactor(double z, double* work) const {
    double t = thresholdTemperature + 1;
    if (meteointerpol* temperature = Interpolator(temperaturePosition)) {
        const double v = temperature->InterpolateAtPoint(nodata, nodata, z, work);
        if (v >= -temperature->NodataBound()) t = v;
    }
    double u = 0;
    if (meteointerpol* wind = Interpolator(windPosition)) {
        const double v = wind->InterpolateAtPoint(nodata, nodata, z, work);
        if (v >= -wind->NodataBound()) u = v;
    }
    return Factor(t, u);
}

// Scales the station values in place, so it must run once per step, after the values are set and
// before they are interpolated; a second call would apply the factor twice.
void precicorrclass::CorrectStations() {
    if (doIt == 0 || gridSource) return;
    meteointerpol* precipitation = Interpolator(precipitationPosition);
    meteointerpol* temperature = Interpolator(temperaturePosition);
    meteointerpol* wind = Interpolator(windPosition);
    if (!precipitation) return;

    // One scratch array serves the calls on both interpolators and the re-fit, so it is sized for
    // the largest station set. With 12 precipitation and 40 temperature stations it has 41 slots,
    // slot 0 included.
    int largest = stationCount;
    for (meteointerpol* m : {temperature, wind})
        if (m && m->HasStationFile(0)) largest = std::max(largest, m->Stations(0).StationCount());
    std::vector<double> work(static_cast<std::size_t>(largest) + 1, 0.0);

    if (method != 2 && method != 10 && stationCount > 0) {
        const OneBased<double> stationTemperatures = PastSlotZero(temperatures);
        const OneBased<double> stationWinds = PastSlotZero(winds);
        if (temperature) {
            const double bound = temperature->NodataBound();
            for (int k = 1; k <= stationCount; ++k) {
                const double t = temperature->InterpolateAtPoint(stationX[k], stationY[k], stationZ[k], work.data());
                stationTemperatures[k] = t < -bound ? thresholdTemperature + 1 : t;
            }
        }
        if (wind) {
            const double bound = wind->NodataBound();
            for (int k = 1; k <= stationCount; ++k) {
                const double u = wind->InterpolateAtPoint(stationX[k], stationY[k], stationZ[k], work.data());
                stationWinds[k] = u < -bound ? 0.0 : u;
            }
        }
        StationFile& stations = precipitation->Stations(0);
        double* values = stations.MutableValues();
        const double bound = precipitation->NodataBound();
        // Nodata values are left as they are; scaling them could lift them over the bound and make
        // them look valid.
        for (int k = 1; k <= stationCount; ++k)
            if (values[k] >= -bound) values[k] *= Factor(stationTemperatures[k], stationWinds[k]);
        // Values that were equal need not stay equal.
        stations.UpdateAllValuesEqual();
    }
    // Methods 3 and 11 need both parts, as their station values and their regression are corrected
    // separately.
    if (method == 2 || method == 3 || method == 10 || method == 11) RefitRegression(*precipitation, work.data());
}

// Works on a copy, because the fit takes its own plain structure, and then writes the lines and h2
// back. The lambda holds references to work and to this object, which is sound as it is only used
// during the call.
void precicorrclass::RefitRegression(meteointerpol& precipitation, double* work) {
    meteointerpol::RegressionSet& own = precipitation.MutableRegression();
    PrecipitationRegression set;
    set.h1 = own.h1;
    set.h2 = own.h2;
    for (int s = 1; s <= 3; ++s) {
        set.a[s] = own.a[s];
        set.b[s] = own.b[s];
    }
    RefitPrecipitationRegression(set, topElevation, precipitation.NodataBound(),
                                 [&](double z) { return ElevationFactor(z, work); });
    // h1 stays the interpolator's own.
    own.h2 = set.h2;
    for (int s = 1; s <= 3; ++s) {
        own.a[s] = set.a[s];
        own.b[s] = set.b[s];
    }
}

// Also scales in place, so one call per step. The region grid is looked up on the first call only,
// before the parallel loop, so that no thread writes the members.
void precicorrclass::CorrectGrid() {
    if (doIt == 0) return;
    if (!regionLooked) {
        regionLooked = true;
        const int index = GetGridIndex(grids::kRegions, false);
        processRegions = index > 0 ? (*pool)[index].matrix : nullptr;
    }
    // A precipitation grid of the pool has no nodata bound of its own: its
    // cells count as valid unless they hold the grid's nodata value.
    const meteointerpol* precipitation = Interpolator(precipitationPosition);
    const double bound = precipitation ? precipitation->NodataBound() : 0.0;
    const bool ownBound = precipitation != nullptr;
#pragma omp parallel for schedule(runtime) \
    num_threads(ThreadsFor((lastRow - firstRow + 1.0) * ncols, threadcount::kStepCellsPerThread))
    // Each thread writes only the precipitation cells of its own rows; everything else in the loop
    // is only read.
    for (int r = firstRow; r <= lastRow; ++r) {
        double* p = precipitationGrid[r];
        const double* t = temperatureGrid ? temperatureGrid[r] : nullptr;
        const double* u = windGrid ? windGrid[r] : nullptr;
        const double* region = processRegions ? processRegions[r] : nullptr;
        for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) {
            // Without a region grid every cell within the row extents is handled.
            if (region && region[c] != processNumber) continue;
            const double v = p[c];
            // Both forms leave NaN cells alone; the form for pool grids also skips infinite
            // values.
            if (ownBound ? !(v >= -bound) : (v == nodata || !std::isfinite(v))) continue;
            p[c] = v * Factor(t ? t[c] : 0.0, u ? u[c] : 0.0);
        }
    }
}

// For h2 = 1000 and ztop = 2000 the step is 100 and 11 points result. For ztop = 1100 the step of
// 10 up to 2000 would give 101 points, so 31 points about 33.3 apart are used instead.
std::vector<double> UpperSegmentSamples(double h2, double ztop) {
    std::vector<double> z;
    // An empty result makes FitSegment keep its line.
    if (!(ztop > h2)) return z;
    const double end = std::max(2 * h2, ztop);
    const double d = (ztop - h2) / 10;
    // The plain stepping would give floor((end - h2)/d) + 1 points: with ztop
    // just above h2 that is unbounded.
    const double steps = std::floor((end - h2) / d * (1 + 1e-12));
    // The tiny factor in the count keeps the end point when rounding puts the quotient just below
    // a whole number, such as 9.9999999 for 10.
    if (steps + 1 <= kMaxUpperSamples) {
        for (int i = 0; i <= static_cast<int>(steps); ++i) z.push_back(h2 + i * d);
    } else {
        const int n = kMaxUpperSamples - 1;
        for (int i = 0; i <= n; ++i) z.push_back(h2 + (end - h2) * i / n);
    }
    return z;
}

namespace {

// Least squares of f(z)·(a + b·z) over the sample elevations.
void FitSegment(double& a, double& b, const std::vector<double>& zs, const std::function<double(double)>& factor) {
    // Solves the normal equations of a straight line through the points (z, pc). A constant factor
    // of 1.1 turns 10 + 0.5·z into 11 + 0.55·z.
    const double a0 = a, b0 = b;
    double n = 0, sz = 0, sp = 0, spz = 0, szz = 0;
    for (double z : zs) {
        const double pc = factor(z) * (a0 + b0 * z);
        n += 1;
        sz += z;
        sp += pc;
        spz += pc * z;
        szz += z * z;
    }
    const double denominator = n * szz - sz * sz;
    // Fewer than two samples, or samples all at one elevation, determine no slope; the old line
    // stays.
    if (n < 2 || denominator == 0) return;
    b = (n * spz - sz * sp) / denominator;
    a = (sp - b * sz) / n;
}

// 0, h/10, ..., h: the eleven samples of the lower and middle segment.
std::vector<double> TenthSamples(double h) {
    std::vector<double> z;
    for (int i = 0; i <= 10; ++i) z.push_back(h * i / 10);
    return z;
}

}  // namespace

void RefitPrecipitationRegression(PrecipitationRegression& set, double ztop, double bound,
                                  const std::function<double(double)>& factor) {
    if (set.a[1] < -bound) return;
    const double h1 = set.h1, h2 = set.h2;
    // The lower and upper lines are fitted first because the middle one is derived from them
    // below. Only when there is no lower segment is the middle line fitted itself, from 0 to h2.
    if (h1 > 0 && set.b[1] != 0) FitSegment(set.a[1], set.b[1], TenthSamples(h1), factor);
    if (h1 <= 0 && h2 > 0) FitSegment(set.a[2], set.b[2], TenthSamples(h2), factor);
    if (set.b[3] != 0 && ztop > h2) FitSegment(set.a[3], set.b[3], UpperSegmentSamples(h2, ztop), factor);
    if (h1 > 0) {
        // The middle line joins the lower one at h1 and the upper one at h2;
        // without room between them it keeps its own line.
        if (h2 > h1) {
            set.b[2] = ((set.a[3] + set.b[3] * h2) - (set.a[1] + set.b[1] * h1)) / (h2 - h1);
            set.a[2] = set.a[1] + (set.b[1] - set.b[2]) * h1;
        }
    } else if (std::fabs(set.b[3] - set.b[2]) > 0.0001) {
        // Moves h2 to where the two new lines cross: 10 + 0.02·z and 18 + 0.01·z meet at 800.
        // Nearly parallel lines would cross far away or nowhere, so they keep the old h2.
        set.h2 = (set.a[2] - set.a[3]) / (set.b[3] - set.b[2]);
    }
}
