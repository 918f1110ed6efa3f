// The routing step: channels, outlets, the routed-discharge table and the
// comparison with observed discharge, on runoff tables the tests fill.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <utility>

#include "routing/routing_fixture.h"

namespace {

using fixture::FileLines;
using fixture::kExampleChannel;

// Zone runoff of step k (1-based), index 1..n.
using RunoffOfStep = std::function<std::vector<double>(int)>;

class RoutingStep : public fixture::RoutingTest {
protected:
    // "[routing_model]" with its time interval, table header, column
    // descriptors ("<N>\n<code column>\n..."), comparison offset and
    // descriptions.
    static std::string Section(const std::string& descriptions, const std::string& header = "1 2000 20 1",
                               const std::string& descriptors = "0\n", int offset = 0, int flowControl = 1,
                               int dt = 60) {
        return "[routing_model]\n" + std::to_string(flowControl) + "\n" + std::to_string(dt) + "\n" + header +
               "\nqstat.txt 2001\nobserved.txt\n" + descriptors + std::to_string(offset) + "\n" + descriptions + "\n\n";
    }

    // Set-up as the driver does it, with the runoff of step 1 in the table.
    std::unique_ptr<abflussmodellklasse> Start(const std::string& section, const RunoffOfStep& runoffOf, int unit = 1,
                                               int startMode = 0) {
        auto routing = Build(section, unit, startMode);
        runoff = std::make_unique<fixture::RunoffTable>(runoffOf(1));
        routing->AllocRoutedDischarge(runoff->matrix());
        routing->InitRouting();
        routing->SetInitialized(1);
        return routing;
    }
    // Step k at hour k - 1 from the start (2005-01-01 00), its runoff
    // first written into the table.
    void Step(abflussmodellklasse& routing, const RunoffOfStep& runoffOf, int k) {
        const auto values = runoffOf(k);
        std::copy(values.begin(), values.end(), runoff->cells.begin());
        routing.RunTimeStep(ModelDate{2005, 1, 1 + (k - 1) / 24, (k - 1) % 24});
    }
    void Run(abflussmodellklasse& routing, const RunoffOfStep& runoffOf, int steps) {
        for (int k = 1; k <= steps; ++k) Step(routing, runoffOf, k);
    }
    // Observed records from the start on, one value column.
    void WriteObserved(const std::vector<double>& values) {
        std::ofstream out(dir / "observed.txt");
        out << "YY MM DD HH q1\n";
        char line[96];
        for (std::size_t t = 0; t < values.size(); ++t) {
            std::snprintf(line, sizeof line, "2005 1 %zu %zu %.12g\n", 1 + t / 24, t % 24, values[t]);
            out << line;
        }
    }
    // The value columns of the line of the goodness-of-fit block that
    // starts with label and shift.
    static std::vector<double> FitLine(const std::string& label, int shift) {
        const std::string start = label + "\t" + std::to_string(shift) + "\t";
        for (const std::string& l : FileLines("qstat.txt"))
            if (l.rfind(start, 0) == 0) {
                std::vector<double> values;
                std::istringstream in(l.substr(start.size()));
                for (double v; in >> v;) values.push_back(v);
                return values;
            }
        ADD_FAILURE() << "no line " << start;
        return {};
    }

    // Sub-basin 1 gauged and observed as the routing simulates it (the
    // varying runoff below), `steps` steps run.
    std::unique_ptr<abflussmodellklasse> RunObservedAsSimulated(int steps);

    std::unique_ptr<fixture::RunoffTable> runoff;
};

// A channel of one sub-channel without flood plains or storage (default
// storage constants): 1.5 km at about 0.7 m/s, 0.6 h, that is 2 of 4
// sub-intervals for every discharge between 100 and 101 l/s/km².
const std::string kTranslationHeader = "100 101 1 4";
const std::string kTranslationChannel = " (kh=0, kv=0, Bm=10, Bf=0, Tm=100, Mm=30, Mf=0, I=0.001, L=1500, AE=50)";
// One sub-channel whose flow takes under an hour: no delay with one
// sub-interval; main-channel storage constant 3 steps.
const std::string kStorageHeader = "100 101 1 1";
const std::string kStorageChannel = " (kh=3, kv=0, Bm=10, Bf=0, Tm=100, Mm=30, Mf=0, I=0.001, L=1500, AE=50)";

constexpr double kToM3 = 16.6666667 / 60;  // mm per hour over 1 km² in m³/s

TEST_F(RoutingStep, SteadyRunoffReachesTheOutletAsTheAreaWeightedSum) {
    struct Case {
        const char* what;
        std::vector<int> codes;
        std::vector<double> shares;
        std::string descriptions;
        int outlet;         // zone index of the last TG
        double inflow = 0;  // m³/s of a constant inflow
    };
    const std::vector<Case> cases = {
        {"OL", {1, 2}, {0.6, 0.4}, "TG 2 (AE=50, AG=1) OL 1" + kExampleChannel, 2},
        {"SUMTRIB", {1, 2, 3}, {0.5, 0.2, 0.3}, "TG 2 (AE=50, AG=1) SUMTRIB 1&3" + kExampleChannel, 2},
        {"chain with a divisor",
         {1, 2, 3},
         {0.5, 0.2, 0.3},
         "TG 2 (AE=35, AG=2) OL 1" + kExampleChannel + "\nTG 3 (AE=50, AG=1) OL 2" + kExampleChannel,
         3},
        {"constant inflow",
         {1, 2},
         {0.6, 0.4},
         "TG 2 (AE=50, AG=1) OL 1" + kExampleChannel + "\nZL 1 (=constant 2.5)" + kExampleChannel,
         2,
         2.5},
    };
    const std::vector<double> q = {0, 0.3, 0.7, 0.45};  // mm per step
    for (const Case& c : cases) {
        UseZones(c.codes, c.shares, 50);
        const std::size_t n = c.codes.size();
        const RunoffOfStep steady = [&](int) { return std::vector<double>(q.begin(), q.begin() + n + 1); };
        for (int unit : {0, 1}) {
            auto routing = Start(Section(c.descriptions), steady, unit);
            Run(*routing, steady, 400);
            double weighted = 0, m3 = 0;
            for (std::size_t i = 1; i <= n; ++i) {
                weighted += c.shares[i - 1] * q[i];
                m3 += 50 * c.shares[i - 1] * q[i] * kToM3;
            }
            const std::size_t z = static_cast<std::size_t>(c.outlet);
            if (unit == 0) {
                // Depth over the outlet's whole drained area (divisor 1).
                EXPECT_NEAR(routing->ZoneFlows()[0][z] - c.inflow * 0.06 * 60 / 50, weighted, 1e-12) << c.what;
                EXPECT_DOUBLE_EQ(routing->SimulatedDischarge(c.outlet), routing->ZoneFlows()[0][z]) << c.what;
            } else {
                EXPECT_NEAR(routing->SimulatedDischarge(c.outlet) / (m3 + c.inflow), 1, 1e-9) << c.what;
                // A sub-basin that no description routes reports its own runoff.
                EXPECT_NEAR(routing->SimulatedDischarge(1), 50 * c.shares[0] * q[1] * kToM3, 1e-12) << c.what;
            }
            routing->DeleteModule();
        }
    }
}

TEST_F(RoutingStep, TracerConcentrationsMixByTheWaterAtTheConfluence) {
    // One substance that does not decay: its concentration in each sub-basin's
    // runoff is c. Where the channels meet the outlet's own runoff, and in a
    // summed channel, the concentrations mix weighted by the water each
    // brings: at a steady state sum(share q c) / sum(share q).
    struct Case {
        const char* what;
        std::vector<int> codes;
        std::vector<double> shares;
        std::string descriptions;
    };
    const std::vector<Case> cases = {
        {"OL", {1, 2}, {0.6, 0.4}, "TG 2 (AE=50, AG=1) OL 1" + kExampleChannel},
        {"SUMTRIB", {1, 2, 3}, {0.5, 0.2, 0.3}, "TG 2 (AE=50, AG=1) SUMTRIB 1&3" + kExampleChannel},
        {"two OL",
         {1, 2, 3},
         {0.5, 0.2, 0.3},
         "TG 2 (AE=50, AG=1) OL 1" + kExampleChannel + "\nOL 3" + kExampleChannel},
    };
    const std::vector<double> q = {0, 0.3, 0.7, 0.45};  // mm per step
    const std::vector<double> c = {0, 2, 5, 11};        // concentrations
    std::vector<tracer_info> substances(1);
    substances[0].Name = "chl";
    substances[0].half_time = -9999;
    for (const Case& k : cases) {
        UseZones(k.codes, k.shares, 50);
        const std::size_t n = k.codes.size();
        auto routing = Build(Section(k.descriptions), 0, 0, 1, substances.data());
        // The soil model's table: row 0 the water, row 1 the concentration.
        std::vector<double> water(q.begin(), q.begin() + static_cast<long>(n) + 1);
        std::vector<double> concentration(c.begin(), c.begin() + static_cast<long>(n) + 1);
        std::vector<double*> rows = {water.data(), concentration.data()};
        routing->AllocRoutedDischarge(rows.data());
        routing->InitRouting();
        routing->SetInitialized(1);
        for (int step = 1; step <= 400; ++step)
            routing->RunTimeStep(ModelDate{2005, 1, 1 + (step - 1) / 24, (step - 1) % 24});
        double load = 0, sum = 0;
        for (std::size_t i = 1; i <= n; ++i) {
            load += k.shares[i - 1] * q[i] * c[i];
            sum += k.shares[i - 1] * q[i];
        }
        EXPECT_NEAR(routing->ZoneFlows()[0][2], sum, 1e-12) << k.what;
        EXPECT_NEAR(routing->ZoneFlows()[1][2], load / sum, 1e-12) << k.what;
        routing->DeleteModule();
    }
}

TEST_F(RoutingStep, TranslationPassesAPulseUnchangedDelayedBySubintervals) {
    const RunoffOfStep pulse = [](int k) { return std::vector<double>{0, k == 3 ? 1.0 : 0.0, 0}; };
    auto routing = Start(Section("TG 2 (AE=50, AG=1) OL 1" + kTranslationChannel, kTranslationHeader), pulse, 0);
    const wqtab& w = routing->Description(1).Table(1);
    ASSERT_EQ(w.nc, 1);
    ASSERT_EQ(w.delta[1], 2);
    ASSERT_EQ(w.delta[2], 2);
    // The pulse fills the four sub-intervals of step 3; two sub-intervals
    // later it leaves in sub-intervals 3, 4 of step 3 and 1, 2 of step 4,
    // scaled by the tributary's share 0.6.
    const std::vector<std::vector<double>> expected = {
        {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0.6, 0.6}, {0.6, 0.6, 0, 0}, {0, 0, 0, 0}};
    for (int k = 1; k <= 5; ++k) {
        Step(*routing, pulse, k);
        for (int i = 1; i <= 4; ++i)
            EXPECT_NEAR(routing->SubintervalFlows()[0][static_cast<std::size_t>(i)][2],
                        expected[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(i - 1)], 1e-12)
                << "step " << k << " sub-interval " << i;
        EXPECT_NEAR(routing->ZoneFlows()[0][2], (k == 3 || k == 4) ? 0.3 : 0.0, 1e-12) << k;
    }
}

TEST_F(RoutingStep, ChangingDelaysOverwriteOrFillTheQueue) {
    // Up to 400 l/s/km² (1.44 mm per step) the water takes 2 of 4
    // sub-intervals, above it 1. Step 3 (2 mm, delay 1) overwrites the
    // last quarter of step 2 (0 mm, delay 2); step 4 (0.5 mm, delay 2)
    // leaves a gap of one sub-interval, filled with the smaller of the last
    // queued value (2) and its own first one (0.5).
    const RunoffOfStep flows = [](int k) {
        const double q[] = {0, 0, 0, 2, 0.5, 0.5};
        return std::vector<double>{0, q[k], 0};
    };
    auto routing = Start(Section("TG 2 (AE=50, AG=1) OL 1" + kTranslationChannel, "100 400 1 4"), flows, 0);
    const wqtab& w = routing->Description(1).Table(1);
    ASSERT_EQ(w.nc, 1);
    ASSERT_EQ(w.delta[1], 2);
    ASSERT_EQ(w.delta[2], 1);
    const std::vector<std::vector<double>> expected = {
        {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 2, 2, 2}, {2, 0.5, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}};
    for (int k = 1; k <= 5; ++k) {
        Step(*routing, flows, k);
        for (int i = 1; i <= 4; ++i)
            EXPECT_NEAR(routing->SubintervalFlows()[0][static_cast<std::size_t>(i)][2] / 0.6,
                        expected[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(i - 1)], 1e-12)
                << "step " << k << " sub-interval " << i;
    }
}

TEST_F(RoutingStep, MainChannelStorageRecedesByItsConstantPerStep) {
    const RunoffOfStep pulse = [](int k) { return std::vector<double>{0, k == 2 ? 1.0 : 0.0, 0}; };
    auto routing = Start(Section("TG 2 (AE=50, AG=1) OL 1" + kStorageChannel, kStorageHeader), pulse, 0);
    const wqtab& w = routing->Description(1).Table(1);
    ASSERT_EQ(w.nc, 1);
    ASSERT_EQ(w.delta[1], 0);
    // O = (1 - e) I + e O' with e = exp(-1/3): the pulse step gives
    // (1 - e), every later one e times the step before.
    const double e = std::exp(-1.0 / 3);
    std::vector<double> outlet;
    for (int k = 1; k <= 8; ++k) {
        Step(*routing, pulse, k);
        outlet.push_back(routing->ZoneFlows()[0][2] / 0.6);
    }
    EXPECT_NEAR(outlet[0], 0, 1e-15);
    EXPECT_NEAR(outlet[1], 1 - e, 1e-12);
    for (std::size_t k = 2; k < outlet.size(); ++k) EXPECT_NEAR(outlet[k] / outlet[k - 1], e, 1e-12) << k;
}

TEST_F(RoutingStep, ChannelWhoseStartWouldNotEndIsFatal) {
    // The example channel 2000 times as long: 20175 steps at the lowest
    // discharge over 33437 storage elements, 6.7e8 element moves for its
    // start alone.
    const std::string section =
        Section("TG 2 (AE=35, AG=1) OL 1 (kh=1, kv=10, Bm=5, Bf=50, Tm=1.5, Mm=25, Mf=15, I=0.001, L=10000000, AE=50)");
    const RunoffOfStep steady = [](int) { return std::vector<double>{0, 0.3, 0.7}; };
    EXPECT_EQ(CodeOf([&] { Start(section, steady); }), 41);
    EXPECT_TRUE(
        Logged("routing_model: routing description 1 (subbasin 2): the channel of item 1 (code 1) takes 20175 "
               "steps at the lowest discharge over 33437 storage elements;"))
        << Console();
    EXPECT_TRUE(
        Logged(" storage elements; its initialization routing would move more than 1e+08 elements: check its "
               "length L and the flow times of its wq_table file\n"))
        << Console();
    // A start from a state has no such passes.
    console.str("");
    auto warm = Start(section, steady, 1, 1);
    EXPECT_FALSE(Logged("initialization")) << Console();
}

// The example's storage constants (k_m 1, k_f 10 steps) on short channels
// whose water takes less than a sub-interval at every discharge, so that
// only the storages hold water; the flood plains carry from 0 (in bank, up
// to 96 l/s/km²) to 0.81 of the discharge (2000 l/s/km², 7.2 mm per step).
std::string FloodChannel(const std::string& length, const std::string& km = "1", const std::string& kf = "10") {
    return " (kh=" + km + ", kv=" + kf + ", Bm=5, Bf=50, Tm=1.5, Mm=25, Mf=15, I=0.001, L=" + length + ", AE=50)";
}

// What the storages of a channel's sub-channels hold after a step: a linear
// storage that releases 1 - e of its water per step holds e/(1 - e) times
// its outflow, here with e = (1 - s) e_m + s e_f for the step's share s.
double HeldWater(const wqtab& w, double km, double kf) {
    double held = 0;
    for (int c = 1; c <= static_cast<int>(w.nc); ++c) {
        const double s = w.qvzuq[static_cast<std::size_t>(c)];
        const double e = (1 - s) * std::exp(-1 / km) + s * std::exp(-1 / kf);
        held += e / (1 - e) * w.Qaus[static_cast<std::size_t>(c)][1];
    }
    return held;
}

TEST_F(RoutingStep, FloodPlainStoragesKeepTheWaterOfAChangingShare) {
    // Three flood waves of up to 6 mm per step in 120 steps, then 280 dry
    // steps, through 1 km of channel in two sub-channels: after every step
    // the water that entered equals the water that left plus what the
    // storages hold, and at the end all of it has left.
    const RunoffOfStep waves = [](int k) {
        const double pi = std::acos(-1.0);
        const double q = k >= 2 && k <= 121 ? 6 * std::pow(std::sin(pi * (k - 1) / 40), 2) : 0.0;
        return std::vector<double>{0, q, 0};
    };
    auto routing = Start(Section("TG 2 (AE=50, AG=1) OL 1" + FloodChannel("1000"), "2 2000 20 1"), waves, 0);
    const wqtab& w = routing->Description(1).Table(1);
    ASSERT_EQ(w.nc, 2);
    ASSERT_EQ(w.deltaMax, 0);
    ASSERT_EQ(w.s[1], 0);
    ASSERT_GT(w.s[21], 0.8);
    double in = 0, out = 0, largestShare = 0;
    for (int k = 1; k <= 400; ++k) {
        Step(*routing, waves, k);
        in += waves(k)[1];
        out += w.Qaus[1][1];
        largestShare = std::max(largestShare, w.qvzuq[1]);
        ASSERT_NEAR(in, out + HeldWater(w, 1, 10), 1e-12 * std::max(1.0, in)) << "step " << k;
        ASSERT_NEAR(routing->ZoneFlows()[0][2], 0.6 * w.Qaus[1][1], 1e-12) << "step " << k;
    }
    EXPECT_GT(largestShare, 0.75);
    EXPECT_NEAR(in, 360, 1e-9);
    EXPECT_LT(HeldWater(w, 1, 10), 1e-13);
    EXPECT_NEAR(out, in, 1e-12 * in);
}

TEST_F(RoutingStep, FloodPlainOutflowFollowsTheShareOfItsOwnStep) {
    // One sub-channel of 300 m. The storages hold W together; a step adds
    // its inflow I, divides W + I by its share s, the main channel
    // releasing 1 - e_m of its part and the flood plains 1 - e_f of theirs.
    // q' = I x 16666.668 / 60 l/s/km² falls in w-q row 9 for 0.1 mm
    // (27.8), 17 for 2 mm (555.6), 20 for 5 mm (1388.9) and 14 for 0.6 mm
    // (166.7).
    const std::vector<double> input = {0.1, 2.0, 5.0, 0.6, 0.1, 0.1};
    const std::vector<std::size_t> row = {9, 17, 20, 14, 9, 9};
    const RunoffOfStep flows = [&](int k) { return std::vector<double>{0, input[std::min<std::size_t>(k, 6) - 1], 0}; };
    auto routing = Start(Section("TG 2 (AE=50, AG=1) OL 1" + FloodChannel("300"), "1 2000 20 1"), flows, 0);
    const wqtab& w = routing->Description(1).Table(1);
    ASSERT_EQ(w.nc, 1);
    ASSERT_EQ(w.deltaMax, 0);
    ASSERT_EQ(w.s[9], 0);
    const double em = std::exp(-1.0), ef = std::exp(-0.1);
    double held = em / (1 - em) * 0.1;  // in bank and steady at the start
    for (int k = 1; k <= 6; ++k) {
        const double s = w.s[row[static_cast<std::size_t>(k - 1)]];
        const double water = held + input[static_cast<std::size_t>(k - 1)];
        const double outflow = (1 - em) * (1 - s) * water + (1 - ef) * s * water;
        held = water - outflow;
        Step(*routing, flows, k);
        EXPECT_NEAR(routing->ZoneFlows()[0][2], 0.6 * outflow, 1e-12) << "step " << k << " share " << s;
    }
}

TEST_F(RoutingStep, SteadyShareOrEqualConstantsKeepOneLinearStorage) {
    // Where the share does not change, or both constants are equal, the
    // storages act as one: O = (1 - e) I + e O' with e = (1 - s) e_m + s e_f.
    struct Case {
        const char* what;
        std::string channel;
        std::string header;
        std::vector<double> input;
        double km, kf;
    };
    const std::vector<Case> cases = {
        {"equal constants, changing share", FloodChannel("300", "4", "4"), "1 2000 20 1", {0.1, 2, 5, 0.6, 0.1}, 4, 4},
        // Two w-q rows: every flow up to 2000 l/s/km² takes the share of
        // 1500 l/s/km².
        {"one share", FloodChannel("300"), "1500 2000 1 1", {6, 5.5, 7, 2, 6.5}, 1, 10},
    };
    for (const Case& c : cases) {
        const RunoffOfStep flows = [&](int k) {
            return std::vector<double>{0, c.input[static_cast<std::size_t>(k - 1)], 0};
        };
        auto routing = Start(Section("TG 2 (AE=50, AG=1) OL 1" + c.channel, c.header), flows, 0);
        const wqtab& w = routing->Description(1).Table(1);
        ASSERT_EQ(w.nc, 1) << c.what;
        ASSERT_EQ(w.deltaMax, 0) << c.what;
        const double s = w.qvzuq[1];
        if (c.km != c.kf) {
            ASSERT_GT(s, 0.5) << c.what;
        }
        const double e = (1 - s) * std::exp(-1 / c.km) + s * std::exp(-1 / c.kf);
        double last = w.Qaus[1][1];
        for (int k = 2; k <= 5; ++k) {
            Step(*routing, flows, k);
            last = (1 - e) * c.input[static_cast<std::size_t>(k - 1)] + e * last;
            EXPECT_NEAR(w.Qaus[1][1], last, 1e-14) << c.what << " step " << k;
        }
    }
}

TEST_F(RoutingStep, InitialisationRoutingFillsTheChannels) {
    // Example channel: 10.09 h at the lowest discharge, 10 whole hours per
    // description; passes = ceil(hours / dt * 60).
    struct Case {
        std::string descriptions;
        int dt;
        int passes;
    };
    UseZones({1, 2, 3}, {0.5, 0.2, 0.3}, 50);
    const std::string chain =
        "TG 2 (AE=35, AG=1) OL 1" + kExampleChannel + "\nTG 3 (AE=50, AG=1) OL 2" + kExampleChannel;
    const std::vector<Case> cases = {{"TG 2 (AE=35, AG=1) OL 1" + kExampleChannel, 60, 10},
                                     {chain, 60, 20},
                                     {chain, 30, 40},
                                     {chain, 1440, 1},
                                     {"TG 1 (AE=25, AG=1)", 60, 1},
                                     // 31.5 h on a channel three times as long: 31 passes.
                                     {"TG 2 (AE=35, AG=1) OL 1 (kh=1, kv=10, Bm=5, Bf=50, Tm=1.5, Mm=25, Mf=15, "
                                      "I=0.001, L=15609, AE=50)",
                                      60, 31}};
    const RunoffOfStep steady = [](int) { return std::vector<double>{0, 0.3, 0.7, 0.45}; };
    for (const Case& c : cases) {
        console.str("");
        auto routing = Start(Section(c.descriptions, "1 2000 20 1", "0\n", 0, 1, c.dt), steady);
        EXPECT_EQ(routing->InitialisationPasses(), c.passes) << c.descriptions;
        EXPECT_TRUE(Logged("routing the initialization discharges (" + std::to_string(c.passes) + " times)\n" +
                           std::string(static_cast<std::size_t>(c.passes), '.') + "\n"))
            << c.descriptions << Console();
        // The passes leave the own runoff in the zone flows for the first step.
        EXPECT_DOUBLE_EQ(routing->ZoneFlows()[0][1], 0.3);
    }
    // The queues hold the routed water: after the passes the first step of
    // the chain is as close to its steady state as many steps would bring it.
    auto routing = Start(Section(chain), steady);
    Step(*routing, steady, 1);
    const double afterPasses = routing->ZoneFlows()[0][3];
    console.str("");
    auto cold = Start(Section(chain), steady, 1, 1);  // the read-state flag: no passes
    EXPECT_FALSE(Logged("routing the initialization discharges"));
    Step(*cold, steady, 1);
    const double steadyState = 0.5 * 0.3 + 0.2 * 0.7 + 0.3 * 0.45;
    EXPECT_LT(std::fabs(afterPasses - steadyState), std::fabs(cold->ZoneFlows()[0][3] - steadyState));
}

TEST_F(RoutingStep, DescriptionWithoutChannelsPassesItsShareOfItsRunoff) {
    // Share 0.4 of the drained 0.4 times the divisor 2: twice the runoff as
    // a depth over half the area, the same discharge in m³/s.
    const RunoffOfStep steady = [](int) { return std::vector<double>{0, 0.3, 0.7}; };
    auto routing = Start(Section("TG 2 (AE=20, AG=2)", "1 2000 20 3"), steady);
    Step(*routing, steady, 1);
    EXPECT_DOUBLE_EQ(routing->ZoneFlows()[0][2], 2 * 0.7);
    for (int i = 1; i <= 3; ++i) EXPECT_DOUBLE_EQ(routing->SubintervalFlows()[0][static_cast<std::size_t>(i)][2], 1.4);
    EXPECT_NEAR(routing->SimulatedDischarge(2), 50 * 0.4 * 0.7 * kToM3, 1e-12);
}

TEST_F(RoutingStep, RowsHoldTheDischargeOfEverySubbasin) {
    // Unit 1, kind 2: a sub-basin without upstream routing reports runoff x
    // A0 x share x 16.6666667 / dt; zone 2 routes zone 1 and its own runoff.
    const RunoffOfStep varying = [](int k) { return std::vector<double>{0, 0.1 * k, 0.05}; };
    auto routing = Start(Section("TG 2 (AE=50, AG=1) OL 1" + kTranslationChannel, kTranslationHeader), varying);
    Run(*routing, varying, 3);
    routing->FlushStatistics();
    const auto lines = FileLines("qstat.txt");
    ASSERT_EQ(lines.size(), 3u + 3);
    for (int k = 1; k <= 3; ++k) {
        char expected[128];
        std::snprintf(expected, sizeof expected, "2005\t 1\t 1\t%2d\t%.5f\t", k - 1, 0.1 * k * 50 * 0.6 * kToM3);
        EXPECT_EQ(lines[static_cast<std::size_t>(2 + k)].rfind(expected, 0), 0u)
            << lines[static_cast<std::size_t>(2 + k)];
    }
    routing->DeleteModule();
    EXPECT_EQ(FileLines("qstat.txt").size(), 3u + 3);  // no observed file: no goodness-of-fit block
}

// Zone 1 is gauged in column 1; its discharge is its own runoff converted.
const std::string kGauged = "TG 2 (AE=50, AG=1) OL 1" + kExampleChannel;
const std::string kGaugeZone1 = "1\n1 1\n";
double Runoff1(int k) { return 0.2 + 0.1 * std::sin(k / 3.0) + 0.05 * (k % 5); }
double Discharge1(int k) { return Runoff1(k) * 50 * 0.6 * kToM3; }
const RunoffOfStep kVarying = [](int k) { return std::vector<double>{0, Runoff1(k), 0.4}; };

// The measures of one shift as a reader of the table would compute them:
// the observation k + shift steps away (the first one before the start),
// compared from step offset + 1 on.
struct Fit {
    double rSquare;
    double coeffVar;
};
Fit IndependentFit(const std::vector<double>& sim, const std::vector<double>& obs, int shift, int offset,
                   bool logarithmic) {
    std::vector<double> s, o;
    for (int k = offset + 1; k <= static_cast<int>(sim.size()); ++k) {
        const double x = obs[static_cast<std::size_t>(std::max(1, k + shift) - 1)];
        const double y = sim[static_cast<std::size_t>(k - 1)];
        s.push_back(logarithmic ? std::log(y) : y);
        o.push_back(logarithmic ? std::log(x) : x);
    }
    double mean = 0, meanDifference = 0;
    for (std::size_t i = 0; i < o.size(); ++i) {
        mean += o[i] / static_cast<double>(o.size());
        meanDifference += (s[i] - o[i]) / static_cast<double>(o.size());
    }
    double squares = 0, spread = 0, differenceSpread = 0;
    for (std::size_t i = 0; i < o.size(); ++i) {
        squares += (s[i] - o[i]) * (s[i] - o[i]);
        spread += (o[i] - mean) * (o[i] - mean);
        differenceSpread += (s[i] - o[i] - meanDifference) * (s[i] - o[i] - meanDifference);
    }
    return {1 - squares / spread, 1 - differenceSpread / spread};
}

std::unique_ptr<abflussmodellklasse> RoutingStep::RunObservedAsSimulated(int steps) {
    std::vector<double> obs;
    for (int k = 1; k <= steps + 12; ++k) obs.push_back(Discharge1(k));
    WriteObserved(obs);
    auto routing = Start(Section(kGauged, "1 2000 20 1", kGaugeZone1), kVarying);
    Run(*routing, kVarying, steps);
    return routing;
}

TEST_F(RoutingStep, IdenticalObservedSeriesFitsPerfectly) {
    const int steps = 30;
    auto routing = RunObservedAsSimulated(steps);
    routing->DeleteModule();
    for (const char* label : {"LIN. R-SQUARE", "COEFF.VAR.LIN", "LOG. R-SQUARE", "COEFF.VAR.LOG"}) {
        const auto values = FitLine(label, 0);
        ASSERT_EQ(values.size(), 2u) << label;
        EXPECT_EQ(values[0], 1.0) << label;
    }
    const auto lines = FileLines("qstat.txt");
    EXPECT_EQ(lines.size(), 3u + steps + 4 * 22 + 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("----------------------")), 5);
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "LIN. R-SQUARE\t0\t1.0000\t1.0000") - lines.begin(),
              static_cast<std::ptrdiff_t>(3 + steps + 1 + 10));  // zone 2 is not gauged: 1
}

// A gauge that reads 1.5 m3/s every hour against a varying simulation: no
// spread to measure against, 1 at every shift, linear and logarithmic.
TEST_F(RoutingStep, ConstantObservedSeriesReadsOneAtEveryShift) {
    const int steps = 30;
    WriteObserved(std::vector<double>(steps + 12, 1.5));
    auto routing = Start(Section(kGauged, "1 2000 20 1", kGaugeZone1), kVarying);
    Run(*routing, kVarying, steps);
    routing->DeleteModule();
    for (const char* label : {"lin. R-square", "log. R-square", "coeff.var.lin", "coeff.var.log"})
        for (int shift = -10; shift <= 10; ++shift) {
            std::string name = label;
            if (shift == 0) std::transform(name.begin(), name.end(), name.begin(), ::toupper);
            EXPECT_EQ(FitLine(name, shift), (std::vector<double>{1, 1})) << name << " " << shift;
        }
    const auto lines = FileLines("qstat.txt");
    for (const char* line : {"LOG. R-SQUARE\t0\t1.0000\t1.0000", "COEFF.VAR.LOG\t0\t1.0000\t1.0000"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

// A goodness of fit that cannot be written (the disk full once the rows are
// out) costs the routing neither its block of the state file nor the rest
// of its release.
TEST_F(RoutingStep, GoodnessOfFitThatCannotBeWrittenKeepsTheStateBlock) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const int steps = 3;
    auto routing = RunObservedAsSimulated(steps);
    routing->FlushStatistics();
    std::filesystem::rename("qstat.txt", "rows.txt");
    std::filesystem::create_symlink("/dev/full", "qstat.txt");
    EXPECT_EQ(CodeOf([&] { routing->DeleteModule(); }), 16);
    EXPECT_TRUE(Logged("cannot close qstat.txt")) << Console();
    EXPECT_TRUE(Logged("deleting module routing_model")) << Console();
    const auto state = FileLines("storage.ftz");
    ASSERT_FALSE(state.empty());
    EXPECT_EQ(state[0], "[routing_model]");
    EXPECT_EQ(FileLines("rows.txt").size(), 3u + steps);
}

TEST_F(RoutingStep, DelayedObservedSeriesFitsBestAtItsShift) {
    const int steps = 40;
    std::vector<double> sim, obs;
    for (int k = 1; k <= steps; ++k) sim.push_back(Discharge1(k));
    // The gauge sees the discharge two steps later; its first two records
    // are the first value.
    for (int t = 1; t <= steps + 12; ++t) obs.push_back(Discharge1(std::max(1, t - 2)));
    WriteObserved(obs);
    auto routing = Start(Section(kGauged, "1 2000 20 1", kGaugeZone1), kVarying);
    Run(*routing, kVarying, steps);
    routing->DeleteModule();

    int best = -99;
    double bestValue = -1e300;
    for (int shift = -10; shift <= 10; ++shift) {
        const char* lin = shift == 0 ? "LIN. R-SQUARE" : "lin. R-square";
        const char* linVar = shift == 0 ? "COEFF.VAR.LIN" : "coeff.var.lin";
        const char* lg = shift == 0 ? "LOG. R-SQUARE" : "log. R-square";
        const Fit linear = IndependentFit(sim, obs, shift, 0, false);
        const Fit logarithmic = IndependentFit(sim, obs, shift, 0, true);
        const double r = FitLine(lin, shift).at(0);
        EXPECT_NEAR(r, linear.rSquare, 6e-5) << shift;
        EXPECT_NEAR(FitLine(linVar, shift).at(0), linear.coeffVar, 6e-5) << shift;
        EXPECT_NEAR(FitLine(lg, shift).at(0), logarithmic.rSquare, 6e-5) << shift;
        if (r > bestValue) {
            bestValue = r;
            best = shift;
        }
    }
    EXPECT_EQ(best, 2);
    EXPECT_EQ(FitLine("lin. R-square", 2).at(0), 1.0);
}

TEST_F(RoutingStep, ComparisonOffsetSkipsTheFirstSteps) {
    const int steps = 25;
    std::vector<double> sim, obs;
    for (int k = 1; k <= steps; ++k) sim.push_back(Discharge1(k));
    for (int t = 1; t <= steps + 12; ++t) obs.push_back(Discharge1(t) * (1 + 0.1 * std::cos(t)));
    WriteObserved(obs);
    for (int offset : {0, 1, 7}) {
        auto routing = Start(Section(kGauged, "1 2000 20 1", kGaugeZone1, offset), kVarying);
        Run(*routing, kVarying, steps);
        EXPECT_EQ(routing->ComparedSteps(), steps);
        const FitSums& unshifted = routing->LinearSums()[10][1];
        EXPECT_EQ(unshifted.n, steps - offset) << offset;
        double observed = 0;
        for (int k = offset + 1; k <= steps; ++k) observed += obs[static_cast<std::size_t>(k - 1)];
        EXPECT_NEAR(unshifted.O, observed, 1e-9) << offset;
        routing->DeleteModule();
        EXPECT_NEAR(FitLine("LIN. R-SQUARE", 0).at(0), IndependentFit(sim, obs, 0, offset, false).rSquare, 6e-5)
            << offset;
        EXPECT_NEAR(FitLine("lin. R-square", -3).at(0), IndependentFit(sim, obs, -3, offset, false).rSquare, 6e-5)
            << offset;
    }
}

TEST_F(RoutingStep, EveryShiftReadsARecordNotSeenBefore) {
    // Observation t is t: the unshifted sums after step k hold 1 + ... + k,
    // shift +10 holds 11 + ... + (k + 10), shift -10 the first value until
    // step 11.
    std::vector<double> obs;
    for (int t = 1; t <= 40; ++t) obs.push_back(t);
    WriteObserved(obs);
    auto routing = Start(Section(kGauged, "1 2000 20 1", kGaugeZone1), kVarying);
    for (int k = 1; k <= 15; ++k) {
        Step(*routing, kVarying, k);
        EXPECT_DOUBLE_EQ(routing->LinearSums()[10][1].O, k * (k + 1) / 2.0) << k;
        EXPECT_DOUBLE_EQ(routing->LinearSums()[20][1].O, (k + 10) * (k + 11) / 2.0 - 55) << k;
        double early = 0;
        for (int j = 1; j <= k; ++j) early += std::max(1, j - 10);
        EXPECT_DOUBLE_EQ(routing->LinearSums()[0][1].O, early) << k;
    }
}

TEST_F(RoutingStep, ObservationsThatAreMissingOrZeroAreNotCompared) {
    // Records 2 and 3 are missing and 0; a dry simulated step counts only
    // in the linear sums.
    WriteObserved(std::vector<double>{5, -9999, 0, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4});
    const RunoffOfStep dryFourth = [](int k) { return std::vector<double>{0, k == 4 ? 0.0 : 0.1, 0.4}; };
    auto routing = Start(Section(kGauged, "1 2000 20 1", kGaugeZone1), dryFourth);
    Run(*routing, dryFourth, 4);
    const FitSums& lin = routing->LinearSums()[10][1];
    EXPECT_EQ(lin.n, 2);
    EXPECT_DOUBLE_EQ(lin.O, 5 + 4);
    const double sim = 0.1 * 50 * 0.6 * kToM3;
    EXPECT_NEAR(lin.D, (sim - 5) + (0 - 4), 1e-12);
    const FitSums& lg = routing->LogarithmicSums()[10][1];
    EXPECT_EQ(lg.n, 1);
    EXPECT_NEAR(lg.D, std::log(sim) - std::log(5), 1e-12);
    EXPECT_NEAR(lg.P, std::log(5) * std::log(5), 1e-12);
}

TEST_F(RoutingStep, EndOfTheObservedFileStopsTheComparison) {
    // Records for steps 1 to 13 of 20: every step with a record is
    // compared; the first step without one reports the end of the file,
    // and every step from then on its own date.
    std::vector<double> obs;
    for (int t = 1; t <= 13; ++t) obs.push_back(t);
    WriteObserved(obs);
    auto routing = Start(Section(kGauged, "1 2000 20 1", kGaugeZone1), kVarying);
    Run(*routing, kVarying, 20);
    EXPECT_EQ(routing->ComparedSteps(), 13);
    EXPECT_EQ(routing->LinearSums()[10][1].n, 13);
    EXPECT_DOUBLE_EQ(routing->LinearSums()[10][1].O, 13 * 14 / 2.0);
    const std::string out = Console();
    std::size_t reached = 0;
    for (std::size_t at = 0; (at = out.find("end of discharge file reached!", at)) != std::string::npos; ++at)
        ++reached;
    EXPECT_EQ(reached, 1u);
    EXPECT_LT(out.find("end of discharge file reached!"), out.find("actual date 1.1.2005 13h not found"));
    for (int hour = 13; hour <= 19; ++hour)
        EXPECT_TRUE(Logged("observed runoff: actual date 1.1.2005 " + std::to_string(hour) +
                           "h not found (end of discharge file at 1.1.2005, 12h)"))
            << hour;
    EXPECT_FALSE(Logged("actual date 1.1.2005 12h not found"));
    EXPECT_DOUBLE_EQ((*routing->ObservedWindow())[20][1], 0);
}

TEST_F(RoutingStep, ObservedFileEndingWithTheRunIsComparedToTheLastStep) {
    // As many records as steps: every step is compared, and the end of the
    // file is no news. With 11 the reader meets the end while it fills the
    // window. Shift +1 compares step k with record k + 1, the last step with
    // the last record, which stands in beyond the end.
    const std::vector<double> series = {1.2, 1.5, 0.9, 2.4, 3.1, 2.2, 1.7, 1.4, 1.1, 1.0, 0.8, 0.7};
    for (int steps : {11, 12}) {
        const std::vector<double> obs(series.begin(), series.begin() + steps);
        WriteObserved(obs);
        console.str("");
        auto routing = Start(Section(kGauged, "1 2000 20 1", kGaugeZone1), kVarying);
        Run(*routing, kVarying, steps);
        EXPECT_EQ(routing->ComparedSteps(), steps);
        EXPECT_FALSE(Logged("end of discharge file reached!")) << steps;
        EXPECT_FALSE(Logged("not found (end of discharge file")) << steps;

        // R² = 1 - sum (sim - obs)² / sum (obs - mean)², the coefficient of
        // variation the same with the deviations from their mean.
        const auto measures = [&](int shift) {
            double mean = 0, meanDeviation = 0;
            std::vector<double> deviation;
            for (int k = 1; k <= steps; ++k) {
                const double o = obs[static_cast<std::size_t>(std::min(k + shift, steps) - 1)];
                deviation.push_back(Discharge1(k) - o);
                mean += o / steps;
                meanDeviation += deviation.back() / steps;
            }
            double squares = 0, spread = 0, deviationSpread = 0;
            for (int k = 1; k <= steps; ++k) {
                const double o = obs[static_cast<std::size_t>(std::min(k + shift, steps) - 1)];
                const double d = deviation[static_cast<std::size_t>(k - 1)];
                squares += d * d;
                spread += (o - mean) * (o - mean);
                deviationSpread += (d - meanDeviation) * (d - meanDeviation);
            }
            return std::pair<double, double>{1 - squares / spread, 1 - deviationSpread / spread};
        };
        const FitSums& unshifted = routing->LinearSums()[10][1];
        EXPECT_EQ(unshifted.n, steps);
        EXPECT_NEAR(unshifted.O, steps == 12 ? 18.0 : 17.3, 1e-12);
        EXPECT_NEAR(unshifted.P, steps == 12 ? 32.9 : 32.41, 1e-12);
        routing->DeleteModule();
        EXPECT_NEAR(FitLine("LIN. R-SQUARE", 0).at(0), measures(0).first, 6e-5) << steps;
        EXPECT_NEAR(FitLine("COEFF.VAR.LIN", 0).at(0), measures(0).second, 6e-5) << steps;
        EXPECT_NEAR(FitLine("lin. R-square", 1).at(0), measures(1).first, 6e-5) << steps;
    }
}

TEST_F(RoutingStep, ObservedRecordsFollowTheModelDateStepByStep) {
    struct Case {
        const char* what;
        std::string from, to;  // an edit of the file of 30 hourly records
        int step;              // 0: at set-up
        std::string message;
    };
    const std::vector<Case> cases = {
        // A missing hour used to shift every later observation by one step.
        {"missing hour", "2005 1 1 3 4\n", "", 4,
         "error comparing dates in observed.txt:\n     read: 2005.1.1, 4. h,\nshould be: 2005.1.1, 3. h.\n"},
        {"repeated hour", "2005 1 1 5 6", "2005 1 1 4 6", 6,
         "error comparing dates in observed.txt:\n     read: 2005.1.1, 4. h,\nshould be: 2005.1.1, 5. h.\n"},
        {"negative discharge", "2005 1 1 18 19", "2005 1 1 18 -500", 8,
         "error reading observed.txt: the observed discharge -500 of 1.1.2005 18 h (column 1) is negative; a "
         "missing value is -9999"},
        {"nan", "2005 1 1 18 19", "2005 1 1 18 nan", 0,
         " or before \n(e.g. due to wrong formatting or wrong number of columns or start date not found)\nerror "
         "reading observed.txt in line 20: the value \"nan\" is not finite"},
    };
    std::vector<double> obs;
    for (int t = 1; t <= 30; ++t) obs.push_back(t);
    for (const Case& c : cases) {
        WriteObserved(obs);
        const std::string path = (dir / "observed.txt").string();
        std::string text;
        for (const std::string& line : FileLines(path)) text += line + "\n";
        const std::size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.what;
        std::ofstream(path) << text.substr(0, at) + c.to + text.substr(at + c.from.size());
        console.str("");
        const std::string section = Section(kGauged, "1 2000 20 1", kGaugeZone1);
        if (c.step == 0) {
            EXPECT_EQ(BuildError(section), 203) << c.what;
        } else {
            auto routing = Start(section, kVarying);
            for (int k = 1; k < c.step; ++k) Step(*routing, kVarying, k);
            EXPECT_EQ(CodeOf([&] { Step(*routing, kVarying, c.step); }), 203) << c.what;
        }
        EXPECT_TRUE(Logged(c.message)) << c.what << "\n" << Console();
    }
    // -9999 and 0 stay allowed: they are not compared.
    obs[3] = -9999;
    obs[4] = 0;
    WriteObserved(obs);
    auto routing = Start(Section(kGauged, "1 2000 20 1", kGaugeZone1), kVarying);
    EXPECT_EQ(CodeOf([&] { Run(*routing, kVarying, 20); }), 0);
}

TEST_F(RoutingStep, ObservedRecordThatCannotBeReadBehindTheFirstBlockEndsTheRun) {
    // Blocks of 1000000 bytes hold 41666 records of one value: the start is
    // the last record of the first block, the second begins with a record
    // that cannot be read.
    std::ofstream out(dir / "observed.txt");
    out << "YY MM DD HH q1\n";
    for (int k = 1; k < 41666; ++k) out << "2004 6 1 0 1\n";
    out << "2005 1 1 0 1\n2005 1 1 1 inf\n";
    out.close();
    EXPECT_EQ(BuildError(Section(kGauged, "1 2000 20 1", kGaugeZone1)), 203);
    EXPECT_TRUE(Logged("error reading observed.txt in line 41668: the value \"inf\" is not finite")) << Console();
}

TEST_F(RoutingStep, WithoutObservedFileNothingIsCompared) {
    auto routing = Start(Section(kGauged, "1 2000 20 1", kGaugeZone1), kVarying);
    EXPECT_TRUE(
        Logged("error opening observed.txt\nRouting will be done without comparison to observed "
               "discharge data!"));
    Run(*routing, kVarying, 5);
    EXPECT_EQ(routing->ComparedSteps(), 0);
    routing->DeleteModule();
    const auto lines = FileLines("qstat.txt");
    EXPECT_EQ(lines.size(), 3u + 5);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("----------------------")), 0);
}

TEST_F(RoutingStep, ObservedInputReplacesTheSimulatedTributary) {
    // Flow control 2: the gauged tributary enters its channel with its
    // observation where one is given (the missing one leaves the runoff);
    // in m³/s it is taken as a depth over the tributary's 30 km².
    WriteObserved(std::vector<double>{0.8, 0.9, -9999, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7, 1.8, 1.9, 2, 2.1, 2.2});
    const RunoffOfStep steady = [](int) { return std::vector<double>{0, 0.3, 0.7}; };
    for (int unit : {0, 1}) {
        auto routing = Start(Section("TG 2 (AE=50, AG=1) OL 1 (kh=0, kv=0, Bm=10, Bf=0, Tm=100, Mm=30, Mf=0, "
                                     "I=0.001, L=1500, AE=50)",
                                     kStorageHeader, kGaugeZone1, 0, 2),
                             steady, unit);
        const double toDepth = unit == 1 ? 0.06 * 60 / 30 : 1.0;
        const std::vector<double> input = {0.8 * toDepth, 0.9 * toDepth, 0.3, 1.1 * toDepth};
        for (int k = 1; k <= 4; ++k) {
            Step(*routing, steady, k);
            EXPECT_NEAR(routing->ZoneFlows()[0][2], 0.4 * 0.7 + 0.6 * input[static_cast<std::size_t>(k - 1)], 1e-12)
                << "unit " << unit << " step " << k;
        }
        routing->DeleteModule();
    }
}

}  // namespace
