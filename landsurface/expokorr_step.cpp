// The per-step operation of the radiation correction: sub-steps over the
// step, the exposition factor of every cell and the corrected temperature.
#include <algorithm>
#include <cmath>

#include "expokorr.h"
#include "exposure_kernels.h"
#include "sungeometry.h"
#include "thread_count.h"

namespace {

constexpr double kLowestSunElevation = 0.017;  // radians; below it no direct beam is counted
constexpr double kNightCopyMinutes = 720.0;

// The loops around a call of cos or log are kept out of line: they then
// hold little else in registers across the call.
[[gnu::noinline]] void CosOfAzimuthDifferences(double sunAzimuth, const double* aspectDegrees, double toRadians,
                                               const int* cells, const int* lit, int count, double* out) {
    for (int q = 0; q < count; ++q) out[q] = std::cos(sunAzimuth - aspectDegrees[cells[lit[q]]] * toRadians);
}

[[gnu::noinline]] void LogsAboveFloor(const double* factor, int count, double* out) {
    for (int k = 0; k < count; ++k) out[k] = exposurekernel::LogAboveFloor(factor[k]);
}

}  // namespace

template <class Cell>
void expokorrklasse::ForActiveCells(Cell cell) {
#pragma omp parallel for schedule(runtime) num_threads(ThreadsFor(ExtentCells(), threadcount::kStepCellsPerThread))
    for (int r = 1; r <= nrows; ++r)
        for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c)
            if (IsActive(r, c)) cell(r, c);
}

expokorrklasse::SubStep expokorrklasse::LightOfSubStep(double t, double length, int day, int month) {
    SubStep light;
    const double lo = t - length / 2.0;
    const double hi = t + length / 2.0;
    double x = 1.0;
    double sunHour = t;
    if (sungeometry::WithinClockDay(lo, hi)) {
        const double r = sungeometry::HourOfClockDay(rise);
        const double s = sungeometry::HourOfClockDay(set);
        // A sunset on the sub-step's end leaves no dark time after it, a
        // sunrise on its end the whole sub-step dark.
        double a = (lo <= r && r < hi) ? r - lo : 0.0;
        double b = 0.0;
        if (s > r) {
            if (s > hi && hi > r)
                b = 0.0;
            else if (lo < s && s <= hi)
                b = hi - s;
            else
                b = length;
        } else {
            if (s > hi)
                b = 0.0;
            else if (lo < s && s <= hi)
                b = hi - s;
            else if (s <= lo && r >= hi)
                b = length;
            else
                b = 0.0;
        }
        // Polar day and polar night share sunrise 24 and sunset 0, which the
        // window test cannot tell apart: the sun never sets or never rises.
        if (dayKind == sungeometry::DayKind::PolarDay) a = b = 0.0;
        x = (a + b) / length;
        if (x > 1.0) x -= 1.0;
        if (dayKind == sungeometry::DayKind::PolarNight) x = 1.0;
        // The middle of the sunlit part.
        sunHour = t - 0.5 * length * x + a;
    } else if (const sungeometry::SunlitParts parts = sungeometry::SunlitPartsOf(rise, set, dayKind, lo, hi);
               parts.count > 0) {
        // A sub-step across midnight: the sun's own hours give its sunlit
        // share, and the sun stands where it is in the middle of the longer
        // sunlit part.
        x = 1.0 - parts.total / length;
        const int longer = parts.count == 2 && parts.hours[1] > parts.hours[0] ? 1 : 0;
        sunHour = parts.from[longer] + 0.5 * parts.hours[longer];
    }
    if (x > 0.95 || 1.0 - x < 0.05) return light;

    light.night = false;
    light.dayFraction = 1.0 - x;
    double elevationAngle = 0;
    SunPosition(day, month, light.azimuth, elevationAngle, latitude, longitude, sunHour);
    light.zenith = kPi / 2.0 - elevationAngle;
    if (elevationAngle > kLowestSunElevation)
        light.beam = exposurekernel::ClearSkyBeamWh(light.zenith, length, light.dayFraction);
    return light;
}

void expokorrklasse::RunTimeStep(const ModelDate& date) {
    const bool copyNight = nightTemperature && temperature && timeStep > kNightCopyMinutes;
    if (flowControlParameter == 0 || stepCounter < repeatInterval) {
        if (copyNight) ForActiveCells([&](int r, int c) { nightTemperature[r][c] = temperature[r][c]; });
        if (flowControlParameter != 0) ++stepCounter;
        return;
    }
    stepCounter = 1;
    teilmodellklasse::RunTimeStep(date);

    const int d = static_cast<int>(date.day);
    const int m = static_cast<int>(date.month);
    horizontalSum = 0;
    dayKind = sungeometry::SunriseSunset(d, m, rise, set, latitude, longitude, referenceMeridian);
    const bool slopeRenewed = slopeRenewals.Renewed(*pool);
    if (!cosSlope || slopeRenewed) MakeSlopeTerms();

    // The sun of every sub-step first: the cells then take the sub-steps in
    // as few passes as the shadows allow.
    const double stepHours = timeStep / 60.0;
    const double length = stepHours / splittings;
    const double stepEnd = static_cast<double>(date.hour) + timeOffsetHours + timeShiftToLocal;
    const bool shading = method == 1 || method == 2;
    lights.resize(static_cast<std::size_t>(splittings));
    sunTerms.clear();
    for (int k = 0; k < splittings; ++k) {
        const double t = stepEnd - stepHours + (k + 0.5) * length;
        const SubStep light = LightOfSubStep(t, length, d, m);
        lights[static_cast<std::size_t>(k)] = light;
        if (light.night) continue;
        horizontalSum += light.beam * std::cos(light.zenith);
        SunTerms sun;
        sun.cosZenith = std::cos(light.zenith);
        sun.sinZenith = std::sin(light.zenith);
        sun.limit = exposurekernel::kLongestCorrection * sun.cosZenith;
        sun.azimuth = light.azimuth;
        sun.beam = light.beam;
        sunTerms.push_back(sun);
    }
    const int litSubSteps = static_cast<int>(sunTerms.size());

    if (!shading || litSubSteps == 0) {
        // No shadow is cast: the grid is 0 in every sub-step, and every
        // sub-step's beam goes into the one pass.
        CellPass pass;
        pass.copyNight = copyNight;
        pass.resetShadow = true;
        pass.finish = true;
        pass.count = litSubSteps;
        RunCellPass(pass);
        for (int k = 0; k < splittings; ++k) HandleGridOutput(shadowIndex, 1, k + 1 < splittings);
    } else {
        // A sub-step's shadows stand until the next sub-step: the pass that
        // adds its beam also clears the grid for the next one.
        CellPass start;
        start.copyNight = copyNight;
        start.resetShadow = true;
        RunCellPass(start);
        bool swept = false;
        bool carry = false;
        int lit = 0;
        for (int k = 0; k < splittings; ++k) {
            if (swept) {
                CellPass pass;
                pass.readShadow = pass.resetShadow = true;
                pass.carry = carry;
                pass.first = lit - 1;
                pass.count = 1;
                RunCellPass(pass);
                swept = false;
                carry = true;
            }
            const SubStep& light = lights[static_cast<std::size_t>(k)];
            if (!light.night) {
                ShadingSweep(light.azimuth, kPi / 2.0 - light.zenith);
                swept = true;
                ++lit;
            }
            HandleGridOutput(shadowIndex, 1, k + 1 < splittings);
        }
        CellPass finish;
        finish.readShadow = swept;
        finish.carry = carry;
        finish.finish = true;
        finish.first = swept ? lit - 1 : 0;
        finish.count = swept ? 1 : 0;
        RunCellPass(finish);
    }
    HandleGridOutput(correctionIndex, 1, false);
    if (correctedTemperature) HandleGridOutput(correctedTemperatureIndex, 1, false);
}

void expokorrklasse::MakeSlopeTerms() {
    if (!cosSlope) cosSlope = NewGrid();
    if (!sinSlope) sinSlope = NewGrid();
    constexpr double toRadians = kPi / 180.0;
    ForActiveCells([&](int r, int c) {
        const double angle = slope[r][c] * toRadians;
        cosSlope[r][c] = std::cos(angle);
        sinSlope[r][c] = std::sin(angle);
    });
}

void expokorrklasse::RunCellPass(const CellPass& pass) {
    // The cosine of the angle between the sun and the slope's normal,
    // cos s cos z + sin s sin z cos(a_sun - a), with the cell's terms of the
    // slope s made once and the sun's of the zenith z once per sub-step.
    // A row is taken in runs of cells, each part of the cell's work for the
    // whole run at a time: a loop around cos or log then keeps little else
    // alive across the call.
    constexpr double toRadians = kPi / 180.0;
    constexpr int kRun = 64;
    const SunTerms* const suns = sunTerms.data() + pass.first;
    const int count = pass.count;
    const double h = horizontalSum;
    const double scaling = temperatureScaling;
    const double noValue = nodata;
    const int columns = ncols;
    const bool correctTemperature = (method == 2 || method == 4) && correctedTemperature && temperature;
    const Matrix zone = zoneGrid;
    const Matrix corrected = pass.finish ? correctedTemperature : nullptr;
#pragma omp parallel for schedule(runtime) num_threads(ThreadsFor(ExtentCells(), threadcount::kStepCellsPerThread))
    for (int r = 1; r <= nrows; ++r) {
        const RowExtent e = rowExtents[r];
        double* const ct = corrected ? corrected[r] : nullptr;
        if (ct) {
            // The cells outside the row's extent are not active; without a
            // zone grid none is.
            const int lo = zone ? std::max(1, e.first) : columns + 1;
            const int hi = zone ? std::min(columns, e.last) : columns;
            for (int c = 1; c < lo && c <= columns; ++c) ct[c] = noValue;
            for (int c = std::max(hi + 1, 1); c <= columns; ++c) ct[c] = noValue;
        }
        if (!zone) continue;
        const double* const z = zone[r];
        const double* const t = temperature ? temperature[r] : nullptr;
        const double* const u = sunshine ? sunshine[r] : nullptr;
        const double* const a = aspect[r];
        const double* const cs = cosSlope[r];
        const double* const ss = sinSlope[r];
        double* const night = pass.copyNight ? nightTemperature[r] : nullptr;
        double* const sh = shadow[r];
        double* const sums = correction[r];
        double* const beams = beamSum[r];
        if (!pass.finish && count == 0) {
            // The start of a step: nothing but copies and the clean shadow
            // grid, written as selections so that the loops take whole vectors.
            if (night)
                for (int c = e.first; c <= e.last; ++c) {
                    const double copy = t[c];
                    const double kept = night[c];
                    night[c] = z[c] != noValue ? copy : kept;
                }
            if (pass.resetShadow)
                for (int c = e.first; c <= e.last; ++c) sh[c] = z[c] != noValue ? 0.0 : sh[c];
            continue;
        }
        for (int from = e.first; from <= e.last; from += kRun) {
            const int to = std::min(e.last, from + kRun - 1);
            // The run's active cells, and of them those in the sun, listed.
            int cells[kRun];
            int lit[kRun];
            double sum[kRun];
            double cosDifference[kRun];
            int active = 0;
            int open = 0;
            for (int c = from; c <= to; ++c) {
                if (z[c] == noValue) {
                    if (ct) ct[c] = noValue;
                    continue;
                }
                if (!(pass.readShadow && sh[c] >= 0.5)) lit[open++] = active;
                cells[active++] = c;
            }
            if (night)
                for (int k = 0; k < active; ++k) night[cells[k]] = t[cells[k]];
            for (int k = 0; k < active; ++k) sum[k] = pass.carry ? sums[cells[k]] : 0.0;
            if (pass.resetShadow)
                for (int k = 0; k < active; ++k) sh[cells[k]] = 0.0;
            for (int j = 0; j < count; ++j) {
                const SunTerms sun = suns[j];
                CosOfAzimuthDifferences(sun.azimuth, a, toRadians, cells, lit, open, cosDifference);
                for (int q = 0; q < open; ++q) {
                    const int k = lit[q];
                    const int c = cells[k];
                    const bool overcast = u && exposurekernel::Overcast(u[c]);
                    const double cosIncidence = exposurekernel::CosIncidenceOf(cs[c], ss[c], sun.cosZenith,
                                                                               sun.sinZenith, cosDifference[q]);
                    sum[k] += exposurekernel::LitCellBeamWh(cosIncidence, overcast, sun.cosZenith, sun.limit, sun.beam);
                }
            }
            if (!pass.finish) {
                for (int k = 0; k < active; ++k) sums[cells[k]] = sum[k];
                continue;
            }
            double factor[kRun];
            for (int k = 0; k < active; ++k) {
                const int c = cells[k];
                beams[c] = sum[k];
                factor[k] = exposurekernel::CorrectionFactor(sum[k], h);
                sums[c] = factor[k];
            }
            if (!ct) continue;
            if (!correctTemperature) {
                for (int k = 0; k < active; ++k) ct[cells[k]] = t[cells[k]];
                continue;
            }
            double logFactor[kRun];
            LogsAboveFloor(factor, active, logFactor);
            for (int k = 0; k < active; ++k) {
                const int c = cells[k];
                ct[c] = exposurekernel::CorrectedTemperatureOf(t[c], factor[k], logFactor[k], h, scaling,
                                                               u ? u[c] : 0.5);
            }
        }
    }
}
