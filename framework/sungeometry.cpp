#include "sungeometry.h"

#include <algorithm>
#include <cmath>

namespace sungeometry {

namespace {

constexpr int kDaysPerMonth[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// A step without a meteorological record carries the no-data date; its
// month must still not index outside the tables.
int TableMonth(int month) { return std::clamp(month, 1, 12); }

double Radians(double degrees) { return degrees * kPi / 180.0; }

// Rounding can push a sine a hair beyond 1 when the sun stands in the
// zenith or the nadir; acos would then give NaN.
double SafeAcos(double x) { return std::acos(std::clamp(x, -1.0, 1.0)); }

// Clock time minus local solar time, in hours.
double ClockMinusSolar(int day, int month, double longitude, double meridian) {
    return (meridian - longitude) / 15.0 - EquationOfTime(day, month);
}

}  // namespace

int DayOfYear(int day, int month) {
    const int m = TableMonth(month);
    int n = day;
    for (int i = 1; i < m; ++i) n += kDaysPerMonth[i];
    return n;
}

double Declination(int day, int month) { return -23.4 * std::cos((DayOfYear(day, month) + 10) / 58.09155423); }

double EquationOfTime(int day, int month) {
    const int m = TableMonth(month);
    const double n = kDaysPerMonth[m];
    const double d = day;
    return (n - d + 1.0) / n * kEquationOfTimeMinutes[m] / 60.0 + (d - 1.0) / n * kEquationOfTimeMinutes[m + 1] / 60.0;
}

double SunElevation(int day, int month, double latitude, double longitude, double meridian, double hour) {
    const double solarTime = hour - ClockMinusSolar(day, month, longitude, meridian);
    const double hourAngle = Radians((12.0 - solarTime) * 15.0);
    const double phi = Radians(latitude);
    const double delta = Radians(Declination(day, month));
    const double s = std::sin(phi) * std::sin(delta) + std::cos(phi) * std::cos(delta) * std::cos(hourAngle);
    const double zenith = SafeAcos(s) * 180.0 / kPi;
    return s >= 0 ? 90.0 - zenith : zenith - 90.0;
}

void SunPosition(int day, int month, double& azimuth, double& elevation, double latitude, double longitude,
                 double meridian, double hour) {
    latitude = std::fmod(latitude, 360.0);
    longitude = std::fmod(longitude, 360.0);
    double t = std::fmod(hour - ClockMinusSolar(day, month, longitude, meridian) + 24.0, 24.0);
    // An hour far before midnight (a day step across midnight lies mostly
    // in the day before) still gives the solar time of its day.
    if (t < 0.0) t += 24.0;
    const double hourAngle = (12.0 - t) / 12.0 * kPi;
    const double phi = Radians(latitude);
    const double delta = Radians(Declination(day, month));
    const double s = std::sin(phi) * std::sin(delta) + std::cos(phi) * std::cos(delta) * std::cos(hourAngle);
    const double c = std::sqrt(std::max(0.0, 1.0 - s * s));
    elevation = kPi / 2.0 - SafeAcos(s);
    // With the sun in the zenith (c = 0) a is no number and the azimuth
    // falls back to south.
    const double a = (std::cos(phi) * std::sin(delta) - std::sin(phi) * std::cos(delta) * std::cos(hourAngle)) / c;
    azimuth = (a > -1.0 && a < 1.0) ? std::acos(a) : 3.14159265359;
    if (t > 12.0) azimuth = 6.28318530718 - azimuth;
}

double CosAngle(double azimuth1, double zenith1, double azimuth2, double zenith2) {
    return std::cos(zenith1) * std::cos(zenith2) +
           std::sin(zenith1) * std::sin(zenith2) * std::cos(azimuth2 - azimuth1);
}

DayKind SunriseSunset(int day, int month, double& sunrise, double& sunset, double latitude, double longitude,
                      double meridian) {
    latitude = std::fmod(latitude, 360.0);
    longitude = std::fmod(longitude, 360.0);
    const double x = std::tan(Radians(latitude)) * std::tan(Radians(Declination(day, month)));
    if (!(std::fabs(x) <= 1.0)) {
        sunrise = 24.0;
        sunset = 0.0;
        return x < -1.0 ? DayKind::PolarNight : DayKind::PolarDay;
    }
    if (x == 0.0) {
        sunrise = 6.0;
        sunset = 18.0;
    } else {
        sunrise = 12.0 / kPi * std::acos(x);
        sunset = 24.0 - sunrise;
    }
    const double shift = ClockMinusSolar(day, month, longitude, meridian);
    sunrise += shift;
    sunset += shift;
    // With x exactly 1 or -1 the sun only touches the horizon, at midnight
    // or at noon: sunrise and sunset fall on the same clock hour, a hair of
    // rounding apart either way, which the rules would read as a day of
    // 24 hours or of none at random.
    if (x == 1.0) return DayKind::PolarDay;
    if (x == -1.0) return DayKind::PolarNight;
    return DayKind::Ordinary;
}

SunlitParts SunlitPartsOf(double rise, double set, DayKind kind, double lo, double hi) {
    SunlitParts parts;
    auto add = [&parts](double from, double to) {
        if (to <= from) return;
        parts.total += to - from;
        if (parts.count == 2) return;
        parts.from[parts.count] = from;
        parts.hours[parts.count] = to - from;
        ++parts.count;
    };
    if (kind == DayKind::PolarNight || !std::isfinite(lo) || !std::isfinite(hi)) return parts;
    if (kind == DayKind::PolarDay) {
        add(lo, hi);
        return parts;
    }
    // The sun's days that meet the window, earliest first.
    for (double k = std::floor((lo - set) / 24.0); rise + 24.0 * k < hi; k += 1.0)
        add(std::max(lo, rise + 24.0 * k), std::min(hi, set + 24.0 * k));
    return parts;
}

double SunlitHour(const SunlitParts& parts, double sunlit) {
    if (parts.count < 2 || sunlit < parts.hours[0]) return parts.from[0] + sunlit;
    return parts.from[1] + (sunlit - parts.hours[0]);
}

double HourOfClockDay(double hour) {
    const double h = std::fmod(hour + 24.0, 24.0);
    // A clock a day or more behind the sun leaves the remainder negative.
    return h >= 0.0 ? h : std::fmod(h + 24.0, 24.0);
}

bool WithinClockDay(double lo, double hi) {
    // A hair of rounding at the ends of the clock day is no crossing.
    constexpr double kEdge = 1e-9;
    return lo >= -kEdge && hi <= 24.0 + kEdge;
}

StepLight LightOfStep(int day, int month, double stepEnd, double timeStepMinutes, double latitude, double longitude,
                      double meridian) {
    StepLight light;
    double rise = 0;
    double set = 0;
    const DayKind kind = SunriseSunset(day, month, rise, set, latitude, longitude, meridian);
    const double r = HourOfClockDay(rise);
    const double s = HourOfClockDay(set);
    light.sunrise = r;
    light.sunset = s;

    const double te = stepEnd;
    const bool longStep = timeStepMinutes > 1440.0;
    const double length = timeStepMinutes / 60.0;
    const double ts = longStep ? te - 24.0 : te - length;
    const double span = longStep ? 24.0 : length;

    const SunlitParts parts = SunlitPartsOf(rise, set, kind, ts, te);
    double a = 0.0;
    double b = 0.0;
    double f = 0.0;
    const bool clockDay = WithinClockDay(ts, te);
    if (clockDay) {
        // A sunset on the step's end leaves no dark time after it, a
        // sunrise on the step's end the whole step dark.
        a = (ts <= r && r < te) ? r - ts : 0.0;
        if (s > r) {
            if (s <= te || te <= r) b = (s <= ts || te < s) ? length : te - s;
        } else if (s <= te) {
            if (s > ts)
                b = te - s;
            else
                b = r >= te ? length : 0.0;
        }
        // In polar day the sun never sets: no part of the step is dark. In
        // polar night the whole step is, counted as after sunset like any
        // step wholly before sunrise.
        if (kind == DayKind::PolarDay) a = b = 0.0;
        if (kind == DayKind::PolarNight) {
            a = 0.0;
            b = span;
        }
        f = (a + b) / span;
        if (f > 1.0) f -= 1.0;
    } else {
        // The rule of the clock day reads a window that crosses midnight
        // as one day; the sun's own hours give the share: the dark time up
        // to the first sunlit part before sunrise, the rest after sunset.
        const double dark = std::max(0.0, span - parts.total);
        a = parts.count > 0 ? parts.from[0] - ts : dark;
        b = std::max(0.0, dark - a);
        f = dark / span;
    }
    light.darkBeforeSunrise = a;
    light.darkAfterSunset = b;
    light.nightFraction = f;
    // Polar day and polar night share sunrise 24 and sunset 0, which the
    // window test reads as daylight; in polar night the whole step is dark.
    if (f > 0.95 || kind == DayKind::PolarNight) {
        light.nightFraction = 1.0;
        light.sunFraction = 0.0;
        light.nightFlag = 1;
    } else {
        light.sunFraction = 1.0 - f;
        light.nightFlag = light.sunFraction < 0.05 ? 1 : 0;
    }
    if (light.sunFraction > 0.0) {
        // Within the clock day the sunlit time is one piece from the end of
        // the dark time before sunrise, modulo a day, except in a step
        // shorter than a day that holds a whole night: the piece would run
        // past the step's end.
        if (clockDay && !(parts.count == 2 && span < 24.0)) {
            light.sunlit.count = 1;
            light.sunlit.from[0] = ts + a;
            light.sunlit.hours[0] = light.sunlit.total = span * light.sunFraction;
        } else {
            light.sunlit = parts;
        }
    }
    return light;
}

}  // namespace sungeometry
