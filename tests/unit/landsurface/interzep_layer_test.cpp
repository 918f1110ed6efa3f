// The interception of one layer in one cell: the capacity from the land-use
// table, the storage filled, spilled and evaporated, and a layer without
// vegetation. Tables of cases worked out by hand, each row with its
// derivation.
#include "interzep_layer.h"

#include <gtest/gtest.h>

namespace {

using interception::Limit;

constexpr double kTight = 1e-12;

TEST(InterceptionLayer, MethodChoosesTheLimitOfTheEvaporation) {
    EXPECT_EQ(interception::LimitOfMethod(1), Limit::Transpiration);
    EXPECT_EQ(interception::LimitOfMethod(11), Limit::Transpiration);
    EXPECT_EQ(interception::LimitOfMethod(2), Limit::InterceptionEvaporation);
    EXPECT_EQ(interception::LimitOfMethod(12), Limit::InterceptionEvaporation);
    EXPECT_EQ(interception::LimitOfMethod(0), Limit::None);
    EXPECT_EQ(interception::LimitOfMethod(3), Limit::None);
}

TEST(InterceptionLayer, CapacityOfTheLandUse) {
    // Table positions 1..3: 0.5 mm per LAI, none (negative), 0 mm per LAI;
    // the entry before position 1 is never read.
    const double table[] = {0.75, 0.5, -1.0, 0.0};
    struct Case {
        const char* row;
        double landuse, leafArea, hMax;
        double perLeafArea, capacity;
    };
    const Case cases[] = {
        {"position 1: 0.5 x LAI 2", 1, 2, 0.4, 0.5, 1.0},
        {"position 2 has none: hMax 0.4 x LAI 2", 2, 2, 0.4, -1.0, 0.8},
        {"position 3, a capacity of 0 is one: 0 x LAI 2", 3, 2, 0.4, 0.0, 0.0},
        {"beyond the table: hMax 0.25 x LAI 4", 4, 4, 0.25, -1.0, 1.0},
        {"position 0 is none of the table: 0.25 x LAI 4", 0, 4, 0.25, -1.0, 1.0},
        {"no whole number: 0.25 x LAI 4", 1.5, 4, 0.25, -1.0, 1.0},
        {"zero leaf area: 0.5 x 0", 1, 0, 0.4, 0.5, 0.0},
    };
    for (const Case& c : cases) {
        const double perLeafArea = interception::CapacityPerLeafAreaMm(c.landuse, table, 3);
        EXPECT_EQ(perLeafArea, c.perLeafArea) << c.row;
        EXPECT_NEAR(interception::CapacityMm(perLeafArea, c.leafArea, c.hMax), c.capacity, kTight) << c.row;
    }
}

TEST(InterceptionLayer, StorageFillsSpillsAndEvaporates) {
    // TF = (1 - c) W; S += c W; TF += max(0, S - C), S <= C;
    // E = min(S, rate), rate = PT (Transpiration) or PI; S -= E;
    // taken = min(PT, E); PT -= taken.
    struct Case {
        const char* row;
        double input, coverage, capacity;
        Limit limit;
        double potInterception, storage, potTranspiration;
        double throughfall, evaporation, taken, storageAfter, potTranspirationAfter;
    };
    const Case cases[] = {
        // TF 0.5 x 2 = 1; S 0 + 1 = 1 < 3; E min(1, 0.4) = 0.4; S 0.6; PT 0.
        {"empty storage, half covered", 2, 0.5, 3, Limit::Transpiration, 9, 0, 0.4, 1, 0.4, 0.4, 0.6, 0},
        // TF 0; S 0.5 + 3 = 3.5 spills 2.5 down to 1; E 0.3; S 0.7.
        {"full storage spills", 3, 1, 1, Limit::Transpiration, 9, 0.5, 0.3, 2.5, 0.3, 0.3, 0.7, 0},
        // TF 0.2 x 1; S 0.1 + 0.8 = 0.9; E min(0.9, PI 0.5) = 0.5; S 0.4;
        // taken min(PT 0.2, 0.5) = 0.2.
        {"limited by PI, more than PT", 1, 0.8, 2, Limit::InterceptionEvaporation, 0.5, 0.1, 0.2, 0.2, 0.5, 0.2, 0.4,
         0},
        // TF 0; S 1 spills 0.5 over the capacity 0.5.
        {"just over the capacity", 1, 1, 0.5, Limit::None, 9, 0, 1, 0.5, 0, 0, 0.5, 1},
        // TF 0.5 x 1; S 0.5; E min(0.5, PI 0.125) = 0.125; S 0.375; PT 1 - 0.125.
        {"limited by PI, less than PT", 1, 0.5, 2, Limit::InterceptionEvaporation, 0.125, 0, 1, 0.5, 0.125, 0.125,
         0.375, 0.875},
        // No precipitation: S 0.25 evaporates whole (rate 1); PT 0.75.
        {"no precipitation, storage below the rate", 0, 1, 2, Limit::Transpiration, 9, 0.25, 1, 0, 0.25, 0.25, 0, 0.75},
        // Zero leaf area, capacity 0: TF 0.4 x 2 = 0.8, S 1.2 spills whole: TF 2.
        {"zero leaf area", 2, 0.6, 0, Limit::Transpiration, 9, 0, 0.5, 2, 0, 0, 0, 0.5},
        // No cover: all the rain passes; the storage 0.5 only evaporates 0.2.
        {"no cover", 2, 0, 1, Limit::Transpiration, 9, 0.5, 0.2, 2, 0.2, 0.2, 0.3, 0},
        // No limit: the storage keeps the water, nothing evaporates.
        {"no evaporation", 1, 1, 5, Limit::None, 9, 0, 1, 0, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        double storage = c.storage, potTranspiration = c.potTranspiration;
        const interception::LayerResult out =
            interception::Layer(c.input, c.coverage, c.capacity, c.limit, c.potInterception, storage, potTranspiration);
        EXPECT_NEAR(out.throughfall, c.throughfall, kTight) << c.row;
        EXPECT_NEAR(out.evaporation, c.evaporation, kTight) << c.row;
        EXPECT_NEAR(out.transpirationTaken, c.taken, kTight) << c.row;
        EXPECT_NEAR(storage, c.storageAfter, kTight) << c.row;
        EXPECT_NEAR(potTranspiration, c.potTranspirationAfter, kTight) << c.row;
    }
}

TEST(InterceptionLayer, LayerWithoutVegetationPassesItsInputAndStorage) {
    double storage = 0.25;
    EXPECT_DOUBLE_EQ(interception::BareLayer(1.5, storage), 1.75);  // 1.5 + 0.25
    EXPECT_EQ(storage, 0.0);
    EXPECT_DOUBLE_EQ(interception::BareLayer(1.5, storage), 1.5);  // nothing left to pass
}

}  // namespace
