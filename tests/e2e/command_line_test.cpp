// The command line and the diagnostics file, seen from outside.
#include <gtest/gtest.h>

#include "e2e_support.h"

using namespace e2e;

namespace {

// Starts the program with different argument lists, each in its own temporary directory, and
// judges the exit code, the console text and which diagnostics file appears there. Relative file
// names are looked up in that directory.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(CommandLine, NoArgumentGivesUsageAndExitTwo) {
    TempDir dir;
    const RunResult r = RunKorva(dir.path(), {});
    EXPECT_EQ(r.exitCode, 2);
    const std::vector<std::string> lines = ReadLines(dir / "Korva_Diag.xml");
    // Has to stop the test when the file is short, because fixed lines are indexed below.
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[0], "<?xml version='1.0' encoding='UTF-8'?>");
    // rfind with position 0 tests for a prefix; the rest of the line changes with the start time.
    EXPECT_TRUE(lines[4].rfind("\t<line level=\"3\" description= \"Korva start at ", 0) == 0);
    EXPECT_EQ(lines.back(), "</Diag>");
    const std::string file = ReadFile(dir / "Korva_Diag.xml");
    EXPECT_TRUE(Contains(file,
                         "\t<line level=\"0\" description= \";usage: zadizar[o]&lt;32|64&gt; &lt;1st cntrl-file&gt; "
                         "[&lt;2nd cntrl-file&gt; ... [n-th cntrl-file]] [-diagfile:&lt;diagnostics_file&gt; "
                         "[-diaglevel:&lt;FATAL|ERROR|WARNING|INFO|DEBUG&gt;]];\"/>"));
    EXPECT_TRUE(Contains(file, "description= \"Execption 2 caught at top level!\"/>"));
    EXPECT_TRUE(Contains(file, "description= \"Program aborted with exit code 2\"/>"));
    EXPECT_TRUE(Contains(r.output, "Execption 2 caught at top level!"));
    EXPECT_TRUE(Contains(r.output, "Korva (OpenMP)"));
}

TEST(CommandLine, OptionsOnlyRunsNothingAndEndsWithZero) {
    TempDir dir;
    const RunResult r = RunKorva(dir.path(), {"-diaglevel:info", "-diagfile:run.xml"});
    EXPECT_EQ(r.exitCode, 0);
    // An exact count, so one more or one fewer diagnostic line in a run without control files
    // fails here.
    EXPECT_EQ(ReadLines(dir / "run.xml").size(), 7u);
    EXPECT_TRUE(Contains(r.output, "exitcode 0"));
    EXPECT_TRUE(Contains(r.output, "the end."));
    EXPECT_FALSE(FileExists(dir / "Korva_Diag.xml"));
}

TEST(CommandLine, LastDiagFileOptionCounts) {
    TempDir dir;
    const RunResult r = RunKorva(dir.path(), {"-diagfile:a.xml", "-diaglevel:fatal", "-diagfile:b.xml"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(FileExists(dir / "b.xml"));
    // The first name leaves no file behind, so the diagnostics file must not be opened before all
    // options are read.
    EXPECT_FALSE(FileExists(dir / "a.xml"));
}

TEST(CommandLine, UnopenableDiagFileFallsBackToDefault) {
    TempDir dir;
    const RunResult r = RunKorva(dir.path(), {"-diagfile:nodir/x.xml"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(Contains(r.output, "error opening diagnostics output file nodir/x.xml"));
    EXPECT_TRUE(Contains(r.output, "using default name Korva_Diag.xml in actual working directory"));
    EXPECT_TRUE(FileExists(dir / "Korva_Diag.xml"));
}

TEST(CommandLine, UpperCaseOptionIsAControlFile) {
    TempDir dir;
    const RunResult r = RunKorva(dir.path(), {"-DIAGLEVEL:INFO"});
    // Options are matched in lower case only; this argument is taken as the name of a control file
    // that does not exist.
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(Contains(r.output, "-DIAGLEVEL:INFO"));
}

}  // namespace
