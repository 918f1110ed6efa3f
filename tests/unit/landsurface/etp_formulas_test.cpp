// The single-layer formulas of potential evapotranspiration on plain
// values, without a grid: a table of hand-computed cases per formula, and
// no negative amount where the formula turns negative.
#include "etp_formulas.h"

#include <gtest/gtest.h>

namespace {

constexpr double kTight = 1e-12;

struct Case {
    const char* row;
    double a, b, c, d, dailyScale;
    double expected;
};

TEST(EtpFormula, Hamon) {
    // es (0.1651 pec + 0.1651 pec) dayFraction 216.7 / (t + 273.3), times
    // the daily scale; es, pec, dayFraction, t.
    const Case cases[] = {
        {"a day: 10 x 0.3302 x 0.5 x 216.7 / 273.3 = 357.7717 / 273.3", 10, 1, 0.5, 0, 1, 1.3090804976216612},
        {"26.7 C: 357.7717 / 300", 10, 1, 0.5, 26.7, 1, 1.1925723333333333},
        {"an hour of it: 1.1925723 / 24", 10, 1, 0.5, 26.7, 1.0 / 24, 0.04969051388888889},
        {"polar night: no sunlit hours", 10, 1, 0, 0, 1, 0},
        {"a negative monthly factor gives nothing", 10, -1, 0.5, 0, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(etpformula::Hamon(c.a, c.b, c.c, c.d, c.dailyScale), c.expected, kTight) << c.row;
}

TEST(EtpFormula, Wendling) {
    // (R 0.36 (1.1 - albedo) + fk 93 dailyScale) (t + 22) / ((t + 123) 150);
    // R, albedo, fk, t.
    const Case cases[] = {
        {"a day: (324 + 93) x 30 / (131 x 150) = 12510 / 19650", 1000, 0.2, 1, 8, 1, 0.6366412213740458},
        {"half a day scales the coast term only: (324 + 46.5) x 30 / 19650", 1000, 0.2, 1, 8, 0.5, 0.565648854961832},
        {"-22 C: t + 22 = 0", 1000, 0.2, 1, -22, 1, 0},
        {"-30 C: 417 x -8 / (93 x 150) < 0 gives nothing", 1000, 0.2, 1, -30, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(etpformula::Wendling(c.a, c.b, c.c, c.d, c.dailyScale), c.expected, kTight) << c.row;
}

TEST(EtpFormula, Haude) {
    // 6.11 exp(17.62 t / (t + 243.12)) hPa, over ice below 0 C
    // 6.11 exp(22.46 t / (t + 272.46)).
    EXPECT_DOUBLE_EQ(etpformula::HaudeSaturation(0), 6.11);
    // 20 C: exp(352.4 / 263.12) = exp(1.3393129) = 3.8164202.
    EXPECT_NEAR(etpformula::HaudeSaturation(20), 23.318327380591626, kTight);
    // -10 C: exp(-224.6 / 262.46) = exp(-0.8557494) = 0.4249646.
    EXPECT_NEAR(etpformula::HaudeSaturation(-10), 2.59653360242337, kTight);

    // min(es(t14) fh deficit, 7 mm) times the daily scale; t14, deficit, fh.
    const Case cases[] = {
        {"20 C: 23.3183274 x 0.3 x 0.5", 20, 0.5, 0.3, 0, 1, 3.497749107088744},
        {"30 C: 42.32 x 0.4 = 16.93, at most 7 mm", 30, 1, 0.4, 0, 1, 7},
        {"a quarter of the capped day: 7 x 0.25", 30, 1, 0.4, 0, 0.25, 1.75},
        {"a negative deficit gives nothing", 20, -0.1, 0.3, 0, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(etpformula::Haude(c.a, c.b, c.c, c.dailyScale), c.expected, kTight) << c.row;
}

}  // namespace
