#include "sungeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "own_sun.h"

using namespace sungeometry;

namespace {

constexpr double kRad = 3.14159265358979323846 / 180.0;

// Day length in hours from the textbook hour angle of sunrise,
// cos w0 = -tan(phi) tan(delta).
double TextbookDayLength(double latitude, double declination) {
    return 2.0 / 15.0 * std::acos(-std::tan(latitude * kRad) * std::tan(declination * kRad)) / kRad;
}

TEST(SunGeometry, DayOfYearCountsFebruaryAs28Days) {
    EXPECT_EQ(DayOfYear(1, 1), 1);
    EXPECT_EQ(DayOfYear(1, 3), 60);
    EXPECT_EQ(DayOfYear(21, 6), 172);
    EXPECT_EQ(DayOfYear(31, 12), 365);
}

TEST(SunGeometry, DeclinationAtNewYearAndSolstices) {
    EXPECT_NEAR(Declination(1, 1), -23.0, 0.1);
    EXPECT_NEAR(Declination(1, 1), -23.4 * std::cos(11 / 58.09155423), 1e-12);
    EXPECT_NEAR(Declination(21, 6), 23.4, 0.05);   // day 172
    EXPECT_NEAR(Declination(21, 12), -23.4, 0.1);  // winter solstice
    EXPECT_NEAR(Declination(21, 3), 0.0, 1.5);     // near the equinox
}

TEST(SunGeometry, EquationOfTimeFollowsTheMonthlyTable) {
    EXPECT_NEAR(EquationOfTime(1, 2) * 60.0, -13.6, 1e-12);
    EXPECT_NEAR(EquationOfTime(1, 11) * 60.0, 16.4, 1e-12);
    EXPECT_NEAR(EquationOfTime(1, 1) * 60.0, -3.2, 1e-12);
    // 29 February lies on the table value of 1 March.
    EXPECT_NEAR(EquationOfTime(29, 2), EquationOfTime(1, 3), 1e-12);
    // Half way through December towards January's value.
    EXPECT_NEAR(EquationOfTime(16, 12) * 60.0, (16.0 / 31.0) * 11.3 + (15.0 / 31.0) * -3.2, 1e-12);
}

TEST(SunGeometry, NoDataDateStaysInsideTheTables) {
    double rise = 0, set = 0;
    SunriseSunset(-9999, -9999, rise, set, 50, 10, 15);
    EXPECT_TRUE(std::isfinite(Declination(-9999, -9999)));
    EXPECT_TRUE(std::isfinite(EquationOfTime(-9999, 13)));
    const StepLight light = LightOfStep(-9999, -9999, -9999, 60, 50, 10, 15);
    EXPECT_GE(light.sunFraction, 0.0);
}

TEST(SunGeometry, SunriseAndSunsetOnTheEquatorAreSixAndEighteenSolarTime) {
    for (int month = 1; month <= 12; ++month) {
        double rise = 0, set = 0;
        ASSERT_EQ(SunriseSunset(15, month, rise, set, 0.0, 10.0, 10.0), DayKind::Ordinary);
        // Meridian = longitude: clock time differs from solar time by the
        // equation of time only.
        EXPECT_NEAR(rise + EquationOfTime(15, month), 6.0, 1e-12) << month;
        EXPECT_NEAR(set + EquationOfTime(15, month), 18.0, 1e-12) << month;
    }
    // Five degrees west of the meridian the clock shows 20 minutes more.
    double rise = 0, set = 0;
    SunriseSunset(1, 2, rise, set, 0.0, 10.0, 15.0);
    EXPECT_NEAR(rise, 6.0 + 1.0 / 3.0 + 13.6 / 60.0, 1e-9);
    EXPECT_NEAR(set, 18.0 + 1.0 / 3.0 + 13.6 / 60.0, 1e-9);
}

TEST(SunGeometry, DayLengthAtMidLatitudeMatchesTheTextbookFormula) {
    struct Case {
        int day, month;
        double latitude;
    } cases[] = {{21, 6, 50.0}, {21, 12, 50.0}, {15, 4, -35.0}, {1, 8, 60.0}};
    for (const Case& c : cases) {
        double rise = 0, set = 0;
        SunriseSunset(c.day, c.month, rise, set, c.latitude, 7.0, 7.0);
        EXPECT_NEAR(set - rise, TextbookDayLength(c.latitude, Declination(c.day, c.month)), 1e-6);
        EXPECT_NEAR((rise + set) / 2.0 + EquationOfTime(c.day, c.month), 12.0, 1e-9);
    }
    double rise = 0, set = 0;
    SunriseSunset(21, 6, rise, set, 50.0, 7.0, 7.0);
    EXPECT_NEAR(set - rise, 16.2, 0.2);  // almanac value for 50 degrees north
}

TEST(SunGeometry, PolarDayAndPolarNightGiveSunrise24AndSunset0) {
    double rise = 0, set = 0;
    EXPECT_EQ(SunriseSunset(21, 6, rise, set, 80.0, 15.0, 15.0), DayKind::PolarDay);
    EXPECT_EQ(rise, 24.0);
    EXPECT_EQ(set, 0.0);
    EXPECT_EQ(SunriseSunset(21, 12, rise, set, 80.0, 15.0, 15.0), DayKind::PolarNight);
    EXPECT_EQ(rise, 24.0);
    EXPECT_EQ(set, 0.0);
    // The southern hemisphere has them the other way round.
    EXPECT_EQ(SunriseSunset(21, 6, rise, set, -80.0, 15.0, 15.0), DayKind::PolarNight);
}

TEST(SunGeometry, PolarStepsAreAllDayOrAllNight) {
    // The step ending at 0.5 h spans midnight.
    for (double hour : {0.5, 1.0, 12.0, 24.0}) {
        const StepLight june = LightOfStep(21, 6, hour, 60, 80.0, 15.0, 15.0);
        EXPECT_DOUBLE_EQ(june.sunFraction, 1.0) << hour;
        EXPECT_EQ(june.nightFlag, 0);
        const StepLight december = LightOfStep(21, 12, hour, 60, 80.0, 15.0, 15.0);
        EXPECT_DOUBLE_EQ(december.sunFraction, 0.0) << hour;
        EXPECT_DOUBLE_EQ(december.nightFraction, 1.0);
        EXPECT_EQ(december.nightFlag, 1);
    }
    EXPECT_DOUBLE_EQ(LightOfStep(21, 6, 24, 1440, 80.0, 15.0, 15.0).sunFraction, 1.0);
    EXPECT_DOUBLE_EQ(LightOfStep(21, 12, 24, 1440, 80.0, 15.0, 15.0).sunFraction, 0.0);
}

TEST(SunGeometry, ElevationAtNoonAndDepressionAtMidnight) {
    // Solar noon and midnight with meridian = longitude.
    const double noon = 12.0 - EquationOfTime(21, 6);
    EXPECT_NEAR(SunElevation(21, 6, 50.0, 10.0, 10.0, noon), 90.0 - 50.0 + Declination(21, 6), 1e-6);
    const double midnight = 24.0 - EquationOfTime(21, 12);
    // The sun stands 90 - 50 + 23.4 degrees below the horizon; the depression
    // comes back positive.
    EXPECT_NEAR(SunElevation(21, 12, 50.0, 10.0, 10.0, midnight), 90.0 - 50.0 - Declination(21, 12), 1e-6);
    EXPECT_GT(SunElevation(21, 12, 50.0, 10.0, 10.0, 2.0), 0.0);
}

TEST(SunGeometry, SunPositionNoonSouthMorningEastAfternoonWest) {
    const double eot = EquationOfTime(21, 6);
    double azimuth = 0, elevation = 0;
    SunPosition(21, 6, azimuth, elevation, 50.0, 10.0, 10.0, 12.0 - eot);
    EXPECT_NEAR(azimuth, 3.14159265359, 1e-3);
    EXPECT_NEAR(elevation / kRad, 90.0 - 50.0 + Declination(21, 6), 1e-5);

    SunPosition(21, 6, azimuth, elevation, 50.0, 10.0, 10.0, 9.0 - eot);
    EXPECT_GT(azimuth, 0.5 * 3.14159265);
    EXPECT_LT(azimuth, 3.14159265);
    // Solar elevation from the textbook formula at hour angle 45 degrees.
    const double phi = 50.0 * kRad, delta = Declination(21, 6) * kRad;
    const double expected =
        std::asin(std::sin(phi) * std::sin(delta) + std::cos(phi) * std::cos(delta) * std::cos(45.0 * kRad));
    EXPECT_NEAR(elevation, expected, 1e-6);

    double afternoon = 0;
    SunPosition(21, 6, afternoon, elevation, 50.0, 10.0, 10.0, 15.0 - eot);
    EXPECT_GT(afternoon, 3.14159265);
    EXPECT_NEAR(afternoon, 6.28318530718 - azimuth, 1e-6);  // mirror image of the morning

    // An hour more than a day before midnight in solar time (135 W on
    // meridian 0, 16 h before midnight: -1 h solar) is the hour of the same
    // day: the afternoon sun of 8 h clock.
    double early = 0, late = 0, e1 = 0, e2 = 0;
    SunPosition(21, 6, early, e1, 50.0, -135.0, 0.0, -16.0);
    SunPosition(21, 6, late, e2, 50.0, -135.0, 0.0, 8.0);
    EXPECT_NEAR(early, late, 1e-9);
    EXPECT_NEAR(e1, e2, 1e-9);

    // Below the horizon at midnight the elevation is negative.
    SunPosition(21, 12, azimuth, elevation, 50.0, 10.0, 10.0, 24.0 - EquationOfTime(21, 12));
    EXPECT_LT(elevation, 0.0);
}

TEST(SunGeometry, SunInTheZenithHasAFiniteElevation) {
    // On the equator near the equinox at solar noon, declination ~ latitude.
    const double latitude = Declination(21, 3);
    double azimuth = 0, elevation = 0;
    SunPosition(21, 3, azimuth, elevation, latitude, 0.0, 0.0, 12.0 - EquationOfTime(21, 3));
    EXPECT_NEAR(elevation, 3.141592653 / 2.0, 1e-6);
    EXPECT_TRUE(std::isfinite(azimuth));
    EXPECT_NEAR(SunElevation(21, 3, latitude, 0.0, 0.0, 12.0 - EquationOfTime(21, 3)), 90.0, 1e-4);
}

TEST(SunGeometry, CosAngleBetweenDirections) {
    const double pi = 3.14159265358979;
    EXPECT_NEAR(CosAngle(1.0, 0.7, 1.0, 0.7), 1.0, 1e-12);                        // same direction
    EXPECT_NEAR(CosAngle(0.0, pi / 2, pi, pi / 2), -1.0, 1e-12);                  // opposite horizons
    EXPECT_NEAR(CosAngle(0.0, 30 * kRad, 2.0, 0.0), std::cos(30 * kRad), 1e-12);  // sun in the zenith
    EXPECT_NEAR(CosAngle(pi, 30 * kRad, pi, 60 * kRad), std::cos(30 * kRad), 1e-12);
}

TEST(SunGeometry, DailyStepNightIsTheTimeBetweenSunsetAndSunrise) {
    const StepLight light = LightOfStep(15, 5, 24.0, 1440, 50.0, 10.0, 15.0);
    ASSERT_GT(light.sunset, light.sunrise);
    EXPECT_NEAR(light.nightFraction, (light.sunrise + 24.0 - light.sunset) / 24.0, 1e-12);
    EXPECT_NEAR(light.sunFraction, 1.0 - light.nightFraction, 1e-12);
    EXPECT_NEAR(light.darkBeforeSunrise, light.sunrise, 1e-12);
    EXPECT_NEAR(light.darkAfterSunset, 24.0 - light.sunset, 1e-12);
    EXPECT_EQ(light.nightFlag, 0);
}

TEST(SunGeometry, HourlyStepsAroundSunriseAndSunset) {
    double rise = 0, set = 0;
    SunriseSunset(15, 5, rise, set, 50.0, 10.0, 15.0);
    // Step containing sunrise: dark until sunrise.
    const double riseEnd = std::ceil(rise);
    StepLight light = LightOfStep(15, 5, riseEnd, 60, 50.0, 10.0, 15.0);
    EXPECT_NEAR(light.nightFraction, rise - (riseEnd - 1.0), 1e-12);
    // Step containing sunset: dark after sunset.
    const double setEnd = std::ceil(set);
    light = LightOfStep(15, 5, setEnd, 60, 50.0, 10.0, 15.0);
    EXPECT_NEAR(light.nightFraction, setEnd - set, 1e-12);
    // Noon is light, the small hours are dark.
    light = LightOfStep(15, 5, 13.0, 60, 50.0, 10.0, 15.0);
    EXPECT_DOUBLE_EQ(light.sunFraction, 1.0);
    EXPECT_EQ(light.nightFlag, 0);
    light = LightOfStep(15, 5, 2.0, 60, 50.0, 10.0, 15.0);
    EXPECT_DOUBLE_EQ(light.nightFraction, 1.0);
    EXPECT_DOUBLE_EQ(light.sunFraction, 0.0);
    EXPECT_EQ(light.nightFlag, 1);
    light = LightOfStep(15, 5, 23.0, 60, 50.0, 10.0, 15.0);
    EXPECT_EQ(light.nightFlag, 1);
}

TEST(SunGeometry, DayAcrossClockMidnightStillCountsItsNight) {
    // Far east of the meridian the day runs from the evening to the next
    // afternoon of clock time, so that sunset comes before sunrise.
    const StepLight light = LightOfStep(21, 3, 24.0, 1440, 0.0, 180.0, 0.0);
    ASSERT_LT(light.sunset, light.sunrise);
    EXPECT_NEAR(light.nightFraction, (light.sunrise - light.sunset) / 24.0, 1e-12);
    EXPECT_NEAR(light.nightFraction, 0.5, 1e-12);
}

}  // namespace

namespace {

using OwnSun = ownsun::Sun;

bool InParts(const SunlitParts& parts, double t) {
    for (int i = 0; i < parts.count; ++i)
        for (const double u : {t, t + 24.0})
            if (u >= parts.from[i] && u < parts.from[i] + parts.hours[i]) return true;
    return false;
}

// The light of a step against the sun's elevation sampled every 1/3600 h:
// its sunlit hours (none when under 5 % of the step), where they lie and
// the night flag. Returns the sampled sunlit hours.
double ExpectTheSunsLight(const OwnSun& sun, const StepLight& light, double end, double minutes) {
    const double hours = minutes / 60.0;
    const double dt = 1.0 / 3600.0;
    double sunlit = 0, misplaced = 0;
    for (double t = end - hours + dt / 2; t < end; t += dt) {
        const bool up = sun.Up(t);
        sunlit += up ? dt : 0.0;
        misplaced += up != InParts(light.sunlit, t) ? dt : 0.0;
    }
    const bool night = sunlit < 0.05 * hours;
    EXPECT_NEAR(light.sunFraction * hours, night ? 0.0 : sunlit, 2e-3);
    EXPECT_NEAR(light.nightFraction, 1.0 - light.sunFraction, 1e-12);
    EXPECT_EQ(light.nightFlag, light.sunFraction < 0.05 ? 1 : 0);
    if (!night) {
        EXPECT_LT(misplaced, 2e-3);
    }
    EXPECT_NEAR(light.sunlit.total, light.sunFraction * hours, 1e-9);
    return sunlit;
}

TEST(SunGeometry, StepsAcrossMidnightTakeTheSunsOwnHours) {
    // 1 January at 0, 47 and 65 N, the clock on the sun's meridian or 9 h
    // behind it (135 E on meridian 0): daily steps ending at 7, 12 and 24 h,
    // the hourly step from -0.5 to 0.5 h, and hourly steps ending a quarter
    // hour after sunrise and three quarters after sunset, a day earlier, the
    // same day and a day later. The sunlit hours
    // of a day step are the day length, 2 / 15 acos(-tan(phi) tan(delta)):
    // 12 h, 8.393 h and 3.276 h. At 47 N on the meridian the step ending at
    // 7 h holds the previous day's 8.393 sunlit hours, though sunrise
    // (7.857 h) lies after its end; 9 h behind the sun the step ending at
    // 12 h holds a day from -1.143 to 7.250 h, whose sunset comes before
    // its sunrise in the clock day.
    struct Step {
        double end;
        double minutes;
    };
    auto check = [](const OwnSun& sun, const Step& step) {
        SCOPED_TRACE(::testing::Message() << sun.latitude << " N, " << sun.longitude << " E, step of " << step.minutes
                                          << " min ending at " << step.end << " h");
        const StepLight light =
            LightOfStep(sun.day, sun.month, step.end, step.minutes, sun.latitude, sun.longitude, sun.meridian);
        const double sunlit = ExpectTheSunsLight(sun, light, step.end, step.minutes);
        if (step.minutes == 1440.0) {
            EXPECT_NEAR(sunlit, sun.DayLength(), 2e-3);
        }
    };
    int checked = 0, crossing = 0;
    for (const double latitude : {0.0, 47.0, 65.0})
        for (const double longitude : {0.0, 135.0}) {
            const OwnSun sun{latitude, longitude, 0.0, 1, 1};
            std::vector<Step> steps = {{7, 1440}, {12, 1440}, {24, 1440}, {0.5, 60}};
            for (const double k : {-24.0, 0.0, 24.0}) {
                steps.push_back({sun.Rise() + k + 0.25, 60});
                steps.push_back({sun.Rise() + sun.DayLength() + k + 0.75, 60});
            }
            for (const Step& step : steps) {
                if (step.end < -1.0 || step.end > 25.0) continue;
                check(sun, step);
                ++checked;
                crossing += step.end - 24.0 * step.minutes / 1440.0 < 0.0 || step.end > 24.0;
            }
        }
    // A half-day step within the clock day that holds a short night: 21 June
    // at 65 N, 9 h behind the sun, dark from 13.566 to 16.484 h; the step
    // from 12 to 24 h is sunlit before and after.
    check(OwnSun{65.0, 135.0, 0.0, 21, 6}, Step{24, 720});
    // 13 of the steps around sunrise and sunset end within -1 .. 25 h; 12
    // daily and 7 hourly steps cross midnight.
    EXPECT_EQ(checked, 37);
    EXPECT_EQ(crossing, 19);
}

TEST(SunGeometry, SunriseOrSunsetOnAStepsEdgeAndASunTouchingTheHorizon) {
    // On the equator on 19 April the sun rises at 6 and sets at 18 solar
    // time, and the equation of time is (12 x -4.2 + 18 x 2.8) / 30 = 0
    // minutes: on meridian 0 the sun is up from 6 to 18 h at 0 E, from 18
    // to 6 h at 180 E (12 h behind the clock). A step ending at sunset is
    // sunlit to its end, one ending at sunrise dark throughout; a step
    // wholly dark counts as after sunset. On 7 January near 67.59 N the sun
    // only touches the horizon at noon (day length 2 / 15 acos(1) = 0, all
    // dark), near 67.59 S at midnight (2 / 15 acos(-1) = 24 h, all sunlit):
    // the latitudes at which tan(latitude) tan(declination) comes out
    // exactly -1 and 1, so that sunrise and sunset are computed hours a
    // hair apart. 30 W puts the southern ones at 2.087 h clock time.
    struct Case {
        const char* what;
        double latitude, longitude;
        int day, month;
        double end, minutes;
        double sun, before, after;  // sun fraction, dark hours before sunrise and after sunset
    };
    std::vector<Case> cases = {
        {"12 h ending at sunset", 0, 0, 19, 4, 18, 720, 1, 0, 0},
        {"hour ending at sunset", 0, 0, 19, 4, 18, 60, 1, 0, 0},
        {"hour from sunset", 0, 0, 19, 4, 19, 60, 0, 0, 1},
        {"hour ending at sunrise", 0, 0, 19, 4, 6, 60, 0, 0, 1},
        {"hour from sunrise", 0, 0, 19, 4, 7, 60, 1, 0, 0},
        {"14 h, sunrise 2 h in, ending at sunset", 0, 0, 19, 4, 18, 840, 12.0 / 14.0, 2, 0},
        {"12 h ending at sunrise, day across midnight", 0, 180, 19, 4, 18, 720, 0, 0, 12},
        {"hour ending at sunrise, day across midnight", 0, 180, 19, 4, 18, 60, 0, 0, 1},
        {"hour from sunrise, day across midnight", 0, 180, 19, 4, 19, 60, 1, 0, 0},
        {"hour ending at sunset, day across midnight", 0, 180, 19, 4, 6, 60, 1, 0, 0},
        {"hour from sunset, day across midnight", 0, 180, 19, 4, 7, 60, 0, 0, 1},
    };
    const double noonOnly = 67.59484660933883;
    const double midnightOnly = -67.59484660933883;
    double rise = 0, set = 0;
    SunriseSunset(7, 1, rise, set, noonOnly, 0, 0);
    ASSERT_LT(set, rise);
    ASSERT_LT(rise, 13.0);
    SunriseSunset(7, 1, rise, set, midnightOnly, 0, 0);
    ASSERT_EQ(set - rise, 24.0);
    cases.push_back({"day without sunlight", noonOnly, 0, 7, 1, 24, 1440, 0, 0, 24});
    cases.push_back({"3 h around the touching sun at noon", noonOnly, 0, 7, 1, 14, 180, 0, 0, 3});
    cases.push_back({"day without night", midnightOnly, -30, 7, 1, 24, 1440, 1, 0, 0});
    cases.push_back({"3 h around the touching sun at midnight", midnightOnly, -30, 7, 1, 4, 180, 1, 0, 0});
    for (const Case& x : cases) {
        SCOPED_TRACE(x.what);
        const StepLight light = LightOfStep(x.day, x.month, x.end, x.minutes, x.latitude, x.longitude, 0.0);
        EXPECT_NEAR(light.sunFraction, x.sun, 1e-9);
        EXPECT_NEAR(light.darkBeforeSunrise, x.before, 1e-9);
        EXPECT_NEAR(light.darkAfterSunset, x.after, 1e-9);
        ExpectTheSunsLight(OwnSun{x.latitude, x.longitude, 0.0, x.day, x.month}, light, x.end, x.minutes);
    }
}

TEST(SunGeometry, TheSameClockGivesTheSameLight) {
    // Longitude and meridian each run from -360 to 360: 359 E on meridian
    // -360 keeps the clock of 1 W on meridian 0, 48 h apart, -359 E on
    // meridian 360 that of 1 E, and 360 E on -360 or -360 E on 360 that of
    // the meridian itself. At 47 N, tan 47 = 1.0724, the day lasts
    // 24 - 24 / pi acos(tan 47 tan delta) hours: on 21 March (delta =
    // -23.4 cos(90 / 58.09) = -0.503) 11.928 h, share 0.4970; on 21 June
    // (23.399) 15.686 h, 0.6536; on 21 December (-23.400) 8.313 h, 0.3464.
    struct Clock {
        double longitude, meridian, nearLongitude, nearMeridian;
    };
    const Clock clocks[] = {{359, -360, -1, 0}, {-359, 360, 1, 0}, {360, -360, 0, 0}, {-360, 360, 0, 0}};
    struct Day {
        int day, month;
        double share;
    };
    const Day days[] = {{21, 3, 0.4970}, {21, 6, 0.6536}, {21, 12, 0.3464}};
    for (const Clock& clock : clocks)
        for (const Day& d : days) {
            for (int end = 1; end <= 25; ++end) {
                const double minutes = end == 25 ? 1440 : 60;
                const double stepEnd = end == 25 ? 24 : end;
                SCOPED_TRACE(::testing::Message()
                             << clock.longitude << " E on meridian " << clock.meridian << ", " << d.day << "."
                             << d.month << ", " << minutes << " min ending at " << stepEnd);
                const StepLight far =
                    LightOfStep(d.day, d.month, stepEnd, minutes, 47, clock.longitude, clock.meridian);
                const StepLight near =
                    LightOfStep(d.day, d.month, stepEnd, minutes, 47, clock.nearLongitude, clock.nearMeridian);
                EXPECT_NEAR(far.sunrise, near.sunrise, 1e-9);
                EXPECT_NEAR(far.sunset, near.sunset, 1e-9);
                EXPECT_NEAR(far.darkBeforeSunrise, near.darkBeforeSunrise, 1e-9);
                EXPECT_NEAR(far.darkAfterSunset, near.darkAfterSunset, 1e-9);
                EXPECT_NEAR(far.sunFraction, near.sunFraction, 1e-9);
                EXPECT_EQ(far.nightFlag, near.nightFlag);
                ASSERT_EQ(far.sunlit.count, near.sunlit.count);
                for (int i = 0; i < far.sunlit.count; ++i) {
                    EXPECT_NEAR(far.sunlit.from[i], near.sunlit.from[i], 1e-9);
                    EXPECT_NEAR(far.sunlit.hours[i], near.sunlit.hours[i], 1e-9);
                }
                ExpectTheSunsLight(OwnSun{47, clock.longitude, clock.meridian, d.day, d.month}, far, stepEnd, minutes);
                if (minutes == 1440) {
                    EXPECT_NEAR(far.sunFraction, d.share, 1e-4);
                }
            }
        }
}

}  // namespace
