// Runs of the real binary with the radiation correction and the
// evapotranspiration switched on. Without an interpolated variable a run
// makes one pass, with the no-data date, so the position of the sun is not
// that of any real day.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

using namespace e2e;

namespace {

// Edits the control file of a small case in memory, runs the program on it and checks exit code,
// log text and written grids. The section builders produce the text of the radiation,
// evapotranspiration and standard-grid sections, and the fixture swaps it in for the switched-off
// sections of the case. Changes stay in the fixture's string until Run writes run.ctl, so the
// order is SetUp, Sections, Run, then reading the results. Two tests expect an error code, one
// checks grid values cell by cell, and one compares the files of runs with one and with sixteen
// threads.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The eleven values of "[radiation_correction]" after its head.
std::string RadiationSection(int flow, const std::string& splittings = "1", int interval = 60, int method = 1) {
    // The values are told apart by their position, so a value added or moved here shifts those
    // after it. The splittings come as text and go into the file unchanged.
    return "[radiation_correction]\n" + std::to_string(flow) + "\n" + std::to_string(interval) + "\n" +
           std::to_string(method) + " # method\ntkorr.asc\n0\n2.0\nexkorr.asc\n3\nshape.asc\n3\n1\n" + splittings +
           "\n";
}

// The defaults form a section that runs. A test changes single members through designated
// initializers, which C++ wants in the order of declaration. The members pec and a hold a whole
// line of the section, so a case can put a word where a number belongs.
struct Evapotranspiration {
    int interval = 1440;
    int method = 1;
    std::string pec = "1 1 1 1 1 1 1 1 1 1 1 1";
    std::string a = "0.23 0.77 0 0";
};

// The leading 1 switches the section on, against the 0 of the case. Four values come from the
// settings and the rest is fixed, including the file names etp.asc and evap.asc that the tests
// read back.
std::string EvapotranspirationSection(const Evapotranspiration& s) {
    return "[evapotranspiration]\n1\n" + std::to_string(s.interval) + "\n" + std::to_string(s.method) + "\n" + s.pec +
           "\n0.25 0.25 0.25 0.25 0.25 0.25 0.25 0.25 0.25 0.25 0.25 0.25\n1.0\n" +
           "etp.asc\n3\netp.stat 0\netr.asc\n0\netr.stat 0\nevap.asc\n3\nevap.stat 0\nevar.asc\n0\nevar.stat 0\n"
           "snowev.asc\n0\nsnowev.stat 0\neip.asc\n0\neip.stat 0\nrgex.stat 0\n" +
           s.a + "\n0.072 -0.808 1.749 -0.239\n0.7 0.05\n1000\n0 0 0 0 0 0 0 0 0 0 0 0\n0.5 0\n\n";
}

// Grids made from a default value, one standard-grid line each.
std::string StandardGrids(const std::vector<std::pair<std::string, double>>& grids) {
    // The count comes from the list, so leaving out a grid keeps the section consistent: the full
    // Penman list writes 17, the list without global_radiation 16.
    std::ostringstream o;
    o << "[standard_grids]\n" << grids.size() << "\n";
    for (const auto& [name, value] : grids)
        o << "none " << name << " fillcode = 0 readcode = 0 defaultValue = " << value << "\n";
    return o.str();
}

// Inputs for the default method 1, constant over the area. The slope_angle of 0 is what lets the
// night pass test expect a correction factor of exactly 0 or 1.
const std::vector<std::pair<std::string, double>> kPenmanGrids = {{"temperature", 15},
                                                                  {"landuse1", 1},
                                                                  {"leaf_area_index1", 3},
                                                                  {"root_depth1", 0.5},
                                                                  {"vegetation_coverage_degree1", 0.8},
                                                                  {"SurfaceCanopyResistance1", 60},
                                                                  {"SurfaceIntercepResistance1", 20},
                                                                  {"RoughnessLength1", 0.1},
                                                                  {"SurfaceEvaporationResistance", 200},
                                                                  {"albedo", 0.2},
                                                                  {"wind_speed", 2},
                                                                  {"global_radiation", 0},
                                                                  {"vapor_pressure", 8},
                                                                  {"slope_angle", 0},
                                                                  {"slope_aspect", 0},
                                                                  {"soil_storage", 100},
                                                                  {"available_soil_moisture", 50}};

// The cell values of an ASCII grid, row by row.
class EvapotranspirationRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The case is copied first because the control text is then read from the copy; the
        // original stays untouched.
        CopyCase("minimal", dir.path());
        text = ReadFile(dir / "run.ctl");
        Replace("0     # minutes from the hour stamp of the data to the end of a step\n",
                "0     # minutes from the hour stamp of the data to the end of a step\nWriteAsciiGrids = 1\n");
    }
    // Changes the first match only. A missing anchor fails the test, but ASSERT returns just from
    // this method, so the caller goes on with the text unchanged.
    void Replace(const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }
    // Expects the text as SetUp leaves it, since the anchors are the switched-off sections of the
    // case. The default for the standard grids puts back the same empty list.
    void Sections(const std::string& radiation, const std::string& evapotranspiration,
                  const std::string& standardGrids = "[standard_grids]\n0\n") {
        Replace("[radiation_correction]\n0\n60\n", radiation);
        Replace("[evapotranspiration]\n0\n60\n", evapotranspiration);
        Replace("[standard_grids]\n0\n", standardGrids);
    }
    RunResult Run() {
        // Edits reach the program only through this write, so changes to the text after Run have
        // no effect on that run.
        WriteFile(dir / "run.ctl", text);
        return RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
    }

    TempDir dir;
    std::string text;
};

TEST_F(EvapotranspirationRun, FaultsOfTheSectionEndTheRunWithTheirCodes) {
    struct Case {
        const char* what;
        Evapotranspiration settings;
        std::vector<std::pair<std::string, double>> grids;
        int code;
        std::string entry;
    };
    // Copies the Penman grids except the named one; a name that is not in the list gives the full
    // list back.
    auto without = [](const std::string& name) {
        std::vector<std::pair<std::string, double>> grids;
        for (const auto& g : kPenmanGrids)
            if (g.first != name) grids.push_back(g);
        return grids;
    };
    const std::vector<Case> cases = {
        {"HAMON hourly", {.interval = 60, .method = 2}, kPenmanGrids, 44, "for daily time steps or larger"},
        {"11 PEC",
         {.pec = "1 1 1 1 1 1 1 1 1 1 1 n/a"},
         kPenmanGrids,
         45,
         "there have to be 12 (monthly) values for the PEC-parameter"},
        {"a0", {.a = "0.6 0.4 0 0"}, kPenmanGrids, 10, "fraction of diffuse radiation is too large: 0.6"},
        {"no radiation",
         {},
         without("global_radiation"),
         46,
         "Evapotranspiration requires at least one of the following entities"},
    };
    // Sections uses up its anchors, so each case has to start again from the text that SetUp
    // prepared. Without this the second case would build on the sections of the first.
    const std::string original = text;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        text = original;
        // Flow 0 leaves the radiation correction off, so the expected code comes from the
        // evapotranspiration settings or from the grids of the case.
        Sections(RadiationSection(0), EvapotranspirationSection(c.settings), StandardGrids(c.grids));
        const RunResult r = Run();
        EXPECT_EQ(r.exitCode, c.code) << r.output;
        EXPECT_TRUE(Contains(r.output, c.entry)) << r.output;
    }
}

TEST_F(EvapotranspirationRun, SplittingsBelowOneEndTheRun) {
    // The evapotranspiration text equals its anchor and stays switched off, which leaves the 0
    // splittings as the one changed setting that can end the run.
    Sections(RadiationSection(1, "0"), "[evapotranspiration]\n0\n60\n");
    const RunResult r = Run();
    EXPECT_EQ(r.exitCode, 17) << r.output;
    EXPECT_TRUE(Contains(r.output, "number of splittings for radiation_correction must be at least 1; read: 0"));
}

TEST_F(EvapotranspirationRun, NightPassWritesCorrectionShadowAndEvapotranspiration) {
    // Steps of a day: the radiation correction keeps the night temperature.
    // Method 3 casts no shadows.
    Sections(RadiationSection(1, "4", 1440, 3), EvapotranspirationSection({}), StandardGrids(kPenmanGrids));
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;

    // Slope 0 everywhere: the factor of every active cell is exactly 1 (sun)
    // or exactly 0 (night), and nothing is shaded.
    const std::vector<double> zones = GridValues(dir / "zones.asc");
    const std::vector<double> factor = GridValues(dir / "exkorr.asc");
    const std::vector<double> shadow = GridValues(dir / "shape.asc");
    ASSERT_EQ(factor.size(), zones.size());
    ASSERT_EQ(shadow.size(), zones.size());
    // Index 1 has to be an active cell. Its factor is the reference for the other active cells,
    // and a no-data value here would fail the next check.
    const double first = factor[1];
    EXPECT_TRUE(first == 0.0 || first == 1.0) << first;
    for (std::size_t i = 0; i < zones.size(); ++i) {
        EXPECT_EQ(factor[i], zones[i] == -9999 ? -9999 : first) << i;
        EXPECT_EQ(shadow[i], zones[i] == -9999 ? -9999 : 0.0) << i;
    }

    // One layer: the whole cell is the layer and the soil.
    const std::vector<double> whole = GridValues(dir / "etp.asc");
    const std::vector<double> layer = GridValues(dir / "etp_Layer_1.asc");
    const std::vector<double> soil = GridValues(dir / "evap.asc");
    ASSERT_EQ(whole.size(), zones.size());
    ASSERT_EQ(layer.size(), zones.size());
    ASSERT_EQ(soil.size(), zones.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (zones[i] == -9999) {
            EXPECT_EQ(whole[i], -9999);
            continue;
        }
        EXPECT_GT(whole[i], 0.0);
        // The tolerance is relative: for a total of 2.5 the sum of layer and soil may differ by
        // 0.00025. The check above makes a total of 0 fail on its own.
        EXPECT_NEAR(whole[i], layer[i] + soil[i], 1e-4 * whole[i]) << i;
    }
}

TEST_F(EvapotranspirationRun, OneAndSixteenThreadsWriteTheSameFiles) {
    // A hilly 20 x 15 grid with shading on.
    std::ostringstream zones, dem;
    const char* header = "ncols 15\nnrows 20\nxllcorner 1000\nyllcorner 2000\ncellsize 100\nnodata_value -9999\n";
    zones << header;
    dem << header;
    for (int r = 1; r <= 20; ++r) {
        for (int c = 1; c <= 15; ++c) {
            // The first cell is no-data, columns 1 to 7 form zone 1 and columns 8 to 15 zone 2, so
            // the runs cover an inactive cell and two zones.
            zones << (r == 1 && c == 1 ? -9999 : (c <= 7 ? 1 : 2)) << " ";
            // Heights stay between 250 and 550. Row 1, column 1 gives 400 + 150 x 0.327 x 0.969,
            // about 447.6.
            dem << 400 + 150 * std::sin(r / 3.0) * std::cos(c / 4.0) << " ";
        }
        zones << "\n";
        dem << "\n";
    }
    WriteFile(dir / "zones.asc", zones.str());
    WriteFile(dir / "dem.asc", dem.str());
    Sections(RadiationSection(1, "4", 1440, 1), EvapotranspirationSection({}), StandardGrids(kPenmanGrids));
    const char* files[] = {"exkorr.asc", "shape.asc", "etp.asc", "etp_Layer_1.asc", "evap.asc"};
    std::vector<std::string> first;
    for (const char* threads : {"1", "16"}) {
        // The program inherits the variable from the test process. It is removed right after the
        // run, before the ASSERT that could leave the test, so later tests do not see it.
        setenv("OMP_NUM_THREADS", threads, 1);
        const RunResult r = Run();
        unsetenv("OMP_NUM_THREADS");
        ASSERT_EQ(r.exitCode, 0) << r.output;
        for (std::size_t i = 0; i < std::size(files); ++i) {
            const std::string content = ReadFile(dir / files[i]);
            EXPECT_FALSE(content.empty()) << files[i];
            // The run with one thread fills the list with five contents; from then on the size is
            // 5 and the second run is compared entry by entry. The check for empty content keeps
            // two empty files from counting as equal.
            if (first.size() < std::size(files))
                first.push_back(content);
            else
                EXPECT_EQ(content, first[i]) << files[i];
        }
    }
}

}  // namespace
