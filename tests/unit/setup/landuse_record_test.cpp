/*
 * Checks a land-use class record by parsing short table entries from text and asking the resulting
 * record for values on chosen days. A helper writes the entry, the fixture parses it and supplies
 * the log, and the tests compare the answers with values worked out by hand. Static entries need
 * nothing more, whereas the phenology tests first attach per-cell grids, which the record then
 * reads while it evaluates. Failures are observed through the code that CodeOf returns and through
 * the entries left in the log.
 */
#include <cmath>
#include <string>
#include <vector>

#include "landuse_record.h"
#include "table_test_support.h"

namespace {

// An entry of the key format with n fixpoints; every row but the albedo
// repeats one value, `extra` adds keys.
std::string Entry(const std::string& method, const std::string& julDays, const std::string& albedo,
                  const std::string& extra = "") {
    // The days are counted by splitting at whitespace, so n matches the JulDays row whatever the
    // spacing. The albedo text is inserted as given, so the caller must supply n values there.
    std::istringstream days(julDays);
    int n = 0;
    for (std::string d; days >> d;) ++n;
    auto row = [n](const char* v) {
        std::string s;
        for (int i = 0; i < n; ++i) s += std::string(i ? " " : "") + v;
        return s;
    };
    // `extra` lands just before the closing brace, so each key in it has to bring its own
    // semicolon.
    return "5 testclass { method = " + method + "; RootDist = 1; TReduWet = 0.9; HReduDry = 3; JulDays = " + julDays +
           "; Albedo = " + albedo + "; rsc = " + row("80") + "; LAI = " + row("2") + "; Z0 = " + row("0.05") +
           "; VCF = " + row("0.5") + "; RootDepth = " + row("0.3") + "; AltDep = " + row("0") + "; " + extra + " }\n";
}

const std::string kPhenologyKeys =
    "F* = 200; DP1_t1_dorm = 30; DP1_T_Bf = 5; JDReset_TStart = 300; maxStartJDforDP1 = 120;";

class LanduseRecord : public TableTest {
protected:
    // The method is given twice, in the entry text and as an argument, and the tests here pass the
    // same name in both places.
    landuseclass Parse(const std::string& entry, const std::string& method) {
        landuseclass r;
        r.ParseTableEntry(Log(), entry, method);
        return r;
    }
};

TEST_F(LanduseRecord, DayOfYearFollowsTheGregorianCalendar) {
    const landuseclass r;
    struct Case {
        int day, month, year, expected;
    };
    // 1 March is 31 + 29 + 1 = 61 in 2000 and 2024 but 60 in 1900, a century year not divisible by
    // 400. Day and month are not checked on their own: 32 December 2023 gives 334 + 32 = 366,
    // month 13 counts like December, and day 0 of January gives 0.
    const Case cases[] = {
        {1, 3, 2000, 61},    {1, 3, 1900, 60},   {1, 3, 2024, 61}, {31, 12, 2023, 365},
        {32, 12, 2023, 366}, {1, 13, 2023, 335}, {1, 1, 2023, 1},  {0, 1, 2023, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(r.DayOfYear(c.day, c.month, c.year), c.expected) << c.day << "." << c.month;
    // In a leap year the same date gives 335 + 32 = 367, one past the largest result accepted.
    EXPECT_EQ(CodeOf([&] { r.DayOfYear(32, 12, 2024); }), 150);
    EXPECT_EQ(CodeOf([&] { r.DayOfYear(-1, 1, 2023); }), 150);
    EXPECT_TRUE(Entries().empty());  // the code travels without an entry of its own
}

TEST_F(LanduseRecord, InterpolateLinearKeepsTheLowerValueOnAnEmptyInterval) {
    EXPECT_DOUBLE_EQ(InterpolateLinear(10, 1, 20, 3, 15), 2.0);
    // Both ends lie on day 10, so the slope would divide by zero; the first value is returned
    // instead.
    EXPECT_DOUBLE_EQ(InterpolateLinear(10, 1, 10, 3, 15), 1.0);
}

TEST_F(LanduseRecord, NFactorOverTheYear) {
    const landuseclass r =
        Parse(Entry("VariableDayCount", "100 200 300", "0.2 0.2 0.2", "n-factor = 0.5 1.0 0.7;"), "VariableDayCount");
    // Day 150 is halfway from 0.5 to 1.0.
    EXPECT_NEAR(r.GetNFactorForJulianDay(Log(), 150, 1, 1), 0.75, 1e-12);
    EXPECT_NEAR(r.GetNFactorForJulianDay(Log(), 300, 1, 1), 0.7, 1e-12);
    // The interval runs from day 300 to day 100 of the next year, that is 466: 0.7 - 0.2 x 50 /
    // 166 = 0.63976. The wider tolerance allows for the five decimals of the expected value.
    EXPECT_NEAR(r.GetNFactorForJulianDay(Log(), 350, 1, 1), 0.63976, 5e-6);
    EXPECT_NEAR(r.GetNFactorForJulianDay(Log(), 100, 1, 1), 0.5, 1e-12);
    // Seen from the new year, day 300 lies at -66, so day 50 is 116 of 166 days along: 0.7 - 0.2 x
    // 116 / 166 = 0.56024.
    EXPECT_NEAR(r.GetNFactorForJulianDay(Log(), 50, 1, 1), 0.56024, 5e-6);
    // 16 December 2023 is day 350.
    EXPECT_NEAR(r.GetNFactor(Log(), 16, 12, 2023, 1, 1), 0.63976, 5e-6);

    const landuseclass single = Parse(Entry("VariableDayCount", "180", "0.2", "n-factor = 0.8;"), "VariableDayCount");
    // A single fixpoint is its own neighbour on both sides, so its value holds all year.
    for (int d : {1, 90, 180, 181, 366}) EXPECT_DOUBLE_EQ(single.GetNFactorForJulianDay(Log(), d, 1, 1), 0.8) << d;

    // Without the key every fixpoint says "not given".
    const landuseclass none = Parse(Entry("VariableDayCount", "100 200", "0.2 0.2"), "VariableDayCount");
    EXPECT_DOUBLE_EQ(none.GetNFactorForJulianDay(Log(), 150, 1, 1), -1.0);
}

TEST_F(LanduseRecord, AlbedoBetweenSampleDaysAndAcrossTheNewYear) {
    const landuseclass meadow =
        Parse(Entry("VariableDayCount", "1 120 240 366", "0.2 0.25 0.25 0.2"), "VariableDayCount");
    EXPECT_DOUBLE_EQ(meadow.GetAlbedoForJulianDay(Log(), 1, 1, 1, 1, 400.0), 0.2);
    EXPECT_DOUBLE_EQ(meadow.GetAlbedoForJulianDay(Log(), 120, 1, 1, 1, 400.0), 0.25);
    // Each value is weighted by the distance to the other fixpoint: 120 - 60 = 60 for 0.2 and 60 -
    // 1 = 59 for 0.25.
    EXPECT_NEAR(meadow.GetAlbedoForJulianDay(Log(), 60, 1, 1, 1, 400.0), (0.2 * 60 + 0.25 * 59) / 119, 1e-12);
    EXPECT_NEAR(meadow.GetAlbedoForJulianDay(Log(), 300, 1, 1, 1, 400.0), (0.25 * 66 + 0.2 * 60) / 126, 1e-12);
    // 1 March 2001 is day 60.
    EXPECT_DOUBLE_EQ(meadow.GetAlbedo(Log(), 1, 3, 2001, 1, 1, 1, 400.0),
                     meadow.GetAlbedoForJulianDay(Log(), 60, 1, 1, 1, 400.0));

    // The year closes through the interval from the last fixpoint of the year
    // before (-66) to the first one, without a jump.
    const landuseclass two = Parse(Entry("VariableDayCount", "100 300", "1 3"), "VariableDayCount");
    // Day 350 becomes -16, which is 50 days after -66 and 116 before 100: (3 x 116 + 1 x 50) /
    // 166.
    EXPECT_NEAR(two.GetAlbedoForJulianDay(Log(), 350, 1, 1, 1, 400.0), 398.0 / 166, 1e-12);
    // Day 366 counts as day 0 here, so day 1 follows it with the same step of 2 / 166 as between
    // other neighbouring days.
    EXPECT_NEAR(two.GetAlbedoForJulianDay(Log(), 366, 1, 1, 1, 400.0), 366.0 / 166, 1e-12);
    EXPECT_NEAR(two.GetAlbedoForJulianDay(Log(), 1, 1, 1, 1, 400.0), 364.0 / 166, 1e-12);
    EXPECT_DOUBLE_EQ(two.GetAlbedoForJulianDay(Log(), 200, 1, 1, 1, 400.0), 2.0);

    // Two fixpoints on one day: the earlier one's value holds on that day.
    const landuseclass same = Parse(Entry("VariableDayCount", "100 100 300", "1 5 3"), "VariableDayCount");
    EXPECT_DOUBLE_EQ(same.GetAlbedoForJulianDay(Log(), 100, 1, 1, 1, 400.0), 1.0);
}

TEST_F(LanduseRecord, AltitudeShiftsTheFixpointDays) {
    const std::string entry =
        "5 alp { method = VariableDayCount; RootDist = 1; TReduWet = 0.9; HReduDry = 3; "
        "JulDays = 100 300; Albedo = 1 3; rsc = 1 1; LAI = 1 1; Z0 = 1 1; VCF = 1 1; "
        "RootDepth = 1 1; AltDep = 0.01 0; }";
    const landuseclass r = Parse(entry, "VariableDayCount");
    EXPECT_DOUBLE_EQ(r.GetAlbedoForJulianDay(Log(), 100, 1, 1, 1, 400.0), 1.0);
    EXPECT_DOUBLE_EQ(r.GetAlbedoForJulianDay(Log(), 110, 1, 1, 1, 1400.0), 1.0);  // 10 days later
    // Fixpoint 1 moves by 0.01 x (1400 - 400) = 10 days to 110 while fixpoint 2 stays at 300, so
    // 205 is the midpoint.
    EXPECT_DOUBLE_EQ(r.GetAlbedoForJulianDay(Log(), 205, 1, 1, 1, 1400.0), 2.0);
    // Rounding down to -1 would put the fixpoint on day 99 and lift the value slightly above 1.
    EXPECT_DOUBLE_EQ(r.GetAlbedoForJulianDay(Log(), 100, 1, 1, 1, 350.0), 1.0);  // -0.5 days truncate to 0
    std::vector<int> days;
    r.ComputeEffectiveFixpoints(Log(), -1, 1400.0, days);
    // Element 0 holds the last fixpoint of the year before, 300 - 366 = -66, so the fixpoints
    // themselves are indexed from 1.
    EXPECT_EQ(days, (std::vector<int>{-66, 110, 300}));

    const std::string far =
        "5 alp { method = VariableDayCount; RootDist = 1; TReduWet = 0.9; HReduDry = 3; "
        "JulDays = 100 300; Albedo = 1 3; rsc = 1 1; LAI = 1 1; Z0 = 1 1; VCF = 1 1; "
        "RootDepth = 1 1; AltDep = 1 0; }";
    const landuseclass bad = Parse(far, "VariableDayCount");
    // One day per metre over 1000 m moves fixpoint 1 to 100 + 1000 = 1100, which ends in an error
    // and is not clamped to the year.
    EXPECT_EQ(CodeOf([&] { bad.GetAlbedoForJulianDay(Log(), 150, 1, 1, 1, 1400.0); }), 152);
    const std::vector<std::string> fatals = Fatals();
    // This has to be an ASSERT, because fatals[0] is read next and must exist.
    ASSERT_EQ(fatals.size(), 1u);
    EXPECT_EQ(fatals[0],
              ";--ERROR--;altitude correction resulted in a Julian day of 1100 for fix point 1 "
              "(JD should be between 1 and 366)");
}

TEST_F(LanduseRecord, PhenologyStartPlacesTheDynamicFixpoint) {
    landuseclass r =
        Parse(Entry("DynamicPhenology_1", "1 -1 30 366", "0.1 0.2 0.4 0.1", kPhenologyKeys), "DynamicPhenology_1");
    // The -1 in JulDays marks fixpoint 2 as the one set by the start day. The 30 after it is an
    // offset from that start, not a calendar day.
    ASSERT_EQ(r.GetDynamicFixpointIndex(), 2);
    // Start day not known: the value stays at the fixpoint before it.
    EXPECT_DOUBLE_EQ(r.GetAlbedoForJulianDay(Log(), 50, 1, 1, 1, 400.0), 0.1);
    EXPECT_DOUBLE_EQ(r.GetAlbedoForJulianDay(Log(), 200, 1, 1, 1, 400.0), 0.1);

    // The grids are indexed from 1 in each dimension, so element 0 is padding and the start day of
    // layer 1, cell (1, 1) is 100.
    double start[2] = {0, 100.0};
    double* rows[2] = {nullptr, start};
    Matrix layers[2] = {nullptr, rows};
    r.SetCellStartDayGrid(layers);
    EXPECT_DOUBLE_EQ(r.GetAlbedoForJulianDay(Log(), 50, 1, 1, 1, 400.0), 0.1);
    // With start day 100, fixpoint 3 falls on day 130, and 115 is halfway from 0.2 to 0.4. Day 50
    // above lies before the start and keeps 0.1 without moving towards 0.2.
    EXPECT_NEAR(r.GetAlbedoForJulianDay(Log(), 115, 1, 1, 1, 400.0), 0.3, 1e-12);
    EXPECT_NEAR(r.GetAlbedoForJulianDay(Log(), 200, 1, 1, 1, 400.0), (0.4 * 166 + 0.1 * 70) / 236, 1e-12);
}

TEST_F(LanduseRecord, ForcingDrivenFixpointFollowsTheForcingSum) {
    landuseclass r = Parse(Entry("DynamicPhenology_3", "1 100 366", "0.1 0.5 0.2",
                                 "ForcingThreshold = 0 50 0; DP1_t1_dorm = 30; DP1_T_Bf = 5; JDReset_TStart = 300; "
                                 "maxStartJDforDP1 = 120;"),
                           "DynamicPhenology_3");
    // Elements 1 to 3 are the days of the three fixpoints; -1 says that the cell has not reached
    // fixpoint 2 yet.
    double p[4] = {10, 1, -1, 366};  // level 0: forcing of the last reached fixpoint
    double* cells[2] = {nullptr, p};
    double** stackRows[2] = {nullptr, cells};
    Matrix3d tables[2] = {nullptr, stackRows};
    double forcing[2] = {0, 30.0};
    double* forcingRows[2] = {nullptr, forcing};
    Matrix forcingLayers[2] = {nullptr, forcingRows};
    r.SetCellFixpointDayTables(tables, 3);
    r.SetCellForcingSumGrid(forcingLayers);
    // The share of the way is taken from the forcing, not the day: (30 - 10) / (50 - 10) = 0.5,
    // hence 0.1 + 0.5 x 0.4 = 0.3.
    EXPECT_NEAR(r.GetAlbedoForJulianDay(Log(), 60, 1, 1, 1, 400.0), 0.3, 1e-12);
    // Changing the array is enough because the record reads the caller's storage, so these arrays
    // must outlive the evaluations.
    forcing[1] = 10.0;
    EXPECT_DOUBLE_EQ(r.GetAlbedoForJulianDay(Log(), 60, 1, 1, 1, 400.0), 0.1);
    forcing[1] = 50.0;
    EXPECT_DOUBLE_EQ(r.GetAlbedoForJulianDay(Log(), 60, 1, 1, 1, 400.0), 0.5);
    // Once the cell has its day the value follows the days again.
    p[2] = 100;
    EXPECT_NEAR(r.GetAlbedoForJulianDay(Log(), 200, 1, 1, 1, 400.0), (0.5 * 166 + 0.2 * 100) / 266, 1e-12);
}

TEST_F(LanduseRecord, ElementAccessorsTestTheirRange) {
    const landuseclass r = Parse(Entry("DynamicPhenology_2", "1 120 240 366", "0.2 0.25 0.25 0.2",
                                       kPhenologyKeys + " DP2_t0_dorm = 1; DP2_t1_dorm = 2; DP2_T_Bf = 3; "
                                                        "DP2_T_Bc = 4; DP2_Par_a = 5; DP2_Par_b = 6; "
                                                        "DP2_Offset_1 = -2; DP2_Offset_2 = 10;"),
                                 "DynamicPhenology_2");
    EXPECT_EQ(r.GetJulDay(4), 366);
    EXPECT_EQ(r.GetJulDay(5), -1);
    // There are four fixpoints, so index 5 is out of range and gives -1, whereas index 0 is
    // accepted and gives 0.
    EXPECT_EQ(r.GetJulDay(0), 0);
    EXPECT_EQ(r.GetJulDay(-1), -1);
    EXPECT_DOUBLE_EQ(r.GetAltDep(5), 0.0);
    EXPECT_DOUBLE_EQ(r.GetForcingThreshold(1), -1.0);  // method 4 has no forcing thresholds
    EXPECT_DOUBLE_EQ(r.GetDP2_Offset_1(), -2.0);
    EXPECT_DOUBLE_EQ(r.GetDP2_Offset_2(), 10.0);
    EXPECT_EQ(r.GetDP2_t1_dorm(), 2);
    EXPECT_DOUBLE_EQ(r.GetDP2_Par_b(), 6.0);
}

TEST_F(LanduseRecord, DayOfYearStateOfThePhenologyStart) {
    landuseclass r =
        Parse(Entry("DynamicPhenology_1", "1 -1 30 366", "0.1 0.2 0.4 0.1", kPhenologyKeys), "DynamicPhenology_1");
    EXPECT_EQ(r.GetUpdatedFlag(), 0);
    // The returned day and the stored state differ up to the latest start: the call answers 120
    // while the state stays at -1.
    EXPECT_EQ(r.DayOfYearState(1, 3, 2001), 120);  // day 60: before the latest start
    EXPECT_EQ(r.GetVegetationDayState(), -1);
    EXPECT_EQ(r.GetUpdatedFlag(), 1);
    EXPECT_EQ(r.DayOfYearState(19, 7, 2001), 90);  // day 200: latest start less the days after it
    EXPECT_EQ(r.GetVegetationDayState(), 90);
}

TEST_F(LanduseRecord, DayOfYearStateAtTheLatestStart) {
    landuseclass r =
        Parse(Entry("DynamicPhenology_1", "1 -1 30 366", "0.1 0.2 0.4 0.1", kPhenologyKeys), "DynamicPhenology_1");
    // 30 April 2001 is day 120 (31 + 28 + 31 + 30), the latest start itself;
    // the day after it is the first one past the start: 120 - 30.
    EXPECT_EQ(r.DayOfYearState(30, 4, 2001), 120);
    EXPECT_EQ(r.GetVegetationDayState(), -1);
    // Day 121 gives the same 90 as day 200 in the test before, so the result does not depend on
    // how far past the start the date is.
    EXPECT_EQ(r.DayOfYearState(1, 5, 2001), 90);
    EXPECT_EQ(r.GetVegetationDayState(), 90);
}

TEST_F(LanduseRecord, InternalParameterSwitches) {
    landuseclass r;
    EXPECT_EQ(r.GetInternalParameterMask(), 255);
    EXPECT_NE(r.UsesInternalParameter(128), 0);
    // 127 is 255 without the bit of value 128, so that parameter is switched off and the lower
    // ones stay on.
    r.SetInternalParameterMask(127);
    EXPECT_EQ(r.UsesInternalParameter(128), 0);
    EXPECT_NE(r.UsesInternalParameter(1), 0);
    r.SetUpdatedFlag(0x101);
    // Of 0x101 (257) the flag keeps 1; the bit of value 256 is dropped.
    EXPECT_EQ(r.GetUpdatedFlag(), 1);
}

TEST(LanduseLayer, AtOrBelowNodataIsEmpty) {
    EXPECT_TRUE(IsEmptyLanduseLayer(-9999.0, -9999.0));
    // The test is a comparison and not an equality, so values below the nodata value count as
    // empty too.
    EXPECT_TRUE(IsEmptyLanduseLayer(-10000.0, -9999.0));
    EXPECT_FALSE(IsEmptyLanduseLayer(-9998.0, -9999.0));
    EXPECT_FALSE(IsEmptyLanduseLayer(1.0, -9999.0));
}

}  // namespace
