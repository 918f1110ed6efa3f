// Whole runs with the snow model switched on: its construction seen through
// exit codes, log entries and statistics files.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e_support.h"

using namespace e2e;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Lines 1 to 62 of "[snow_model]" (index 1..62) with every table on (code
// 2001, one row per step) and named after its line.
std::vector<std::string> SnowLines(int method) {
    // One entry more than there are lines, so that an index equals its line number. Entry 0 stays
    // empty, and Control skips it.
    std::vector<std::string> l(63);
    const char* values[] = {"", "1", "0", "0", "0", "0.1", "1", "2.4", "2", "0", "0.01", "1.5", "3.5", "0.5", "0.9"};
    for (int i = 0; i <= 14; ++i) l[static_cast<std::size_t>(i)] = values[i];
    l[1] = std::to_string(method);
    // Fills the whole range with grid names first; the loops below then overwrite the lines that
    // hold a 0 or a table name. They have to stay behind this one, or their values would be lost.
    for (int i = 15; i <= 56; ++i) l[static_cast<std::size_t>(i)] = "grid" + std::to_string(i) + ".asc";
    for (int i : {16, 19, 22, 25, 29, 32, 35, 37, 40, 43, 46, 49, 52, 55}) l[static_cast<std::size_t>(i)] = "0";
    for (int i : {17, 20, 23, 26, 27, 30, 33, 38, 44, 47, 50, 53, 56})
        l[static_cast<std::size_t>(i)] = "stat" + std::to_string(i) + ".dat 2001";
    l[41] = "0";
    const char* tail[] = {"60", "100", "30", "0.5", "1", "1"};
    for (int i = 0; i < 6; ++i) l[static_cast<std::size_t>(57 + i)] = tail[i];
    if (method < 5) l.resize(42);
    return l;
}

// The table lines that exist for every method, those up to 41. Each number n stands for a file
// stat<n>.dat, as SnowLines names it, so the two lists have to change together.
const int kSnowStatisticsLines[] = {17, 20, 23, 26, 27, 30, 33, 38};

// A test calls Control to write the set-up, then Run, then reads Diagnostics or the tables.
// Control works once per copy of the case, because it looks for the switched-off snow section and
// the empty grid list that it replaces.
class SnowRun : public ::testing::Test {
protected:
    void SetUp() override { CopyCase("minimal", dir->path()); }

    // run.ctl with the snow section and the standard grids the snow model
    // needs (every value made from its default, no file read).
    void Control(const std::vector<std::string>& lines, int flowControl = 1, const std::string& extraGrids = "",
                 int extraCount = 0) {
        std::string text = ReadFile(*dir / "run.ctl");
        std::string section = "[snow_model]\n" + std::to_string(flowControl) + "\n60\n";
        for (std::size_t i = 1; i < lines.size(); ++i) section += lines[i] + "\n";
        Replace(text, "[snow_model]\n0\n60\n", section);
        // The list starts with its number of rows: the five fixed ones plus extraCount. The caller
        // has to pass an extraCount equal to the rows in extraGrids, as nothing here counts them.
        Replace(text, "[standard_grids]\n0\n",
                "[standard_grids]\n" + std::to_string(5 + extraCount) +
                    "\n"
                    "zones.asc zonegrid_soilmodel fillcode = 0\n"
                    "a.asc albedo fillcode = 0 readcode = 0 defaultValue = 0.7\n"
                    "l.asc landuse1 fillcode = 0 readcode = 0 defaultValue = 1\n"
                    "t.asc temperature fillcode = 0 readcode = 0 defaultValue = -5\n"
                    "p.asc precipitation fillcode = 0 readcode = 0 defaultValue = 2\n" +
                    extraGrids);
        WriteFile(*dir / "run.ctl", text);
    }

    RunResult Run() { return RunKorva(dir->path(), {"run.ctl", "-diagfile:diag.xml"}); }
    std::string Diagnostics() { return ReadFile(*dir / "diag.xml"); }

    // ASSERT_NE leaves this function only. When the text is missing, the test is marked as failed,
    // but Control goes on and writes the file without that edit.
    static void Replace(std::string& text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }

    // Held by pointer so that a test can exchange the folder for a fresh one between runs.
    std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
};

TEST_F(SnowRun, SwitchedOffModelReadsNothingAndWritesNoTable) {
    // The line behind the switch is no valid parameter, so the expected exit code 0 shows that the
    // section is skipped when the flow control is 0.
    Control({"", "this section is not read"}, 0);
    const RunResult r = Run();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(Contains(Diagnostics(), "initializing module snow_model"));
    for (int line : kSnowStatisticsLines) EXPECT_FALSE(FileExists(*dir / ("stat" + std::to_string(line) + ".dat")));
}

TEST_F(SnowRun, ConstructionWritesTheTableHeadersAndTheRunCompletes) {
    Control(SnowLines(1));
    const RunResult r = Run();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (int line : kSnowStatisticsLines)
        EXPECT_TRUE(FileExists(*dir / ("stat" + std::to_string(line) + ".dat"))) << line;
    const std::vector<std::string> outflow = ReadLines(*dir / "stat30.dat");
    ASSERT_GE(outflow.size(), 2u);
    EXPECT_EQ(outflow[1], "snow_melt_(effective_outflow_from_snow_cover)____submodel:snow_model");
    EXPECT_EQ(outflow.size(), 4u);  // the header and the one pass of the run
    EXPECT_FALSE(Contains(r.output, "not available yet"));
    EXPECT_FALSE(Contains(r.output, "T0R was set to T0!"));
}

TEST_F(SnowRun, ContradictingThresholdsAreSetRightAndTheRunGoesOn) {
    auto lines = SnowLines(1);
    lines[3] = "0";  // T0R
    lines[4] = "1";  // T0
    Control(lines);
    const RunResult r = Run();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(Contains(r.output, "T0R was set to T0!"));
    EXPECT_TRUE(Contains(Diagnostics(), "T0R was set to T0!"));
}

TEST_F(SnowRun, StaticGlaciersWriteTheSnowOnIceTableUnderTheDerivedName) {
    Control(SnowLines(1), 1, "i.asc ice_firn fillcode = 0 readcode = 0 defaultValue = 1\n", 1);
    std::string text = ReadFile(*dir / "run.ctl");
    // The leading newline keeps the section header on a line of its own, even if the control file
    // does not end with one.
    text +=
        "\n[ice_firn]\n1\n3\n2\n1\n0.5\n0.1\n0.3\n0.2\n0.6\n100\n50\n5\n0.3\n0.2\n0.1\n"
        "firn.asc\n0\nqfirn.dat 2001\nice.asc\n0\nqice.dat 2001\nout.glac.dat 2001\n";
    WriteFile(*dir / "run.ctl", text);
    const RunResult r = Run();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The derived name puts _qsgl_ before the last extension: out.glac.dat gives
    // out.glac_qsgl_.dat, and the earlier dot stays part of the name.
    for (const char* file : {"qfirn.dat", "qice.dat", "out.glac_qsgl_.dat", "out.glac.dat"})
        EXPECT_TRUE(FileExists(*dir / file)) << file;
    const std::vector<std::string> snowOnIce = ReadLines(*dir / "out.glac_qsgl_.dat");
    ASSERT_GE(snowOnIce.size(), 2u);
    EXPECT_EQ(snowOnIce[1], "snow_melt_from_ice_areas___submodel:snow_model");
}

TEST_F(SnowRun, ConstructionFaultsEndTheRunWithTheirCodes) {
    const std::string weather =
        "w.asc wind_speed fillcode = 0 readcode = 0 defaultValue = 2\n"
        "s.asc slope_angle fillcode = 0 readcode = 0 defaultValue = 10\n"
        "c.asc cloudiness fillcode = 0 readcode = 0 defaultValue = 0.5\n"
        "h.asc air_humidity fillcode = 0 readcode = 0 defaultValue = 0.8\n"
        "r.asc AspectCorrectedGlobalRadiation fillcode = 0 readcode = 0 defaultValue = 10\n";
    const std::string slides =
        "f1.asc slidefraction1 fillcode = 0 readcode = 0 defaultValue = 0.25\n"
        "f2.asc slidefraction2 fillcode = 0 readcode = 0 defaultValue = 0.25\n"
        "f3.asc slidefraction3 fillcode = 0 readcode = 0 defaultValue = 0.25\n"
        "f4.asc slidefraction4 fillcode = 0 readcode = 0 defaultValue = 0.25\n";
    struct Case {
        const char* name;
        int method;
        // The line of SnowLines to overwrite with value, or 0 to leave all as they are. Lines
        // above 41 need a method of 5 or more.
        int line;
        const char* value;
        bool withGrids;
        // The whole code as the log names it, which can be above 255.
        int code;
        // The console must show each of these. The first must also stand in diag.xml, so the list
        // cannot be empty.
        std::vector<std::string> messages;
    };
    // The values sit just past a limit: 95 is above the closed bound 90, and 0 is the excluded end
    // of (0...1.0]. The last case leaves out the weather grids, so method 2 finds no wind_speed.
    const std::vector<Case> cases = {
        {"maxDepositionSlope 95",
         6,
         57,
         "95",
         true,
         405,
         {"maxDepositionSlope not within parameter bounds of [0...90] Here: 95"}},
        {"slideMassFrac 0", 6, 60, "0", true, 408, {"slideMassFrac not within parameter bounds of (0...1.0]. Here: 0"}},
        {"short line 42",
         5,
         42,
         "",
         true,
         404,
         {"cannot read additional parameters for snow model methods 5 to 11 from "}},
        {"method 2 without wind", 2, 0, "", false, 33, {"wind_speed", "snow_model"}},
    };
    for (const Case& c : cases) {
        // Each case needs an unedited control file, since Control would not find its patterns in
        // one it has already changed. The assignment also destroys the folder of the case before.
        dir = std::make_unique<TempDir>();
        CopyCase("minimal", dir->path());
        auto lines = SnowLines(c.method);
        if (c.line) lines[static_cast<std::size_t>(c.line)] = c.value;
        if (c.withGrids)
            Control(lines, 1, weather + slides, 9);
        else
            Control(lines);
        const RunResult r = Run();
        // The process exit status keeps the low 8 bits of the code; the log
        // names the whole code.
        EXPECT_EQ(r.exitCode, c.code % 256) << c.name << "\n" << r.output;
        for (const std::string& m : c.messages) EXPECT_TRUE(Contains(r.output, m)) << c.name << ": " << m;
        EXPECT_TRUE(Contains(Diagnostics(), c.messages[0])) << c.name;
        EXPECT_TRUE(Contains(r.output, "Program aborted with exit code " + std::to_string(c.code))) << c.name;
    }
}

}  // namespace
