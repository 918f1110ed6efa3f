// The radiation correction of one cell: the clear-sky beam, a shadow ray's
// verdict, the angle of incidence on a slope, the beam a lit cell receives,
// the correction factor and the corrected temperature. Tables of cases
// worked out by hand, each row with its derivation.
#include "exposure_kernels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace exposurekernel;

constexpr double kPiHere = 3.14159265358979323846;
constexpr double kDegree = kPiHere / 180.0;

TEST(ExposureKernel, ClearSkyBeam) {
    // 1367 x 0.86^(0.9 / cos z) x hours x day fraction.
    // z = 0: 0.86^0.9 = exp(0.9 x -0.1508229) = 0.8730694; x 1367 = 1193.4854.
    EXPECT_NEAR(ClearSkyBeamWh(0, 1, 1), 1193.4854277, 1e-6);
    // z = 60 degrees, cos 0.5: 0.86^1.8 = 0.7622504; 1367 x 0.7622504 x 0.5
    // h x 0.8 = 416.79809.
    EXPECT_NEAR(ClearSkyBeamWh(60 * kDegree, 0.5, 0.8), 416.7980881, 1e-6);
    EXPECT_EQ(ClearSkyBeamWh(0, 1, 0), 0.0);  // a dark sub-step
}

TEST(ExposureKernel, ShadowRayShadesTheCellsBelowItAndRisesOverTheOthers) {
    struct Case {
        const char* row;
        double height, elevation;
        bool shaded;
        double heightAfter;
    };
    const Case cases[] = {
        {"ray above the cell", 10, 5, true, 10},
        {"cell above the ray lifts it", 5, 10, false, 10},
        {"cell at the ray's height is lit", 5, 5, false, 5},
    };
    for (const Case& c : cases) {
        double height = c.height;
        EXPECT_EQ(RayShades(height, c.elevation), c.shaded) << c.row;
        EXPECT_EQ(height, c.heightAfter) << c.row;
    }
}

TEST(ExposureKernel, IncidenceOnASlope) {
    // cos s cos z + sin s sin z cos(A - a), the sun at z = 60 degrees.
    struct Case {
        const char* row;
        double slope, sunAzimuth, aspect;
        double expected;
    };
    const Case cases[] = {
        {"flat: cos z", 0, 2.0, 1.0, 0.5},
        {"30 degrees towards the sun: cos(60 - 30)", 30 * kDegree, 3.0, 3.0, std::sqrt(3.0) / 2},
        {"30 degrees away from it: cos(60 + 30)", 30 * kDegree, kPiHere, 0.0, 0.0},
        {"30 degrees across it: cos 30 cos 60", 30 * kDegree, kPiHere / 2, 0.0, std::sqrt(3.0) / 4},
        {"60 degrees across it, south: cos 60 cos 60", 60 * kDegree, kPiHere, kPiHere / 2, 0.25},
    };
    const double z = 60 * kDegree;
    for (const Case& c : cases)
        EXPECT_NEAR(
            CosIncidence(std::cos(c.slope), std::sin(c.slope), std::cos(z), std::sin(z), c.sunAzimuth, c.aspect),
            c.expected, 1e-12)
            << c.row;
}

TEST(ExposureKernel, BeamOfALitCell) {
    EXPECT_TRUE(Overcast(0.05));
    EXPECT_FALSE(Overcast(0.1));
    EXPECT_FALSE(Overcast(0.5));
    // min(cos i, limit) x beam; overcast: cos z instead; none for cos i <= 0.
    struct Case {
        const char* row;
        double cosIncidence;
        bool overcast;
        double cosZenith, limit, beam;
        double expected;
    };
    const Case cases[] = {
        {"0.8 x 100", 0.8, false, 0.5, 2.5, 100, 80},
        {"overcast: 0.5 x 100", 0.8, true, 0.5, 2.5, 100, 50},
        {"limited: 0.5 x 100", 0.9, false, 0.1, 0.5, 100, 50},
        {"overcast, limited: 0.5 x 100", 0.9, true, 0.8, 0.5, 100, 50},
        // The step's limit: 5 cos z = 5 x 0.1 = 0.5 below cos i 0.6.
        {"limited at 5 cos z: 0.5 x 100", 0.6, false, 0.1, kLongestCorrection * 0.1, 100, 50},
        {"sun behind the slope", -0.1, false, 0.5, 2.5, 100, 0},
        {"sun behind the slope, overcast", -0.1, true, 0.5, 2.5, 100, 0},
        {"sun along the slope", 0, true, 0.5, 2.5, 100, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(LitCellBeamWh(c.cosIncidence, c.overcast, c.cosZenith, c.limit, c.beam), c.expected) << c.row;
}

TEST(ExposureKernel, CorrectionFactorAndTemperature) {
    EXPECT_DOUBLE_EQ(CorrectionFactor(150, 100), 1.5);
    EXPECT_EQ(CorrectionFactor(150, 0), 0.0);  // no sun

    // T + c s ln f above f = 0.2, T - 1.6094 c s up to it, T without sun.
    struct Case {
        const char* row;
        double t, factor, horizontal, scaling, sunshine;
        double expected;
    };
    const Case cases[] = {
        {"f = e: 10 + 2 x 0.5 x 1", 10, std::exp(1.0), 100, 2, 0.5, 11},
        {"f = e²: 10 + 3 x 0.25 x 2", 10, std::exp(2.0), 100, 3, 0.25, 11.5},
        {"f = 0.5: 10 + 2 x 0.5 x -0.6931472", 10, 0.5, 100, 2, 0.5, 9.306852819440055},
        {"f = 1: unchanged", 10, 1, 100, 2, 0.5, 10},
        {"f = 0.22 just above the floor: 10 + 2 x 0.5 x -1.5141277", 10, 0.22, 100, 2, 0.5, 8.485872267370224},
        {"f = 0.2: 10 - 1.6094 x 2 x 0.5", 10, 0.2, 100, 2, 0.5, 8.3906},
        {"f = 0.1: 10 - 1.6094 x 3 x 0.25", 10, 0.1, 100, 3, 0.25, 8.79295},
        {"no sun: unchanged", 10, 0, 0, 2, 0.5, 10},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CorrectedTemperature(c.t, c.factor, c.horizontal, c.scaling, c.sunshine), c.expected, 1e-12)
            << c.row;
}

}  // namespace
