// Set-up checks of a whole run: the zone grid, the region partition, the
// substance list and the state file's folder, seen through exit codes and log
// entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "e2e_support.h"

using namespace e2e;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Puts a fixed header in front of the caller's rows. The rows have to match it: three lines of
// four codes, each line ended by a newline, with -9999 for a cell without a zone.
std::string ZoneGrid(const std::string& rows) {
    return "ncols 4\nnrows 3\nxllcorner 1000\nyllcorner 2000\ncellsize 100\nnodata_value -9999\n" + rows;
}

// Each test works on its own copy of the "minimal" case. The helpers edit files in that copy and
// RunKorva then runs on it, so an edit has to come before the run it is meant for.
class SetupChecks : public ::testing::Test {
protected:
    void SetUp() override { CopyCase("minimal", dir.path()); }
    RunResult RunWithZones(const std::string& rows) {
        WriteFile(dir / "zones.asc", ZoneGrid(rows));
        return RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
    }
    // Swaps the leading 0 of the section for the given text and leaves whatever follows the 0 in
    // place. If the pattern is missing, find gives npos and replace throws std::out_of_range,
    // which fails the test.
    void SetTracers(const std::string& section) {
        std::string text = ReadFile(dir / "run.ctl");
        const std::string from = "[substance_transport]\n0";
        text.replace(text.find(from), from.size(), "[substance_transport]\n" + section);
        WriteFile(dir / "run.ctl", text);
    }
    TempDir dir;
};

TEST_F(SetupChecks, ZoneGridCodes) {
    struct Case {
        const char* rows;
        int exitCode;
        const char* logText;
    };
    // The upper limit is tried from both sides: 32767 passes and 32768 is refused. The passing
    // grid has 3 + 4 + 1 = 8 cells that are not -9999, which is the number the log must give.
    const Case cases[] = {
        {"-9999 -9999 -9999 -9999\n-9999 -9999 -9999 -9999\n-9999 -9999 -9999 -9999\n", 7,
         "all cells in the zone grid zones.asc are NODATA!"},
        {"-9999 1 1 2\n1 32768 2 2\n-9999 1 1 -9999\n", 3, "(codes has to be between 0 and 32767)!"},
        {"-9999 1 1 2\n1 32767 2 2\n-9999 1 -9999 -9999\n", 0, "MPI regular cells: 8"},
        // Below the nodata value is no nodata: a zone code out of range.
        {"-9999 1 1 2\n1 -10000 2 2\n-9999 1 1 -9999\n", 3, "(codes has to be between 0 and 32767)!"},
    };
    // The cases share one folder, and RunWithZones overwrites zones.asc for each. EXPECT rather
    // than ASSERT lets the later cases run after a failure.
    for (const Case& c : cases) {
        const RunResult r = RunWithZones(c.rows);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.rows << r.output;
        EXPECT_TRUE(Contains(r.output, c.logText)) << c.logText << "\n" << r.output;
    }
}

TEST_F(SetupChecks, RegionPartitionOfOneProcess) {
    const RunResult r = RunWithZones("-9999 1 1 2\n1 3 2 2\n-9999 1 -9999 -9999\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The text spans a line break, so the river line has to follow the cell line directly, and the
    // 8 cannot be the start of a longer number.
    EXPECT_TRUE(Contains(r.output, "MPI regular cells: 8\nMPI river cells: 0")) << r.output;
}

TEST_F(SetupChecks, GeometryAndZonesComeFromTheInitialStateDirectory) {
    // The working folder holds a decoy of another geometry under the same
    // name; the grids of the run stand in input/.
    const std::string rows = "-9999 1 1 2\n1 3 2 2\n-9999 1 -9999 -9999\n";
    std::filesystem::create_directories(dir / "input");
    // Moved, not copied: with no dem.asc left in the working folder, the run has to find it
    // through input/.
    std::filesystem::rename(dir / "dem.asc", dir / "input/dem.asc");
    WriteFile(dir / "input/zones.asc", ZoneGrid(rows));
    // The decoy has 2 x 2 = 4 valid cells, so a run that took its zones from here could not report
    // the 8 cells of input/zones.asc.
    WriteFile(dir / "zones.asc",
              "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 10\nnodata_value -9999\n5 5\n5 5\n");
    std::string text = ReadFile(dir / "run.ctl");
    // The anchor includes its newline, so the new entry lands on a line of its own right behind
    // it.
    const std::string from = "0     # minutes from the hour stamp of the data to the end of a step\n";
    text.replace(text.find(from), from.size(), from + "InitialStateDirectory = input/\n");
    WriteFile(dir / "run.ctl", text);
    const RunResult r = RunKorva(dir.path(), {"run.ctl"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(Contains(r.output, "MPI regular cells: 8")) << r.output;
}

TEST_F(SetupChecks, NumberGluedToTextIsReadWithAWarning) {
    std::string text = ReadFile(dir / "run.ctl");
    // Both edits put a character that cannot continue the number straight after its digits. The
    // comma ends the first value, so 36 is expected and not 36.59.
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"36.5  # latitude", "36,59 # latitude"},
                                   {"2005  # start year", "2005a # start year"}})
        text.replace(text.find(from), from.size(), to);
    WriteFile(dir / "run.ctl", text);
    const RunResult r = RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string diag = ReadFile(dir / "diag.xml");
    // Quotes inside an entry are escaped as &quot; in the XML. The closing "/> pins the end of the
    // number, so a value read as 36.5 would not match.
    for (const char* warning :
         {": the value &quot;36,59&quot; is read as 36\"/>", ": the value &quot;2005a&quot; is read as 2005\"/>"}) {
        const std::size_t at = diag.find(warning);
        ASSERT_NE(at, std::string::npos) << warning << "\n" << diag;
        EXPECT_EQ(diag.find(warning, at + 1), std::string::npos) << "one warning only: " << warning;
        EXPECT_NE(diag.rfind("<line level=\"2\"", at), std::string::npos);
    }
}

// Two faults follow each other on the same control file: first a section value of 10, then no
// section at all. Each has its own exit code.
TEST_F(SetupChecks, SubstanceList) {
    SetTracers("10");
    RunResult r = RunKorva(dir.path(), {"run.ctl"});
    EXPECT_EQ(r.exitCode, 58) << r.output;

    std::string text = ReadFile(dir / "run.ctl");
    // Relies on SetTracers("10") above: the erased length is that of the header line plus the line
    // "10", 25 characters in all.
    text.erase(text.find("[substance_transport]"), std::string("[substance_transport]\n10\n").size());
    WriteFile(dir / "run.ctl", text);
    r = RunKorva(dir.path(), {"run.ctl"});
    EXPECT_EQ(r.exitCode, 17) << r.output;
    EXPECT_TRUE(Contains(r.output, "[substance_transport]; (EOF)not found!")) << r.output;
}

// A state file whose folder is not there ends the run at set-up, before a
// step is computed, with the entry the final write would give; a write
// that fails at the end where no file was before says so.
TEST(StateFileFolder, MissingFolderIsFoundBeforeTheFirstStep) {
    struct Case {
        const char* what;
        const char* name;
        // False expects neither the log line of the first step nor rows in qd.stat; true expects
        // both.
        bool stepsRun;
        const char* entry;
        // An output folder of its own: the state file goes there, and a
        // folder of its name beside the control file counts for nothing.
        const char* output = "";
    };
    const Case cases[] = {
        {"a folder that is not there", "gone/state.txt", false,
         "error writing the state file gone/state.txt (No such file or directory); there was no previous state file"},
        {"a folder in the file's place", "state.txt", true,
         "error writing the state file state.txt (Is a directory); there was no previous state file"},
        {"a folder that is not there in the output folder", "gone/state.txt", false,
         "error writing the state file out/gone/state.txt (No such file or directory); there was no previous state "
         "file",
         "out/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        CopyCase("routed", dir.path());
        WriteFile(dir / "run.ctl", Replaced(ReadFile(dir / "run.ctl"), "state.txt   # state file",
                                            std::string(c.name) + "   # state file"));
        // Made for every case, but only in the second does it stand at the state file's own path.
        // There the parent folder exists, so the steps run and the write at the end fails.
        std::filesystem::create_directory(dir / "state.txt");
        if (*c.output) {
            WriteFile(dir / "run.ctl",
                      Replaced(ReadFile(dir / "run.ctl"), "end of a step\n",
                               "end of a step\nDefaultOutputDirectory = " + std::string(c.output) + "\n"));
            // With out/ in place, the missing part is out/gone alone. The folder gone beside the
            // control file would satisfy a check that left out the output folder.
            std::filesystem::create_directory(dir / c.output);
            std::filesystem::create_directory(dir / "gone");
        }
        const RunResult r = RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
        EXPECT_EQ(r.exitCode, 72) << r.output;
        // Whole lines are compared, with the tab, the level and the closing mark, and the count of
        // 1 also rules out a repeated entry.
        const std::string line = "\t<line level=\"0\" description= \"" + std::string(c.entry) + "\"/>";
        const std::vector<std::string> diag = ReadLines(dir / "diag.xml");
        EXPECT_EQ(std::count(diag.begin(), diag.end(), line), 1) << ReadFile(dir / "diag.xml");
        EXPECT_EQ(Contains(r.output, "soil_model 1.1.2005 0. h"), c.stepsRun) << r.output;
        EXPECT_EQ(TableRows(dir / (std::string(c.output) + "qd.stat")).empty(), !c.stepsRun)
            << ReadFile(dir / (std::string(c.output) + "qd.stat"));
        // The run must not create the missing folder itself. In the third case this looks at
        // out/gone, not at the folder gone that the test made.
        EXPECT_FALSE(FileExists(dir / (std::string(c.output) + "gone")));
    }
}

}  // namespace
