// Position of the sun for a calendar day and clock hour, in the simple
// forms the sub-models use: a cosine declination, a tabulated equation of
// time and the spherical formulas for elevation, azimuth and day length.
//
// Angles in the arguments are degrees (north latitudes and east longitudes
// positive) unless a name says radians; hours are clock hours of the time
// zone whose reference meridian is given.
#pragma once

namespace sungeometry {

// The value of pi the model has always used; results depend on it in the
// last digits.
constexpr double kPi = 3.141592653;
constexpr double kDegreesPerRadian = 180.0 / kPi;

// Equation of time in minutes on the first day of month m (index m);
// entries 0 and 13 repeat December and January.
constexpr double kEquationOfTimeMinutes[14] = {11.3, -3.2, -13.6, -12.6, -4.2, 2.8,  2.5,
                                               -3.5, -6.3, -0.3,  10.0,  16.4, 11.3, -3.2};

// Day plus the days of the preceding months, February always 28 days (so
// 1 March is day 60 in every year).
int DayOfYear(int day, int month);

// Declination of the sun in degrees.
double Declination(int day, int month);

// Equation of time in hours, interpolated linearly between the table values
// of the first of this month and of the next.
double EquationOfTime(int day, int month);

// Angle between the sun and the horizon in degrees; below the horizon the
// depression is returned as a positive angle.
double SunElevation(int day, int month, double latitude, double longitude, double meridian, double hour);

// Azimuth (radians, 0..2 pi from north through east) and elevation
// (radians, negative below the horizon).
void SunPosition(int day, int month, double& azimuth, double& elevation, double latitude, double longitude,
                 double meridian, double hour);

// Cosine of the angle between two directions given by azimuth and zenith
// angle (radians), such as the sun and the normal of a slope.
double CosAngle(double azimuth1, double zenith1, double azimuth2, double zenith2);

enum class DayKind { Ordinary, PolarDay, PolarNight };

// Clock hours of sunrise and sunset (they may lie outside 0..24). When the
// sun neither rises nor sets the result is sunrise 24 and sunset 0 for
// polar day and polar night alike; the returned kind tells them apart.
// A sun that only touches the horizon keeps its computed hours, a day of
// 24 hours being polar day, one of none polar night.
DayKind SunriseSunset(int day, int month, double& sunrise, double& sunset, double latitude, double longitude,
                      double meridian);

// The sunlit time of a window of clock hours (at most a day long) as
// consecutive parts: the window intersected with the sun's days, sunrise
// to sunset shifted by whole days. A window that crosses midnight can hold
// the end of one sunlit day and the start of the next.
struct SunlitParts {
    int count = 0;             // parts held below (a window up to a day long has at most 2)
    double from[2] = {0, 0};   // clock hours
    double hours[2] = {0, 0};  // length of each part
    double total = 0;          // sunlit hours of the whole window
};

// rise and set as SunriseSunset gives them (set - rise is the day length).
SunlitParts SunlitPartsOf(double rise, double set, DayKind kind, double lo, double hi);

// The clock hour that lies `sunlit` hours into the sunlit time of the parts.
double SunlitHour(const SunlitParts& parts, double sunlit);

// The clock hour as an hour of the clock day, 0 <= h < 24, for sunrise
// and sunset however far the clock lies from the sun.
double HourOfClockDay(double hour);

// Whether the window lo..hi lies within the clock day 0..24 h, where the
// rule by sunrise and sunset of the clock day gives its sunlit share.
// Elsewhere the share is that of the sunlit parts.
bool WithinClockDay(double lo, double hi);

// Daylight and darkness within one model step.
struct StepLight {
    double sunrise = 0;            // hours 0..24
    double sunset = 0;             // hours 0..24
    double darkBeforeSunrise = 0;  // hours of the step before sunrise
    double darkAfterSunset = 0;    // hours of the step after sunset
    double nightFraction = 0;      // 0..1
    double sunFraction = 0;        // 0..1
    int nightFlag = 0;
    // Where the sunlit time lies: one piece within the clock day unless the
    // step, shorter than a day, holds a whole night (the hours of that piece
    // may run past 24, the same day's sun).
    SunlitParts sunlit;
};

// The step ends at stepEnd (clock hours) and lasts timeStepMinutes (steps
// longer than a day are looked at over their last 24 hours).
StepLight LightOfStep(int day, int month, double stepEnd, double timeStepMinutes, double latitude, double longitude,
                      double meridian);

}  // namespace sungeometry
