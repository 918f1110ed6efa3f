// The precipitation correction: factors, the grid-level correction and the
// re-fit of the elevation regression.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "meteoint.h"
#include "precicorr.h"
#include "submodel_fixture.h"

namespace {

// T0 = 0, cR = 1.1, sR = 0.05, cS = 1.5, sS = 0.1.
class PrecipitationCorrection : public fixture::SubmodelTest {
protected:
    std::unique_ptr<precicorrclass> Build() {
        WriteControl("[precipitation_correction]\n1\n0\n1.1\n0.05\n1.5\n0.1\n");
        int error = -1;
        auto correction = std::make_unique<precicorrclass>(error, *log, interpolators, names, 0, context);
        EXPECT_EQ(error, 0);
        return correction;
    }
    precicorrclass::Interpolators interpolators = precicorrclass::Interpolators(1);
    std::vector<std::string> names{""};
};

TEST_F(PrecipitationCorrection, GridCellsGetTheFactorOfTheirTemperatureAndWind) {
    Matrix p = AddGrid("precipitation", 10.0);
    Matrix t = AddGrid("temperature", 5.0);
    Matrix u = AddGrid("wind_speed", 2.0);
    t[2][2] = 0;      // at T0: snow
    t[2][3] = 0.001;  // just above: rain
    t[2][4] = -9999;  // nodata temperature, not above T0: snow
    p[1][2] = -9999;  // no value: unchanged
    u[3][1] = 4;
    auto correction = Build();
    EXPECT_TRUE(correction->GridSource());
    correction->CorrectStations();  // the pool grids are no stations: nothing to do
    EXPECT_DOUBLE_EQ(p[2][2], 10.0);
    correction->CorrectGrid();
    EXPECT_DOUBLE_EQ(p[2][2], 10 * (1.5 + 0.1 * 2));
    EXPECT_DOUBLE_EQ(p[2][3], 10 * (1.1 + 0.05 * 2));
    EXPECT_DOUBLE_EQ(p[2][4], 10 * 1.7);
    EXPECT_DOUBLE_EQ(p[3][1], 10 * (1.1 + 0.05 * 4));
    EXPECT_DOUBLE_EQ(p[1][2], -9999.0);
    EXPECT_DOUBLE_EQ(p[1][1], 10.0);  // not an active column
}

TEST_F(PrecipitationCorrection, AbsentVariablesGiveRainAndTheConstants) {
    Matrix p = AddGrid("precipitation", 10.0);
    auto correction = Build();
    EXPECT_DOUBLE_EQ(correction->Factor(-20, 3), 1.1 + 0.05 * 3);  // no temperature: rain
    correction->CorrectGrid();
    EXPECT_DOUBLE_EQ(p[2][2], 11.0);  // no wind either: cR
}

TEST_F(PrecipitationCorrection, SwitchedOffBindsNothing) {
    WriteControl("[precipitation_correction]\n0\n0\n1.1\n0.05\n1.5\n0.1\n");
    int error = -1;
    precicorrclass correction(error, *log, interpolators, names, 0, context);
    EXPECT_EQ(error, 0);  // no "precipitation" grid needed
    correction.CorrectStations();
    correction.CorrectGrid();
}

TEST(PrecipitationRefit, UpperSamplesAreBounded) {
    struct Case {
        double h2, ztop;
        std::size_t count;
        double first, last;
    };
    const std::vector<Case> cases = {
        {2000, 3000, 21, 2000, 4000},      // steps of 100 up to 2·h2
        {1500, 2000, 31, 1500, 3000},      // steps of 50
        {1000, 5000, 11, 1000, 5000},      // ztop above 2·h2: steps of 400
        {2000, 2000.001, 31, 2000, 4000},  // would be 20 million steps of 0.0001
        {2000, 2000, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const std::vector<double> z = UpperSegmentSamples(c.h2, c.ztop);
        ASSERT_EQ(z.size(), c.count) << c.h2 << " " << c.ztop;
        if (z.empty()) continue;
        EXPECT_DOUBLE_EQ(z.front(), c.first);
        EXPECT_NEAR(z.back(), c.last, 1e-9);
    }
    const std::vector<double> z = UpperSegmentSamples(2000, 3000);
    EXPECT_DOUBLE_EQ(z[1], 2100.0);
}

PrecipitationRegression Profile() {
    // Continuous: 7 at 500, -3.25 at 1500.
    PrecipitationRegression s;
    s.h1 = 500, s.h2 = 1500;
    s.a[1] = 10, s.b[1] = -0.006;
    s.a[2] = 12.125, s.b[2] = -0.01025;
    s.a[3] = 2, s.b[3] = -0.0035;
    return s;
}

TEST(PrecipitationRefit, SegmentsAreScaledAndTheMiddleJoinsThem) {
    PrecipitationRegression s = Profile();
    RefitPrecipitationRegression(s, 2000, 9999, [](double) { return 1.1; });
    EXPECT_NEAR(s.a[1], 11, 1e-9);
    EXPECT_NEAR(s.b[1], -0.0066, 1e-12);
    EXPECT_NEAR(s.a[3], 2.2, 1e-9);
    EXPECT_NEAR(s.b[3], -0.00385, 1e-12);
    EXPECT_NEAR(s.a[2], 13.3375, 1e-9);
    EXPECT_NEAR(s.b[2], -0.011275, 1e-12);
    EXPECT_DOUBLE_EQ(s.h2, 1500);
    EXPECT_DOUBLE_EQ(s.h1, 500);

    // Snow below h1 (1.5), rain above (1.1): the lower line 15 - 0.009 z
    // (10.5 at 500), the upper 2.2 - 0.00385 z (-3.575 at 1500); the middle
    // joins them: b2 = (-3.575 - 10.5)/1000, a2 = 15 + (-0.009 - b2)·500.
    s = Profile();
    RefitPrecipitationRegression(s, 2000, 9999, [](double z) { return z <= 500 ? 1.5 : 1.1; });
    EXPECT_NEAR(s.a[1], 15, 1e-9);
    EXPECT_NEAR(s.b[1], -0.009, 1e-12);
    EXPECT_NEAR(s.b[2], -0.014075, 1e-12);
    EXPECT_NEAR(s.a[2], 15 + (-0.009 + 0.014075) * 500, 1e-9);
}

TEST(PrecipitationRefit, SpecialCases) {
    auto twice = [](double) { return 2.0; };
    // h1 <= 0: the middle is fitted from 0 to h2 and h2 moves to where the
    // lines meet: (20 - 16)/(-0.002 + 0.01) = 500.
    PrecipitationRegression s;
    s.h1 = 0, s.h2 = 1000;
    s.a[2] = 10, s.b[2] = -0.005, s.a[3] = 8, s.b[3] = -0.001;
    RefitPrecipitationRegression(s, 2500, 9999, twice);
    EXPECT_NEAR(s.a[2], 20, 1e-9);
    EXPECT_NEAR(s.b[2], -0.01, 1e-12);
    EXPECT_NEAR(s.a[3], 16, 1e-9);
    EXPECT_NEAR(s.h2, 500, 1e-6);

    // Gradients within 0.0001: h2 stays.
    s = PrecipitationRegression{};
    s.h1 = 0, s.h2 = 1000, s.a[2] = 10, s.b[2] = -0.005, s.a[3] = 8, s.b[3] = -0.00505;
    RefitPrecipitationRegression(s, 2500, 9999, twice);
    EXPECT_DOUBLE_EQ(s.h2, 1000);

    // h2 = h1: the middle keeps its own line instead of dividing by zero.
    s = Profile();
    s.h2 = 500;
    RefitPrecipitationRegression(s, 2000, 9999, twice);
    EXPECT_DOUBLE_EQ(s.a[2], 12.125);
    EXPECT_DOUBLE_EQ(s.b[2], -0.01025);

    // No valid regression in this step: nothing changes.
    s = Profile();
    s.a[1] = -10000;
    RefitPrecipitationRegression(s, 2000, 9999, twice);
    EXPECT_DOUBLE_EQ(s.a[3], 2);
    EXPECT_DOUBLE_EQ(s.b[2], -0.01025);

    // b3 = 0 or ztop <= h2: the upper segment is not fitted.
    for (double ztop : {2000.0, 1500.0}) {
        s = Profile();
        if (ztop == 2000.0) s.b[3] = 0;
        RefitPrecipitationRegression(s, ztop, 9999, twice);
        EXPECT_DOUBLE_EQ(s.a[3], 2) << ztop;
        EXPECT_NEAR(s.a[1], 20, 1e-9) << ztop;
    }
}

}  // namespace
