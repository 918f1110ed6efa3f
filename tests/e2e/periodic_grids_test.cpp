// Standard grids read anew during a run (a periodicity) or given their
// set-up values back (persistent = 0): the new values get what the first
// reading got, the conversions of the soil model and the range checks; a
// grid the model builds its structures from once may not be periodic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e_support.h"

using namespace e2e;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const std::string kHead = "ncols 4\nnrows 3\nxllcorner 1000\nyllcorner 2000\ncellsize 100\nnodata_value -9999\n";
// The topographic index and the conductivity (m/s) of the eight cells of the
// two sub-basins differ from cell to cell; at some cells the 20 mm of an
// hour exceed what the soil takes in, so the infiltration has an excess.
const std::string kTopo = kHead + "-9999 4 6.5 8\n5 7.25 9 3\n-9999 6 8.5 -9999\n";
const std::string kConductivity = kHead + "-9999 1e-6 2e-7 5e-7\n3e-6 1e-7 8e-7 4e-7\n-9999 2e-6 3e-7 -9999\n";

// The soil case with routing on two sub-basins, six hourly steps from
// 2005-01-01 00 on, 20 mm of precipitation an hour, the infiltration on,
// and its grids and tables written.
class PeriodicGrids : public ::testing::Test {
protected:
    // Runs the case in a folder of its own with `edits` made to the control
    // file and `files` written next to it; returns the result.
    RunResult Run(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& edits,
                  const std::vector<std::pair<std::string, std::string>>& files = {}) {
        const std::string at = dir / folder;
        std::filesystem::create_directories(at);
        CopyCase("routed", at);
        std::string text = ReadFile(at + "/run.ctl");
        for (const auto& [from, to] : Base()) text = Replaced(text, from, to);
        for (const auto& [from, to] : edits) text = Replaced(text, from, to);
        WriteFile(at + "/run.ctl", text);
        WriteFile(at + "/topo.asc", kTopo);
        WriteFile(at + "/k.asc", kConductivity);
        for (const auto& [name, content] : files) WriteFile(at + "/" + name, content);
        inputs.clear();
        for (const auto& entry : std::filesystem::directory_iterator(at)) inputs.insert(entry.path().filename());
        return RunKorva(at, {"run.ctl", "-diagfile:diag.xml"});
    }

    static std::vector<std::pair<std::string, std::string>> Base() {
        return {{"topo.asc topographic_faktor fillcode = 0 readcode = 0 defaultValue = 5",
                 "topo.asc topographic_faktor fillcode = 0"},
                {"k.asc hydraulic_conductivity fillcode = 0 readcode = 0 defaultValue = 1e-6",
                 "k.asc hydraulic_conductivity fillcode = 0"},
                {"p.asc precipitation fillcode = 0 readcode = 0 defaultValue = 2",
                 "p.asc precipitation fillcode = 0 readcode = 0 defaultValue = 20"},
                {"sd.asc       # saturation deficit\n0", "sd.asc\n3"},
                {"suz.asc      # unsaturated zone\n0", "suz.asc\n3"},
                {"qd.asc       # direct flow\n0", "qd.asc\n3"},
                {"qb.stat 0", "qb.stat 2001"},
                {"sd.stat 0", "sd.stat 2001"},
                {"[infiltration_model]\n0\n60\n",
                 "[infiltration_model]\n1\n60\ninfex.asc\n3\ninfex.stat 2001\nsat.asc\n3\n0\n"}};
    }

    // The files a run in `folder` wrote (not its inputs, not its log).
    std::set<std::string> Outputs(const std::string& folder) const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir / folder)) {
            const std::string name = entry.path().filename();
            // The preprocessed copy of the control file holds its text.
            if (inputs.count(name) || name == "diag.xml" || name == "run.ctl_0.$$$") continue;
            names.insert(name);
        }
        return names;
    }

    TempDir dir;
    std::set<std::string> inputs;
};

TEST_F(PeriodicGrids, AnIdenticalFileReadAnewChangesNoOutput) {
    const RunResult base = Run("base", {});
    ASSERT_EQ(base.exitCode, 0) << base.output;
    const std::set<std::string> written = Outputs("base");
    for (const char* name : {"qd.stat", "qb.stat", "qg.stat", "sd.stat", "infex.stat", "qstat.txt", "sd.asc", "suz.asc",
                             "qd.asc", "infex.asc", "sat.asc"})
        ASSERT_TRUE(written.count(name)) << name;
    // The infiltration has an excess: the conductivity is in use.
    const auto excess = TableRows(dir / "base/infex.stat");
    ASSERT_EQ(excess.size(), 6u);
    EXPECT_GT(excess[0][6], 0.01);

    struct Case {
        const char* grid;  // the line of the standard grid, as the base run has it
        const char* file;
        const char* periodicity;
    };
    // Read anew at the first step (day 1 of a month); with persistent = 0 2
    // the set-up values come back at the third step.
    const Case cases[] = {
        {"topo.asc topographic_faktor fillcode = 0", "topo.asc", "periodicity = 1 M 1"},
        {"topo.asc topographic_faktor fillcode = 0", "topo.asc", "periodicity = 1 M 1 persistent = 0 2"},
        {"k.asc hydraulic_conductivity fillcode = 0", "k.asc", "periodicity = 1 M 1"},
        {"k.asc hydraulic_conductivity fillcode = 0", "k.asc", "periodicity = 1 M 1 persistent = 0 2"},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.file) + " " + k.periodicity);
        const std::string folder = "run" + std::to_string(++n);
        const std::string content = k.file == std::string("topo.asc") ? kTopo : kConductivity;
        const RunResult r = Run(folder, {{k.grid, std::string(k.grid) + " " + k.periodicity}},
                                {{std::string(k.file) + "_2005010100", content}});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_TRUE(Contains(ReadFile(dir / folder + "/diag.xml"), std::string(k.file) + "_2005010100"));
        EXPECT_EQ(Outputs(folder), written);
        for (const std::string& name : written)
            EXPECT_EQ(ReadFile(dir / folder + "/" + name), ReadFile(dir / "base/" + name)) << name;
    }
}

// A unit word without H, D, M or Y names no period: the grid is read at
// set-up and never again, whatever dated files lie beside it (here one for
// every step, each with a conductivity no soil could have).
TEST_F(PeriodicGrids, AUnitThatNamesNoPeriodNeverReadsTheGridAnew) {
    const RunResult base = Run("base", {});
    ASSERT_EQ(base.exitCode, 0) << base.output;
    const std::set<std::string> written = Outputs("base");
    const std::string negative = kHead + "-9999 -1e-6 -2e-7 -5e-7\n-3e-6 -1e-7 -8e-7 -4e-7\n-9999 -2e-6 -3e-7 -9999\n";
    std::vector<std::pair<std::string, std::string>> dated;
    for (int hour = 0; hour <= 24; ++hour) {
        char name[64];
        std::snprintf(name, sizeof name, "k.asc_20050101%02d", hour);
        dated.push_back({name, negative});
    }
    // The same files are read with a unit that names a period.
    const RunResult monthly = Run("monthly", {{"k.asc hydraulic_conductivity fillcode = 0",
                                              "k.asc hydraulic_conductivity fillcode = 0 periodicity = 1 M 1"}},
                                  dated);
    ASSERT_EQ(monthly.exitCode, 69) << monthly.output;
    // A count of 0 is no periodicity whatever the word: nothing to warn of.
    const struct {
        const char* count;
        const char* unit;
        bool warned;
    } cases[] = {{"1", "X", true}, {"1", "week", true}, {"1", "1", true}, {"1", "m", true}, {"0", "X", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.count) + " " + c.unit);
        const std::string folder = std::string("unit_") + c.count + c.unit;
        const RunResult r = Run(folder,
                                {{"k.asc hydraulic_conductivity fillcode = 0",
                                  std::string("k.asc hydraulic_conductivity fillcode = 0 periodicity = ") + c.count +
                                      " " + c.unit + " 1"}},
                                dated);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const std::string diag = ReadFile(dir / folder + "/diag.xml");
        EXPECT_FALSE(Contains(diag, "k.asc_2005"));
        if (c.warned) {
            // Said once, naming the grid and the word.
            const std::string warning = "<line level=\"2\" description= \"standard grid 2 (k.asc, "
                                        "hydraulic_conductivity): the periodicity unit &quot;" +
                                        std::string(c.unit) +
                                        "&quot; names no period (H, D, M or Y): the grid is read at set-up only\"/>";
            EXPECT_NE(diag.find(warning), std::string::npos) << diag;
            EXPECT_EQ(diag.find(warning), diag.rfind(warning));
            EXPECT_EQ(diag.find("periodicity unit"), diag.rfind("periodicity unit"));
        } else {
            EXPECT_FALSE(Contains(diag, "periodicity unit")) << diag;
        }
        EXPECT_EQ(Outputs(folder), written);
        for (const std::string& name : written)
            EXPECT_EQ(ReadFile(dir / folder + "/" + name), ReadFile(dir / "base/" + name)) << name;
    }
}

// Two soils whose codes are not their table positions: loam in sub-basin 1,
// sand in sub-basin 2, whose conductivity (2e-6 m/s, 7.2 mm an hour) takes
// less than the 20 mm of an hour.
const std::string kMixedSoils = kHead + "-9999 7 7 3\n7 7 3 3\n-9999 7 3 -9999\n";

// The set-up makes "available_soil_moisture", "hydraulic_conductivity" and
// "fillable_porosity" from "soil_types" (none of them given), and the soil
// starts saturated (SDini 0) whatever its field capacity.
std::vector<std::pair<std::string, std::string>> SoilGridsMade(const std::string& soilLine) {
    return {{"[standard_grids]\n8\n", "[standard_grids]\n6\n"},
            {"k.asc hydraulic_conductivity fillcode = 0\n", ""},
            {"nfk.asc available_soil_moisture fillcode = 0 readcode = 0 defaultValue = 100\n", ""},
            {"st.asc soil_types fillcode = 0 readcode = 0 defaultValue = 1", soilLine},
            {"[soil_table]\n1 ", "[soil_table]\n2 "},
            {"1 loam 25 35 1e-5 200\n", "7 loam 25 35 1e-5 200\n3 sand 15 40 2e-6 100\n"},
            {"0.5 0.5     # SDini", "0 0     # SDini"}};
}

TEST_F(PeriodicGrids, ASoilMapReadAnewMakesTheSoilGridsMadeFromItAgain) {
    const std::string read = "st.asc soil_types fillcode = 0";
    const std::string loam = "st.asc soil_types fillcode = 0 readcode = 0 defaultValue = 7";
    const RunResult mixed = Run("mixed", SoilGridsMade(read), {{"st.asc", kMixedSoils}});
    ASSERT_EQ(mixed.exitCode, 0) << mixed.output;
    const std::set<std::string> written = Outputs("mixed");
    const RunResult loamOnly = Run("loam", SoilGridsMade(loam));
    ASSERT_EQ(loamOnly.exitCode, 0) << loamOnly.output;
    // Only the sand has an infiltration excess, in sub-basin 2 from the
    // first step on.
    const auto excess = TableRows(dir / "mixed/infex.stat");
    const auto noExcess = TableRows(dir / "loam/infex.stat");
    ASSERT_EQ(excess.size(), 6u);
    ASSERT_EQ(noExcess.size(), 6u);
    EXPECT_EQ(excess[0][4], 0);
    EXPECT_GT(excess[0][5], 1);
    EXPECT_EQ(noExcess[0][5], 0);
    ASSERT_EQ(written, Outputs("loam"));
    for (const char* name : {"qd.stat", "sd.stat", "infex.stat", "qstat.txt", "sd.asc", "infex.asc"})
        ASSERT_TRUE(written.count(name)) << name;

    struct Case {
        const char* soilLine;  // the set-up soil map: read (the mixed one) or all loam
        const char* periodicity;
        std::size_t rowsAsMixed;  // of the tables: like a run with the mixed map from the start
    };
    // Read anew at the first step, before any state differs: the soil grids
    // of a mixed map read anew are those of its first reading, and with
    // persistent = 0 2 the loam comes back at the third step.
    const Case cases[] = {
        {"read", "periodicity = 1 M 1", 6},
        {"read", "periodicity = 1 M 1 persistent = 0 2", 6},
        {"loam", "periodicity = 1 M 1", 6},
        {"loam", "periodicity = 1 M 1 persistent = 0 2", 2},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.soilLine) + " " + k.periodicity);
        const std::string folder = "soil" + std::to_string(++n);
        const bool fromLoam = k.soilLine == std::string("loam");
        const std::string line = (fromLoam ? loam : read) + " " + k.periodicity;
        std::vector<std::pair<std::string, std::string>> files = {{"st.asc_2005010100", kMixedSoils}};
        if (!fromLoam) files.push_back({"st.asc", kMixedSoils});
        const RunResult r = Run(folder, SoilGridsMade(line), files);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(Outputs(folder), written);
        for (const std::string& name : written) {
            const bool madeAtSetUp = name.rfind("st.$", 0) == 0;
            // The soil grids written at set-up show the set-up map.
            const std::string like = madeAtSetUp && fromLoam ? "loam/" : "mixed/";
            if (k.rowsAsMixed == 6 || madeAtSetUp) {
                EXPECT_EQ(ReadFile(dir / folder + "/" + name), ReadFile(dir / like + name)) << name;
            }
        }
        const auto rows = TableRows(dir / folder + "/infex.stat");
        ASSERT_EQ(rows.size(), 6u);
        for (std::size_t i = 0; i < k.rowsAsMixed; ++i) EXPECT_EQ(rows[i], excess[i]) << i;
        // The loam back in sub-basin 2 takes the whole input again.
        for (std::size_t i = k.rowsAsMixed; i < 6; ++i) EXPECT_EQ(rows[i][5], 0) << i;
    }
}

TEST_F(PeriodicGrids, ATopographicIndexReadAnewHasItsOwnMean) {
    // The index raised by 1 everywhere: every cell's distance from the mean
    // stays, so does the deficit field, while the base-flow scale
    // exp(ln(dt Tkorr 6e7) - mean) falls by e. QB of the first step,
    // Q0 exp(-SD/m) with the mean deficit of the set-up, falls by e as well.
    std::string raised = kHead;
    for (const char* row : {"-9999 5 7.5 9\n", "6 8.25 10 4\n", "-9999 7 9.5 -9999\n"}) raised += row;
    const RunResult base = Run("base", {});
    ASSERT_EQ(base.exitCode, 0) << base.output;
    const char* grid = "topo.asc topographic_faktor fillcode = 0";
    const RunResult r =
        Run("raised", {{grid, std::string(grid) + " periodicity = 1 M 1"}}, {{"topo.asc_2005010100", raised}});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto before = TableRows(dir / "base/qb.stat");
    const auto after = TableRows(dir / "raised/qb.stat");
    ASSERT_EQ(before.size(), 6u);
    ASSERT_EQ(after.size(), 6u);
    ASSERT_EQ(before[0].size(), 4u + 2 + 1);  // the date, two sub-basins, the mean
    for (std::size_t i = 4; i < 6; ++i) {
        ASSERT_GT(before[0][i], 0.01) << i;
        EXPECT_NEAR(after[0][i] / before[0][i], std::exp(-1.0), 1e-4) << i;
    }
    // The new mean deficit of the first step differs by the difference of
    // QB alone: the local deficits and the percolation are those of the base
    // run.
    const auto sdBefore = TableRows(dir / "base/sd.stat");
    const auto sdAfter = TableRows(dir / "raised/sd.stat");
    ASSERT_FALSE(sdBefore.empty());
    ASSERT_FALSE(sdAfter.empty());
    EXPECT_NEAR(sdAfter[0][4], sdBefore[0][4] - before[0][4] + after[0][4], 2e-5);
}

TEST_F(PeriodicGrids, AValueReadAnewOutsideItsRangeEndsTheRun) {
    struct Case {
        const char* grid;
        const char* file;
        std::string content;
        std::string entry;
    };
    const Case cases[] = {
        {"k.asc hydraulic_conductivity fillcode = 0", "k.asc",
         kHead + "-9999 1e-6 2e-7 5e-7\n3e-6 1e-7 -8e-7 4e-7\n-9999 2e-6 3e-7 -9999\n",
         "the grid hydraulic_conductivity holds -8e-07 at row 2, column 3, which the soil model (soil_model) "
         "cannot use"},
        {"nfk.asc available_soil_moisture fillcode = 0 readcode = 0 defaultValue = 100", "nfk.asc",
         kHead + "-9999 100 100 100\n100 100 100 100\n-9999 100 0 -9999\n",
         "the grid available_soil_moisture holds 0 at row 3, column 3, which the soil model (soil_model) "
         "cannot use"},
        {"sb.asc soil_storage fillcode = 0 readcode = 0 defaultValue = 0.5", "sb.asc",
         kHead + "-9999 0.5 0.5 1.5\n0.5 0.5 0.5 0.5\n-9999 0.5 0.5 -9999\n",
         "the grid soil_storage holds 1.5 at row 1, column 4, which the soil model (soil_model) cannot use"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        const RunResult r = Run(k.file, {{k.grid, std::string(k.grid) + " periodicity = 1 M 1"}},
                                {{std::string(k.file) + "_2005010100", k.content}});
        EXPECT_EQ(r.exitCode, 69) << r.output;
        EXPECT_TRUE(Contains(r.output, k.entry)) << r.output;
    }
}

TEST_F(PeriodicGrids, AGridTheModelBuildsItsStructuresFromCannotBePeriodic) {
    struct Case {
        const char* line;
        int code;
    };
    const Case cases[] = {
        {"ft.asc flow_times fillcode = 0 readcode = 0 defaultValue = 3600 periodicity = 1 M 1", 17},
        {"mp.asc max_ponding_storage fillcode = 0 readcode = 0 defaultValue = 1 periodicity = 2 Y 3", 17},
        {"rca.asc RelCellArea fillcode = 0 readcode = 0 defaultValue = 1 periodicity = 1 D 1 persistent = 0 1", 17},
        // A count of 0, or a unit that names no period, never reads the grid
        // anew.
        {"ft.asc flow_times fillcode = 0 readcode = 0 defaultValue = 3600 periodicity = 0 M 1", 0},
        {"ft.asc flow_times fillcode = 0 readcode = 0 defaultValue = 3600 periodicity = 1 X 1", 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        const RunResult r =
            Run("structure", {{"[standard_grids]\n8\n", std::string("[standard_grids]\n9\n") + k.line + "\n"}});
        EXPECT_EQ(r.exitCode, k.code) << r.output;
        if (k.code == 0) continue;
        const std::string file = std::string(k.line).substr(0, std::string(k.line).find(' '));
        const std::string name = std::string(k.line).substr(
            file.size() + 1, std::string(k.line).find(' ', file.size() + 1) - file.size() - 1);
        EXPECT_TRUE(Contains(r.output, "standard grid 1 (" + file + ", " + name +
                                           ") has a periodicity, but the model builds its structures from " + name +
                                           " once at set-up and cannot take new values of it during a run"))
            << r.output;
        EXPECT_FALSE(Contains(r.output, "end of simulation reached successfully"));
    }
}

}  // namespace
