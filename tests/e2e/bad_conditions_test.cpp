// Bad conditions of a run's environment on the real binary: outputs that
// cannot be written, names that the log cannot echo as they are, a second
// run into the same output folder. Each ends with its FATAL entry and code
// (never 0), and nothing looks like a complete run.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "e2e_support.h"

using namespace e2e;

namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The files of a folder whose names begin with `name`: the copy and any
// copy being written beside it.
std::vector<std::string> CopiesOf(const std::string& folder, const std::string& name) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string file = entry.path().filename().string();
        if (file.rfind(name, 0) == 0) found.push_back(file);
    }
    return found;
}

const std::string kDescription =
    "TG 2 (AE=0.09, AG=1)\n OL 1 (km=1, kf=10, Bm=5, Bf=50, hb=100, Mm=25, Mf=15, I=0.001, L=400, A=0.05)\n";
const std::string kReservoirRule = "\n[abstraction_rule_reservoir_1]\n2\n0 0\n2000 2\n\n";

// The routed case with a reservoir and an external abstraction, each with
// its table.
void RoutedWithTables(const std::string& dir, const std::string& reservoirTable) {
    CopyCase("routed", dir);
    const std::string items = " SP 1 (file = " + reservoirTable +
                              ", V0 = 500, C0 = 0 0 0 0 0 0 0 0 0)\n AL 1 (=extern abstraction_1.txt 0.2 0.5 0.3 mm)\n";
    WriteFile(dir + "/run.ctl",
              Replaced(ReadFile(dir + "/run.ctl"), kDescription, kDescription + items) + kReservoirRule);
}

// A run that failed: its code in full in the log, no end of the simulation,
// and the failure as a FATAL entry of the diagnostics file.
void ExpectFailedRun(const RunResult& r, const std::string& diag, int code, const std::string& fileText) {
    EXPECT_EQ(r.exitCode, code % 256) << r.output;
    EXPECT_TRUE(Contains(r.output, "Program aborted with exit code " + std::to_string(code))) << r.output;
    EXPECT_FALSE(Contains(r.output, "end of simulation reached successfully!")) << r.output;
    EXPECT_TRUE(Contains(diag, "<line level=\"0\" description= \"" + fileText + "\"/>")) << diag;
}

TEST(BadConditions, OutputsThatCannotBeWrittenEndTheRun) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    struct Case {
        const char* what;
        std::string full;  // the output that lies on a full disk
        std::string message;
    };
    const std::string rights = " (check user rights or disk space)";
    const std::vector<Case> cases = {
        {"reservoir table", "res1.txt", "error writing res1.txt for reservoir 1" + rights},
        {"abstraction table", "abstraction_1.txt", "error writing abstraction_1.txt for abstraction 1" + rights},
        {"water level-discharge table", "wq_table.001", "error writing file wq_table.001" + rights},
    };
    for (const Case& c : cases) {
        TempDir dir;
        RoutedWithTables(dir.path(), "res1.txt");
        fs::create_symlink("/dev/full", dir / c.full);
        const RunResult r = RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
        SCOPED_TRACE(c.what);
        ExpectFailedRun(r, ReadFile(dir / "diag.xml"), 37, c.message);
        // Set-up ended: no row of the routed discharge; the folder is free again.
        EXPECT_LE(ReadLines(dir / "qstat.txt").size(), 3u);
        EXPECT_FALSE(FileExists(dir / "korva.lock"));
    }
}

TEST(BadConditions, NamesWithControlAndLatin1BytesKeepTheLogWellFormed) {
    // A table name in Latin-1 with a control byte, in a folder that does not
    // exist. The console shows the name as it is; the diagnostics file,
    // which must stay UTF-8 XML, shows U+FFFD for the Latin-1 byte and \x01
    // for the control byte (RunKorva checks that it is well-formed).
    TempDir dir;
    RoutedWithTables(dir.path(), "nodir/r\xE9s\x01.txt");
    const RunResult r = RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
    EXPECT_TRUE(Contains(r.output, "error opening nodir/r\xE9s\x01.txt for reservoir 1\n")) << r.output;
    ExpectFailedRun(r, ReadFile(dir / "diag.xml"), 37, "error opening nodir/r\xEF\xBF\xBDs\\x01.txt for reservoir 1");
}

TEST(BadConditions, OutputFolderHeldByARunningProcessEndsTheRunAtSetUp) {
    TempDir dir;
    CopyCase("minimal", dir.path());
    // A process that holds the lock of the folder, as a run in progress does.
    const int held = open((dir / "korva.lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(write(held, "4242\n", 5), 5);
    // The preprocessed copy that the running process reads.
    const std::string itsCopy = "[output_interval]\nthe copy of the run in progress\n";
    WriteFile(dir / "run.ctl_0.$$$", itsCopy);
    const RunResult r = RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
    const std::string message =
        "another run writes into the same output folder: the lock file korva.lock is held "
        "by process 4242 (give each run its own DefaultOutputDirectory)";
    ExpectFailedRun(r, ReadFile(dir / "diag.xml"), 13, message);
    // Refused before any output: no derived grid, the lock as it was.
    EXPECT_FALSE(FileExists(dir / "zones.$csx"));
    EXPECT_EQ(ReadFile(dir / "korva.lock"), "4242\n");
    EXPECT_EQ(ReadFile(dir / "run.ctl_0.$$$"), itsCopy) << "the copy of the running process stays";
    EXPECT_EQ(CopiesOf(dir.path(), "run.ctl_0.$$$"), std::vector<std::string>{"run.ctl_0.$$$"})
        << "the refused run leaves no copy of its own";
    close(held);

    // Once the process is gone its file blocks nothing; the run removes it.
    const RunResult again = RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_TRUE(FileExists(dir / "zones.$csx"));
    EXPECT_FALSE(FileExists(dir / "korva.lock"));
    EXPECT_NE(ReadFile(dir / "run.ctl_0.$$$"), itsCopy) << "a run that holds the folder writes its copy";
    EXPECT_EQ(CopiesOf(dir.path(), "run.ctl_0.$$$"), std::vector<std::string>{"run.ctl_0.$$$"});
}

// DefaultOutputDirectory in the "routed" case, with the folder out/ and
// the file plain.txt in the working directory.
TEST(BadConditions, OutputDirectoryIsCheckedAtSetUp) {
    const std::string warning =
        "DefaultOutputDirectory out in [output_interval] is a folder, but without a closing slash it is put in "
        "front of every output name as it stands: the outputs go to names beginning with out beside the folder, "
        "not into it (write out/ for the folder)";
    const auto missing = [](const std::string& folder, const std::string& directory) {
        return "the output folder " + folder + " of DefaultOutputDirectory " + directory +
               " in [output_interval] does not exist or is no folder: no output of the run could be written";
    };
    struct Case {
        const char* what;
        std::string directory;
        int code;
        std::string entry;  // FATAL with a code, else a WARNING or none
        std::string table;  // where the routed discharge goes
    };
    const std::vector<Case> cases = {
        {"the folder", "out/", 0, "", "out/qstat.txt"},
        {"a folder without its '/': a prefix, with a warning", "out", 0, warning, "outqstat.txt"},
        {"a prefix in the working directory", "run1_", 0, "", "run1_qstat.txt"},
        {"a prefix in a folder", "out/run1_", 0, "", "out/run1_qstat.txt"},
        {"a folder that does not exist", "missing/", 15, missing("missing", "missing/"), ""},
        {"a prefix in a folder that does not exist", "missing/run1_", 15, missing("missing", "missing/run1_"), ""},
        {"a file, no folder", "plain.txt/", 15, missing("plain.txt", "plain.txt/"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        CopyCase("routed", dir.path());
        fs::create_directory(dir / "out");
        WriteFile(dir / "plain.txt", "x\n");
        const std::string offset = "0     # minutes from the hour stamp of the data to the end of a step\n";
        WriteFile(dir / "run.ctl", Replaced(ReadFile(dir / "run.ctl"), offset,
                                            offset + "DefaultOutputDirectory = " + c.directory + "\n"));
        const RunResult r = RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
        const std::string diag = ReadFile(dir / "diag.xml");
        if (c.code != 0) {
            ExpectFailedRun(r, diag, c.code, c.entry);
            // One entry says it, before any step and before any other output.
            EXPECT_FALSE(Contains(diag, "<line level=\"2\"")) << diag;
            EXPECT_FALSE(Contains(r.output, "routing_model 1.1.2005 0. h")) << r.output;
            EXPECT_FALSE(FileExists(dir / "qstat.txt"));
            EXPECT_FALSE(FileExists(dir / "run.ctl_0.$$$"));
            continue;
        }
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(ReadLines(dir / c.table).size(), 3u + 6u) << c.table;
        if (c.entry.empty()) {
            EXPECT_FALSE(Contains(diag, "DefaultOutputDirectory")) << diag;
        } else {
            EXPECT_TRUE(Contains(diag, "<line level=\"2\" description= \"" + c.entry + "\"/>")) << diag;
            EXPECT_FALSE(FileExists(dir / "out/qstat.txt"));
        }
    }
}

// Two runs of the binary into one output folder at once: the first one is
// held inside its step (its result grid goes into a named pipe that the
// test reads only later), the second one starts meanwhile.
class TwoRuns : public ::testing::Test {
protected:
    void SetUp() override {
        CopyCase("minimal", dir.path());
        const std::string control = Replaced(WithResultGridInto(ReadFile(dir / "run.ctl"), "five_pipe.asc"),
                                             "WriteAsciiGrids = 1\n",
                                             "WriteAsciiGrids = 1\nDefaultOutputDirectory = out/\n");
        WriteFile(dir / "first.ctl", control);
        WriteFile(dir / "second.ctl", Replaced(control, "outname = five_pipe.asc", "outname = five.asc"));
        fs::create_directory(dir / "out");
        ASSERT_EQ(mkfifo(pipePath().c_str(), 0600), 0);
    }

    std::string pipePath() const { return dir / "out/five_pipe.asc"; }
    std::string lock() const { return dir / "out/korva.lock"; }

    // Starts korva in the folder with its console in `console`.
    pid_t Start(const std::vector<std::string>& arguments, const std::string& console) {
        const pid_t pid = fork();
        if (pid != 0) return pid;
        if (chdir(dir.path().c_str()) != 0) _exit(126);
        const int quiet = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int none = open("/dev/null", O_RDONLY);
        if (quiet < 0 || none < 0) _exit(126);
        dup2(none, STDIN_FILENO);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        std::string binary = KORVA_BINARY;
        std::vector<std::string> args = {binary};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }

    // Starts the first run and returns once it holds the lock (its file
    // names it right after the lock is taken, long before the grid of the
    // step); -1 when it never does.
    pid_t StartFirst(const std::vector<std::string>& arguments) {
        first = Start(arguments, "first.out");
        if (first < 0) return -1;
        const std::string holder = std::to_string(first) + "\n";
        int status = 0;
        for (int polls = 0; polls < 60000; ++polls) {
            if (waitpid(first, &status, WNOHANG) == first) return -1;
            if (ReadFile(lock()) == holder) return first;
            usleep(1000);
        }
        kill(first, SIGKILL);
        waitpid(first, &status, 0);
        return -1;
    }

    // Lets the first run go on (its grid is read) and waits for its end.
    int FinishFirst() {
        {
            std::ifstream grid(pipePath());
            std::ostringstream cells;
            cells << grid.rdbuf();
            EXPECT_EQ(cells.str().rfind("ncols", 0), 0u);
        }
        int status = 0;
        if (waitpid(first, &status, 0) != first || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

    std::string Refusal() const {
        return "another run writes into the same output folder: the lock file out/korva.lock is held by process " +
               std::to_string(first) + " (give each run its own DefaultOutputDirectory)";
    }

    TempDir dir;
    pid_t first = -1;
};

TEST_F(TwoRuns, SecondRunIntoTheSameFolderIsRefusedWhileTheFirstRuns) {
    ASSERT_GT(StartFirst({"first.ctl", "-diagfile:first.xml"}), 0) << ReadFile(dir / "first.out");
    const RunResult second = RunKorva(dir.path(), {"second.ctl", "-diagfile:second.xml"});
    ExpectFailedRun(second, ReadFile(dir / "second.xml"), 13, Refusal());
    EXPECT_FALSE(FileExists(dir / "out/five.asc"));

    // The first run goes on: it ends normally and frees the folder.
    EXPECT_EQ(FinishFirst(), 0) << ReadFile(dir / "first.out");
    EXPECT_FALSE(FileExists(lock()));
    EXPECT_EQ(DiagnosticsProblem(ReadFile(dir / "first.xml")), "");
}

TEST_F(TwoRuns, RefusedRunOfTheSameControlFileLeavesTheCopyOfTheFirst) {
    ASSERT_GT(StartFirst({"first.ctl", "-diagfile:first.xml"}), 0) << ReadFile(dir / "first.out");
    const std::string copy = ReadFile(dir / "first.ctl_0.$$$");
    ASSERT_TRUE(Contains(copy, "outname = five_pipe.asc")) << copy;
    // The user changes the control file and starts it again.
    WriteFile(dir / "first.ctl", Replaced(ReadFile(dir / "first.ctl"), "five_pipe.asc", "five.asc"));
    const RunResult second = RunKorva(dir.path(), {"first.ctl", "-diagfile:second.xml"});
    ExpectFailedRun(second, ReadFile(dir / "second.xml"), 13, Refusal());
    EXPECT_EQ(ReadFile(dir / "first.ctl_0.$$$"), copy) << "the first run's copy documents the first run";
    EXPECT_EQ(CopiesOf(dir.path(), "first.ctl_0.$$$"), std::vector<std::string>{"first.ctl_0.$$$"});

    EXPECT_EQ(FinishFirst(), 0) << ReadFile(dir / "first.out");
    EXPECT_EQ(ReadFile(dir / "first.ctl_0.$$$"), copy);
}

TEST_F(TwoRuns, RefusedRunLeavesTheDiagnosticsFileOfTheFirstAsItWas) {
    // Both runs write the default diagnostics file of the working directory.
    ASSERT_GT(StartFirst({"first.ctl"}), 0) << ReadFile(dir / "first.out");
    const std::string before = ReadFile(dir / "Korva_Diag.xml");
    ASSERT_EQ(before.rfind("<?xml", 0), 0u) << before;

    // Not through RunKorva: the file it would check is the first run's, still open.
    const pid_t second = Start({"second.ctl"}, "second.out");
    ASSERT_GT(second, 0);
    int status = 0;
    ASSERT_EQ(waitpid(second, &status, 0), second);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 13);
    const std::string console = ReadFile(dir / "second.out");
    EXPECT_TRUE(Contains(console,
                         "WARNING: the diagnostics file Korva_Diag.xml is written by another run; the "
                         "entries of this run reach the console only\n"))
        << console;
    EXPECT_TRUE(Contains(console, Refusal())) << console;
    EXPECT_TRUE(Contains(console, "Program aborted with exit code 13")) << console;

    EXPECT_EQ(FinishFirst(), 0) << ReadFile(dir / "first.out");
    // The first run's file only grew from what it held when the second one
    // started: its first entries are all there, none of the second's.
    const std::string after = ReadFile(dir / "Korva_Diag.xml");
    EXPECT_EQ(after.rfind(before, 0), 0u) << after;
    EXPECT_EQ(after.find('\0'), std::string::npos);
    EXPECT_EQ(DiagnosticsProblem(after), "");
    EXPECT_TRUE(Contains(after, "compiling symbols in control file first.ctl")) << after;
    EXPECT_FALSE(Contains(after, "second.ctl")) << after;
    EXPECT_FALSE(Contains(after, "Program aborted")) << after;

    // Once the first run has ended, the file is free for the next run.
    const RunResult next = RunKorva(dir.path(), {"second.ctl"});
    EXPECT_EQ(next.exitCode, 0) << next.output;
    EXPECT_TRUE(Contains(ReadFile(dir / "Korva_Diag.xml"), "compiling symbols in control file second.ctl"));
}

TEST(BadConditions, WellFormedCheckOfTheDiagnosticsFile) {
    const std::string head =
        "<?xml version='1.0' encoding='UTF-8'?>\n<Diag version=\"1.2\" xmlns=\"x\" \nxmlns:xsi=\"y\" \n"
        "xsi:schemaLocation=\"x z\">\n";
    const auto file = [&](const std::string& description) {
        return head + "\t<line level=\"0\" description= \"" + description + "\"/>\n</Diag>\n";
    };
    EXPECT_EQ(DiagnosticsProblem(file("a &amp; &lt;b&gt; caf\xC3\xA9 \xF0\x9F\x8C\x8A\t&#13;\\x01")), "");
    for (const std::string bad :
         {"caf\xE9", "a\x01", "a\rb", "a & b", "a < b", "a \" b", "\xC0\xAF", "\xED\xA0\x80", "\xEF\xBF\xBE"})
        EXPECT_NE(DiagnosticsProblem(file(bad)), "") << bad;
    EXPECT_NE(DiagnosticsProblem(head + "\t<line level=\"0\" description= \"cut"), "");
    EXPECT_NE(DiagnosticsProblem(file("ok") + "\t<line level=\"3\" description= \"more\"/>\n"), "");
}

}  // namespace
