/*
 * Passes the sun calculations of a sub-model on to the functions in sungeometry, adding the stored
 * reference meridian where a clock hour is involved. SunshineFraction alone works on the object's
 * own state: it reads the current date, so RunTimeStep has to store the date of the step first.
 */
#include "sungeometry.h"
#include "teilmod.h"

double teilmodellklasse::Declination(int day, int month) { return sungeometry::Declination(day, month); }

double teilmodellklasse::EquationOfTime(int day, int month) { return sungeometry::EquationOfTime(day, month); }

double teilmodellklasse::SunElevation(int day, int month, double atLatitude, double atLongitude, double hour) {
    return sungeometry::SunElevation(day, month, atLatitude, atLongitude, referenceMeridian, hour);
}

void teilmodellklasse::SunPosition(int day, int month, double& azimuth, double& elevation, double atLatitude,
                                   double atLongitude, double hour) {
    sungeometry::SunPosition(day, month, azimuth, elevation, atLatitude, atLongitude, referenceMeridian, hour);
}

double teilmodellklasse::CosAngle(double azimuth1, double zenith1, double azimuth2, double zenith2) {
    return sungeometry::CosAngle(azimuth1, zenith1, azimuth2, zenith2);
}

void teilmodellklasse::SunriseSunset(int day, int month, double& riseHour, double& setHour, double atLatitude,
                                     double atLongitude) {
    sungeometry::SunriseSunset(day, month, riseHour, setHour, atLatitude, atLongitude, referenceMeridian);
}

void teilmodellklasse::SunshineFraction() {
    // The step end is the date's hour plus the offset, because that hour may mark the start of the
    // step. For a daily step, hour 0 with an offset of 24 ends at 24, as does hour 24 with an
    // offset of 0.
    const sungeometry::StepLight light = sungeometry::LightOfStep(
        static_cast<int>(currentDate.day), static_cast<int>(currentDate.month),
        static_cast<double>(currentDate.hour) + timeOffsetHours, timeStep, latitude, longitude, referenceMeridian);
    sunrise = light.sunrise;
    sunset = light.sunset;
    darkBeforeSunrise = light.darkBeforeSunrise;
    darkAfterSunset = light.darkAfterSunset;
    nightFraction = light.nightFraction;
    sunFraction = light.sunFraction;
    nightFlag = light.nightFlag;
    sunlitTime = light.sunlit;
}
