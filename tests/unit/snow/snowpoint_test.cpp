// The snow point model: one store of one cell for one share of a step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "snow_fixture.h"

using snowtest::SnowLines;
using snowtest::SnowSection;

namespace {

// Marks a grid cell without a value and also a pack or surface temperature that is not set, so a
// store that has lost its snow carries it in Tsnow and Tsurf.
constexpr double kNodata = -9999;

// The store of one cell with the scratch values of the caller.
struct Store {
    // Tsnow starts at 0, not at kNodata; the energy balance takes both as "no temperature yet" and
    // starts from the air temperature. E adds up over calls, so a test that wants one step alone
    // must zero it.
    double fs = 0, S = 0, L = 0, Tot = 0, Tsnow = 0, Tsurf = 0, E = 0;
};

class SnowPoint : public snowtest::SnowTest {
protected:
    // The model reads its water input from the precipitation grid and may raise it there, so P is
    // written anew before each call. The final false selects the store of the cell itself, not
    // that of its glacier part.
    double Call(schneemodellklasse& snow, double T, double P, Store& s, double w = 1, int r = 2, int c = 2) {
        precipitation[r][c] = P;
        return snow.SnowPointModel(T, w, r, c, s.fs, s.S, s.L, s.Tot, s.Tsnow, s.Tsurf, s.E, false);
    }
    // An empty list selects the standard parameters of the method. The interval is in minutes: 60
    // gives the 24 steps per day that the expected melts divide by.
    std::unique_ptr<schneemodellklasse> Model(int method, std::vector<std::string> lines = {}, int interval = 60) {
        if (lines.empty()) lines = SnowLines(method);
        return Linked(SnowSection(lines, 1, interval));
    }
};

TEST_F(SnowPoint, TemperatureIndexStoresSnowAndMeltsByTheDegreeDayFactor) {
    auto snow = Model(1);
    Store s;
    EXPECT_EQ(Call(*snow, -5, 10, s), 0);
    EXPECT_EQ(s.fs, 1);
    EXPECT_EQ(s.S, 10);
    EXPECT_EQ(s.L, 0);
    EXPECT_EQ(s.Tot, 10);
    EXPECT_EQ(Grid("snow_fraction")[2][2], 10);
    EXPECT_EQ(Grid("rain_fraction")[2][2], 0);
    // 2.4 mm/(°C day) * 10 °C / 24 steps per day; the store is not reduced
    // here (the step limits and applies the melt).
    EXPECT_DOUBLE_EQ(Call(*snow, 10, 0, s), 1.0);
    EXPECT_EQ(s.S, 10);
    // A share of the step returns its weighted melt.
    EXPECT_DOUBLE_EQ(Call(*snow, 10, 0, s, 0.25), 0.25);
    // T = T0 is a cold step.
    EXPECT_EQ(Call(*snow, 0, 0, s), 0);
}

TEST_F(SnowPoint, RainSnowSplitAcrossTheTransitionZone) {
    auto lines = SnowLines(1);
    lines[2] = "1";  // transzone
    lines[3] = "5";  // T0R
    lines[4] = "5";  // T0
    auto snow = Model(1, lines);
    // The zone reaches from T0R - 1 to T0R + 1, here 4 to 6 °C, and the snow share falls linearly
    // across it: at 5.5 it is (6 - 5.5) / 2 = 0.25, so 1 of 4 mm is snow. Both ends are listed to
    // pin the limits.
    const struct {
        double T, snow, rain, fs;
    } cases[] = {{3.9, 4, 0, 1}, {4, 4, 0, 1}, {5, 2, 2, 0.5}, {5.5, 1, 3, 0.25}, {6, 0, 4, 0}, {6.1, 0, 4, 0}};
    for (const auto& c : cases) {
        // S and L grow with each call, so each temperature needs an empty store.
        Store s;
        Call(*snow, c.T, 4, s);
        EXPECT_DOUBLE_EQ(s.fs, c.fs) << c.T;
        EXPECT_DOUBLE_EQ(Grid("snow_fraction")[2][2], c.snow) << c.T;
        EXPECT_DOUBLE_EQ(Grid("rain_fraction")[2][2], c.rain) << c.T;
        EXPECT_DOUBLE_EQ(s.S, c.snow) << c.T;
        EXPECT_DOUBLE_EQ(s.L, c.rain) << c.T;
        EXPECT_DOUBLE_EQ(s.Tot, 4) << c.T;
    }
}

TEST_F(SnowPoint, PondedLakeCellGetsRainOnly) {
    Matrix lake = AddGrid("lake_codes", kNodata);
    Matrix pond = AddGrid("ponding_storage", 0.0);
    lake[2][2] = 3;
    pond[2][2] = 0.2;
    // At -20 °C the input would all be snow. The ponded cell still gets 5 mm of liquid water,
    // while this one shows that the lake code alone does not switch snowfall off.
    lake[2][3] = 3;  // a lake cell without ponded water
    auto snow = Linked(SnowSection(SnowLines(1)) + "[lake_model]\n1\n");
    snow->InitLakeCoupling("[lake_model]");
    Store s;
    Call(*snow, -20, 5, s);
    EXPECT_EQ(s.fs, 0);
    EXPECT_EQ(s.L, 5);
    EXPECT_EQ(s.S, 0);
    Store t;
    Call(*snow, -20, 5, t, 1, 2, 3);
    EXPECT_EQ(t.fs, 1);
}

// Snowfall is multiplied by 1 + index: 10 mm with index 0.5 becomes 15 mm, in the store as well as
// in the precipitation grid.
TEST_F(SnowPoint, DepositionRaisesTheWaterInputBySnowOnly) {
    AddSlideGrids();
    depositionIndex[2][2] = 0.5;
    depositionIndex[2][3] = kNodata;  // no index: no increase
    auto snow = Model(10);
    Store s;
    Call(*snow, -5, 10, s);
    EXPECT_DOUBLE_EQ(precipitation[2][2], 15);
    EXPECT_DOUBLE_EQ(Grid("snow_fraction")[2][2], 15);
    EXPECT_DOUBLE_EQ(s.S, 15);
    // A share adds w times the grown snowfall; the input grows again.
    Call(*snow, -5, 10, s, 0.5);
    EXPECT_DOUBLE_EQ(s.S, 22.5);
    // Rain keeps the value from the input before the increase.
    auto lines = SnowLines(10);
    // With a half width of 1 around T0R = 0, T = 0 lies in the middle: 5 mm rain and 5 mm snow.
    // Only the snow grows, to 7.5, so the input ends at 5 + 7.5 = 12.5.
    lines[2] = "1";
    lines[3] = "0";
    auto mixed = Model(10, lines);
    Store m;
    Call(*mixed, 0, 10, m);  // half snow
    EXPECT_DOUBLE_EQ(Grid("rain_fraction")[2][2], 5);
    EXPECT_DOUBLE_EQ(Grid("snow_fraction")[2][2], 7.5);
    EXPECT_DOUBLE_EQ(precipitation[2][2], 12.5);
    Store n;
    // Column 3 has no index. Used as a number, -9999 would turn the input hugely negative; instead
    // the 10 mm pass unchanged.
    Call(*snow, -5, 10, n, 1, 2, 3);
    EXPECT_DOUBLE_EQ(precipitation[2][3], 10);
    EXPECT_DOUBLE_EQ(n.S, 10);
}

TEST_F(SnowPoint, SnowOnTheGlacierPartTakesTheCellsSnowfallAndLeavesTheInput) {
    auto snow = Model(1);
    Store cover;
    // This call has to come first: it leaves 6 mm in the snow_fraction grid, which is where the
    // glacier store then takes its snowfall from.
    Call(*snow, -5, 6, cover);
    Store glacier;
    precipitation[2][2] = 100;  // not read for the glacier store
    // The model is called directly because Call would overwrite the 100 mm in the grid and always
    // passes false as the last argument.
    snow->SnowPointModel(-5, 1, 2, 2, glacier.fs, glacier.S, glacier.L, glacier.Tot, glacier.Tsnow, glacier.Tsurf,
                         glacier.E, true);
    EXPECT_EQ(glacier.S, 6);
    EXPECT_EQ(precipitation[2][2], 100);
    EXPECT_EQ(Grid("snow_fraction")[2][2], 6);
}

TEST_F(SnowPoint, TemperatureWindIndex) {
    AddWeather();
    auto lines = SnowLines(2);
    lines[4] = "1";  // T0
    lines[3] = "1";
    lines[8] = "2";    // C1
    lines[9] = "0.5";  // C2, with u = 2 m/s: factor 3
    auto snow = Model(2, lines);
    Store s;
    Call(*snow, -5, 10, s);
    // The factor is C1 + C2 * u = 2 + 0.5 * 2 = 3 and the excess is 4 - T0 = 3 °C, so an hour
    // melts 9 / 24 = 0.375 mm. The next line weights the same melt by a share of 0.25.
    EXPECT_DOUBLE_EQ(Call(*snow, 4, 0, s), 3.0 * 3 / 24);
    EXPECT_DOUBLE_EQ(Call(*snow, 4, 0, s, 0.25), 0.25 * 3.0 * 3 / 24);
}

// The day number is the day plus (month - 1) times the length of that same month, not the calendar
// day of the year. The sine is zero at day number 80.
TEST_F(SnowPoint, SeasonalFactorsUseTheDayAndTheLengthOfTheMonth) {
    auto snow = Model(1);
    // RMFMIN 1.5 and RMFMAX 3.5: mean 2.5, amplitude 1.
    EXPECT_NEAR(snow->SeasonalMeltFactor(10, 1), 1.566163, 1e-6);
    EXPECT_DOUBLE_EQ(snow->SeasonalMeltFactor(10, 1), 2.5 + std::sin((10 - 80) * 0.017214206));
    // 21 + 2 * 31 = 83, three days past the zero of the sine, so the factor is just above its
    // mean; the 15th gives 77 and a value just below.
    EXPECT_DOUBLE_EQ(snow->SeasonalMeltFactor(21, 3), 2.5 + std::sin((83 - 80) * 0.017214206));
    EXPECT_DOUBLE_EQ(snow->SeasonalMeltFactor(15, 3), 2.5 + std::sin((77 - 80) * 0.017214206));
    // 31 + 11 * 31 = 372: the number can exceed the length of a year.
    EXPECT_DOUBLE_EQ(snow->SeasonalMeltFactor(31, 12), 2.5 + std::sin((372 - 80) * 0.017214206));
    // February counts 28 days, and the call takes no year that could change this.
    EXPECT_DOUBLE_EQ(snow->SeasonalMeltFactor(10, 2), 2.5 + std::sin((10 + 28 - 80) * 0.017214206));
    EXPECT_DOUBLE_EQ(snow->SeasonalMeltFactor(5, 5), 2.5 + std::sin((5 + 4 * 31 - 80) * 0.017214206));
}

TEST_F(SnowPoint, SaturationVapourPressures) {
    auto snow = Model(1);
    // The denominator is T + 265.5, so -10 gives 255.5. At 0 the exponent vanishes and the leading
    // constant remains.
    EXPECT_DOUBLE_EQ(snow->SaturationVapourPressure(-10), 6.1078 * std::exp(21.874 * -10 / 255.5));
    EXPECT_DOUBLE_EQ(snow->SaturationVapourPressure(0), 6.1078);
    // The Magnus form over ice: 2.60 hPa at -10 °C.
    EXPECT_NEAR(schneemodellklasse::SaturationOverIce(-10), 2.5968, 1e-4);
    // The ice and water forms have their own constants: T + 272.44 here and T + 234.175 below.
    // They differ slightly at 0 °C, 6.1071 against 6.1078, so they can't be swapped in exact
    // comparisons.
    EXPECT_DOUBLE_EQ(schneemodellklasse::SaturationOverIce(-10), 6.1071 * std::exp(22.4429 * -10 / 262.44));
    EXPECT_DOUBLE_EQ(schneemodellklasse::SaturationOverWater(10), 6.1078 * std::exp(170.8085 / 244.175));
}

TEST_F(SnowPoint, RainOnSnowAndRadiationIndexOfMethodsThreeAndFour) {
    AddWeather();
    wind[2][2] = 0;
    auto snow = Model(3);  // C1 = 2, C2 = 0, T0 = 0, hourly
    // The radiation melt factor is handed to the model before the calls; the radiation form and
    // the refreezing multiply by it.
    snow->SetRadiationMeltFactor(2.0);
    Store s;
    Call(*snow, -5, 10, s);
    // P = 1 is above 2.4 / 24: rain on snow with e over ice at T = 2,
    // 6.1078 exp(21.874 * 2 / 267.5) = 7.193016 hPa:
    // 0.6*2/24 + 2*2/24 + (7.193016 - 6.11) * 2 / (0.662*24) + 0.006*1*2.
    EXPECT_NEAR(Call(*snow, 2, 1, s), 0.364998, 1e-6);
    // P exactly 2.4 / 24 takes the radiation form (T - T0) r RMF / spd, r = 1.
    EXPECT_DOUBLE_EQ(Call(*snow, 2, 2.4 / 24, s), 2.0 * 2.0 / 24);
    // With a radiation correction factor f, r = (1 + f) / 2.
    Matrix correction = AddGrid("correction", 1.4);
    snow->SetExposureCorrectionGrid(correction);
    // f = 1.4 gives r = (1 + 1.4) / 2 = 1.2 and a melt of 0.2 mm instead of 0.1667.
    EXPECT_DOUBLE_EQ(Call(*snow, 2, 0, s), 2.0 * 1.2 * 2.0 / 24);

    // Method 4 takes the vapour pressure of the grid (7 hPa).
    auto four = Model(4);
    Store f;
    Call(*four, -5, 10, f);
    // The terms are 0.075 + 0.25 + 0.1120 + 0.036, about 0.473 mm. P = 2 is above the threshold,
    // so no radiation factor has to be set for this model.
    const double expected = 0.6 * 3 / 24 + 2.0 * 3 / 24 + (7.0 - 6.11) * 2 / (0.662 * 24) + 0.006 * 2 * 3;
    EXPECT_DOUBLE_EQ(Call(*four, 3, 2, f), expected);
}

TEST_F(SnowPoint, RefreezingOfMethodsThreeAndFour) {
    AddWeather();
    auto snow = Model(3);  // CRFR 1
    snow->SetRadiationMeltFactor(2.0);
    // Refreezing moves min(R, L0) from liquid to solid water. S and L are the expected values
    // after the call, L0 the water before it.
    const struct {
        double T, L0, S, L;
    } cases[] = {
        {-2, 1, 5 + 1.0 / 6, 1 - 1.0 / 6},  // R = |1 * 2 * (-2) / 24| = 1/6
        {-2, 0.1, 5.1, 0},                  // less water than R: all of it
        {0, 1, 5, 1},                       // T = T0: R = 0
    };
    for (const auto& c : cases) {
        // Tot is left at 0 on purpose: it must come out as 5 + L0, which shows that the call forms
        // it from S and L and that refreezing does not change the sum.
        Store s;
        s.S = 5;
        s.L = c.L0;
        EXPECT_EQ(Call(*snow, c.T, 0, s), 0);
        EXPECT_DOUBLE_EQ(s.S, c.S) << c.T << " " << c.L0;
        EXPECT_DOUBLE_EQ(s.L, c.L) << c.T << " " << c.L0;
        EXPECT_DOUBLE_EQ(s.Tot, 5 + c.L0) << "Tot stays";
    }
}

// --- energy balance ----------------------------------------------------------

class SnowEnergy : public SnowPoint {
protected:
    // The weather and evaporation grids are added here so that they exist before a test body
    // builds its model.
    void SetUp() override {
        SnowPoint::SetUp();
        AddWeather();
        AddGrid("snow_evaporation", 0.0);
    }
};

TEST_F(SnowEnergy, EmptyStoreMeltsNothingAndForgetsItsTemperatures) {
    auto snow = Model(5);
    // One temperature on each side of T0, so that both the melting and the cold branch are tried
    // with an empty store.
    for (double T : {5.0, -5.0}) {
        Store s;
        s.Tsnow = 270;
        s.Tsurf = 268;
        EXPECT_EQ(Call(*snow, T, 0, s), 0) << T;
        EXPECT_EQ(s.Tsnow, kNodata) << T;
        EXPECT_EQ(s.Tsurf, kNodata) << T;
        EXPECT_EQ(s.E, 0) << T;
    }
    // Rain on bare ground: liquid water but no solid store.
    Store r;
    EXPECT_EQ(Call(*snow, 5, 2, r), 0);
    EXPECT_EQ(r.L, 2);
    EXPECT_EQ(r.Tsnow, kNodata);
}

TEST_F(SnowEnergy, ColdStepWithLiquidWaterHoldsTheSurfaceAtTheMeltingPoint) {
    auto snow = Model(5);
    Store s;
    s.S = 10;
    s.L = 2;
    s.Tot = 12;
    // Without a stored temperature the pack starts from the air, 268.16 K. The wet surface is
    // warmer, so the pack may warm towards it, but not past 273.16 K.
    s.Tsnow = kNodata;
    EXPECT_EQ(Call(*snow, -5, 0, s), 0);
    EXPECT_DOUBLE_EQ(s.Tsurf, 273.16);
    EXPECT_LE(s.Tsnow, 273.16);
}

TEST_F(SnowEnergy, WetBulbSearchEndsBetweenDewPointAndAirTemperature) {
    const double dry = schneemodellklasse::WetBulbTemperature(5, 4, 0);
    EXPECT_LT(dry, 5);
    EXPECT_GT(dry, -1);
    // Dry air has a wet bulb too, below the air temperature.
    const double none = schneemodellklasse::WetBulbTemperature(5, 0, 0);
    EXPECT_TRUE(std::isfinite(none));
    EXPECT_LT(none, 5);
}

TEST_F(SnowEnergy, ColdSearchNeverReturnsAPackAboveTheMeltingPoint) {
    auto snow = Model(5);
    // All air temperatures are at or below T0, which leads to the surface search. Strong radiation
    // pushes its balance above melting, so the upper cap is needed; a Tsnow of 0 stands for no
    // temperature yet.
    for (double T : {-30.0, -10.0, -2.0, -0.5, 0.0})
        for (double R : {0.0, 300.0, 900.0})
            for (double Tsnow : {0.0, 250.0, 273.16}) {
                radiation[2][2] = R;
                Store s;
                s.S = 3;
                s.Tot = 3;
                s.Tsnow = Tsnow;
                Call(*snow, T, 0, s);
                EXPECT_LE(s.Tsnow, 273.16) << T << " " << R << " " << Tsnow;
                EXPECT_LE(s.Tsurf, 273.16) << T << " " << R << " " << Tsnow;
                // The surface may be at most 13 K colder than the air: at -30 °C the floor is
                // 230.16 K. The small margin allows for rounding.
                EXPECT_GE(s.Tsurf, T + 273.16 - 13 - 1e-9) << T << " " << R << " " << Tsnow;
            }
}

TEST_F(SnowEnergy, GivenSurfaceTemperatureIsUsedAsItIsAndNodataIsNone) {
    Matrix given = AddGrid("surfacetemperature", -4.0);  // °C: 269.16 K
    // The grid may hold °C or K, so a missing value must be recognised before any conversion.
    given[2][3] = kNodata;
    given[1][2] = 268.0;  // K
    auto snow = Model(5);
    Store s;
    s.S = s.Tot = 20;
    Call(*snow, -8, 0, s);
    EXPECT_DOUBLE_EQ(s.Tsurf, 269.16);
    Store k;
    k.S = k.Tot = 20;
    Call(*snow, -8, 0, k, 1, 1, 2);
    EXPECT_DOUBLE_EQ(k.Tsurf, 268.0);

    // A cell without a value behaves as if the grid were absent.
    Store n;
    n.S = n.Tot = 20;
    Call(*snow, -8, 0, n, 1, 2, 3);
    // Renaming hides the grid from the lookup by name. A new model is needed, as the first one was
    // built with the grid present. The same cell is used again so that the weather is equal.
    pool[Find("surfacetemperature")].internalName = "renamed";
    auto without = Model(5);
    Store w;
    w.S = w.Tot = 20;
    Call(*without, -8, 0, w, 1, 2, 3);
    EXPECT_DOUBLE_EQ(n.Tsurf, w.Tsurf);
    EXPECT_DOUBLE_EQ(n.Tsnow, w.Tsnow);
    EXPECT_DOUBLE_EQ(n.S, w.S);
    EXPECT_NE(n.Tsurf, 269.16);
}

TEST_F(SnowEnergy, EvaporationOfTheSharesOfALongStepAddsUp) {
    humidity[2][2] = 0.3;  // dry air: the snow loses mass in both shares
    AddGrid("temperature_night", 0.0);
    auto snow = Model(5, {}, 1440);
    for (double T : {-6.0, 4.0}) {
        Store s;
        s.S = s.Tot = 50;
        s.Tsnow = 270;
        Call(*snow, T, 0, s, 0.4);
        const double first = s.E;
        // The copy holds the state after the first share with its evaporation cleared, so it gives
        // the loss of the second share alone. Both calls with 0.6 start from the same S, L and
        // temperatures; E must not influence the mass, hence the equal S at the end.
        Store second = s;
        second.E = 0;
        Call(*snow, T, 0, second, 0.6);
        Call(*snow, T, 0, s, 0.6);
        EXPECT_GT(first, 0) << T;
        EXPECT_GT(second.E, 0) << T;
        EXPECT_DOUBLE_EQ(s.E, first + second.E) << T;
        EXPECT_DOUBLE_EQ(s.S, second.S) << T;
    }
}

TEST_F(SnowEnergy, ParallelRowLoopGivesTheSerialResults) {
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kColumns; ++c) {
            radiation[r][c] = 50.0 * (r + c);
            humidity[r][c] = 0.5 + 0.05 * c;
            wind[r][c] = r;
        }
    AddSlideGrids();
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kColumns; ++c) depositionIndex[r][c] = 0.1 * c;
    auto snow = Model(11);
    // Both sweeps use the same model object. A value it kept from one call to the next, or shared
    // between threads, would show up as a difference, and the comparison is exact because no
    // result may depend on the order of rows.
    const auto sweep = [&](bool parallel) {
        // Rows and columns count from 1, so the index r * (kColumns + 1) + c leaves the entries of
        // row 0 and column 0 unused.
        std::vector<Store> stores(static_cast<std::size_t>((kRows + 1) * (kColumns + 1)));
        for (Store& s : stores) s.S = s.Tot = 5;
        for (int step = 0; step < 6; ++step) {
            // Cold and warm steps alternate, which leads both branches through packs that already
            // hold liquid water and a temperature.
            const double T = step % 2 ? 2.0 : -7.0;
            // The input is refilled before every step, outside the parallel loop, because the
            // deposition index raises it in place and it would otherwise grow from step to step.
            for (int r = 1; r <= kRows; ++r)
                for (int c = 1; c <= kColumns; ++c) precipitation[r][c] = 1;
#pragma omp parallel for schedule(static, 1) if (parallel)
            // A thread works on whole rows and writes only to stores of its own rows. Cells
            // outside the extents keep their first values in both sweeps.
            for (int r = 1; r <= kRows; ++r)
                for (int c = extents[static_cast<std::size_t>(r)].first; c <= extents[static_cast<std::size_t>(r)].last;
                     ++c) {
                    Store& s = stores[static_cast<std::size_t>(r * (kColumns + 1) + c)];
                    s.E = 0;
                    snow->SnowPointModel(T, 1, r, c, s.fs, s.S, s.L, s.Tot, s.Tsnow, s.Tsurf, s.E, false);
                }
        }
        return stores;
    };
    const auto serial = sweep(false);
    const auto parallel = sweep(true);
    for (std::size_t i = 0; i < serial.size(); ++i) {
        EXPECT_EQ(serial[i].S, parallel[i].S) << i;
        EXPECT_EQ(serial[i].Tsnow, parallel[i].Tsnow) << i;
        EXPECT_EQ(serial[i].E, parallel[i].E) << i;
    }
}

// An independent transcription of the energy balance of one store over a
// series of hourly steps (dt = 60 minutes, w = 1, no given surface
// temperature), written out straight from the description of the method.
struct Transcription {
    double T0 = 0, T0R = 0, lwIn = 1, lwOut = 1, dt = 60;
    double given = kNodata;  // a given surface temperature (K), capped at 273.16
    // These carry over from step to step, except E, which starts at zero in each. The melt
    // returned by Step is not yet taken from S; the caller does that.
    double S = 0, L = 0, Tsnow = kNodata, Tsurf = kNodata, E = 0;

    static double es_water(double t) { return 6.1078 * std::exp(17.08085 * t / (t + 234.175)); }
    static double es_ice(double t) { return 6.1071 * std::exp(22.4429 * t / (t + 272.44)); }
    static double wet_bulb(double T, double ea, double z) {
        const double p = 1013.25 * std::pow(1 - 0.0065 * z / 288.15, 5.255);
        const double r = 0.622 * ea / (p - ea);
        // p * r / (r + 0.622) gives back ea, so x is ln(ea / 6.112), and the quotient below is the
        // dew point over ice. The first guess weights it by one third and the air by two thirds: T
        // = 5 and ea = 4 give about (-5.05 + 10) / 3 = 1.65.
        const double x = std::log(p * r / ((r + 0.622) * 6.112));
        double Tw = (272.62 * x / (22.46 - x) + 2 * T) / 3;
        double step = (T + Tw) / 2;
        for (int pass = 0; pass < 15; ++pass) {
            const double g =
                6.1115 * std::exp(22.46 * Tw / (Tw + 272.62)) - 0.00066 * p * (T - Tw) * (1 + 0.00115 * Tw);
            // g above ea means Tw is too warm: the step changes sign, which takes back an upward
            // step just made. Otherwise the search climbs by half the last step. T = 5, ea = 4, z
            // = 0 runs through about 1.65, -1.68 and -0.01.
            step = g > ea ? -step : std::fabs(step) / 2;
            Tw += step;
            if (std::fabs(step) <= 0.025) break;
        }
        return Tw;
    }

    // Returns the melt of the step.
    double Step(double T, double P, double u, double h, double c, double R, double alpha, double z) {
        const double snow = T <= T0R ? P : 0, rain = P - snow;
        S += snow;
        L += rain;
        double Tot = S + L;
        E = 0;
        const double Ta = T + 273.16;
        double Tp = (Tsnow == kNodata || Tsnow == 0) ? std::min(Ta, 273.16) : Tsnow;
        // Rain on bare ground stays in L. Leaving here also keeps the divisions by S below from
        // meeting zero.
        if (S <= 0) {
            Tsnow = Tsurf = kNodata;
            return 0;
        }
        const double ea = h * (Ta > 273.16 ? es_water(T) : es_ice(T));
        const double k = P != 0 ? 0.24 : (c <= 0.2 ? 0.08 : (c < 0.6 ? 0.17 : 0.2));
        const double fu = 0.18 + 0.098 * u;
        // LE is passed in beside Ts because the two branches find it differently. Rain and snow
        // bring heat relative to the melting point, so cold snowfall lowers the balance. A
        // positive result is a gain of the pack.
        auto Q = [&](double Ts, double LE) {
            return (1 - alpha) * R * 60 / dt +
                   (0.61 + 0.05 * std::sqrt(ea)) * lwIn * 5.67e-8 * std::pow(Ta, 4) * (1 + k * c * c) -
                   lwOut * 5.67e-8 * std::pow(Ts, 4) + 18.85 * fu * (Ta - Ts) + LE +
                   (Ta - 273.16) * 4180 * rain / (dt * 60) + (Ta - 273.16) * 2100 * snow / (dt * 60) + 1.0;
        };
        double M = 0;
        if (T > T0) {
            const double LE = 32.82 * fu * (ea - 6.1071);
            // Turns the latent heat flux into mm over the step. Positive means condensation,
            // negative a loss; E has the opposite sign.
            double Ev = LE * dt * 60 / 2835500;
            const double Tsw = given != kNodata ? std::min(given, 273.16) : 273.16;
            const double q = Q(Tsw, LE);
            // Only a gain changes the pack temperature here. The case without liquid water is
            // separate because the other form divides by L.
            if (q > 0) {
                if (L <= 0)
                    Tp += q * dt * 60 / (2100 * S);
                else
                    Tp += L / Tot * q * dt * 60 / (4180 * L) + S / Tot * q * dt * 60 / (2100 * S);
            }
            const double Tw = wet_bulb(T, ea, z);
            if (Tp > 273.16) {
                // Heat above the melting point is spent and the pack set back to 273.16 K. With S
                // = 10 and Tp = 275.16, H is 42000: 0.124 mm of melt, or 0.0148 mm of extra
                // evaporation when the wet bulb is not above 0 °C.
                const double H = (Tp - 273.16) * 2100 * S;
                Tp = 273.16;
                if (Tw <= 0)
                    Ev -= H / 2835500;
                else
                    M = H / 337500;
            }
            if (Ev < 0) {
                // The loss takes solid snow first, then liquid water, and is cut to what exists: S
                // = 1, L = 0.5 and Ev = -2 end with both at 0 and E = 1.5. Condensation is not
                // added to the store.
                S += Ev;
                if (S < 0) L += S, S = 0;
                if (L < 0) Ev -= L, L = 0;
                E = -Ev;
            }
            Tsurf = Tsw;
            Tsnow = Tp;
        } else {
            double Ts = (L > 0 || Ta > 275.16) ? 273.16 : given != kNodata ? std::min(given, 273.16) : Ta - 2;
            auto LEat = [&](double t) { return 32.82 * fu * (ea - es_ice(t - 273.16)); };
            double step = -10, qprev = 0, q = 0, LE = 0;
            bool halve = false;
            for (int n = 1; n <= 151; ++n) {
                LE = LEat(Ts);
                q = Q(Ts, LE);
                // Leaving before the move keeps Ts, LE and q consistent with each other. With
                // liquid water or a given temperature the first pass ends the search, as Ts is
                // then fixed.
                if (std::fabs(q) <= 0.25 || n == 151 || L > 0 || given != kNodata) break;
                double f;
                if (n == 1)
                    f = q < 0 ? 1 : -1;
                else if ((q < 0) == (qprev <= 0))
                    f = halve ? 0.5 : 1;
                else {
                    // The balance changed sign, so the root lies between the last two points and
                    // the step goes back by the interpolated part: a step of -10 from q = -20 to q
                    // = 5 returns by 10 * 5 / 25 = 2. From then on, steps without a sign change
                    // are halved.
                    f = std::fabs(q / (q - qprev)) < 1 ? -std::fabs(q / (q - qprev)) : -0.5;
                    halve = true;
                }
                step *= f;
                Ts += step;
                qprev = q;
            }
            // LE must follow the moved surface, since it sets the evaporation below. q keeps the
            // value of the last pass, and the refreezing uses that.
            if (given == kNodata && Ta - Ts > 13) Ts = Ta - 13, LE = LEat(Ts);
            if (given == kNodata && Ts > 273.16) LE = 32.82 * fu * (ea - 6.1071), Ts = 273.16;
            // The pack moves towards the surface by a share that falls with the square of Tot: for
            // an hour 308.6 / Tot², about 3 % at 100 mm. Below about 17.6 mm it would exceed 1, so
            // the next line stops the pack at Ts.
            double T1 = Tp + 0.3 * (Ts - Tp) * (0.6 * dt * 60 * 1000) / (2100 * Tot * Tot);
            T1 = Tp < Ts ? std::min(T1, Ts) : std::max(T1, Ts);
            T1 = std::min(T1, 273.16);
            double V = -LE * dt * 60 / 2835500;
            S -= V;
            bool gone = false;
            if (S < 0) L += S, S = 0;
            if (L < 0) V += L, L = 0, gone = true;
            // A negative balance freezes water: q = -50 over an hour gives 50 * 3600 / 337500 =
            // 0.533 mm.
            const double F = -dt * 60 * q / 337500;
            if (!gone && F > 0 && L > 0) {
                if (F <= L) {
                    L -= F;
                    S += F;
                } else {
                    const double was = L;
                    S += L;
                    L = 0;
                    // Cold left after all water is frozen cools the pack, but to no more than 3 K
                    // below the surface. With F = 0.533, 0.2 mm of water and S = 10 afterwards,
                    // the drop would be 5.4 K; from 273.16 it ends at 270.16.
                    T1 = std::max(T1 - (F - was) * 337500 / (2100 * S), Ts - 3);
                }
            }
            E = V;
            Tsurf = Ts;
            Tsnow = T1;
        }
        if (S + L <= 0) Tsurf = Tsnow = kNodata;
        return M;
    }
};

TEST_F(SnowEnergy, AgreesWithAnIndependentTranscriptionOverAnHourlySeries) {
    elevation[2][2] = 1500;
    Matrix evaporation = Grid("snow_evaporation");
    // The series builds a pack, wets it, melts it and freezes it again. It includes T = T0
    // exactly, calm air, and cloud cover in each class of the cloud factor.
    const struct {
        double T, P, u, h, c, R;
    } steps[] = {{-8, 6, 3, 0.9, 0.8, 0},  {-3, 0, 1, 0.7, 0.1, 250},  {-1, 1.5, 4, 0.95, 0.7, 50},
                 {0, 0, 2, 0.6, 0.3, 400}, {1.5, 0, 2, 0.8, 0.5, 500}, {3, 0.5, 5, 0.9, 0.9, 200},
                 {6, 0, 1, 0.5, 0.0, 700}, {2, 0, 0, 0.4, 0.2, 100},   {-2, 2, 3, 0.9, 0.6, 0},
                 {-12, 0, 6, 0.5, 0.0, 0}, {-25, 0, 8, 0.3, 0.0, 0},   {-20, 0, 0, 0.9, 1.0, 0}};
    // The second pass radiates out more strongly, so that the surface
    // search meets the 13 K limit below the air temperature; the third has a
    // given surface temperature of -30 °C, far below the air.
    for (const double lwOut : {1.0, 2.5, 1.5}) {
        const bool given = lwOut == 1.5;
        // This has to be the last pass: the grid stays in the pool, and any model built later
        // would find it.
        if (given) AddGrid("surfacetemperature", -30.0);
        auto lines = SnowLines(5);
        lines[62] = std::to_string(lwOut);
        auto snow = Model(5, lines);
        Transcription ref;
        ref.lwOut = lwOut;
        if (given) ref.given = 243.16;
        Store s;
        s.Tsnow = s.Tsurf = kNodata;
        int k = 0;
        for (const auto& st : steps) {
            wind[2][2] = st.u;
            humidity[2][2] = st.h;
            cloudiness[2][2] = st.c;
            radiation[2][2] = st.R;
            evaporation[2][2] = 0;  // the step starts the evaporation anew
            s.E = evaporation[2][2];
            const double melt = Call(*snow, st.T, st.P, s);
            const double expected = ref.Step(st.T, st.P, st.u, st.h, st.c, st.R, 0.7, 1500);
            // Both apply the melt the same way, as the step would.
            const double applied = std::min(melt, s.S);
            // Melt turns into liquid water of the store. A later cold step then finds L > 0 and
            // holds its surface at the melting point, so leaving this out would change the path of
            // the whole series.
            s.S -= applied;
            s.L += applied;
            const double refApplied = std::min(expected, ref.S);
            ref.S -= refApplied;
            ref.L += refApplied;
            EXPECT_NEAR(melt, expected, 1e-9) << lwOut << " " << k;
            EXPECT_NEAR(s.S, ref.S, 1e-9) << lwOut << " " << k;
            EXPECT_NEAR(s.L, ref.L, 1e-9) << lwOut << " " << k;
            EXPECT_NEAR(s.Tsnow, ref.Tsnow, 1e-9) << lwOut << " " << k;
            EXPECT_NEAR(s.Tsurf, ref.Tsurf, 1e-9) << lwOut << " " << k;
            EXPECT_NEAR(s.E, ref.E, 1e-9) << lwOut << " " << k;
            ++k;
        }
    }
    const struct {
        // The pairs cover air on both sides of 0 °C and several elevations, which act through the
        // air pressure. The tight tolerance requires the same search path, not just a nearby root.
        double T, ea, z;
    } bulbs[] = {{5, 4, 0}, {2, 6.5, 1500}, {-1, 3, 800}, {0.5, 1, 2500}, {10, 12, 300}};
    for (const auto& b : bulbs)
        EXPECT_NEAR(schneemodellklasse::WetBulbTemperature(b.T, b.ea, b.z), Transcription::wet_bulb(b.T, b.ea, b.z),
                    1e-12)
            << b.T << " " << b.ea;
}

}  // namespace
