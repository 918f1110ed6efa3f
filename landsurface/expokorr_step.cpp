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
    const double r = std::fmod(rise + 24.0, 24.0);
    const double s = std::fmod(set + 24.0, 24.0);
    double a = (lo <= r && r < hi) ? r - lo : 0.0;
    double b = 0.0;
    if (s > r) {
        if (s > hi && hi > r)
            b = 0.0;
        else if (lo < s && s < hi)
            b = hi - s;
        else
            b = length;
    } else {
        if (s > hi)
            b = 0.0;
        else if (lo < s && s <= hi)
            b = hi - s;
        else if (s <= lo && r > hi)
            b = length;
        else
            b = 0.0;
    }
    // Polar day and polar night share sunrise 24 and sunset 0, which the
    // window test cannot tell apart: the sun never sets or never rises.
    if (dayKind == 1) a = b = 0.0;
    double x = (a + b) / length;
    if (x > 1.0) x -= 1.0;
    if (dayKind == 2) x = 1.0;
    if (x > 0.95 || 1.0 - x < 0.05) return light;

    light.night = false;
    light.dayFraction = 1.0 - x;
    double elevationAngle = 0;
    SunPosition(day, month, light.azimuth, elevationAngle, latitude, longitude, t - 0.5 * length * x + a);
    light.zenith = kPi / 2.0 - elevationAngle;
    if (elevationAngle > kLowestSunElevation)
        light.beam = exposurekernel::ClearSkyBeamWh(light.zenith, length, light.dayFraction);
    return light;
}

void expokorrklasse::RunTimeStep(const ModelDate& date) {
    if (nightTemperature && temperature && timeStep > kNightCopyMinutes)
        ForActiveCells([&](int r, int c) { nightTemperature[r][c] = temperature[r][c]; });
    if (flowControlParameter == 0) return;
    if (stepCounter < repeatInterval) {
        ++stepCounter;
        return;
    }
    stepCounter = 1;
    teilmodellklasse::RunTimeStep(date);

    const int d = static_cast<int>(date.day);
    const int m = static_cast<int>(date.month);
    horizontalSum = 0;
    const sungeometry::DayKind kind =
        sungeometry::SunriseSunset(d, m, rise, set, latitude, longitude, referenceMeridian);
    dayKind = kind == sungeometry::DayKind::PolarDay ? 1 : kind == sungeometry::DayKind::PolarNight ? 2 : 0;

    if (correctedTemperature) {
#pragma omp parallel for schedule(static) \
    num_threads(ThreadsFor(static_cast <double>(nrows) * ncols, threadcount::kStepCellsPerThread))
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c) correctedTemperature[r][c] = IsActive(r, c) ? temperature[r][c] : nodata;
    }
    ForActiveCells([&](int r, int c) { correction[r][c] = beamSum[r][c] = 0.0; });
    if (!cosSlope) MakeSlopeTerms();

    const double stepHours = timeStep / 60.0;
    const double length = stepHours / splittings;
    const double stepEnd = static_cast<double>(date.hour) + timeOffsetHours + timeShiftToLocal;
    for (int k = 0; k < splittings; ++k) {
        const double t = stepEnd - stepHours + (k + 0.5) * length;
        const SubStep light = LightOfSubStep(t, length, d, m);
        if (!light.night) horizontalSum += light.beam * std::cos(light.zenith);
        ForActiveCells([&](int r, int c) { shadow[r][c] = 0.0; });
        if (!light.night && (method == 1 || method == 2)) ShadingSweep(light.azimuth, kPi / 2.0 - light.zenith);
        if (!light.night) ExpositionFactorLoop(light);
        HandleGridOutput(shadowIndex, 1, k + 1 < splittings);
    }

    TemperatureCorrectionLoop();
    HandleGridOutput(correctionIndex, 1, false);
    if (correctedTemperature) HandleGridOutput(correctedTemperatureIndex, 1, false);
}

void expokorrklasse::MakeSlopeTerms() {
    cosSlope = NewGrid();
    sinSlope = NewGrid();
    constexpr double toRadians = kPi / 180.0;
    ForActiveCells([&](int r, int c) {
        const double angle = slope[r][c] * toRadians;
        cosSlope[r][c] = std::cos(angle);
        sinSlope[r][c] = std::sin(angle);
    });
}

void expokorrklasse::ExpositionFactorLoop(const SubStep& light) {
    // The cosine of the angle between the sun and the slope's normal,
    // cos s cos z + sin s sin z cos(a_sun - a), with the cell's terms of the
    // slope s made once and the sun's of the zenith z once per sub-step.
    const double cosZenith = std::cos(light.zenith);
    const double sinZenith = std::sin(light.zenith);
    const double limit = exposurekernel::kLongestCorrection * cosZenith;
    constexpr double toRadians = kPi / 180.0;
    ForActiveCells([&](int r, int c) {
        if (shadow[r][c] >= 0.5) return;
        const double cosIncidence = exposurekernel::CosIncidence(cosSlope[r][c], sinSlope[r][c], cosZenith, sinZenith,
                                                                 light.azimuth, aspect[r][c] * toRadians);
        const bool overcast = sunshine && exposurekernel::Overcast(sunshine[r][c]);
        correction[r][c] += exposurekernel::LitCellBeamWh(cosIncidence, overcast, cosZenith, limit, light.beam);
    });
}

void expokorrklasse::TemperatureCorrectionLoop() {
    const double h = horizontalSum;
    const bool correctTemperature = (method == 2 || method == 4) && correctedTemperature && temperature;
    ForActiveCells([&](int r, int c) {
        const double sum = correction[r][c];
        beamSum[r][c] = sum;
        const double factor = exposurekernel::CorrectionFactor(sum, h);
        correction[r][c] = factor;
        if (!correctTemperature) return;
        const double u = sunshine ? sunshine[r][c] : 0.5;
        correctedTemperature[r][c] =
            exposurekernel::CorrectedTemperature(temperature[r][c], factor, h, temperatureScaling, u);
    });
}
