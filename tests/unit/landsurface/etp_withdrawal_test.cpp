// How snow evaporation and real evapotranspiration take water from one
// cell: demands served from stores, the transpiration from the soil reduced
// when it is dry, the pond of a lake cell, the soil evaporation and the
// cell's total. Tables of cases worked out by hand, each row with its
// derivation.
#include "etp_withdrawal.h"

#include <gtest/gtest.h>

namespace {

constexpr double kTight = 1e-12;

TEST(EtpWithdrawal, DemandIsServedAsFarAsTheStoreReaches) {
    struct Case {
        const char* row;
        double demand, store, into;
        double demandAfter, storeAfter, intoAfter;
    };
    const Case cases[] = {
        {"store reaches: 0.1 + 0.3, 1 - 0.3", 0.3, 1, 0.1, 0, 0.7, 0.4},
        {"store too small: 2 - 0.5 left", 2, 0.5, 0, 1.5, 0, 0.5},
        {"store just reaches", 0.5, 0.5, 0.25, 0, 0, 0.75},
        {"store just short: 0.05 left", 0.55, 0.5, 0, 0.05, 0, 0.5},
        {"empty store", 0.5, 0, 0, 0.5, 0, 0},
    };
    for (const Case& c : cases) {
        double demand = c.demand, store = c.store, into = c.into;
        etpwithdrawal::Serve(demand, store, into);
        EXPECT_NEAR(demand, c.demandAfter, kTight) << c.row;
        EXPECT_NEAR(store, c.storeAfter, kTight) << c.row;
        EXPECT_NEAR(into, c.intoAfter, kTight) << c.row;

        // The glacier part serves a copy: the demand stays for the open part.
        double copy = c.demand;
        store = c.store, into = c.into;
        etpwithdrawal::ServeCopy(copy, store, into);
        EXPECT_EQ(copy, c.demand) << c.row;
        EXPECT_NEAR(store, c.storeAfter, kTight) << c.row;
        EXPECT_NEAR(into, c.intoAfter, kTight) << c.row;
    }
}

TEST(EtpWithdrawal, TranspirationFromTheSoilFallsOffBelowSixTenths) {
    // taken = demand r / 0.6 for r < 0.6, else demand; SB -= taken / nFK;
    // below 0 the soil gives what it had: taken += SB nFK, SB = 0.
    struct Case {
        const char* row;
        double demand, moisture, nfk, sb;
        double taken, sbAfter;
    };
    const Case cases[] = {
        {"dry: 1 x 0.3 / 0.6 = 0.5; 0.3 - 0.5 / 100", 1, 0.3, 100, 0.3, 0.5, 0.295},
        {"moist: 1; 0.8 - 1 / 100", 1, 0.8, 100, 0.8, 1, 0.79},
        {"just below the limit: 1 x 0.54 / 0.6 = 0.9; 0.54 - 0.9 / 100", 1, 0.54, 100, 0.54, 0.9, 0.531},
        {"at the limit 0.6: the whole demand", 1, 0.6, 100, 0.6, 1, 0.59},
        // The reduction takes r, the withdrawal the storage: 1.2 x 0.3 / 0.6
        // = 0.6; 0.2 - 0.6 / 50 = 0.188.
        {"reduction by the moisture at the start", 1.2, 0.3, 50, 0.2, 0.6, 0.188},
        // 5 from 0.5 x nFK 2 = 1 mm: SB 0.5 - 2.5 = -2, taken 5 - 4 = 1.
        {"emptied storage", 5, 1, 2, 0.5, 1, 0},
        {"empty storage gives nothing", 1, 1, 100, 0, 0, 0},
    };
    for (const Case& c : cases) {
        double sb = c.sb;
        EXPECT_NEAR(etpwithdrawal::FromSoil(c.demand, c.moisture, c.nfk, sb), c.taken, kTight) << c.row;
        EXPECT_NEAR(sb, c.sbAfter, kTight) << c.row;
    }
}

TEST(EtpWithdrawal, SnowEvaporationOfTheCellParts) {
    for (int method : {5, 6, 7, 11}) EXPECT_TRUE(etpwithdrawal::SnowModelEvaporates(method)) << method;
    for (int method : {0, 1, 4, 8, 10, 12}) EXPECT_FALSE(etpwithdrawal::SnowModelEvaporates(method)) << method;

    EXPECT_EQ(etpwithdrawal::GlacierShare(-0.5), 0.0);
    EXPECT_EQ(etpwithdrawal::GlacierShare(0.25), 0.25);
    EXPECT_EQ(etpwithdrawal::GlacierShare(1.5), 1.0);

    EXPECT_TRUE(etpwithdrawal::GlacierPartEvaporates(0.25, 2));
    EXPECT_FALSE(etpwithdrawal::GlacierPartEvaporates(0, 2));         // no glacier
    EXPECT_FALSE(etpwithdrawal::GlacierPartEvaporates(0.25, 0));      // no snow on it
    EXPECT_FALSE(etpwithdrawal::GlacierPartEvaporates(0.25, -9999));  // nodata

    EXPECT_TRUE(etpwithdrawal::OpenPartEvaporates(0.25, 2));
    EXPECT_TRUE(etpwithdrawal::OpenPartEvaporates(0, 2));
    EXPECT_FALSE(etpwithdrawal::OpenPartEvaporates(1, 2));     // all glacier
    EXPECT_FALSE(etpwithdrawal::OpenPartEvaporates(0.25, 0));  // no snow
}

TEST(EtpWithdrawal, LayerTranspirationFromThePondOrTheSoil) {
    EXPECT_EQ(etpwithdrawal::ReducingMoisture(0.4, 100), 0.4);
    EXPECT_EQ(etpwithdrawal::ReducingMoisture(0.4, 0), 1.0);  // no soil: not reduced
    EXPECT_TRUE(etpwithdrawal::Ponded(true, 1.5));
    EXPECT_FALSE(etpwithdrawal::Ponded(true, 1.0));  // above 1 mm only
    EXPECT_FALSE(etpwithdrawal::Ponded(false, 5));

    struct Case {
        const char* row;
        double demand;
        bool lake, soil;
        double moisture, nfk, sb, pond;
        double taken, demandAfter, sbAfter, pondAfter;
    };
    const Case cases[] = {
        {"pond: 0.6 of 2 mm", 0.6, true, true, 0.3, 100, 0.3, 2, 0.6, 0, 0.3, 1.4},
        {"pond too small: 2 of 3, 1 left", 3, true, true, 0.3, 100, 0.3, 2, 2, 1, 0.3, 0},
        // Pond of 1 mm: from the soil, 0.6 x 0.3 / 0.6 = 0.3, SB 0.3 - 0.003.
        {"pond of 1 mm: soil", 0.6, true, true, 0.3, 100, 0.3, 1, 0.3, 0.6, 0.297, 1},
        {"no lake: soil, 0.6 x 0.3 / 0.6", 0.6, false, true, 0.3, 100, 0.3, 2, 0.3, 0.6, 0.297, 2},
        {"no lake, no soil: nothing", 0.6, false, false, 1, 0, 0.3, 0, 0, 0.6, 0.3, 0},
    };
    for (const Case& c : cases) {
        double demand = c.demand, sb = c.sb, pond = c.pond;
        EXPECT_NEAR(etpwithdrawal::LayerTranspirationMm(demand, c.lake, c.soil, c.moisture, c.nfk, sb, pond), c.taken,
                    kTight)
            << c.row;
        EXPECT_NEAR(demand, c.demandAfter, kTight) << c.row;
        EXPECT_NEAR(sb, c.sbAfter, kTight) << c.row;
        EXPECT_NEAR(pond, c.pondAfter, kTight) << c.row;
    }
}

TEST(EtpWithdrawal, SoilEvaporationAndTheCellTotal) {
    struct Case {
        const char* row;
        double sofar, potential;
        bool ponded, soil;
        double nfk, sb;
        double evaporation, sbAfter;
    };
    const Case cases[] = {
        // Not reduced although SB 0.2 < 0.6: 0.1 + 0.5; SB 0.2 - 0.5 / 100.
        {"from the soil", 0.1, 0.5, false, true, 100, 0.2, 0.6, 0.195},
        // 2 from 0.05 x 10 = 0.5 mm: 0.1 + 0.5, SB 0.
        {"emptied storage", 0.1, 2, false, true, 10, 0.05, 0.6, 0},
        {"ponded: none", 0.1, 0.5, true, true, 100, 0.2, 0, 0.2},
        {"no soil: as it was", 0.1, 0.5, false, false, 0, 0.2, 0.1, 0.2},
    };
    for (const Case& c : cases) {
        double sb = c.sb;
        EXPECT_NEAR(etpwithdrawal::SoilEvaporationMm(c.sofar, c.potential, c.ponded, c.soil, c.nfk, sb), c.evaporation,
                    kTight)
            << c.row;
        EXPECT_NEAR(sb, c.sbAfter, kTight) << c.row;
    }
    // layers 1 + snow 0.25 + soil 0.125 (+ interception 0.0625)
    EXPECT_DOUBLE_EQ(etpwithdrawal::CellTotalMm(1, 0.25, 0.125), 1.375);
    EXPECT_DOUBLE_EQ(etpwithdrawal::CellTotalMm(1, 0.25, 0.125, 0.0625), 1.4375);
}

}  // namespace
