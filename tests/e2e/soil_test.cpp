// The soil model in whole runs of one pass: its report in "modell.log", its
// statistics tables and the faults of its section.
#include <gtest/gtest.h>

#include <string>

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
    void Replace(const std::string& from, const std::string& to) {
        const std::size_t at = control.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        control.replace(at, from.size(), to);
    }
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
