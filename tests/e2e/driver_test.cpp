// A whole run of the korva binary: construction, the time-step loop and the
// tear-down, seen through exit codes, log entries and files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

using namespace e2e;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Positions of the parts in text, in the order given; fails when one is
// missing or out of order.
::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& parts) {
    // Each search starts behind the end of the previous match, so a part listed twice must occur
    // twice in the text. Text between the parts is ignored.
    std::size_t from = 0;
    for (const std::string& part : parts) {
        const std::size_t at = text.find(part, from);
        if (at == std::string::npos)
            return ::testing::AssertionFailure() << "\"" << part << "\" missing (or out of order) in:\n" << text;
        from = at + part.size();
    }
    return ::testing::AssertionSuccess();
}

// The control file of the "minimal" case with one section changed.
class ControlFile {
public:
    // The file is read once. The editing methods change only the text in memory and return the
    // object for chaining, so nothing reaches the disk before Save or SaveAs.
    explicit ControlFile(const std::string& path) : path_(path), text_(ReadFile(path)) {}

    // Drops the header line and every line up to the next empty line.
    ControlFile& Remove(const std::string& header) {
        const std::size_t at = HeaderPosition(header);
        // A section ends at its first empty line, which is erased with it (the + 2 covers both
        // line breaks). With no empty line behind the header, everything up to the end of the text
        // goes.
        const std::size_t end = text_.find("\n\n", at);
        text_.erase(at, end == std::string::npos ? std::string::npos : end + 2 - at);
        return *this;
    }

    // Replaces the first value line behind the header.
    ControlFile& SetFirstValue(const std::string& header, const std::string& value) {
        // The replaced range starts behind the header's line break and stops before the next one.
        // The whole line is exchanged, including a remark behind the value, while the line
        // structure stays.
        const std::size_t line = text_.find('\n', HeaderPosition(header)) + 1;
        const std::size_t end = text_.find('\n', line);
        text_.replace(line, end - line, value);
        return *this;
    }

    ControlFile& Replace(const std::string& from, const std::string& to) {
        const std::size_t at = text_.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        // Only the first occurrence is changed. The check above records a failure without leaving
        // the method, so this guard is needed: replacing at npos would throw.
        if (at != std::string::npos) text_.replace(at, from.size(), to);
        return *this;
    }

    void Save() const { WriteFile(path_, text_); }
    // The object keeps its own path, so a later Save still writes to the file it was read from.
    void SaveAs(const std::string& path) const { WriteFile(path, text_); }

private:
    std::size_t HeaderPosition(const std::string& header) const {
        // With line breaks on both sides, a header named inside a remark or a longer line is not
        // taken for the section. The match begins at the preceding line break, hence the + 1 on
        // return.
        const std::size_t at = text_.find("\n" + header + "\n");
        EXPECT_NE(at, std::string::npos) << header;
        return at + 1;
    }

    std::string path_;
    std::string text_;
};

// Every test works on its own copy of the case in its own temporary folder, so edits to the
// control file and files written by a run do not carry over to another test.
class Driver : public ::testing::Test {
protected:
    void SetUp() override { CopyCase("minimal", dir.path()); }
    // Reads the file anew on each call, so edits not yet saved in another ControlFile object are
    // not seen.
    ControlFile Control() { return ControlFile(dir / "run.ctl"); }
    // The control files are run in the order given. The diagnostics go to a fixed name in the
    // test's folder, which is where Diagnostics() looks for them.
    RunResult Run(const std::vector<std::string>& controlFiles = {"run.ctl"}) {
        std::vector<std::string> args(controlFiles);
        args.push_back("-diagfile:diag.xml");
        return RunKorva(dir.path(), args);
    }
    std::string Diagnostics() { return ReadFile(dir / "diag.xml"); }

    TempDir dir;
};

TEST_F(Driver, MinimalRunEndsWithZeroAndTearsDown) {
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string diag = Diagnostics();
    EXPECT_TRUE(Contains(diag, "description= \"file modappli, compiled at "));
    EXPECT_TRUE(
        InOrder(diag, {"\"file modappli, compiled at ", "\"file defltuzr, compiled at ",
                       "\"initializing module RegionalSuperposition\"", "\"initializing module radiation_correction\"",
                       "\"initializing module evapotranspiration\"", "\"initializing module snow_model\"",
                       "\"initializing module interception_model\"", "\"initializing module soil_model\"",
                       "\"initialisieren infiltration_model\"", "\"initializing module routing_model\"",
                       "\"initializing module special_output\""}));
    // The submodels are released in the reverse of the order in which they were set up:
    // routing_model is initialised behind soil_model and deleted before it.
    EXPECT_TRUE(
        InOrder(diag, {"\"end of simulation reached successfully!\"", "\"free memory ...\"",
                       "\"meteointerpolators are freed...\"", "\"deleting module routing_model\"",
                       "\"deleting module soil_model\"", "\"deleting module interception_model\"",
                       "\"deleting module snow_model\"", "\"deleting module evapotranspiration\"",
                       "\"deleting module radiation_correction\"", "\"deleting module RegionalSuperposition\"",
                       "\"deleting module precipitation_correction\"", "\"deleting module defaults\"", "\"o.k.\"",
                       "\"now removing modules...o.k.;;the end.\"", "\"exitcode 0\"", "\"o.k.;;the end.\""}));
    // The special output releases without an entry of its own.
    EXPECT_FALSE(Contains(diag, "deleting module special_output"));
    // The console output has line breaks where the diagnostics file shows ";;" for the same
    // message.
    EXPECT_TRUE(InOrder(r.output, {"now removing modules...o.k.\n\nthe end.", "exitcode 0"}));
    EXPECT_TRUE(FileExists(dir / "run.ctl_0.$$$"));
}

TEST_F(Driver, TimesOfThePartsOfTheLoopAreLoggedOnlyWhenAsked) {
    // The minimal case: no station data, one pass over the active cells.
    const std::vector<double> zones = GridValues(dir / "zones.asc");
    long cells = 0;
    // Cells with the nodata value -9999 are not active. The count is compared below with the
    // number of cells the timing entry reports.
    for (double z : zones) cells += z != -9999 ? 1 : 0;
    struct Case {
        const char* value;  // of KORVA_TIMES; nullptr: not set
        bool timed;
    };
    // Only "1" is expected to switch the timing on. An empty value is a case of its own, since a
    // variable that is set but empty differs from one that is not set.
    for (const Case& c : {Case{"1", true}, Case{nullptr, false}, Case{"0", false}, Case{"", false}}) {
        SCOPED_TRACE(c.value ? c.value : "(not set)");
        if (c.value)
            setenv("KORVA_TIMES", c.value, 1);
        else
            unsetenv("KORVA_TIMES");
        const RunResult r = Run();
        // Cleared before the first assertion, because a failing ASSERT leaves the test at once and
        // the variable would still be set for the tests that follow.
        unsetenv("KORVA_TIMES");
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const std::string diag = Diagnostics();
        EXPECT_EQ(Contains(diag, "description= \"time loop: "), c.timed);
        if (!c.timed) continue;
        EXPECT_TRUE(Contains(diag, " s, 1 steps of " + std::to_string(cells) + " cells, "));
        EXPECT_TRUE(InOrder(diag, {"\"time loop: ", "\"time of interpolation set-up: ", "\"time of soil_model: ",
                                   "\"time of routing_model: ", "\"time of the rest of the loop: "}));
        EXPECT_TRUE(Contains(diag, " % of the loop, "));
        // The entries come after the loop and before the tear-down.
        EXPECT_TRUE(InOrder(diag, {"\"time loop: ", "\"end of simulation reached successfully!\""}));
    }
}

TEST_F(Driver, PreprocessedCopyStaysBesideTheControlFile) {
    std::filesystem::create_directory(dir / "area");
    // Grid file names stay relative to the working folder.
    Control().SaveAs(dir / "area/run.ctl");
    const RunResult r = Run({"area/run.ctl"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(FileExists(dir / "area/run.ctl_0.$$$"));
    EXPECT_FALSE(FileExists(dir / "run.ctl_0.$$$"));
}

TEST_F(Driver, MissingSubmodelSectionEndsTheRunWithSeventeen) {
    Control().Remove("[routing_model]").Save();
    const RunResult r = Run();
    EXPECT_EQ(r.exitCode, 17);
    const std::vector<std::string> order = {"error in control file, [routing_model]; (EOF)not found!",
                                            "exceptions in ModellApplication::init() caught!",
                                            "Execption 17 caught at top level!", "Program aborted with exit code 17"};
    // The same messages in the same order are expected on the console and in the diagnostics file.
    EXPECT_TRUE(InOrder(r.output, order));
    EXPECT_TRUE(InOrder(Diagnostics(), order));
    // A failed run is not torn down.
    EXPECT_FALSE(Contains(r.output, "end of simulation reached successfully!"));
}

TEST_F(Driver, SpecialOutputSectionIsOptional) {
    // Unlike [routing_model], whose absence ends the run with 17, this section may be left out
    // altogether.
    Control().Remove("[special_output]").Save();
    const RunResult r = Run();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(Contains(r.output, "exitcode 0"));
}

TEST_F(Driver, FirstOfTwoControlFilesFailingStopsBeforeTheSecond) {
    ControlFile control = Control();
    // Saved before the section is removed, so second.ctl is complete. It could run by itself, and
    // its missing preprocessed copy shows that the program stopped at the first file.
    control.SaveAs(dir / "second.ctl");
    control.Remove("[snow_model]").Save();
    const RunResult r = Run({"run.ctl", "second.ctl"});
    EXPECT_EQ(r.exitCode, 17);
    EXPECT_TRUE(Contains(r.output, "error in control file, [snow_model]; (EOF)not found!"));
    // The first file was preprocessed before the missing section was noticed, so its copy exists
    // although the run failed.
    EXPECT_TRUE(FileExists(dir / "run.ctl_0.$$$"));
    EXPECT_FALSE(FileExists(dir / "second.ctl_0.$$$"));
}

TEST_F(Driver, TwoControlFilesAreRunInTurn) {
    Control().SaveAs(dir / "second.ctl");
    const RunResult r = Run({"run.ctl", "second.ctl"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // "the end." is listed twice on purpose: one must follow the first file's compilation and
    // another the second's, so each run has to finish. The exit code is expected once more behind
    // both.
    EXPECT_TRUE(InOrder(r.output, {"compiling symbols in control file run.ctl", "the end.",
                                   "compiling symbols in control file second.ctl", "the end.", "exitcode 0"}));
    EXPECT_TRUE(FileExists(dir / "second.ctl_0.$$$"));
}

TEST_F(Driver, InfiltrationWithoutSoilModelIsAnError) {
    // Only the infiltration section is changed. The soil model's section stays as the case has it,
    // and that combination is what the program refuses.
    Control().SetFirstValue("[infiltration_model]", "1").Save();
    const RunResult r = Run();
    EXPECT_EQ(r.exitCode, 47);
    EXPECT_TRUE(InOrder(r.output, {"Das Infiltrationsmodell kann nur ausgefuehrt werden, wenn",
                                   "exceptions in ModellApplication::init() caught!"}));
}

TEST_F(Driver, SubmodelIntervalShorterThanTimeOffsetIsFatal) {
    // An offset of 90 minutes exceeds the 60-minute step that the message reports for
    // RegionalSuperposition. The search text includes the start of the remark, since a bare 0
    // would match elsewhere first.
    Control().Replace("0     # minutes from the hour stamp", "90    # minutes from the hour stamp").Save();
    const RunResult r = Run();
    EXPECT_EQ(r.exitCode, 63);
    EXPECT_TRUE(InOrder(r.output, {"the time step 60 minutes as given in the section for the module "
                                   "RegionalSuperposition",
                                   "exceptions in ModellApplication::init() caught!"}));
}

TEST(Example, CatchmentRunsEndToEnd) {
    TempDir dir;
    // The run writes its results beside its inputs, so it works on a copy and leaves the example
    // folder as it was.
    std::filesystem::copy(KORVA_EXAMPLES, dir.path(), std::filesystem::copy_options::recursive);
    const RunResult r = RunKorva(dir.path(), {"jacksboro.ctl", "-diagfile:example_diag.xml"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(Contains(r.output, "exitcode 0"));
    EXPECT_TRUE(FileExists(dir / "jacksboro.ctl_0.$$$"));
    EXPECT_TRUE(Contains(ReadFile(dir / "example_diag.xml"), "ranking zones from zones.asc"));
    // Potential evapotranspiration: one row of daily sums per day, a winter's
    // few tenths of a millimetre up to a few millimetres, rising towards spring.
    const auto lines = ReadLines(dir / "etp.stat");
    // Three leading lines, skipped by the loop's start at 3, and one row for each of 90 days make
    // 93 lines.
    ASSERT_EQ(lines.size(), 3u + 90u);
    double january = 0, march = 0;
    for (std::size_t k = 3; k < lines.size(); ++k) {
        std::istringstream in(lines[k]);
        int year = 0, month = 0, day = 0, hour = 0;
        in >> year >> month >> day >> hour;
        // A daily sum is stamped with the end of its day, written as hour 24 and not as hour 0 of
        // the next day.
        EXPECT_EQ(hour, 24) << lines[k];
        std::vector<double> sums;
        for (double v; in >> v;) sums.push_back(v);
        ASSERT_EQ(sums.size(), 8u) << lines[k];  // 7 sub-basins and the catchment
        for (const double v : sums) {
            EXPECT_GT(v, 0.0) << lines[k];
            EXPECT_LT(v, 5.0) << lines[k];
        }
        // The last column is the catchment. Adding a 31st of each row gives the monthly mean
        // directly: 31 rows of 0.62 add up to 0.62. January and March both have 31 days, so the
        // same divisor serves both; February's rows are only checked for their range.
        if (month == 1) january += sums.back() / 31;
        if (month == 3) march += sums.back() / 31;
    }
    EXPECT_GT(march, january);
}

}  // namespace

namespace {

// A grid file's values in row order (the six header lines skipped).
std::vector<double> GridValues(const std::string& path) {
    std::vector<double> values;
    std::istringstream in(ReadFile(path));
    std::string word;
    double number = 0;
    // Each header line is a name and a number, so six pairs bring the stream to the first cell.
    for (int i = 0; i < 6; ++i) in >> word >> number;
    while (in >> number) values.push_back(number);
    return values;
}

TEST_F(Driver, MadeStandardGridIsWrittenAtTheEndOfTheRun) {
    // No five.asc is supplied; the entry asks for a grid made from its default value 5. The
    // section's count has to rise from 0 to 1 along with the added entry line.
    Control()
        .Replace("[standard_grids]\n0",
                 "[standard_grids]\n1\n"
                 "five.asc five fillcode = 0 readcode = 0 defaultValue = 5 writecode = 3 outname = five_out.asc")
        .Replace("0     # minutes from the hour stamp of the data to the end of a step",
                 "0     # minutes from the hour stamp of the data to the end of a step\nWriteAsciiGrids = 1")
        .Save();
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::vector<double> zones = GridValues(dir / "zones.asc");
    const std::vector<double> five = GridValues(dir / "five_out.asc");
    // The sizes are compared first because the loop below uses one index for both grids.
    ASSERT_EQ(five.size(), zones.size());
    // Cells inside the zone grid hold the default 5, those outside keep -9999. ASSERT ends the
    // test at the first wrong cell instead of reporting each one.
    for (std::size_t i = 0; i < zones.size(); ++i) ASSERT_EQ(five[i], zones[i] == -9999 ? -9999 : 5) << i;
    // The result is written under its outname only; the name the entry begins with does not appear
    // as a file.
    EXPECT_FALSE(FileExists(dir / "five.asc"));
}

}  // namespace
