// The soil model in whole runs of one pass: its report in "modell.log", its
// statistics tables and the faults of its section.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e_support.h"

using namespace e2e;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Grid(const std::string& rows) {
    return "ncols 4\nnrows 3\nxllcorner 1000\nyllcorner 2000\ncellsize 100\nnodata_value -9999\n" + rows;
}

class SoilRun : public ::testing::Test {
protected:
    void SetUp() override {
        CopyCase("soil", dir.path());
        control = ReadFile(dir / "run.ctl");
    }
    void Replace(const std::string& from, const std::string& to) { control = Replaced(control, from, to); }
    // The soil model's own sub-basins from a grid of codes.
    void SoilZones(const std::string& rows) {
        WriteFile(dir / "soilzones.asc", Grid(rows));
        Replace("zones.asc zonegrid_soilmodel", "soilzones.asc zonegrid_soilmodel");
    }
    void AddStandardGrid(const std::string& line) {
        Replace("[standard_grids]\n8\n", "[standard_grids]\n9\n" + line + "\n");
    }
    RunResult Run() {
        WriteFile(dir / "run.ctl", control);
        return RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
    }
    TempDir dir;
    std::string control;
};

TEST_F(SoilRun, WithoutFlowTimesTheReportIsOneLineAndTablesHaveTheirHeaders) {
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ReadFile(dir / "modell.log"), "Fliesszeitverteilung wird nicht berechnet (kein FZT-Grid eingelesen)\n");
    const auto qd = ReadLines(dir / "qd.stat");
    ASSERT_GE(qd.size(), 4u);
    EXPECT_EQ(qd[0], "YY\tMM\tDD\tHH\t\"1\"\t\"2\"\ttot_average");
    EXPECT_EQ(qd[1], "gebildeter Direktabfluss in mm je Zone (QD)_submodel:soil_model");
    EXPECT_EQ(qd[2], "--\t--\t--\t--\t0.5555556\t0.4444444\t1.0000");
    const auto qg = ReadLines(dir / "qg.stat");
    ASSERT_GE(qg.size(), 4u);
    EXPECT_EQ(qg[1], "gebildeter Gesamtabfluss in mm je Zone (Summe aus QBB, QB, QI und QD)_submodel:soil_model");
    // No interpolator: one pass dated -9999. Base flow of both sub-basins,
    // 3600 e^-5 e^-(50/20) mm; the 2 mm of input stay in the soil.
    EXPECT_EQ(qg[3], "-9999\t-9999\t-9999\t-9999\t1.99110\t1.99110\t1.99110");
    EXPECT_TRUE(FileExists(dir / "peak.asc"));
    EXPECT_TRUE(Contains(r.output, "file bodenmod, compiled at ")) << r.output;
}

TEST_F(SoilRun, ReportOfTheFlowTimeZones) {
    SoilZones("-9999 1 1 -9999\n1 -9999 -9999 -9999\n-9999 1 -9999 -9999\n");
    WriteFile(dir / "ft.asc", Grid("-9999 3600 3600 -9999\n7200 -9999 -9999 -9999\n-9999 10800 -9999 -9999\n"));
    AddStandardGrid("ft.asc flow_times fillcode = 0");
    const std::size_t from = control.find("1 2         # sub-basin codes");
    const std::size_t to = control.find("# QDsnow\n") + 9;
    control.replace(from, to - from, "1\n0.02\n1e-6\n1\n2\n5\n10\n50\n0.1\n0\n0\n0.5\n10\n0.3\n0\n");
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ReadFile(dir / "modell.log"), "Fliesszeitverteilung:\nTG\t   1\t(  3\tZonen):\t0.500\t0.250\t0.250\n");
    EXPECT_TRUE(Contains(r.output, "looking for longest flow travel time")) << r.output;
}

TEST_F(SoilRun, FaultsOfTheParameterTable) {
    struct Case {
        const char* codes;
        const char* m;
        int exitCode;
        const char* entry;
    };
    const Case cases[] = {
        {"1 8", "0.3 0", 1, "recession parameter m for subbasin 8 is negative! (0)"},
        {"1 9", "0.3 0.3", 10, "error! there is no code 9"},
    };
    for (const Case& c : cases) {
        SetUp();
        SoilZones("-9999 1 2 3\n4 5 6 7\n-9999 8 8 -9999\n");
        Replace("1 2         # sub-basin codes", c.codes);
        Replace("0.02 0.02   # m", c.m);
        const RunResult r = Run();
        EXPECT_EQ(r.exitCode, c.exitCode) << c.codes << "\n" << r.output;
        EXPECT_TRUE(Contains(r.output, c.entry)) << c.codes << "\n" << r.output;
    }
}

TEST_F(SoilRun, InfiltrationNeedsTheSoilModel) {
    Replace("[soil_model]\n1 ", "[soil_model]\n0 ");
    Replace("[infiltration_model]\n0\n", "[infiltration_model]\n1\n");
    const RunResult r = Run();
    EXPECT_EQ(r.exitCode, 47) << r.output;
    EXPECT_TRUE(Contains(r.output, "Das Infiltrationsmodell kann nur ausgefuehrt werden, wenn\nauch das Bodenmodell"))
        << r.output;
}

}  // namespace

namespace {

// The example catchment's soil model over its first three days (72 hourly
// steps), with its deficit and direct-flow grids written at the end.
class SoilExample : public ::testing::Test {
protected:
    RunResult RunWith(const std::string& threads, const std::string& folder) {
        std::filesystem::create_directories(dir / folder);
        std::filesystem::copy(KORVA_EXAMPLES, dir / folder, std::filesystem::copy_options::recursive);
        std::string text = ReadFile(dir / folder + "/jacksboro.ctl");
        for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
                 {"31    # end day\n3     # end month", "3     # end day\n1     # end month"},
                 {"soil_deficit.asc     # saturation deficit SD\n0", "soil_deficit.asc\n3"},
                 {"soil_qd.asc          # direct flow QD of the cells\n0", "soil_qd.asc\n3"}}) {
            const std::size_t at = text.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos) text.replace(at, from.size(), to);
        }
        WriteFile(dir / folder + "/jacksboro.ctl", text);
        const char* before = std::getenv("OMP_NUM_THREADS");
        const std::string saved = before ? before : "";
        setenv("OMP_NUM_THREADS", threads.c_str(), 1);
        RunResult r = RunKorva(dir / folder, {"jacksboro.ctl", "-diagfile:diag.xml"});
        if (before)
            setenv("OMP_NUM_THREADS", saved.c_str(), 1);
        else
            unsetenv("OMP_NUM_THREADS");
        return r;
    }
    // The values of the data rows of a table, row by row.
    static std::vector<std::vector<double>> Table(const std::string& path) { return TableRows(path); }
    TempDir dir;
};

TEST_F(SoilExample, OneAndSixteenThreadsGiveTheSameFiles) {
    const RunResult one = RunWith("1", "one");
    ASSERT_EQ(one.exitCode, 0) << one.output;
    const RunResult sixteen = RunWith("16", "sixteen");
    ASSERT_EQ(sixteen.exitCode, 0) << sixteen.output;
    for (const std::string name : {"soil_qd.stat", "soil_qi.stat", "soil_qb.stat", "soil_qg.stat", "soil_sd.stat",
                                   "soil_deficit.asc", "soil_qd.asc", "soil_peakflow.asc", "modell.log"}) {
        ASSERT_TRUE(FileExists(dir / "one/" + name)) << name;
        EXPECT_EQ(ReadFile(dir / "one/" + name), ReadFile(dir / "sixteen/" + name)) << name;
    }
}

TEST_F(SoilExample, TablesHoldTheRunoffComponentsOfEveryStep) {
    const RunResult r = RunWith("4", "run");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(Contains(ReadFile(dir / "run/modell.log"), "Fliesszeitverteilung:\nTG\t   1\t("));
    const auto qd = Table(dir / "run/soil_qd.stat");
    const auto qi = Table(dir / "run/soil_qi.stat");  // QI + QB + QBB
    const auto qb = Table(dir / "run/soil_qb.stat");  // QB + QBB
    const auto qg = Table(dir / "run/soil_qg.stat");  // all of them
    ASSERT_EQ(qg.size(), 72u);
    ASSERT_EQ(qd.size(), 72u);
    for (std::size_t t = 0; t < qg.size(); ++t) {
        ASSERT_EQ(qg[t].size(), 4u + 7 + 1) << t;
        EXPECT_EQ(qg[t][3], t % 24 + 1) << t;  // hour of the step
        for (std::size_t i = 4; i < qg[t].size(); ++i) {
            // written with 5 decimals: each value within 5e-6
            EXPECT_NEAR(qg[t][i], qd[t][i] + qi[t][i], 1.1e-5) << t << " " << i;
            EXPECT_GE(qi[t][i], qb[t][i] - 1e-5) << t << " " << i;
            EXPECT_GT(qb[t][i], 0) << t << " " << i;
        }
    }
}

}  // namespace
