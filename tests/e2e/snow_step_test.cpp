// Whole runs of the snow step: a static glacier on sub-basin 1 at 5 degrees
// over three hourly steps, its linear storage seen in the snow model's and
// the soil model's tables and in the state file; faults of the glacier and
// permafrost sections; a warm start that continues snow cover and glacier
// runoff.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

using namespace e2e;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class SnowGlacierRun : public ::testing::Test {
protected:
    void SetUp() override {
        CopyCase("snowglacier", dir.path());
        control = ReadFile(dir / "run.ctl");
    }
    void Replace(const std::string& from, const std::string& to) { control = Replaced(control, from, to); }
    RunResult Run() {
        WriteFile(dir / "run.ctl", control);
        return RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
    }
    // The values of the data rows of a table.
    std::vector<std::vector<double>> Table(const std::string& name) { return TableRows(dir / name); }
    TempDir dir;
    std::string control;
};

TEST_F(SnowGlacierRun, IceMeltRunsThroughTheLinearStorageIntoTheSoilRunoff) {
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // DDFice 24 at 5 degrees in an hour melts 5 mm; kice_els 1 step from 0.
    const double e = std::exp(-1.0);
    double q = 0;
    const auto ice = Table("qice.dat");
    const auto total = Table("qglac.dat");
    const auto soil = Table("qg.stat");
    ASSERT_EQ(total.size(), 3u);
    ASSERT_EQ(soil.size(), 3u);
    for (std::size_t t = 0; t < 3; ++t) {
        q = q * e + (1 - e) * 5;
        EXPECT_NEAR(ice[t][4], 5, 5e-6) << t;
        EXPECT_NEAR(total[t][4], q, 5e-6) << t;
        EXPECT_EQ(total[t][5], 0) << t;  // sub-basin 2 has no glacier
        EXPECT_NEAR(soil[t][4], q, 5e-6) << t;
        EXPECT_GT(soil[t][5], 0) << t;  // the soil model's own runoff
    }
    // Every table of the snow model has a row per step.
    for (const char* name : {"rain.dat", "snow.dat", "days.dat", "age.dat", "albedo.dat", "outflow.dat", "meltonly.dat",
                             "storage.dat", "qfirn.dat", "qglac_qsgl_.dat"})
        EXPECT_EQ(Table(name).size(), 3u) << name;
    // The soil model wrote no block: the snow block is the file's end.
    const std::string state = ReadFile(dir / "state.txt");
    char line[80];
    std::snprintf(line, sizeof line, "1\t%lf(TG code and Qice_slr value)\n", q);
    const std::string block = std::string("[snow_model]\n2 (number of subasins)\n") + line;
    EXPECT_TRUE(Contains(state, block)) << state;
    EXPECT_EQ(state.substr(state.size() - 3), ")\n\n") << state;
}

TEST_F(SnowGlacierRun, GlacierAndPermafrostMethodsOutsideTheirRangeEndTheRun) {
    struct Case {
        const char* from;
        const char* to;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"1     # glacier method: temperature index, static", "3", "Method for glacier melt must be 1"},
        {"[standard_grids]\n13\n",
         "[standard_grids]\n15\ntc.asc ThawCoeffPermaFrost fillcode = 0 readcode = 0 defaultValue = 0.1\n"
         "td.asc PermafrostThawDepth fillcode = 0 readcode = 0 defaultValue = 0\n",
         "method for permafrost melt must be 1 (alpha*sqrt(time))"},
    };
    for (const Case& c : cases) {
        SetUp();
        Replace(c.from, c.to);
        control += "\n[permafrost]\n2\n30\n5\nthaw.dat 0\n1e-7\n";
        const RunResult r = Run();
        EXPECT_EQ(r.exitCode, 80) << c.message << "\n" << r.output;
        EXPECT_TRUE(Contains(r.output, c.message)) << r.output;
    }
}

// Twenty days of hourly weather: snow from day 1 to 4 at -3 degrees, a thaw
// at +4 from day 5 to 10 that clears the glacier but not the snow cover,
// snow again from day 11 to 14 and a thaw to day 20. The snow cover goes
// on through its grids (binary doubles), the glacier storages through the
// state block.
class SnowWarmStart : public SnowGlacierRun {
protected:
    void SetUp() override {
        SnowGlacierRun::SetUp();
        std::ostringstream t, p;
        t << "temperature\nH - - - 100\nX - - - 1000\nY - - - 2000\nYY MM DD HH A\n";
        p << "precipitation\nH - - - 100\nX - - - 1000\nY - - - 2000\nYY MM DD HH A\n";
        for (int d = 1; d <= 20; ++d)
            for (int h = 1; h <= 24; ++h) {
                const bool cold = d <= 4 || (d >= 11 && d <= 14);
                t << "2005 1 " << d << " " << h << " " << (cold ? -3 : 4) + (h % 3) * 0.5 << "\n";
                p << "2005 1 " << d << " " << h << " " << (h >= 6 && h <= 11 ? 5 : 0) << "\n";
            }
        WriteFile(dir / "stations.dat", t.str());
        WriteFile(dir / "rain.dat", p.str());
        Replace("0     # minutes from the hour stamp of the data to the end of a step\n",
                "0     # minutes from the hour stamp of the data to the end of a step\n"
                "WriteAsciiGrids = 0\nWriteDoubleGrids = 1\n");
        Replace("[meteo_data_count]\n1\n\n[meteo_names]\n", "[meteo_data_count]\n2\n\n[meteo_names]\nprecipitation\n");
        Replace("[standard_grids]\n13\n", "[standard_grids]\n12\n");
        Replace("p.asc precipitation fillcode = 0 readcode = 0 defaultValue = 0\n", "");
        Replace("[temperature]",
                "[precipitation]\n1\nrain.dat\nnone\nprecipitation.asc\n0\n1\nprecipitation.sta 0\n"
                "9999\n2\n0\n100000\n0\n1\n0\n0\n500\n500\n0\n\n[temperature]");
        Replace("rain.dat 2001", "prain.dat 2001");
        for (const char* g : {"solid.asc\n0", "liquid.asc\n0", "total.asc\n0", "days.asc\n0", "age.asc\n0"}) {
            std::string grid(g);
            Replace(grid, grid.substr(0, grid.size() - 1) + "3");
        }
        // The soil model's warm start reads its own grids.
        for (const char* g : {"sd.asc", "suz.asc", "sif.asc", "sbia.asc", "nfkia.asc", "ssp.asc"}) {
            const std::size_t at = control.find(std::string(g));
            const std::size_t code = control.find("\n0\n", at);
            control.replace(code, 3, "\n3\n");
        }
        Replace("0     # read the state grids", "READ     # read the state grids");
        Replace("0           # start mode of the state file", "MODE           # start mode of the state file");
        base = control;
    }
    RunResult RunDays(const std::string& name, int first, int last, const std::string& from = "") {
        const std::string folder = dir / name;
        std::filesystem::create_directories(folder);
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            if (e.is_regular_file()) std::filesystem::copy_file(e.path(), folder + "/" + e.path().filename().string());
        std::string text = base;
        text = Replaced(text,
                        "0     # start hour\n1     # start day\n1     # start month\n2000  # start year\n"
                        "2     # end hour\n1     # end day\n1     # end month\n2000  # end year",
                        "1\n" + std::to_string(first) + "\n1\n2005\n24\n" + std::to_string(last) + "\n1\n2005");
        text = Replaced(text, "MODE", from.empty() ? "0" : "1");
        text = Replaced(text, "READ", from.empty() ? "0" : "1");
        if (!from.empty())
            for (const char* f : {"state.txt", "solid.asc", "liquid.asc", "total.asc", "days.asc", "age.asc", "sd.asc",
                                  "suz.asc", "sif.asc", "sbia.asc", "nfkia.asc", "ssp.asc"})
                std::filesystem::copy_file(dir / from + "/" + f, folder + "/" + f,
                                           std::filesystem::copy_options::overwrite_existing);
        WriteFile(folder + "/run.ctl", text);
        return RunKorva(folder, {"run.ctl", "-diagfile:diag.xml"});
    }
    std::string base;
};

TEST_F(SnowWarmStart, TwentyDaysEqualTenDaysAndAWarmStartOfTen) {
    RunResult r = RunDays("whole", 1, 20);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    r = RunDays("first", 1, 10);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    r = RunDays("second", 11, 20, "first");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // (The albedo of snow-free cells comes from the land use, which this case
    // has not: it is left out.)
    for (const char* table : {"storage.dat", "outflow.dat", "age.dat", "qice.dat", "qglac.dat", "qglac_qsgl_.dat"}) {
        const auto whole = Table(std::string("whole/") + table);
        const auto second = Table(std::string("second/") + table);
        ASSERT_EQ(whole.size(), 480u) << table;
        ASSERT_EQ(second.size(), 240u) << table;
        double largest = 0;
        for (std::size_t t = 0; t < second.size(); ++t) {
            ASSERT_EQ(second[t].size(), whole[t + 240].size()) << table;
            for (std::size_t i = 4; i < second[t].size(); ++i) {
                // six decimals in the block, five in the tables
                EXPECT_NEAR(second[t][i], whole[t + 240][i], 2e-5) << table << " step " << t << " column " << i;
                largest = std::max(largest, std::fabs(whole[t + 240][i]));
            }
        }
        EXPECT_GT(largest, 0.01) << table;
    }
    // The snow cover lay through the split.
    EXPECT_GT(Table("first/storage.dat").back()[5], 10);  // sub-basin 2, off the glacier
}

// The split lies in the second cold spell, with fresh snow on the glacier
// that the warm days after it melt: every table row of the warm start equals
// the whole run's, digit for digit.
TEST_F(SnowWarmStart, SnowOnTheStaticGlacierContinuesExactly) {
    RunResult r = RunDays("whole", 1, 17);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    r = RunDays("first", 1, 12);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    r = RunDays("second", 13, 17, "first");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_FALSE(Contains(r.output, "the state file has no")) << r.output;
    // snow lies on the glacier cell at the split
    std::istringstream state(ReadFile(dir / "first/state.txt"));
    double onGlacier = 0;
    for (std::string line; std::getline(state, line);)
        if (Contains(line, "(solid_on_glacier[")) {
            std::istringstream values(line.substr(0, line.find('(')));
            for (double v; values >> v;) onGlacier = std::max(onGlacier, v);
        }
    EXPECT_GT(onGlacier, 1);
    const auto dated = [](const std::string& path) {
        std::vector<std::string> rows;
        for (const std::string& line : ReadLines(path))
            if (line.rfind("2005\t", 0) == 0) rows.push_back(line);
        return rows;
    };
    int tables = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir / "second")) {
        const std::string name = e.path().filename().string();
        if (name == "stations.dat" || name == "rain.dat") continue;  // the station files
        const auto part = dated(dir / "second/" + name);
        if (part.empty()) continue;
        const auto all = dated(dir / "whole/" + name);
        ASSERT_GE(all.size(), part.size()) << name;
        for (std::size_t i = 0; i < part.size(); ++i)
            EXPECT_EQ(part[i], all[all.size() - part.size() + i]) << name << " row " << i;
        ++tables;
    }
    EXPECT_GE(tables, 10);
}

TEST_F(SnowWarmStart, BlockOfAnotherCatchmentOrNoBlock) {
    RunResult r = RunDays("first", 1, 2);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string state = ReadFile(dir / "first/state.txt");
    // One sub-basin more in the block than in the run.
    std::string other = Replaced(state, "[snow_model]\n2 (number of subasins)", "[snow_model]\n3 (number of subasins)");
    WriteFile(dir / "first/state.txt", other);
    r = RunDays("wrong", 3, 4, "first");
    EXPECT_EQ(r.exitCode, 71) << r.output;
    EXPECT_TRUE(Contains(r.output, "error in storage file content reading number of subbasins")) << r.output;
    // Without a snow block: a cold start of the glacier storages.
    WriteFile(dir / "first/state.txt", state.substr(0, state.find("[snow_model]")));
    r = RunDays("none", 3, 4, "first");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(Contains(r.output, "in snow/glacier model: [snow_model] not found in storage content file state.txt"))
        << r.output;
    EXPECT_TRUE(Contains(r.output, "glacier model will be run with cold start initialization values"));
}

}  // namespace
