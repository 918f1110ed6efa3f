// The seasonal course of the parameter rows of a land-use record: each
// evaluator reads its own row, the monthly scheme of the old format, the
// balance vegetation period and the context entry of a failed root depth.
#include <omp.h>

#include <cmath>
#include <string>
#include <vector>

#include "landuse_record.h"
#include "landuse_rules.h"
#include "table_test_support.h"

namespace {

// One class with fixpoints 100 and 300, each row its own values.
const std::string kTwoFixpoints =
    "5 two { method = VariableDayCount; RootDist = 1; TReduWet = 0.9; HReduDry = 3; JulDays = 100 300; "
    "Albedo = 1 3; rsc = 10 30; rs_interception = 11 31; rs_evaporation = 12 32; LAI = 13 33; Z0 = 14 34; "
    "VCF = 15 35; RootDepth = 16 36; SR_StemDiameter = 17 37; SR_ResidCovrg = 18 38; AltDep = 0 0; ";

// Months January to December: 10, 20, ..., 120.
const std::string kOldFormat =
    "4 oldmeadow 0.2 10 20 30 40 50 60 70 80 90 100 110 120 1 120 240 366 1 3 3 1 0.02 0.05 0.05 0.02 "
    "0.5 0.9 0.9 0.5 0.2 0.4 0.4 0.2";

class Seasonal : public TableTest {
protected:
    landuseclass Parse(const std::string& entry, const std::string& method = "VariableDayCount") {
        landuseclass r;
        r.ParseTableEntry(Log(), entry, method);
        return r;
    }
    landuseclass Old() {
        landuseclass r;
        r.ReadOldFormat(Log(), kOldFormat, 1);
        return r;
    }
};

TEST_F(Seasonal, EachEvaluatorReadsItsRowAndClosesTheYear) {
    const landuseclass r = Parse(kTwoFixpoints + "}");
    using Julian = double (landuseclass::*)(DiagLog&, int, int, int, int, double) const;
    using Dated =
        double (landuseclass::*)(DiagLog&, std::int64_t, std::int64_t, std::int64_t, int, int, int, double) const;
    struct Row {
        const char* name;
        Julian julian;
        Dated dated;
        double low;  // at fixpoint 1; fixpoint 2 holds low + 20
    };
    const Row rows[] = {
        {"albedo", &landuseclass::GetAlbedoForJulianDay, &landuseclass::GetAlbedo, -1},
        {"rsc", &landuseclass::GetRscForJulianDay, &landuseclass::GetRsc, 10},
        {"rs_interception", &landuseclass::GetRsInterceptionForJulianDay, &landuseclass::GetRsInterception, 11},
        {"rs_evaporation", &landuseclass::GetRsEvaporationForJulianDay, &landuseclass::GetRsEvaporation, 12},
        {"LAI", &landuseclass::GetLAIForJulianDay, &landuseclass::GetLAI, 13},
        {"Z0", &landuseclass::GetZ0ForJulianDay, &landuseclass::GetZ0, 14},
        {"VCF", &landuseclass::GetVCFForJulianDay, &landuseclass::GetVCF, 15},
        {"RootDepth", &landuseclass::GetRootDepthForJulianDay, &landuseclass::GetRootDepth, 16},
        {"SR_StemDiameter", &landuseclass::GetStemDiameterForJulianDay, &landuseclass::GetStemDiameter, 17},
        {"SR_ResidCovrg", &landuseclass::GetResidueCoverageForJulianDay, &landuseclass::GetResidueCoverage, 18},
    };
    for (const Row& row : rows) {
        const double a = row.low < 0 ? 1 : row.low;
        const double b = row.low < 0 ? 3 : row.low + 20;
        auto at = [&](int day) { return (r.*row.julian)(Log(), day, 1, 1, 1, 400.0); };
        EXPECT_DOUBLE_EQ(at(100), a) << row.name;
        EXPECT_DOUBLE_EQ(at(300), b) << row.name;
        EXPECT_NEAR(at(200), (a + b) / 2, 1e-12) << row.name;
        // After the last fixpoint the interval runs from day 300 - 366 = -66
        // to day 100, with the day less 366.
        EXPECT_NEAR(at(350), (b * 116 + a * 50) / 166, 1e-12) << row.name;
        EXPECT_NEAR(at(366), (b * 100 + a * 66) / 166, 1e-12) << row.name;
        EXPECT_NEAR(at(1), (b * 99 + a * 67) / 166, 1e-12) << row.name;
        // 16 December 2023 is day 350.
        EXPECT_DOUBLE_EQ((r.*row.dated)(Log(), 16, 12, 2023, 1, 1, 1, 400.0), at(350)) << row.name;
    }
    // The monthly scheme applies to old-format records only.
    EXPECT_EQ(Old().GetMethod(), 1);
    EXPECT_EQ(r.GetMethod(), 2);
}

TEST_F(Seasonal, MonthlySchemeOfTheOldFormat) {
    const landuseclass r = Old();
    struct Case {
        int day, month, year;
        double expected;
    };
    const Case cases[] = {
        {15, 3, 2001, 30},                               // the 15th holds the month's value
        {28, 2, 2001, 20 * 15.0 / 28 + 30 * 13.0 / 28},  // 15/28 of February, 13/28 of March
        {1, 3, 2001, 25},                                // equal parts of February and March
        {10, 1, 2001, 120 * 5.0 / 31 + 10 * 26.0 / 31},  // December (entry 0) and January
        {28, 2, 2004, 20 * 16.0 / 29 + 30 * 13.0 / 29},  // February of a leap year has 29 days
        {1, 3, 2004, 20 * 14.0 / 29 + 30 * 15.0 / 29},
        {31, 12, 2001, 120 * 15.0 / 31 + 10 * 16.0 / 31},  // entry 13 is January again
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(r.GetRsc(Log(), c.day, c.month, c.year, 1, 1, 1, 400.0), c.expected, 1e-12)
            << c.day << "." << c.month << "." << c.year;
        // The evaporation resistance of the old format is its canopy resistance.
        EXPECT_NEAR(r.GetRsEvaporation(Log(), c.day, c.month, c.year, 1, 1, 1, 400.0), c.expected, 1e-12);
    }
    EXPECT_DOUBLE_EQ(r.GetRsInterception(Log(), 28, 2, 2001, 1, 1, 1, 400.0), 20.0);
    // The Julian-day form counts a year of 365 days; 366 and 0 are 1 January.
    EXPECT_NEAR(r.GetRscForJulianDay(Log(), 59, 1, 1, 1, 400.0), 20 * 15.0 / 28 + 30 * 13.0 / 28, 1e-12);
    const double first = 120 * 14.0 / 31 + 10 * 17.0 / 31;
    EXPECT_NEAR(r.GetRscForJulianDay(Log(), 366, 1, 1, 1, 400.0), first, 1e-12);
    EXPECT_NEAR(r.GetRscForJulianDay(Log(), 0, 1, 1, 1, 400.0), first, 1e-12);
    // Failures without an entry of their own.
    EXPECT_EQ(CodeOf([&] { r.GetRsc(Log(), 1, 13, 2001, 1, 1, 1, 400.0); }), 154);
    EXPECT_EQ(CodeOf([&] { r.GetRsc(Log(), 1, 0, 2001, 1, 1, 1, 400.0); }), 154);
    EXPECT_EQ(CodeOf([&] { r.GetRscForJulianDay(Log(), -1, 1, 1, 1, 400.0); }), 153);
    EXPECT_EQ(CodeOf([&] { r.GetLAI(Log(), 32, 12, 2024, 1, 1, 1, 400.0); }), 150);
    EXPECT_TRUE(Fatals().empty());
}

TEST_F(Seasonal, FailedRootDepthNamesTheCellOthersDoNot) {
    // 1 day per metre above 400 m pushes fixpoint 1 far past the year.
    const landuseclass r = Parse(
        "5 alp { method = VariableDayCount; RootDist = 1; TReduWet = 0.9; HReduDry = 3; JulDays = 100 300; "
        "Albedo = 1 3; rsc = 1 1; LAI = 1 1; Z0 = 1 1; VCF = 1 1; RootDepth = 1 1; AltDep = 1 0; }");
    EXPECT_EQ(CodeOf([&] { r.GetRootDepthForJulianDay(Log(), 150, 2, 7, 9, 1400.0); }), 152);
    std::vector<std::string> fatals = Fatals();
    ASSERT_EQ(fatals.size(), 2u);
    EXPECT_TRUE(Has(fatals[0], "altitude correction resulted in a Julian day of 1100 for fix point 1")) << fatals[0];
    EXPECT_EQ(fatals[1], "Coordinates: i=7, j=9;Layer=2;Altitude=1400m;Julday=150;Landuse Code=5;TStart=-1");
    EXPECT_EQ(CodeOf([&] { r.GetLAIForJulianDay(Log(), 150, 2, 7, 9, 1400.0); }), 152);
    EXPECT_EQ(Fatals().size(), 3u);
}

TEST_F(Seasonal, BalanceVegetationPeriodOnTheFixpointDays) {
    const std::string days =
        "JulDays = 1 100 200 366; Albedo = 1 1 1 1; rsc = 1 1 1 1; LAI = 1 1 1 1; Z0 = 1 1 1 1; VCF = 1 1 1 1; "
        "RootDepth = 1 1 1 1; AltDep = 0 0 0 0; StartVegetationPeriodForBalance = 2; "
        "StopVegetationPeriodForBalance = 3; ";
    const landuseclass r =
        Parse("5 crop { method = VariableDayCount; RootDist = 1; TReduWet = 0.9; HReduDry = 3; " + days + "}");
    auto start = [&](int d) { return r.GetVegetationPeriodStartForJulianDay(Log(), d, 1, 1, 1, 400.0); };
    auto stop = [&](int d) { return r.GetVegetationPeriodStopForJulianDay(Log(), d, 1, 1, 1, 400.0); };
    // Without per-cell days only the effective day of fixpoint 2 opens the
    // period and only that of fixpoint 3 closes it.
    for (int d : {1, 50, 99, 101, 150, 199, 200, 250, 366}) EXPECT_EQ(start(d), -1.0) << d;
    EXPECT_EQ(start(100), 100.0);
    for (int d : {1, 100, 150, 199, 201, 366}) EXPECT_EQ(stop(d), -1.0) << d;
    EXPECT_EQ(stop(200), 200.0);
    EXPECT_EQ(r.GetVegetationPeriodStart(Log(), 9, 4, 2001, 1, 1, 1, 400.0), -1.0);    // day 99
    EXPECT_EQ(r.GetVegetationPeriodStart(Log(), 10, 4, 2001, 1, 1, 1, 400.0), 100.0);  // day 100
    EXPECT_EQ(r.GetVegetationPeriodStop(Log(), 19, 7, 2001, 1, 1, 1, 400.0), 200.0);   // day 200

    const landuseclass open = Parse(
        "5 crop { method = VariableDayCount; RootDist = 1; TReduWet = 0.9; "
        "HReduDry = 3; JulDays = 1 366; Albedo = 1 1; rsc = 1 1; LAI = 1 1; Z0 = 1 1; "
        "VCF = 1 1; RootDepth = 1 1; AltDep = 0 0; }");
    EXPECT_EQ(open.GetVegetationPeriodStartForJulianDay(Log(), 100, 1, 1, 1, 400.0), 0.0);
    EXPECT_EQ(open.GetVegetationPeriodStopForJulianDay(Log(), 100, 1, 1, 1, 400.0), 0.0);

    // With the cell's own fixpoint days every day inside the period counts.
    landuseclass cell =
        Parse("5 crop { method = DynamicPhenology_3; RootDist = 1; TReduWet = 0.9; HReduDry = 3; " + days +
                  "ForcingThreshold = -1 -1 -1 -1; DP1_t1_dorm = 30; DP1_T_Bf = 5; "
                  "JDReset_TStart = 300; maxStartJDforDP1 = 120; }",
              "DynamicPhenology_3");
    double p[6] = {0, 1, 110, 190, 366, 0};
    double* cells[2] = {nullptr, p};
    double** stackRows[2] = {nullptr, cells};
    Matrix3d tables[2] = {nullptr, stackRows};
    cell.SetCellFixpointDayTables(tables, 4);
    auto cellStart = [&](int d) { return cell.GetVegetationPeriodStartForJulianDay(Log(), d, 1, 1, 1, 400.0); };
    auto cellStop = [&](int d) { return cell.GetVegetationPeriodStopForJulianDay(Log(), d, 1, 1, 1, 400.0); };
    for (int d : {110, 150, 189}) EXPECT_EQ(cellStart(d), d) << d;
    for (int d : {1, 109, 190, 250}) EXPECT_EQ(cellStart(d), -1.0) << d;
    EXPECT_EQ(cellStop(190), 190.0);
    for (int d : {110, 189, 191}) EXPECT_EQ(cellStop(d), -1.0) << d;
}

TEST_F(Seasonal, CellsEvaluateAloneInParallel) {
    // The snow model evaluates the albedo inside its parallel row loop.
    landuseclass r = Parse(
        "5 beech { method = DynamicPhenology_1; RootDist = 1; TReduWet = 0.9; HReduDry = 3; JulDays = 1 -1 30 366; "
        "Albedo = 0.1 0.2 0.4 0.1; rsc = 1 1 1 1; LAI = 1 1 1 1; Z0 = 1 1 1 1; VCF = 1 1 1 1; RootDepth = 1 1 1 1; "
        "AltDep = 0.01 0 0 0; F* = 200; DP1_t1_dorm = 30; DP1_T_Bf = 5; JDReset_TStart = 300; "
        "maxStartJDforDP1 = 120; }",
        "DynamicPhenology_1");
    constexpr int kCells = 4000;
    std::vector<double> starts(kCells + 1);
    for (int c = 1; c <= kCells; ++c) starts[static_cast<std::size_t>(c)] = c % 3 == 0 ? -1 : 60 + c % 90;
    double* rows[2] = {nullptr, starts.data()};
    Matrix layers[2] = {nullptr, rows};
    r.SetCellStartDayGrid(layers);
    auto evaluate = [&](int threads) {
        std::vector<double> out(kCells + 1);
#pragma omp parallel for num_threads(threads)
        for (int c = 1; c <= kCells; ++c)
            out[static_cast<std::size_t>(c)] = r.GetAlbedo(Log(), 10, 5, 2004, 1, 1, c, 400.0 + c % 500);
        return out;
    };
    const std::vector<double> one = evaluate(1);
    EXPECT_EQ(evaluate(16), one);
    // Cell 4: start day 64, fixpoint 3 on day 94; 10 May 2004 is day 131.
    EXPECT_NEAR(one[4], (0.4 * (366 - 131) + 0.1 * (131 - 94)) / (366 - 94), 1e-12);
}

// --- rules of the daily update ------------------------------------------------------

TEST(LanduseRules, ForcingAndChillingRates) {
    EXPECT_DOUBLE_EQ(SigmoidForcingRate(5 + 18.4, 5), 14.2);
    EXPECT_NEAR(SigmoidForcingRate(5.000001, 5), 28.4 / (1 + std::exp(3.404)), 1e-5);
    EXPECT_EQ(SigmoidForcingRate(5, 5), 0.0);
    EXPECT_EQ(SigmoidForcingRate(-3, 5), 0.0);
    struct Case {
        double t, expected;
    };
    // Offsets -3.4 and 12, best chilling at 3.5.
    const Case cases[] = {{3.5, 1}, {0, 3.4 / 6.9}, {12, 0}, {-3.4, 0}, {-10, 0}, {7.75, 0.5}, {20, 0}};
    for (const Case& c : cases) EXPECT_NEAR(ChillingUnits(c.t, -3.4, 3.5, 12), c.expected, 1e-12) << c.t;
}

TEST(LanduseRules, RootZoneKeepsItsWaterAndCapacity) {
    struct Case {
        const char* name;
        double oldDepth, newDepth;
        RootZoneCell cell;
        bool addsFullCapacity;
    };
    const Case cases[] = {
        // G1 = 100 x 0.5 / 0.6 < G0: the root zone gives capacity to the part below.
        {"shrinks", 0.5, 0.6, {100, 0.5, 40, 0.2, 0.3}, false},
        // G1 = 100 x 0.6 / 0.5 = 120: the part below gives 20 of its 40.
        {"grows", 0.6, 0.5, {100, 0.5, 40, 0.2, 0.3}, false},
        // G1 = 150, but the part below has only 30: 20 are added as full.
        {"grows beyond the part below", 0.75, 0.5, {100, 0.5, 30, 0.2, 0.3}, true},
        {"stays", 0.5, 0.5, {100, 0.5, 40, 0.2, 0.3}, false},
    };
    for (const Case& c : cases) {
        RootZoneCell cell = c.cell;
        AdjustRootZone(c.oldDepth, c.newDepth, cell);
        const double g1 = c.cell.capacity * c.oldDepth / c.newDepth;
        EXPECT_NEAR(cell.capacity, g1, 1e-12) << c.name;
        const double waterBefore = c.cell.fill * c.cell.capacity + c.cell.fillBelow * c.cell.capacityBelow;
        const double capacityBefore = c.cell.capacity + c.cell.capacityBelow;
        const double added = c.addsFullCapacity ? g1 - (c.cell.capacity + c.cell.capacityBelow) : 0;
        EXPECT_NEAR(cell.fill * cell.capacity + cell.fillBelow * cell.capacityBelow, waterBefore + added, 1e-9)
            << c.name;
        EXPECT_NEAR(cell.capacity + cell.capacityBelow, capacityBefore + added, 1e-9) << c.name;
        EXPECT_NEAR(cell.saturatedPartition, (c.cell.saturatedPartition - 1) * c.cell.capacity / g1 + 1, 1e-12)
            << c.name;
    }
    // The first case by hand: G1 = 83.33, theta = (0.2 x 40 + 16.67 x 0.5) / 56.67.
    RootZoneCell cell{100, 0.5, 40, 0.2, 0.3};
    AdjustRootZone(0.5, 0.6, cell);
    EXPECT_NEAR(cell.capacityBelow, 40 + 100.0 / 6, 1e-9);
    EXPECT_NEAR(cell.fillBelow, (8 + 100.0 / 12) / (40 + 100.0 / 6), 1e-9);
    EXPECT_EQ(cell.fill, 0.5);
    // Beyond the part below: S = 0 and theta = 1.
    cell = {100, 0.5, 30, 0.2, 0.3};
    AdjustRootZone(0.75, 0.5, cell);
    EXPECT_EQ(cell.capacityBelow, 0);
    EXPECT_EQ(cell.fillBelow, 1);
    EXPECT_NEAR(cell.fill, ((0.5 - 1) * 100 + (0.2 - 1) * 30 + 150) / 150, 1e-12);
}

}  // namespace
