// Potential evapotranspiration of one step: the daily formulas, the
// Penman-Monteith kernel against FAO-56, the day and night parts, the
// radiation part and the sunshine kept for the night.
#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "etp_section.h"
#include "etpetr.h"
#include "landsurface_fixture.h"
#include "multilayer_table.h"
#include "own_sun.h"
#include "penman_formulas.h"
#include "sungeometry.h"

namespace {

using fixture::EvapotranspirationSection;
using fixture::EvapotranspirationSettings;

constexpr double kPi = 3.141592653;

// Values written by hand to 10 significant digits.
void ExpectHand(double actual, double expected, const char* what = "") {
    EXPECT_NEAR(actual, expected, 1e-9 * std::fabs(expected)) << what;
}

// The roughness length that gives ra = 208 / u2 in the model's formula.
double RoughnessFor(double u2) { return 20.0 / std::exp(std::sqrt(208.0 / u2 * (1 + 0.54 * u2) / 4.72)); }

class PotentialEvapotranspiration : public fixture::LandSurfaceRun {
protected:
    void SetUp() override {
        LandSurfaceRun::SetUp();
        context.latitude = 47;
    }

    // Every input grid of one layer, values from `values` where given;
    // names in `skip` stay out of the pool.
    void Inputs(const std::map<std::string, double>& values = {}, const std::set<std::string>& skip = {}) {
        const std::map<std::string, double> defaults = {{"temperature", 10},
                                                        {"temperature_night", 10},
                                                        {"temperature_14", 12},
                                                        {"[elevation_model]", 400},
                                                        {"landuse1", 1},
                                                        {"leaf_area_index1", 2},
                                                        {"root_depth1", 0.5},
                                                        {"vegetation_coverage_degree1", 0.8},
                                                        {"SurfaceCanopyResistance1", 60},
                                                        {"SurfaceIntercepResistance1", 20},
                                                        {"RoughnessLength1", 0.1},
                                                        {"SurfaceEvaporationResistance", 200},
                                                        {"albedo", 0.2},
                                                        {"wind_speed", 2},
                                                        {"global_radiation", 300},
                                                        {"vapor_pressure", 8},
                                                        {"air_humidity_14", 0.5}};
        for (const auto& [name, value] : defaults) {
            if (skip.count(name)) continue;
            const auto given = values.find(name);
            Grid(name, given != values.end() ? given->second : value);
        }
        for (const auto& [name, value] : values)
            if (!defaults.count(name)) Grid(name, value);
    }

    // A grass reference of one layer (ra = 208 / u2, rsc 70, full cover,
    // albedo 0.23); `more` adds or overrides grids.
    void ReferenceInputs(double t, double e, double u2, double p, double leafArea,
                         const std::map<std::string, double>& more, const std::set<std::string>& skip = {}) {
        std::map<std::string, double> values = {{"temperature", t},
                                                {"temperature_night", t},
                                                {"vapor_pressure", e},
                                                {"wind_speed", u2},
                                                {"RoughnessLength1", RoughnessFor(u2)},
                                                {"SurfaceCanopyResistance1", 70},
                                                {"leaf_area_index1", leafArea},
                                                {"vegetation_coverage_degree1", 1},
                                                {"albedo", 0.23},
                                                {"air_pressure", p}};
        for (const auto& [name, value] : more) values[name] = value;
        Inputs(values, skip);
    }

    std::unique_ptr<verdunstungsmodellklasse> Build(const EvapotranspirationSettings& s) {
        WriteControl(EvapotranspirationSection(s) + lakeSection);
        int error = 0;
        auto model = std::make_unique<verdunstungsmodellklasse>(error, *log, "evapotranspiration", context);
        EXPECT_EQ(error, 0);
        return model;
    }

    double At(const std::string& name, int r = 2, int c = 2) const { return Find(name)[r][c]; }

    std::string lakeSection;
};

TEST_F(PotentialEvapotranspiration, HamonAtTheEquator) {
    // Latitude 0: the sun shines 12 of 24 hours, f_d = 0.5.
    // es(20) = 6.1078 exp(17.269 x 20 / 257.3) = 23.38 hPa;
    // E = 23.38 x 0.3302 x 0.5 x 216.7 / 293.3 = 2.852 mm a day.
    context.latitude = 0;
    const double es = 6.1078 * std::exp(17.269 * 20 / 257.3);
    const double daily = es * 0.3302 * 0.5 * 216.7 / 293.3;
    EXPECT_NEAR(daily, 2.852, 0.001);
    for (const int interval : {1440, 2880}) {
        Geometry(3, 4, 100, true);
        Inputs({{"temperature", 20}});
        auto model = Build({.interval = interval, .method = 2});
        model->RunPotentialEvapotranspiration(ModelDate{2005, 3, 21, 24});
        const double expected = daily * interval / 1440.0;
        for (const char* grid :
             {"pot_transpiration0", "pot_transpiration1", "potential_InterceptionEvap0", "potential_InterceptionEvap1"})
            EXPECT_NEAR(At(grid), expected, 1e-9) << grid << " " << interval;
        EXPECT_EQ(At("potential_evaporation"), 0.0);
        EXPECT_EQ(At("pot_transpiration0", 1, 1), -9999);
        model->DeleteModule();
    }
}

TEST_F(PotentialEvapotranspiration, HamonFactorBetweenTheMonths) {
    // PEC of January .. December = 1 .. 12: on day 15 and 16 of March the
    // March factor, then linearly towards April's, reached at day 47.
    context.latitude = 0;
    struct Case {
        int day;
        double factor;
    };
    const Case cases[] = {{1, 2 + 16.0 / 30}, {15, 3}, {16, 3}, {31, 3 + 15.0 / 31}};
    double unit = 0;
    {
        Inputs({{"temperature", 20}});
        auto model = Build({.method = 2});
        model->RunPotentialEvapotranspiration(ModelDate{2005, 3, 21, 24});
        unit = At("pot_transpiration0");
        model->DeleteModule();
    }
    for (const Case& c : cases) {
        Geometry(3, 4);
        Inputs({{"temperature", 20}});
        auto model = Build({.method = 2, .pec = "1 2 3 4 5 6 7 8 9 10 11 12"});
        model->RunPotentialEvapotranspiration(ModelDate{2005, 3, c.day, 24});
        // On the equator the day length does not change with the date.
        EXPECT_NEAR(At("pot_transpiration0") / unit, c.factor, 1e-9) << c.day;
        model->DeleteModule();
    }
}

TEST_F(PotentialEvapotranspiration, HaudeFromTheSaturationDeficitAtTwoPm) {
    const double es20 = 6.11 * std::exp(17.62 * 20 / 263.12);  // 23.32 hPa
    struct Case {
        const char* what;
        int interval;
        std::map<std::string, double> values;
        std::set<std::string> skip;
        std::string fh;
        double expected;
    };
    const std::string quarter = "0.25 0.25 0.25 0.25 0.25 0.25 0.25 0.25 0.25 0.25 0.25 0.25";
    const std::string one = "1 1 1 1 1 1 1 1 1 1 1 1";
    const std::vector<Case> cases = {
        {"rh 0.5, fh 0.25", 1440, {{"temperature_14", 20}, {"air_humidity_14", 0.5}}, {}, quarter, es20 * 0.125},
        {"cap", 1440, {{"temperature_14", 20}, {"air_humidity_14", 0}}, {}, one, 7.0},
        {"cap of two days", 2880, {{"temperature_14", 20}, {"air_humidity_14", 0}}, {}, one, 14.0},
        {"ice",
         1440,
         {{"temperature_14", -5}, {"air_humidity_14", 0.5}},
         {},
         one,
         6.11 * std::exp(22.46 * -5 / 267.46) * 0.5},
        {"vapour pressure",
         1440,
         {{"temperature_14", 20}, {"vapor_pressure_14", 0.25 * es20}},
         {"air_humidity_14"},
         one,
         0.75 * es20 > 7 ? 7.0 : 0.75 * es20},
        {"supersaturated", 1440, {{"temperature_14", 20}, {"vapor_pressure_14", 30}}, {"air_humidity_14"}, one, 0.0},
    };
    EXPECT_NEAR(es20 * 0.125, 2.915, 0.001);
    for (const Case& c : cases) {
        Geometry(3, 4);
        Inputs(c.values, c.skip);
        auto model = Build({.interval = c.interval, .method = 4, .fh = c.fh});
        model->RunPotentialEvapotranspiration(ModelDate{2005, 7, 10, 24});
        EXPECT_NEAR(At("pot_transpiration0"), c.expected, 1e-9) << c.what;
        EXPECT_NEAR(At("pot_transpiration1"), c.expected, 1e-9) << c.what;
        model->DeleteModule();
    }
}

TEST_F(PotentialEvapotranspiration, WendlingFromRadiationAndTemperature) {
    // (G x 0.36 x (1.1 - albedo) + fk x 93) (T + 22) / ((T + 123) x 150)
    for (const int interval : {1440, 2880}) {
        Geometry(3, 4);
        Inputs({{"global_radiation", 3000}, {"temperature", 10}, {"albedo", 0.2}});
        auto model = Build({.interval = interval, .method = 3, .fk = "1.0"});
        model->RunPotentialEvapotranspiration(ModelDate{2005, 6, 21, 24});
        // The radiation is the step's own sum; the coast term is daily.
        const double expected = (3000 * 0.36 * 0.9 + 93.0 * interval / 1440) * 32 / (133.0 * 150);
        EXPECT_NEAR(At("pot_transpiration0"), expected, 1e-9) << interval;
        model->DeleteModule();
    }
}

TEST_F(PotentialEvapotranspiration, PenmanMonteithReproducesFaoExamples) {
    // FAO-56 examples 18 (Brussels, 6 July, daily) and 19 (N'Diaye, 1
    // October, 14 to 15 h). The kernel becomes the reference surface with
    // rs = 70 s/m (a dense canopy of rsc 70), ra = 208 / u2 and the net
    // radiation given (Rn - G). The daily case runs in polar day, so that
    // the whole step is its day part.
    struct Example {
        const char* name;
        double latitude;
        int interval, hour, day, month;
        double t, tMax, tMin, ea, u2, rnMJ, soilHeat, pressure, fao;
        bool hourly;
        double expected;
    };
    // By hand (the terms in penman_formulas_test.cpp): example 18 (5.396785
    // x 1.856452 + 3.332195) / (1 + 1.856452 + 70 / 100.0962) = 3.754752 mm;
    // example 19 (0.652929 x 5.273162 + 1.265419) / (1 + 5.273162 + 70 /
    // 63.0303) = 0.637674 mm.
    const Example examples[] = {
        {"example 18", 70, 1440, 24, 21, 6, 16.9, 21.5, 12.3, 1.409, 2.078, 13.28, 0.0, 100.1, 3.9, false, 3.754751724},
        {"example 19", 16.22, 60, 15, 1, 10, 38.0, 38.0, 38.0, 3.445, 3.3, 1.749, 0.175, 101.2, 0.63, true,
         0.6376743288},
    };
    for (const Example& x : examples) {
        SCOPED_TRACE(x.name);
        context.latitude = x.latitude;
        Geometry(3, 4);
        const double netWh = (x.rnMJ - x.soilHeat) * 1e6 / 3600;
        ReferenceInputs(x.t, x.ea * 10, x.u2, x.pressure * 10, 200, {{"net_radiation", netWh}}, {"global_radiation"});
        auto model = Build({.interval = x.interval, .method = 1});
        model->RunPotentialEvapotranspiration(ModelDate{2005, x.month, x.day, x.hour});
        EXPECT_EQ(model->SunFraction(), 1.0);
        const double et = At("pot_transpiration1");
        EXPECT_NEAR(et, x.fao, 0.05 * x.fao);
        ExpectHand(et, x.expected);

        // FAO-56 in its own sub-formulas (kPa, MJ), and the share of the
        // difference that each of the model's sub-formulas brings.
        auto faoSat = [](double t) { return 0.6108 * std::exp(17.27 * t / (t + 237.3)); };
        const double esFao = (faoSat(x.tMax) + faoSat(x.tMin)) / 2;
        const double slopeFao = 4098 * faoSat(x.t) / std::pow(x.t + 237.3, 2);
        const double gammaFao = 0.665e-3 * x.pressure;
        const double lambdaFao = 2.45;  // MJ/kg
        const double aero = (x.hourly ? 37.0 : 900.0) / (x.t + 273);
        auto fao = [&](double es, double slope, double gamma, double lambda) {
            return (slope * (x.rnMJ - x.soilHeat) / lambda + gamma * aero * x.u2 * (es - x.ea)) /
                   (slope + gamma * (1 + 0.34 * x.u2));
        };
        const double reference = fao(esFao, slopeFao, gammaFao, lambdaFao);
        EXPECT_NEAR(reference, x.fao, 0.01 + 0.01 * x.fao);
        const double shares[] = {
            fao(etppenman::SaturationVapourPressure(x.t) / 10, slopeFao, gammaFao, lambdaFao) - reference,
            fao(esFao, etppenman::SaturationSlope(x.t) / 10, gammaFao, lambdaFao) - reference,
            fao(esFao, slopeFao, etppenman::Psychrometric(x.pressure * 10, x.t) / 10, lambdaFao) - reference,
            fao(esFao, slopeFao, gammaFao, etppenman::LatentHeat(x.t) * 3600e-6) - reference,
        };
        const char* names[] = {"saturation vapour pressure", "slope", "psychrometric constant", "latent heat"};
        for (int i = 0; i < 4; ++i) {
            RecordProperty(std::string(x.name) + " share of " + names[i], std::to_string(shares[i]));
            EXPECT_LT(std::fabs(shares[i]), 0.05 * x.fao) << names[i];
        }
        model->DeleteModule();
    }
}

TEST_F(PotentialEvapotranspiration, NightStepTakesTheNetRadiationOfTheGrid) {
    // FAO-56 example 19 (N'Diaye, 1 October) at 02 to 03 h, a whole night
    // step: Rn - G = -0.100 + 0.050 MJ/m² = -13.889 Wh/m², T 28 C, ea 3.402
    // kPa, u2 1.9 m/s, ra = 208 / u2. The night resistance 1 / (0.0004 LAI
    // VCD) is 70 s/m (FAO-56 with 0.34 u2: 0.0044 mm) or FAO-56's hourly
    // night value 200 s/m (0.96 u2: 0.0035 mm); the canopy takes
    // 1 - exp(-0.3 LAI) of the net radiation. By hand: lambda(28) =
    // 676.2208, ratio 3.272777, Ae = 3600 x 0.216876 x (37.794 - 34.02) /
    // 301.15 / 109.4737 = 0.0893783; of -13.889 / 676.22 = -0.0205390 mm LAI
    // 35.714 absorbs 0.999978, -0.0205385 mm, LAI 12.5 0.976482, -0.0200560:
    // (-0.0205385 x 3.272777 + 0.0893783) / (1 + 3.272777 + 70 / 109.4737)
    // = 0.00451128 and (..) / (.. + 200 / 109.4737) = 0.00389194 mm.
    // Without the loss the step would give 0.0182 and 0.0147 mm.
    struct Case {
        double rs, fao, tolerance, expected;
    };
    const Case cases[] = {{70, 0.0044, 0.0002, 0.004511276562}, {200, 0.0035, 0.0005, 0.003891937318}};
    const double netWh = -0.050e6 / 3600;
    const double u2 = 1.9, t = 28, e = 34.02, p = 1012;
    for (const Case& x : cases) {
        SCOPED_TRACE(x.rs);
        context.latitude = 16.22;
        Geometry(3, 4);
        const double leafArea = 1 / (0.0004 * x.rs);
        ReferenceInputs(t, e, u2, p, leafArea, {{"net_radiation", netWh}}, {"global_radiation"});
        auto model = Build({.interval = 60});
        model->RunPotentialEvapotranspiration(ModelDate{2005, 10, 1, 3});
        ASSERT_EQ(model->NightFlag(), 1);
        ASSERT_EQ(model->NightFraction(), 1.0);
        ExpectHand(At("pot_transpiration1"), x.expected);
        EXPECT_NEAR(At("pot_transpiration1"), x.fao, x.tolerance);
        EXPECT_EQ(At("AspectCorrectedGlobalRadiation"), 0.0);
        model->DeleteModule();
    }
}

TEST_F(PotentialEvapotranspiration, LongWaveLossWithGlobalRadiationAndSunshine) {
    // FAO-56 example 18 (Brussels, 6 July): T 16.9 C, ea 14.09 hPa, u2
    // 2.078 m/s, Rs 22.07 MJ/m² = 6130.6 Wh/m², n/N = 9.25/16.1, albedo
    // 0.23, both radiation and sunshine given. Long-wave loss RL = (0.48 -
    // 0.065 sqrt(e)) (a0 + (1 - a0) s) f 5.67e-8 D_h (T + 273.15)^4; by day
    // (polar day at 70 N, a day step) Rn = 0.9 (RNSW - RL), by night (an
    // hourly night step at 47 N without a day step before it: s = 0) Rn = -RL.
    struct Case {
        const char* what;
        double latitude;
        int interval, hour;
        bool day;
        double expected;
    };
    // By hand: lambda 683.53459, ratio 1.856452, ra 100.0962; by day Ae =
    // 3.332195 and Rn = 0.9 (4720.53 - 1547.76) / 683.53 = 4.177539 mm:
    // (4.177539 x 1.856452 + 3.332195) / (1 + 1.856452 + 70 / 100.0962) =
    // 3.118190 mm. By night RL = 23.67818 Wh/m², Rn = -0.0346408 mm, Ae =
    // 0.1388415, rs = 1 / (0.0004 x 200) = 12.5 s/m: (-0.0346408 x 1.856452
    // + 0.1388415) / (1 + 1.856452 + 12.5 / 100.0962) = 0.0249997 mm.
    const Case cases[] = {{"day", 70, 1440, 24, true, 3.118190476}, {"night", 47, 60, 24, false, 0.02499973145}};
    const double t = 16.9, e = 14.09, u2 = 2.078, p = 1001, rs = 22.07e6 / 3600, s = 9.25 / 16.1, a0 = 0.25;
    for (const Case& x : cases) {
        SCOPED_TRACE(x.what);
        context.latitude = x.latitude;
        Geometry(3, 4);
        ReferenceInputs(t, e, u2, p, 200, {{"global_radiation", rs}, {"sunshine_duration", s}});
        auto model = Build({.interval = x.interval, .a = "0.25 0.75 0 0"});
        model->RunPotentialEvapotranspiration(ModelDate{2005, 6, 21, x.hour});
        ASSERT_EQ(model->NightFlag(), x.day ? 0 : 1);
        ASSERT_EQ(x.day ? model->SunFraction() : model->NightFraction(), 1.0);
        const double cloud = x.day ? a0 + (1 - a0) * s : a0;
        const double longwave =
            (0.48 - 0.065 * std::sqrt(e)) * cloud * 5.67e-8 * x.interval / 60.0 * std::pow(t + 273.15, 4);
        ExpectHand(At("pot_transpiration1"), x.expected);
        if (x.day) {
            // RL = 0.236 x 0.681 x 9631 = 1548 Wh/m²: Rn = 2855 Wh/m² (10.3 MJ).
            EXPECT_NEAR(longwave, 1548, 1);
            EXPECT_NEAR(At("AspectCorrectedGlobalRadiation"), rs, 1e-9);
        }
        model->DeleteModule();
    }
}

TEST_F(PotentialEvapotranspiration, SurfaceResistanceOfASparseCanopy) {
    // LAI 2 and cover 0.8 with rsc 60: by day rs = 60 / (1 - 0.6^1.6) =
    // 107.45 s/m, by night 1 / (0.0004 x 1.6) = 1562.5 s/m. Without net
    // radiation only the aerodynamic term is left.
    EXPECT_NEAR(60 / (1 - std::pow(0.6, 1.6)), 107.45, 0.005);
    struct Case {
        const char* what;
        double latitude;
        int hour;
        bool day;
        double rs;
    };
    // By hand: lambda(10) 688.081, ratio 0.8224429 / 0.6523003 = 1.260835,
    // ra = 132.50063 / 2.08 = 63.70222, Ae = 3600 x 0.216876 x (12.278728 -
    // 8) / 283.15 / 63.70222 = 0.1852070: 0.1852070 / (1 + 1.260835 + rs /
    // 63.70222) = 0.0469160 by day and 0.00691354 mm by night.
    const Case cases[] = {{"day", 70, 13, true, 0.04691604564}, {"night", 47, 24, false, 0.006913542408}};
    for (const Case& x : cases) {
        SCOPED_TRACE(x.what);
        context.latitude = x.latitude;
        Geometry(3, 4);
        Inputs({{"net_radiation", 0}, {"air_pressure", 1000}}, {"global_radiation"});
        auto model = Build({.interval = 60});
        model->RunPotentialEvapotranspiration(ModelDate{2005, 6, 21, x.hour});
        ASSERT_EQ(x.day ? model->SunFraction() : model->NightFraction(), 1.0);
        ExpectHand(At("pot_transpiration1"), x.rs);
        model->DeleteModule();
    }
}

TEST_F(PotentialEvapotranspiration, LayerWithoutLeavesKeepsTheResistanceOfTheBareSurface) {
    // A land use with LAI 0 in winter (cover 0.8, rsc 60): rs = 2500 s/m by
    // day and by night, and the leaves absorb nothing, so the whole net
    // radiation of 400 Wh/m² (400 / 688.081 = 0.581327 mm) goes to the soil.
    // With ratio 1.260835, ra 63.70222 and Ae 0.1852070 as in the sparse
    // canopy: ET = 0.1852070 / (1 + 1.260835 + 2500 / 63.70222) = 0.00446218
    // mm (rs 0 would give 0.0819198), EI = 0.1852070 / (1 + 1.260835 + 20 /
    // 63.70222) = 0.0719308, ES = (0.581327 x 1.260835 + 0.1852070) / (1 +
    // 1.260835 + 200 / 63.70222) = 0.170016 mm.
    struct Case {
        const char* what;
        double latitude;
        int hour;
        bool day;
    };
    const Case cases[] = {{"day", 70, 13, true}, {"night", 47, 24, false}};
    for (const Case& x : cases) {
        SCOPED_TRACE(x.what);
        context.latitude = x.latitude;
        Geometry(3, 4);
        Inputs({{"net_radiation", 400}, {"air_pressure", 1000}, {"leaf_area_index1", 0}}, {"global_radiation"});
        auto model = Build({.interval = 60});
        model->RunPotentialEvapotranspiration(ModelDate{2005, 6, 21, x.hour});
        ASSERT_EQ(x.day ? model->SunFraction() : model->NightFraction(), 1.0);
        ExpectHand(At("pot_transpiration1"), 0.00446218217, "transpiration");
        ExpectHand(At("potential_InterceptionEvap1"), 0.07193076942, "interception");
        ExpectHand(At("potential_evaporation"), 0.1700164805, "soil");
        model->DeleteModule();
    }
}

TEST_F(PotentialEvapotranspiration, ClearSkyRadiationTakesTheTransmissivityOfTheDate) {
    // tau = 0.6 + 0.1 cos(2 pi (30.5 (month - 1) + 10 + day) / 365): 0.5807548
    // on 1 April, 0.5019531 on 1 July. A day step at 47 N with sunshine 0.5
    // and a = 0.25 0.75: R = 0.625 and G = 0.625 x the sum over the sub-steps
    // of 1367 dt tau^(m / cos Z) cos Z, air mass m = 900 / 1013 hPa.
    struct Case {
        int day, month;
        double tau;
    };
    const Case cases[] = {{1, 4, 0.5807548418}, {1, 7, 0.501953084}};
    for (const Case& x : cases) {
        SCOPED_TRACE(x.month);
        Geometry(3, 4);
        Inputs({{"sunshine_duration", 0.5}, {"air_pressure", 900}}, {"global_radiation"});
        auto model = Build({.interval = 1440, .a = "0.25 0.75 0 0", .tau = "0.6 0.1"});
        model->RunPotentialEvapotranspiration(ModelDate{2005, x.month, x.day, 24});
        ASSERT_GT(model->SubSteps(), 0);
        double clearSky = 0;
        for (const double cz : model->SubStepCosZenith())
            if (cz > 0) clearSky += model->SubStepLength() * 1367 * std::pow(x.tau, 900 / 1013.0 / cz) * cz;
        ExpectHand(At("AspectCorrectedGlobalRadiation"), 0.625 * clearSky);
        model->DeleteModule();
    }
}

TEST_F(PotentialEvapotranspiration, ClearSkySumIsThatOfEverySubStepInTheirOrder) {
    // The sub-steps before and after noon often have the same cos Z to the
    // bit, and the cell takes such a term once: the sum must still be every
    // sub-step's term added in their order, to the bit. Sunshine 0.5 with
    // a = 0.25 0.75 gives R = 0.625 exactly.
    struct Case {
        int day, month;
        double latitude;
    };
    const Case cases[] = {{1, 4, 47}, {1, 7, 47}, {21, 3, 0}, {21, 12, 47}, {15, 6, 65}, {10, 10, -30}};
    int repeated = 0;
    for (const Case& x : cases) {
        SCOPED_TRACE(x.month);
        context.latitude = x.latitude;
        Geometry(3, 4);
        Inputs({{"sunshine_duration", 0.5}, {"air_pressure", 900}}, {"global_radiation"});
        auto model = Build({.interval = 1440, .a = "0.25 0.75 0 0", .tau = "0.6 0.1"});
        model->RunPotentialEvapotranspiration(ModelDate{2005, x.month, x.day, 24});
        const std::vector<double>& cosZenith = model->SubStepCosZenith();
        ASSERT_FALSE(cosZenith.empty());
        const double tau = 0.6 + 0.1 * std::cos(2.0 * 3.14159265359 * (30.5 * (x.month - 1) + 10 + x.day) / 365.0);
        double clearSky = 0;
        for (std::size_t i = 0; i < cosZenith.size(); ++i) {
            const double cz = cosZenith[i];
            if (cz > 0) clearSky += model->SubStepLength() * 1367 * std::pow(tau, 900 / 1013.0 / cz) * cz;
            if (cz > 0 && std::find(cosZenith.begin(), cosZenith.begin() + static_cast<long>(i), cz) !=
                              cosZenith.begin() + static_cast<long>(i))
                ++repeated;
        }
        EXPECT_EQ(At("AspectCorrectedGlobalRadiation"), clearSky * 0.625);
        model->DeleteModule();
    }
    // The cases hold sub-steps of equal cos Z.
    EXPECT_GT(repeated, 0);
}

TEST_F(PotentialEvapotranspiration, TwoLayersShareTheRadiationAndTheAirAboveThem) {
    // Extinction 0.5 and 4 s/m per unit of leaf area above; by day (70 N)
    // 400 Wh/m² net radiation, 0.581327 mm; ratio 1.260835; Ae = 11.798152 /
    // ra mm as in the sparse canopy.
    // Upper layer, LAI 2: absorbs 1 - exp(-1) = 0.632121 of it, 0.367469
    // mm, passes 0.213858; ra1 = 63.70222, Ae 0.1852070, rs = 60 / (1 -
    // 0.6²) = 93.75: ET = (0.367469 x 1.260835 + 0.1852070) / (1 + 1.260835 +
    // 93.75 / 63.70222) = 0.173749, EI (ri 20) 0.251874, no soil evaporation.
    // Lower layer, LAI 1 on half the cell: ra = 63.70222 + 4 x 2 = 71.70222,
    // Ae 0.1645430; absorbs (1 - exp(-0.5)) x 0.5 = 0.196735 of 0.213858,
    // 0.0420733 mm, leaves 0.171785 to the soil; rs = 100 / (1 - 0.6^0.5) =
    // 443.6492: ET = 0.0257558, EI (ri 30) 0.0812138, ES (rse 200) =
    // (0.171785 x 1.260835 + 0.1645430) / (1 + 1.260835 + 200 / 71.70222) =
    // 0.0754701 mm.
    context.latitude = 70;
    std::vector<multilayerlanduseclass> multilayer(2);
    multilayer[0].Code = 1;
    multilayer[1].LayerCount = 2;
    multilayer[1].k_extinct = 0.5;
    multilayer[1].LAI_scale = 4;
    context.multilayerTable = multilayer.data();
    Inputs({{"net_radiation", 400}, {"air_pressure", 1000}, {"vegetation_coverage_degree1", 1}}, {"global_radiation"});
    const std::map<std::string, double> lower = {{"landuse", 1},
                                                 {"landuse2", 2},
                                                 {"leaf_area_index2", 1},
                                                 {"root_depth2", 0.3},
                                                 {"vegetation_coverage_degree2", 0.5},
                                                 {"SurfaceCanopyResistance2", 100},
                                                 {"SurfaceIntercepResistance2", 30},
                                                 {"RoughnessLength2", 3}};
    for (const auto& [name, value] : lower) Grid(name, value);
    auto model = Build({.interval = 60});
    model->RunPotentialEvapotranspiration(ModelDate{2005, 6, 21, 13});
    ASSERT_EQ(model->SunFraction(), 1.0);
    ExpectHand(At("pot_transpiration1"), 0.1737494549, "upper transpiration");
    ExpectHand(At("potential_InterceptionEvap1"), 0.2518741103, "upper interception");
    ExpectHand(At("pot_transpiration2"), 0.02575578824, "lower transpiration");
    ExpectHand(At("potential_InterceptionEvap2"), 0.08121377046, "lower interception");
    ExpectHand(At("potential_evaporation"), 0.07547013324, "soil");
    ExpectHand(At("pot_transpiration0"), 0.1737494549 + 0.02575578824 + 0.07547013324, "cell");
    model->DeleteModule();
}

TEST_F(PotentialEvapotranspiration, WholeCellIsTheSumOfLayerAndSoil) {
    Inputs();
    auto model = Build({.interval = 60});
    model->RunPotentialEvapotranspiration(ModelDate{2005, 6, 21, 13});
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= columns; ++c) {
            if (pool[1].matrix[r][c] == -9999) continue;
            EXPECT_EQ(At("pot_transpiration0", r, c),
                      At("pot_transpiration1", r, c) + At("potential_evaporation", r, c));
            EXPECT_EQ(At("potential_InterceptionEvap0", r, c), At("potential_InterceptionEvap1", r, c));
        }
    EXPECT_GT(At("potential_evaporation"), 0.0);
    EXPECT_GT(At("pot_transpiration1"), 0.0);
    EXPECT_GT(At("potential_InterceptionEvap1"), At("pot_transpiration1"));  // ri 20 below rs
    model->DeleteModule();
}

TEST_F(PotentialEvapotranspiration, OpenWaterTakesAllEnergyWithoutResistance) {
    // Lake code 1 with water in the pond at (2, 2): no soil or interception
    // evaporation, rs = 0 and the open-water roughness length.
    Matrix lake = Grid("lake_codes", -9999);
    Matrix pond = Grid("ponding_storage", 0);
    lake[2][2] = 1;
    pond[2][2] = 0.3;
    lake[2][3] = 1;  // a dry lake cell is land
    Inputs({{"net_radiation", 400}, {"air_pressure", 1000}}, {"global_radiation"});
    lakeSection = "[lake_model]\n1\n1\n0.08 # albedo\n0.001 # z0\n";
    auto model = Build({.interval = 60});
    model->InitLakeCoupling("[lake_model]");
    model->RunPotentialEvapotranspiration(ModelDate{2005, 6, 21, 13});
    EXPECT_EQ(At("potential_evaporation"), 0.0);
    EXPECT_EQ(At("potential_InterceptionEvap1"), 0.0);
    // By hand: ra = 4.72 ln²(20000) / 2.08 = 222.5640, Ae = 3600 x 0.216876 x
    // 4.278728 / 283.15 / 222.5640 = 0.0530099 mm; all of 400 /
    // 688.081 = 0.581327 mm: (0.581327 x 1.260835 + 0.0530099) / (1 +
    // 1.260835) = 0.347645 mm.
    ExpectHand(At("pot_transpiration1"), 0.3476446466);
    EXPECT_GT(At("potential_evaporation", 2, 3), 0.0);
    EXPECT_GT(At("potential_InterceptionEvap1", 2, 3), 0.0);
    model->DeleteModule();
}

TEST_F(PotentialEvapotranspiration, NetRadiationIsSharedByTheDayAndNightParts) {
    // A day in June at 47 N has both parts. Without vapour pressure deficit
    // and with equal day and night resistance (rsc 25 = 1 / (0.0004 x 100))
    // the step's net radiation is counted once.
    Inputs({{"net_radiation", 5000},
            {"leaf_area_index1", 100},
            {"vegetation_coverage_degree1", 1},
            {"SurfaceCanopyResistance1", 25},
            {"air_humidity", 1.0},
            {"air_pressure", 1000}},
           {"global_radiation", "vapor_pressure"});
    auto model = Build({.interval = 1440});
    model->RunPotentialEvapotranspiration(ModelDate{2005, 6, 21, 24});
    ASSERT_GT(model->NightFraction(), 0.2);
    ASSERT_GT(model->SunFraction(), 0.5);
    // Once by hand: 5000 / 688.081 = 7.266587 mm, (7.266587 x 1.260835) /
    // (1 + 1.260835 + 25 / 63.70222) = 3.453064 mm.
    ExpectHand(At("pot_transpiration1"), 3.453063808);
    model->DeleteModule();
}

TEST_F(PotentialEvapotranspiration, DayTemperatureRaiseDoesNotCompound) {
    // Steps of a day with an amplitude of 5 K: the raised day temperature
    // comes from the unchanged air temperature in every step, and the
    // radiation grid keeps its values under the exposition correction.
    Geometry(3, 4);
    Inputs();
    Matrix factor = grids.Make(rows, columns, 1.5);
    auto model = Build({.interval = 1440, .scaleHeight = "1e12", .amplitude = "5 5 5 5 5 5 5 5 5 5 5 5"});
    model->SetExposureCorrectionGrid(factor);
    std::vector<double> steps;
    for (int i = 0; i < 3; ++i) {
        model->RunPotentialEvapotranspiration(ModelDate{2005, 6, 21, 24});
        steps.push_back(At("pot_transpiration1"));
        EXPECT_EQ(At("temperature"), 10.0);
        EXPECT_EQ(At("temperature_night"), 10.0);
        EXPECT_EQ(At("global_radiation"), 300.0);
    }
    EXPECT_EQ(steps[0], steps[1]);
    EXPECT_EQ(steps[1], steps[2]);
    model->DeleteModule();

    Geometry(3, 4);
    Inputs();
    auto flat = Build({.interval = 1440});
    flat->SetExposureCorrectionGrid(factor);
    flat->RunPotentialEvapotranspiration(ModelDate{2005, 6, 21, 24});
    EXPECT_LT(At("pot_transpiration1"), steps[0]);  // the raise warms the day part
    flat->DeleteModule();
}

TEST_F(PotentialEvapotranspiration, AnnualVariabilityShiftsTheDayShare) {
    // The annual term w = v cos(2 pi N / 365) moves amplitude from the night
    // to the day: a share f with variability v on day N is the share f + w
    // without it. 21 June is day N = 172 (w = -0.393 for v = 0.4), 10
    // January day 10 (w = +0.393).
    const char* amplitude = "5 5 5 5 5 5 5 5 5 5 5 5";
    for (const auto& [month, n] : {std::pair{6, 172}, std::pair{1, 10}}) {
        const double w = 0.4 * std::cos(2 * 3.14159265359 * n / 365.0);
        ASSERT_GT(std::fabs(w), 0.35);
        const ModelDate date{2005, month, month == 6 ? 21 : 10, 24};
        Geometry(3, 4);
        Inputs();
        auto varying = Build({.interval = 1440, .scaleHeight = "1e12", .amplitude = amplitude, .dayShare = "0.5 0.4"});
        varying->RunPotentialEvapotranspiration(date);
        ASSERT_GT(varying->NightFraction(), 0.2);
        const double withTerm = At("pot_transpiration1");
        varying->DeleteModule();

        Geometry(3, 4);
        Inputs();
        std::ostringstream share;
        share.precision(17);
        share << 0.5 + w << " 0";
        auto shifted =
            Build({.interval = 1440, .scaleHeight = "1e12", .amplitude = amplitude, .dayShare = share.str()});
        shifted->RunPotentialEvapotranspiration(date);
        EXPECT_NEAR(withTerm, At("pot_transpiration1"), 1e-12) << month;
        shifted->DeleteModule();

        // Without the term the result differs plainly.
        Geometry(3, 4);
        Inputs();
        auto plain = Build({.interval = 1440, .scaleHeight = "1e12", .amplitude = amplitude, .dayShare = "0.5 0"});
        plain->RunPotentialEvapotranspiration(date);
        EXPECT_GT(std::fabs(withTerm - At("pot_transpiration1")), 1e-4) << month;
        plain->DeleteModule();
    }
}

TEST_F(PotentialEvapotranspiration, NoAmplitudeWithoutScaleHeight) {
    // At sea level exp(-0 / 0) has no value: a scale height of 0 leaves the
    // day and night temperatures as they are.
    Inputs({{"[elevation_model]", 0}});
    auto plain = Build({.interval = 1440});
    plain->RunPotentialEvapotranspiration(ModelDate{2005, 6, 21, 24});
    const double expected = At("pot_transpiration1");
    plain->DeleteModule();
    Geometry(3, 4);
    Inputs({{"[elevation_model]", 0}});
    auto model = Build({.interval = 1440, .scaleHeight = "0", .amplitude = "5 5 5 5 5 5 5 5 5 5 5 5"});
    model->RunPotentialEvapotranspiration(ModelDate{2005, 6, 21, 24});
    EXPECT_EQ(At("pot_transpiration1"), expected);
    model->DeleteModule();
}

TEST_F(PotentialEvapotranspiration, SubStepsOverTheSunlitHours) {
    // On the equator a day step has 12 sunlit hours: 12 sub-steps of one
    // hour whose midpoints lie 0.5 .. 11.5 hours after sunrise.
    context.latitude = 0;
    Inputs();
    auto model = Build({.interval = 1440});
    model->RunPotentialEvapotranspiration(ModelDate{2005, 3, 21, 24});
    ASSERT_EQ(model->SubSteps(), 12);
    EXPECT_NEAR(model->SubStepLength(), 1.0, 1e-12);
    double rise = 0, set = 0;
    sungeometry::SunriseSunset(21, 3, rise, set, 0, 0, 0);
    for (int i = 1; i <= 12; ++i) {
        double azimuth = 0, elevation = 0;
        sungeometry::SunPosition(21, 3, azimuth, elevation, 0, 0, 0, rise + i - 0.5);
        EXPECT_NEAR(model->SubStepCosZenith()[static_cast<std::size_t>(i - 1)], std::cos(kPi / 2 - elevation), 1e-12)
            << i;
    }
    model->DeleteModule();
}

TEST_F(PotentialEvapotranspiration, SubStepsOfADayAcrossMidnightLieInItsSunlitHours) {
    // A day step takes n = ceil(day length - 0.001) sub-steps over the day
    // length, laid over the sunlit parts of the step in their order. With the
    // clock 9.27 h behind the sun (35 N, 139 E on meridian 0) the step ending
    // at 12 h on 1 January holds one day of 9.697 h from -2.062 to 7.635 h:
    // 10 sub-steps, each with the sun up (read by the clock day's sunrise
    // and sunset, the step would have 19.6 sunlit hours, half of them at
    // night). At 47 N on the meridian the step ending at 12 h holds the end
    // of one day (to -7.750 h) and the start of the next (from 7.857 h), the
    // one ending at 7 h the whole day before; 359 E on meridian -360 keeps
    // the clock of 1 W on meridian 0, the day from 7.923 to 16.317 h.
    // Sunshine 0.5 and a = 0.25 0.75: G = 0.625 x the clear-sky sum.
    struct Case {
        double latitude, longitude, meridian;
        int end;
        int parts;
    };
    const Case cases[] = {
        {35, 139, 0, 12, 1}, {47, 0, 0, 12, 2}, {47, 0, 0, 7, 1}, {47, 0, 0, 24, 1}, {47, 359, -360, 24, 1}};
    for (const Case& x : cases) {
        SCOPED_TRACE(::testing::Message() << x.latitude << " N, " << x.longitude << " E on meridian " << x.meridian
                                          << ", ending at " << x.end);
        context.latitude = x.latitude;
        context.longitude = x.longitude;
        context.referenceMeridian = x.meridian;
        Geometry(3, 4);
        Inputs({{"sunshine_duration", 0.5}, {"air_pressure", 900}}, {"global_radiation"});
        auto model = Build({.interval = 1440, .a = "0.25 0.75 0 0", .tau = "0.6 0.1"});
        model->RunPotentialEvapotranspiration(ModelDate{2005, 1, 1, x.end});

        const ownsun::Sun sun{x.latitude, x.longitude, x.meridian, 1, 1};
        const auto parts = sun.Parts(x.end - 24.0, x.end);
        ASSERT_EQ(static_cast<int>(parts.size()), x.parts);
        const int n = static_cast<int>(std::ceil(sun.DayLength() - 0.001));
        const double dt = sun.DayLength() / n;
        ASSERT_EQ(model->SubSteps(), n);
        EXPECT_NEAR(model->SubStepLength(), dt, 1e-9);
        EXPECT_NEAR(model->SunFraction(), sun.DayLength() / 24.0, 1e-9);
        const double tau = 0.6 + 0.1 * std::cos(2.0 * 3.14159265359 * (30.5 * 0 + 10 + 1) / 365.0);
        double clearSky = 0;
        for (int i = 1; i <= n; ++i) {
            // The i-th sub-step's middle, counted in sunlit hours.
            double u = (i - 0.5) * dt;
            double hour = parts[0].first + u;
            if (u > parts[0].second - parts[0].first) hour = parts[1].first + u - (parts[0].second - parts[0].first);
            const double cz = sun.SinElevation(hour);
            ASSERT_GT(cz, 0.0) << i;
            EXPECT_NEAR(model->SubStepCosZenith()[static_cast<std::size_t>(i - 1)], cz, 1e-7) << i;
            clearSky += dt * 1367 * std::pow(tau, 900 / 1013.0 / cz) * cz;
        }
        EXPECT_NEAR(At("AspectCorrectedGlobalRadiation"), 0.625 * clearSky, 1e-6 * clearSky);
        model->DeleteModule();
    }
}

TEST_F(PotentialEvapotranspiration, StepsOfSeveralDaysKeepTheirSubStepsWithinADay) {
    // Three days: the sub-steps cover the sunlit hours of the last day and
    // the clear-sky sum counts for each of the three.
    Inputs({{"sunshine_duration", 0.6}}, {"global_radiation"});
    auto oneDay = Build({.interval = 1440});
    oneDay->RunPotentialEvapotranspiration(ModelDate{2005, 6, 21, 24});
    const double dayRadiation = At("AspectCorrectedGlobalRadiation");
    const int daySubSteps = oneDay->SubSteps();
    oneDay->DeleteModule();

    Geometry(3, 4);
    Inputs({{"sunshine_duration", 0.6}}, {"global_radiation"});
    auto threeDays = Build({.interval = 4320});
    threeDays->RunPotentialEvapotranspiration(ModelDate{2005, 6, 21, 24});
    EXPECT_EQ(threeDays->SubSteps(), daySubSteps);
    EXPECT_LE(threeDays->SubSteps(), 24);
    EXPECT_EQ(threeDays->SubStepCosZenith().size(), static_cast<std::size_t>(threeDays->SubSteps()));
    EXPECT_NEAR(At("AspectCorrectedGlobalRadiation"), 3 * dayRadiation, 1e-9 * dayRadiation);
    threeDays->DeleteModule();
}

TEST_F(PotentialEvapotranspiration, PolarDayHasNoNightAcrossMidnight) {
    // 70 N in June, hourly steps whose hour stamp lies half an hour before
    // their end: the step from 23:30 to 0:30 is sunlit throughout.
    context.latitude = 70;
    context.timeOffsetMinutes = 30;
    Inputs();
    auto model = Build({.interval = 60});
    model->RunPotentialEvapotranspiration(ModelDate{2005, 6, 21, 0});
    EXPECT_EQ(model->SunFraction(), 1.0);
    EXPECT_EQ(model->NightFlag(), 0);
    EXPECT_GT(At("AspectCorrectedGlobalRadiation"), 0.0);
    model->DeleteModule();
}

TEST_F(PotentialEvapotranspiration, NightTakesTheMeanSunshineOfTheDay) {
    Matrix sunshine = nullptr;
    Inputs({{"sunshine_duration", 0}}, {"global_radiation"});
    sunshine = Find("sunshine_duration");
    auto model = Build({.interval = 60});
    const double values[] = {0.2, 0.4, 0.6, 0.8};
    double sum = 0;
    for (int i = 0; i < 4; ++i) {
        sunshine[2][2] = values[i];
        model->RunPotentialEvapotranspiration(ModelDate{2005, 6, 21, 10 + i});
        sum += values[i];
        EXPECT_NEAR(At("SSDTemp"), sum, 1e-12);  // summed over the day steps
    }
    model->RunPotentialEvapotranspiration(ModelDate{2005, 6, 21, 24});  // 23 to 24 h
    EXPECT_EQ(model->NightFlag(), 1);
    EXPECT_NEAR(At("SSDTemp"), 0.5, 1e-12);
    EXPECT_EQ(At("cloudiness"), 0.5);
    EXPECT_EQ(At("AspectCorrectedGlobalRadiation"), 0.0);
    // The next morning starts a new mean.
    sunshine[2][2] = 0.9;
    model->RunPotentialEvapotranspiration(ModelDate{2005, 6, 22, 10});
    EXPECT_NEAR(At("SSDTemp"), 0.9, 1e-12);
    model->DeleteModule();
}

TEST_F(PotentialEvapotranspiration, CloudinessOfRelativeRadiationAtItsLimits) {
    struct Case {
        const char* what;
        std::map<std::string, double> values;
        std::set<std::string> skip;
        std::string a;
        double cloudiness;
    };
    const std::vector<Case> cases = {
        // Radiation above the clear-sky value: R = 1.
        {"measured", {{"global_radiation", 1e5}}, {}, "0.23 0.77 0 0", 0.997 + 0.4473 - 1.4059},
        // Sunshine 1 with coefficients summing to 1.005: R above 1.
        {"polynomial", {{"sunshine_duration", 1}}, {"global_radiation"}, "0.25 0.755 0 0", 0.0},
    };
    for (const Case& c : cases) {
        Geometry(3, 4);
        Inputs(c.values, c.skip);
        auto model = Build({.interval = 60, .a = c.a});
        model->RunPotentialEvapotranspiration(ModelDate{2005, 6, 21, 13});
        EXPECT_NEAR(At("cloudiness"), c.cloudiness, 1e-12) << c.what;
        // At most 1260 W/m² over the sunlit hour.
        EXPECT_LE(At("AspectCorrectedGlobalRadiation"), 1260.0) << c.what;
        model->DeleteModule();
    }
}

TEST_F(PotentialEvapotranspiration, StatisticsTablesTakeTheZoneMeans) {
    // HAMON on the equator: 2.852 mm in every cell of both zones.
    context.latitude = 0;
    context.defaultOutputDirectory = dir.string() + "/";
    Inputs({{"temperature", 20}});
    auto model = Build({.method = 2, .statisticsCode = "2001"});
    model->RunPotentialEvapotranspiration(ModelDate{2005, 3, 21, 24});
    model->DeleteModule();
    std::ifstream in(dir / "etp.stat");
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "pot_transpiration0(HAMON)__submodel:evapotranspiration");
    std::istringstream row(lines[3]);
    int year = 0, month = 0, day = 0, hour = 0;
    double zone1 = 0, zone2 = 0, total = 0;
    row >> year >> month >> day >> hour >> zone1 >> zone2 >> total;
    EXPECT_EQ(year, 2005);
    EXPECT_EQ(hour, 24);
    const double expected = 6.1078 * std::exp(17.269 * 20 / 257.3) * 0.3302 * 0.5 * 216.7 / 293.3;
    for (const double v : {zone1, zone2, total}) EXPECT_NEAR(v, expected, 1e-4);
}

TEST_F(PotentialEvapotranspiration, LayersWithoutLandUseGiveNothing) {
    // Two layers; at (2, 2) the lower one is missing, so the upper one is
    // the lowest there and takes the soil evaporation.
    std::vector<multilayerlanduseclass> multilayer(2);
    multilayer[0].Code = 1;
    multilayer[1].LayerCount = 2;
    context.multilayerTable = multilayer.data();
    Inputs();
    Grid("landuse", 1);
    Grid("landuse2", 2);
    for (const char* name : {"leaf_area_index2", "root_depth2", "vegetation_coverage_degree2",
                             "SurfaceCanopyResistance2", "SurfaceIntercepResistance2", "RoughnessLength2"})
        Grid(name, 1);
    Find("landuse2")[2][2] = -9999;
    Find("leaf_area_index2")[2][2] = -9999;
    // At (3, 2) the upper layer is missing: the lower one takes the light.
    Find("landuse1")[3][2] = -9999;
    Find("leaf_area_index1")[3][2] = -9999;
    auto model = Build({.interval = 60});
    model->RunPotentialEvapotranspiration(ModelDate{2005, 6, 21, 13});
    EXPECT_EQ(At("pot_transpiration2"), 0.0);
    EXPECT_EQ(At("potential_InterceptionEvap2"), 0.0);
    EXPECT_GT(At("pot_transpiration2", 2, 3), 0.0);
    EXPECT_GT(At("potential_evaporation"), 0.0);
    EXPECT_GT(At("potential_evaporation", 2, 3), 0.0);
    EXPECT_EQ(At("pot_transpiration1", 3, 2), 0.0);
    EXPECT_GT(At("pot_transpiration2", 3, 2), 0.0);
    EXPECT_LT(At("pot_transpiration2", 3, 2), 1.0);  // finite: mm of one hour
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= columns; ++c) {
            if (pool[1].matrix[r][c] == -9999) continue;
            EXPECT_NEAR(
                At("pot_transpiration0", r, c),
                At("pot_transpiration1", r, c) + At("pot_transpiration2", r, c) + At("potential_evaporation", r, c),
                1e-12);
        }
    model->DeleteModule();
}

TEST_F(PotentialEvapotranspiration, ThreadCountDoesNotChangeTheResult) {
    Geometry(40, 30, 100, true);
    Inputs();
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= columns; ++c) {
            Find("temperature")[r][c] = 30 * unit(random) - 5;
            Find("leaf_area_index1")[r][c] = 6 * unit(random);
            Find("wind_speed")[r][c] = 5 * unit(random);
            Find("global_radiation")[r][c] = 800 * unit(random);
        }
    auto model = Build({.interval = 60});
    auto runWith = [&](int threads) {
        omp_set_num_threads(threads);
        model->RunPotentialEvapotranspiration(ModelDate{2005, 6, 21, 13});
        std::vector<double> out;
        for (const char* name : {"pot_transpiration0", "potential_InterceptionEvap1", "potential_evaporation",
                                 "AspectCorrectedGlobalRadiation", "cloudiness"})
            for (int r = 1; r <= rows; ++r)
                for (int c = 1; c <= columns; ++c) out.push_back(At(name, r, c));
        return out;
    };
    const std::vector<double> one = runWith(1);
    EXPECT_EQ(one, runWith(16));
    model->DeleteModule();
}

TEST_F(PotentialEvapotranspiration, CellsOfARowTakeTheTermsOfTheirOwnLandUse) {
    // Neighbours of a row share the terms of equal land-use parameters;
    // every cell must come out as it does on its own.
    struct Cell {
        double leafArea, roughness, coverage;
    };
    const std::vector<Cell> row = {{2, 0.1, 0.8}, {2, 0.1, 0.8}, {3, 0.1, 0.8}, {3, 0.1, 0.8},
                                   {2, 0.5, 0.8}, {2, 0.1, 0.6}, {2, 0.1, 0.8}};
    auto run = [&](const std::vector<Cell>& cells, int hour) {
        Geometry(1, static_cast<int>(cells.size()));
        Inputs();
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const int c = static_cast<int>(i) + 1;
            Find("leaf_area_index1")[1][c] = cells[i].leafArea;
            Find("RoughnessLength1")[1][c] = cells[i].roughness;
            Find("vegetation_coverage_degree1")[1][c] = cells[i].coverage;
        }
        auto model = Build({.interval = 60});
        model->RunPotentialEvapotranspiration(ModelDate{2005, 6, 21, hour});
        std::vector<double> out;
        for (std::size_t i = 0; i < cells.size(); ++i)
            for (const char* name : {"pot_transpiration1", "potential_InterceptionEvap1", "potential_evaporation"})
                out.push_back(At(name, 1, static_cast<int>(i) + 1));
        model->DeleteModule();
        return out;
    };
    for (const int hour : {2, 13}) {  // night and day
        SCOPED_TRACE(hour);
        const std::vector<double> together = run(row, hour);
        for (std::size_t i = 0; i < row.size(); ++i) {
            const std::vector<double> alone = run({row[i]}, hour);
            for (std::size_t k = 0; k < alone.size(); ++k) EXPECT_EQ(together[3 * i + k], alone[k]) << i << " " << k;
        }
    }
}

TEST_F(PotentialEvapotranspiration, KernelTakesTheAirPressureOfItsOwnTemperature) {
    // The parts of a cell share its chain; a part at another temperature
    // must not take the air pressure, the saturation terms or the long-wave
    // emission of the one before.
    Geometry(3, 4, 100, true);
    Inputs();
    auto model = Build({.interval = 60});
    double es = 0, ei = 0;
    verdunstungsmodellklasse::CellChain shared;
    model->PenmanMonteithCell(20.0, 0.5, 1, 2, 2, 0, shared, es, ei);
    const double after = model->PenmanMonteithCell(5.0, 0.5, 1, 2, 2, 0, shared, es, ei);
    verdunstungsmodellklasse::CellChain fresh;
    EXPECT_EQ(after, model->PenmanMonteithCell(5.0, 0.5, 1, 2, 2, 0, fresh, es, ei));
    model->DeleteModule();
}

}  // namespace
