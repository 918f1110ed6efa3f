// Whole runs with the soil model's state file (its block, the warm start and
// its checks), the lake section and the infiltration switch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

using namespace e2e;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const char* const kOneZone =
    "ncols 4\nnrows 3\nxllcorner 1000\nyllcorner 2000\ncellsize 100\nnodata_value -9999\n"
    "-9999 1 1 1\n1 1 1 1\n1 1 1 -9999\n";

// The one-pass soil case with a single sub-basin and routing off.
class SoilStateRun : public ::testing::Test {
protected:
    void SetUp() override {
        CopyCase("soil", dir.path());
        WriteFile(dir / "soilzones.asc", kOneZone);
        control =
            Replaced(ReadFile(dir / "run.ctl"), "zones.asc zonegrid_soilmodel", "soilzones.asc zonegrid_soilmodel");
        control = Replaced(control, "1 2         # sub-basin codes", "1           # sub-basin codes");
    }
    RunResult Run(const std::string& text) {
        WriteFile(dir / "run.ctl", text);
        return RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
    }
    std::string StartMode(int mode) const {
        return Replaced(control, "0           # start mode", std::to_string(mode) + "           # start mode");
    }
    TempDir dir;
    std::string control;
};

TEST_F(SoilStateRun, ColdRunWritesTheBlockAndAWarmStartChecksIt) {
    RunResult r = Run(control);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string state = ReadFile(dir / "state.txt");
    EXPECT_EQ(state.rfind("[soil_model]\n1 (number of subasins)\n1\t(code)\n20\t(m:\trecession constant)\n", 0), 0u)
        << state;

    r = Run(StartMode(2));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // routing is off: nothing truncates the file, the second run appended
    EXPECT_EQ(ReadFile(dir / "state.txt").rfind(state, 0), 0u);

    std::string changed = Replaced(StartMode(2), "0.02 0.02   # m", "0.0202 0.02   # m");
    r = Run(changed);
    EXPECT_EQ(r.exitCode, 71) << r.output;
    EXPECT_TRUE(Contains(r.output, "error in storage file content reading m:")) << r.output;

    WriteFile(dir / "state.txt", Replaced(state, "[soil_model]", "[snow_model]"));
    r = Run(StartMode(2));
    EXPECT_EQ(r.exitCode, 71) << r.output;
    EXPECT_TRUE(Contains(r.output, "error locking for the section soil_model in state.txt")) << r.output;
}

TEST_F(SoilStateRun, StartModeOneWithoutTheFile) {
    // write the state grids at the end, so that only the state file is missing
    std::string text = control;
    for (const char* g : {"sd.asc", "suz.asc", "sif.asc", "sbia.asc", "nfkia.asc", "ssp.asc"}) {
        const std::size_t at = text.find(std::string(g));
        const std::size_t code = text.find("\n0\n", at);
        ASSERT_NE(code, std::string::npos);
        text.replace(code, 3, "\n3\n");
    }
    control = text;
    ASSERT_EQ(Run(control).exitCode, 0);
    std::filesystem::remove(dir / "state.txt");
    const RunResult r = Run(StartMode(1));
    EXPECT_EQ(r.exitCode, 64) << r.output;
    EXPECT_TRUE(Contains(r.output, "error opening storage content file state.txt")) << r.output;
}

TEST_F(SoilStateRun, LakeMethodOutsideOneAndTwo) {
    std::string text =
        Replaced(control, "[standard_grids]\n8\n",
                 "[standard_grids]\n9\nlakes.asc lake_codes fillcode = 0 readcode = 0 defaultValue = 1\n");
    text += "\n[lake_model]\n1     # lakes on\n3     # initialisation method\n";
    const RunResult r = Run(text);
    EXPECT_EQ(r.exitCode, 211) << r.output;
    EXPECT_TRUE(Contains(r.output, "Error in initialization method for [lake_model].")) << r.output;
}

TEST_F(SoilStateRun, InfiltrationSectionFaults) {
    const std::string section =
        "[infiltration_model]\n2     # switch: set up only\n60\ninfex.asc\n0\ninfex.stat 2001\n"
        "sat.asc\n0\n0.2   # macropore fraction\n";
    RunResult r = Run(Replaced(control, "[infiltration_model]\n0\n60\n", section));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto lines = ReadLines(dir / "infex.stat");
    EXPECT_EQ(lines.size(), 3u);  // the header and no rows
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(Contains(ReadFile(dir / "infex.stat"), "Infiltrationueberschuss in mm je Zone")) << lines[0];

    r = Run(Replaced(control, "[infiltration_model]\n0\n60\n", Replaced(section, "\n60\n", "\n30\n")));
    EXPECT_EQ(r.exitCode, 17) << r.output;
    EXPECT_TRUE(Contains(r.output,
                         "the time interval of [infiltration_model] (30 minutes) differs from the time "
                         "interval of [soil_model] (60 minutes)"))
        << r.output;
}

// Hourly runs over 20 days of interpolated precipitation, written in binary
// doubles so that the state grids keep every digit.
class WarmStart : public ::testing::Test {
protected:
    void SetUp() override {
        CopyCase("soil", dir.path());
        std::ostringstream s;
        s << "hourly precipitation, mm\nH - - - 300\nX - - - 1200\nY - - - 2150\nYY MM DD HH A\n";
        for (int d = 1; d <= 20; ++d)
            for (int h = 1; h <= 24; ++h) {
                const int t = (d - 1) * 24 + h;
                // showers every third day, drizzle in between
                const double p = d % 3 == 1 && h >= 6 && h <= 11 ? 4.0 + (t % 5) : (t % 7 == 0 ? 0.4 : 0.0);
                s << "2005 1 " << d << " " << h << " " << p << "\n";
            }
        WriteFile(dir / "stations.dat", s.str());
        WriteFile(dir / "ft.asc",
                  "ncols 4\nnrows 3\nxllcorner 1000\nyllcorner 2000\ncellsize 100\nnodata_value -9999\n"
                  "-9999 3600 7200 3600\n10800 7200 3600 7200\n3600 10800 3600 -9999\n");
        std::string text = ReadFile(dir / "run.ctl");
        text = Replaced(text, "0     # minutes from the hour stamp of the data to the end of a step\n",
                        "0     # minutes from the hour stamp of the data to the end of a step\n"
                        "WriteAsciiGrids = 0\nWriteDoubleGrids = 1\n");
        text = Replaced(text, "[meteo_data_count]\n0\n\n[meteo_names]\n",
                        "[meteo_data_count]\n1\n\n[meteo_names]\nprecipitation\n");
        text = Replaced(text, "p.asc precipitation fillcode = 0 readcode = 0 defaultValue = 2",
                        "ft.asc flow_times fillcode = 0");
        text = Replaced(text, "sb.asc soil_storage fillcode = 0 readcode = 0 defaultValue = 0.5",
                        "SBFILE soil_storage fillcode = 0 readcode = READ defaultValue = 0.5 writecode = 3 "
                        "outname = sb_end.asc");
        text = Replaced(
            text, "[landuse_table]",
            "[precipitation]\n1\nstations.dat\nnone\nprecipitation.asc\n0\n1\nprecipitation.sta 0\n9999\n2\n0\n"
            "100000\n0\n1\n0\n0\n500\n500\n0\n\n[landuse_table]");
        // no base flow and no percolation: the block does not keep the mean
        // deficit, which both change in the last step of a run
        text = Replaced(text, "1e-6 1e-6   # Tkorr", "0 0   # Tkorr");
        text = Replaced(text, "1 1         # Kkorr", "0 0         # Kkorr");
        text = Replaced(text, "10 10       # Pgrenz", "1 1       # Pgrenz");
        text = Replaced(text, "0.5 0.5     # SDini", "0.1 0.1     # SDini");
        for (const char* t :
             {"qd.stat 2001", "qi.stat 0", "qg.stat 2001", "sb.stat 0", "suz.stat 0", "sif.stat 0", "sd.stat 0"}) {
            std::string name(t);
            name = name.substr(0, name.find(' '));
            text = Replaced(text, t, name + " 2001");
        }
        text = Replaced(text, "0           # start mode of the state file",
                        "MODE           # start mode of the state file");
        for (const char* g : {"sd.asc", "suz.asc", "sif.asc", "sbia.asc", "nfkia.asc", "ssp.asc"}) {
            const std::size_t at = text.find(std::string(g));
            const std::size_t code = text.find("\n0\n", at);
            text.replace(code, 3, "\n3\n");
        }
        base = text;
    }
    // A run of the days first..last in folder `name`; a warm start (mode 1)
    // reads the state of the folder `from`.
    RunResult RunDays(const std::string& name, int first, int last, const std::string& from = "") {
        const std::string folder = dir / name;
        std::filesystem::create_directories(folder);
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            if (e.is_regular_file()) std::filesystem::copy_file(e.path(), folder + "/" + e.path().filename().string());
        std::string text = base;
        text = Replaced(text, "0     # start hour\n1     # start day",
                        "1     # start hour\n" + std::to_string(first) + "     # start day");
        text = Replaced(text, "31    # end day\n12    # end month",
                        std::to_string(last) + "    # end day\n1    # end month");
        text = Replaced(text, "MODE", from.empty() ? "0" : "1");
        text = Replaced(text, "SBFILE", from.empty() ? "sb.asc" : "sb_end.asc");
        text = Replaced(text, "readcode = READ", from.empty() ? "readcode = 0" : "readcode = 1");
        if (!from.empty())
            for (const char* f :
                 {"state.txt", "sb_end.asc", "sd.asc", "suz.asc", "sif.asc", "sbia.asc", "nfkia.asc", "ssp.asc"})
                std::filesystem::copy_file(dir / from + "/" + f, folder + "/" + f,
                                           std::filesystem::copy_options::overwrite_existing);
        WriteFile(folder + "/run.ctl", text);
        return RunKorva(folder, {"run.ctl", "-diagfile:diag.xml"});
    }
    static std::vector<std::vector<double>> Rows(const std::string& path) { return TableRows(path); }
    TempDir dir;
    std::string base;
};

TEST_F(WarmStart, TwentyDaysEqualTenDaysAndAWarmStartOfTen) {
    RunResult r = RunDays("whole", 1, 20);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    r = RunDays("first", 1, 10);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    r = RunDays("second", 11, 20, "first");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const char* table : {"qd.stat", "qi.stat", "qg.stat", "sb.stat", "suz.stat", "sif.stat", "sd.stat"}) {
        const auto whole = Rows(dir / "whole/" + table);
        const auto second = Rows(dir / "second/" + table);
        ASSERT_EQ(whole.size(), 480u) << table;
        ASSERT_EQ(second.size(), 240u) << table;
        double largest = 0;
        for (std::size_t t = 0; t < second.size(); ++t) {
            ASSERT_EQ(second[t].size(), whole[t + 240].size()) << table;
            for (std::size_t i = 0; i < 4; ++i) ASSERT_EQ(second[t][i], whole[t + 240][i]) << table << " " << t;
            for (std::size_t i = 4; i < second[t].size(); ++i) {
                // five decimals in the tables, six in the queue records
                EXPECT_NEAR(second[t][i], whole[t + 240][i], 2e-5) << table << " step " << t << " column " << i;
                largest = std::max(largest, std::fabs(whole[t + 240][i]));
            }
        }
        EXPECT_GT(largest, 0.01) << table;  // something flows
    }
}

// The example catchment without snow: four days up to the first storm (18 January), then
// a warm start of the next two from the state file of the first run (start mode 2: the direct-flow
// queues and storages continue, the soil storages start cold).
TEST(ExampleWarmStart, SecondRunContinuesTheDirectFlowOfTheFirst) {
    TempDir dir;
    const auto run = [&](const std::string& folder, int firstDay, int lastDay, int mode) {
        std::filesystem::create_directories(dir / folder);
        std::filesystem::copy(KORVA_EXAMPLES, dir / folder, std::filesystem::copy_options::recursive);
        std::string text = ReadFile(dir / folder + "/jacksboro.ctl");
        text = Replaced(text, "1     # start day", std::to_string(firstDay) + "     # start day");
        text = Replaced(text, "31    # end day\n3     # end month",
                        std::to_string(lastDay) + "    # end day\n1     # end month");
        text = Replaced(text, "0        # start mode", std::to_string(mode) + "        # start mode");
        // The storm of 18 January falls as snow in the example's cold season:
        // without the snow model it reaches the soil as rain.
        text = Replaced(text, "[snow_model]\n1       # flow control parameter",
                        "[snow_model]\n0       # flow control parameter");
        WriteFile(dir / folder + "/jacksboro.ctl", text);
        return RunKorva(dir / folder, {"jacksboro.ctl", "-diagfile:diag.xml"});
    };
    RunResult r = run("first", 15, 18, 0);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string state = ReadFile(dir / "first/soil_state.txt");
    // The routing model creates the file with its block; the soil model's follows.
    ASSERT_EQ(state.rfind("[routing_model]\n", 0), 0u) << state;
    ASSERT_NE(state.find("\n[soil_model]\n7 (number of subasins)\n1\t2\t3\t4\t5\t6\t7\t(code)\n"), std::string::npos)
        << state;
    EXPECT_TRUE(FileExists(dir / "first/infex.stat"));
    r = run("cold", 19, 20, 0);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::filesystem::create_directories(dir / "warm");
    WriteFile(dir / "warm/soil_state.txt", state);
    r = run("warm", 19, 20, 2);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto firstRow = [&](const std::string& folder) {
        const auto lines = ReadLines(dir / folder + "/soil_qd.stat");
        std::istringstream in(lines.at(3));
        std::vector<double> values;
        for (double v; in >> v;) values.push_back(v);
        return values;
    };
    const auto cold = firstRow("cold");
    const auto warm = firstRow("warm");
    ASSERT_EQ(cold.size(), warm.size());
    ASSERT_EQ(cold.size(), 4u + 7 + 1);
    // QD = (1 - e) q_in + e QD_before: the warm start adds the stored QD
    for (std::size_t i = 4; i < warm.size(); ++i) EXPECT_GT(warm[i], cold[i]) << i;
}

}  // namespace
