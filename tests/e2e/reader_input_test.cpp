// Input that the readers used to take wrongly, in whole runs: capital header
// keys, header values no grid can have, and output lists that name zones
// the run does not have.
#include <gtest/gtest.h>

#include <string>

#include "e2e_support.h"

using namespace e2e;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each test gets its own folder with a fresh copy of the case, so edits to one test's files never
// reach another. The tests change input files first, then run the program once per variant and
// judge it by exit code, console text and diagnostics file.
class ReaderInput : public ::testing::Test {
protected:
    void SetUp() override { CopyCase("minimal", dir.path()); }

    // Replaces the first occurrence only. If the text is absent, the test is marked failed and the
    // file stays as it was, so a changed case file cannot go unnoticed.
    void Edit(const std::string& file, const std::string& from, const std::string& to) {
        std::string text = ReadFile(dir / file);
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        WriteFile(dir / file, text);
    }

    // The diagnostics name given here must match the one LogClosed reads.
    RunResult Run() { return RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"}); }

    // The diagnostics file ends with its closing tag.
    bool LogClosed() const {
        const std::string diag = ReadFile(dir / "diag.xml");
        // The closing tag with its newline is 8 characters. The size test comes first because
        // size() - 8 would wrap around on a shorter text and compare would throw.
        return diag.size() >= 8 && diag.compare(diag.size() - 8, 8, "</Diag>\n") == 0;
    }

    TempDir dir;
};

TEST_F(ReaderInput, HeaderKeysInCapitalsAreText) {
    // Only the case of the keys changes; the values stay equal, so the run must succeed as with
    // the unedited grid.
    Edit("zones.asc", "ncols 4\nnrows 3\nxllcorner 1000\nyllcorner 2000\ncellsize 100\nnodata_value -9999\n",
         "NCOLS 4\nNROWS 3\nXLLCORNER 1000\nYLLCORNER 2000\nCELLSIZE 100\nNODATA_VALUE -9999\n");
    const RunResult r = Run();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(LogClosed());
}

TEST_F(ReaderInput, ZoneGridHeaderThatNoGridCanHaveIs22) {
    // The expected entry shows the parsed number, not the text of the file: 1e300 comes back as
    // 1e+300.
    const struct {
        const char* from;
        const char* to;
        const char* entry;
    } cases[] = {
        {"xllcorner 1000", "xllcorner 1e300", "invalid xllcorner 1e+300 in the header of zones.asc"},
        {"yllcorner 2000", "yllcorner inf", "invalid yllcorner inf in the header of zones.asc"},
        {"xllcorner 1000", "xllcorner -nan", "invalid xllcorner -nan in the header of zones.asc"},
        {"cellsize 100", "cellsize 0", "invalid cellsize 0 in the header of zones.asc"},
        {"cellsize 100", "cellsize -100", "invalid cellsize -100 in the header of zones.asc"},
    };
    const std::string original = ReadFile(dir / "zones.asc");
    for (const auto& c : cases) {
        // Start from the intact grid again: the first and third cases both search for "xllcorner
        // 1000", which the first one has replaced.
        WriteFile(dir / "zones.asc", original);
        Edit("zones.asc", c.from, c.to);
        const RunResult r = Run();
        EXPECT_EQ(r.exitCode, 22) << c.to << "\n" << r.output;
        EXPECT_TRUE(Contains(r.output, std::string(c.entry) + "\n")) << r.output;
        EXPECT_TRUE(LogClosed()) << c.to;
    }
}

TEST_F(ReaderInput, ZoneGridTooShortForItsHeaderIs22BeforeAllocating) {
    // The header promises 100 million values, but only two follow.
    WriteFile(dir / "zones.asc",
              "ncols 10000\nnrows 10000\nxllcorner 1000\nyllcorner 2000\ncellsize 100\nnodata_value -9999\n1 2\n");
    const RunResult r = Run();
    EXPECT_EQ(r.exitCode, 22) << r.output;
    EXPECT_TRUE(
        Contains(r.output, "error reading ascii grid zones.asc: the file is too short for 10000 x 10000 values\n"))
        << r.output;
    EXPECT_TRUE(LogClosed());
}

TEST_F(ReaderInput, OutputListZoneMissingEndsATableOfAnyKind) {
    // Zone 99 does not exist; the statistics of a second elevation grid
    // are of kind 2, which has no output-list columns.
    Edit("run.ctl", "[output_list]\n0 ", "[output_list]\n1\n99 ");
    Edit("run.ctl", "[standard_grids]\n0\n",
         "[standard_grids]\n1\ndem.asc dem_copy fillcode = 0 statfile = dem.sta statcode = 2001\n");
    const RunResult r = Run();
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_TRUE(Contains(r.output, "there is a code in the output list which no zone exists for (99)")) << r.output;
    EXPECT_TRUE(LogClosed());
}

}  // namespace
