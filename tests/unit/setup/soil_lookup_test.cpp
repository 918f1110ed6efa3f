// Look-ups in the hydraulic tables of a layered soil: one layer with
// theta_sat 0.4, theta_res 0.05, alpha 2, n 1.5 (m = 1/3, tau 0.5), so that
// Se(x) = (1 + x^1.5)^(-1/3) and the capacity at head scale 1 is
// C(x) = m n alpha x^0.5 (1 + x^1.5)^(-4/3) = x^0.5 (1 + x^1.5)^(-4/3), x = 2|h|.
#include <cmath>
#include <string>
#include <vector>

#include "soil_table.h"
#include "table_test_support.h"

namespace {

double Se(double x) { return std::pow(1.0 + std::pow(x, 1.5), -1.0 / 3); }
double Cap(double x) { return std::sqrt(x) * std::pow(1.0 + std::pow(x, 1.5), -4.0 / 3); }
double Content(double suction) { return 0.05 + 0.35 * Se(2 * suction); }
double Conductivity(double suction) {
    const double se = Se(2 * suction);
    const double inner = 1.0 - std::pow(1.0 - std::pow(se, 3.0), 1.0 / 3);
    return std::sqrt(se) * inner * inner;
}

class SoilLookup : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        soil = ReadSoilTable(Log(),
                             Section("[soil_table]",
                                     "1\n4 loam { method = MultipleHorizons; layers = 1; ksat = 1e-5; theta_sat = 0.4; "
                                     "theta_res = 0.05; alpha = 2; Par_n = 1.5; thickness = 0.3; }\n"),
                             1, "defaults")[1];
        soil.BuildStepTables(1, 1.0);
    }
    soilclass soil;
};

TEST_F(SoilLookup, ContentAndSuction) {
    EXPECT_DOUBLE_EQ(soil.RetentionTableSuction[1][1], 0.0);
    EXPECT_DOUBLE_EQ(soil.RetentionTableContent[1][1], 0.4);
    EXPECT_DOUBLE_EQ(soil.RetentionTableSuction[1][30], 150.0);
    EXPECT_DOUBLE_EQ(soil.RetentionTableContent[1][30], 0.05);

    // Rows 12 and 13 hold suctions 0.1 and 0.15.
    const double mid = (Content(0.1) + Content(0.15)) / 2;
    const double quarter = 0.25 * Content(0.1) + 0.75 * Content(0.15);
    struct Case {
        double content;
        double suction;
    };
    for (const Case& c : {Case{0.4, 0.0}, Case{0.45, 0.0}, Case{0.05, 150.0}, Case{0.01, 150.0}, Case{mid, 0.125},
                          Case{quarter, 0.1375}, Case{Content(0.1), 0.1}}) {
        SCOPED_TRACE(c.content);
        EXPECT_NEAR(soil.ContentToSuction(1, c.content), c.suction, 1e-9);
    }
    for (const Case& c : {Case{0.4, 0.0}, Case{0.4, -1.0}, Case{0.05, 150.0}, Case{0.05, 400.0}, Case{mid, 0.125},
                          Case{quarter, 0.1375},
                          // rows 2 and 3 lie closer than 0.001: the wetter row counts
                          Case{Content(0.0005), 0.0007}}) {
        SCOPED_TRACE(c.suction);
        EXPECT_NEAR(soil.SuctionToContent(1, c.suction), c.content, 1e-12);
    }
}

TEST_F(SoilLookup, RelativeConductivity) {
    struct Case {
        double a, b, expected;
    };
    const double c12 = Content(0.1);
    const double c13 = Content(0.15);
    for (const Case& c : {Case{0.45, 0.41, 1.0}, Case{0.4, 0.5, 1.0}, Case{0.01, 0.3, 0.0}, Case{0.3, 0.04, 0.0},
                          Case{c12, 0.4, Conductivity(0.1)},
                          Case{0.4, (c12 + c13) / 2, (Conductivity(0.1) + Conductivity(0.15)) / 2}}) {
        SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
        EXPECT_NEAR(soil.RelativeConductivity(1, c.a, c.b), c.expected, 1e-12);
    }
}

TEST_F(SoilLookup, FrozenSoilConductivity) {
    soilclass::Row out(2, -1.0);
    soil.FrozenSoilConductivity(out, nullptr, {0, 0.2}, {0, 0.4});
    EXPECT_DOUBLE_EQ(out[1], 1e-5);

    struct Case {
        double fraction, content, divisor, expected;
    };
    const double k02 = std::log(soil.RelativeConductivity(1, 0.2, 0.2) * 1e-5);
    for (const Case& c : {Case{1.0, 0.4, 0.4, 1e-5},             // all liquid: the table value
                          Case{0.0, 0.4, 0.4, std::exp(-20.0)},  // all frozen and full: the minimum
                          Case{0.0, 0.4, 0.2, std::exp(-20.0)},  // a ratio above 1 counts as 1
                          Case{0.5, 0.2, 0.4, std::exp(0.75 * k02 + 0.25 * -20.0)},
                          Case{0.0, 0.0, 0.0, std::exp(std::log(1e-23) * 0.999 + 0.001 * -20.0)}}) {
        SCOPED_TRACE(std::to_string(c.fraction) + " " + std::to_string(c.content));
        const soilclass::Row fraction{0, c.fraction};
        soil.FrozenSoilConductivity(out, &fraction, {0, c.content}, {0, c.divisor});
        EXPECT_NEAR(out[1] / c.expected, 1.0, 1e-9);
    }
}

TEST_F(SoilLookup, StepTablesAtTheirHeads) {
    const std::vector<double>& sat = soil.SaturationStepTable[1];
    const std::vector<double>& cap = soil.CapacityStepTable[1];
    const std::vector<double>& shifted = soil.ShiftedHeadStepTable[1];
    ASSERT_EQ(sat.size(), 1001u);
    EXPECT_DOUBLE_EQ(sat[0], 1.0);
    EXPECT_DOUBLE_EQ(cap[0], 0.0);
    // Entry k belongs to the head k * -10 / 1000.
    for (int k : {1, 100, 1000}) {
        SCOPED_TRACE(k);
        const double x = 2 * k * 0.01;
        EXPECT_NEAR(sat[static_cast<std::size_t>(k)], Se(x), 1e-12);
        EXPECT_NEAR(cap[static_cast<std::size_t>(k)], Cap(x), 1e-12);
    }
    // C(x) peaks at x^1.5 = 1/3, x = 0.4807: nearest step h* = -0.24. At the
    // driest fraction the capacity target is 0, met at -10: -10 - 1.15 h*.
    EXPECT_NEAR(shifted[0], -10 + 1.15 * 0.24, 1e-9);
    // At the full target the head is h* itself, which is not shifted.
    EXPECT_DOUBLE_EQ(shifted[1000], 0.0);
    // The three branches join: no step between two entries is large.
    for (std::size_t j = 1; j <= 1000; ++j) {
        ASSERT_LE(shifted[j - 1], shifted[j] + 1e-12) << j;
        ASSERT_LE(shifted[j], 0.0) << j;
    }

    // The head scale enters both the argument and the factor.
    soil.BuildStepTables(1, 2.0);
    EXPECT_NEAR(soil.CapacityStepTable[1][50], 2 * Cap(2.0), 1e-12);
    EXPECT_NEAR(soil.SaturationStepTable[1][50], Se(2.0), 1e-12);
}

TEST_F(SoilLookup, SaturationAndCapacityByHead) {
    EXPECT_NEAR(soil.LookupByRelativeSaturation(1, 0.0), 10 - 1.15 * 0.24, 1e-9);
    // -1 < p < 0 still truncates to entry 0 and extrapolates from entries 0 and 1.
    const double t0 = soil.ShiftedHeadStepTable[1][0];
    const double t1 = soil.ShiftedHeadStepTable[1][1];
    EXPECT_DOUBLE_EQ(soil.LookupByRelativeSaturation(1, -0.0005), std::fabs(t1 * -0.5 + t0 * 1.5));
    EXPECT_NEAR(soil.LookupByRelativeSaturation(1, -0.002), 10 - 1.15 * 0.24, 1e-9);
    EXPECT_DOUBLE_EQ(soil.LookupByRelativeSaturation(1, 1.0), 0.0);
    EXPECT_DOUBLE_EQ(soil.LookupByRelativeSaturation(1, 3.0), 0.0);

    struct Case {
        double head, capacity, saturation;
    };
    // A full layer has no shift, so the head itself is looked up: -0.245 lies
    // half-way between the entries 24 and 25.
    for (const Case& c : {Case{0.5, 0.0, 1.0}, Case{-10.5, 0.0, 0.0}, Case{-10.0, Cap(19.98), 0.0},
                          Case{-0.245, (Cap(0.48) + Cap(0.5)) / 2, (Se(0.48) + Se(0.5)) / 2}}) {
        SCOPED_TRACE(c.head);
        const soilclass::Row head{0, c.head};
        soilclass::Row capacity(2, -1.0);
        soilclass::Row saturation(2, -1.0);
        soil.CapacityFromContent(capacity, &head, {0, 0.4});
        soil.SaturationFromContent(saturation, &head, {0, 0.4});
        EXPECT_NEAR(capacity[1], c.capacity, 1e-9);
        EXPECT_NEAR(saturation[1], c.saturation, 1e-9);
    }

    // Without heads nothing is written.
    soilclass::Row untouched(2, -1.0);
    soil.CapacityFromContent(untouched, nullptr, {0, 0.4});
    soil.SaturationFromContent(untouched, nullptr, {0, 0.4});
    EXPECT_EQ(untouched[1], -1.0);
}

TEST_F(SoilLookup, LayerHeatCapacity) {
    soil.DryDensity = {0, 1500};
    soil.DryHeatCapacity = {0, 0.8};
    // 0.3 * 1000 * (0.25 * 4.2 + 0.75 * frozen) + 1500 * 0.8 + 5
    struct Case {
        double temperature, expected;
    };
    for (const Case& c : {Case{-10, 300 * (1.05 + 0.75 * 2.0) + 1205},  // mean of 1.9 and 2.1
                          Case{-25, 300 * (1.05 + 0.75 * 1.9) + 1205}, Case{0, 300 * (1.05 + 0.75 * 2.1) + 1205},
                          Case{-5, 300 * (1.05 + 0.75 * (0.25 * 1.9 + 0.75 * 2.1)) + 1205}}) {
        SCOPED_TRACE(c.temperature);
        soilclass::Row out(2, 0.0);
        soil.LayerHeatCapacity({0, c.temperature}, out, {0, 0.25}, {0, 5}, {0, 0.3}, 1000, 4.2, 2.1, 1.9);
        EXPECT_NEAR(out[1], c.expected, 1e-9);
    }
}

}  // namespace
