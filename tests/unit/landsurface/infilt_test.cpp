// The infiltration in front of the soil model: Green-Ampt with a ponding
// time per cell, the saturation flag, the macropore share, its grids and
// the hand-over of the excess to the soil step.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "soil_fixture.h"

using soilfixture::Parameters;

namespace {

// Green-Ampt capacity of the Part's closed form, written out by hand.
double Capacity(double x, double y, double S) { return y / 2 + std::sqrt(y * y / 4 + (2 * S + x) * y + x * x); }

TEST(InfiltrationCell, GreenAmptWithPondingTime) {
    struct Case {
        const char* what;
        double P, K, S, fm;
        bool pondedBefore;
        double excess, enters;
        bool ponded;
    };
    // S = 74.2188 mm, K = 0.5, P = 10: t_p = (S/P)/(P/K - 1) = 0.390625
    const double tp = (74.2188 / 10) / (10 / 0.5 - 1);
    const double F1 = Capacity(10 * tp, 0.5 * (1 - tp), 74.2188);
    // ponded since an earlier step: x = 0, y = K
    const double F2 = 0.25 + std::sqrt(0.0625 + 2 * 74.2188 * 0.5);
    const Case cases[] = {
        {"ponding within the step", 10, 0.5, 74.2188, 0, false, 10 - F1, F1, true},
        {"ponded before", 10, 0.5, 74.2188, 0, true, 10 - F2, F2, true},
        // P = 2, K = 1, S = 2: t_p is exactly 1, x = P, y = 0, F = P
        {"ponding time of one step", 2, 1, 2, 0, false, 0, 2, true},
        {"ponding time beyond the step", 2, 1, 2.5, 0, false, 0, 2, false},
        {"all excess through macropores", 10, 0.5, 74.2188, 1, false, 0, 10, true},
        {"a quarter through macropores", 10, 0.5, 74.2188, 0.25, false, 0.75 * (10 - F1), F1 + 0.25 * (10 - F1), true},
    };
    for (const Case& c : cases) {
        double P = c.P;
        bool ponded = c.pondedBefore;
        const double excess = infiltrationsmodellklasse::CellExcess(P, c.K, c.S, c.fm, ponded);
        EXPECT_NEAR(excess, c.excess, 1e-12) << c.what;
        EXPECT_NEAR(P, c.enters, 1e-12) << c.what;
        EXPECT_EQ(ponded, c.ponded) << c.what;
    }
    // the closed form, not the exact Green-Ampt (about 1.985)
    EXPECT_NEAR(10 - F1, 1.9928, 1e-4);
}

class Infiltration : public soilfixture::SoilTest {
protected:
    void SetUp() override {
        SoilTest::SetUp();
        fillable = AddGrid("fillable_porosity", -1.0);
        // fp = phi + (1 - SB) nFK 0.001 / RD = 0.1 + 0.5 * 100 * 0.001 / 1 = 0.15
        soils[1].suction = 74.2188 / 0.15;
    }
    static std::string Section(int infiltrationSwitch, double macropores, double dt = 60) {
        return "[infiltration_model]\n" + std::to_string(infiltrationSwitch) + "\n" + std::to_string(dt) +
               "\ninfex.asc\n0\ninfex.stat 2001\nsat.asc\n0\n" + std::to_string(macropores) + "\n";
    }
    static std::string WithSection(const std::string& section, double soilDt = 60) {
        std::string text = Control("1 2", {Parameters{}, Parameters{}}, 1, soilDt);
        const std::size_t at = text.find("[infiltration_model]");
        return text.substr(0, at) + section;
    }
    Matrix fillable = nullptr;
};

TEST_F(Infiltration, ExcessReachesTheDirectFlowAndTheFlagCarriesThePonding) {
    auto& soil = Build(WithSection(Section(1, 0)));
    ASSERT_EQ(soil.InfiltrationSwitch(), 1);
    // K is in mm per step after the set-up's conversion
    conductivity[2][2] = 0.5;
    precipitation[2][2] = 10;
    precipitation[2][1] = 3;  // below K = 3.6 mm: no excess
    Step(1);
    const double tp = (74.2188 / 10) / (10 / 0.5 - 1);
    const double F = Capacity(10 * tp, 0.5 * (1 - tp), 74.2188);
    Matrix excess = Grid("infiltration_excess");
    Matrix flag = Grid("infiltration_saturation");
    EXPECT_NEAR(fillable[2][2], 0.15, 1e-12);
    EXPECT_NEAR(excess[2][2], 10 - F, 1e-9);
    EXPECT_EQ(flag[2][2], 1);
    EXPECT_NEAR(precipitation[2][2], F, 1e-9);  // the input is reduced in place
    EXPECT_EQ(excess[2][1], 0);
    EXPECT_EQ(flag[2][1], 0);
    EXPECT_EQ(precipitation[2][1], 3);
    // SB takes all of F (Pgrenz 1000): the only direct flow is the excess
    EXPECT_NEAR(Grid("directflow")[2][2], 10 - F, 1e-9);
    EXPECT_EQ(excess[1][1], -9999);  // no soil zone
    // the table: mean excess of the 7 cells of sub-basin 1, none in sub-basin 2
    soil.FlushStatistics();
    {
        std::ifstream in(dir / "infex.stat");
        std::string line;
        for (int k = 0; k < 4; ++k) std::getline(in, line);
        std::istringstream row(line);
        std::vector<double> values;
        for (double v; row >> v;) values.push_back(v);
        ASSERT_EQ(values.size(), 4u + 2 + 1) << line;
        EXPECT_NEAR(values[4], (10 - F) / 7, 6e-6);
        EXPECT_EQ(values[5], 0);
    }

    // Second step: ponded, so x = 0 and y = K, with the fillable porosity of
    // the state the first step left.
    const double sd = Grid("saturation_deficite")[2][2];
    const double suz = Grid("unsaturated_zone_storage")[2][2];
    const double fp = (1 - suz / sd) * 0.1 + (1 - soilStorage[2][2]) * 100 * 0.001 / 1;
    precipitation[2][2] = 10;
    Step(2);
    const double S = fp * soils[1].suction;
    EXPECT_NEAR(fillable[2][2], fp, 1e-12);
    EXPECT_NEAR(excess[2][2], 10 - Capacity(0, 0.5, S), 1e-9);
    EXPECT_EQ(flag[2][2], 1);

    // A step whose input does not exceed K ends the ponding.
    precipitation[2][2] = 0.5;
    Step(3);
    EXPECT_EQ(excess[2][2], 0);
    EXPECT_EQ(flag[2][2], 0);
}

TEST_F(Infiltration, GlacierCellsEmptyPoresAndImpermeableGroundTakeNoExcess) {
    Matrix ice = AddGrid("ice_firn", -9999.0);
    ice[2][2] = 1;
    Build(WithSection(Section(1, 0)));
    for (int c = 1; c <= 4; ++c) {
        conductivity[2][c] = 0.5;
        precipitation[2][c] = 10;
    }
    // Sealed ground: no excess, whatever the input.
    conductivity[2][1] = 0;
    soilStorage[2][3] = 1;                                                       // no free soil storage
    Grid("unsaturated_zone_storage")[2][3] = Grid("saturation_deficite")[2][3];  // and a full drainage zone
    Step(1);
    Matrix excess = Grid("infiltration_excess");
    EXPECT_EQ(excess[2][2], 0);
    EXPECT_EQ(Grid("infiltration_saturation")[2][2], 0);
    EXPECT_EQ(fillable[2][2], -1.0);  // a glacier cell keeps its value
    EXPECT_EQ(excess[2][3], 0);
    EXPECT_EQ(fillable[2][3], 0);
    EXPECT_GT(excess[2][4], 0);
    EXPECT_EQ(excess[2][1], 0);
    EXPECT_EQ(Grid("infiltration_saturation")[2][1], 0);
    EXPECT_TRUE(std::isfinite(Grid("directflow")[2][1]));
    EXPECT_TRUE(std::isfinite(Grid("saturation_deficite")[2][1]));
}

TEST_F(Infiltration, SwitchTwoSetsUpButComputesNothing) {
    auto& soil = Build(WithSection(Section(2, 0)));
    ASSERT_NE(soil.InfiltrationExcess(), nullptr);
    conductivity[2][2] = 0.5;
    precipitation[2][2] = 10;
    Step(1);
    EXPECT_EQ(precipitation[2][2], 10);
    EXPECT_EQ(soil.InfiltrationExcess()[2][2], 0);
    EXPECT_EQ(fillable[2][2], -1.0);
}

TEST_F(Infiltration, IntervalOtherThanTheSoilModelsIsFatal) {
    EXPECT_EQ(BuildCode(WithSection(Section(1, 0, 30))), 17);
    EXPECT_TRUE(
        Logged("the time interval of [infiltration_model] (30 minutes) differs from the time interval of "
               "[soil_model] (60 minutes)"))
        << Console();
    TearDown();
    SetUp();
    // switched off, its interval is not used
    std::string text = Control("1 2", {Parameters{}, Parameters{}});
    const std::string from = "[infiltration_model]\n0\n60";
    text.replace(text.find(from), from.size(), "[infiltration_model]\n0\n30");
    EXPECT_EQ(BuildCode(text), 0);
    EXPECT_EQ(model->TimeStepMinutes(), 60);
}

TEST_F(Infiltration, MissingFillablePorosityIsFatal) {
    pool[pool.FirstFreeIndex() - 1].internalName = "not_the_porosity";
    // fillable_porosity is the last grid the fixture added
    EXPECT_EQ(BuildCode(WithSection(Section(1, 0))), 33);
    EXPECT_TRUE(Logged("fillable_porosity")) << Console();
}

}  // namespace
