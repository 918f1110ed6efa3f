// Bad input of the station files, grid lists, regression files and the
// series of the routing model, in whole runs: each kind of fault ends the
// run with its message and code and leaves no table that looks complete
// (the rows of the steps before the fault are kept), and data that end
// early say so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"

using namespace e2e;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Case {
    const char* what;
    std::string from, to;  // the edit of the file
    int code;
    std::string entry;
    std::size_t rows = 0;  // of the steps finished before the fault
};

class SeriesInput : public ::testing::Test {
protected:
    // Runs `name` with one edit of `file` (and one of the control file) and
    // checks the outcome of a fault.
    RunResult ExpectFault(const std::string& name, const std::string& file, const Case& c, const std::string& table,
                          const std::string& controlFrom = "", const std::string& controlTo = "") {
        CopyCase(name, dir.path());
        WriteFile(dir / file, Replaced(ReadFile(dir / file), c.from, c.to));
        if (!controlFrom.empty())
            WriteFile(dir / "run.ctl", Replaced(ReadFile(dir / "run.ctl"), controlFrom, controlTo));
        const RunResult r = RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
        EXPECT_EQ(r.exitCode, c.code) << c.what << "\n" << r.output;
        EXPECT_TRUE(Contains(r.output, c.entry)) << c.what << "\n" << r.output;
        EXPECT_TRUE(Contains(ReadFile(dir / "diag.xml"), "<line level=\"0\" description= \"")) << c.what;
        EXPECT_FALSE(Contains(r.output, "end of simulation reached successfully!")) << c.what;
        // A run that ends with a fault keeps the rows of the steps it finished.
        if (c.rows > 0 || FileExists(dir / table)) {
            EXPECT_EQ(ReadLines(dir / table).size(), 3u + c.rows) << c.what;
        }
        return r;
    }

    TempDir dir;
};

// The "interp" case: two stations, steps 0, 1 and 2 h of 1.1.2000.
TEST_F(SeriesInput, StationFileFaults) {
    const std::vector<Case> cases = {
        {"altitude with a unit", "H  -  -  -  100", "H  -  -  -  100m", 49,
         "error reading the station description of stations.dat: line 2 holds \"100m\" where the altitude of "
         "station 1 should stand"},
        {"a station without altitude", "H  -  -  -  100   200", "H  -  -  -  100", 49,
         "error reading the station description of stations.dat: line 3 holds 2 fields behind the 4 fields to "
         "skip, but line 2 gives 1 station"},
        {"skipped step", "2000 1 1 2  12", "2000 1 1 3  12", 52,
         "error in the dates of stations.dat, line 8: the record of 1.1.2000 3 h follows 1.1.2000 1 h by 120 "
         "minutes, but the records follow one another by 60 minutes (the interval of the first two, 1.1.2000 0 h "
         "and 1.1.2000 1 h)",
         2},
        {"repeated step", "2000 1 1 2  12", "2000 1 1 1  12", 52,
         "error in the dates of stations.dat, line 8: the record of 1.1.2000 1 h repeats the date of the record "
         "before it",
         2},
        {"month 13", "2000 1 1 2  12", "2000 13 1 2  12", 52,
         "error in the dates of stations.dat, line 8: the date 2000 13 1 2 (year month day hour) is no date of "
         "the calendar",
         2},
        {"year beyond any calendar", "2000 1 1 2  12", "99999999999999999 1 1 2  12", 52,
         "the date 99999999999999999 1 1 2 (year month day hour) is no date of the calendar", 2},
        {"nan", "2000 1 1 1  11", "2000 1 1 1  nan", 49,
         "error reading stations.dat, line 7: the value \"nan\" of station 1 is not finite", 1},
        {"decimal comma", "2000 1 1 1  11", "2000 1 1 1  11,5", 49,
         "error reading stations.dat, line 7: the value \"11,5\" of station 1 is no number", 1},
        {"a value column too many", "2000 1 1 1  11    21", "2000 1 1 1  11    21  31", 49,
         "error reading stations.dat, line 7: the record holds more values than the 2 stations of the header", 1},
    };
    for (const Case& c : cases) ExpectFault("interp", "stations.dat", c, "temperature.sta");
}

TEST_F(SeriesInput, ControlBlockValuesThatNoConversionHolds) {
    const std::vector<Case> cases = {
        {"nodata bound 1e308", "9999                 # nodata bound", "1e308                # nodata bound", 17,
         "nodata value in [temperature] (line 8 of the section): 1e+308 is out of range; it must be above 0 and "
         "at most 2147483647"},
        {"nodata bound 0", "9999                 # nodata bound", "0                    # nodata bound", 17,
         "nodata value in [temperature] (line 8 of the section): 0 is out of range"},
        {"idw weight 1e300", "2                    # idw weight", "1e300                # idw weight", 17,
         "idw-weight in [temperature] (line 9 of the section): 1e+300 is out of range; it must be a finite number "
         "from -2147483 to 2147483"},
    };
    for (const Case& c : cases) ExpectFault("interp", "run.ctl", c, "temperature.sta");
}

TEST_F(SeriesInput, StationFileThatEndsEarlyWarns) {
    CopyCase("interp", dir.path());
    WriteFile(dir / "stations.dat", Replaced(ReadFile(dir / "stations.dat"), "2000 1 1 2  12    22\n", ""));
    const RunResult r = RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(Contains(r.output,
                         "the data of temperature in stations.dat end at 1.1.2000 1 h, before the end of "
                         "the model time at 1.1.2000 2 h: the run ends with the last record\n"))
        << r.output;
    EXPECT_TRUE(Contains(ReadFile(dir / "diag.xml"), "<line level=\"2\" description= \"the data of temperature"));
    // Two steps were made, and the table says so.
    EXPECT_EQ(ReadLines(dir / "temperature.sta").size(), 3u + 2u);

    // Data to the end of the model time end without the warning.
    CopyCase("interp", dir.path());
    const RunResult whole = RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
    ASSERT_EQ(whole.exitCode, 0) << whole.output;
    EXPECT_FALSE(Contains(whole.output, "before the end of the model time"));
    EXPECT_EQ(ReadLines(dir / "temperature.sta").size(), 3u + 3u);
}

// The "regress" case: method 2 at 0 and 1 h; as method 9 with a grid list.
TEST_F(SeriesInput, RegressionFileAndGridListFaults) {
    const std::string last = "2000 1 1 1 -99999 0 0 0 0 0 0 0 -99999 0 0\n";
    const std::vector<Case> regression = {
        {"skipped step", last, last + "2000 1 1 3 -99999 0 0 0 0 0 0 0 -99999 0 0\n", 52,
         "error in the dates of regress.txt, line 4: the record of 1.1.2000 3 h follows 1.1.2000 1 h by 120 "
         "minutes",
         2},
        {"infinite gradient", last, last + "2000 1 1 2 -99999 inf 0 0 0 0 0 0 -99999 0 0\n", 49,
         "error reading regress.txt, line 4: field 6 \"inf\" is no finite number", 2},
    };
    for (const Case& c : regression)
        ExpectFault("regress", "regress.txt", c, "temperature.sta", "1     # end hour", "2     # end hour");

    const std::string listed =
        "2                    # method: elevation regression from a file\n"
        "stations.dat         # station file\nregress.txt          # regression file";
    const std::string header = "grids\nH - - - 1000\nX - - - 0\nY - - - 0\nYY MM DD HH name\n";
    const std::string grid = "ncols 3\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1000\nnodata_value -9999\n1 2 3\n";
    const std::vector<Case> list = {
        {"year beyond any calendar", "2000 1 1 1 one.asc", "99999999999999999 1 1 1 one.asc", 52,
         "error in the dates of list.txt, line 7: the date 99999999999999999 1 1 1 (year month day hour) is no "
         "date of the calendar"},
        {"no grid name", "2000 1 1 1 one.asc", "2000 1 1 1", 49,
         "error reading list.txt, line 7: the record names no grid file"},
    };
    for (const Case& c : list) {
        CopyCase("regress", dir.path());
        WriteFile(dir / "run.ctl",
                  Replaced(ReadFile(dir / "run.ctl"), listed, "9\nlist.txt\n8.9e-5 0.0767 127 6e-6 0.098"));
        WriteFile(dir / "one.asc", grid);
        WriteFile(dir / "list.txt", header + "2000 1 1 0 one.asc\n" + c.to + "\n");
        const RunResult r = RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
        EXPECT_EQ(r.exitCode, c.code) << c.what << "\n" << r.output;
        EXPECT_TRUE(Contains(r.output, c.entry)) << c.what << "\n" << r.output;
        EXPECT_FALSE(Contains(r.output, "end of simulation reached successfully!")) << c.what;
    }
}

// The "routed" case (hourly steps 0 to 5 h of 1.1.2005) with an inflow and
// an abstraction read from files.
TEST_F(SeriesInput, InflowAndAbstractionSeriesFaults) {
    const std::string channel = " (km=1, kf=10, Bm=5, Bf=50, hb=100, Mm=25, Mf=15, I=0.001, L=400, A=0.05)";
    const std::string description = "TG 2 (AE=0.09, AG=1)\n OL 1" + channel + "\n";
    const std::string items = " ZL 1 (=extern inflow1.txt 1 5)" + channel +
                              "\n AL 1 (=from_file input_file = take.txt column = 0 output = taken.txt)\n";
    std::string good = "YY MM DD HH q\n";
    for (int h = 0; h < 6; ++h) good += "2005 1 1 " + std::to_string(h) + " 0.001\n";
    const struct {
        Case c;
        const char* file;
    } cases[] = {
        {{"inflow: negative discharge", "2005 1 1 3 0.001", "2005 1 1 3 -500", 39,
          "error reading from inflow1.txt for inflow 1: the discharge -500 m3/s of 1.1.2005 3 h (column 5) is "
          "negative; a missing value is -9999",
          3},
         "inflow1.txt"},
        {{"inflow: nan", "2005 1 1 3 0.001", "2005 1 1 3 nan", 38,
          "error reading inflow1.txt in line 5: the value \"nan\" is not finite", 3},
         "inflow1.txt"},
        {{"abstraction: missing hour", "2005 1 1 3 0.001\n", "", 36,
          "error comparing dates in take.txt:\n     read: 2005.1.1, 4. h,\nshould be: 2005.1.1, 3. h.\n", 3},
         "take.txt"},
        {{"abstraction: repeated hour", "2005 1 1 3 0.001", "2005 1 1 2 0.001", 36,
          "error comparing dates in take.txt:\n     read: 2005.1.1, 2. h,\nshould be: 2005.1.1, 3. h.\n", 3},
         "take.txt"},
        {{"abstraction: series ends early", "2005 1 1 4 0.001\n2005 1 1 5 0.001\n", "", 39,
          "error reading from take.txt (or from its buffer) for abstraction 1\nreached end of file!", 4},
         "take.txt"},
        {{"abstraction: negative discharge", "2005 1 1 2 0.001", "2005 1 1 2 -500", 39,
          "error reading from take.txt for abstraction 1: the discharge -500 m3/s of 1.1.2005 2 h (column 0) is "
          "negative",
          2},
         "take.txt"},
    };
    for (const auto& k : cases) {
        CopyCase("routed", dir.path());
        WriteFile(dir / "run.ctl", Replaced(ReadFile(dir / "run.ctl"), description, description + items));
        WriteFile(dir / "inflow1.txt", good);
        WriteFile(dir / "take.txt", good);
        WriteFile(dir / k.file, Replaced(good, k.c.from, k.c.to));
        const RunResult r = RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
        EXPECT_EQ(r.exitCode, k.c.code) << k.c.what << "\n" << r.output;
        EXPECT_TRUE(Contains(r.output, k.c.entry)) << k.c.what << "\n" << r.output;
        EXPECT_FALSE(Contains(r.output, "end of simulation reached successfully!")) << k.c.what;
        EXPECT_EQ(ReadLines(dir / "qstat.txt").size(), 3u + k.c.rows) << k.c.what;
    }
    // The missing mark stays allowed: no water that step.
    CopyCase("routed", dir.path());
    WriteFile(dir / "run.ctl", Replaced(ReadFile(dir / "run.ctl"), description, description + items));
    WriteFile(dir / "inflow1.txt", Replaced(good, "2005 1 1 3 0.001", "2005 1 1 3 -9999"));
    WriteFile(dir / "take.txt", Replaced(good, "2005 1 1 3 0.001", "2005 1 1 3 -9999"));
    const RunResult r = RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

// A fault at the fourth step (an inflow's negative discharge at 3 h) in
// the "routed" case with a reservoir: every table holds the rows of the
// three steps before as the whole run writes them (those whose sub-model
// had finished the fourth step, that step's row too).
TEST_F(SeriesInput, FaultInALaterStepKeepsTheRowsOfTheStepsBefore) {
    const std::string channel = " (km=1, kf=10, Bm=5, Bf=50, hb=100, Mm=25, Mf=15, I=0.001, L=400, A=0.05)";
    const std::string description = "TG 2 (AE=0.09, AG=1)\n OL 1" + channel + "\n";
    const std::string items =
        " SP 1 (file = res1.txt, V0 = 500, C0 = 0 0 0 0 0 0 0 0 0)\n ZL 1 (=extern inflow1.txt 1 5)" + channel + "\n";
    std::string good = "YY MM DD HH q\n";
    for (int h = 0; h < 6; ++h) good += "2005 1 1 " + std::to_string(h) + " 0.001\n";
    const auto Run = [&](const std::string& inflow) {
        CopyCase("routed", dir.path());
        WriteFile(dir / "run.ctl", Replaced(ReadFile(dir / "run.ctl"), description, description + items) +
                                       "\n[abstraction_rule_reservoir_1]\n2\n0 0\n2000 2\n\n");
        WriteFile(dir / "inflow1.txt", inflow);
        return RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
    };
    const std::vector<std::string> tables = {"qstat.txt", "res1.txt", "qd.stat", "qg.stat"};
    ASSERT_EQ(Run(good).exitCode, 0);
    std::vector<std::vector<std::string>> whole;
    for (const std::string& t : tables) whole.push_back(ReadLines(dir / t));

    const RunResult r = Run(Replaced(good, "2005 1 1 3 0.001", "2005 1 1 3 -500"));
    ASSERT_EQ(r.exitCode, 39) << r.output;
    // Routing failed in the fourth step, after the soil model had finished
    // it: every table ends with the third.
    for (std::size_t t = 0; t < tables.size(); ++t) {
        const std::vector<std::string> kept = ReadLines(dir / tables[t]);
        ASSERT_EQ(kept.size(), 3u + 3u) << tables[t];
        for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i], whole[t][i]) << tables[t] << " line " << i;
    }
    EXPECT_FALSE(Contains(ReadFile(dir / "qstat.txt"), "R-SQUARE")) << "no goodness of fit of a failed run";
}

// The observed discharge of sub-basin 2 in the "routed" case.
TEST_F(SeriesInput, ObservedDischargeFaults) {
    std::string good = "YY MM DD HH q\n";
    for (int h = 0; h < 20; ++h) good += "2005 1 1 " + std::to_string(h) + " 0.01\n";
    const std::vector<Case> cases = {
        {"missing hour", "2005 1 1 2 0.01\n", "", 203,
         "error comparing dates in observed.txt:\n     read: 2005.1.1, 3. h,\nshould be: 2005.1.1, 2. h.\n"},
        {"negative discharge", "2005 1 1 12 0.01", "2005 1 1 12 -500", 203,
         "error reading observed.txt: the observed discharge -500 of 1.1.2005 12 h (column 1) is negative; a "
         "missing value is -9999"},
        {"nan", "2005 1 1 12 0.01", "2005 1 1 12 nan", 203,
         "error reading observed.txt in line 14: the value \"nan\" is not finite"},
    };
    for (const Case& c : cases) {
        CopyCase("routed", dir.path());
        WriteFile(dir / "observed.txt", good);
        const RunResult r = ExpectFault("routed", "observed.txt", c, "qstat.txt", "0             # column descriptors",
                                        "1             # column descriptors\n2 1");
        // Found at set-up, however late in the run the record lies.
        EXPECT_FALSE(Contains(r.output, "routing_model 1.1.2005 0. h")) << c.what << ": before the first step";
    }
    // A column the file does not have, counted as the inflows count theirs
    // (5 the first value): no comparison could be made, yet every measure
    // would read 1.
    {
        CopyCase("routed", dir.path());
        WriteFile(dir / "observed.txt", good);
        const Case outside{"column outside the file", "", "", 203,
                           "error reading observed.txt: the observed discharge of subbasin 2 is to be in column 5, "
                           "but the file holds 1 columns of values behind its four date columns (column 1 is the "
                           "first value)\n"};
        WriteFile(dir / "run.ctl", Replaced(ReadFile(dir / "run.ctl"), "0             # column descriptors",
                                            "1             # column descriptors\n2 5"));
        const RunResult r = RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
        EXPECT_EQ(r.exitCode, outside.code) << r.output;
        EXPECT_TRUE(Contains(r.output, outside.entry)) << r.output;
        EXPECT_TRUE(Contains(ReadFile(dir / "diag.xml"),
                             "<line level=\"0\" description= \"error reading "
                             "observed.txt: the observed discharge of subbasin 2"));
        EXPECT_TRUE(Contains(r.output, "Program aborted with exit code 203")) << r.output;
        EXPECT_LE(ReadLines(dir / "qstat.txt").size(), 3u);
        EXPECT_FALSE(Contains(ReadFile(dir / "qstat.txt"), "R-SQUARE"));
    }
    // The records the steps of 0 to 5 h read: the dates of the six, the
    // values of the window of eleven later observations (to 16 h) and the
    // record behind them (17 h); nothing after.
    const struct {
        const char* what;
        std::string from, to;
        int code;
    } reads[] = {
        {"the record of the last step missing", "2005 1 1 5 0.01\n", "", 203},
        {"a negative discharge at 16 h", "2005 1 1 16 0.01", "2005 1 1 16 -500", 203},
        {"a negative discharge at 17 h, which is only read", "2005 1 1 17 0.01", "2005 1 1 17 -500", 0},
        {"the record of 18 h missing", "2005 1 1 18 0.01\n", "", 0},
    };
    for (const auto& c : reads) {
        CopyCase("routed", dir.path());
        WriteFile(dir / "observed.txt", Replaced(good, c.from, c.to));
        WriteFile(dir / "run.ctl", Replaced(ReadFile(dir / "run.ctl"), "0             # column descriptors",
                                            "1             # column descriptors\n2 1"));
        const RunResult r = RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
        EXPECT_EQ(r.exitCode, c.code) << c.what << "\n" << r.output;
        if (c.code != 0) {
            EXPECT_FALSE(Contains(r.output, "routing_model 1.1.2005 0. h")) << c.what << ": before the first step";
        }
    }

    // The missing mark stays allowed, and the goodness of fit is written.
    CopyCase("routed", dir.path());
    WriteFile(dir / "observed.txt", Replaced(good, "2005 1 1 2 0.01", "2005 1 1 2 -9999"));
    WriteFile(dir / "run.ctl", Replaced(ReadFile(dir / "run.ctl"), "0             # column descriptors",
                                        "1             # column descriptors\n2 1"));
    const RunResult r = RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(Contains(ReadFile(dir / "qstat.txt"), "LIN. R-SQUARE\t0\t"));
}

// Steps shorter than an hour run on hourly records: the check at set-up
// takes the file's own interval and still finds a late gap before the
// first step; a second record that repeats the first date gives no
// interval at all.
TEST_F(SeriesInput, ObservedDischargeGapWithStepsShorterThanAnHour) {
    std::string good = "YY MM DD HH q\n";
    for (int h = 0; h < 20; ++h) good += "2005 1 1 " + std::to_string(h) + " 0.01\n";
    const struct {
        const char* step;
        std::string gap;  // the record left out
        int code;
        std::string instead = "";  // what stands in its place
    } cases[] = {
        {"15", "", 0},
        {"15", "2005 1 1 5 0.01\n", 203},
        {"30", "", 0},
        {"30", "2005 1 1 4 0.01\n", 203},
        {"15", "2005 1 1 1 0.01\n", 203, "2005 1 1 0 0.01\n"},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.step) + " minutes, " +
                                 (c.gap.empty() ? std::string("as it is\n") : "without " + c.gap + "with " + c.instead);
        CopyCase("routed", dir.path());
        std::string control = ReadFile(dir / "run.ctl");
        control = Replaced(control, "0             # column descriptors", "1             # column descriptors\n2 1");
        // Every sub-model's interval: each "60" that stands alone at the
        // start of a line.
        for (std::size_t at = control.find("\n60"); at != std::string::npos; at = control.find("\n60", at + 1))
            if (control[at + 3] == '\n' || control[at + 3] == ' ') control.replace(at + 1, 2, c.step);
        ASSERT_FALSE(Contains(control, "\n60")) << what;
        WriteFile(dir / "run.ctl", control);
        WriteFile(dir / "observed.txt", c.gap.empty() ? good : Replaced(good, c.gap, c.instead));
        const RunResult r = RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
        EXPECT_EQ(r.exitCode, c.code) << what << r.output;
        if (c.code == 0) continue;
        EXPECT_TRUE(Contains(r.output, "error comparing dates in observed.txt")) << what << r.output;
        if (c.instead.empty()) {
            EXPECT_FALSE(Contains(r.output, "routing_model 1.1.2005 0. h")) << what << ": before the first step";
        } else {
            // The file's first interval is no interval: the step that reads
            // the second record finds the fault.
            EXPECT_TRUE(Contains(r.output, "     read: 2005.1.1, 0. h,\nshould be: 2005.1.1, 1. h.\n")) << r.output;
            EXPECT_FALSE(Contains(r.output, "routing_model 1.1.2005 2. h")) << what;
        }
    }
}

}  // namespace
