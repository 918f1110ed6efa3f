// The snow step over the grid: melt and water holding, slides and
// deposition, permafrost, static glaciers with their linear storages, and
// the state block.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "landuse_record.h"
#include "own_sun.h"
#include "snow_fixture.h"

using snowtest::SnowLines;
using snowtest::SnowSection;

namespace {

constexpr double kNodata = -9999;

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SnowStep : public snowtest::SnowTest {
protected:
    void SetStore(int r, int c, double solid, double liquid = 0) {
        Grid("snowstorage_solid")[r][c] = solid;
        Grid("snowstorage_liquid")[r][c] = liquid;
        Grid("snow_storage_total")[r][c] = solid + liquid;
    }
    double Total(int r, int c) { return Grid("snow_storage_total")[r][c]; }
    // The soil model's runoff table: row 0, a column per sub-basin.
    Matrix RunoffTable(double value) {
        Matrix m = grids.Make(1, 2, value);
        m[0] = m[1];
        return m;
    }
};

TEST_F(SnowStep, TemperatureIndexMeltFillsTheLiquidAndPassesTheExcess) {
    auto snow = Linked(SnowSection(SnowLines(1)));
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kColumns; ++c) temperature[r][c] = 5;
    SetStore(2, 2, 10, 1.0);  // holds 0.1 of its solid
    SetStore(1, 2, 10, 0.0);
    snow->RunTimeStep(ModelDate{2005, 1, 1, 1});
    // M = 2.4 * 5 / 24 = 0.5 mm melts: S 9.5, L 1.5, capacity 0.95.
    EXPECT_NEAR(Grid("snowstorage_solid")[2][2], 9.5, 1e-12);
    EXPECT_NEAR(Grid("snowstorage_liquid")[2][2], 0.95, 1e-12);
    EXPECT_NEAR(Grid("snowcover_outflow")[2][2], 0.55, 1e-12);
    EXPECT_NEAR(Grid("melt_from_snowcover")[2][2], 0.55, 1e-12);
    EXPECT_NEAR(Total(2, 2), 10.45, 1e-12);
    // Without an excess nothing leaves.
    EXPECT_NEAR(Grid("snowstorage_liquid")[1][2], 0.5, 1e-12);
    EXPECT_EQ(Grid("snowcover_outflow")[1][2], 0);
    // Snow cover above 5 mm: a snow day share, an older pack, snow albedo.
    EXPECT_NEAR(Grid("days_snow")[2][2], 1.0 / 24, 1e-12);
    EXPECT_NEAR(Grid("snow_age")[2][2], 1.0 / 24, 1e-12);
    EXPECT_NEAR(albedo[2][2], 0.5 + 0.4 * std::exp(-0.05 / 24), 1e-12);
    // A snow-free cell: no snow day; its albedo stays with the land use.
    EXPECT_EQ(Grid("days_snow")[3][3], 0);
    EXPECT_EQ(albedo[3][3], 0.7);
    snow->DeleteModule();
}

TEST_F(SnowStep, FreshSnowResetsTheAgeAndRainDoesNot) {
    auto snow = Linked(SnowSection(SnowLines(1)));
    SetStore(2, 2, 10);
    SetStore(2, 1, 10);
    Grid("snow_age")[2][2] = Grid("snow_age")[2][1] = 3;
    temperature[2][2] = -2;
    temperature[2][1] = 2;
    precipitation[2][2] = precipitation[2][1] = 2;
    snow->RunTimeStep(ModelDate{2005, 1, 1, 1});
    EXPECT_EQ(Grid("snow_age")[2][2], 0);
    EXPECT_EQ(Grid("snow_fraction")[2][2], 2);
    EXPECT_NEAR(Grid("snow_age")[2][1], 3 + 1.0 / 24, 1e-12);
    EXPECT_EQ(Grid("rain_fraction")[2][1], 2);
    EXPECT_NEAR(albedo[2][2], 0.9, 1e-12);  // age 0, cold: the maximum
    snow->DeleteModule();
}

TEST_F(SnowStep, FreshSnowReachesUpToTheTopOfTheTransitionZone) {
    // T0R 0 and a transition zone of 2 K: snowfall on a cover starts the
    // age again up to 0 + 2 degrees C, above it the pack ages.
    std::vector<std::string> lines = SnowLines(1);
    lines[2] = "2";
    auto snow = Linked(SnowSection(lines));
    SetStore(2, 2, 10);
    SetStore(2, 1, 10);
    Grid("snow_age")[2][2] = Grid("snow_age")[2][1] = 3;
    temperature[2][2] = 1.5;
    temperature[2][1] = 2.5;
    precipitation[2][2] = precipitation[2][1] = 2;
    snow->RunTimeStep(ModelDate{2005, 1, 1, 1});
    EXPECT_EQ(Grid("snow_age")[2][2], 0);
    EXPECT_NEAR(Grid("snow_age")[2][1], 3 + 1.0 / 24, 1e-12);
    snow->DeleteModule();
}

TEST_F(SnowStep, TheSnowAlbedoFollowsTheAgeStepByStep) {
    auto snow = Linked(SnowSection(SnowLines(1)));
    // Dry packs that neither melt away nor get fresh snow: cold and warm
    // ageing from age 0, and an age that no count of steps from 0 gives.
    struct Pack {
        int r, c;
        double T, age;
    };
    std::vector<Pack> packs = {{2, 2, -2, 0}, {2, 1, 0.5, 0}, {3, 2, -2, 0.3}, {1, 2, 0.5, 0.3}};
    for (const Pack& k : packs) {
        SetStore(k.r, k.c, 50);
        Grid("snow_age")[k.r][k.c] = k.age;
        temperature[k.r][k.c] = k.T;
        precipitation[k.r][k.c] = 0;
    }
    for (int step = 1; step <= 60; ++step) {
        snow->RunTimeStep(ModelDate{2005, 1, (step - 1) / 24 + 1, (step - 1) % 24 + 1});
        for (Pack& k : packs) {
            k.age += 1.0 / 24;
            const double rate = k.T <= 0 ? -0.12 : -0.05;
            ASSERT_EQ(Grid("snow_age")[k.r][k.c], k.age) << step;
            ASSERT_EQ(albedo[k.r][k.c], 0.5 + (0.9 - 0.5) * std::exp(rate * k.age)) << step << " " << k.r << k.c;
        }
    }
    snow->DeleteModule();
}

TEST_F(SnowStep, EnergyBalanceMeltsPacksAboveTwoAndAHalfMillimetresUnderTheSnowAlbedo) {
    // The energy balance reads the albedo before the step: the land use's
    // for a pack of 2.5 mm or less, the snow's of the pack's age above.
    // Pairs of cells with the same pack and age but land albedos 0.7 and
    // 0.3 melt alike exactly when the snow albedo counts.
    AddWeather();
    auto snow = Linked(SnowSection(SnowLines(5)));
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kColumns; ++c) temperature[r][c] = 3;
    struct Pair {
        int r1, c1, r2, c2;
        double pack;
        bool snowAlbedo;
    };
    const Pair pairs[] = {{1, 2, 1, 3, 2.0, false},
                          {1, 4, 3, 3, 2.5, false},
                          {2, 1, 2, 2, 2.6, true},
                          {2, 3, 2, 4, 10, true},
                          {3, 1, 3, 2, 24, true}};
    for (const Pair& p : pairs) {
        for (const auto& [r, c] : {std::pair{p.r1, p.c1}, std::pair{p.r2, p.c2}}) {
            SetStore(r, c, p.pack);
            Grid("snow_age")[r][c] = 40;
        }
        albedo[p.r1][p.c1] = 0.7;
        albedo[p.r2][p.c2] = 0.3;
    }
    snow->RunTimeStep(ModelDate{2005, 3, 1, 12});
    Matrix outflow = Grid("snowcover_outflow");
    Matrix solid = Grid("snowstorage_solid");
    for (const Pair& p : pairs) {
        ASSERT_GT(solid[p.r1][p.c1], 0) << p.pack << ": the pack is left, its melt is not capped";
        const double left = solid[p.r1][p.c1] + Grid("snowstorage_liquid")[p.r1][p.c1];
        const double right = solid[p.r2][p.c2] + Grid("snowstorage_liquid")[p.r2][p.c2];
        if (p.snowAlbedo) {
            EXPECT_EQ(left, right) << p.pack;
            EXPECT_EQ(outflow[p.r1][p.c1], outflow[p.r2][p.c2]) << p.pack;
        } else {
            EXPECT_GT(left, right + 1e-6) << p.pack << ": the darker land melts more";
        }
    }
    snow->DeleteModule();
}

TEST_F(SnowStep, DailyMeltTakesTheSunlitShareOfTheStep) {
    // A day step melts C0 (T - T0) in its day share and the night
    // temperature in its night share: 5 degrees by day, 0 at night, C0 2.4.
    // On 1 January at 47 N on the meridian every day step holds the sun's
    // day of 8.393 h, share 0.3497, also the one ending at 7 h, before that
    // day's sunrise (7.857 h), and the one ending at 12 h, which holds the
    // end of one day and the start of the next; so does the step ending at
    // 24 h at 359 E on meridian -360, the clock of 1 W on meridian 0.
    context.latitude = 47;
    const ownsun::Sun sun{47, 0, 0, 1, 1};
    struct Step {
        int end;
        double longitude, meridian;
    };
    for (const Step& step : {Step{7, 0, 0}, Step{12, 0, 0}, Step{24, 0, 0}, Step{24, 359, -360}}) {
        SCOPED_TRACE(::testing::Message() << step.end << " h at " << step.longitude << " E");
        context.longitude = step.longitude;
        context.referenceMeridian = step.meridian;
        pool = GridPool{};
        SetUp();
        AddGrid("temperature_night", 0.0);
        auto snow = Linked(SnowSection(SnowLines(1), 1, 1440));
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kColumns; ++c) temperature[r][c] = 5;
        SetStore(2, 2, 100);
        snow->RunTimeStep(ModelDate{2005, 1, 1, step.end});
        EXPECT_NEAR(snow->SunFraction(), sun.DayLength() / 24, 1e-9);
        EXPECT_NEAR(Grid("snowstorage_solid")[2][2], 100 - 2.4 * 5 * sun.DayLength() / 24, 1e-9);
        snow->DeleteModule();
    }
}

TEST_F(SnowStep, DepositionRaisesTheSnowfallOnceAlsoInDailySteps) {
    for (int interval : {60, 1440}) {
        SCOPED_TRACE(interval);
        pool = GridPool{};
        SetUp();
        AddGrid("temperature_night", -5.0);
        Matrix index = AddGrid("deposition_index", 0.5);
        index[3][3] = kNodata;  // no index: no extra snow
        auto snow = Linked(SnowSection(SnowLines(10), 1, interval));
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kColumns; ++c) {
                temperature[r][c] = -5;
                precipitation[r][c] = 10;
            }
        snow->RunTimeStep(ModelDate{2005, 1, 1, interval == 60 ? 1 : 24});
        EXPECT_NEAR(Grid("snow_fraction")[2][2], 15, 1e-9);
        EXPECT_NEAR(Grid("snowstorage_solid")[2][2], 15, 1e-9);
        EXPECT_NEAR(precipitation[2][2], 15, 1e-9);
        EXPECT_NEAR(Grid("snowstorage_solid")[3][3], 10, 1e-9);
        snow->DeleteModule();
    }
}

class SnowSlides : public SnowStep {
protected:
    // Method 8 (temperature index with slides), cold and dry; column 2 of
    // zone 1 falls from 300 to 100 m, everything slides down only.
    std::unique_ptr<schneemodellklasse> Column(bool givenMaximum) {
        for (int n = 1; n <= 4; ++n) AddGrid("slidefraction" + std::to_string(n), n == 4 ? 1.0 : 0.0);
        AddGrid("slope_angle", 40.0);
        if (givenMaximum) AddGrid("max_deposition", 20.0);
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kColumns; ++c) {
                elevation[r][c] = 0;
                temperature[r][c] = -5;
            }
        elevation[1][2] = elevation[1][3] = 300;
        elevation[2][2] = elevation[2][3] = 200;
        elevation[3][2] = elevation[3][3] = 100;
        auto lines = SnowLines(8);
        lines[57] = "55";    // maxDepositionSlope
        lines[58] = "1000";  // maxDepositionFactor
        lines[59] = "30";    // minSlideSlope
        lines[60] = "0.5";   // slideMassFrac
        auto snow = Linked(SnowSection(lines));
        SetStore(1, 2, 95, 5);
        SetStore(1, 3, 100);  // (2,3) below it lies in zone 2
        return snow;
    }
};

TEST_F(SnowSlides, HalfOfTheTopStoreSlidesDownTheColumn) {
    struct Case {
        bool given;
        double top, middle, bottom;
    };
    // Maximum 1000 * (1 - 40/55) = 272.7 holds all 50 mm in the middle; a
    // given maximum of 20 passes 30 on, the bottom keeps 20 + the 10 left.
    for (const Case& k : {Case{false, 50, 50, 0}, Case{true, 50, 20, 30}}) {
        SCOPED_TRACE(k.given);
        pool = GridPool{};
        SetUp();
        auto snow = Column(k.given);
        snow->RunTimeStep(ModelDate{2005, 1, 1, 1});
        EXPECT_NEAR(Total(1, 2), k.top, 1e-12);
        EXPECT_NEAR(Total(2, 2), k.middle, 1e-12);
        EXPECT_NEAR(Total(3, 2), k.bottom, 1e-12);
        // The liquid keeps its share of the store that slid.
        EXPECT_NEAR(Grid("snowstorage_liquid")[1][2], 2.5, 1e-12);
        EXPECT_NEAR(Grid("input_mass")[1][2], 50, 1e-12);
        // Snow does not cross into zone 2: it stays and is taken up again.
        EXPECT_NEAR(Total(1, 3), 100, 1e-12);
        EXPECT_EQ(Total(2, 3), 0);
        EXPECT_NEAR(Grid("mobile_mass")[1][3], 50, 1e-12);
        EXPECT_EQ(Grid("input_mass")[1][1], kNodata);
        snow->DeleteModule();
    }
}

TEST_F(SnowSlides, FlatOrUnknownSlopesKeepTheirSnow) {
    auto snow = Column(false);
    Matrix slopeAngle = pool[Find("slope_angle")].matrix;
    slopeAngle[1][2] = 29.9;
    slopeAngle[1][3] = kNodata;
    snow->RunTimeStep(ModelDate{2005, 1, 1, 1});
    EXPECT_EQ(Total(1, 2), 100);
    EXPECT_EQ(Total(2, 2), 0);
    EXPECT_EQ(Total(1, 3), 100);
    snow->DeleteModule();
}

class SnowPermafrostStep : public SnowStep {
protected:
    void SetUp() override {
        SnowStep::SetUp();
        coefficient = AddGrid("ThawCoeffPermaFrost", 0.1);
        thaw = AddGrid("PermafrostThawDepth", 0.0);
        root = AddGrid("root_depth1", 0.5);
    }
    Matrix coefficient = nullptr, thaw = nullptr, root = nullptr;
};

TEST_F(SnowPermafrostStep, ThawDepthGrowsWithTheRootOfSnowFreeDaysAndSnowResetsIt) {
    auto snow = Linked(SnowSection(SnowLines(1)) + "[permafrost]\n1\n2\n5\nthaw.dat 0\n1e-7\n");
    coefficient[2][2] = kNodata;
    thaw[3][3] = kNodata;
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kColumns; ++c) temperature[r][c] = -5;
    SetStore(3, 2, 6);  // above Max_SWE_SnowFree
    for (int step = 1; step <= 96; ++step) {
        // The land use sets the roots afresh each step; the thaw depth limits them.
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kColumns; ++c) root[r][c] = 0.5;
        snow->RunTimeStep(ModelDate{2005, 1, 1 + (step - 1) / 24, (step - 1) % 24 + 1});
    }
    // Four snow-free days: 0.1 * sqrt(4).
    EXPECT_NEAR(thaw[1][2], 0.2, 1e-12);
    EXPECT_NEAR(root[1][2], 0.2, 1e-12);
    EXPECT_NEAR(Grid("SnowFreeDaysGrid")[1][2], 4, 1e-9);
    // No coefficient or no depth at a cell: the roots stay.
    EXPECT_EQ(root[2][2], 0.5);
    EXPECT_EQ(root[3][3], 0.5);
    // Two days of snow cover reset the counts and the depth.
    EXPECT_EQ(thaw[3][2], 0);
    EXPECT_EQ(Grid("SnowFreeDaysGrid")[3][2], 0);
    EXPECT_NEAR(Grid("SnowCoverDaysGrid")[3][2], 4, 1e-9);
    EXPECT_EQ(root[3][2], 0);
    snow->DeleteModule();
}

// Lines 1 to 22 of "[ice_firn]" for the static methods.
std::vector<std::string> StaticIceFirn(int method) {
    return {"",
            std::to_string(method),
            "24",
            "2",
            "6",
            "0.5",
            "0.1",
            "0.3",
            "0.2",
            "0.6",
            "1",
            "50",
            "5",
            "0",
            "0",
            "0",
            "firn.asc",
            "0",
            "qfirn.dat 0",
            "ice.asc",
            "0",
            "qice.dat 0",
            "q.dat 0"};
}

class SnowStaticGlacier : public SnowStep {
protected:
    // Sub-basin 1 (zone 1) is all ice; sub-basin 2 has no glacier.
    std::unique_ptr<schneemodellklasse> Build1(int method = 1) {
        ice = AddGrid("ice_firn", kNodata);
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kColumns; ++c) {
                if (subbasins[r][c] == 1) ice[r][c] = 1;
                temperature[r][c] = 5;
            }
        std::string text = SnowSection(SnowLines(1)) + "[ice_firn]\n";
        const auto lines = StaticIceFirn(method);
        for (std::size_t i = 1; i < lines.size(); ++i) text += lines[i] + "\n";
        auto snow = Linked(text);
        runoff = RunoffTable(-1);
        snow->SetSubbasinGlacierOutflowTarget(runoff);
        return snow;
    }
    Matrix ice = nullptr, runoff = nullptr;
};

TEST_F(SnowStaticGlacier, IceMeltFeedsTheLinearStorageThatSetsTheRunoff) {
    auto snow = Build1();
    // DDFice 24 at 5 degrees in an hour: 5 mm of ice melt, all of the
    // sub-basin glacierized, kice_els 1 step, starting from 0.
    const double e = std::exp(-1.0);
    const double expected[] = {(1 - e) * 5, ((1 - e) * 5) * e + (1 - e) * 5};
    for (int step = 0; step < 2; ++step) {
        snow->RunTimeStep(ModelDate{2005, 1, 1, step + 1});
        EXPECT_NEAR(Grid("melt_from_ice")[2][2], 5, 1e-12);
        EXPECT_NEAR(snow->QiceSlr()[1], expected[step], 1e-12);
        EXPECT_NEAR(runoff[0][1], expected[step], 1e-12);
    }
    EXPECT_EQ(snow->QfirnSlr()[1], 0);
    EXPECT_EQ(runoff[0][2], -1);  // no glacier: the soil model's own value
    // The on-glacier stores of a cell without glacier are emptied.
    EXPECT_EQ(Grid("SolidSnowStorage_onGlacier")[3][3], 0);
    snow->DeleteModule();
}

TEST_F(SnowStaticGlacier, SnowOnTheGlacierMeltsFirstAndHoldsBackTheIce) {
    auto snow = Build1();
    Grid("SolidSnowStorage_onGlacier")[2][2] = 10;
    Grid("TotalSnowStorage_onGlacier")[2][2] = 10;
    Grid("SolidSnowStorage_onGlacier")[1][2] = 1;
    Grid("TotalSnowStorage_onGlacier")[1][2] = 1;
    snow->RunTimeStep(ModelDate{2005, 1, 1, 1});
    // DDFsnow 6 at 5 degrees in an hour: 1.25 mm; snow is left, so no ice melts.
    EXPECT_NEAR(Grid("SolidSnowStorage_onGlacier")[2][2], 8.75, 1e-12);
    EXPECT_EQ(Grid("melt_from_ice")[2][2], 0);
    // 1 mm melts away (liquid 1 > 0.1 * 0): the ice melts 5 - 1.
    EXPECT_NEAR(Grid("SnowMelt_onGlacier")[1][2], 1, 1e-12);
    EXPECT_NEAR(Grid("melt_from_ice")[1][2], 4, 1e-12);
    snow->DeleteModule();
}

// --- the state block ---------------------------------------------------------

TEST_F(SnowStaticGlacier, StateBlockIsWrittenAndRestoredAsRead) {
    const std::string name = (dir / "state.txt").string();
    {
        auto snow = Build1();
        snow->ReadStorageContent(name, 0);
        snow->RunTimeStep(ModelDate{2005, 1, 1, 1});
        snow->DeleteModule();
    }
    const double q = (1 - std::exp(-1.0)) * 5;
    char line[64];
    std::snprintf(line, sizeof line, "1\t%lf(TG code and Qice_slr value)\n", q);
    const std::string text = ReadText(name);
    // the block's own lines, then the added ones up to the empty line
    EXPECT_EQ(text.rfind(std::string("[snow_model]\n2 (number of subasins)\n") + line +
                             "1\t0.000000(TG code and Qfirn_slr value)\n"
                             "1\t0.000000(TG code and Qsnow_slr value)\n"
                             "2\t0.000000(TG code and Qice_slr value)\n"
                             "2\t0.000000(TG code and Qfirn_slr value)\n"
                             "2\t0.000000(TG code and Qsnow_slr value)\n",
                         0),
              0u)
        << text;
    EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
    pool = GridPool{};
    SetUp();  // a fresh directory
    // Another line naming the block before it: reading starts there.
    std::ofstream(name) << "# snow_model follows\n2 x\n1\t1.5\n1\t2.5\n1\t3.5\n2\t4.5\n2\t5.5\n2\t6.5\n\n";
    auto snow = Build1();
    snow->ReadStorageContent(name, 1);
    EXPECT_EQ(snow->QiceSlr()[1], 1.5);
    EXPECT_EQ(snow->QsnowSlr()[1], 3.5);
    EXPECT_EQ(snow->QfirnSlr()[2], 5.5);
    snow->DeleteModule();
}

TEST_F(SnowStaticGlacier, StateBlockReadingFaults) {
    const std::string name = (dir / "state.txt").string();
    struct Case {
        const char* content;  // null: no file
        int code;
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases = {
        {"[snow_model]\n3 (number of subasins)\n",
         71,
         {"(snow model) error in storage file content reading number of subbasins:\nvalue in actual "
          "control is:   2\nbut value in storage file is: 3\nKorva throws..."}},
        {"[snow_model]\n2\n1\t0.5\n2\t0.5\n", 71, {"subbasin code"}},
        {"[soil_model]\n1\n",
         0,
         {"in snow/glacier model: [snow_model] not found in storage content file " + name,
          "glacier model will be run with cold start initialization values"}},
        {nullptr,
         0,
         {"in snow/glacier model: error opening storage content file " + name,
          "glacier model will be run with cold start initialization values"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.messages[0]);
        pool = GridPool{};
        SetUp();  // a fresh directory
        if (k.content) std::ofstream(name) << k.content;
        auto snow = Build1();
        EXPECT_EQ(CodeOf([&] { snow->ReadStorageContent(name, 3); }), k.code);
        // The console shows the entries without their level.
        for (const std::string& m : k.messages) EXPECT_TRUE(Logged(m)) << Console();
        if (k.code == 0) {
            EXPECT_EQ(snow->QiceSlr()[1], 0);  // the initial values stay
        }
        snow->DeleteModule();
    }
}

TEST_F(SnowStaticGlacier, NegativeStoragesInTheStateBlockEndTheRun) {
    const std::string name = (dir / "state.txt").string();
    {
        auto snow = Build1();
        snow->ReadStorageContent(name, 0);
        snow->RunTimeStep(ModelDate{2005, 1, 1, 1});
        snow->DeleteModule();
    }
    const std::string state = ReadText(name);
    // The state with the value in front of `label` on its line (the first of
    // the line, or the one behind the code) replaced by -1.
    const auto negative = [&](const std::string& label, bool behindCode) {
        std::string text = state;
        const std::size_t at = text.find(label);
        EXPECT_NE(at, std::string::npos) << label;
        if (at == std::string::npos) return text;
        std::size_t begin = text.rfind('\n', at) + 1;
        if (behindCode) begin = text.find('\t', begin) + 1;
        const std::size_t end = behindCode ? at : text.find('\t', begin);
        return text.replace(begin, end - begin, "-1");
    };
    struct Case {
        std::string text;
        std::string message;
    };
    const std::string noStorages = " does not hold 2 finite storages of at least 0";
    const std::string noCells = " does not hold the cells of the row as finite values of at least 0";
    const std::vector<Case> cases = {
        {negative("(TG code and Qice_slr value)", true),
         "reading Qice_slr of subbasin 1:\nvalue in storage file is: -1, which is no finite storage of at least 0"},
        {negative("(TG code and Qsnow_slr value)", true),
         "reading Qsnow_slr of subbasin 1:\nvalue in storage file is: -1, which is no finite storage of at least 0"},
        {negative("(Qice_slr:", false), "reading Qice_slr: the line in " + name + noStorages},
        {negative("(Qfirn_slr:", false), "reading Qfirn_slr: the line in " + name + noStorages},
        {negative("(solid[1]:", false), "reading solid[1]: the line in " + name + noCells},
        {negative("(liquid[2]:", false), "reading liquid[2]: the line in " + name + noCells},
        {negative("(total[3]:", false), "reading total[3]: the line in " + name + noCells},
        {negative("(solid_on_glacier[1]:", false), "reading solid_on_glacier[1]: the line in " + name + noCells},
        {negative("(liquid_on_glacier[1]:", false), "reading liquid_on_glacier[1]: the line in " + name + noCells},
        {negative("(total_on_glacier[1]:", false), "reading total_on_glacier[1]: the line in " + name + noCells},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.message);
        pool = GridPool{};
        SetUp();  // a fresh directory
        std::ofstream(name) << k.text;
        auto snow = Build1();
        EXPECT_EQ(CodeOf([&] { snow->ReadStorageContent(name, 1); }), 71);
        EXPECT_TRUE(Logged(k.message)) << Console();
        snow->DeleteModule();
    }
    // A snow age below 0 is no storage: it is read.
    pool = GridPool{};
    SetUp();
    std::ofstream(name) << negative("(snow_age[1]:", false);
    auto snow = Build1();
    EXPECT_EQ(CodeOf([&] { snow->ReadStorageContent(name, 1); }), 0);
    EXPECT_FALSE(Logged("FATAL")) << Console();
    snow->DeleteModule();
}

TEST_F(SnowStep, StateBlockWithoutGlaciersAndStartModes) {
    const std::string name = (dir / "state.txt").string();
    std::ofstream(name) << "[snow_model]\n9\n";
    {
        // the snow cover is read from the block without a glacier part too
        auto snow = Linked(SnowSection(SnowLines(1)));
        snow->SetSubbasinGlacierOutflowTarget(RunoffTable(0));
        EXPECT_EQ(CodeOf([&] { snow->ReadStorageContent(name, 1); }), 71);
        EXPECT_TRUE(Logged("reading number of subbasins:")) << Console();
    }
    pool = GridPool{};
    SetUp();
    auto snow = Linked(SnowSection(SnowLines(1)));
    snow->SetSubbasinGlacierOutflowTarget(RunoffTable(0));
    snow->ReadStorageContent(name, 0);
    EXPECT_EQ(snow->StorageFileName(), name);
    snow->DeleteModule();
    EXPECT_NE(ReadText(name).find("[snow_model]\n2 (number of subasins)\n1\t0.000000(TG code and Qice_slr value)\n"),
              std::string::npos);
    for (int mode : {2, 4}) {
        pool = GridPool{};
        SetUp();
        auto other = Linked(SnowSection(SnowLines(1)));
        other->ReadStorageContent(name, mode);
        EXPECT_EQ(other->StorageFileName(), "");
        other->DeleteModule();
    }
}

TEST_F(SnowStep, StateFileThatCannotBeOpenedIsReportedAndSkipped) {
    auto snow = Linked(SnowSection(SnowLines(1)));
    snow->SetSubbasinGlacierOutflowTarget(RunoffTable(0));
    const std::string name = (dir / "missing" / "state.txt").string();
    snow->ReadStorageContent(name, 0);
    EXPECT_EQ(CodeOf([&] { snow->DeleteModule(); }), 72);
    EXPECT_TRUE(Logged("error writing the state file " + name));
    EXPECT_FALSE(std::filesystem::exists(name)) << Console();
}

}  // namespace

namespace {

// A land-use table of two classes: class 1 brightens over the year
// (albedo 0.1 on day 1 to 0.4 on day 366), class 2 keeps 0.3.
std::vector<landuseclass> AlbedoTable(DiagLog& log) {
    std::vector<landuseclass> table(3);
    table[0].SetCode(2);
    const char* rows =
        "RootDist = 1; TReduWet = 0.9; HReduDry = 3; JulDays = 1 366; rsc = 10 30; "
        "LAI = 2 2; Z0 = 0.1 0.1; VCF = 1 1; RootDepth = 1 1; AltDep = 0 0; ";
    table[1].ParseTableEntry(log, std::string("1 a { method = VariableDayCount; ") + rows + "Albedo = 0.1 0.4; }",
                             "VariableDayCount");
    table[2].ParseTableEntry(log, std::string("2 b { method = VariableDayCount; ") + rows + "Albedo = 0.3 0.3; }",
                             "VariableDayCount");
    return table;
}

TEST_F(SnowStep, SnowFreeCellsFollowTheirLandUseAlbedoFromStepToStep) {
    std::vector<landuseclass> table = AlbedoTable(*log);
    context.landuseTable = table.data();
    auto snow = Linked(SnowSection(SnowLines(1)));
    Matrix landuse = Grid("landuse1");
    snow->RunTimeStep(ModelDate{2005, 1, 1, 1});
    EXPECT_NEAR(albedo[3][3], 0.1, 1e-12);
    // The land use of a cell changes within the day: its albedo with it.
    landuse[3][3] = 2;
    snow->RunTimeStep(ModelDate{2005, 1, 1, 2});
    EXPECT_NEAR(albedo[3][3], 0.3, 1e-12);
    EXPECT_NEAR(albedo[3][2], 0.1, 1e-12);
    // A new day: class 1 has brightened by a 365th of 0.3.
    snow->RunTimeStep(ModelDate{2005, 1, 2, 1});
    EXPECT_NEAR(albedo[3][2], 0.1 + 0.3 / 365, 1e-12);
    EXPECT_NEAR(albedo[3][3], 0.3, 1e-12);
    landuse[3][3] = 1;
    snow->RunTimeStep(ModelDate{2005, 1, 2, 2});
    EXPECT_NEAR(albedo[3][3], 0.1 + 0.3 / 365, 1e-12);
    snow->DeleteModule();
}

}  // namespace
