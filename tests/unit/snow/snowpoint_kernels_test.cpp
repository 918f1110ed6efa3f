// The snow point model of one store, process by process: tables of cases
// worked out by hand, each row named by what it shows.
#include "snowpoint_kernels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace snowkernel;

constexpr double kNone = -9999;

void ExpectClose(double got, double want, const char* row) {
    EXPECT_NEAR(got, want, 1e-9 * std::max(1.0, std::fabs(want))) << row;
}

TEST(SnowKernel, SnowShareAcrossTheTransitionZone) {
    // All snow up to T0R - tz, all rain above T0R + tz, (T0R + tz - T) / 2 tz between.
    struct Case {
        double T, T0R, transzone, expected;
        const char* row;
    };
    const Case cases[] = {
        {-2, 1, 2, 1, "below the zone: all snow (the line would give 5/4)"},
        {-1, 1, 2, 1, "its lower edge: all snow"},
        {0, 1, 2, 0.75, "(1 + 2 - 0) / 4"},
        {2, 1, 2, 0.25, "(1 + 2 - 2) / 4"},
        {0, 0, 1, 0.5, "the middle of a zone of 2 K about 0"},
        {0.5, 0, 1, 0.25, "(0 + 1 - 0.5) / 2"},
        {3.5, 1, 2, 0, "above the zone: all rain (the line would give -1/8)"},
    };
    for (const Case& c : cases) ExpectClose(SnowShare(c.T, c.T0R, c.transzone), c.expected, c.row);
}

TEST(SnowKernel, SplitAndDeposition) {
    struct Case {
        double fs, P, d;
        bool deposition;
        double snow, rain, water;
        const char* row;
    };
    const Case cases[] = {
        {0.25, 8, 0, false, 2, 6, 8, "a quarter of 8 mm as snow"},
        {1, 10, 0, false, 10, 0, 10, "all snow"},
        {0.25, 8, 0.5, true, 3, 6, 9, "index 0.5: snow 2 x 1.5, input 8 + 0.5 x 2"},
        {1, 10, 0.5, true, 15, 0, 15, "all snow, index 0.5: 10 x 1.5"},
        {0, 10, 0.5, true, 0, 10, 10, "rain is not raised"},
        {0.5, 10, 0, true, 5, 5, 10, "no index: as without deposition"},
    };
    for (const Case& c : cases) {
        const Fall f = c.deposition ? SplitWithDeposition(c.fs, c.P, c.d) : Split(c.fs, c.P);
        ExpectClose(f.snow, c.snow, c.row);
        ExpectClose(f.rain, c.rain, c.row);
        ExpectClose(f.water, c.water, c.row);
    }
}

TEST(SnowKernel, IndexMelts) {
    // C0 (T - T0) / steps per day.
    ExpectClose(DegreeDayMelt(2.4, 10, 0, 24), 1.0, "2.4 x 10 / 24");
    ExpectClose(DegreeDayMelt(2.4, 10, 2, 24), 0.8, "T0 2: 2.4 x 8 / 24");
    ExpectClose(DegreeDayMelt(3, 10, 0, 24), 1.25, "C0 3: 3 x 10 / 24");
    ExpectClose(DegreeDayMelt(2.4, 10, 0, 1), 24, "a daily step: 2.4 x 10");
    // (C1 + C2 u) (T - T0) / steps per day.
    ExpectClose(WindFunction(2, 0.5, 2), 3, "2 + 0.5 x 2");
    ExpectClose(WindFunction(2, 0.5, 0), 2, "calm: C1");
    ExpectClose(TemperatureWindMelt(3, 4, 1, 24), 0.375, "3 x 3 / 24");
    ExpectClose(TemperatureWindMelt(3, 4, 1, 12), 0.75, "half-daily: 3 x 3 / 12");
    // (T - T0) r RMF / steps per day, r = (1 + f) / 2.
    ExpectClose(ExposureCorrection(1.4), 1.2, "(1 + 1.4) / 2");
    ExpectClose(RadiationIndexMelt(2, 0, 1.2, 2, 24), 0.2, "2 x 1.2 x 2 / 24");
    ExpectClose(RadiationIndexMelt(2, 1, 1.2, 2, 24), 0.1, "T0 1: 1 x 1.2 x 2 / 24");
    ExpectClose(RadiationIndexMelt(2, 0, 1, 3, 24), 0.25, "RMF 3, no correction: 2 x 3 / 24");
}

TEST(SnowKernel, RainOnSnowMelt) {
    // Rain on snow above 2.4 mm a day of input:
    // 0.6 T / spd + f T / spd + (e - 6.11) f / (0.662 spd) + 0.006 P T.
    EXPECT_FALSE(IsRainOnSnow(2.4 / 24, 24)) << "2.4 / 24 exactly is none";
    EXPECT_TRUE(IsRainOnSnow(0.11, 24));
    EXPECT_TRUE(IsRainOnSnow(2.5, 1));
    EXPECT_FALSE(IsRainOnSnow(2.4, 1));
    struct Case {
        double T, P, e, f, spd, expected;
        const char* row;
    };
    const Case cases[] = {
        // 0.05 + 0.1666667 + 1 x 2 / 15.888 + 0.012
        {2, 1, 7.11, 2, 24, 0.3545478348439073, "T 2, P 1, e 7.11, f 2"},
        {2, 2, 7.11, 2, 24, 0.3665478348439073, "P 2: the rain term 0.024"},
        {2, 1, 6.11, 2, 24, 0.2286666666666667, "e 6.11: no vapour term"},
        {2, 1, 7.11, 0, 24, 0.062, "no wind: 0.05 + 0.012"},
        {3, 1, 7.11, 2, 24, 0.4688811681772407, "T 3: 0.075 + 0.25 + 0.1258812 + 0.018"},
        {2, 1, 7.11, 2, 1, 8.233148036253777, "daily: 1.2 + 4 + 2 / 0.662 + 0.012"},
    };
    for (const Case& c : cases) ExpectClose(RainOnSnowMelt(c.T, c.P, c.e, c.f, c.spd), c.expected, c.row);
    // Method 3 takes the vapour pressure over ice of the air: 6.1078 exp(21.874 x 2 / 267.5).
    ExpectClose(SaturationVapourPressure(2), 7.193016092387111, "7.19 hPa at 2 degrees C");
    ExpectClose(SaturationVapourPressure(-10), 2.594623445183312, "2.59 hPa at -10 degrees C");
    ExpectClose(SaturationVapourPressure(0), 6.1078, "6.1078 hPa at 0");
}

TEST(SnowKernel, RefreezingOfMethodsThreeAndFour) {
    // R = |CRFR RMF (T - T0) / spd| w.
    struct Case {
        double CRFR, rmf, T, T0, spd, w, expected;
        const char* row;
    };
    const Case cases[] = {
        {1, 2, -2, 0, 24, 1, 1.0 / 6, "|1 x 2 x -2 / 24|"},
        {1, 2, -2, 0, 24, 0.5, 1.0 / 12, "half a step"},
        {1, 2, -2, -1, 24, 1, 1.0 / 12, "T0 -1: one degree below"},
        {0.5, 2, -2, 0, 24, 1, 1.0 / 12, "CRFR 0.5"},
        {1, 3, -2, 0, 24, 1, 0.25, "RMF 3"},
        {1, 2, -2, 0, 12, 1, 1.0 / 3, "half-daily"},
        {1, 2, 0, 0, 24, 1, 0, "at T0: nothing"},
    };
    for (const Case& c : cases) ExpectClose(RefreezingMm(c.CRFR, c.rmf, c.T, c.T0, c.spd, c.w), c.expected, c.row);
    Store s;
    s.S = 5;
    s.L = 1;
    Refreeze(s, 1.0 / 6);
    ExpectClose(s.S, 5 + 1.0 / 6, "R of the water turns solid");
    ExpectClose(s.L, 1 - 1.0 / 6, "R of the water turns solid");
    s.L = 0.1;
    s.S = 5;
    Refreeze(s, 1.0 / 6);
    ExpectClose(s.S, 5.1, "less water than R: all of it");
    EXPECT_EQ(s.L, 0);
}

TEST(SnowKernel, GivenSurfaceAndStartingPackTemperatures) {
    struct Case {
        double v, expected;
        const char* row;
    };
    const Case given[] = {
        {-4, 269.16, "degrees C below 100: -4 + 273.16"},
        {268, 268, "K from 100 on"},
        {280, 273.16, "at most the melting point"},
        {5, 273.16, "5 degrees C: at most the melting point"},
        {kNone, kNone, "no value stays none"},
    };
    for (const Case& c : given) ExpectClose(GivenSurfaceK(c.v, kNone), c.expected, c.row);
    struct Start {
        double T, Tsnow, expected;
        const char* row;
    };
    const Start starts[] = {
        {-5, kNone, 268.16, "no pack temperature: the air, -5 + 273.16"},
        {-5, 0, 268.16, "0 is none too"},
        {5, kNone, 273.16, "warm air: the melting point"},
        {-5, 265, 265, "the carried pack temperature"},
    };
    for (const Start& c : starts) ExpectClose(StartPackTemperature(c.T, c.Tsnow, kNone), c.expected, c.row);
}

TEST(SnowKernel, ClimateOfTheBalance) {
    // Saturation over ice (Sonntag 1990) 6.1071 exp(22.4429 t / (t + 272.44))
    // and over water 6.1078 exp(17.08085 t / (t + 234.175)).
    ExpectClose(SaturationOverIce(-10), 2.596823439043798, "2.60 hPa at -10 degrees C");
    ExpectClose(SaturationOverIce(0), 6.1071, "6.1071 hPa at 0");
    ExpectClose(SaturationOverWater(10), 12.293857711660257, "12.29 hPa at 10 degrees C");
    ExpectClose(SaturationOverWater(0), 6.1078, "6.1078 hPa at 0");
    struct Case {
        double T, humidity, wind, P, cloudiness;
        double ea, f, k;
        const char* row;
    };
    const Case cases[] = {
        {-10, 0.5, 2, 0, 0.1, 1.298411719521899, 0.376, 0.08, "cold: over ice 0.5 x 2.5968; 0.18 + 0.098 x 2; clear"},
        {10, 0.5, 2, 0, 0.4, 6.1469288558301285, 0.376, 0.17, "warm: over water 0.5 x 12.2939; cloudy"},
        {10, 0.5, 0, 0, 0.6, 6.1469288558301285, 0.18, 0.2, "calm; overcast from 0.6 on"},
        {10, 0.5, 2, 0, 0.2, 6.1469288558301285, 0.376, 0.08, "0.2 is still clear"},
        {10, 0.5, 2, 1, 0.1, 6.1469288558301285, 0.376, 0.24, "precipitation: 0.24 whatever the sky"},
        {0, 1, 2, 0, 0.1, 6.1071, 0.376, 0.08, "at 0 degrees C over ice"},
    };
    for (const Case& c : cases) {
        Weather w;
        w.T = c.T;
        w.humidity = c.humidity;
        w.wind = c.wind;
        w.P = c.P;
        w.cloudiness = c.cloudiness;
        w.albedo = 0.7;
        w.radiation = 100;
        w.rainfall = 2;
        w.snowfall = 1;
        const Climate x = ClimateOf(w);
        ExpectClose(x.TairK, c.T + 273.16, c.row);
        ExpectClose(x.ea, c.ea, c.row);
        ExpectClose(x.f, c.f, c.row);
        ExpectClose(x.k, c.k, c.row);
        EXPECT_EQ(x.c, c.cloudiness) << c.row;
        EXPECT_EQ(x.alpha, 0.7) << c.row;
        EXPECT_EQ(x.R, 100) << c.row;
        EXPECT_EQ(x.rain, 2) << c.row;
        EXPECT_EQ(x.snow, 1) << c.row;
    }
    // 32.82 f (ea - es): 32.82 x 0.376 x (3 - 6.1071).
    Climate x;
    x.f = 0.376;
    x.ea = 3;
    ExpectClose(LatentHeat(x, 6.1071), -38.342608272, "latent heat towards a melting surface");
}

TEST(SnowKernel, EnergyBalanceTermByTerm) {
    // The base: TairK 278.16, ea 4 hPa, f 0.376, k 0.2, c 0.5, albedo 0.7,
    // R 100 Wh/m², 2 mm rain and 1 mm snow, Ts 273.16, LE -10, an hour:
    //   short wave   0.3 x 100 x 60 / 60                       =  30
    //   long wave in (0.61 + 0.05 x 2) 5.67e-8 x 278.16^4 x 1.05 = 253.0517921
    //   long wave out 5.67e-8 x 273.16^4                        = 315.6832035
    //   sensible     18.85 x 0.376 x 5                          =  35.438
    //   latent                                                   = -10
    //   rain         5 x 4180 x 2 / 3600                        =  11.6111111
    //   snow         5 x 2100 x 1 / 3600                        =   2.9166667
    //   ground                                                   =   1
    struct Case {
        const char* row;
        double TairK, ea, f, k, c, alpha, R, rain, snow, Ts, LE, dt, lwIn, lwOut, expected;
    };
    const Case cases[] = {
        {"the base", 278.16, 4, 0.376, 0.2, 0.5, 0.7, 100, 2, 1, 273.16, -10, 60, 1, 1, 8.334366421300919},
        {"albedo 0.5: short wave 50", 278.16, 4, 0.376, 0.2, 0.5, 0.5, 100, 2, 1, 273.16, -10, 60, 1, 1,
         28.33436642130092},
        {"R 200: short wave 60", 278.16, 4, 0.376, 0.2, 0.5, 0.7, 200, 2, 1, 273.16, -10, 60, 1, 1, 38.33436642130092},
        {"ea 9: emissivity 0.76", 278.16, 9, 0.376, 0.2, 0.5, 0.7, 100, 2, 1, 273.16, -10, 60, 1, 1,
         26.154915163834083},
        {"long wave in x 1.1", 278.16, 4, 0.376, 0.2, 0.5, 0.7, 100, 2, 1, 273.16, -10, 60, 1.1, 1, 33.63954563569799},
        {"k 0.24: clouds x 1.06", 278.16, 4, 0.376, 0.24, 0.5, 0.7, 100, 2, 1, 273.16, -10, 60, 1, 1,
         10.744383489338722},
        {"overcast c 1: clouds x 1.2", 278.16, 4, 0.376, 0.2, 1.0, 0.7, 100, 2, 1, 273.16, -10, 60, 1, 1,
         44.484622441868076},
        {"long wave out x 1.1", 278.16, 4, 0.376, 0.2, 0.5, 0.7, 100, 2, 1, 273.16, -10, 60, 1, 1.1,
         -23.233953928743837},
        {"surface 263.16: less out, more sensible", 278.16, 4, 0.376, 0.2, 0.5, 0.7, 100, 2, 1, 263.16, -10, 60, 1, 1,
         122.96015923883391},
        {"calm f 0.18: sensible 16.965", 278.16, 4, 0.18, 0.2, 0.5, 0.7, 100, 2, 1, 273.16, -10, 60, 1, 1,
         -10.138633578699084},
        {"no latent heat", 278.16, 4, 0.376, 0.2, 0.5, 0.7, 100, 2, 1, 273.16, 0, 60, 1, 1, 18.33436642130092},
        {"no rain", 278.16, 4, 0.376, 0.2, 0.5, 0.7, 100, 0, 1, 273.16, -10, 60, 1, 1, -3.276744689810192},
        {"no snow", 278.16, 4, 0.376, 0.2, 0.5, 0.7, 100, 2, 0, 273.16, -10, 60, 1, 1, 5.417699754634253},
        {"half an hour: short wave and precipitation heat doubled", 278.16, 4, 0.376, 0.2, 0.5, 0.7, 100, 2, 1, 273.16,
         -10, 30, 1, 1, 52.8621441990787},
        {"air 283.16", 283.16, 4, 0.376, 0.2, 0.5, 0.7, 100, 2, 1, 273.16, -10, 60, 1, 1, 76.99132431938749},
    };
    for (const Case& c : cases) {
        Climate x;
        x.TairK = c.TairK;
        x.ea = c.ea;
        x.f = c.f;
        x.k = c.k;
        x.c = c.c;
        x.alpha = c.alpha;
        x.R = c.R;
        x.rain = c.rain;
        x.snow = c.snow;
        ExpectClose(Balance(x, c.Ts, c.LE, c.dt, c.lwIn, c.lwOut), c.expected, c.row);
    }
}

TEST(SnowKernel, PackTemperatures) {
    // Warmed by Q (W/m²) over X s: Q X / (2100 S) without liquid water, else
    // the shares L/Tot Q X / (4180 L) + S/Tot Q X / (2100 S).
    Store dry;
    dry.S = dry.Tot = 10;
    ExpectClose(WarmedPack(270, 100, 3600, dry), 287.14285714285717, "270 + 360000 / 21000");
    ExpectClose(WarmedPack(270, 50, 3600, dry), 278.57142857142858, "half the heat");
    ExpectClose(WarmedPack(270, 100, 1800, dry), 278.57142857142858, "half the time");
    Store wet;
    wet.S = 10;
    wet.L = 2;
    wet.Tot = 12;
    ExpectClose(WarmedPack(270, 100, 3600, wet), 291.4627477785372, "270 + 7.177033 + 14.285714");
    EXPECT_EQ(WarmedPack(270, -5, 3600, dry), 270) << "a heat loss leaves it";
    EXPECT_EQ(WarmedPack(270, 0, 3600, dry), 270) << "no heat";

    // Cooled 0.3 (Ts - T0) (0.6 w dt 60 1000) / (2100 Tot²) towards the surface.
    struct Case {
        double Tsnow0, Ts, w, dt, Tot, expected;
        const char* row;
    };
    const Case cases[] = {
        {270, 260, 1, 60, 100, 269.69142857142856, "270 - 3 x 2.16e6 / 2.1e7"},
        {270, 260, 0.5, 60, 100, 269.8457142857143, "half a step"},
        {270, 260, 1, 30, 100, 269.8457142857143, "half an hour"},
        {260, 270, 1, 60, 100, 260.30857142857144, "warmed towards a warmer surface"},
        {270, 260, 1, 60, 10, 260, "a thin pack would pass the surface: the surface"},
        {273, 280, 1, 60, 100, 273.16, "never above the melting point (273.216)"},
    };
    for (const Case& c : cases) ExpectClose(CooledPack(c.Tsnow0, c.Ts, c.w, c.dt, c.Tot), c.expected, c.row);
}

TEST(SnowKernel, SublimationOfWarmSnow) {
    struct Case {
        double S, L, evaporation;
        double S1, L1, E1;
        const char* row;
    };
    const Case cases[] = {
        {2, 1, -0.5, 1.5, 1, 0.5, "from the solid snow"},
        {2, 1, -2.5, 0, 0.5, 2.5, "the rest from the water"},
        {2, 1, -4, 0, 0, 3, "only what is there leaves"},
        {2, 1, 0.2, 2, 1, 0, "condensation is not added"},
    };
    for (const Case& c : cases) {
        Store s;
        s.S = c.S;
        s.L = c.L;
        s.Tot = c.S + c.L;
        Sublimate(s, c.evaporation);
        ExpectClose(s.S, c.S1, c.row);
        ExpectClose(s.L, c.L1, c.row);
        ExpectClose(s.Tot, c.S1 + c.L1, c.row);
        ExpectClose(s.E, c.E1, c.row);
    }
}

TEST(SnowKernel, SublimationAndRefreezingOfColdSnow) {
    // V = -LE dt 60 w / 2835500: LE -28.355 W/m² an hour sublimates 0.036 mm.
    // F = -w dt 60 Q / 337500: Q -9.375 W/m² an hour refreezes 0.1 mm.
    struct Case {
        double LE, Q, Ts, Tsnow1, S, L;
        double S1, L1, E1, T1;
        const char* row;
    };
    const Case cases[] = {
        {-28.355, -9.375, 260, 265, 10, 1, 10.064, 0.9, 0.036, 265, "sublimation 0.036, then 0.1 of the water freezes"},
        {28.355, -9.375, 260, 265, 10, 1, 10.136, 0.9, -0.036, 265, "a deposit of 0.036"},
        {-28.355, 0, 260, 265, 10, 1, 9.964, 1, 0.036, 265, "a balanced surface freezes nothing"},
        {-28.355, 9.375, 260, 265, 10, 1, 9.964, 1, 0.036, 265, "a heat gain freezes nothing"},
        {-28.355, -9.375, 260, 265, 10, 0, 9.964, 0, 0.036, 265, "a dry pack: nothing to freeze"},
        // F = 2 mm > L: 1 mm freezes, the other cools 10.964 mm by
        // 337500 / (2100 x 10.964) = 14.658362 K: 265 - 14.658362 = 250.341638
        {-28.355, -187.5, 240, 265, 10, 1, 10.964, 0, 0.036, 250.34163756710274,
         "more cold than water: the pack cools"},
        {-28.355, -187.5, 260, 265, 10, 1, 10.964, 0, 0.036, 257, "at most 3 K below the surface"},
        // S -0.026 takes L to -0.016: only 0.02 mm left, no refreezing
        {-28.355, -187.5, 260, 265, 0.01, 0.01, 0, 0, 0.02, 265, "emptied: only what was there"},
    };
    for (const Case& c : cases) {
        Store s;
        s.S = c.S;
        s.L = c.L;
        s.E = 0;
        Surface f;
        f.LE = c.LE;
        f.Q = c.Q;
        f.Ts = c.Ts;
        const double T1 = SublimateAndRefreeze(f, 1, 60, c.Tsnow1, s);
        ExpectClose(s.S, c.S1, c.row);
        ExpectClose(s.L, c.L1, c.row);
        ExpectClose(s.Tot, c.S1 + c.L1, c.row);
        ExpectClose(s.E, c.E1, c.row);
        ExpectClose(T1, c.T1, c.row);
    }
    // Half a step: half of both.
    Store h;
    h.S = 10;
    h.L = 1;
    Surface f;
    f.LE = -28.355;
    f.Q = -9.375;
    f.Ts = 260;
    SublimateAndRefreeze(f, 0.5, 60, 265, h);
    ExpectClose(h.E, 0.018, "half a step");
    ExpectClose(h.L, 0.95, "half a step");
}

// The cold air of the surface search: -5 degrees C, 80 % humidity over ice
// (ea = 0.8 x 4.0143059 = 3.2114447 hPa), 2 m/s, half cloudy, dark.
Climate ColdAir() {
    Weather w;
    w.T = -5;
    w.humidity = 0.8;
    w.wind = 2;
    w.cloudiness = 0.5;
    w.albedo = 0.7;
    return ClimateOf(w);
}

TEST(SnowKernel, SurfaceSearch) {
    Settings p;
    p.none = kNone;
    const Climate x = ColdAir();
    ExpectClose(x.ea, 3.2114447263378048, "0.8 x 6.1071 exp(22.4429 x -5 / 267.44)");

    // Wet snow keeps the melting point: LE = 32.82 x 0.376 x (3.2114 - 6.1071).
    const Surface wet = SurfaceSearch(x, kNone, 0.5, p);
    EXPECT_EQ(wet.Ts, 273.16);
    ExpectClose(wet.LE, -35.733312686679064, "wet: latent heat at the melting point");
    ExpectClose(wet.Q, -172.01573211317978, "wet: the balance at the melting point");
    // A given surface is taken as it is: LE = 32.82 x 0.376 x (3.2114 - es(-13.16)).
    const Surface given = SurfaceSearch(x, 260, 0, p);
    EXPECT_EQ(given.Ts, 260);
    ExpectClose(given.LE, 15.506103408768604, "given: latent heat at 260 K");
    ExpectClose(given.Q, 29.0743114827154, "given: the balance at 260 K");
    // Free, the search ends balanced between the air less 13 K and the melting point.
    const Surface free = SurfaceSearch(x, kNone, 0, p);
    EXPECT_LE(std::fabs(free.Q), 0.25);
    EXPECT_GT(free.Ts, 268.16 - 13);
    EXPECT_LT(free.Ts, 268.16);
    ExpectClose(free.Q, Balance(x, free.Ts, free.LE, 60, 1, 1), "the balance of the surface found");
    // A strong radiation out would take it lower: 13 K below the air,
    // LE = 32.82 x 0.376 x (3.2114 - es(-18)).
    p.lwOut = 3;
    const Surface clear = SurfaceSearch(x, kNone, 0, p);
    ExpectClose(clear.Ts, 255.16, "13 K below the air");
    ExpectClose(clear.LE, 24.22617298649693, "latent heat 13 K below the air");
    // Just beyond the limit (the search would end 13.39 K below the air)
    // and just within it (12.68 K below).
    p.lwOut = 1.4;
    ExpectClose(SurfaceSearch(x, kNone, 0, p).Ts, 255.16, "13.39 K below the air: 13 K below");
    p.lwOut = 1.36;
    const Surface within = SurfaceSearch(x, kNone, 0, p);
    EXPECT_GT(within.Ts, 255.16 + 0.3);
    EXPECT_LE(std::fabs(within.Q), 0.25);
    // Air above 275.16 K starts the search at the melting point: with the
    // 139.651327 Wh/m² that balance a surface there it stays.
    Weather mild;
    mild.T = 3;
    mild.humidity = 0.8;
    mild.wind = 2;
    mild.cloudiness = 0.5;
    mild.albedo = 0.7;
    mild.radiation = 139.651327;
    p.lwOut = 1;
    const Surface start = SurfaceSearch(ClimateOf(mild), kNone, 0, p);
    EXPECT_EQ(start.Ts, 273.16);
    EXPECT_LE(std::fabs(start.Q), 0.25);
    // Strong sun near 0 degrees C would take it above the melting point:
    // the melting point with the latent heat towards 6.1071 hPa.
    p.lwOut = 1;
    Weather sun;
    sun.T = 1;
    sun.humidity = 0.8;
    sun.wind = 2;
    sun.albedo = 0.2;
    sun.radiation = 800;
    const Climate y = ClimateOf(sun);
    const Surface melting = SurfaceSearch(y, kNone, 0, p);
    EXPECT_EQ(melting.Ts, 273.16);
    ExpectClose(melting.LE, LatentHeat(y, 6.1071), "latent heat towards the melting point");
}

TEST(SnowKernel, WetBulbLiesBetweenDewPointAndAir) {
    const double dry = WetBulbTemperature(5, 4, 0);
    EXPECT_LT(dry, 5);
    EXPECT_GT(dry, -1);  // the dew point of 4 hPa is -5.6 degrees C
    // Moister air evaporates less: a higher wet bulb, still below the air.
    const double moist = WetBulbTemperature(5, 8, 0);
    EXPECT_GT(moist, dry);
    EXPECT_LT(moist, 5);
    // Higher up the lower pressure evaporates more: a lower wet bulb.
    EXPECT_LT(WetBulbTemperature(5, 4, 2000), dry);
    // Dry air has a wet bulb too, below the air temperature.
    const double none = WetBulbTemperature(5, 0, 0);
    EXPECT_TRUE(std::isfinite(none));
    EXPECT_LT(none, dry);
}

// A warm share of an hour: 2 m/s, half cloudy, albedo 0.7, no precipitation.
Weather Warm(double T, double humidity, double R) {
    Weather w;
    w.T = T;
    w.humidity = humidity;
    w.wind = 2;
    w.cloudiness = 0.5;
    w.albedo = 0.7;
    w.radiation = R;
    w.surfaceK = kNone;
    return w;
}

TEST(SnowKernel, WarmSnowMeltsOrSublimatesTheHeatAboveTheMeltingPoint) {
    Settings p;
    p.none = kNone;
    struct Case {
        double T, humidity, R, L;
        double M, S, E, Tsnow;
        const char* row;
    };
    const Case cases[] = {
        // ea 6.9832 hPa, LE 10.8109 (condensation, not added), Q 24.1790:
        // the pack gains Q 3600 / (2100 x 10) K, melted: Q 3600 / 337500
        {5, 0.8, 100, 0, 0.2579098215789999, 10, 0, 273.16, "humid: the heat melts"},
        // the same Q over 2 mm of water and 10 mm of snow:
        // 273.16 + 2/12 Q 3600 / 8360 + 10/12 Q 3600 / 21000 = 278.349488,
        // melt (278.349488 - 273.16) x 2100 x 10 / 337500
        {5, 0.8, 100, 2, 0.32290145125919384, 10, 0, 273.16, "wet: the water takes its share of the heat"},
        // ea 1.3136, LE -59.1535, Q 36.0946 with the wet bulb at -3.74:
        // the heat sublimates, 59.1535 x 3600 / 2835500 + 36.0946 x 3600 / 2835500
        {1, 0.2, 600, 0, 0, 9.879071328780858, 0.12092867121914154, 273.16, "dry: the heat sublimates"},
        // ea 2.6187, LE -43.0482, Q -77.8037: no melt, 0.054655 mm leave
        {5, 0.3, 0, 0, 0, 9.945345314649659, 0.054654685350341896, 273.16, "a heat loss: sublimation alone"},
    };
    for (const Case& c : cases) {
        Store s;
        s.S = 10;
        s.L = c.L;
        s.Tot = 10 + c.L;
        const double M = WarmBalance(p, Warm(c.T, c.humidity, c.R), 1, 273.16, s);
        ExpectClose(M, c.M, c.row);
        ExpectClose(s.S, c.S, c.row);
        ExpectClose(s.L, c.L, c.row);
        ExpectClose(s.E, c.E, c.row);
        ExpectClose(s.Tsnow, c.Tsnow, c.row);
        EXPECT_EQ(s.Tsurf, 273.16) << c.row;
    }
    // A given surface temperature takes the place of the melting point.
    Weather given = Warm(5, 0.3, 0);
    given.surfaceK = 270;
    Store s;
    s.S = s.Tot = 10;
    WarmBalance(p, given, 1, 273.16, s);
    EXPECT_EQ(s.Tsurf, 270);
    // Sublimation that takes all: no temperatures.
    Store thin;
    thin.S = thin.Tot = 0.01;
    WarmBalance(p, Warm(5, 0.3, 0), 1, 273.16, thin);
    EXPECT_EQ(thin.S, 0);
    EXPECT_EQ(thin.Tsnow, kNone);
    EXPECT_EQ(thin.Tsurf, kNone);
    ExpectClose(thin.E, 0.01, "only what was there");
}

TEST(SnowKernel, ADailyStepWeightsTheHeatOfEachShareOnce) {
    // A day of 1440 minutes in a night share (w 0.4, 34560 s) and a day share
    // (w 0.6, 51840 s), both above 0 degrees C, on 50 mm of dry snow at the
    // melting point: 2 m/s (f 0.376), half cloudy (k 0.17), no precipitation.
    // Each share's heat Q X (J/m², X = 86400 w seconds) lifts the pack above
    // 273.16 K and is spent once: melted, M = Q X / 337500, or with a wet bulb
    // at or below 0 degrees C sublimated with the latent heat,
    // (Q - LE) X / 2835500.
    Settings p;
    p.none = kNone;
    p.method = 5;
    p.stepMinutes = 1440;
    p.stepsPerDay = 1;
    struct Part {
        double T, w;
    };
    struct Case {
        const char* row;
        double humidity, albedo, R;  // R: Wh/m² of the day
        Part night, day;
        double M, E;
    };
    // Humid (h 0.9), albedo 0.6, R 4800: short wave 0.4 x 4800 / 24 = 80;
    //   night 2 degrees C: ea 0.9 x 7.058357 = 6.352522, LE 32.82 x 0.376 x
    //   (6.352522 - 6.1071) = 3.028581 (condensation, not added); long wave
    //   in (0.61 + 0.05 x 2.520421) 5.67e-8 x 275.16^4 x 1.0425 = 249.396617,
    //   out 5.67e-8 x 273.16^4 = 315.683204, sensible 18.85 x 0.376 x 2 =
    //   14.1752: Q = 80 + 249.396617 - 315.683204 + 14.1752 + 3.028581 + 1
    //   = 31.917195; wet bulb 1.31;
    //   day 6 degrees C: ea 8.422580, LE 28.573768, long wave in 271.069833,
    //   sensible 42.5256: Q = 107.485998; wet bulb 4.94.
    const double humidNight = 31.9171946115 * 34560 / 337500;  // 3.268321
    const double humidDay = 107.485998131 * 51840 / 337500;    // 16.509849
    // Dry (h 0.2), albedo 0.5, R 7200: short wave 0.5 x 7200 / 24 = 150;
    //   night 1 degree C: ea 1.313584, LE -59.153524, long wave in
    //   222.843728, sensible 7.0876: Q = 6.094600; wet bulb -3.74;
    //   day 3 degrees C: ea 1.516163, LE -56.653638, long wave in
    //   230.882543, sensible 21.2628: Q = 30.808502; wet bulb -3.17.
    const double dryNight = (6.0946001568 + 59.15352408) * 34560 / 2835500;  // 0.795265
    const double dryDay = (30.8085021791 + 56.65363754) * 51840 / 2835500;   // 1.599026
    const Case cases[] = {
        {"humid: the heat of each share melts once", 0.9, 0.6, 4800, {2, 0.4}, {6, 0.6}, humidNight + humidDay, 0},
        {"dry: the heat of each share sublimates once", 0.2, 0.5, 7200, {1, 0.4}, {3, 0.6}, 0, dryNight + dryDay},
    };
    for (const Case& c : cases) {
        Store s;
        s.S = s.Tot = 50;
        s.Tsnow = 273.16;
        double M = 0;
        for (const Part& share : {c.night, c.day}) {
            Weather x = Warm(share.T, c.humidity, c.R);
            x.albedo = c.albedo;
            M += Share(p, x, share.w, s);
        }
        EXPECT_NEAR(M, c.M, 1e-8) << c.row;
        EXPECT_NEAR(s.E, c.E, 1e-8) << c.row;
        EXPECT_NEAR(s.S, 50 - c.E, 1e-8) << c.row << ": the sublimated snow leaves the store";
        EXPECT_EQ(s.Tsnow, 273.16) << c.row;
    }
}

TEST(SnowKernel, ShareByMethod) {
    Settings p;
    p.none = kNone;
    p.T0 = 0;
    p.C0 = 2.4;
    p.C1 = 2;
    p.C2 = 0.5;
    p.CRFR = 1;
    p.rmf = 2;
    struct Case {
        int method;
        double T, P, snowfall, rainfall, w, S0, L0;
        double M, S, L;
        const char* row;
    };
    const Case cases[] = {
        {1, -5, 10, 10, 0, 1, 0, 0, 0, 10, 0, "snowfall enters the store"},
        {1, -5, 10, 10, 0, 0.5, 0, 0, 0, 5, 0, "half a share: half of it"},
        {1, 10, 0, 0, 0, 1, 10, 0, 1, 10, 0, "degree day: 2.4 x 10 / 24; the store keeps it"},
        {1, 10, 0, 0, 0, 0.25, 10, 0, 0.25, 10, 0, "a quarter share melts a quarter"},
        {1, 0, 0, 0, 0, 1, 10, 0, 0, 10, 0, "T0 is cold"},
        {1, 10, 2, 0, 2, 1, 0, 0, 0, 0, 2, "rain on bare ground: no snow, no melt"},
        {1, 10, 2, 0, 2, 0.5, 0, 0, 0, 0, 1, "half a share of the rain"},
        {2, 4, 0, 0, 0, 1, 10, 0, 0.5, 10, 0, "wind: (2 + 0.5 x 2) x 4 / 24"},
        {3, 2, 0, 0, 0, 1, 10, 0, 1.2 / 6, 10, 0, "radiation index: 2 x 1.2 x 2 / 24"},
        // f = 2 + 0.5 x 2 = 3: 0.6 x 2 / 24 + 3 x 2 / 24 + (7.193016 - 6.11) x 3 / 15.888 + 0.006 x 1 x 2
        {3, 2, 1, 0, 1, 1, 10, 0, 0.5164969962966599, 10, 1, "rain on snow over ice"},
        // 0.05 + 0.25 + (7 - 6.11) x 3 / 15.888 + 0.012
        {4, 2, 1, 0, 1, 1, 10, 0, 0.48005135951661626, 10, 1, "rain on snow at 7 hPa of the grid"},
        {3, -2, 0, 0, 0, 1, 5, 1, 0, 5 + 1.0 / 6, 1 - 1.0 / 6, "refreezing 1/6"},
        {5, 5, 0, 0, 0, 1, 0, 0, 0, 0, 0, "energy balance on an empty store"},
    };
    for (const Case& c : cases) {
        p.method = c.method;
        Weather x;
        x.T = c.T;
        x.P = c.P;
        x.snowfall = c.snowfall;
        x.rainfall = c.rainfall;
        x.wind = 2;
        x.vapour = 7;
        x.exposure = 1.2;
        Store s;
        s.S = c.S0;
        s.L = c.L0;
        s.Tsnow = 270;
        s.Tsurf = 268;
        ExpectClose(Share(p, x, c.w, s), c.M, c.row);
        ExpectClose(s.S, c.S, c.row);
        ExpectClose(s.L, c.L, c.row);
        ExpectClose(s.Tot, c.S + c.L, c.row);
        if (c.S0 + c.snowfall == 0 && c.T > 0) {
            EXPECT_EQ(s.Tsnow, kNone) << c.row;  // no snow: no temperatures
            EXPECT_EQ(s.Tsurf, kNone) << c.row;
        } else if (!IsEnergyBalanceMethod(c.method)) {
            EXPECT_EQ(s.Tsnow, 270) << c.row;  // the index methods keep them
        }
    }
}

TEST(SnowKernel, MeltAndHold) {
    // m = min(M, S), at least 0; the pack holds CWH x S of water.
    struct Case {
        double M, cwh, S, L;
        double outflow, S1, L1, m;
        const char* row;
    };
    const Case cases[] = {
        {2, 0.1, 10, 0, 1.2, 8, 0.8, 2, "2 melt, 0.8 held, 1.2 leave"},
        {2, 0.1, 10, 0.5, 1.7, 8, 0.8, 2, "water on the pack leaves too"},
        {0.5, 0.1, 10, 0, 0, 9.5, 0.5, 0.5, "held: 0.5 below 0.95"},
        {20, 0.1, 10, 1, 11, 0, 0, 10, "all melted: everything leaves"},
        {-1, 0.1, 10, 0.5, 0, 10, 0.5, 0, "no negative melt"},
        {2, 0.2, 10, 0, 0.4, 8, 1.6, 2, "CWH 0.2: 1.6 held"},
    };
    for (const Case& c : cases) {
        double S = c.S, L = c.L, m = -1;
        ExpectClose(MeltAndHold(c.M, c.cwh, S, L, m), c.outflow, c.row);
        ExpectClose(S, c.S1, c.row);
        ExpectClose(L, c.L1, c.row);
        ExpectClose(m, c.m, c.row);
    }
}

// The temperature index share of the step's shortcut against Share of the
// four index methods, to the bit, and by hand: accumulation by the weight,
// melt only of solid snow above T0.
TEST(SnowKernel, IndexShareIsShareOfTheIndexMethods) {
    struct Case {
        double T, w, snowfall, rainfall, S, L, M;
        const char* row;
    };
    // C0 2.4 mm/(degree C day), 24 steps a day, T0 0.5.
    const Case cases[] = {
        {8, 1, 0, 0, 0, 0, 0, "no snow, nothing falls, warm: no melt"},
        {-5, 1, 0, 0, 0, 0, 0, "no snow, cold"},
        {6, 1, 0, 3, 0, 0, 0, "rain on bare ground: liquid, no melt"},
        {-4, 1, 6, 0, 0, 0, 0, "snow starts"},
        {0.5, 1, 0, 0, 20, 1, 0, "at T0: a cold step"},
        {10.5, 1, 0, 0, 0.3, 0, 1.0, "warm: 0.1 mm per degree, also beyond the store"},
        {2.5, 0.25, 4, 0, 1, 0, 0.05, "a share: a quarter of the snow and of the melt"},
        {2.5, 0.75, 0, 2, 0, 0.5, 0, "a share of rain on liquid only"},
        {3, 0.5, 0.2, 0.2, -0.0, -0.0, 0.5 * 0.25, "signed zeros take the snow"},
    };
    for (const Case& c : cases) {
        double S = c.S, L = c.L;
        const double M = IndexShare(c.T, c.w, c.snowfall, c.rainfall, 0.5, 2.4, 24, S, L);
        ExpectClose(M, c.M, c.row);
        ExpectClose(S, c.S + c.w * c.snowfall, c.row);
        ExpectClose(L, c.L + c.w * c.rainfall, c.row);
        for (int method : {1, 8, 9, 10}) {
            Settings p;
            p.method = method;
            p.T0 = 0.5;
            p.C0 = 2.4;
            p.stepsPerDay = 24;
            Weather x;
            x.T = c.T;
            x.snowfall = c.snowfall;
            x.rainfall = c.rainfall;
            Store s;
            s.S = c.S;
            s.L = c.L;
            const double general = Share(p, x, c.w, s);
            EXPECT_EQ(std::signbit(general), std::signbit(M)) << c.row;
            EXPECT_EQ(general, M) << c.row << " method " << method;
            EXPECT_EQ(std::signbit(s.S), std::signbit(S)) << c.row;
            EXPECT_EQ(s.S, S) << c.row;
            EXPECT_EQ(s.L, L) << c.row;
        }
    }
}

}  // namespace
