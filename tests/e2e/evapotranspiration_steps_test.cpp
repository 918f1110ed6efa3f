// Runs of the real binary over several hourly steps: the station values of
// one station are spread over a small grid, the radiation correction and the
// evapotranspiration follow the sun through a day in June or December at
// 47 N on the meridian of the time zone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

using namespace e2e;

namespace {

// The 72 cells are read back row by row, so cell (r, c), counted from 1, has index (r - 1) *
// kColumns + c - 1.
constexpr int kRows = 12;
constexpr int kColumns = 6;

// These are the six lines that GridValues skips. With 100 m cells the grid spans 600 m from west
// to east and 1200 m from south to north.
std::string Header() {
    return "ncols " + std::to_string(kColumns) + "\nnrows " + std::to_string(kRows) +
           "\nxllcorner 0\nyllcorner 0\ncellsize 100\nnodata_value -9999\n";
}

// A grid of the case, cell (r, c) from `value` (rows from the north).
template <class Value>
std::string GridText(Value value) {
    // The stream keeps its default precision of six significant digits, so finer differences
    // between cell values are lost.
    std::ostringstream o;
    o << Header();
    for (int r = 1; r <= kRows; ++r) {
        for (int c = 1; c <= kColumns; ++c) o << value(r, c) << " ";
        o << "\n";
    }
    return o.str();
}

// One interpolated variable of one station at the centre of the grid.
std::string Interpolator(const std::string& name) {
    // The name ties the section to its files: Control writes the station values to <name>.dat, and
    // <name>.asc is the grid's name.
    return "[" + name + "]\n1\n" + name + ".dat\nnone\n" + name +
           ".asc\n0\n1\nnone 0\n9999\n2\n0\n100000\n0\n1\n-1000\n-1000\n100000\n100000\n0\n\n";
}

// The station lies at (300, 600), the middle of the 600 m by 1200 m grid. The same value is
// repeated for each hour, so differences between steps do not come from the station data.
std::string StationFile(const std::string& name, int day, int month, int firstHour, int lastHour, double value) {
    std::ostringstream o;
    o << name << " at one station\nH - - - 0\nX - - - 300\nY - - - 600\nYY MM DD HH S\n";
    // Both ends are included: hours 8 to 14 give seven lines.
    for (int h = firstHour; h <= lastHour; ++h) o << "2005 " << month << " " << day << " " << h << " " << value << "\n";
    return o.str();
}

// The two arrays run in parallel: kValues[i] belongs to kVariables[i]. Control also lists these
// four names in [meteo_names], so a new variable must be added there and to the count of 4 as
// well.
const char* kVariables[] = {"temperature", "air_humidity", "wind_speed", "global_radiation"};
const double kValues[] = {15, 0.6, 2, 300};

// The entries of the [radiation_correction] section that the tests vary. Tests name just the
// fields they change and keep the defaults for the rest.
struct Radiation {
    int method = 1;
    int correctionCode = 2;
    int shadowCode = 0;
    int repeat = 1;
    int splittings = 4;
};

// Holds the folder and the control text of one test. SetUp loads the text, Control turns it into
// the wanted run, further Replace calls may refine it, and Run writes it out and starts the
// binary. Control works once per SetUp, because it replaces the very lines it searches for.
class EvapotranspirationSteps : public ::testing::Test {
protected:
    void SetUp() override {
        CopyCase("minimal", dir.path());
        text = ReadFile(dir / "run.ctl");
        // The north-west cell is nodata. It is the first value of each result grid, which is why
        // the tests start their comparisons behind it.
        WriteFile(dir / "zones.asc", GridText([](int r, int c) { return r == 1 && c == 1 ? -9999 : 1; }));
        // Coordinates rise eastwards from 0 to 500 and, in the next grid, northwards from 0 in row
        // 12 to 1100 in row 1.
        WriteFile(dir / "coordx.asc", GridText([](int, int c) { return (c - 1) * 100; }));
        WriteFile(dir / "coordy.asc", GridText([](int r, int) { return (kRows - r) * 100; }));
        // Flat ground is the default. A test that needs relief calls Dem again before Run and
        // overwrites the file.
        Dem([](int, int) { return 0.0; });
    }
    template <class Value>
    void Dem(Value value) {
        WriteFile(dir / "dem.asc", GridText(value));
    }
    // Changes the first match only. A failed ASSERT leaves just this helper, so the caller goes on
    // with the text unedited and the test is marked as failed.
    void Replace(const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }
    // Hourly steps of one day from firstHour to lastHour.
    void Control(int day, int month, int firstHour, int lastHour, const Radiation& radiation) {
        // The search texts in this method must match the case's run.ctl to the character,
        // including blanks and comments.
        Replace("36.5  # latitude\n-84.2 # longitude\n-90   # reference meridian\n", "47\n0\n0\n");
        Replace("[meteo_data_count]\n0\n\n[meteo_names]\n",
                "[meteo_data_count]\n4\n\n[meteo_names]\ntemperature\nair_humidity\nwind_speed\nglobal_radiation\n");
        std::ostringstream grids;
        const std::vector<std::pair<std::string, double>> constant = {{"RelCellArea", 1},
                                                                      {"slope_angle", 0},
                                                                      {"slope_aspect", 0},
                                                                      {"landuse1", 1},
                                                                      {"leaf_area_index1", 3},
                                                                      {"root_depth1", 0.5},
                                                                      {"vegetation_coverage_degree1", 0.8},
                                                                      {"SurfaceCanopyResistance1", 60},
                                                                      {"SurfaceIntercepResistance1", 20},
                                                                      {"RoughnessLength1", 0.1},
                                                                      {"SurfaceEvaporationResistance", 200},
                                                                      {"albedo", 0.2},
                                                                      {"soil_storage", 100},
                                                                      {"available_soil_moisture", 50}};
        // The count covers the 14 constant grids and the two coordinate grids, 16 in all. The line
        // format matters beyond this method: the slope test searches for the exact lines of
        // slope_angle and slope_aspect.
        grids << "[standard_grids]\n"
              << constant.size() + 2 << "\ncoordx.asc CoordX fillcode = 0\n"
              << "coordy.asc CoordY fillcode = 0\n";
        for (const auto& [name, value] : constant)
            grids << "none " << name << " fillcode = 0 readcode = 0 defaultValue = " << value << "\n";
        Replace("[standard_grids]\n0\n", grids.str());
        std::ostringstream time;
        time << "[model_time]\n"
             << firstHour << "\n"
             << day << "\n"
             << month << "\n2005\n"
             << lastHour << "\n"
             << day << "\n"
             << month << "\n2005\n";
        // Replaces everything from the [model_time] heading up to [landuse_table], so the old
        // times need not be known. The landuse heading must follow the time section, or the
        // computed length is wrong.
        Replace(text.substr(text.find("[model_time]"), text.find("[landuse_table]") - text.find("[model_time]")),
                time.str() + "\n");
        // The interpolation sections go to the end of the text, and each data file covers exactly
        // the hours of the run.
        for (int i = 0; i < 4; ++i) {
            text += "\n" + Interpolator(kVariables[i]);
            WriteFile(dir / (std::string(kVariables[i]) + ".dat"),
                      StationFile(kVariables[i], day, month, firstHour, lastHour, kValues[i]));
        }
        // The order of these lines is fixed by position, not by key: method, then the file names,
        // with correctionCode before shape.asc and the other three values after it.
        Replace("[radiation_correction]\n0\n60\n",
                "[radiation_correction]\n1\n60\n" + std::to_string(radiation.method) + "\ntkorr.asc\n0\n2.0\n" +
                    "exkorr.asc\n" + std::to_string(radiation.correctionCode) + "\nshape.asc\n" +
                    std::to_string(radiation.shadowCode) + "\n" + std::to_string(radiation.repeat) + "\n" +
                    std::to_string(radiation.splittings) + "\n");
        Replace("[evapotranspiration]\n0\n60\n",
                "[evapotranspiration]\n1\n60\n1\n1 1 1 1 1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1 1 1 1 1\n1.0\n"
                "etp.asc\n2\netp.stat 2001\netr.asc\n0\netr.stat 0\nevap.asc\n2\nevap.stat 0\nevar.asc\n0\n"
                "evar.stat 0\nsnowev.asc\n0\nsnowev.stat 0\neip.asc\n0\neip.stat 0\nrgex.stat 0\n0.23 0.77 0 0\n"
                "0.072 -0.808 1.749 -0.239\n0.7 0.05\n1000\n0 0 0 0 0 0 0 0 0 0 0 0\n0.5 0\n\n");
        // The results are parsed as text by Values, so the option is added to the control file
        // here.
        Replace("0     # minutes from the hour stamp of the data to the end of a step\n",
                "0     # minutes from the hour stamp of the data to the end of a step\nWriteAsciiGrids = 1\n");
    }
    // The text reaches the disk only here, so edits made after Control still count. The
    // diagnostics name given here is the one RunKorva looks up and checks.
    RunResult Run() {
        WriteFile(dir / "run.ctl", text);
        return RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
    }
    // The cells of a written grid, row by row; empty when there is none.
    std::vector<double> Values(const std::string& file) { return GridValues(dir / file); }
    // Directory order is unspecified, so the names are sorted to make lists comparable. The prefix
    // "etp_" also takes in the etp_Layer_ grids but not etp.stat.
    std::vector<std::string> Written(const std::string& prefix) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) == 0) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir;
    std::string text;
};

// With level ground and no slope the correction should leave daytime radiation unchanged, so exact
// equality with 1 and 0 is expected rather than a tolerance.
TEST_F(EvapotranspirationSteps, FlatTerrainHasFactorOneByDayAndZeroByNight) {
    Control(21, 6, 1, 24, {});
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // Steps ending at 1 and 24 h are night, 12 and 13 h day.
    for (const auto& [file, expected] : std::vector<std::pair<std::string, double>>{{"exkorr_20050621.001", 0.0},
                                                                                    {"exkorr_20050621.012", 1.0},
                                                                                    {"exkorr_20050621.013", 1.0},
                                                                                    {"exkorr_20050621.024", 0.0}}) {
        // A grid that was not written comes back empty, so the size check must stand before
        // values[0].
        const std::vector<double> values = Values(file);
        ASSERT_EQ(values.size(), static_cast<std::size_t>(kRows * kColumns)) << file;
        EXPECT_EQ(values[0], -9999) << file;
        for (std::size_t i = 1; i < values.size(); ++i) EXPECT_EQ(values[i], expected) << file << " " << i;
    }
    // Evapotranspiration at noon exceeds that of the night, and the cell is
    // its layer plus the soil.
    const std::vector<double> noon = Values("etp_20050621.012");
    const std::vector<double> night = Values("etp_20050621.002");
    const std::vector<double> layer = Values("etp_Layer_1_20050621.012");
    const std::vector<double> soil = Values("evap_20050621.012");
    ASSERT_EQ(noon.size(), static_cast<std::size_t>(kRows * kColumns));
    ASSERT_EQ(layer.size(), noon.size());
    ASSERT_EQ(soil.size(), noon.size());
    ASSERT_EQ(night.size(), noon.size());
    for (std::size_t i = 1; i < noon.size(); ++i) {
        // A factor of 3 asks for a clear gap between day and night, not just a rounding
        // difference. The sum below has a relative tolerance of 1e-4, because the three grids are
        // read back from rounded text.
        EXPECT_GT(noon[i], 3 * night[i]) << i;
        EXPECT_NEAR(noon[i], layer[i] + soil[i], 1e-4 * noon[i]) << i;
    }
    // One row per step in the statistics of the whole cell.
    std::ifstream in(dir / "etp.stat");
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) ++lines;
    // Three header lines and 24 hourly rows give 27.
    EXPECT_EQ(lines, 3 + 24);
}

TEST_F(EvapotranspirationSteps, RepeatIntervalWritesOnlyTheComputingSteps) {
    // Starting at 8 h with a repeat of 3, the correction is computed at 8, 11 and 14 h. The hours
    // between must leave no exkorr_ file.
    Control(21, 6, 8, 14, {.method = 3, .repeat = 3});
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Written("exkorr_"),
              (std::vector<std::string>{"exkorr_20050621.008", "exkorr_20050621.011", "exkorr_20050621.014"}));
}

// A slope or aspect that the set-up reads anew at 12 h (the third hourly
// step) is the slope of the correction from that step on, as if the run had
// had it from the start; with persistent = 0 1 the set-up values are back at
// 13 h.
TEST_F(EvapotranspirationSteps, ASlopeOrAspectReadAnewTakesEffect) {
    // The factors of each hour of a run of 10 to 14 h with the given slope
    // and aspect lines edited.
    const auto factors = [this](const std::vector<std::pair<std::string, std::string>>& edits,
                                const std::vector<std::pair<std::string, double>>& dated) {
        // Empties the folder but keeps it, so that dir stays valid and no grid of the run before
        // can be read as a result of this one. SetUp must follow, since Control needs the unedited
        // text again.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            std::filesystem::remove_all(entry.path());
        SetUp();
        Control(21, 6, 10, 14, {.method = 3});
        // The edits come after Control, which writes the slope and aspect lines they replace.
        for (const auto& [from, to] : edits) Replace(from, to);
        for (const auto& [file, value] : dated)
            WriteFile(dir / file, GridText([value](int, int) { return value; }));
        const RunResult r = Run();
        EXPECT_EQ(r.exitCode, 0) << r.output;
        std::vector<std::vector<double>> hours;
        // The name has room for two-digit hours only: ".0" and 10 make ".010".
        for (int h = 10; h <= 14; ++h) hours.push_back(Values("exkorr_20050621.0" + std::to_string(h)));
        return hours;
    };
    const std::string slope = "none slope_angle fillcode = 0 readcode = 0 defaultValue = 0\n";
    const std::string aspect = "none slope_aspect fillcode = 0 readcode = 0 defaultValue = 0\n";
    const auto slopeOf = [&](double degrees) {
        return std::make_pair(slope, "s.asc slope_angle fillcode = 0 readcode = 0 defaultValue = " +
                                         std::to_string(degrees) + "\n");
    };
    const auto aspectOf = [&](double degrees) {
        return std::make_pair(aspect, "a.asc slope_aspect fillcode = 0 readcode = 0 defaultValue = " +
                                          std::to_string(degrees) + "\n");
    };
    // Three runs with a fixed slope and aspect serve as references. The later cases must reproduce
    // their factors exactly, hour by hour.
    const auto flat = factors({}, {});
    const auto northward = factors({slopeOf(30), aspectOf(0)}, {});
    const auto southward = factors({slopeOf(30), aspectOf(180)}, {});
    ASSERT_EQ(flat.size(), 5u);
    // Index 2 is 12 h. A full grid there shows that results were written; without it, empty
    // vectors could be compared with each other.
    ASSERT_EQ(flat[2].size(), static_cast<std::size_t>(kRows * kColumns));
    // The slopes differ from flat ground and from each other at every hour.
    for (int h = 0; h < 5; ++h) {
        EXPECT_NE(northward[static_cast<std::size_t>(h)], flat[static_cast<std::size_t>(h)]) << h;
        EXPECT_NE(southward[static_cast<std::size_t>(h)], northward[static_cast<std::size_t>(h)]) << h;
    }

    // The pointers refer to the reference runs above, which outlive the cases.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> edits;
        std::pair<std::string, double> dated;  // the file read anew at 12 h
        const std::vector<std::vector<double>>* before;
        const std::vector<std::vector<double>>* after;  // from 12 h on
        int back;  // the hour from which `before` holds again; 0: never
    };
    // Puts the keys in front of the line end, the last character of the edit, so they stay on the
    // grid's own line.
    const auto periodic = [](std::pair<std::string, std::string> edit, const std::string& keys) {
        edit.second.insert(edit.second.size() - 1, " " + keys);
        return edit;
    };
    // Each case starts with a set-up value and supplies a second file whose name ends in
    // 2005062112, that is 21 June 2005, 12 h.
    const Case cases[] = {
        {"slope 0 to 30", {periodic(slopeOf(0), "periodicity = 1 D 3"), aspectOf(0)}, {"s.asc_2005062112", 30},
         &flat, &northward, 0},
        {"aspect 0 to 180", {slopeOf(30), periodic(aspectOf(0), "periodicity = 1 D 3")}, {"a.asc_2005062112", 180},
         &northward, &southward, 0},
        {"slope 30 for one step",
         {periodic(slopeOf(0), "periodicity = 1 D 3 persistent = 0 1"), aspectOf(0)},
         {"s.asc_2005062112", 30},
         &flat,
         &northward,
         13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = factors(c.edits, {c.dated});
        ASSERT_EQ(got.size(), 5u);
        for (int h = 10; h <= 14; ++h) {
            // With back = 0 the new value holds for 12, 13 and 14 h; with back = 13 it holds for
            // 12 h alone.
            const bool after = h >= 12 && (c.back == 0 || h < c.back);
            EXPECT_EQ(got[static_cast<std::size_t>(h - 10)], (after ? *c.after : *c.before)[static_cast<std::size_t>(h - 10)])
                << h << " h";
        }
    }
}

// Correction is off and shadow code 2 is on, so the shape grid shows the shading by the wall
// alone.
TEST_F(EvapotranspirationSteps, WallShadesTheCellsBehindIt) {
    // 21 December, 12 to 13 h: the sun stands about 19.6 degrees high in the
    // south; a 100 m wall shades 100 / (tan 19.6 x 100) = 2.8 cells to its
    // north, rows 9 and 8 behind the wall in row 10.
    Dem([](int r, int) { return r == 10 ? 100.0 : 0.0; });
    // First and last hour are both 13, which makes a run of the single step that ends at 13 h.
    Control(21, 12, 13, 13, {.method = 1, .correctionCode = 0, .shadowCode = 2, .splittings = 1});
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::vector<double> shadow = Values("shape_20051221.013");
    ASSERT_EQ(shadow.size(), static_cast<std::size_t>(kRows * kColumns));
    // Row 1 is left out because it contains the nodata cell. Rows 9 and 8 lie one and two cells
    // from the wall, within 2.8, while row 7 at three cells is already in the sun.
    for (int row = 2; row <= kRows; ++row)
        for (int c = 1; c <= kColumns; ++c) {
            const double expected = (row == 8 || row == 9) ? 1.0 : 0.0;
            EXPECT_EQ(shadow[static_cast<std::size_t>((row - 1) * kColumns + c - 1)], expected) << row << "," << c;
        }
}

// Both runs use the same folder, input and control text, so the number of threads is the only
// thing that differs. Files are compared as text, byte by byte, not within a tolerance.
TEST_F(EvapotranspirationSteps, OneAndSixteenThreadsWriteTheSameFiles) {
    // Heights vary between 220 and 380 m in both directions, so cells differ and a result stored
    // in the wrong cell would show.
    Dem([](int r, int c) { return 300 + 80 * std::sin(r / 2.0) * std::cos(c / 1.5); });
    Control(21, 6, 6, 18, {.method = 2, .splittings = 3});
    std::vector<std::string> first;
    for (const char* threads : {"1", "16"}) {
        // The binary inherits the variable through fork and execv. It is removed before the
        // assertion, so a failing run does not pass it on to later tests.
        setenv("OMP_NUM_THREADS", threads, 1);
        const RunResult r = Run();
        unsetenv("OMP_NUM_THREADS");
        ASSERT_EQ(r.exitCode, 0) << r.output;
        std::vector<std::string> contents;
        for (const char* prefix : {"exkorr_", "etp_", "evap_"})
            for (const std::string& name : Written(prefix)) contents.push_back(name + "\n" + ReadFile(dir / name));
        // The contents of the grids were stored together with their names, so a file that one run
        // lacks also makes the lists differ.
        contents.push_back(ReadFile(dir / "etp.stat"));
        // Guards against comparing two nearly empty lists: 13 steps with one file for each of the
        // three prefixes would already give 39 entries.
        EXPECT_GT(contents.size(), 30u);
        if (first.empty())
            first = contents;
        else
            EXPECT_EQ(contents, first);
    }
}

}  // namespace
