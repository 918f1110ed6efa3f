// The soil water balance of one cell and one sub-basin, process by process:
// tables of cases worked out by hand, each row named by what it shows.
#include "soil_kernels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using soilkernel::CellStore;

// An absolute tolerance for expected values that are written out exactly; results given to ten
// decimals are compared with 1e-10 or 1e-9 instead.
constexpr double kTight = 1e-12;

// A store with the given values; the rest 0, with a full inactive storage.
CellStore Store(double sd, double sb, double suz = 0, double sif = 0) {
    CellStore s;
    s.sd = sd;
    s.sb = sb;
    s.suz = suz;
    s.sif = sif;
    // With SBia at 1 the term (1 - SBia) nFKia is zero, so a case that wants inactive water to
    // move must lower sbia after this call.
    s.sbia = 1;
    return s;
}

// Compares all seven fields, so a process that touches a store it should leave alone fails too.
// The expected stores in the tables are brace lists in this same order: sd, suz, sif, sb, ssp,
// sbia, nfkia.
void ExpectStore(const CellStore& got, const CellStore& want, const char* row) {
    EXPECT_NEAR(got.sd, want.sd, kTight) << row;
    EXPECT_NEAR(got.suz, want.suz, kTight) << row;
    EXPECT_NEAR(got.sif, want.sif, kTight) << row;
    EXPECT_NEAR(got.sb, want.sb, kTight) << row;
    EXPECT_NEAR(got.ssp, want.ssp, kTight) << row;
    EXPECT_NEAR(got.sbia, want.sbia, kTight) << row;
    EXPECT_NEAR(got.nfkia, want.nfkia, kTight) << row;
}

TEST(SoilKernel, LocalDeficitAndCapillaryReach) {
    // SD = SDmean - t: a wetter-than-mean cell (t > 0) has the smaller deficit
    EXPECT_DOUBLE_EQ(soilkernel::LocalDeficitMm(50, 3), 47);
    EXPECT_DOUBLE_EQ(soilkernel::LocalDeficitMm(10, -5), 15);
    struct Case {
        double phi, rootDepth, rrueck, reach;
        const char* row;
    };
    // The first row has two factors of 1 and could not show a missing one; the second has no
    // factor of 1 and gives 24 mm. The 1000 turns metres into millimetres.
    const Case cases[] = {
        {0.1, 1, 1, 100, "1000 mm/m * 0.1 * 1 m * 1"},
        {0.12, 0.5, 0.4, 24, "1000 * 0.12 * 0.5 * 0.4"},
        {0.2, 0.5, 0.4, 40, "porosity 0.2: 1000 * 0.2 * 0.5 * 0.4"},
        {0.12, 1.5, 0.4, 72, "three times the roots: 1000 * 0.12 * 1.5 * 0.4"},
        {0.12, 0.5, 0, 0, "no return factor: no reach"},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(soilkernel::CapillaryReachMm(c.phi, c.rootDepth, c.rrueck), c.reach, kTight) << c.row;
}

TEST(SoilKernel, ReturnFlowFromTheInterflowStorage) {
    // R = Rrueck * SIF * SIF/SHmax while SIF fits into the free soil
    // (1 - SB) nFK, else Rrueck * (1 - SB) nFK * SIF/SHmax; SIF -= R, SB += R/nFK.
    struct Case {
        double shmax, rrueck, nfk, sif, sb;
        double sifAfter, sbAfter;
        const char* row;
    };
    // The free soil decides the branch: SB 0.98 over nFK 100 leaves 2 mm, less than the 5 mm in
    // SIF, so R = 0.2 * 2 * 5/20 = 0.1 mm, SIF falls to 4.9 and SB rises by 0.1/100. The rows with
    // SHmax 0.002 and 0.001 enclose the limit below which the process is off, which also keeps
    // SIF/SHmax from dividing by zero.
    const Case cases[] = {
        {20, 0.2, 100, 5, 0.5, 4.75, 0.5025, "fits: 0.2 * 5 * 0.25 = 0.25 mm"},
        {20, 0.2, 50, 5, 0.5, 4.75, 0.505, "the same 0.25 mm over nFK 50"},
        {20, 0.4, 100, 5, 0.5, 4.5, 0.505, "Rrueck doubled: 0.5 mm"},
        {10, 0.2, 100, 5, 0.5, 4.5, 0.505, "half the capacity, ratio 0.5: 0.5 mm"},
        {20, 0.2, 100, 5, 0.98, 4.9, 0.981, "free space 2 mm < SIF: 0.2 * 2 * 0.25 = 0.1 mm"},
        {20, 0.2, 100, 5, 1, 5, 1, "full soil: nothing"},
        {0.002, 0.2, 100, 0.001, 0.5, 0.0009, 0.500001, "just above the off limit: 0.2 * 0.001 * 0.5"},
        {0.001, 0.2, 100, 0.0005, 0.5, 0.0005, 0.5, "SHmax 0.001: off"},
        {0, 0.2, 100, 5, 0.5, 5, 0.5, "SHmax 0: off"},
        {20, 0.2, 100, -1, 0.5, -1, 0.5, "a negative storage returns nothing"},
    };
    for (const Case& c : cases) {
        CellStore s = Store(50, c.sb, 0, c.sif);
        soilkernel::ReturnFlow(s, c.shmax, c.rrueck, c.nfk);
        EXPECT_NEAR(s.sif, c.sifAfter, kTight) << c.row;
        EXPECT_NEAR(s.sb, c.sbAfter, kTight) << c.row;
        // Return flow only shifts water between SIF and SB, so the deficit must stay exactly
        // equal, without a tolerance.
        EXPECT_EQ(s.sd, 50) << c.row;
    }
}

TEST(SoilKernel, CapillaryExchangeAboveTheWaterTable) {
    // nFK 100. Reach above SD: X fills the soil (SD <= 0.1) or, with f = 1 -
    // SD/reach, refills the loss SBold - SB in the touching share (SSP >= f:
    // X = nFK f loss; else X0 = SSP nFK loss and X = X0 + (f - SSP) ((1 - SB)
    // nFK - X0) / (1 - SSP)); SD += X, SB += X/nFK, then SD += (1 - SBia)
    // nFKia and the inactive storage is gone.
    struct Case {
        // sbOld is the soil filling before the loss; sbOld - sb is the part that the touching
        // share may refill. Rows with both at 0.5 have no loss, so X0 is 0 and only the newly
        // touched share counts.
        double reach, sd, sb, sbOld, ssp, sbia, nfkia;
        CellStore after;
        const char* row;
    };
    // Traced for SD 40 and reach 100: f = 0.6 and the loss is 0.75 - 0.65 = 0.1. With SSP 0.8 the
    // share already touched is large enough, X = 100 * 0.6 * 0.1 = 6 mm, SD becomes 46 and SB
    // 0.71. With SSP 0.1 the formula divides by 1 - SSP, which cannot be zero there because SSP is
    // below f and f is below 1. That row keeps its expected values as expressions, since 17/0.9
    // has no finite decimal form.
    const Case cases[] = {
        {100, 0, 0.5, 0.5, 0, 1, 0, {50, 0, 0, 1, 1, 1, 0}, "saturated: X = 0.5 * 100"},
        {100, 0.1, 0.5, 0.5, 0, 1, 0, {50.1, 0, 0, 1, 1, 1, 0}, "SD 0.1 still saturated"},
        {100, 0, 0.5, 0.5, 0, 0.5, 4, {52, 0, 0, 1, 1, 1, 0}, "saturated, inactive 0.5 * 4 mm back"},
        {100, 50, 0.5, 0.5, 0, 1, 0, {75, 0, 0, 0.75, 0.5, 1, 0}, "f 0.5 new: 0 + 0.5 * 50 / 1"},
        {200, 50, 0.5, 0.5, 0, 1, 0, {87.5, 0, 0, 0.875, 0.75, 1, 0}, "reach 200, f 0.75: 0.75 * 50"},
        {100, 40, 0.65, 0.75, 0.8, 1, 0, {46, 0, 0, 0.71, 0.6, 1, 0}, "SSP 0.8 >= f 0.6: 100 * 0.6 * 0.1"},
        {100,
         40,
         0.65,
         0.75,
         0.1,
         1,
         0,
         {40 + 1 + 17 / 0.9, 0, 0, 0.65 + (1 + 17 / 0.9) / 100, 0.6, 1, 0},
         "SSP 0.1 < f 0.6: X0 = 0.1 * 100 * 0.1 = 1, X = 1 + 0.5 * (35 - 1) / 0.9"},
        {100, 40, 0.65, 0.75, 0.8, 0.25, 8, {52, 0, 0, 0.71, 0.6, 1, 0}, "as the 6 mm row, inactive 0.75 * 8 back"},
    };
    for (const Case& c : cases) {
        CellStore s = Store(c.sd, c.sb);
        s.ssp = c.ssp;
        s.sbia = c.sbia;
        s.nfkia = c.nfkia;
        // sbOld is passed separately because the store holds just the current filling. nFK is
        // fixed at 100, so a change of 0.01 in SB stands for 1 mm.
        const soilkernel::CapillaryOutcome outcome = soilkernel::CapillaryExchange(s, c.reach, 100, c.sbOld);
        EXPECT_FALSE(outcome.failed) << c.row;
        ExpectStore(s, c.after, c.row);
    }
}

TEST(SoilKernel, CapillaryExchangeBelowTheWaterTable) {
    // Reach up to SD: f = 1 - SD/reach (1 without reach), g = 1 - nFKia/nFK (1
    // without nFK); when f > g the inactive storage becomes x = -f nFK and SD
    // grows by (1 - SBia)(nFKia - x); SSP := f always.
    struct Case {
        double reach, sd, nfk, sbia, nfkia;
        CellStore after;
        const char* row;
    };
    // The comparison f > g is strict, as the last row shows with f = g = 1 and an unchanged
    // storage. Third row: f = 1 - 50/20 = -1.5 and g = 1 - 300/100 = -2, so x = 1.5 * 100 = 150
    // and SD grows by 0.5 * (300 - 150) = 75 to 125.
    const Case cases[] = {
        {20, 50, 100, 0.5, 0, {50, 0, 0, 0.5, -1.5, 0.5, 0}, "f = 1 - 2.5 below g 1: only SSP"},
        {50, 50, 100, 0.5, 4, {50, 0, 0, 0.5, 0, 0.5, 4}, "reach equal to SD: f 0 below g 0.96"},
        {20, 50, 100, 0.5, 300, {125, 0, 0, 0.5, -1.5, 0.5, 150}, "g = 1 - 3 below f: x 150, SD += 0.5 * 150"},
        {20, 50, 100, 0.25, 300, {162.5, 0, 0, 0.5, -1.5, 0.25, 150}, "SBia 0.25: SD += 0.75 * 150"},
        {0, 50, 100, 0.5, 10, {105, 0, 0, 0.5, 1, 0.5, -100}, "no reach, f 1 > g 0.9: x -100, SD += 0.5 * 110"},
        {0, 50, 0, 0.5, 4, {50, 0, 0, 0.5, 1, 0.5, 4}, "no reach, no nFK: f = g = 1"},
    };
    for (const Case& c : cases) {
        CellStore s = Store(c.sd, 0.5);
        s.sbia = c.sbia;
        s.nfkia = c.nfkia;
        // The old filling 0.7 lies above the current 0.5, so there is a loss that could be
        // refilled; SB staying at 0.5 in the expected stores shows that nothing is refilled when
        // the reach does not pass SD.
        const soilkernel::CapillaryOutcome outcome = soilkernel::CapillaryExchange(s, c.reach, c.nfk, 0.7);
        EXPECT_FALSE(outcome.failed) << c.row;
        ExpectStore(s, c.after, c.row);
    }
}

TEST(SoilKernel, SnowmeltRunoffWhileSnowLies) {
    struct Case {
        double snow, input, qdsnow;
        double runoff, inputAfter;
        const char* row;
    };
    // Runoff and remaining input add up to the input, for example 0.9 + 2.1 = 3 mm. The snow limit
    // is strict: 10.5 mm gives runoff, 10 mm does not.
    const Case cases[] = {
        {20, 3, 0.3, 0.9, 2.1, "0.3 of 3 mm"},
        {20, 3, 1, 3, 0, "all of it"},
        {10.5, 3, 0.5, 1.5, 1.5, "just over 10 mm of snow"},
        {10, 3, 0.5, 0, 3, "10 mm of snow: none"},
        {20, -1, 0.3, 0, -1, "no input: none"},
    };
    for (const Case& c : cases) {
        // A local copy, because the call reduces its input argument by the runoff and the table
        // row is const.
        double input = c.input;
        EXPECT_NEAR(soilkernel::SnowmeltRunoffMm(c.snow, input, c.qdsnow), c.runoff, kTight) << c.row;
        EXPECT_NEAR(input, c.inputAfter, kTight) << c.row;
    }
}

TEST(SoilKernel, InfiltrationMacroporesAndTheInactiveStorage) {
    struct Case {
        double sb, input, pgrenz, nfk, nfkia, sbia, suz;
        double sbAfter, suzAfter, nfkiaAfter, sbiaAfter;
        const char* row;
    };
    // Water goes first past Pgrenz to SUZ, then into the soil up to SB 1, then into the inactive
    // storage if that holds at least 1 mm, and the rest to SUZ. Row with 8 mm: 2 mm fill the soil,
    // 6 mm reach an inactive storage of 4 mm that is half full, 2 mm fit and 4 mm go on, so SUZ
    // rises from 1 to 5. A filled inactive storage is dissolved: nFKia 0 and SBia 1.
    const Case cases[] = {
        {0.5, 4, 4, 100, 0, 1, 1, 0.54, 1, 0, 1, "input equal to Pgrenz: all into the soil"},
        {0.5, 6, 4, 100, 0, 1, 1, 0.54, 3, 0, 1, "above: 2 mm through macropores onto SUZ 1"},
        {0.5, 6, 4, 50, 0, 1, 0, 0.58, 2, 0, 1, "Pgrenz 4 over nFK 50"},
        {0.5, 3, 4, 50, 0, 1, 0, 0.56, 0, 0, 1, "below Pgrenz: 3 over nFK 50"},
        {0.98, 5, 10, 100, 0, 1, 1, 1, 4, 0, 1, "full soil without inactive storage: 3 mm to SUZ"},
        {0.98, 5, 10, 100, 0.5, 0.5, 0, 1, 3, 0.5, 0.5, "an inactive storage below 1 mm takes nothing"},
        {0.98, 5, 10, 100, 10, 0.5, 0, 1, 0, 10, 0.8, "3 mm into the inactive storage: 0.5 + 3/10"},
        {0.98, 1.5, 10, 50, 10, 0.5, 0, 1, 0, 10, 0.55, "over nFK 50: 0.01 * 50 = 0.5 mm, 0.5 + 0.5/10"},
        {0.98, 8, 10, 100, 4, 0.5, 1, 1, 5, 0, 1, "6 mm overflow it: (0.5 + 6/4 - 1) * 4 onto SUZ 1"},
        {0.98, 10, 10, 100, 10, 0.5, 0, 1, 3, 0, 1, "8 mm into 5 mm of free space: (0.5 + 8/10 - 1) * 10 on"},
        {0.98, 5, 10, 100, 1, 0.5, 0, 1, 2.5, 0, 1, "exactly 1 mm of inactive storage takes part"},
    };
    for (const Case& c : cases) {
        CellStore s = Store(50, c.sb, c.suz);
        s.nfkia = c.nfkia;
        // Replaces the full inactive storage that Store sets up; left at 1, the storage would have
        // no room to take water.
        s.sbia = c.sbia;
        soilkernel::Infiltrate(s, c.input, c.pgrenz, c.nfk);
        EXPECT_NEAR(s.sb, c.sbAfter, kTight) << c.row;
        EXPECT_NEAR(s.suz, c.suzAfter, kTight) << c.row;
        EXPECT_NEAR(s.nfkia, c.nfkiaAfter, kTight) << c.row;
        EXPECT_NEAR(s.sbia, c.sbiaAfter, kTight) << c.row;
    }
}

TEST(SoilKernel, UnsaturatedZoneIntoInterflowAndSaturationExcess) {
    // SUZ above SD - SHmax goes to SIF (all of SUZ when SD < SHmax), then SIF
    // above SHmax runs off.
    struct Case {
        double sd, shmax, suz, sif;
        double suzAfter, sifAfter, direct;
        const char* row;
    };
    // The row with SHmax 8 uses both steps: SUZ 45 is cut to 50 - 8 = 42, the 3 mm raise SIF from
    // 10 to 13, and the 5 mm above 8 run off. The negative deficit shows that the limit for SUZ
    // does not drop below zero: SUZ ends at 0, not at -5.
    const Case cases[] = {
        {50, 10, 45, 2, 40, 7, 0, "5 mm above SD - SHmax = 40"},
        {50, 10, 30, 2, 30, 2, 0, "below 40: stays"},
        {50, 20, 45, 2, 30, 17, 0, "SHmax 20: 15 mm above 30"},
        {5, 10, 3, 2, 0, 5, 0, "SD below SHmax: all of SUZ"},
        {-5, 0, 2, 1, 0, 0, 3, "water table above ground, no capacity: all runs off"},
        {50, 8, 45, 10, 42, 8, 5, "SD - SHmax 42: 3 mm on, SIF 13 over 8"},
        {50, 8, 0, 8, 0, 8, 0, "SIF at capacity: nothing runs off"},
    };
    for (const Case& c : cases) {
        CellStore s = Store(c.sd, 0.5, c.suz, c.sif);
        soilkernel::UnsaturatedZoneDrainage(s, c.shmax);
        // Has to follow the drainage, which may first lift SIF above SHmax; taken before it, that
        // water would stay in SIF and be missing from the runoff.
        const double direct = soilkernel::SaturationExcessMm(s, c.shmax);
        EXPECT_NEAR(s.suz, c.suzAfter, kTight) << c.row;
        EXPECT_NEAR(s.sif, c.sifAfter, kTight) << c.row;
        EXPECT_NEAR(direct, c.direct, kTight) << c.row;
        EXPECT_EQ(s.sd, c.sd) << c.row;
    }
}

TEST(SoilKernel, InterflowIsALinearStorage) {
    struct Case {
        double eqi, sif;
        double qi, sifAfter;
        const char* row;
    };
    // eqi is the share that stays after one step, not the storage constant: a constant of 10 steps
    // gives e^(-1/10). Outflow and remainder add up to the old SIF.
    const Case cases[] = {
        {std::exp(-0.1), 5, 0.4758129098, 4.5241870902, "k_QI 10 steps: (1 - e^-0.1) * 5"},
        {0.5, 4, 2, 2, "half per step"},
        {0.75, 4, 1, 3, "a quarter"},
        {1, 4, 0, 4, "e 1: holds all"},
        {0, 4, 4, 0, "e 0: empties"},
    };
    for (const Case& c : cases) {
        CellStore s = Store(50, 0.5, 0, c.sif);
        EXPECT_NEAR(soilkernel::InterflowMm(s, c.eqi), c.qi, 1e-10) << c.row;
        EXPECT_NEAR(s.sif, c.sifAfter, 1e-10) << c.row;
    }
}

TEST(SoilKernel, PercolationAndRecharge) {
    // q = K exp(-SD/m) for SD >= 0, K above the water table, at most SUZ;
    // recharge b = alpha exp(-SD/m), alpha above the water table.
    struct Case {
        double sd, suz, k, m, alpha;
        double q, suzAfter, recharge;
        const char* row;
    };
    // Two limits act on percolation. The exponent is held at 0 for a negative deficit, so K 2
    // gives 2 mm and not 2 e^(3/20) = 2.32 mm, and the result is capped by SUZ, so that the store
    // cannot go negative.
    const Case cases[] = {
        {20, 5, 2, 20, 0.1, 0.7357588823, 4.2642411177, 0.0367879441, "SD = m: 2 e^-1, 0.1 e^-1"},
        {20, 5, 2, 40, 0.1, 1.2130613194, 3.7869386806, 0.0606530660, "m 40: 2 e^-0.5, 0.1 e^-0.5"},
        {40, 5, 2, 20, 0.2, 0.2706705665, 4.7293294335, 0.0270670566, "SD 2m: 2 e^-2, 0.2 e^-2"},
        {20, 5, 4, 20, 0.1, 1.4715177647, 3.5284822353, 0.0367879441, "K doubled"},
        {0, 5, 2, 20, 0.1, 2, 3, 0.1, "SD 0: full rates"},
        {-3, 5, 2, 20, 0.1, 2, 3, 0.1, "water table above ground: full rates, not e^(3/20)"},
        {-3, 0.5, 2, 20, 0.1, 0.5, 0, 0.1, "at most what SUZ holds"},
        {20, 5, 0, 20, 0.1, 0, 5, 0.0367879441, "K 0, impermeable ground: no percolation"},
        {-3, 5, 0, 20, 0.1, 0, 5, 0.1, "K 0 below a water table above ground"},
    };
    for (const Case& c : cases) {
        CellStore s = Store(c.sd, 0.5, c.suz);
        EXPECT_NEAR(soilkernel::PercolationMm(s, c.k, c.m), c.q, 1e-10) << c.row;
        EXPECT_NEAR(s.suz, c.suzAfter, 1e-10) << c.row;
        // Recharge takes plain values and not the store: it draws nothing from SUZ, and K 0 or an
        // almost empty SUZ leaves it unchanged.
        EXPECT_NEAR(soilkernel::RechargeMm(c.sd, c.alpha, c.m), c.recharge, 1e-10) << c.row;
    }
}

TEST(SoilKernel, SaturatedHeightOfTheSoil) {
    struct Case {
        double depth, sd, phi, h;
        const char* row;
    };
    // SD is in millimetres and the depth in metres, hence the 1000. With SD 200 the formula gives
    // 1.5 - 2 = -0.5 m, which is held at 0. Porosity is a divisor, so values of zero or less are
    // answered with 0 before they can spoil the result.
    const Case cases[] = {
        {1.5, 50, 0.1, 1.0, "1.5 m - 50 mm / 1000 / 0.1"},  {1.5, 50, 0.2, 1.25, "more pores: 1.5 - 0.25"},
        {2.5, 50, 0.1, 2.0, "deeper soil: 2.5 - 0.5"},      {1.5, 0, 0.1, 1.5, "no deficit: saturated to the surface"},
        {1.5, 200, 0.1, 0, "deficit below the soil: none"}, {1.5, -10, 0.1, 0, "negative deficit: none"},
        {1.5, 50, 0, 0, "no drainable pores: none"},        {1.5, 50, -0.1, 0, "negative porosity: none"},
    };
    for (const Case& c : cases) EXPECT_NEAR(soilkernel::SaturatedHeightM(c.depth, c.sd, c.phi), c.h, kTight) << c.row;
}

TEST(SoilKernel, SlopeStabilityIndex) {
    // FS = ((Cr + Cs)/(9.81 D rho) + cos(theta) (1 - 999.7 (h/D)/rho) tan(phi)) / sin(theta)
    // base: Cr 2000, Cs 3000, rho 1800, phi 0.6, D 1.5, 30 degrees, SD 50 mm,
    // porosity 0.1, so h = 1 m:
    // 5000/26487 = 0.1887719, cos 30 = 0.8660254, 1 - 666.4667/1800 = 0.6297407,
    // tan 0.6 = 0.6841368: (0.1887719 + 0.3731087) / 0.5 = 1.1237611
    struct Case {
        // The values stand in the order Cr, Cs, rho, friction angle, D, slope. The friction angle
        // is in radians but the slope in degrees, and the phi outside the cell is the drainable
        // porosity, not the friction angle.
        soilkernel::SlopeCell cell;
        double sd, phi, index;
        const char* row;
    };
    // -1 marks an index that is not defined. A flat slope, zero depth or zero density would make a
    // divisor zero. At 90 degrees the sine is 1 and the formula would still give a number, so that
    // row needs a limit of its own.
    const Case cases[] = {
        {{2000, 3000, 1800, 0.6, 1.5, 30}, 50, 0.1, 1.1237611071, "base"},
        {{0, 0, 1800, 0.6, 1.5, 30}, 50, 0.1, 0.7462174064, "no cohesion: 0.3731087 / 0.5"},
        {{2000, 0, 1800, 0.6, 1.5, 30}, 50, 0.1, 0.8972348867, "root cohesion only: + 2000/26487 / 0.5"},
        {{2000, 3000, 1800, 0.6, 1.5, 30},
         150,
         0.1,
         1.5625034121,
         "dry soil (h 0): (0.1887719 + 0.8660254 * 0.6841368) / 0.5"},
        {{2000, 3000, 1800, 0.8, 1.5, 30}, 50, 0.1, 1.5006147066, "friction 0.8: tan 0.8 = 1.0296386"},
        {{2000, 3000, 1800, 0.6, 1.5, 45},
         50,
         0.1,
         0.6977925314,
         "45 degrees: (0.1887719 + 0.7071068 * 0.6297407 * 0.6841368) / 0.7071068"},
        {{2000, 3000, 2000, 0.6, 1.5, 30},
         50,
         0.1,
         1.1298809675,
         "rho 2000: 5000/29430 = 0.1698947, 1 - 666.4667/2000 = 0.6667667"},
        {{2000, 3000, 1800, 0.6, 3, 30},
         50,
         0.1,
         0.8253036805,
         "D 3 m, h 2.5 m: 5000/52974 = 0.0943859, 1 - 833.0833/1800 = 0.5371759"},
        {{2000, 3000, 1800, 0.6, 1.5, 0}, 50, 0.1, -1, "flat"},
        {{2000, 3000, 1800, 0.6, 1.5, -10}, 50, 0.1, -1, "negative slope"},
        {{2000, 3000, 1800, 0.6, 1.5, 90}, 50, 0.1, -1, "vertical"},
        {{2000, 3000, 1800, 0.6, 0, 30}, 50, 0.1, -1, "no soil"},
        {{2000, 3000, 0, 0.6, 1.5, 30}, 50, 0.1, -1, "no density"},
        {{2000, 3000, 1800, 0.6, -1, 30}, 50, 0.1, -1, "negative depth"},
        {{2000, 3000, -1800, 0.6, 1.5, 30}, 50, 0.1, -1, "negative density"},
    };
    for (const Case& c : cases) EXPECT_NEAR(soilkernel::StabilityIndex(c.cell, c.sd, c.phi), c.index, 1e-9) << c.row;
    // just below vertical the index is defined (tan 89.9 degrees would be far from -1)
    EXPECT_GT(soilkernel::StabilityIndex({2000, 3000, 1800, 0.6, 1.5, 89.9}, 50, 0.1), 0);
}

TEST(SoilKernel, SubbasinRecessionsAndBaseFlow) {
    struct Storage {
        double inflow, last, step, k, out;
        const char* row;
    };
    // With w = e^(-step/k) the outflow is (1 - w) * inflow + w * last, so step and k must share a
    // unit. The weights add up to 1, which is why inflow 3 after outflow 3 stays 3, and a step of
    // 0 returns the last outflow.
    const Storage storages[] = {
        {24.0 / 7, 0, 60, 120, 1.3490377381, "(1 - e^-0.5) * 24/7"},
        {0, 2, 60, 120, 1.2130613194, "no inflow: e^-0.5 * 2"},
        {3, 3, 60, 120, 3, "steady"},
        {1, 2, 60, 60, 1.3678794412, "k = step: (1 - e^-1) + 2 e^-1"},
        {1, 2, 0, 60, 2, "no time: the last outflow"},
    };
    for (const Storage& s : storages)
        EXPECT_NEAR(soilkernel::LinearStorageMm(s.inflow, s.last, s.step, s.k), s.out, 1e-10) << s.row;

    // Q0 = 3600 e^-5 = 24.2566092 mm
    const double q0 = 24.256609196707682;
    struct Base {
        double q0, sd, m, qb;
        const char* row;
    };
    // Unlike percolation, base flow is not held at its rate for SD 0: a mean deficit of -20 with m
    // 20 gives Q0 e, more than Q0.
    const Base bases[] = {
        {q0, 50, 20, 1.9911037325, "Q0 e^-2.5"},
        {q0, 50, 25, 3.2827750760, "m 25: Q0 e^-2"},
        {q0, 0, 20, q0, "no deficit: Q0"},
        {q0, -20, 20, 65.9363, "water table above: Q0 e"},
        {2 * q0, 50, 20, 3.9822074651, "Q0 doubled"},
    };
    // The loop allows 1e-4 because one expected value has just four decimals; the line after it
    // repeats the first row to 1e-10.
    for (const Base& b : bases) EXPECT_NEAR(soilkernel::BaseFlowMm(b.q0, b.sd, b.m), b.qb, 1e-4) << b.row;
    EXPECT_NEAR(soilkernel::BaseFlowMm(q0, 50, 20), 1.9911037325, 1e-10);

    // the cells' mean 40 + base flow 2 - percolation 3 + recharge 0.5
    EXPECT_DOUBLE_EQ(soilkernel::NextMeanDeficitMm(40, 2, 3, 0.5), 39.5);
    // One term at a time, so that a wrong sign cannot be hidden by another term: base flow and
    // recharge raise the deficit, percolation lowers it. The numbers are whole or halves, which
    // doubles hold exactly.
    EXPECT_DOUBLE_EQ(soilkernel::NextMeanDeficitMm(40, 0, 0, 0), 40);
    EXPECT_DOUBLE_EQ(soilkernel::NextMeanDeficitMm(40, 2, 0, 0), 42);
    EXPECT_DOUBLE_EQ(soilkernel::NextMeanDeficitMm(40, 0, 3, 0), 37);
    EXPECT_DOUBLE_EQ(soilkernel::NextMeanDeficitMm(40, 0, 0, 0.5), 40.5);
}

}  // namespace
