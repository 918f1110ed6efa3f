// The albedo and age of a snow cover: tables of hand-computed cases.
#include <gtest/gtest.h>

#include <cmath>

#include "snow_albedo.h"

namespace {

using namespace snowalbedo;

TEST(SnowAlbedo, DecaysFromFreshToOldSnow) {
    struct Case {
        const char* what;
        double minimum, maximum;
        bool cold;
        double age, expected;
    };
    // minimum + (maximum - minimum) exp(rate x age), rate -0.12 per day in
    // cold air, -0.05 in warm air.
    const Case cases[] = {
        {"fresh snow: the maximum", 0.5, 0.9, true, 0, 0.9},
        {"a day, cold: 0.5 + 0.4 x 0.886920", 0.5, 0.9, true, 1, 0.8547681747},
        {"a day, warm: 0.5 + 0.4 x 0.951229", 0.5, 0.9, false, 1, 0.8804917698},
        {"ten days, cold: 0.5 + 0.4 x 0.301194", 0.5, 0.9, true, 10, 0.6204776848},
        {"ten days, warm: 0.5 + 0.4 x 0.606531", 0.5, 0.9, false, 10, 0.7426122639},
        {"half a day, warm: 0.4 + 0.45 x 0.975310", 0.4, 0.85, false, 0.5, 0.8388894604},
        {"no range: always the minimum", 0.6, 0.6, true, 3, 0.6},
        {"a winter old: the minimum", 0.5, 0.9, true, 400, 0.5},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(OfAge(c.minimum, c.maximum, AgeingRate(c.cold), c.age), c.expected, 1e-9 * c.expected) << c.what;
    EXPECT_EQ(AgeingRate(true), -0.12);
    EXPECT_EQ(AgeingRate(false), -0.05);
}

TEST(SnowAlbedo, FreshSnowOnACoverStartsTheAgeAgain) {
    struct Case {
        const char* what;
        double age, t, precipitation, swe, stepsPerDay, expected;
    };
    // Snow limit 1 degree C (T0R + transition zone); fresh snow: T at most
    // the limit, more than 1 mm of precipitation and more than 5 mm of snow.
    const Case cases[] = {
        {"snowfall on a cover", 3, 0, 2, 20, 24, 0},
        {"snowfall at the limit", 3, 1, 2, 20, 24, 0},
        {"rain above the limit: an hour older", 3, 1.5, 2, 20, 24, 3 + 1.0 / 24},
        {"1 mm exactly is no snowfall", 3, 0, 1, 20, 24, 3 + 1.0 / 24},
        {"a cover of 5 mm exactly is none", 3, 0, 2, 5, 24, 3 + 1.0 / 24},
        {"a cover of 5.5 mm is one", 3, 0, 2, 5.5, 24, 0},
        {"a dry day", 3, -5, 0, 20, 1, 4},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(NextAge(c.age, c.t, 1, c.precipitation, c.swe, c.stepsPerDay), c.expected, 1e-12) << c.what;
}

}  // namespace
