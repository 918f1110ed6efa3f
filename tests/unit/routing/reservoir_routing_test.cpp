// Reservoirs at the outlet of a routing description, the routing block of
// the state file and the lake settings of the routing model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

#include "routing/routing_fixture.h"

namespace {

using fixture::FileLines;
using fixture::kExampleChannel;

class ReservoirRouting : public fixture::RoutingTest {
protected:
    // "[routing_model]" with one-hour steps and the descriptions, then the
    // other sections (rules, lakes).
    static std::string Control(const std::string& descriptions, const std::string& after) {
        return RoutingSection(descriptions + "\n") + after;
    }
    std::unique_ptr<abflussmodellklasse> Start(const std::string& control, int startMode = 0) {
        auto routing = Build(control, 1, startMode);
        tables.push_back(std::make_unique<fixture::RunoffTable>(Runoff(1)));
        routing->InitLakeModel(false);
        routing->AllocRoutedDischarge(tables.back()->matrix());
        routing->InitRouting();
        routing->SetInitialized(1);
        return routing;
    }
    // Runoff of step k in mm per step: sub-basin 1 varies, 2 and 3 (where
    // there is one) are steady; written into the table of every routing
    // model of the test.
    static std::vector<double> Runoff(int k) { return {0, 0.2 + 0.15 * std::sin(k * 0.7), 0.3, 0.25}; }
    void Step(abflussmodellklasse& routing, int k) {
        const auto values = Runoff(k);
        for (auto& table : tables) std::copy(values.begin(), values.end(), table->cells.begin());
        routing.RunTimeStep(ModelDate{2005, 1, 1 + (k - 1) / 24, (k - 1) % 24});
    }
    static double Outlet(const abflussmodellklasse& routing) { return routing.ZoneFlows()[0][2]; }

    std::vector<std::unique_ptr<fixture::RunoffTable>> tables;
};

const std::string kReservoir = "TG 2 (AE=50, AG=1) OL 1" + kExampleChannel +
                               "\n SP 3 (file = res3.txt V0 = 20000 C0 = 0 0 0 0 0 0 0 0 0 dTmin = 600)";
// 1 m³/s per 10000 m³ up to 1e6 m³.
const std::string kLinearRule =
    "[abstraction_rule_reservoir_3]\n"
    "2\n"
    "0 0\n"
    "1000000 100\n"
    "\n";
const std::string kClosedRule =
    "[abstraction_rule_reservoir_3]\n"
    "2\n"
    "0 0\n"
    "1000000000 0\n"
    "\n";

constexpr double kToM3 = 16.6666667 / 60;  // mm per hour over 1 km² in m³/s

TEST_F(ReservoirRouting, ClosedReservoirGathersTheOutletFlow) {
    auto routing = Start(Control(kReservoir, kClosedRule));
    SP_class& reservoir = routing->Description(1).Reservoir(1);
    // The initialisation routing adds nothing: it has no date.
    EXPECT_EQ(reservoir.Volume(), 20000.0);
    double gathered = 20000;
    for (int k = 1; k <= 5; ++k) {
        Step(*routing, k);
        EXPECT_EQ(Outlet(*routing), 0.0);
        gathered += reservoir.Inflow();
        EXPECT_NEAR(reservoir.Volume(), gathered, 1e-6);
    }
    // The inflow is the routed flow at the outlet in m³/s: sub-basin 2's
    // own runoff with the tributary's, over the 50 km² of the outlet.
    EXPECT_GT(reservoir.Inflow(), 0.4 * 50 * 0.3 * kToM3 * 3600);
    routing->DeleteModule();
    const auto lines = FileLines("res3.txt");
    ASSERT_EQ(lines.size(), 3u + 5u);
    EXPECT_EQ(lines[1], "reservoir_3");
    EXPECT_EQ(lines[3].substr(0, 15), "2005\t 1\t 1\t 0\t0");
}

TEST_F(ReservoirRouting, OutletFlowIsTheReservoirRelease) {
    auto routing = Start(Control(kReservoir, kLinearRule));
    SP_class& reservoir = routing->Description(1).Reservoir(1);
    // The start outflow comes from the rule without inflow and date: the
    // window is closed then.
    EXPECT_EQ(reservoir.Outflow(), 0.0);
    for (int k = 1; k <= 3; ++k) {
        Step(*routing, k);
        EXPECT_NEAR(Outlet(*routing), reservoir.Outflow() * 0.06 * 60 / 50, 1e-12);
        EXPECT_GT(reservoir.Outflow(), 0.0);
        for (int i = 1; i <= routing->Description(1).Subintervals(); ++i)
            EXPECT_EQ(routing->SubintervalFlows()[0][static_cast<std::size_t>(i)][2], Outlet(*routing));
    }
}

TEST_F(ReservoirRouting, StateBlockContinuesTheRun) {
    const std::string control = Control(kReservoir, kLinearRule);
    auto first = Start(control);
    const std::string state = (dir / "state.ftz").string();
    first->ReadStorageContent(state, 0);
    for (int k = 1; k <= 10; ++k) Step(*first, k);
    first->WriteStorageContent();

    const auto lines = FileLines(state);
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "[routing_model]");
    EXPECT_EQ(lines[1], "2 (routing subbasin with tributaries 1");
    EXPECT_EQ(lines[2], "0 1 (tracer/flow index and tributary subbasin)");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "1 (number of reservoirs)"), lines.end());
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) {
                               return l.find("(wqtab[local tributary 1].qvzuq[subchannel 1])") != std::string::npos;
                           }),
              lines.end());

    // Without a lake grid the start mode decides: no initialisation routing.
    auto second = Start(control, 1);
    EXPECT_EQ(second->ReadStateFlag(), 1);
    EXPECT_TRUE(Logged("no LAKE-grid was found in routing_model"));
    second->ReadStorageContent(state, 1);
    SP_class& a = first->Description(1).Reservoir(1);
    SP_class& b = second->Description(1).Reservoir(1);
    EXPECT_NEAR(b.Volume() / a.Volume(), 1, 1e-5);
    for (int k = 11; k <= 20; ++k) {
        Step(*first, k);
        Step(*second, k);
        EXPECT_NEAR(Outlet(*second) / Outlet(*first), 1, 1e-5) << k;
    }
}

TEST_F(ReservoirRouting, StateBlockKeepsEveryDigit) {
    // A channel of 60 km carries the water of several steps in its queue,
    // and its flood plain is in use: a warm start from the block holds the
    // same storages to the last digit and goes on as the run that wrote it.
    const std::string channel = " (kh=1, kv=10, Bm=5, Bf=50, Tm=0.3, Mm=25, Mf=15, I=0.001, L=60000, AE=50)";
    const std::string control = Control(
        "TG 2 (AE=50, AG=1) OL 1" + channel + "\n SP 3 (file = res3.txt V0 = 20000 C0 = 0 0 0 0 0 0 0 0 0 dTmin = 600)",
        kLinearRule);
    auto first = Start(control);
    const std::string state = (dir / "state.ftz").string();
    first->ReadStorageContent(state, 0);
    for (int k = 1; k <= 10; ++k) Step(*first, k);
    first->WriteStorageContent();

    auto second = Start(control, 1);
    second->ReadStorageContent(state, 1);
    const auto& held = first->Queues()[0][1];
    ASSERT_GT(std::count_if(held.begin(), held.end(), [](double q) { return q > 0; }), 4);
    EXPECT_EQ(second->Queues(), first->Queues());
    const wqtab& a = first->Description(1).Table(1);
    const wqtab& b = second->Description(1).Table(1);
    EXPECT_EQ(b.Qaus, a.Qaus);
    EXPECT_GT(a.qvzuq[1], 0);
    EXPECT_EQ(b.qvzuq, a.qvzuq);
    EXPECT_EQ(second->Description(1).Reservoir(1).Content(), first->Description(1).Reservoir(1).Content());
    for (int k = 11; k <= 30; ++k) {
        Step(*first, k);
        Step(*second, k);
        EXPECT_NEAR(Outlet(*second) / Outlet(*first), 1, 1e-12) << k;
    }
}

TEST_F(ReservoirRouting, StateBlockThatDoesNotFitEndsTheRun) {
    const std::string control = Control(kReservoir, kLinearRule);
    const std::string state = (dir / "state.ftz").string();
    int subchannels = 0;
    {
        auto first = Start(control);
        first->ReadStorageContent(state, 0);
        first->WriteStorageContent();
        subchannels = static_cast<int>(first->Description(1).Table(1).nc);
    }
    // Counted lines: the first, the header of the one queue, two per
    // sub-channel; the reservoir count's message adds 1.
    const std::string reservoirPosition = std::to_string(1 + 1 + 2 * subchannels + 1);
    std::ifstream in(state);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = written;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {replaced("2 (routing", "4 (routing"), "error reading subbasin code in file " + state + " (position 1)"},
        {replaced("0 1 (tracer", "1 1 (tracer"), "error reading tracer code in file " + state + " (position 2)"},
        {replaced("0 1 (tracer", "0 2 (tracer"), "error reading tributary index in file " + state + " (position 2)"},
        {replaced("1 (number of", "2 (number of"),
         "error reading reservoir code in file " + state + " (position " + reservoirPosition + ")"},
        {written.substr(0, written.find("(number of reservoirs)\n") + 23), "unexpected end of"},
        // cut off in the lines with every digit
        {written.substr(0, written.find("(reservoir[1.1.0]")), "error reading reservoir[1.1.0] in file " + state},
    };
    for (const auto& c : cases) {
        std::ofstream(state) << c.text;
        auto routing = Start(control, 1);
        EXPECT_EQ(CodeOf([&] { routing->ReadStorageContent(state, 1); }), 71) << c.message;
        EXPECT_TRUE(Logged(c.message)) << c.message << "\n" << Console();
    }
}

TEST_F(ReservoirRouting, StateIsWrittenAtTheEndOnlyWhenInitialised) {
    const std::string control = Control(kReservoir, kLinearRule);
    {
        auto routing = Start(control);
        routing->DeleteModule();  // no name: the default file
    }
    EXPECT_EQ(FileLines("storage.ftz").front(), "[routing_model]");
    std::filesystem::remove("storage.ftz");
    auto routing = Start(control);
    routing->SetInitialized(0);
    routing->DeleteModule();
    EXPECT_FALSE(std::filesystem::exists("storage.ftz"));
    // A file that cannot be written ends the run.
    auto other = Start(control);
    other->ReadStorageContent((dir / "missing" / "state.ftz").string(), 0);
    EXPECT_EQ(CodeOf([&] { other->DeleteModule(); }), 72);
    EXPECT_TRUE(Logged("error writing the state file " + (dir / "missing" / "state.ftz").string()));
}

TEST_F(ReservoirRouting, ReservoirAbstractionDrawsOnceFromTheLastReservoir) {
    UseZones({1, 2, 3}, {0.4, 0.3, 0.3}, 50);
    const std::string descriptions = "TG 2 (AE=35, AG=1) OL 1" + kExampleChannel +
                                     "\n AL 1 (=intern_with_rule_from_reservoir)"
                                     "\n SP 3 (file = res3.txt V0 = 20000 C0 = 0 0 0 0 0 0 0 0 0 dTmin = 600)"
                                     "\n SP 4 (file = res4.txt V0 = 50000 C0 = 0 0 0 0 0 0 0 0 0 dTmin = 600)"
                                     "\nTG 3 (AE=50, AG=1) OL 2" +
                                     kExampleChannel + "\n ZL 1 (=intern)" + kExampleChannel;
    // 1 m³/s per 100000 m³, open at every hour.
    const std::string rules = kLinearRule +
                              "[abstraction_rule_reservoir_4]\n2\n0 0\n1000000 100\n\n"
                              "[abstraction_rule_abstraction_1]\n2\n0 0\n1000000 10\n"
                              "WeekDays = 1234567\nstart_hour = 0\nstop_hour = 24\n\n";
    auto routing = Start(Control(descriptions, rules));
    SP_class& upper = routing->Description(1).Reservoir(1);
    SP_class& last = routing->Description(1).Reservoir(2);
    double taken = 0, delivered = 0;
    for (int k = 1; k <= 6; ++k) {
        Step(*routing, k);
        EXPECT_EQ(upper.Abstracted(), 0.0) << k;
        taken += last.Abstracted();
        // The internal inflow's slot holds the delivery as a depth over the
        // inflow channel's 50 km².
        delivered += routing->ZoneFlows()[0][3 + 1] * 50 / (0.06 * 60) * 3600;
    }
    EXPECT_GT(taken, 0.0);
    EXPECT_NEAR(delivered / taken, 1, 1e-9);
}

// Lakes: the zone grid's cells (1,2) and (1,3) of sub-basin 1 are lake 1,
// at 100 and 101 m, full at 102 m.
class LakeRouting : public ReservoirRouting {
protected:
    void SetUp() override {
        ReservoirRouting::SetUp();
        UseZones({1, 2}, {0.7, 0.3}, 0.07);
        codes = AddGrid("lake_codes", -9999.0);
        codes[1][2] = codes[1][3] = 1;
        ponding = AddGrid("ponding_storage", 0.0);
        Matrix maxPonding = AddGrid("max_ponding_storage", 0.0);
        maxPonding[1][2] = 2000;
        maxPonding[1][3] = 1000;
        AddGrid("zonegrid_soilmodel", pool[1].matrix);
        Matrix elevation = AddGrid("[elevation_model]", 150.0);
        elevation[1][2] = 100;
        elevation[1][3] = 101;
        AddGrid("real_transpiration0", 0.0);
        input = AddGrid("throughfall0", 4.0);
    }
    static std::string LakeSection(int on, int readGrids) {
        return "[lake_model]\n" + std::to_string(on) + "\n1\n0.1\n0.001\n" + std::to_string(readGrids) + "\n";
    }
    Matrix codes = nullptr;
    Matrix ponding = nullptr;
    Matrix input = nullptr;
};

const std::string kLake = "TG 1 (AE=0.049, AG=1)\n SP 1 (file = lake1.txt V0 = 15000 C0 = 0 0 0 0 0 0 0 0 0)";
const std::string kLakeRule =
    "[abstraction_rule_reservoir_1]\n"
    "2\n"
    "0 0\n"
    "1000000000 0\n"
    "\n";

TEST_F(LakeRouting, LakeSettingsDecideLakesAndTheStartState) {
    // Off: the read-state flag becomes 0, reservoirs are no lakes.
    auto off = Build(Control(kLake, kLakeRule + LakeSection(0, 1)), 1, 3);
    EXPECT_EQ(off->ReadStateFlag(), 0);
    EXPECT_FALSE(off->Description(1).Reservoir(1).IsLake());
    off->DeleteModule();
    // On: "readgrids" is the flag; the lake's level-volume file is written
    // and its start volume spread over the lake cells: 15000 m³ over the
    // 10000 m² cells lie at 101 + (15000 - 10000) / 20000 = 101.25 m.
    auto on = Start(Control(kLake, kLakeRule + LakeSection(1, 0)), 3);
    EXPECT_EQ(on->ReadStateFlag(), 0);
    EXPECT_TRUE(on->Description(1).Reservoir(1).IsLake());
    EXPECT_EQ(FileLines("W_V_Table_01.dat").front(), "waterlevel-volume-table lake 1");
    EXPECT_NEAR(ponding[1][2], 1250, 1e-6);
    EXPECT_NEAR(ponding[1][3], 250, 1e-6);
    EXPECT_TRUE(Logged("lakeCellsPerMPIRank[0] 2"));
    // Every step the lake cells take the water reaching the ground.
    Step(*on, 1);
    EXPECT_EQ(on->PrecOnLakes()[1][2], 4.0);
    EXPECT_EQ(on->PrecOnLakes()[1][4], 0.0);
    EXPECT_NEAR(on->Description(1).Reservoir(1).Precipitation(), 2 * 4 * 10000 / 1000.0, 1e-9);
    on->DeleteModule();

    auto read = Build(Control(kLake, kLakeRule + LakeSection(1, 1)), 1, 0);
    EXPECT_EQ(read->ReadStateFlag(), 1);
}

TEST_F(LakeRouting, WarmStartSpreadsTheRestoredLake) {
    const std::string control = Control(kLake, kLakeRule + LakeSection(1, 0));
    const std::string state = (dir / "state.ftz").string();
    {
        auto first = Start(control);
        first->ReadStorageContent(state, 0);
        first->Description(1).Reservoir(1).Content()[0] = 25000;  // 101.75 m
        first->DeleteModule();                                    // writes the state and frees its pool grid
    }
    auto second = Start(control, 1);
    EXPECT_NEAR(ponding[1][2], 1250, 1e-6);  // the start volume
    second->ReadStorageContent(state, 1);
    EXPECT_NEAR(ponding[1][2], 1750, 1e-6);
    EXPECT_NEAR(ponding[1][3], 750, 1e-6);
    Step(*second, 1);
    EXPECT_NEAR(second->Description(1).Reservoir(1).Volume(), 25000 + second->Description(1).Reservoir(1).Inflow(),
                1e-6);
}

}  // namespace
