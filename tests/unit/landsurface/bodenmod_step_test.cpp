// The soil water balance step: base-flow recession, direct-flow recession
// and delay, glacier sub-basins, and the water balance of whole runs.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <vector>

#include "soil_fixture.h"

using soilfixture::Parameters;

namespace {

class SoilStep : public soilfixture::SoilTest {
protected:
    void Restart() {
        TearDown();
        SetUp();
    }
};

TEST_F(SoilStep, BaseFlowRecessionOfOneCellWithoutInput) {
    // One cell, no input, no capillary reach (Rrueck 0), no interflow storage.
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 4; ++c) soilZones[r][c] = -9999;
    soilZones[2][2] = 1;
    auto& soil = Build(Control("1", {Parameters{}}));
    const double m = 20;                                 // 0.02 m
    const double q0 = std::exp(std::log(3600.0) - 5.0);  // dt 60 * 6e7 * Tkorr 1e-6, lambda 5
    double sd = 0.5 * 100;                               // SDini * nFK
    EXPECT_DOUBLE_EQ(soil.State(1).Q0, q0);
    for (int step = 1; step <= 4; ++step) {
        Step(step);
        const double qb = q0 * std::exp(-sd / m);
        sd += qb;
        EXPECT_NEAR(soil.State(1).QB, qb, 1e-12 * qb) << step;
        EXPECT_NEAR(soil.State(1).SDmean, sd, 1e-12 * sd) << step;
        EXPECT_NEAR(soil.GetSubbasinRunoff()[0][1], qb, 1e-12 * qb) << step;
    }
}

TEST_F(SoilStep, FirstBaseFlowByHand) {
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 4; ++c) soilZones[r][c] = -9999;
    soilZones[2][2] = 1;
    auto& soil = Build(Control("1", {Parameters{}}));
    Step(1);
    // Q0 = 3600 e^-5 = 24.2566 mm; QB = Q0 e^(-50/20) = 1.99110 mm
    EXPECT_NEAR(soil.State(1).QB, 1.99110, 1e-5);
}

TEST_F(SoilStep, DirectFlowIsSmoothedByItsRecessionConstant) {
    AddGrid("snowstorage_solid", 20.0);  // snow on every cell: input becomes direct flow
    Parameters p;
    p.QDsnow = 1;
    auto& soil = Build(Control("1 2", {p, p}));
    const double e = std::exp(-60.0 / 120.0);  // k_ELS_QD 2 h
    const double q = (6 + 6 * 3) / 7.0;        // sub-basin 1: seven cells, one of 6 mm, six of 3 mm
    double expected = 0;
    for (int step = 1; step <= 5; ++step) {
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 4; ++c) precipitation[r][c] = 3;
        precipitation[1][2] = 6;
        Step(step);
        expected = (1 - e) * q + e * expected;
        EXPECT_NEAR(soil.State(1).QD, expected, 1e-12) << step;
        EXPECT_NEAR(soil.State(1).arriving, q, 1e-12) << step;
        EXPECT_EQ(precipitation[1][2], 0);  // all of it left as snowmelt runoff
        if (step == 1) {
            EXPECT_NEAR(soil.State(1).QD, 1.34904, 1e-5);
        }
    }
    // by hand: 0.39346934 * 24/7 = 1.34904, then 2.16728, 2.66356
    EXPECT_NEAR(soil.State(1).QD, q * (1 - std::pow(e, 5)), 1e-12);
}

TEST_F(SoilStep, FlowTimeDelaysDirectFlow) {
    const auto firstStepWithDirectFlow = [&](int row, int column) {
        AddGrid("snowstorage_solid", 20.0);
        Matrix times = AddGrid("flow_times", 3600.0);
        times[2][1] = 10800;  // three steps
        Parameters p;
        p.QDsnow = 1;
        auto& soil = Build(Control("1 2", {p, p}));
        for (int step = 1; step <= 5; ++step) {
            for (int r = 1; r <= 3; ++r)
                for (int c = 1; c <= 4; ++c) precipitation[r][c] = 0;
            if (step == 1) precipitation[row][column] = 7;
            Step(step);
            if (soil.State(1).QD > 0) return step;
        }
        return 0;
    };
    EXPECT_EQ(firstStepWithDirectFlow(1, 2), 1);
    Restart();
    EXPECT_EQ(firstStepWithDirectFlow(2, 1), 3);
}

TEST_F(SoilStep, GlacierSubbasinLeavesItsRunoffToTheSnowModel) {
    Matrix ice = AddGrid("ice_firn", -9999.0);
    ice[2][3] = 1;
    auto& soil = Build(Control("1 2", {Parameters{}, Parameters{}}));
    EXPECT_EQ(soil.State(2).glacier, 1);
    EXPECT_EQ(soil.State(1).glacier, 0);
    Matrix runoff = soil.GetSubbasinRunoff();
    runoff[0][2] = 123;  // the glacier outflow set earlier in the pass
    const double sd1 = soil.State(1).SDmean;
    Step(1);
    EXPECT_EQ(soil.State(2).QB, 0);
    EXPECT_EQ(soil.State(2).SDmean, 0);
    EXPECT_EQ(runoff[0][2], 123);
    const double qb1 = std::exp(std::log(3600.0) - 5.0) * std::exp(-sd1 / 20);
    EXPECT_DOUBLE_EQ(soil.State(1).QB, qb1);
    EXPECT_DOUBLE_EQ(runoff[0][1], qb1);
    EXPECT_EQ(Grid("saturation_deficite")[2][3], 0);
    EXPECT_EQ(soilStorage[2][3], 1);
    EXPECT_EQ(Grid("inaktive_field_capacity")[2][3], 1);
}

TEST_F(SoilStep, DynamicGlacierFractionsAlsoMarkTheSubbasin) {
    Matrix fractions = AddGrid("GlacierizedCells", 0.0);  // 0: no glacier
    fractions[2][3] = 0.4;
    auto& soil = Build(Control("1 2", {Parameters{}, Parameters{}}));
    EXPECT_EQ(soil.State(2).glacier, 1);
    EXPECT_EQ(soil.State(1).glacier, 0);
    Matrix runoff = soil.GetSubbasinRunoff();
    runoff[0][2] = 123;
    Step(1);
    EXPECT_EQ(runoff[0][2], 123);
}

// One cell (2,2) whose soil neither exchanges water with the saturated
// zone (a capillary reach of 0.1 mm below a deficit of 50 mm) nor
// percolates (Kkorr 0), so that one step shows the infiltration rules.
class SoilCell : public SoilStep {
protected:
    infiltrationsmodellklasse& BuildCell(double pgrenz) {
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 4; ++c) soilZones[r][c] = -9999;
        soilZones[2][2] = 1;
        Parameters p;
        p.Rrueck = 0.001;
        p.Kkorr = 0;
        p.Pgrenz = pgrenz;
        p.SHmax = 10;  // below the deficit: SUZ stays
        return Build(Control("1", {p}));
    }
};

TEST_F(SoilCell, InfiltrationMacroporesAndTheInactiveStorage) {
    struct Case {
        double sb, input, pgrenz, nfkia, sbia;            // before the step
        double sbAfter, suzAfter, nfkiaAfter, sbiaAfter;  // after it
    };
    const Case cases[] = {
        {0.5, 4, 4, 0, 1, 0.54, 0, 0, 1},         // input equal to Pgrenz: all into the soil
        {0.5, 6, 4, 0, 1, 0.54, 2, 0, 1},         // above it: the rest bypasses to SUZ
        {0.98, 5, 10, 0, 1, 1, 3, 0, 1},          // soil full, no inactive storage: 3 mm to SUZ
        {0.98, 5, 10, 0.5, 0.5, 1, 3, 0.5, 0.5},  // inactive storage below 1 mm takes nothing
        {0.98, 5, 10, 10, 0.5, 1, 0, 10, 0.8},    // 3 mm fill the inactive storage: 0.5 + 3/10
        {0.98, 8, 10, 4, 0.5, 1, 4, 0, 1},        // 6 mm overflow it: (0.5 + 6/4 - 1) * 4 to SUZ
    };
    for (const Case& c : cases) {
        if (&c != &cases[0]) Restart();
        soilStorage[2][2] = c.sb;
        auto& soil = BuildCell(c.pgrenz);
        Grid("inaktive_field_capacity")[2][2] = c.nfkia;
        Grid("inaktive_soil_moisture")[2][2] = c.sbia;
        precipitation[2][2] = c.input;
        Step(1);
        EXPECT_NEAR(soilStorage[2][2], c.sbAfter, 1e-12) << c.input << " " << c.nfkia;
        EXPECT_NEAR(Grid("soil_storage_old")[2][2], c.sbAfter, 1e-12);
        EXPECT_NEAR(Grid("unsaturated_zone_storage")[2][2], c.suzAfter, 1e-12) << c.input << " " << c.nfkia;
        EXPECT_NEAR(Grid("inaktive_field_capacity")[2][2], c.nfkiaAfter, 1e-12) << c.input << " " << c.nfkia;
        EXPECT_NEAR(Grid("inaktive_soil_moisture")[2][2], c.sbiaAfter, 1e-12) << c.input << " " << c.nfkia;
        EXPECT_EQ(soil.State(1).QD, 0);
    }
}

TEST_F(SoilCell, SlopeStabilityIndex) {
    struct Case {
        double slope, depth, density;
        double index;
    };
    // h = min(D, max(0, D - SD/1000/phi)) = 1.5 - 0.05/0.1 = 1.0 m of saturated soil
    const double fs = (5000 / (9.81 * 1.5 * 1800) +
                       std::cos(30 * 3.14159265359 / 180) * (1 - 999.7 * (1.0 / 1.5) / 1800) * std::tan(0.6)) /
                      std::sin(30 * 3.14159265359 / 180);
    const Case cases[] = {
        {30, 1.5, 1800, fs}, {0, 1.5, 1800, -1}, {90, 1.5, 1800, -1}, {30, 0, 1800, -1}, {30, 1.5, 0, -1},
    };
    for (const Case& c : cases) {
        if (&c != &cases[0]) Restart();
        AddGrid("root_cohesion", 2000.0);
        AddGrid("soil_cohesion", 3000.0);
        AddGrid("wet_soil_density", c.density);
        AddGrid("internal_friction_angle", 0.6);
        AddGrid("soil_depth", c.depth);
        Matrix index = AddGrid("soil_stability_index", 0.0);
        AddGrid("slope_angle", c.slope);
        auto& soil = BuildCell(1000);
        ASSERT_TRUE(soil.SlopeStabilityOn());
        Step(1);
        EXPECT_NEAR(index[2][2], c.index, 1e-12) << c.slope << " " << c.depth << " " << c.density;
    }
}

TEST_F(SoilCell, CapillaryRiseRefillsTheSoilFromTheSaturatedZone) {
    // reach 1000 * 0.1 * 1 m * Rrueck 1 = 100 mm
    const auto build = [&](double sdini) {
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 4; ++c) soilZones[r][c] = -9999;
        soilZones[2][2] = 1;
        Parameters p;
        p.Rrueck = 1;
        p.Kkorr = 0;
        p.SHmax = 10;
        p.SDini = sdini;
        return &Build(Control("1", {p}));
    };
    // saturated root zone (SD 0): the soil is filled, SD grows by as much
    auto* soil = build(0);
    Step(1);
    EXPECT_DOUBLE_EQ(soilStorage[2][2], 1);
    EXPECT_DOUBLE_EQ(Grid("saturation_deficite")[2][2], 50);
    EXPECT_DOUBLE_EQ(Grid("saturated_soil_partition")[2][2], 1);

    // SD 50: f = 1 - 50/100 = 0.5 above the partition 0: X = 0.5 * (1 - 0.5) * 100
    Restart();
    soil = build(0.5);
    Step(1);
    EXPECT_DOUBLE_EQ(soilStorage[2][2], 0.75);
    EXPECT_DOUBLE_EQ(Grid("saturation_deficite")[2][2], 75);
    EXPECT_DOUBLE_EQ(Grid("saturated_soil_partition")[2][2], 0.5);
    // next step: SD = 75 + QB; a partition above f refills f of what the
    // soil lost since the last step (0.1 of nFK taken out here)
    const double sd = 75 + std::exp(std::log(3600.0) - 5.0) * std::exp(-50.0 / 20);
    EXPECT_DOUBLE_EQ(soil->State(1).SDmean, sd);
    soilStorage[2][2] = 0.65;
    Step(2);
    const double f = 1 - sd / 100;
    EXPECT_NEAR(soilStorage[2][2], 0.65 + f * 0.1, 1e-12);
    EXPECT_NEAR(Grid("saturation_deficite")[2][2], sd + 100 * f * 0.1, 1e-12);
    EXPECT_NEAR(Grid("saturated_soil_partition")[2][2], f, 1e-12);

    // the same second step from a partition 0.1 below f: the touching part
    // refills its loss, X0 = 0.1 * 100 * 0.1, and the newly touched part
    // (f - 0.1) of the rest of the free space, over the untouched share 0.9
    Restart();
    soil = build(0.5);
    Step(1);
    soilStorage[2][2] = 0.65;
    Grid("saturated_soil_partition")[2][2] = 0.1;
    Step(2);
    const double x0 = 0.1 * 100 * 0.1;
    const double x = x0 + (f - 0.1) * ((1 - 0.65) * 100 - x0) / (1 - 0.1);
    EXPECT_NEAR(soilStorage[2][2], 0.65 + x / 100, 1e-12);
    EXPECT_NEAR(Grid("saturation_deficite")[2][2], sd + x, 1e-12);
    EXPECT_NEAR(Grid("saturated_soil_partition")[2][2], f, 1e-12);
}

// Soil moisture read anew during the run (a periodicity) starts as the
// first did: nothing taken from it yet, so the capillary rise of the next
// step refills nothing, where a storage set by the step itself gets back
// f of what the soil lost (the test above).
TEST_F(SoilCell, SoilStorageReadAnewHasLostNothingYet) {
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 4; ++c) soilZones[r][c] = -9999;
    soilZones[2][2] = 1;
    Parameters p;
    p.Rrueck = 1;  // reach 100 mm
    p.Kkorr = 0;
    p.SHmax = 10;
    p.SDini = 0.5;
    auto& soil = Build(Control("1", {p}));
    Step(1);
    ASSERT_DOUBLE_EQ(soilStorage[2][2], 0.75);
    const double sd = soil.State(1).SDmean;
    soilStorage[2][2] = 0.65;
    ++pool[soil.GetGridIndex("soil_storage", false)].standard.renewals;
    Step(2);
    const double f = 1 - sd / 100;
    EXPECT_DOUBLE_EQ(soilStorage[2][2], 0.65);
    EXPECT_NEAR(Grid("saturation_deficite")[2][2], sd, 1e-12);
    EXPECT_NEAR(Grid("saturated_soil_partition")[2][2], f, 1e-12);
}

TEST_F(SoilStep, InterflowStorageReturnsToTheSoilAndDrains) {
    // One cell without input: SIF 5, SHmax 20, Rrueck 0.2, nFK 100, k_QI
    // 10 h. The capillary reach 1000 x 0.1 x 1 m x 0.2 = 20 mm lies below
    // the deficit, so nothing else moves. Return R = Rrueck SIF (SIF/SHmax)
    // = 0.25 mm while SIF fits into the free soil (1 - SB) nFK, else
    // Rrueck (1 - SB) nFK (SIF/SHmax): 0.1 mm at SB 0.98. Then QI = (1 -
    // e^(-1 h / 10 h)) SIF.
    struct Case {
        double sb, back;
    };
    const Case cases[] = {{0.5, 0.25}, {0.98, 0.1}};
    const double e = std::exp(-0.1);
    for (const Case& c : cases) {
        if (&c != &cases[0]) Restart();
        for (int r = 1; r <= 3; ++r)
            for (int col = 1; col <= 4; ++col) soilZones[r][col] = -9999;
        soilZones[2][2] = 1;
        soilStorage[2][2] = c.sb;
        Parameters p;
        p.SHmax = 20;
        p.Rrueck = 0.2;
        p.kQI = 10;
        auto& soil = Build(Control("1", {p}));
        Grid("interflow_storage")[2][2] = 5;
        Step(1);
        ASSERT_GT(Grid("saturation_deficite")[2][2], 20);
        EXPECT_NEAR(soilStorage[2][2], c.sb + c.back / 100, 1e-12) << c.sb;
        EXPECT_NEAR(Grid("interflow")[2][2], (1 - e) * (5 - c.back), 1e-12) << c.sb;
        EXPECT_NEAR(Grid("interflow_storage")[2][2], e * (5 - c.back), 1e-12) << c.sb;
        EXPECT_NEAR(soil.State(1).QI, (1 - e) * (5 - c.back), 1e-12) << c.sb;
        if (c.sb == 0.5) {
            EXPECT_NEAR(Grid("interflow")[2][2], 0.45202, 1e-5);
            EXPECT_NEAR(Grid("interflow_storage")[2][2], 4.29798, 1e-5);
        }
    }
}

// A run that exercises every store: cell areas that differ, flow times of
// one to three steps, macropores, snowmelt runoff, interflow with its
// return, capillary rise, delayed base flow, and a loss from the soil
// storage between the steps in place of evapotranspiration.
class SoilBalance : public soilfixture::SoilTest {
protected:
    struct Totals {
        std::vector<double> input, output, storage0, storage;
        std::vector<double> state;  // everything, for comparing runs
    };

    void Scenario() {
        Matrix areas = AddGrid("RelCellArea", 1.0);
        Matrix times = AddGrid("flow_times", 3600.0);
        snow = AddGrid("snowstorage_solid", 0.0);
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 4; ++c) {
                areas[r][c] = 0.5 + 0.25 * ((r * 7 + c * 3) % 5);
                times[r][c] = 3600.0 * (1 + (r + c) % 3);
                topographic[r][c] = 4 + 0.7 * ((r * 5 + c) % 4);
                nfk[r][c] = 60 + 10 * ((r + 2 * c) % 3);
                rootDepth[r][c] = 0.6 + 0.2 * (c % 2);
            }
        times[2][1] = 3600;
        times[2][3] = 3600;
        snow[1][3] = snow[3][2] = 30;
    }
    std::vector<Parameters> Sets() const {
        Parameters a;
        a.m = 0.03;
        a.Tkorr = 2e-7;
        a.Kkorr = 0.5;
        a.kQD = 3;
        a.SHmax = 8;
        a.kQI = 12;
        a.kQBB = 100;
        a.alpha = 0.05;
        a.QBBini = 0.02;
        a.SUZini = 3;
        a.SDini = 0.3;
        a.Pgrenz = 2;
        a.Rrueck = 0.4;
        a.QDsnow = 0.3;
        Parameters b = a;
        b.m = 0.012;
        b.SHmax = 0;
        b.Rrueck = 1.5;
        b.SDini = 0.05;
        b.Pgrenz = 0.5;
        return {a, b};
    }

    // Water of sub-basin i in mm over its area, from the model's own state.
    double Storage(int i) {
        const auto& b = model->State(i);
        const auto& p = model->Parameters(i);
        Matrix sb = soilStorage, suz = Grid("unsaturated_zone_storage"), sif = Grid("interflow_storage");
        Matrix sbia = Grid("inaktive_soil_moisture"), nfkia = Grid("inaktive_field_capacity");
        Matrix areas = Grid("RelCellArea");
        double cells = 0, weight = 0;
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 4; ++c) {
                if (soilZones[r][c] != model->State(i).code) continue;
                const double w = areas[r][c];
                cells += w * (sb[r][c] * nfk[r][c] + suz[r][c] + sif[r][c] - (1 - sbia[r][c]) * nfkia[r][c]);
                weight += w;
            }
        double transit = 0;
        const auto& q = model->FlowTimeZones(i);
        for (std::size_t k = 2; k < q.size(); ++k) transit += q[k].sx;
        const double e = std::exp(-60.0 / p.kQD);
        const double eb = std::exp(-60.0 / p.kQBB);
        return cells / weight - b.SDmean + transit / weight + e / (1 - e) * b.QD + eb / (1 - eb) * b.QBB;
    }
    double AreaMean(int i, Matrix grid) {
        Matrix areas = Grid("RelCellArea");
        double sum = 0, weight = 0;
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 4; ++c)
                if (soilZones[r][c] == model->State(i).code) {
                    sum += areas[r][c] * grid[r][c];
                    weight += areas[r][c];
                }
        return sum / weight;
    }

    // With infiltration: a conductivity of 1 to 2 mm per step, so that the
    // wetter steps give an excess, which reaches the direct flow.
    Totals Run(int steps, bool infiltration = false) {
        Scenario();
        std::string text = Control("1 2", Sets(), 2);
        if (infiltration) {
            AddGrid("fillable_porosity", 0.0);
            soils[1].suction = 100;
            text = text.substr(0, text.find("[infiltration_model]")) +
                   "[infiltration_model]\n1\n60\ninfex.asc\n0\ninfex.stat 0\nsat.asc\n0\n0.25\n";
        }
        Build(text);
        if (infiltration)
            for (int r = 1; r <= 3; ++r)
                for (int c = 1; c <= 4; ++c)
                    if (conductivity[r][c] != -9999) conductivity[r][c] = 1.0 + 0.5 * ((r + c) % 3);
        Totals t;
        t.input.assign(3, 0);
        t.output.assign(3, 0);
        t.storage0 = {0, Storage(1), Storage(2)};
        Matrix loss = grids.Make(3, 4, 0);
        for (int step = 1; step <= steps; ++step) {
            for (int r = 1; r <= 3; ++r)
                for (int c = 1; c <= 4; ++c) {
                    // wet, then a dry spell with losses from the soil
                    precipitation[r][c] = step <= 12 ? 0.5 * ((step * 3 + r * c) % 9) : 0.0;
                    loss[r][c] = step > 12 ? 0.08 * soilStorage[r][c] * nfk[r][c] : 0.0;
                    soilStorage[r][c] -= loss[r][c] / nfk[r][c];
                }
            for (int i = 1; i <= 2; ++i) {
                t.input[static_cast<std::size_t>(i)] += AreaMean(i, precipitation);
                t.output[static_cast<std::size_t>(i)] += AreaMean(i, loss);
            }
            Step(step);
            if (infiltration)
                excess += AreaMean(1, Grid("infiltration_excess")) + AreaMean(2, Grid("infiltration_excess"));
            for (int i = 1; i <= 2; ++i) t.output[static_cast<std::size_t>(i)] += model->GetSubbasinRunoff()[0][i];
            for (int i = 1; i <= 2; ++i) {
                const auto& b = model->State(i);
                t.state.insert(t.state.end(), {b.QD, b.QI, b.QB, b.QBB, b.SDmean});
            }
            for (const char* g : {"saturation_deficite", "unsaturated_zone_storage", "interflow_storage",
                                  "saturated_soil_partition", "directflow", "peakflow"}) {
                Matrix m = Grid(g);
                for (int r = 1; r <= 3; ++r)
                    for (int c = 1; c <= 4; ++c) t.state.push_back(m[r][c]);
            }
        }
        t.storage = {0, Storage(1), Storage(2)};
        return t;
    }
    Matrix snow = nullptr;
    double excess = 0;
};

TEST_F(SoilBalance, InputEqualsRunoffLossAndStorageChangePerSubbasin) {
    const Totals t = Run(30);
    for (int i = 1; i <= 2; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        const double change = t.storage[k] - t.storage0[k];
        EXPECT_GT(t.input[k], 10) << i;
        EXPECT_NEAR(t.input[k], t.output[k] + change, 1e-9 * t.input[k])
            << "sub-basin " << i << ": input " << t.input[k] << ", output " << t.output[k] << ", change " << change;
    }
    // the run reached the stores it is meant to exercise
    EXPECT_GT(model->State(1).QBB, 0);
    EXPECT_GT(model->State(1).QI, 0);
    EXPECT_GT(model->State(2).QD, 0);
}

TEST_F(SoilBalance, InfiltrationExcessKeepsTheBalance) {
    const Totals t = Run(30, true);
    EXPECT_GT(excess, 0.2);  // mm over the run
    for (int i = 1; i <= 2; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        EXPECT_NEAR(t.input[k], t.output[k] + t.storage[k] - t.storage0[k], 1e-9 * t.input[k]) << i;
    }
}

TEST_F(SoilBalance, ResultsDoNotDependOnTheNumberOfThreads) {
    const int before = omp_get_max_threads();
    omp_set_num_threads(1);
    const Totals one = Run(20);
    TearDown();
    SetUp();
    omp_set_num_threads(3);
    const Totals three = Run(20);
    omp_set_num_threads(before);
    ASSERT_EQ(one.state.size(), three.state.size());
    for (std::size_t k = 0; k < one.state.size(); ++k) ASSERT_EQ(one.state[k], three.state[k]) << k;
}

}  // namespace
