// Code checks in whole runs: the land-use and soil grids of the control file
// are checked against its tables and turned into table positions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_support.h"

using namespace e2e;

namespace {

// Edits the control file of a small case, runs the program on it and judges the exit code, the
// console text and a written grid. The fixture copies the case into its temporary directory; a
// test then writes its grids with Grid, builds tables as text, splices both into run.ctl through
// Control and calls Run last. Control puts only names of grids into run.ctl, so the files
// themselves must come from Grid. The last test leaves the fixture aside and runs the example
// catchment.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Parentheses give 71 dashes; with braces the two values would become the characters of a
// two-character string.
const std::string kRule(71, '-');

// The "minimal" case with a land-use and a soil grid (4 x 3 cells, 9 of
// them active) and their tables.
class CodesRun : public ::testing::Test {
protected:
    void SetUp() override { CopyCase("minimal", dir.path()); }

    // The header is fixed, so `cells` must hold three lines of four values; -9999 marks a cell
    // without data.
    void Grid(const std::string& name, const std::string& cells) {
        WriteFile(dir / name,
                  "ncols 4\nnrows 3\nxllcorner 1000\nyllcorner 2000\ncellsize 100\nnodata_value -9999\n" + cells);
    }

    // The entries differ only in their code, and their order in `codes` sets the table position:
    // with {10, 20, 30} the code 20 is at position 2.
    static std::string LanduseTable(const std::vector<int>& codes) {
        std::string text = std::to_string(codes.size()) + "\n";
        for (int code : codes)
            text += std::to_string(code) +
                    " meadow 0.2 80 80 70 60 50 50 50 50 60 70 80 80 1 120 240 366 1 3 3 1 "
                    "0.02 0.05 0.05 0.02 0.5 0.9 0.9 0.5 0.2 0.4 0.4 0.2\n";
        return text;
    }

    static std::string SoilTable(const std::vector<int>& codes) {
        std::string text = std::to_string(codes.size()) + "\n";
        for (int code : codes) text += std::to_string(code) + " loam 25 40 1e-5 110\n";
        return text;
    }

    // Writes run.ctl with the grids and tables given.
    void Control(const std::string& standardGrids, const std::string& landuse, const std::string& soil) {
        std::string text = ReadFile(dir / "run.ctl");
        Replace(text, "0     # minutes from the hour stamp of the data to the end of a step\n",
                "0     # minutes from the hour stamp of the data to the end of a step\nWriteAsciiGrids = 1\n");
        // The text replaced includes the section's count 0, so each argument must bring its own
        // count and a final newline; "0\n" leaves a section empty. Once a section is filled its
        // old text is gone, and a second call needs a fresh run.ctl.
        Replace(text, "[standard_grids]\n0\n", "[standard_grids]\n" + standardGrids);
        Replace(text, "[landuse_table]\n0\n", "[landuse_table]\n" + landuse);
        Replace(text, "[soil_table]\n0\n", "[soil_table]\n" + soil);
        WriteFile(dir / "run.ctl", text);
    }

    RunResult Run() { return RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"}); }

    // ASSERT_NE returns from this function only: a missing `from` fails the test and leaves the
    // text as it was, but the caller goes on.
    static void Replace(std::string& text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }

    TempDir dir;
};

// The expected values in WrittenLanduseGridHoldsPositions are these cells with 10, 20 and 30
// turned into 1, 2 and 3, so the two must change together.
const char* kLanduseCells = "-9999 10 20 30\n30 20 10 10\n-9999 20 30 -9999\n";

// The land-use parameter grids need an albedo grid; it is made from its default.
const std::string kAlbedo = "albedo.asc albedo fillcode = 0 readcode = 0 defaultValue = 0.2\n";

TEST_F(CodesRun, LanduseCodesAreReplacedByTablePositions) {
    Grid("lu.asc", kLanduseCells);
    Control("2\nlu.asc landuse fillcode = 0 writecode = 3 outname = lu_pos.asc\n" + kAlbedo, LanduseTable({10, 20, 30}),
            "0\n");
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(Contains(r.output,
                         "1.: checking codes in land use grid\n2.:replacing codes in land use grid lu.asc\n"
                         "10 replaced by 1 ...\n20 replaced by 2 ...\n30 replaced by 3 ...\n"))
        << r.output;
}

// A grid of write code 3 is written at the end of the run; a run without an
// interpolated variable makes one pass, which is its end.
TEST_F(CodesRun, WrittenLanduseGridHoldsPositions) {
    Grid("lu.asc", kLanduseCells);
    Control("2\nlu.asc landuse fillcode = 0 writecode = 3 outname = lu_pos.asc\n" + kAlbedo, LanduseTable({10, 20, 30}),
            "0\n");
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    ASSERT_TRUE(FileExists(dir / "lu_pos.asc"));
    std::ifstream in(dir / "lu_pos.asc");
    std::string word;
    double value = 0;
    // Skips the six header lines, each a keyword and a number, so that the next value read is the
    // first cell.
    for (int i = 0; i < 6; ++i) in >> word >> value;
    const double expected[3][4] = {{-9999, 1, 2, 3}, {3, 2, 1, 1}, {-9999, 2, 3, -9999}};
    for (const auto& row : expected)
        for (double cell : row) {
            ASSERT_TRUE(in >> value);
            EXPECT_EQ(value, cell);
        }
}

TEST_F(CodesRun, CodesMissingFromTheTablesEndTheRun) {
    struct Case {
        const char* grids;
        std::string landuse;
        std::string soil;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {"1\nlu.asc landuse fillcode = 0\n", LanduseTable({10, 20, 30}), "0\n", 31,
         kRule + "\nland use 40 in grid lu.asc (landuse)\nis not present in the land use table in the control file \n" +
             kRule},
        {"1\nsoil.asc soil_types fillcode = 0\n", "0\n", SoilTable({10, 20, 30}), 32,
         kRule + "\nsoil type 40 in grid soil.asc (soil_types)\nis not present in the control file \n" + kRule},
    };
    for (const Case& test : cases) {
        // Control needs the empty sections of the original run.ctl, which the case before has
        // filled, so the case is copied anew.
        SetUp();
        // Code 40 stands in one cell and in neither table. Both grids get it, but the control file
        // of a case names only one of them.
        const std::string cells = "-9999 10 20 30\n30 20 40 10\n-9999 20 30 -9999\n";
        Grid("lu.asc", cells);
        Grid("soil.asc", cells);
        Control(test.grids, test.landuse, test.soil);
        const RunResult r = Run();
        EXPECT_EQ(r.exitCode, test.code) << r.output;
        EXPECT_TRUE(Contains(r.output, test.message)) << r.output;
    }
}

// The land-use text expected runs on past the replacing line without a gap, so a line like "10
// replaced by 1 ..." in between would break the match.
TEST(ExampleCodes, CatchmentChecksItsLanduseAndSoilCodes) {
    TempDir dir;
    std::filesystem::copy(KORVA_EXAMPLES, dir.path(), std::filesystem::copy_options::recursive);
    const RunResult r = RunKorva(dir.path(), {"jacksboro.ctl", "-diagfile:example_diag.xml"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The table lists the codes 1 to 4 in their order, so no code changes.
    EXPECT_TRUE(Contains(r.output,
                         "1.: checking codes in land use grid\n2.:replacing codes in land use grid landuse.asc\n"
                         "generateMultiLayerParameterGrids...\n1\n...ok\n"));
    EXPECT_TRUE(Contains(r.output, "1.: checking soil type codes\n2.:replacing soil type codes soils.asc\n"));
}

}  // namespace
