// Grids read from a list, one per step (method 9), seen from outside on the
// "regress" case: three cells in zones 1, 2 and 3, model time 0 h and 1 h
// of 1.1.2000 (here to 2 h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"

using namespace e2e;

namespace {

// Swaps the case's temperature input for method 9 with a list file, runs the program in a
// temporary directory and checks the resulting table, exit status and log. SetUp edits the control
// text in memory and writes two small grids. Run then writes the list and the control file anew
// before each start, so one fixture serves several lists in a row.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Grid(const std::string& values) {
    return "ncols 3\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1000\nnodata_value -9999\n" + values + "\n";
}

class GridList : public ::testing::Test {
protected:
    void SetUp() override {
        CopyCase("regress", dir.path());
        control = ReadFile(dir / "run.ctl");
        control = Replaced(control,
                           "2                    # method: elevation regression from a file\n"
                           "stations.dat         # station file\nregress.txt          # regression file",
                           "9\nlist.txt\n8.9e-5 0.0767 127 6e-6 0.098");
        control = Replaced(control, "1     # end hour", "2     # end hour");
        WriteFile(dir / "one.asc", Grid("1 2 3"));
        WriteFile(dir / "two.asc", Grid("4 5 6"));
    }
    RunResult Run(const std::string& names) {
        // The head of the list is fixed here, so names holds only the dated rows, each ending in a
        // newline.
        WriteFile(dir / "list.txt", "grids\nH - - - 1000\nX - - - 0\nY - - - 0\nYY MM DD HH name\n" + names);
        WriteFile(dir / "run.ctl", control);
        return RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
    }
    std::vector<std::string> Rows() {
        std::vector<std::string> lines = ReadLines(dir / "temperature.sta");
        // With fewer than three lines, begin() + 3 would point past the end.
        if (lines.size() < 3) return {};
        return std::vector<std::string>(lines.begin() + 3, lines.end());
    }

    TempDir dir;
    std::string control;
};

TEST_F(GridList, RepeatMarkReadsTheLastValidGridAgain) {
    const RunResult r = Run("2000 1 1 0 one.asc\n2000 1 1 1 -9999 trailing text\n2000 1 1 2 two.asc\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // Each zone is one cell, so the grid's values appear unchanged and the last column is their
    // mean: (4 + 5 + 6) / 3 = 5. Hour 1 carries the mark and shows one.asc again.
    const std::vector<std::string> expected = {"2000\t 1\t 1\t 0\t1.000\t2.000\t3.000\t2.000",
                                               "2000\t 1\t 1\t 1\t1.000\t2.000\t3.000\t2.000",
                                               "2000\t 1\t 1\t 2\t4.000\t5.000\t6.000\t5.000"};
    EXPECT_EQ(Rows(), expected);
    EXPECT_TRUE(Contains(r.output, "looking for starting date 1.1.2000 for temperature in list.txt"));
}

TEST_F(GridList, FaultsOfTheListEndTheRun) {
    struct Case {
        std::string what, names;
        int code;
        std::string entry;
    };
    // In the first list the mark comes before any grid name, so there is nothing to repeat; the
    // second starts an hour after the run does.
    const std::vector<Case> cases = {
        {"repeat mark first", "2000 1 1 0 -9999\n2000 1 1 1 one.asc\n2000 1 1 2 one.asc\n", 1050,
         "interpolation method 9 (read from grid) no valid grid name was found (-9999 as input) and no last "
         "valid grid name present (i.e., simulation starts, when input list file contains -9999 only)"},
        {"start date missing", "2000 1 1 1 one.asc\n", 51, "file list.txt dosnt contain date 1.1.2000, hour 0(feof)!"},
    };
    for (const Case& c : cases) {
        const RunResult r = Run(c.names);
        // The process status keeps the low 8 bits of the code; the log
        // names the code itself.
        EXPECT_EQ(r.exitCode, c.code % 256) << c.what << "\n" << r.output;
        // Code 1050 leaves the status 26 (1050 - 4 * 256), which alone would not identify it; 51
        // passes unchanged.
        EXPECT_TRUE(Contains(r.output, "Program aborted with exit code " + std::to_string(c.code))) << c.what;
        EXPECT_TRUE(Contains(r.output, c.entry)) << c.what << "\n" << r.output;
    }
}

}  // namespace
