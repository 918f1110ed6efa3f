// The land-use parameter grids of a set-up and their per-step update: the
// start values, the daily evaluation with the root-zone adjustment, the
// vegetation-period count, the daily and weekly mean temperature and the
// rules of the dynamic phenology.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "landuse_rules.h"
#include "setup/setup_fixture.h"

namespace setup_test {
namespace {

// Active cells of the zone grid: (1,2) (1,4) (2,1) (2,2) (2,4) (2,5) (4,3) (4,4).
const char* kAllOne =
    "-9999 1 -9999 1 -9999\n"
    "1 1 -9999 1 1\n"
    "-9999 -9999 -9999 -9999 -9999\n"
    "-9999 -9999 1 1 -9999\n";

std::string Keys(const std::string& method, const std::string& keys) {
    return " { method = " + method + "; RootDist = 1; TReduWet = 0.9; HReduDry = 3; " + keys + " }\n";
}

const std::string kSeason =
    "JulDays = 1 120 240 366; Albedo = 0.2 0.25 0.25 0.2; rsc = 80 50 50 80; LAI = 1 3 3 1; "
    "Z0 = 0.02 0.05 0.05 0.02; VCF = 0.5 0.9 0.9 0.5; RootDepth = 0.2 0.4 0.4 0.2; AltDep = 0 0 0 0;";

const std::string kPhenology =
    "F* = 1; DP1_t1_dorm = 30; DP1_T_Bf = 5; JDReset_TStart = 300; maxStartJDforDP1 = 120; "
    "JulDays = 1 -1 30 366; Albedo = 0.2 0.2 0.3 0.2; rsc = 80 80 50 80; LAI = 1 1 3 1; Z0 = 0.02 0.02 0.05 0.02; "
    "VCF = 0.5 0.5 0.9 0.5; RootDepth = 0.2 0.2 0.4 0.2; AltDep = 0 0 0 0;";

class LanduseUpdate : public SetupTest {
protected:
    // A land-use grid of table positions, a soil grid and the grids the
    // parameter grids need; `extra` adds standard grids.
    void Catchment(const std::string& table, const std::string& landuse = kAllOne, const std::string& extra = "",
                   int extraCount = 0) {
        WriteGrid("lu.asc", 5, 4, landuse);
        WriteGrid("soil.asc", 5, 4, kAllOne);
        Section("[standard_grids]", std::to_string(4 + extraCount) + "\n" + Dir() + "/lu.asc landuse 0\n" + Dir() +
                                        "/soil.asc soil_types 0\n" + Dir() +
                                        "/albedo.asc albedo fillcode = 0 readcode = 0\n" + Dir() +
                                        "/t.asc temperature fillcode = 0 readcode = 0 defaultValue = 10\n" + extra);
        Section("[landuse_table]", table);
        Section("[soil_table]", "1\n1 loam 20 40 2e-5 250\n");
        ASSERT_EQ(BuildAndRun(), 0) << Console();
        soil_.assign(4, nullptr);
        const double values[4] = {0.4, 10, 0.3, 0.5};  // partition, capacity and fill below, fill of the root zone
        for (int k = 0; k < 4; ++k) {
            soil_[static_cast<std::size_t>(k)] = setup_->matrix(1, 4, 0, 5, 4);
            for (int r = 1; r <= 4; ++r)
                for (int c = 0; c <= 5; ++c) soil_[static_cast<std::size_t>(k)][r][c] = values[k];
        }
        Grid("soil_storage")[2][2] = 0.5;
    }

    void TearDown() override {
        for (Matrix m : soil_)
            if (m) setup_->free_matrix(m, 1, 4, 0, 5);
        SetupTest::TearDown();
    }

    Matrix Grid(const std::string& name) {
        const int index = setup_->GetGridIndex(name, false);
        return index > 0 ? pool_[index].matrix : nullptr;
    }

    // One step; with soil the four grids of the soil model are handed over.
    void Step(std::int64_t hour, std::int64_t day, std::int64_t month, bool soil = true, int minutes = 60) {
        Matrix none = nullptr;
        setup_->UpdateLanduseParameters(ModelDate{2004, month, day, hour}, minutes, soil ? soil_[3] : none,
                                        soil ? soil_[0] : none, soil ? soil_[1] : none, soil ? soil_[2] : none);
    }

    std::size_t Count(const std::string& text) const {
        std::size_t n = 0;
        const std::string all = Console();
        for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    }

    std::vector<Matrix> soil_;  // saturated partition, capacity below, fill below, soil_storage_old
};

TEST_F(LanduseUpdate, GridsStartFromTheTableAndFollowTheDays) {
    Catchment("1\n1 meadow" + Keys("VariableDayCount", kSeason));
    // 1 January 2004 is fixpoint 1.
    EXPECT_EQ(Grid("root_depth1")[2][2], 0.2);
    EXPECT_EQ(Grid("albedo")[2][2], 0.2);
    EXPECT_EQ(Grid("leaf_area_index1")[4][3], 1.0);
    EXPECT_EQ(Grid("RoughnessLength1")[1][4], 0.02);
    EXPECT_EQ(Grid("root_depth1")[3][2], -9999);  // inactive
    // Plant-available water of the root zone: 0.2 m x 20 vol.% x 10.
    ASSERT_NE(Grid("available_soil_moisture"), nullptr);
    EXPECT_DOUBLE_EQ(Grid("available_soil_moisture")[2][2], 40.0);

    // The time offset is 1 h: hour 23 ends the day.
    Step(10, 30, 1);
    EXPECT_EQ(Count("actual parameters"), 0u);
    EXPECT_EQ(Grid("root_depth1")[2][2], 0.2);
    Step(23, 30, 1);
    EXPECT_EQ(Count("   actual parameters 30.1.2004 23. h"), 1u) << Console();
    // Day 30: 29 days after fixpoint 1, 90 before fixpoint 2.
    const double root = (0.2 * 90 + 0.4 * 29) / 119;
    EXPECT_NEAR(Grid("root_depth1")[2][2], root, 1e-12);
    EXPECT_NEAR(Grid("vegetation_coverage_degree1")[2][2], (0.5 * 90 + 0.9 * 29) / 119, 1e-12);
    EXPECT_NEAR(Grid("albedo")[2][2], (0.2 * 90 + 0.25 * 29) / 119, 1e-12);
    EXPECT_NEAR(Grid("SurfaceCanopyResistance1")[2][2], (80.0 * 90 + 50 * 29) / 119, 1e-12);

    // The root zone: G1 = 40 x 0.2 / root; the part below takes the rest
    // with the root zone's fill.
    const double g1 = 40 * 0.2 / root;
    EXPECT_NEAR(Grid("available_soil_moisture")[2][2], g1, 1e-9);
    EXPECT_NEAR(soil_[1][2][2], 10 + 40 - g1, 1e-9);
    EXPECT_NEAR(soil_[2][2][2], (0.3 * 10 + (40 - g1) * 0.5) / (10 + 40 - g1), 1e-9);
    EXPECT_EQ(soil_[3][2][2], 0.5);  // the old fill becomes the fill
    EXPECT_NEAR(soil_[0][2][2], (0.4 - 1) * 40 / g1 + 1, 1e-9);

    // Without the soil model's grids the parameters stay; the entry is written.
    Step(23, 31, 1, false);
    EXPECT_EQ(Count("actual parameters 31.1.2004"), 1u);
    EXPECT_NEAR(Grid("root_depth1")[2][2], root, 1e-12);
}

TEST_F(LanduseUpdate, RootsThatStayLeaveThePartBelowAndCopyTheFill) {
    std::string season = kSeason;
    season.replace(season.find("RootDepth = 0.2 0.4 0.4 0.2"), 27, "RootDepth = 0.3 0.3 0.3 0.3");
    Catchment("1\n1 lawn" + Keys("VariableDayCount", season));
    soil_[0][2][2] = 0.45;  // partition
    soil_[1][2][2] = 12;    // capacity below
    soil_[2][2][2] = 0.25;  // fill below
    soil_[3][2][2] = 0.9;   // the old fill, not yet the fill 0.5
    const double capacity = Grid("available_soil_moisture")[2][2];
    ASSERT_EQ(capacity * 0.3 / 0.3, capacity);
    Step(23, 30, 1);
    EXPECT_EQ(Grid("available_soil_moisture")[2][2], capacity);
    EXPECT_EQ(Grid("soil_storage")[2][2], 0.5);
    EXPECT_EQ(soil_[0][2][2], 0.45);
    EXPECT_EQ(soil_[1][2][2], 12);
    EXPECT_EQ(soil_[2][2][2], 0.25);
    EXPECT_EQ(soil_[3][2][2], 0.5);
}

TEST_F(LanduseUpdate, TableValuesBeyondTheLimitsAreLimitedAtSetUpAndEveryDay) {
    // Fixpoint 1 beyond every limit; day 30 lies 29 days after it and 90
    // before fixpoint 2, so every interpolated value is still beyond.
    Catchment("1\n1 meadow" +
              Keys("VariableDayCount",
                   "JulDays = 1 120 240 366; Albedo = 0.2 0.25 0.25 0.2; rsc = -80 50 50 -80; LAI = -1 3 3 -1; "
                   "Z0 = -0.1 0.05 0.05 -0.1; VCF = 1.4 0.9 0.9 1.4; RootDepth = -0.5 0.4 0.4 -0.5; AltDep = 0 0 0 0; "
                   "rs_interception = -20 20 20 -20;"));
    EXPECT_EQ(Count("is out of range"), 6u) << Console();
    const struct {
        const char* grid;
        double limited;
    } grids[] = {{"leaf_area_index1", 0.0},         {"vegetation_coverage_degree1", 1.0},
                 {"SurfaceCanopyResistance1", 0.0}, {"SurfaceIntercepResistance1", 0.0},
                 {"RoughnessLength1", 0.01},        {"root_depth1", 0.01}};
    for (const auto& g : grids) EXPECT_EQ(Grid(g.grid)[2][2], g.limited) << g.grid << " at set-up";
    // Raw values of day 30: LAI (-90 + 87) / 119, cover (126 + 26.1) / 119,
    // root depth (-45 + 11.6) / 119, ...
    Step(23, 30, 1);
    for (const auto& g : grids) EXPECT_EQ(Grid(g.grid)[2][2], g.limited) << g.grid << " on day 30";
    // The root zone follows the limited depth: 0.01 m before and after.
    EXPECT_DOUBLE_EQ(Grid("available_soil_moisture")[2][2], 0.01 * 20 * 10);
}

TEST_F(LanduseUpdate, EndOfDayEntryFollowsTheTimeOffset) {
    // Without land use the entry is written all the same; the offset of 1 h
    // makes hour 23 the end of a day, hour 24 not.
    ASSERT_EQ(BuildAndRun(), 0) << Console();
    const struct {
        std::int64_t hour;
        std::size_t entries;
    } cases[] = {{22, 0}, {23, 1}, {24, 1}, {0, 1}};
    for (const auto& c : cases) {
        setup_->UpdateLanduseParameters(ModelDate{2004, 1, 5, c.hour}, 60, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(Count("actual parameters"), c.entries) << c.hour;
    }
    EXPECT_EQ(Count("   actual parameters 5.1.2004 23. h"), 1u) << Console();
}

TEST_F(LanduseUpdate, MaskKeepsSuppliedGridsAndTheGridsStandInTheirOrder) {
    // The fourth character (leaf area index) is 0: the supplied grid keeps
    // its values, only the limit applies; the first (roughness) too.
    WriteGrid("lai.asc", 5, 4, "-1 -1 -1 -1 -1\n2.5 -3 2.5 2.5 2.5\n2.5 2.5 2.5 2.5 2.5\n2.5 2.5 2.5 2.5 2.5\n");
    Catchment("1\n1 beech" + Keys("DynamicPhenology_1", kPhenology + " useInternalParameters = 01101111;"), kAllOne,
              Dir() + "/lai.asc leaf_area_index1 fillcode = 0 writecode = 3\n" + Dir() +
                  "/z0.asc RoughnessLength1 fillcode = 0 readcode = 0 defaultValue = 0.001\n",
              2);
    EXPECT_EQ(Grid("leaf_area_index1")[2][1], 2.5);
    EXPECT_EQ(Grid("leaf_area_index1")[2][2], 0.0);   // raised to the limit
    EXPECT_EQ(Grid("RoughnessLength1")[2][1], 0.01);  // kept, but at least 0.01
    EXPECT_EQ(Grid("root_depth1")[2][1], 0.2);        // from the table
    const int lai = setup_->GetGridIndex("leaf_area_index1", false);
    EXPECT_EQ(pool_[lai].whenCode, 3);  // a supplied grid keeps its write code
    // The daily update keeps them too.
    for (int h = 0; h <= 23; ++h) Step(h, 20, 5);
    EXPECT_EQ(Grid("leaf_area_index1")[2][1], 2.5);
    EXPECT_EQ(Grid("RoughnessLength1")[2][1], 0.01);

    // The grids made here follow each other from the first free entry.
    const std::vector<std::string> order = {"SurfaceEvaporationResistance",
                                            "TemperatureAVG",
                                            "StartDayOfLeaveFall",
                                            "TemperatureMOVAVG7",
                                            "root_depth1",
                                            "vegetation_coverage_degree1",
                                            "SurfaceCanopyResistance1",
                                            "SurfaceIntercepResistance1",
                                            "VegetationStart1",
                                            "VegetationStop1",
                                            "VegetationDuration1",
                                            "SumOfForcingUnits1",
                                            "Pheno_start1",
                                            "SumOfChillingUnits1",
                                            "FStar_ForcingThreshold1",
                                            "available_soil_moisture"};
    const int first = setup_->GetGridIndex("SurfaceEvaporationResistance", false);
    ASSERT_GT(first, 0);
    EXPECT_EQ(pool_[first - 1].internalName, "CoordY");
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(pool_[first + static_cast<int>(i)].internalName, order[i]) << i;
    EXPECT_EQ(pool_[first + 3].levels, 8);  // the weekly mean's stack
}

TEST_F(LanduseUpdate, FailingCellEndsTheRunWithTheEntriesOfASerialPass) {
    Catchment("1\n1 beech" + Keys("DynamicPhenology_1", kPhenology));
    // A start on day 350 puts fixpoint 3 on day 380 at (2,2) only.
    Grid("Pheno_start1")[2][2] = 350;
    for (int h = 0; h < 23; ++h) Step(h, 10, 2);
    // Marks that show which cells the failing day evaluated.
    for (auto cell : {std::pair<int, int>{1, 2}, {2, 1}, {2, 4}}) Grid("root_depth1")[cell.first][cell.second] = 0.77;
    const int code = ThrownCode([&] { Step(23, 10, 2); });
    EXPECT_EQ(code, 152);
    const std::string text =
        "dynamic phenology (method 1 or 2 after TStart) resulted in a Julian day of 380 for fix "
        "point 3 (JD should be between 1 and 366)";
    EXPECT_EQ(Count(text), 1u) << Console();
    // The albedo of layer 1 fails first: no coordinates entry.
    EXPECT_EQ(Count("Coordinates: i="), 0u);
    // The cells before it were evaluated, the one after it in its row not.
    EXPECT_EQ(Grid("root_depth1")[1][2], 0.2);
    EXPECT_EQ(Grid("root_depth1")[2][1], 0.2);
    EXPECT_EQ(Grid("root_depth1")[2][4], 0.77);
}

TEST_F(LanduseUpdate, VegetationDurationCountsEveryStepOfThePeriod) {
    // Without start and stop fixpoints the period spans the whole run.
    Catchment("1\n1 meadow" + Keys("VariableDayCount", kSeason));
    EXPECT_EQ(Grid("VegetationStart1")[2][2], 0);
    EXPECT_EQ(Grid("VegetationStop1")[2][2], -1);
    for (int h = 1; h <= 3; ++h) Step(h, 2, 1);
    EXPECT_EQ(Grid("VegetationDuration1")[2][2], 3);
    EXPECT_EQ(Grid("VegetationDuration1")[4][4], 3);
    EXPECT_EQ(Grid("VegetationDuration1")[1][1], -9999);
}

TEST_F(LanduseUpdate, BalancePeriodOpensAndClosesOnItsFixpoints) {
    Catchment("1\n1 meadow" + Keys("VariableDayCount", kSeason + " StartVegetationPeriodForBalance = 2; "
                                                                 "StopVegetationPeriodForBalance = 3; "
                                                                 "JDVegetationResetForBalance = 1;"));
    EXPECT_EQ(Grid("VegetationStart1")[2][2], -1);
    Step(23, 28, 4);  // day 119
    Step(5, 29, 4);
    EXPECT_EQ(Grid("VegetationDuration1")[2][2], 0);
    Step(23, 29, 4);  // day 120: fixpoint 2 opens the period, its end-of-day step counts
    EXPECT_EQ(Grid("VegetationStart1")[2][2], 120);
    EXPECT_EQ(Grid("VegetationDuration1")[2][2], 1);
    Step(5, 30, 4);
    EXPECT_EQ(Grid("VegetationDuration1")[2][2], 2);
    Step(23, 27, 8);  // day 240: fixpoint 3 closes it
    EXPECT_EQ(Grid("VegetationStop1")[2][2], 240);
    EXPECT_EQ(Grid("VegetationDuration1")[2][2], 2);
}

TEST_F(LanduseUpdate, DailyAndWeeklyMeanTemperature) {
    Catchment("1\n1 beech" + Keys("DynamicPhenology_1", kPhenology));
    const Matrix sum = Grid("TemperatureAVG");
    const Matrix weekly = Grid("TemperatureMOVAVG7");
    ASSERT_NE(sum, nullptr);
    ASSERT_NE(weekly, nullptr);
    // Hourly steps weigh 60 / 1440 of their temperature (10 degrees); a
    // cell outside the zones keeps what it holds.
    const double outside = sum[1][3];
    for (int h = 0; h < 3; ++h) Step(h, 1, 1);
    EXPECT_NEAR(sum[2][2], 3 * 10.0 / 24, 1e-12);
    EXPECT_EQ(sum[1][3], outside);
    for (int h = 3; h < 23; ++h) Step(h, 1, 1);
    Step(23, 1, 1);
    EXPECT_NEAR(weekly[2][2], 10.0, 1e-12);
    EXPECT_EQ(sum[2][2], 0);  // cleared after the day
    Matrix t = Grid("temperature");
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 5; ++c) t[r][c] = 16;
    for (int h = 0; h <= 23; ++h) Step(h, 2, 1);
    EXPECT_NEAR(weekly[2][2], (10.0 + 16.0) / 2, 1e-12);  // the mean of the days so far
    EXPECT_EQ(weekly[1][1], -9999);
}

TEST_F(LanduseUpdate, PhenologyStartsWhenTheForcingExceedsItsThreshold) {
    Catchment("1\n1 beech" + Keys("DynamicPhenology_1", kPhenology));
    const Matrix start = Grid("Pheno_start1");
    const Matrix forcing = Grid("SumOfForcingUnits1");
    ASSERT_NE(start, nullptr);
    // The latest start (day 120) has not passed on 1 January: not known yet.
    EXPECT_EQ(start[2][2], -1);
    EXPECT_EQ(forcing[2][2], 0);
    // Day 29 lies before the forcing begins; day 30 (a daily mean of 10
    // degrees) adds the sigmoid rate and passes F* = 1.
    const double rate = SigmoidForcingRate(10, 5);
    for (int day : {29, 30}) {
        for (int h = 0; h < 23; ++h) Step(h, day, 1);
        Step(23, day, 1);
    }
    EXPECT_NEAR(forcing[2][2], rate, 1e-9);
    EXPECT_EQ(start[2][2], 30);
    EXPECT_EQ(start[1][1], -9999);
    // From the start the course runs 30 days to fixpoint 3: day 45 is halfway.
    for (int h = 0; h <= 23; ++h) Step(h, 14, 2);
    EXPECT_NEAR(Grid("root_depth1")[2][2], 0.3, 1e-12);
}

// The same beech as the second layer under a meadow: its course runs from
// its own start, which the meadow of layer 1 does not have.
TEST_F(LanduseUpdate, ALowerLayerFollowsItsOwnPhenologyStart) {
    Section("[multilayer_landuse]", "1\n1 meadow_over_beech { Landuse_Layers = 1, 2; }\n");
    Catchment("2\n1 meadow" + Keys("VariableDayCount", kSeason) + "2 beech" + Keys("DynamicPhenology_1", kPhenology));
    const Matrix start = Grid("Pheno_start2");
    ASSERT_NE(start, nullptr);
    for (int day : {29, 30})
        for (int h = 0; h <= 23; ++h) Step(h, day, 1);
    EXPECT_EQ(start[2][2], 30);
    for (int h = 0; h <= 23; ++h) Step(h, 14, 2);
    EXPECT_NEAR(Grid("root_depth2")[2][2], 0.3, 1e-12);
    // Day 45 of the meadow: 44 days after fixpoint 1, 75 before fixpoint 2.
    EXPECT_NEAR(Grid("root_depth1")[2][2], (0.2 * 75 + 0.4 * 44) / 119, 1e-12);
}

// The rules of the four methods, one cell each; the daily mean is set directly.
class PhenologyRules : public LanduseUpdate {
protected:
    void SetUp() override {
        LanduseUpdate::SetUp();
        const std::string rows =
            "Albedo = 0.2 0.2 0.3 0.2; rsc = 80 80 50 80; LAI = 1 1 3 1; "
            "Z0 = 0.02 0.02 0.05 0.02; VCF = 0.5 0.5 0.9 0.5; RootDepth = 0.2 0.2 0.4 0.2; "
            "AltDep = 0 0 0 0;";
        const std::string table = "4\n1 dp1" + Keys("DynamicPhenology_1", kPhenology) + "2 dp2" +
                                  Keys("DynamicPhenology_2",
                                       "F* = 50; DP1_t1_dorm = 30; DP1_T_Bf = 5; JDReset_TStart = 300; "
                                       "maxStartJDforDP1 = 120; DP2_t0_dorm = 305; DP2_t1_dorm = 32; "
                                       "DP2_T_Bf = 0; DP2_T_Bc = 3.5; DP2_Par_a = 10; DP2_Par_b = 0.1; "
                                       "JulDays = 1 -1 30 366; " +
                                           rows) +
                                  "3 dp3" +
                                  Keys("DynamicPhenology_3",
                                       "DP1_t1_dorm = 30; DP1_T_Bf = 5; JDReset_TStart = 300; "
                                       "maxStartJDforDP1 = 120; JulDays = 1 100 200 366; "
                                       "ForcingThreshold = -1 50 -1 -1; " +
                                           rows) +
                                  "4 dp4" +
                                  Keys("DynamicPhenology_4",
                                       "F* = 50; DP1_t1_dorm = 30; DP1_T_Bf = 5; JDReset_TStart = 300; "
                                       "maxStartJDforDP1 = 120; DP4_t0_dorm = 280; DP4_t1_dorm = 40; DP4_T0 = 5; "
                                       "DP4_T1 = 5; DP4_Par_a = 100; DP4_Par_b = -10; DP4_T_xylstop = 8; "
                                       "DP4_t_xs1 = 200; DP4_SPSLF = 4; JulDays = 1 -1 30 280 366; "
                                       "Albedo = 0.2 0.2 0.3 0.3 0.2; rsc = 80 80 50 50 80; LAI = 1 1 3 3 1; "
                                       "Z0 = 0.02 0.02 0.05 0.05 0.02; VCF = 0.5 0.5 0.9 0.9 0.5; "
                                       "RootDepth = 0.2 0.2 0.4 0.4 0.2; AltDep = 0 0 0 0 0;");
        // dp1 at (2,1), dp2 at (2,4), dp3 at (1,2), dp4 at (1,4).
        Catchment(table,
                  "-9999 3 -9999 4 -9999\n1 1 -9999 2 2\n-9999 -9999 -9999 -9999 -9999\n-9999 -9999 1 2 -9999\n");
        lu = &setup_->LanduseGrids();
    }

    void Day(int dayOfYear, double mean) {
        for (int r = 1; r <= 4; ++r)
            for (int c = 1; c <= 5; ++c)
                if (lu->temperatureSum[r][c] != -9999) lu->temperatureSum[r][c] = mean;
        setup_->UpdateDynamicPhenology(dayOfYear, 1);
    }

    const defaultini::LanduseParameterGrids* lu = nullptr;
};

TEST_F(PhenologyRules, ChillingFixesTheThresholdOfMethod4) {
    ASSERT_TRUE(lu->phenology);
    ASSERT_TRUE(lu->cellFixpoints);
    double& ch = lu->chillingSum[1][2][4];
    double& fc = lu->forcingThreshold[1][2][4];
    double& f = lu->forcingSum[1][2][4];
    Day(303, 3.5);  // outside the dormancy: no chilling, but forcing while no start is found
    EXPECT_EQ(ch, 0);
    EXPECT_NEAR(f, SigmoidForcingRate(3.5, 0), 1e-12);
    ch = 7;
    Day(304, 3.5);  // the day before the dormancy clears the sum
    EXPECT_EQ(ch, 0);
    Day(305, 3.5);
    EXPECT_EQ(ch, 1);
    Day(366, 0);
    EXPECT_NEAR(ch, 1 + 3.4 / 6.9, 1e-12);
    const double forcingBefore = f;
    Day(10, 12);  // at the upper offset: no chilling; no forcing before day 32
    EXPECT_NEAR(ch, 1 + 3.4 / 6.9, 1e-12);
    EXPECT_EQ(f, forcingBefore);
    EXPECT_EQ(fc, 50);  // the table's F* until the chilling fixes it
    Day(31, -3.4);
    EXPECT_NEAR(fc, 10 * std::exp(0.1 * (1 + 3.4 / 6.9)), 1e-12);
    EXPECT_EQ(lu->phenologyStart[1][2][4], -1);
    f = 0;
    Day(32, 20);  // base temperature 0: 16.3 passes the threshold of 11.6
    EXPECT_NEAR(f, SigmoidForcingRate(20, 0), 1e-12);
    EXPECT_EQ(lu->phenologyStart[1][2][4], 32);
}

TEST_F(PhenologyRules, ForcingThresholdPlacesTheFixpointOfMethod5) {
    double* p = lu->fixpointDays[1][1][2];
    // Fixpoint 2 waits for its forcing (-1); the others stand on their days.
    EXPECT_EQ(p[1], 1);
    EXPECT_EQ(p[2], -1);
    EXPECT_EQ(p[3], 200);
    EXPECT_EQ(p[4], 366);
    EXPECT_EQ(p[0], 0);
    Day(60, 20);  // degree-days above 5: 15
    EXPECT_EQ(lu->forcingSum[1][1][2], 15);
    EXPECT_EQ(p[2], -1);
    Day(61, 20);
    Day(62, 25);  // 15 + 15 + 20 = 50: reached
    EXPECT_EQ(p[2], 62);
    EXPECT_EQ(p[0], 50);
    Day(1, 20);  // the new year starts afresh
    EXPECT_EQ(lu->forcingSum[1][1][2], 0);
    EXPECT_EQ(p[2], -1);
    EXPECT_EQ(p[0], 0);
}

TEST_F(PhenologyRules, LeafFallOfMethod6) {
    double* p = lu->fixpointDays[1][1][4];
    double& s = lu->phenologyStart[1][1][4];
    double& leafFall = lu->leafFallStart[1][4];
    double* counter = lu->weeklyStack[1][4];
    s = 100;  // started on day 100
    p[2] = 100;
    p[3] = 250;
    lu->weeklyMean[1][4] = 5;  // below the stop of 8
    Day(199, 5);               // before DP4_t_xs1
    EXPECT_EQ(counter[0], 0);
    for (int d = 200; d <= 203; ++d) Day(d, 5);
    EXPECT_EQ(counter[0], 4);
    EXPECT_EQ(leafFall, 0);
    lu->weeklyMean[1][4] = 8;  // a warm week starts the count again
    Day(204, 5);
    EXPECT_EQ(counter[0], 0);
    lu->weeklyMean[1][4] = 5;
    for (int d = 205; d <= 208; ++d) Day(d, 5);
    EXPECT_EQ(leafFall, 0);
    Day(209, 5);  // the fifth cold update in a row starts the leaf fall on fixpoint 4
    EXPECT_EQ(leafFall, 209);
    EXPECT_EQ(p[4], 209);
    EXPECT_EQ(p[5], 366 + 209 - 280);  // the next fixpoint keeps its distance
    EXPECT_EQ(p[3], 208);              // an earlier fixpoint after the day moves before it
    EXPECT_EQ(p[2], 100);
    // The record with fewer fixpoints holds nodata beyond them.
    const double* q = lu->fixpointDays[1][1][2];
    EXPECT_EQ(q[5], -9999);
    EXPECT_EQ(q[6], 0);
}

TEST_F(LanduseUpdate, EmptyLayersKeepNodata) {
    WriteGrid("lu.asc", 5, 4,
              "-9999 1 -9999 1 -9999\n1 2 -9999 1 1\n-9999 -9999 -9999 -9999 -9999\n"
              "-9999 -9999 2 2 -9999\n");
    Section("[multilayer_landuse]",
            "2\n1 meadow_over_forest { Landuse_Layers = 2, 1; }\n"
            "2 meadow_alone { Landuse_Layers = 1, -10000; }\n");
    const std::string lines = Dir() + "/lu.asc landuse 0\n" + Dir() + "/soil.asc soil_types 0\n" + Dir() +
                              "/albedo.asc albedo fillcode = 0 readcode = 0\n";
    WriteGrid("soil.asc", 5, 4, kAllOne);
    Section("[standard_grids]", "3\n" + lines);
    Section("[landuse_table]", "2\n1 meadow" + Keys("VariableDayCount", kSeason) + "2 forest" +
                                   Keys("VariableDayCount",
                                        "JulDays = 1 366; Albedo = 0.1 0.1; rsc = 90 90; "
                                        "LAI = 5 5; Z0 = 1 1; VCF = 1 1; RootDepth = 1 1; "
                                        "AltDep = 0 0;"));
    Section("[soil_table]", "1\n1 loam 20 40 2e-5 250\n");
    ASSERT_EQ(BuildAndRun(), 0) << Console();
    // (2,2) holds type 2: layer 1 the meadow, layer 2 empty (below nodata).
    EXPECT_EQ(Grid("root_depth1")[2][2], 0.2);
    EXPECT_EQ(Grid("root_depth2")[2][2], -9999);
    EXPECT_EQ(Grid("leaf_area_index2")[2][2], -9999);
    // (2,1) holds type 1: the forest below the meadow.
    EXPECT_EQ(Grid("root_depth1")[2][1], 1.0);
    EXPECT_EQ(Grid("root_depth2")[2][1], 0.2);
    EXPECT_EQ(Grid("albedo")[2][1], 0.1);
    // The plant-available water follows layer 1.
    EXPECT_DOUBLE_EQ(Grid("available_soil_moisture")[2][1], 200.0);
}

TEST_F(LanduseUpdate, CellsOfARowTakeTheParametersOfTheirOwnFixpointDays) {
    // Fixpoints 2 and 3 move by 0.05 days per m above 400 m: the cells of a
    // row share a day's evaluation only where their record and shifted days
    // are the same.
    WriteGrid("dem.asc", 5, 4,
              "5000 110 900 130 5000\n"
              "210 230 5000 219 219\n"
              "5000 5000 5000 5000 5000\n"
              "5000 5000 320 330 5000\n");
    const std::string season =
        "JulDays = 1 120 240 366; Albedo = 0.2 0.25 0.25 0.2; rsc = 80 50 50 80; "
        "Z0 = 0.02 0.05 0.05 0.02; VCF = 0.5 0.9 0.9 0.5; RootDepth = 0.2 0.4 0.4 0.2; "
        "AltDep = 0 0.05 0.05 0;";
    Catchment("2\n1 meadow" + Keys("VariableDayCount", season + " LAI = 1 3 3 1;") + "2 lawn" +
                  Keys("VariableDayCount", season + " LAI = 2 2 2 2;"),
              "-9999 1 -9999 1 -9999\n"
              "1 1 -9999 2 1\n"
              "-9999 -9999 -9999 -9999 -9999\n"
              "-9999 -9999 1 1 -9999\n");
    Step(23, 30, 1);
    // Day 30 lies between fixpoint 1 (day 1) and fixpoint 2 (day 120 + shift).
    auto meadow = [](double h) {
        const int second = 120 + static_cast<int>((h - 400) * 0.05);
        return 1 + 2.0 * 29 / (second - 1);
    };
    struct Cell {
        int r, c;
        double leafArea;
    };
    const Cell cells[] = {{1, 2, meadow(110)}, {1, 4, meadow(130)}, {2, 1, meadow(210)}, {2, 2, meadow(230)},
                          {2, 4, 2.0},         {2, 5, meadow(219)}, {4, 3, meadow(320)}, {4, 4, meadow(330)}};
    for (const Cell& cell : cells)
        EXPECT_NEAR(Grid("leaf_area_index1")[cell.r][cell.c], cell.leafArea, 1e-12) << cell.r << " " << cell.c;
    EXPECT_NE(meadow(210), meadow(230));
    EXPECT_EQ(meadow(210), meadow(219));
}

TEST_F(LanduseUpdate, OneAndSixteenThreadsGiveTheSameGrids) {
    // Large enough for the row loops to take threads: 140 x 140 cells, two
    // classes (one with dynamic phenology) and temperatures that vary.
    constexpr int kSize = 140;
    auto grid = [&](const std::string& name, double (*value)(int, int)) {
        std::ostringstream text;
        text << "ncols " << kSize << "\nnrows " << kSize << "\nxllcorner 0\nyllcorner 0\ncellsize 100\n"
             << "nodata_value -9999\n";
        for (int r = 1; r <= kSize; ++r) {
            for (int c = 1; c <= kSize; ++c) text << (r == 1 || c == kSize ? -9999.0 : value(r, c)) << ' ';
            text << '\n';
        }
        WriteFile(name, text.str());
    };
    grid("zone.asc", [](int r, int) { return 1.0 + r / 50; });
    grid("dem.asc", [](int r, int c) { return 300.0 + (r * 7 + c * 3) % 500; });
    grid("lu.asc", [](int r, int c) { return 1.0 + (r + c) % 2; });
    grid("soil.asc", [](int, int) { return 1.0; });
    grid("t.asc", [](int r, int c) { return 2.0 + (r * c) % 17; });
    Section("[standard_grids]", "4\n" + Dir() + "/lu.asc landuse 0\n" + Dir() + "/soil.asc soil_types 0\n" + Dir() +
                                    "/albedo.asc albedo fillcode = 0 readcode = 0\n" + Dir() +
                                    "/t.asc temperature fillcode = 0\n");
    Section("[landuse_table]", "2\n1 meadow" + Keys("VariableDayCount", kSeason) + "2 beech" +
                                   Keys("DynamicPhenology_1",
                                        "F* = 20; DP1_t1_dorm = 30; DP1_T_Bf = 5; "
                                        "JDReset_TStart = 300; maxStartJDforDP1 = 120; "
                                        "JulDays = 1 -1 30 366; Albedo = 0.2 0.2 0.3 0.2; "
                                        "rsc = 80 80 50 80; LAI = 1 1 3 1; "
                                        "Z0 = 0.02 0.02 0.05 0.02; VCF = 0.5 0.5 0.9 0.5; "
                                        "RootDepth = 0.2 0.2 0.4 0.2; AltDep = 0 0 0 0;"));
    Section("[soil_table]", "1\n1 loam 20 40 2e-5 250\n");
    const char* names[] = {"root_depth1",        "albedo",       "leaf_area_index1",   "available_soil_moisture",
                           "SumOfForcingUnits1", "Pheno_start1", "TemperatureMOVAVG7", "VegetationDuration1"};
    auto run = [&](int threads) {
        omp_set_num_threads(threads);
        if (setup_) setup_->DeleteModule();
        setup_.reset();
        pool_ = GridPool();
        EXPECT_EQ(BuildAndRun(), 0) << Console();
        std::vector<Matrix> soil;
        for (int k = 0; k < 4; ++k) {
            soil.push_back(setup_->matrix(1, kSize, 0, kSize, kSize));
            for (int r = 1; r <= kSize; ++r)
                for (int c = 0; c <= kSize; ++c) soil.back()[r][c] = 0.5;
        }
        for (int day = 25; day <= 35; ++day)
            for (int hour = 0; hour <= 23; ++hour)
                setup_->UpdateLanduseParameters(ModelDate{2004, 1, day, hour}, 60, soil[0], soil[1], soil[2], soil[3]);
        std::vector<double> cells;
        for (const char* name : names) {
            const Matrix m = Grid(name);
            for (int r = 1; r <= kSize; ++r)
                for (int c = 1; c <= kSize; ++c) cells.push_back(m[r][c]);
        }
        for (Matrix m : soil)
            for (int r = 1; r <= kSize; ++r)
                for (int c = 1; c <= kSize; ++c) cells.push_back(m[r][c]);
        for (Matrix m : soil) setup_->free_matrix(m, 1, kSize, 0, kSize);
        return cells;
    };
    const int before = omp_get_max_threads();
    const std::vector<double> one = run(1);
    const std::vector<double> sixteen = run(16);
    omp_set_num_threads(before);
    EXPECT_TRUE(one == sixteen);
    // Some cells of the beech have started by day 35.
    EXPECT_GT(
        std::count_if(one.begin() + 5 * kSize * kSize, one.begin() + 6 * kSize * kSize, [](double v) { return v > 0; }),
        0);
}

}  // namespace
}  // namespace setup_test
