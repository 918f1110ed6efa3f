// Reservoirs and lakes on their own: the item, the sub-stepped rule, the
// balance of a step, the table, and a lake's level-volume table and grids.
#include "speicher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "diaglog.h"
#include "routing/routing_fixture.h"
#include "sigint_probe.h"
#include "submodel_fixture.h"
#include "thrown_code.h"

namespace {

using fixture::FileLines;

class Reservoir : public ::testing::Test {
protected:
    static constexpr int kRows = 3;
    static constexpr int kColumns = 4;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::path(::testing::TempDir()) / (std::string("reservoir_") + info->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir);  // the level-volume files go to the working folder
        log = std::make_unique<DiagLog>(console, (dir / "diag.xml").string(), 4);
        extents.assign(kRows + 1, RowExtent{1, kColumns});
        zoneIndex = {0, 1};
        geometry.ncols = kColumns;
        geometry.nrows = kRows;
        geometry.cellsize = 100;  // 10000 m² per cell
        geometry.rows = extents.data();
        geometry.zoneIndex = zoneIndex.data();
        geometry.largestZoneCode = 1;
    }
    void TearDown() override {
        if (control) std::fclose(control);
        log.reset();
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(dir);
    }

    // A reservoir of sub-basin 1 with the item `item` and the rule section
    // `rules`.
    SP_class& Make(const std::string& item, const std::string& rules, int lakeFlag = 0) {
        sp = std::make_unique<SP_class>();
        sp->Setup(*log, nullptr, 0, 1, geometry, lakeFlag, (dir / "out_").string());
        if (lakeFlag) sp->SetLakeGrids(lake);
        const std::string text = " SP 1 " + item;
        sp->ReadParams(1, text, 5);
        sp->InitLake();
        sp->CreateOutputFile();
        sp->LevelToGrid(sp->Volume());
        const std::string path = (dir / "run.ctl").string();
        std::ofstream(path) << "[model_time]\n1\n" << rules;
        control = std::fopen(path.c_str(), "r");
        sp->ReadRules(control);
        return *sp;
    }
    // The lake grids: cells (1,2) (1,3) (2,2) (2,3) carry lake 1 at the
    // elevations 100, 101, 100.5 and 102, each full at 103 m.
    void MakeLake() {
        lake.lakeCodes = grids.Make(kRows, kColumns, -9999);
        lake.zones = grids.Make(kRows, kColumns, 1);
        lake.elevation = grids.Make(kRows, kColumns, 110);
        lake.maxPonding = grids.Make(kRows, kColumns, 0);
        lake.ponding = grids.Make(kRows, kColumns, 0);
        lake.realTranspiration = grids.Make(kRows, kColumns, 1);
        lake.precOnLakes = grids.Make(kRows, kColumns, 2);
        const int cells[4][2] = {{1, 2}, {1, 3}, {2, 2}, {2, 3}};
        const double z[4] = {100, 101, 100.5, 102};
        for (int i = 0; i < 4; ++i) {
            lake.lakeCodes[cells[i][0]][cells[i][1]] = 1;
            lake.elevation[cells[i][0]][cells[i][1]] = z[i];
            lake.maxPonding[cells[i][0]][cells[i][1]] = (103 - z[i]) * 1000;
        }
    }
    int Code(const std::function<void()>& body) { return ThrownCode(body); }
    bool Logged(const std::string& text) const { return console.str().find(text) != std::string::npos; }
    std::string OutputName() const { return (dir / "out_res.txt").string(); }

    std::filesystem::path dir, previous;
    std::ostringstream console;
    std::unique_ptr<DiagLog> log;
    std::vector<RowExtent> extents;
    std::vector<int> zoneIndex;
    ReservoirGeometry geometry;
    fixture::GridStore grids;
    LakeGrids lake;
    std::unique_ptr<SP_class> sp;
    std::FILE* control = nullptr;
};

// Outflow = V / 1000 m³/s up to 1e6 m³, every day, always open.
const std::string kLinear =
    "[abstraction_rule_reservoir_1]\n"
    "2\n"
    "0 0\n"
    "1000000 1000\n"
    "\n";
// No release up to 1e9 m³.
const std::string kClosed =
    "[abstraction_rule_reservoir_1]\n"
    "2\n"
    "0 0\n"
    "1000000000 0\n"
    "\n";

TEST_F(Reservoir, ItemNeedsFileStartVolumeAndConcentrations) {
    const struct {
        const char* item;
        const char* message;
    } cases[] = {
        {"(V0 = 5, C0 = 0 0 0 0 0 0 0 0 0)", "for reservoir 1: no \"file =\" found!"},
        {"(file = res.txt, C0 = 0 0 0 0 0 0 0 0 0)", "for reservoir 1: no \"V0 =\" found!"},
        {"(file = res.txt, V0 = 5)", "for reservoir 1: no \"C0 =\" found!"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Code([&] { Make(c.item, kLinear); }), 35) << c.item;
        EXPECT_TRUE(Logged(c.message)) << c.item;
    }
    EXPECT_EQ(Code([&] { Make("(file = res.txt, V0 = 5, C0 = 0 0 0 0 0 0 0 0 0)", "[other]\n1\n"); }), 34);
    EXPECT_TRUE(Logged("section [abstraction_rule_reservoir_1] not found in control file"));

    // The name ends at a comma or a bracket.
    SP_class& r = Make("(file = res.txt, V0 = 5.5, C0 = 0 0 0 0 0 0 0 0 0)", kLinear);
    EXPECT_EQ(r.InitialVolume(), 5.5);
    EXPECT_EQ(r.Volume(), 5.5);
    EXPECT_EQ(r.SubStep(), 60.0);
    EXPECT_EQ(r.FileName(), OutputName());
    EXPECT_EQ(Make("(file = res.txt, V0 = 5, C0 = 0 0 0 0 0 0 0 0 0, dTmin = 900)", kLinear).SubStep(), 900.0);
}

TEST_F(Reservoir, OutflowIsTheRuleValueAveragedOverTheSubSteps) {
    SP_class& r = Make("(file = res.txt, V0 = 500000, C0 = 0 0 0 0 0 0 0 0 0, dTmin = 1800)", kLinear);
    std::vector<double> amounts;
    const ModelDate day{2005, 6, 1, 12};
    // Two sub-steps of 1800 s without inflow: 500 m³/s would leave 500000 -
    // 900000 < 0, so the first releases what is there and the second nothing.
    EXPECT_DOUBLE_EQ(r.EvaluateRule(0.0, 60, day, {}, amounts), (500000.0 / 1800 + 0) / 2);
    SP_class& s = Make("(file = res.txt, V0 = 100000, C0 = 0 0 0 0 0 0 0 0 0, dTmin = 30)", kLinear);
    // dt = 1 min: two sub-steps of 30 s. S1 = 100000 -> 100 m³/s, V = 97000;
    // S2 = 97000 -> 97 m³/s, V = 94090.
    EXPECT_DOUBLE_EQ(s.EvaluateRule(0.0, 1, day, {}, amounts), (100.0 + 97.0) / 2);
    EXPECT_EQ(s.Volume(), 100000.0);  // the rule alone changes nothing

    // A sub-step longer than the step releases nothing and draws nothing.
    SP_class& t = Make("(file = res.txt, V0 = 100000, C0 = 0 0 0 0 0 0 0 0 0, dTmin = 3601)", kLinear);
    const std::vector<ReservoirDraw> draw{[](double) { return 1.0; }};
    EXPECT_EQ(t.EvaluateRule(5.0, 60, day, draw, amounts), 0.0);
    ASSERT_EQ(amounts.size(), 1u);
    EXPECT_EQ(amounts[0], 0.0);
}

TEST_F(Reservoir, AboveTheHighestThresholdThePlainReservoirReleasesItsInflow) {
    // Closed on every weekday but Sunday 1 June 2005; 1 m³/s below the top.
    const std::string rules =
        "[abstraction_rule_reservoir_1]\n"
        "2\n"
        "0 1\n"
        "1000 1\n"
        "WeekDays = 7\n"
        "start_hour = 0\n"
        "stop_hour = 24\n"
        "\n";
    SP_class& r = Make("(file = res.txt, V0 = 5000, C0 = 0 0 0 0 0 0 0 0 0)", rules);
    std::vector<double> amounts;
    const ModelDate wednesday{2005, 6, 1, 12};
    EXPECT_NEAR(r.EvaluateRule(3.0, 60, wednesday, {}, amounts), 3.0, 1e-12);
    SP_class& s = Make("(file = res.txt, V0 = 500, C0 = 0 0 0 0 0 0 0 0 0)", rules);
    // Below the top the closed window gives 0 until the inflow lifts the
    // volume above 1000 m³ (after three sub-steps of 60 s at 3 m³/s: 500 +
    // 180 k > 1000 from k = 3 on), then the inflow is released.
    EXPECT_NEAR(s.EvaluateRule(3.0, 60, wednesday, {}, amounts), 3.0 * 58 / 60, 1e-12);
    // Open on Sunday: 1 m³/s below the top until the 500 m³ are gone.
    const ModelDate sunday{2005, 6, 5, 12};
    SP_class& u = Make("(file = res.txt, V0 = 500, C0 = 0 0 0 0 0 0 0 0 0)", rules);
    EXPECT_DOUBLE_EQ(u.EvaluateRule(0.0, 60, sunday, {}, amounts), 500.0 / 3600);
}

TEST_F(Reservoir, LakeAboveItsTopThresholdReleasesAtLeastItsInflowHalfAMetreAboveIt) {
    MakeLake();
    // Top threshold 45000 m³: the rule S / 45000 m³/s continues above it.
    // Between 102 and 103 m all four cells are wet: V(L) = 10000 (4 L -
    // 403.5) m³, so the threshold stands at 102 m and 102.5 m holds 65000
    // m³. One sub-step of 3600 s: S = V0 + 3600 Qin.
    const std::string rules =
        "[abstraction_rule_reservoir_1]\n"
        "2\n"
        "0 0\n"
        "45000 1\n"
        "\n";
    struct Case {
        const char* what;
        double V0, Qin, released;
    };
    const Case cases[] = {
        // S = 50000 + 18000 = 68000 m³, 102.575 m: the rule gives 1.5111 < 5
        {"0.575 m above, inflow above the rule: the inflow", 50000, 5, 5},
        // S = 67000 m³, 102.55 m: 1.4889 < 5
        {"0.55 m above: the inflow", 49000, 5, 5},
        // S = 63000 m³, 102.45 m: not yet 0.5 m above, the rule's 63000 / 45000
        {"0.45 m above: the rule", 45000, 5, 63000.0 / 45000},
        // S = 80000 + 3600 = 83600 m³, 102.965 m: the rule's 1.8578 exceeds the inflow
        {"high, rule above the inflow: the rule", 80000, 1, 83600.0 / 45000},
        // S = 40000 + 3600 = 43600 m³ is below the top: the rule, open every day
        {"below the top: the rule", 40000, 1, 43600.0 / 45000},
    };
    std::vector<double> amounts;
    const ModelDate day{2005, 6, 1, 12};
    for (const Case& c : cases) {
        char item[96];
        std::snprintf(item, sizeof item, "(file = res.txt, V0 = %.0f, C0 = 0 0 0 0 0 0 0 0 0, dTmin = 3600)", c.V0);
        SP_class& r = Make(item, rules, 1);
        EXPECT_NEAR(r.EvaluateRule(c.Qin, 60, day, {}, amounts), c.released, 1e-9) << c.what;
    }
}

TEST_F(Reservoir, StepKeepsTheVolumeAndReleasesNoMoreThanIsThere) {
    SP_class& r = Make("(file = res.txt, V0 = 1000, C0 = 0 0 0 0 0 0 0 0 0)", kLinear);
    std::vector<double> amounts;
    // Every step: what leaves is at most the volume and the inflow, and the
    // volume is the rest.
    for (int step = 1; step <= 5; ++step) {
        const double before = r.Volume();
        r.Step({0.1}, {}, amounts, 60, 0.0, 0.0, ModelDate{2005, 6, 1, step});
        EXPECT_GE(r.Volume(), 0.0);
        EXPECT_LE(r.Released(), before + r.Inflow() + 1e-9);
        EXPECT_NEAR(r.Volume(), before + r.Inflow() - r.Released(), 1e-9);
        r.WriteRow(ModelDate{2005, 6, 1, step});
    }
    // Without a date no inflow enters and nothing is released.
    const double kept = r.Volume();
    r.Step({50.0}, {}, amounts, 60, 0.0, 0.0, ModelDate{});
    EXPECT_EQ(r.Volume(), kept);

    r.FlushBuffer(1);
    const auto lines = FileLines(OutputName());
    ASSERT_EQ(lines.size(), 3u + 5u);
    EXPECT_EQ(lines[1], "reservoir_1");
    EXPECT_EQ(lines[0], lines[2]);
    EXPECT_EQ(lines[0].substr(0, 14), "YY\tMM\tDD\tHH\tW[");
    for (const std::string* line : {&lines[0], &lines[3], &lines[7]}) {
        int columns = 1;
        for (char c : *line) columns += c == '\t';
        EXPECT_EQ(columns, 34) << *line;
    }
    EXPECT_EQ(lines[3].substr(0, 12), "2005\t 6\t 1\t ");
}

TEST_F(Reservoir, TableThatCannotBeWrittenEndsTheRun) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // The header at set-up: the file opens, but nothing reaches the disk.
    std::filesystem::create_symlink("/dev/full", OutputName());
    EXPECT_EQ(Code([&] { Make("(file = res.txt, V0 = 1000, C0 = 0 0 0 0 0 0 0 0 0)", kLinear); }), 37);
    EXPECT_TRUE(Logged("error writing " + OutputName() + " for reservoir 1 (check user rights or disk space)"));

    // The rows, appended later.
    std::filesystem::remove(OutputName());
    SP_class& r = Make("(file = res.txt, V0 = 1000, C0 = 0 0 0 0 0 0 0 0 0)", kLinear);
    r.WriteRow(ModelDate{2005, 6, 1, 1});
    std::filesystem::remove(OutputName());
    std::filesystem::create_symlink("/dev/full", OutputName());
    {
        const sigintprobe::Armed armed;
        EXPECT_EQ(Code([&] { r.FlushBuffer(1); }), 65);
        // The rest of the run can still be interrupted.
        EXPECT_EQ(sigintprobe::Now(), &sigintprobe::RunHandler);
    }
    EXPECT_TRUE(Logged("error writing reservoir file " + OutputName() + " (check user rights or disk space)"));
    // The row went out before the close failed: the flush after the
    // failure does not write it again.
    std::filesystem::remove(OutputName());
    std::ofstream(OutputName()).close();
    r.FlushBuffer(1);
    EXPECT_EQ(std::filesystem::file_size(OutputName()), 0u);
}

TEST_F(Reservoir, ClosedReservoirGathersItsInflowAndDrawsServeTheAbstractions) {
    SP_class& r = Make("(file = res.txt, V0 = 0, C0 = 0 0 0 0 0 0 0 0 0, dTmin = 600)", kClosed);
    std::vector<double> amounts;
    r.Step({2.0}, {}, amounts, 60, 0.0, 0.0, ModelDate{2005, 6, 1, 1});
    EXPECT_DOUBLE_EQ(r.Volume(), 7200.0);
    EXPECT_EQ(r.Outflow(), 0.0);
    // A draw of 1 m³/s in six sub-steps of 600 s takes 3600 m³; the step's
    // abstraction volume (from the routing, 100 m³) comes first.
    const std::vector<ReservoirDraw> draw{[](double V) { return V > 0 ? 1.0 : 0.0; }};
    r.Step({0.0}, draw, amounts, 60, 0.0, 100.0, ModelDate{2005, 6, 1, 2});
    ASSERT_EQ(amounts.size(), 1u);
    EXPECT_DOUBLE_EQ(amounts[0], 1.0);
    EXPECT_DOUBLE_EQ(r.Abstracted(), 100.0 + 3600.0);
    EXPECT_DOUBLE_EQ(r.Volume(), 7200.0 - 100 - 3600);
    // A draw larger than the water takes what is there, nothing below 0.
    const std::vector<ReservoirDraw> greedy{[](double) { return 10.0; }};
    r.Step({0.0}, greedy, amounts, 60, 0.0, 0.0, ModelDate{2005, 6, 1, 3});
    EXPECT_DOUBLE_EQ(amounts[0] * 3600, 3500.0);
    EXPECT_EQ(r.Volume(), 0.0);
}

TEST_F(Reservoir, LakeTableRunsFromTheFullLevelToTheBottom) {
    MakeLake();
    SP_class& r = Make("(file = res.txt, V0 = 30000, C0 = 0 0 0 0 0 0 0 0 0)", kClosed, 1);
    // Range 3 m: 300 entries 0.01 m apart and the bottom.
    ASSERT_EQ(r.Levels().size(), 301u);
    EXPECT_DOUBLE_EQ(r.Levels().front(), 103.0);
    EXPECT_DOUBLE_EQ(r.Levels().back(), 100.0);
    // Full: 10000 m² x (3 + 2 + 2.5 + 1) m.
    EXPECT_DOUBLE_EQ(r.Volumes().front(), 85000.0);
    EXPECT_EQ(r.Volumes().back(), 0.0);
    // At 101.5 m the cells at 100, 101 and 100.5 hold 1.5, 0.5 and 1 m.
    EXPECT_NEAR(r.LevelFromVolume(30000), 101.5, 1e-9);
    EXPECT_NEAR(r.VolumeFromLevel(101.5), 30000, 1e-6);
    // Above the full level the first pair extrapolates (all four cells).
    EXPECT_NEAR(r.VolumeFromLevel(103.5), 85000 + 4 * 10000 * 0.5, 1e-6);

    const auto lines = FileLines("W_V_Table_01.dat");
    ASSERT_EQ(lines.size(), 2u + 301u);
    EXPECT_EQ(lines[0], "waterlevel-volume-table lake 1");
    EXPECT_EQ(lines[1], "Level[m a.s.l.]\tVolume[m^3]");
    EXPECT_EQ(lines[2], "103\t85000");
    EXPECT_EQ(lines.back(), "100\t0");
    // The start volume was spread over the grid.
    EXPECT_NEAR(lake.ponding[1][2], 1500, 1e-6);
    EXPECT_NEAR(lake.ponding[2][2], 1000, 1e-6);
    EXPECT_EQ(lake.ponding[2][3], 0.0);
    EXPECT_EQ(lake.ponding[3][1], 0.0);  // no lake cell
}

TEST_F(Reservoir, LevelVolumeTableThatCannotBeWrittenEndsTheRun) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    MakeLake();
    // The table is smaller than the stream's buffer: only the close fails.
    std::filesystem::create_symlink("/dev/full", "W_V_Table_01.dat");
    EXPECT_EQ(Code([&] { Make("(file = res.txt, V0 = 0, C0 = 0 0 0 0 0 0 0 0 0)", kClosed, 1); }), 225);
    EXPECT_TRUE(Logged("error opening W_V_Table_01.dat for writing the waterlevel-volume-relation to disk."));
}

TEST_F(Reservoir, LakeRisesByItsInflowToTheLevelOfTheTable) {
    MakeLake();
    SP_class& r = Make("(file = res.txt, V0 = 30000, C0 = 0 0 0 0 0 0 0 0 0)", kClosed, 1);
    std::vector<double> amounts;
    // 25000 m³ in one hour: 55000 m³ over all four cells, 10000 m² x
    // (4 L - 403.5) = 55000 gives L = 102.25 m.
    r.Step({25000.0 / 3600}, {}, amounts, 60, 0.0, 0.0, ModelDate{2005, 6, 1, 1});
    EXPECT_NEAR(r.Volume(), 55000, 1e-6);
    EXPECT_NEAR(r.LevelFromVolume(r.Volume()), 102.25, 1e-9);
    EXPECT_NEAR(lake.ponding[1][2], 2250, 1e-6);
    EXPECT_NEAR(lake.ponding[2][3], 250, 1e-6);
    // Balance terms over the three wet cells before the step: 1 mm of
    // evaporation and 2 mm of precipitation each; no ground-water grids.
    EXPECT_NEAR(r.Evaporation(), 30, 1e-9);
    EXPECT_NEAR(r.Precipitation(), 60, 1e-9);
    EXPECT_EQ(r.Groundwater(), 0.0);
    EXPECT_NEAR(r.Area(), 30000, 1e-9);
    EXPECT_NEAR(r.Change(), 25000 + 60 - 30, 1e-6);
    EXPECT_NEAR(r.Error(), 25000 - (25000 + 60 - 30), 1e-6);

    // With both ground-water grids: q on one wet cell, baseflow elsewhere
    // (both m/s).
    lake.qDownExt = grids.Make(kRows, kColumns, 0);
    lake.baseflow = grids.Make(kRows, kColumns, 2e-7);
    lake.qDownExt[1][2] = 1e-6;
    r.SetLakeGrids(lake);
    r.Step({0.0}, {}, amounts, 60, 0.0, 0.0, ModelDate{2005, 6, 1, 2});
    EXPECT_NEAR(r.Groundwater(), 1e-6 * 10000 * 3600 - 3 * 2e-7 * 10000 * 3600, 1e-9);
}

TEST_F(Reservoir, LakeFromTheGridTakesTheLevelOfItsFirstWetCell) {
    MakeLake();
    SP_class& r = Make("(file = res.txt, V0 = 0, C0 = 0 0 0 0 0 0 0 0 0)", kClosed, 1);
    lake.ponding[1][3] = 500;  // 101.5 m
    r.InitFromGrid();
    EXPECT_NEAR(r.Volume(), 30000, 1e-6);
}

TEST_F(Reservoir, LakesThatCannotBeBalancedEndTheRun) {
    MakeLake();
    const std::string item = "(file = res.txt, V0 = 0, C0 = 0 0 0 0 0 0 0 0 0)";
    lake.maxPonding[2][3] = 1500;  // full at 103.5
    EXPECT_EQ(Code([&] { Make(item, kClosed, 1); }), 213);
    EXPECT_TRUE(
        Logged("All Cells for a lake must have the same Altitude value for DEM + MAXPOND\n"
               "Value at row 2, col 3 is 103.5\nbut first value of dhm for this lake was 103\n"));
    lake.maxPonding[2][3] = 1000;
    lake.zones[2][2] = 2;
    EXPECT_EQ(Code([&] { Make(item, kClosed, 1); }), 224);
    EXPECT_TRUE(Logged("Lake 1 must be located completely within subbasin 1."));
    lake.zones[2][2] = 1;

    // One elevation and no ponding capacity: no volume to interpolate in.
    for (int r = 1; r <= 2; ++r)
        for (int c = 2; c <= 3; ++c) {
            lake.elevation[r][c] = 100;
            lake.maxPonding[r][c] = 0;
        }
    EXPECT_EQ(Code([&] { Make(item, kClosed, 1); }), 213);
    EXPECT_TRUE(Logged("Error in initialization for lake 1: its cells hold no volume"));
    // A code without cells.
    for (int r = 1; r <= 2; ++r)
        for (int c = 2; c <= 3; ++c) lake.lakeCodes[r][c] = 7;
    EXPECT_EQ(Code([&] { Make(item, kClosed, 1); }), 224);
    EXPECT_TRUE(Logged("Lake 1 has no cell with its code in the LAKE grid"));
}

TEST_F(Reservoir, LakeTableSizesFollowTheDepth) {
    MakeLake();
    const std::string item = "(file = res.txt, V0 = 0, C0 = 0 0 0 0 0 0 0 0 0)";
    // 30 m deep: 400 + 500 + 320 entries and the bottom.
    lake.elevation[1][2] = 73;
    lake.maxPonding[1][2] = 30000;
    EXPECT_EQ(Make(item, kClosed, 1).Levels().size(), 1221u);
    // Full less than 0.01 m above the lowest cell: top and bottom.
    const int cells[4][2] = {{1, 2}, {1, 3}, {2, 2}, {2, 3}};
    for (const auto& c : cells) {
        lake.elevation[c[0]][c[1]] = 100;
        lake.maxPonding[c[0]][c[1]] = 5;
    }
    SP_class& r = Make(item, kClosed, 1);
    ASSERT_EQ(r.Levels().size(), 2u);
    EXPECT_NEAR(r.VolumeFromLevel(100.005), 4 * 10000 * 0.005, 1e-9);
}

}  // namespace
