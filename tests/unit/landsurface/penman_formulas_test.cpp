// The Penman-Monteith formulas one by one: tables of hand-computed cases
// (each row's derivation beside it), the FAO-56 values where a formula is
// FAO-56's in other units, and the limits of every branch.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "penman_formulas.h"

namespace {

using namespace etppenman;

// Expected values are written with 10 significant digits.
void ExpectClose(double actual, double expected, const char* what) {
    EXPECT_NEAR(actual, expected, 1e-9 * std::fabs(expected) + 1e-12) << what;
}

struct OfOne {
    const char* what;
    double x;
    double expected;
};

struct OfTwo {
    const char* what;
    double x, y;
    double expected;
};

TEST(PenmanFormulas, SaturationVapourPressureAndItsSlope) {
    // 6.1078 exp(17.269 t / (t + 237.3)) hPa; FAO-56 table 2.3 gives
    // 0.6108, 2.339, 0.2865 and 6.625 kPa at 0, 20, -10 and 38 C.
    const std::vector<OfOne> saturation = {
        {"0 C: exp(0) = 1", 0, 6.1078},
        {"20 C: 6.1078 exp(345.38 / 257.3) = 6.1078 x 3.82793", 20, 23.38022964},
        {"-10 C: 6.1078 exp(-172.69 / 227.3) = 6.1078 x 0.467786", -10, 2.857141965},
        {"38 C: 6.1078 exp(656.222 / 275.3) = 6.1078 x 10.84454", 38, 66.23626371},
    };
    for (const OfOne& c : saturation) {
        ExpectClose(SaturationVapourPressure(c.x), c.expected, c.what);
        EXPECT_NEAR(SaturationVapourPressure(c.x), 10 * 0.6108 * std::exp(17.27 * c.x / (c.x + 237.3)),
                    0.001 * c.expected)
            << "FAO-56 " << c.what;
    }
    // 25029 exp(17.26 t / (t + 237.3)) / (t + 237.3)² hPa/K; FAO-56 table
    // 2.4: 0.0444, 0.1447 and 0.3580 kPa/K at 0, 20 and 38 C.
    const std::vector<OfOne> slope = {
        {"0 C: 25029 / 237.3² = 25029 / 56311.29", 0, 0.4444756993},
        {"20 C: 25029 x 3.825253 / 257.3²", 20, 1.446185725},
        {"38 C: 25029 x 10.83758 / 275.3²", 38, 3.576865243},
    };
    const double fao[] = {0.4444, 1.447, 3.580};
    for (std::size_t i = 0; i < slope.size(); ++i) {
        ExpectClose(SaturationSlope(slope[i].x), slope[i].expected, slope[i].what);
        EXPECT_NEAR(SaturationSlope(slope[i].x), fao[i], 0.002 * fao[i]) << "FAO-56 " << slope[i].what;
    }
}

TEST(PenmanFormulas, AirPressureLatentHeatAndPsychrometricConstant) {
    // 1013 exp(-z / (29.33 t + 7991)) hPa. FAO-56 example 2: 1800 m at
    // 20 C, 81.8 kPa.
    const OfTwo pressures[] = {
        {"sea level", 0, 10, 1013},
        {"1800 m, 20 C: 1013 exp(-1800 / 8577.6) = 1013 x 0.810707", 1800, 20, 821.2459148},
        {"1800 m, -10 C: 1013 exp(-1800 / 7697.7) = 1013 x 0.791492", 1800, -10, 801.7809359},
    };
    for (const OfTwo& c : pressures) ExpectClose(AirPressure(c.x, c.y), c.expected, c.what);
    EXPECT_NEAR(AirPressure(1800, 20), 818, 0.005 * 818);

    // 694.67 - 0.6589 t Wh/m² per mm; FAO-56: 2.45 MJ/kg = 680.6 Wh/m² at 20 C.
    ExpectClose(LatentHeat(0), 694.67, "0 C");
    ExpectClose(LatentHeat(20), 681.492, "20 C: 694.67 - 13.178");
    EXPECT_NEAR(LatentHeat(20), 2.45e6 / 3600, 0.002 * 680.6);

    // 1.6158 p / (2500.8 - 2.372 t) hPa/K; FAO-56 table 2.2: 0.674 hPa/K at
    // 1013 hPa, 0.544 at 818 hPa.
    const OfTwo gammas[] = {
        {"1013 hPa, 0 C: 1636.8054 / 2500.8", 1013, 0, 0.6545127159},
        {"1013 hPa, 20 C: 1636.8054 / 2453.36", 1013, 20, 0.6671688623},
        {"818 hPa, 20 C: 1321.7244 / 2453.36", 818, 20, 0.5387405028},
    };
    for (const OfTwo& c : gammas) ExpectClose(Psychrometric(c.x, c.y), c.expected, c.what);
    EXPECT_NEAR(Psychrometric(1013, 20), 0.674, 0.02 * 0.674);
    EXPECT_NEAR(Psychrometric(818, 20), 0.544, 0.02 * 0.544);

    ExpectClose(VapourDeficit(23.4, 14.09), 9.31, "23.4 - 14.09");
    EXPECT_EQ(VapourDeficit(10, 12), 0.0);  // supersaturated air: no deficit
    EXPECT_EQ(VapourDeficit(10, 10), 0.0);
}

TEST(PenmanFormulas, ClearSkyTransmissivityOverTheYear) {
    // tau0 + tau1 cos(2 pi (30.5 (month - 1) + 10 + day) / 365) with tau0
    // 0.6, tau1 0.1: highest around 10 January (day 355 + 10 = 365),
    // lowest in July.
    struct Case {
        const char* what;
        int day, month;
        double expected;
    };
    const Case cases[] = {
        {"1 January: 11 / 365, cos = 0.982126", 1, 1, 0.6982125606},
        {"1 April: (91.5 + 11) / 365 = 0.280822, cos = -0.192452", 1, 4, 0.5807548418},
        {"1 July: (183 + 11) / 365 = 0.531507, cos = -0.980469", 1, 7, 0.501953084},
        {"21 June: (152.5 + 31) / 365 = 0.502740, cos = -0.999852", 21, 6, 0.5000148161},
        {"21 December: (335.5 + 31) / 365 = 1.004110, cos = 0.999667", 21, 12, 0.6999666649},
    };
    for (const Case& c : cases) ExpectClose(ClearSkyTransmissivity(0.6, 0.1, c.day, c.month), c.expected, c.what);
    ExpectClose(ClearSkyTransmissivity(0.7, 0, 1, 7), 0.7, "no amplitude");
}

TEST(PenmanFormulas, ClearSkyRadiationAndCloudiness) {
    struct Case {
        const char* what;
        double hours, tau, airMass, cosZenith, expected;
    };
    // hours x 1367 x tau^(airMass / cos Z) x cos Z, Wh/m².
    const Case cases[] = {
        {"sun in the zenith: 1367 x 0.7", 1, 0.7, 1, 1, 956.9},
        {"cos Z 0.5: 1367 x 0.7² x 0.5", 1, 0.7, 1, 0.5, 334.915},
        {"air mass 0.8: 1367 x 0.7^1.6 x 0.5 = 1367 x 0.565141 x 0.5", 1, 0.7, 0.8, 0.5, 386.2739164},
        {"half an hour", 0.5, 0.7, 1, 1, 478.45},
    };
    for (const Case& c : cases)
        ExpectClose(ClearSkyOfSubStep(c.hours, c.tau, c.airMass, c.cosZenith), c.expected, c.what);
    // Its two factors: tau^(airMass / cos Z), and hours x 1367 x that x cos Z.
    ExpectClose(ClearSkyTransmittance(0.7, 0.8, 0.5), 0.5651410628, "0.7^1.6");
    ExpectClose(ClearSkyTransmittance(0.7, 1, 1), 0.7, "sun in the zenith");
    ExpectClose(ClearSkyOfTransmittance(0.5, 0.25, 0.5), 85.4375, "0.5 x 1367 x 0.25 x 0.5");

    // min(1, 0.997 + 0.4473 R - 1.4059 R²) up to R = 1, 0 above.
    const std::vector<OfOne> cloudiness = {
        {"overcast", 0, 0.997},
        {"0.997 + 0.04473 - 0.014059 = 1.027671: at most 1", 0.1, 1},
        {"0.997 + 0.22365 - 0.351475", 0.5, 0.869175},
        {"clear: 0.997 + 0.4473 - 1.4059", 1, 0.0384},
        {"above clear sky", 1.01, 0},
    };
    for (const OfOne& c : cloudiness) ExpectClose(Cloudiness(c.x), c.expected, c.what);
}

TEST(PenmanFormulas, LongWaveLossAndNetRadiation) {
    ExpectClose(Emission(0), 5566789756, "273.15^4");
    ExpectClose(Emission(16.9), 7077689062, "290.05^4");
    struct Case {
        const char* what;
        double e, s, a0, f, minutes, t, expected;
    };
    // (0.48 - 0.065 sqrt(e)) (a0 + (1 - a0) s) f 5.67e-8 (minutes / 60) (t + 273.15)^4.
    const Case cases[] = {
        // FAO-56 example 18 (Brussels, 6 July): 0.236012 x 0.680901 x 5.67e-8 x 24 x 7.07769e9.
        {"a day, n/N = 9.25 / 16.1", 14.09, 9.25 / 16.1, 0.25, 1, 1440, 16.9, 1547.758494},
        {"an hour without sun: 0.236012 x 0.25 x 5.67e-8 x 7.07769e9", 14.09, 0, 0.25, 1, 60, 16.9, 23.67817537},
        {"half of a sunny hour: 0.236012 x 1 x 0.5 x 5.67e-8 x 7.07769e9", 14.09, 1, 0.25, 0.5, 60, 16.9, 47.35635074},
        {"dry cold air: (0.48 - 0.13) x 0.6 x 5.67e-8 x 5.56679e9", 4, 0.5, 0.2, 1, 60, 0, 66.28376563},
    };
    for (const Case& c : cases)
        ExpectClose(LongwaveLoss(c.e, c.s, c.a0, c.f, c.minutes, Emission(c.t)), c.expected, c.what);

    // Day: 0.9 (RNSW - RL) / lambda; night: -RL / lambda; a given net
    // radiation: its share f / lambda. Example 18: RNSW = 0.77 x 22.07
    // MJ/m² = 4720.5 Wh/m², lambda(16.9) = 683.53459.
    const double rnsw = 0.77 * 22.07e6 / 3600;
    ExpectClose(DayNetRadiation(rnsw, 1547.758494, 683.53459), 4.177538923, "0.9 x 3172.76 / 683.53");
    ExpectClose(NightNetRadiation(23.67817537, 683.53459), -0.03464078587, "-23.678 / 683.53");
    ExpectClose(GivenNetRadiation(0.25, 400, 688.081), 0.1453317269, "0.25 x 400 / 688.081");
}

TEST(PenmanFormulas, AbsorptionByTheLayers) {
    // extinction, leaf area
    const OfTwo cases[] = {
        {"1 - exp(-0.6)", 0.3, 2, 0.4511883639},
        {"1 - exp(-1)", 0.5, 2, 0.6321205588},
        {"no leaves", 0.3, 0, 0},
    };
    for (const OfTwo& c : cases) ExpectClose(LeafAbsorption(c.x, c.y), c.expected, c.what);
    ExpectClose(AbsorbedShare(0.4511883639, 0.8), 0.3609506911, "0.45119 x 0.8");
    EXPECT_EQ(AbsorbedShare(0.4511883639, 0), 0.0);

    // The layer takes share x radiation and passes the rest on, never less
    // than nothing: at night the loss stays with the uppermost layer.
    const Split day = Absorb(0.36, 10);
    ExpectClose(day.absorbed, 3.6, "0.36 x 10");
    ExpectClose(day.passed, 6.4, "10 - 3.6");
    const Split night = Absorb(0.5, -2);
    ExpectClose(night.absorbed, -1, "0.5 x -2");
    EXPECT_EQ(night.passed, 0.0);
    const Split bare = Absorb(0, 5);
    EXPECT_EQ(bare.absorbed, 0.0);
    EXPECT_EQ(bare.passed, 5.0);
}

TEST(PenmanFormulas, AerodynamicResistance) {
    ExpectClose(ProfileTerm(0.1), 132.5006278, "4.72 ln²(200) = 4.72 x 28.07217");
    ExpectClose(ProfileTerm(2), 25.02495908, "4.72 ln²(10) = 4.72 x 5.301898");
    ExpectClose(ProfileTerm(0.001), 462.9331901, "4.72 ln²(20000) = 4.72 x 98.07907");
    // z0 and u. The log profile up to z0 = 2 m, 25 s/m at no wind above, both / (1 + 0.54 u).
    const OfTwo cases[] = {
        {"grass: 132.50063 / 2.08", 0.1, 2, 63.70222493},
        {"no wind", 0.1, 0, 132.5006278},
        {"z0 = 2 m, still the profile: 25.02496 / 2.08", 2, 2, 12.03123033},
        {"z0 above 2 m: 25 / 2.08", 3, 2, 12.01923077},
    };
    for (const OfTwo& c : cases) {
        ExpectClose(AerodynamicResistance(c.x, c.y), c.expected, c.what);
        ExpectClose(AerodynamicResistance(c.x, ProfileTerm(c.x), c.y), c.expected, c.what);
    }
    // A lower layer: ra1 + leafScale x the leaf area above.
    ExpectClose(LowerAerodynamicResistance(63.7, 10, 2), 83.7, "63.7 + 10 x 2");
    ExpectClose(LowerAerodynamicResistance(63.7, 4, 0), 63.7, "nothing above");
}

TEST(PenmanFormulas, SurfaceResistanceOfEveryKindOfLayer) {
    ExpectClose(CanopyOpenness(1.6), 0.5583868463, "1 - 0.6^1.6 = 1 - 0.441613");
    ExpectClose(CanopyOpenness(1), 0.4, "1 - 0.6");
    EXPECT_EQ(CanopyOpenness(0), 0.0);
    EXPECT_EQ(CanopyOpenness(200), 1.0);  // a dense canopy: its rsc
    struct Case {
        const char* what;
        double leafArea, coverage, canopy;
        bool openStomata;
        double expected;
    };
    const Case cases[] = {
        {"day, sparse: 60 / 0.558387", 2, 0.8, 60, true, 107.4523879},
        {"night, sparse: 1 / (0.0004 x 1.6)", 2, 0.8, 60, false, 1562.5},
        {"day, dense grass: the FAO-56 reference 70 s/m", 200, 1, 70, true, 70},
        {"night, LAI 12.5: FAO-56's hourly night value 1 / 0.005", 12.5, 1, 70, false, 200},
        {"day, rsc 50, LAI VCD 1: 50 / 0.4", 2, 0.5, 50, true, 125},
        {"leaves without a canopy resistance, day", 2, 0.8, 0, true, 0},
        {"leaves without a canopy resistance, night", 2, 0.8, 0, false, 0},
        // A land use without leaves in winter keeps the bare surface's
        // 2500 s/m by day and by night, not the 0 of open water.
        {"winter, LAI 0, day", 0, 0.8, 60, true, 2500},
        {"winter, LAI 0, night", 0, 0.8, 60, false, 2500},
        {"no cover, day", 2, 0, 60, true, 2500},
        {"no cover, night", 2, 0, 60, false, 2500},
        {"open water: no leaves, no resistance", 0, 0, 0, true, 0},
    };
    for (const Case& c : cases) {
        ExpectClose(SurfaceResistance(c.leafArea, c.coverage, c.canopy, c.openStomata), c.expected, c.what);
        ExpectClose(
            SurfaceResistance(c.leafArea, c.coverage, c.canopy, c.openStomata, CanopyOpenness(c.leafArea * c.coverage)),
            c.expected, c.what);
    }
}

TEST(PenmanFormulas, AerodynamicTermAndTheCombinationEquation) {
    struct OfFive {
        const char* what;
        double a, b, c, d, e;
        double expected;
    };
    // f, minutes, deficit, t, ra: f minutes 60 x 0.216876 x deficit / (t +
    // 273.15) / ra, mm.
    const OfFive terms[] = {
        {"an hour: 3600 x 0.216876 x 10 / 283.15 / 50", 1, 60, 10, 10, 50, 0.5514770263},
        {"half of it", 0.5, 60, 10, 10, 50, 0.2757385132},
        {"a day at 30 C: 86400 x 0.216876 x 10 / 303.15 / 50", 1, 1440, 10, 30, 50, 12.36225393},
        {"saturated air", 1, 60, 0, 10, 50, 0},
    };
    for (const OfFive& x : terms) ExpectClose(AerodynamicTerm(x.a, x.b, x.c, x.d, x.e), x.expected, x.what);

    // energy, ratio, Ae, r, ra: (energy x ratio + Ae) / (1 + ratio + r / ra).
    const OfFive cases[] = {
        {"(3 + 0.5) / (1 + 1.5 + 1)", 2, 1.5, 0.5, 70, 70, 1},
        {"no resistance: 3.5 / 2.5", 2, 1.5, 0.5, 0, 70, 1.4},
        {"no energy: 0.5 / 4.5", 0, 1.5, 0.5, 140, 70, 0.5 / 4.5},
        {"ratio 3: (6 + 0.5) / (1 + 3 + 1)", 2, 3, 0.5, 70, 70, 1.3},
        {"ra 35: (3 + 0.5) / (1 + 1.5 + 2)", 2, 1.5, 0.5, 70, 35, 3.5 / 4.5},
        {"no aerodynamic term: 3 / 3.5", 2, 1.5, 0, 70, 70, 3 / 3.5},
        {"a night loss: (-0.2 x 1.5 + 0.5) / 3.5", -0.2, 1.5, 0.5, 70, 70, 0.2 / 3.5},
    };
    for (const OfFive& x : cases) ExpectClose(Combination(x.a, x.b, x.c, x.d, x.e), x.expected, x.what);
}

TEST(PenmanFormulas, FaoExamplesThroughTheFormulas) {
    // FAO-56 examples 18 (Brussels, 6 July, a day: 3.9 mm) and 19 (N'Diaye,
    // 1 October, 14 to 15 h: 0.63 mm) with the grass reference: rs 70 s/m,
    // ra = 208 / u2, the net radiation given (Rn - G).
    struct Example {
        const char* what;
        double t, e, u2, p, netWh, minutes;
        double ratio, aerodynamic, expected, fao;
    };
    const Example examples[] = {
        // lambda 683.53459, energy 3688.89 / 683.53 = 5.396785 mm; slope
        // 1.220238 / gamma 0.657296 = 1.856452; es 19.252926 hPa; Ae =
        // 86400 x 0.216876 x 5.162926 / 290.05 / 100.0962 = 3.332195.
        {"example 18", 16.9, 14.09, 2.078, 1001, 13.28e6 / 3600, 1440, 1.856452268, 3.332195201, 3.754751724, 3.9},
        // lambda 669.6318, energy 437.222 / 669.63 = 0.652929 mm; 3.576865 /
        // 0.678315 = 5.273162; es 66.236264 hPa; Ae = 3600 x 0.216876 x
        // 31.786264 / 311.15 / 63.0303 = 1.265419.
        {"example 19", 38, 34.45, 3.3, 1012, (1.749 - 0.175) * 1e6 / 3600, 60, 5.273162375, 1.265418785, 0.6376743288,
         0.63},
    };
    for (const Example& x : examples) {
        const double ratio = SaturationSlope(x.t) / Psychrometric(x.p, x.t);
        ExpectClose(ratio, x.ratio, x.what);
        const double ra = 208 / x.u2;
        const double ae = AerodynamicTerm(1, x.minutes, VapourDeficit(SaturationVapourPressure(x.t), x.e), x.t, ra);
        ExpectClose(ae, x.aerodynamic, x.what);
        const double energy = GivenNetRadiation(1, x.netWh, LatentHeat(x.t));
        const double et = Combination(energy, ratio, ae, SurfaceResistance(200, 1, 70, true), ra);
        ExpectClose(et, x.expected, x.what);
        EXPECT_NEAR(et, x.fao, 0.05 * x.fao) << x.what;
    }
}

}  // namespace
