// The day's values that the memo shares between cells are those of the
// record's own evaluators at every cell, bit for bit: across the fixpoints,
// altitude shifts, start days of the phenology, the monthly scheme and the
// per-cell fixpoint days, in an order of cells that takes the memo's bands
// back and forth.
#include <cmath>
#include <string>
#include <vector>

#include "landuse_day_memo.h"
#include "landuse_record.h"
#include "table_test_support.h"

namespace {

// Fixpoints 2 and 3 move a day per 20 m above 400 m, in opposite
// directions; fixpoint 1 of the beech a day per 50 m. Every row has values
// of its own, so that a value of the wrong interval shows.
const char* kMeadow =
    "1 meadow { method = VariableDayCount; RootDist = 1; TReduWet = 0.9; HReduDry = 3; JulDays = 1 120 240 366; "
    "Albedo = 0.2 0.25 0.3 0.2; rsc = 80 50 60 80; rs_interception = 20 25 30 20; rs_evaporation = 200 150 100 200; "
    "LAI = 1 3 4 1; Z0 = 0.02 0.05 0.06 0.02; VCF = 0.5 0.9 0.8 0.5; RootDepth = 0.2 0.4 0.5 0.2; "
    "AltDep = 0 0.05 -0.05 0; StartVegetationPeriodForBalance = 2; StopVegetationPeriodForBalance = 3; }";
const char* kBeech =
    "2 beech { method = DynamicPhenology_1; RootDist = 1; TReduWet = 0.9; HReduDry = 3; F* = 100; "
    "DP1_t1_dorm = 30; DP1_T_Bf = 5; JDReset_TStart = 300; maxStartJDforDP1 = 140; JulDays = 20 -1 30 280 366; "
    "Albedo = 0.15 0.16 0.18 0.19 0.15; rsc = 120 110 70 75 120; rs_interception = 30 31 32 33 30; "
    "rs_evaporation = 400 390 380 370 400; LAI = 0.5 0.6 5 4 0.5; Z0 = 1.5 1.6 2 1.9 1.5; "
    "VCF = 0.8 0.81 0.95 0.9 0.8; RootDepth = 1 1.1 1.2 1.15 1; AltDep = 0.02 0 0 0 0; "
    "StartVegetationPeriodForBalance = 2; StopVegetationPeriodForBalance = 4; }";
// Months January to December: 10, 20, ..., 120 in all three resistances.
const char* kOldFormat =
    "3 oldmeadow 0.2 10 20 30 40 50 60 70 80 90 100 110 120 1 120 240 366 1 3 3 1 0.02 0.05 0.05 0.02 "
    "0.5 0.9 0.9 0.5 0.2 0.4 0.4 0.2";
const char* kCrop =
    "4 crop { method = DynamicPhenology_3; RootDist = 1; TReduWet = 0.9; HReduDry = 3; JulDays = 1 110 190 366; "
    "Albedo = 0.2 0.3 0.4 0.2; rsc = 90 60 50 90; rs_interception = 20 21 22 20; rs_evaporation = 300 200 100 300; "
    "LAI = 0.3 2 4 0.3; Z0 = 0.01 0.1 0.2 0.01; VCF = 0.3 0.7 0.9 0.3; RootDepth = 0.2 0.5 0.8 0.2; "
    "AltDep = 0 0 0 0; ForcingThreshold = -1 50 -1 -1; DP1_t1_dorm = 30; DP1_T_Bf = 5; JDReset_TStart = 300; "
    "maxStartJDforDP1 = 120; StartVegetationPeriodForBalance = 2; StopVegetationPeriodForBalance = 3; }";

constexpr int kCells = 32;

class DayMemo : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        table_.resize(5);
        table_[0] = landuseclass(4);  // entry 0 holds the count
        table_[1].ParseTableEntry(Log(), kMeadow, "VariableDayCount");
        table_[2].ParseTableEntry(Log(), kBeech, "DynamicPhenology_1");
        table_[3].ReadOldFormat(Log(), kOldFormat, 1);
        table_[4].ParseTableEntry(Log(), kCrop, "DynamicPhenology_3");
        // Two layers of one row of cells: start days of the beech (layer 2
        // its own), and the crop's fixpoint days and forcing sums per cell.
        for (int n = 1; n <= 2; ++n) {
            std::vector<double>& start = start_[n];
            start.resize(kCells + 1);
            for (int c = 1; c <= kCells; ++c) {
                const int s[] = {-1, 60, 60, 95, -1, 150, 95};
                start[static_cast<std::size_t>(c)] = s[(c + 3 * n) % 7];
            }
            startRows_[n][1] = start.data();
            startGrid_[n] = startRows_[n];
            forcing_[n].resize(kCells + 1);
            days_[n].resize(kCells + 1);
            cellRows_[n].resize(kCells + 1);
            for (int c = 1; c <= kCells; ++c) {
                const std::size_t k = static_cast<std::size_t>(c);
                forcing_[n][k] = c % 4 * 20.0;
                // P[0] the forcing level reached; fixpoint 2 not yet reached in every third cell.
                days_[n][k] = {c % 2 ? 0.0 : 50.0, 1, c % 3 ? 100.0 + c : -1, 190, 366, 0};
                cellRows_[n][k] = days_[n][k].data();
            }
            forcingRows_[n][1] = forcing_[n].data();
            forcingGrid_[n] = forcingRows_[n];
            stackRows_[n][1] = cellRows_[n].data();
            stack_[n] = stackRows_[n];
        }
        table_[2].SetCellStartDayGrid(startGrid_);
        table_[4].SetCellForcingSumGrid(forcingGrid_);
        table_[4].SetCellFixpointDayTables(stack_, 4);
    }

    // The memo's values of the cell against every evaluator of the record.
    void ExpectSame(const LanduseDayValues& v, int position, int layer, int c, double h, int day, int month,
                    int year) {
        const landuseclass& r = table_[static_cast<std::size_t>(position)];
        DiagLog& l = Log();
        const int d = r.DayOfYear(day, month, year);
        const std::string where = r.GetName() + " layer " + std::to_string(layer) + " cell " + std::to_string(c) +
                                  " at " + std::to_string(h) + " m on day " + std::to_string(d);
        EXPECT_EQ(v.rootDepth, r.GetRootDepthForJulianDay(l, d, layer, 1, c, h)) << where;
        EXPECT_EQ(v.leafArea, r.GetLAIForJulianDay(l, d, layer, 1, c, h)) << where;
        EXPECT_EQ(v.coverage, r.GetVCFForJulianDay(l, d, layer, 1, c, h)) << where;
        EXPECT_EQ(v.roughness, r.GetZ0ForJulianDay(l, d, layer, 1, c, h)) << where;
        EXPECT_EQ(v.albedo, r.GetAlbedoForJulianDay(l, d, layer, 1, c, h)) << where;
        EXPECT_EQ(v.albedo, r.GetAlbedo(l, day, month, year, layer, 1, c, h)) << where;
        EXPECT_EQ(v.canopy, r.GetRsc(l, day, month, year, layer, 1, c, h)) << where;
        EXPECT_EQ(v.interception, r.GetRsInterception(l, day, month, year, layer, 1, c, h)) << where;
        EXPECT_EQ(v.evaporation, r.GetRsEvaporation(l, day, month, year, layer, 1, c, h)) << where;
        EXPECT_EQ(v.vegetationStart, r.GetVegetationPeriodStart(l, day, month, year, layer, 1, c, h)) << where;
        EXPECT_EQ(v.vegetationStop, r.GetVegetationPeriodStopForJulianDay(l, d, layer, 1, c, h)) << where;
    }

    std::vector<landuseclass> table_;
    std::vector<double> start_[3], forcing_[3];
    std::vector<std::vector<double>> days_[3];
    std::vector<double*> cellRows_[3];
    // [layer][row]: layers 1 and 2 of row 1.
    double* startRows_[3][2] = {};
    Matrix startGrid_[3] = {};
    double* forcingRows_[3][2] = {};
    Matrix forcingGrid_[3] = {};
    double** stackRows_[3][2] = {};
    Matrix3d stack_[3] = {};
};

TEST_F(DayMemo, ValuesAreThoseOfTheEvaluatorsAtEveryCell) {
    // Altitudes that cross the 20 m steps of the shifts forth and back, more
    // bands (18) than the memo keeps (16), and repeats of earlier ones, the
    // last of a band put out by then.
    const double altitudes[kCells + 1] = {0,   400,   419.99, 420,    405, 439.99, 380, 360.01, 380.5, 400, 460,
                                          500, 360,   420,    300,    459, 440.01, 400, 520,    340,   419, 400.5,
                                          401.5, 380, 540,    600,    560, 660,    580, 640,    620,   680, 401};
    struct Date {
        int day, month, year;
    };
    // Before, on and after fixpoints (shifted and not), the turn of the
    // year, the phenology's start days, a leap and a common year.
    const Date dates[] = {{1, 1, 2004},  {19, 1, 2004}, {20, 1, 2004},  {21, 1, 2004},  {1, 3, 2004},
                          {30, 3, 2004}, {4, 4, 2004},  {29, 4, 2004},  {30, 4, 2004},  {1, 5, 2004},
                          {9, 6, 2004},  {1, 7, 2004},  {27, 8, 2004},  {28, 8, 2004},  {29, 8, 2004},
                          {6, 10, 2004}, {7, 10, 2004}, {30, 12, 2004}, {31, 12, 2004}, {1, 5, 2005},
                          {31, 8, 2005}, {31, 12, 2005}};
    int failures = 0;
    for (const Date& date : dates) {
        LanduseDayMemo memo(table_.data(), 2, date.day, date.month, date.year);
        for (int position = 1; position <= 4; ++position)
            for (int layer = 1; layer <= 2; ++layer)
                for (int c = 1; c <= kCells; ++c) {
                    const double h = altitudes[c];
                    const LanduseDayValues* v = memo.Find(Log(), position, layer, 1, c, h);
                    // Only the evaluators can report a failure.
                    const bool fails = CodeOf([&] {
                        table_[static_cast<std::size_t>(position)].GetLAIForJulianDay(Log(), memo.DayOfYear(),
                                                                                     layer, 1, c, h);
                    }) == 152;
                    ASSERT_EQ(v == nullptr, fails) << position << " " << layer << " " << c;
                    if (v) ExpectSame(*v, position, layer, c, h, date.day, date.month, date.year);
                    if (HasFailure()) return;
                    failures += fails;
                }
    }
    // The old format's last fixpoint (day 366, -0.025 days per m) moves a
    // whole day later at 360 m, 340 m and 300 m (not yet at 360.01 m).
    EXPECT_EQ(failures, 22 * 2 * 3);
}

TEST_F(DayMemo, AMemoSetToAnotherDayGivesThatDaysValues) {
    // 29 April and 1 May 2004 lie on either side of the meadow's fixpoint 2
    // at 400 m (day 120); the beech's cell 2 has started on day 95.
    LanduseDayMemo memo(table_.data(), 2, 29, 4, 2004);
    const double before = memo.Find(Log(), 1, 1, 1, 1, 400)->leafArea;
    memo.Find(Log(), 2, 1, 1, 2, 400);
    memo.SetDay(1, 5, 2004);
    EXPECT_EQ(memo.DayOfYear(), 122);
    for (int position : {1, 2}) {
        const LanduseDayValues* v = memo.Find(Log(), position, 1, 1, position, 400);
        ASSERT_NE(v, nullptr);
        ExpectSame(*v, position, 1, position, 400, 1, 5, 2004);
    }
    EXPECT_NE(memo.Find(Log(), 1, 1, 1, 1, 400)->leafArea, before);
}

TEST_F(DayMemo, LayersOfACellKeepTheirOwnValues) {
    // Cell 2: start day 95 in layer 1, 60 in layer 2; 5 May is past both.
    ASSERT_NE(start_[1][2], start_[2][2]);
    LanduseDayMemo memo(table_.data(), 2, 5, 5, 2004);
    const LanduseDayValues* first = memo.Find(Log(), 2, 1, 1, 2, 400);
    const LanduseDayValues* second = memo.Find(Log(), 2, 2, 1, 2, 400);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->leafArea, second->leafArea);
    ExpectSame(*first, 2, 1, 2, 400, 5, 5, 2004);
    ExpectSame(*second, 2, 2, 2, 400, 5, 5, 2004);
}

TEST_F(DayMemo, ACellWhoseEvaluationFailsGetsNoValues) {
    // A day per 20 m above 400 m pushes the meadow's fixpoint 2 past the
    // year at 9000 m; an altitude that is no number shifts every day into
    // no number. Cells in the year before and after still get theirs.
    const double altitudes[] = {400, 9000, 420, std::nan(""), 420, 400};
    const bool fails[] = {false, true, false, true, false, false};
    LanduseDayMemo memo(table_.data(), 2, 1, 5, 2004);
    for (int k = 0; k < 6; ++k) {
        const double h = altitudes[k];
        const LanduseDayValues* v = memo.Find(Log(), 1, 1, 1, k + 1, h);
        EXPECT_EQ(v == nullptr, fails[k]) << h;
        if (fails[k])
            EXPECT_EQ(CodeOf([&] { table_[1].GetLAIForJulianDay(Log(), memo.DayOfYear(), 1, 1, k + 1, h); }), 152);
        else if (v)
            ExpectSame(*v, 1, 1, k + 1, h, 1, 5, 2004);
    }
    // A start day beyond the year fails the beech wherever it lies.
    start_[1][3] = 400;
    EXPECT_EQ(memo.Find(Log(), 2, 1, 1, 3, 400), nullptr);
    // A start day that is no number becomes one beyond the year.
    start_[1][3] = std::nan("");
    EXPECT_EQ(memo.Find(Log(), 2, 1, 1, 3, 400), nullptr);
    start_[1][3] = 60;
    ASSERT_NE(memo.Find(Log(), 2, 1, 1, 3, 400), nullptr);
    ExpectSame(*memo.Find(Log(), 2, 1, 1, 3, 400), 2, 1, 3, 400, 1, 5, 2004);
}

}  // namespace
