// A Ctrl-C (SIGINT) reaches the run in progress of the real binary.
//
// The run is brought to a known point without timing: its one result grid
// is written into a named pipe, which holds the writer until the test reads
// it, and the test fills the pipe of the console first, so that the run's
// next console entry (the first of its tear-down, when the Ctrl-C handler is
// armed again) blocks. The test waits for that blocked write, sends SIGINT
// and then reads the console.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "e2e_support.h"

using namespace e2e;

namespace {

// The number of the system call the process is blocked in, with its first
// argument ("1 0x1" is a write to the standard output); empty when running.
std::string BlockedCall(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    std::string number, first;
    if (!(in >> number >> first) || number == "running") return "";
    return number + " " + first;
}

// Where in the kernel the process waits ("wait_for_partner": opening a
// named pipe that nobody opened from the other side).
std::string WaitChannel(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/wchan");
    std::string channel;
    in >> channel;
    return channel;
}

bool Exited(pid_t pid, int& status) { return waitpid(pid, &status, WNOHANG) == pid; }

// Polls until `reached` holds for the running process, doing `meanwhile` at
// every poll. False when the process ended first, or (as a guard against a
// hang, not as a measure) after a minute of polls; the process is then
// ended.
template <class Reached, class Meanwhile>
bool WaitUntil(pid_t pid, int& status, Reached reached, Meanwhile meanwhile) {
    for (int polls = 0; polls < 60000; ++polls) {
        if (Exited(pid, status)) return false;
        if (reached()) return true;
        meanwhile();
        usleep(1000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
}

void Drain(int fd, std::string& into) {
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) into.append(buffer, static_cast<std::size_t>(n));
}

TEST(CtrlC, SignalDuringARunIsRecordedByTheRunAndTheNextControlFileRuns) {
    {
        std::ifstream probe("/proc/self/syscall");
        std::string word;
        std::ifstream channel("/proc/self/wchan");
        if (!(probe >> word) || !channel) GTEST_SKIP() << "no /proc/<pid>/syscall or wchan on this system";
    }
    TempDir dir;
    CopyCase("minimal", dir.path());
    const std::string plain = ReadFile(dir / "run.ctl");
    WriteFile(dir / "first.ctl", WithResultGridInto(plain, "five_pipe.asc"));
    WriteFile(dir / "second.ctl", plain);
    ASSERT_EQ(mkfifo((dir / "five_pipe.asc").c_str(), 0600), 0);

    int console[2];
    ASSERT_EQ(pipe(console), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(126);
        const int in = open("/dev/null", O_RDONLY);
        if (in < 0) _exit(126);
        dup2(in, STDIN_FILENO);
        dup2(console[1], STDOUT_FILENO);
        dup2(console[1], STDERR_FILENO);
        close(console[0]);
        setenv("ASAN_OPTIONS", "detect_leaks=1", 1);
        std::string binary = KORVA_BINARY;
        std::vector<std::string> args = {binary, "first.ctl", "second.ctl", "-diagfile:diag.xml"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    // The run's standard output must keep blocking: the test fills the pipe
    // through an opening of its own.
    fcntl(console[0], F_SETFL, O_NONBLOCK);
    const int filling = open(("/proc/self/fd/" + std::to_string(console[1])).c_str(), O_WRONLY | O_NONBLOCK);
    close(console[1]);
    if (filling < 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        FAIL() << "cannot open the console pipe for filling";
    }
    std::string output;
    int status = 0;

    // 1. The run waits to open the grid's pipe (openat, 257), while the
    //    writer ignores SIGINT.
    ASSERT_TRUE(WaitUntil(
        pid, status, [&] { return BlockedCall(pid).rfind("257 ", 0) == 0 && WaitChannel(pid) == "wait_for_partner"; },
        [&] { Drain(console[0], output); }))
        << "status " << status << "\n"
        << output;

    // 2. Fill the console pipe, then let the writer finish.
    Drain(console[0], output);
    const std::string filler(4096, '\x01');
    while (write(filling, filler.data(), filler.size()) > 0) {
    }
    // A write of up to 4096 bytes waits for room for all of them: fill the
    // rest byte by byte.
    while (write(filling, filler.data(), 1) > 0) {
    }
    EXPECT_EQ(errno, EAGAIN);
    close(filling);
    {
        std::ifstream grid(dir / "five_pipe.asc");
        std::ostringstream cells;
        cells << grid.rdbuf();
        EXPECT_EQ(cells.str().rfind("ncols", 0), 0u);
    }

    // 3. The first console entry after the grid blocks; the handler is armed.
    const bool blocked = WaitUntil(
        pid, status, [&] { return BlockedCall(pid) == "1 0x1"; }, [] {});
    if (blocked) {
        EXPECT_EQ(kill(pid, SIGINT), 0);
    }

    fcntl(console[0], F_SETFL, 0);
    Drain(console[0], output);
    close(console[0]);
    if (blocked) {
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
    }
    ASSERT_TRUE(blocked) << "status " << status << "\n" << output;

    std::string text;
    for (char c : output)
        if (c != '\x01') text += c;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << text;
    EXPECT_EQ(WEXITSTATUS(status), 0) << text;
    // The run took the request (without a further pass there is no menu) and
    // was torn down; then the second control file ran.
    const std::size_t pressed = text.find("\nCntr-C pressed! please wait...\n\n");
    ASSERT_NE(pressed, std::string::npos) << text;
    const std::size_t firstEnd = text.find("end of simulation reached successfully!");
    const std::size_t secondStart = text.find("compiling symbols in control file second.ctl");
    ASSERT_NE(firstEnd, std::string::npos) << text;
    ASSERT_NE(secondStart, std::string::npos) << text;
    EXPECT_LT(firstEnd, secondStart);
    EXPECT_NE(text.find("end of simulation reached successfully!", secondStart), std::string::npos) << text;
    EXPECT_NE(text.find("exitcode 0"), std::string::npos) << text;
}

// Replaces the first occurrence; fails the test when there is none.
// The last line of a grid text (its one cell value, for a one-cell grid).
std::string LastLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const std::size_t at = text.find_last_of('\n');
    return at == std::string::npos ? text : text.substr(at + 1);
}

// Starts korva in `dir` with standard input from the file `input` and both
// output streams into `console`.
pid_t StartKorva(const std::string& dir, const std::string& input, int console,
                 const std::vector<std::string>& arguments) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int in = open(input.c_str(), O_RDONLY);
    if (in < 0) _exit(126);
    dup2(in, STDIN_FILENO);
    dup2(console, STDOUT_FILENO);
    dup2(console, STDERR_FILENO);
    setenv("ASAN_OPTIONS", "detect_leaks=1", 1);
    std::string binary = KORVA_BINARY;
    std::vector<std::string> args = {binary};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
}

// A run of the "interp" case over four hourly records (hours 0 to 3 of
// 1.1.2000, station values 1 higher at each) writes its one-cell result
// grid every step into a named pipe. The test holds the first grid, fills
// the console, lets the grid go and sends SIGINT while the next console
// entry, the step message of the second pass, is blocked: the request is
// recorded during the second pass, so the menu comes at the start of the
// third and is answered with "1" from standard input. The third pass is
// then the last one: grids and statistics of hours 0, 1 and 2, none of
// hour 3, and the run's exit code 99. Answered with "2", the run ends at
// once with 98: the grids of hours 0 and 1, and the rows of those hours,
// still in the buffer of the statistics table, are never written.
TEST(CtrlC, ChoiceOneEndsTheRunAfterTheCurrentPassWithCode99AndChoiceTwoAtOnce) {
    {
        std::ifstream probe("/proc/self/syscall");
        std::string word;
        std::ifstream channel("/proc/self/wchan");
        if (!(probe >> word) || !channel) GTEST_SKIP() << "no /proc/<pid>/syscall or wchan on this system";
    }
    struct Case {
        std::vector<std::string> controlFiles;
        int exitCode;
        std::string answer;
        bool now = false;  // "cancel now without saving buffers"
    };
    // The exit code of the process is that of its last run. A run without
    // an answer (a batch run whose standard input is at its end) is
    // cancelled with next interval, as with "1".
    const std::vector<Case> cases = {{{"first.ctl"}, 99, "1\n"},
                                     {{"first.ctl", "second.ctl"}, 0, "1\n"},
                                     {{"first.ctl"}, 99, ""},
                                     {{"first.ctl", "second.ctl"}, 98, "2\n", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE((c.controlFiles.size() == 1 ? "one control file" : "two control files") +
                     std::string(c.answer.empty() ? ", no answer" : ", answer " + c.answer));
        TempDir dir;
        CopyCase("interp", dir.path());
        WriteFile(dir / "stations.dat", ReadFile(dir / "stations.dat") + "2000 1 1 3  13    23\n");
        const std::string fourHours = Replaced(ReadFile(dir / "run.ctl"), "2     # end hour", "3     # end hour");
        std::string first = Replaced(fourHours, "temperature.asc      # result grid", "temperature_pipe.asc");
        first = Replaced(first, "0                    # write code", "1");
        const std::string offset = "0     # minutes from the hour stamp of the data to the end of a step\n";
        first = Replaced(first, offset, offset + "WriteAsciiGrids = 1\n");
        WriteFile(dir / "first.ctl", first);
        WriteFile(dir / "second.ctl", Replaced(fourHours, "temperature.sta 2001", "second.sta 2001"));
        WriteFile(dir / "answer.txt", c.answer);
        const std::string gridPipe = dir / "temperature_pipe.asc";
        ASSERT_EQ(mkfifo(gridPipe.c_str(), 0600), 0);

        int console[2];
        ASSERT_EQ(pipe(console), 0);
        std::vector<std::string> arguments = c.controlFiles;
        arguments.push_back("-diagfile:diag.xml");
        const pid_t pid = StartKorva(dir.path(), dir / "answer.txt", console[1], arguments);
        ASSERT_GE(pid, 0);
        fcntl(console[0], F_SETFL, O_NONBLOCK);
        const int filling = open(("/proc/self/fd/" + std::to_string(console[1])).c_str(), O_WRONLY | O_NONBLOCK);
        close(console[1]);
        if (filling < 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            FAIL() << "cannot open the console pipe for filling";
        }
        std::string output;
        int status = 0;
        const auto waitsForGridReader = [&] {
            return BlockedCall(pid).rfind("257 ", 0) == 0 && WaitChannel(pid) == "wait_for_partner";
        };

        // 1. The first grid waits for its reader.
        ASSERT_TRUE(WaitUntil(pid, status, waitsForGridReader, [&] { Drain(console[0], output); }))
            << "status " << status << "\n"
            << output;

        // 2. Fill the console, then take the first grid.
        Drain(console[0], output);
        const std::string filler(4096, '\x01');
        while (write(filling, filler.data(), filler.size()) > 0) {
        }
        while (write(filling, filler.data(), 1) > 0) {
        }
        EXPECT_EQ(errno, EAGAIN);
        close(filling);
        std::vector<std::string> grids;
        {
            std::ifstream grid(gridPipe);
            std::ostringstream cells;
            cells << grid.rdbuf();
            grids.push_back(cells.str());
        }

        // 3. The next console entry blocks with the handler armed: Ctrl-C.
        const bool blocked = WaitUntil(
            pid, status, [&] { return BlockedCall(pid) == "1 0x1"; }, [] {});
        if (blocked) {
            EXPECT_EQ(kill(pid, SIGINT), 0);
        }

        // 4. Take the console and every further grid until the process ends.
        //    The pipe stays open for reading, so later grids follow one
        //    another in it; each begins with its header.
        const int reader = open(gridPipe.c_str(), O_RDONLY | O_NONBLOCK);
        EXPECT_GE(reader, 0);
        std::string later;
        bool ended = !blocked;
        for (int polls = 0; !ended && polls < 120000; ++polls) {
            ended = Exited(pid, status);
            Drain(console[0], output);
            if (reader >= 0) Drain(reader, later);
            if (!ended) usleep(1000);
        }
        if (reader >= 0) close(reader);
        for (std::size_t at = later.find("ncols"); at != std::string::npos;) {
            const std::size_t next = later.find("ncols", at + 1);
            grids.push_back(later.substr(at, next == std::string::npos ? std::string::npos : next - at));
            at = next;
        }
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        fcntl(console[0], F_SETFL, 0);
        Drain(console[0], output);
        close(console[0]);
        ASSERT_TRUE(blocked) << "status " << status << "\n" << output;
        ASSERT_TRUE(ended) << output;

        std::string text;
        for (char ch : output)
            if (ch != '\x01') text += ch;
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << text;
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << text;
        if (c.now) {
            // The menu at the start of the third pass ends the process; the
            // second control file is never read.
            EXPECT_NE(text.find("program manually killed by pressing Ctrl-C and selecting 2!"), std::string::npos)
                << text;
            EXPECT_NE(text.find("Program aborted with exit code 98"), std::string::npos) << text;
            EXPECT_EQ(text.find("         temperature 1.1.2000 2. h \n"), std::string::npos) << text;
            EXPECT_EQ(text.find("compiling symbols in control file second.ctl"), std::string::npos) << text;
            std::vector<std::string> values;
            for (const std::string& g : grids) values.push_back(LastLine(g));
            EXPECT_EQ(values, (std::vector<std::string>{"13.6", "14.6"})) << text;
            EXPECT_EQ(ReadLines(dir / "temperature.sta").size(), 3u) << ReadFile(dir / "temperature.sta");
            EXPECT_FALSE(FileExists(dir / "korva.lock")) << "the lock of the output folder is removed";
            continue;
        }
        EXPECT_NE(text.find("exitcode " + std::to_string(c.exitCode) + "\n"), std::string::npos) << text;

        // The request, the menu at the start of the third pass (without its
        // level prefix: a console-only entry), then that pass and the end.
        const std::size_t pressed = text.find("\nCntr-C pressed! please wait...\n\n");
        ASSERT_NE(pressed, std::string::npos) << text;
        const std::string menu =
            "\nCtrl-C: cancel the model? \n0 = no (continue)\n1 = cancel with next interval (writing all grids and "
            "buffers)\n2 = cancel now without saving buffers!\n3 = flush buffers and go on with simulation\n\n"
            "choose one of the above options: \n";
        const std::size_t shown = text.find(menu);
        ASSERT_NE(shown, std::string::npos) << text;
        EXPECT_EQ(text.find("Ctrl-C: cancel the model?", shown + menu.size()), std::string::npos) << "menu shown twice";
        const std::size_t secondPass = text.find("         temperature 1.1.2000 1. h \n");
        const std::size_t thirdPass = text.find("         temperature 1.1.2000 2. h \n");
        const std::size_t firstEnd = text.find("end of simulation reached successfully!");
        ASSERT_NE(secondPass, std::string::npos) << text;
        EXPECT_LT(secondPass, shown) << text;
        EXPECT_LT(pressed, shown) << text;
        EXPECT_LT(shown, thirdPass) << text;
        EXPECT_LT(thirdPass, firstEnd) << text;
        EXPECT_EQ(text.rfind("         temperature 1.1.2000 3. h \n", firstEnd), std::string::npos) << text;
        EXPECT_EQ(ReadFile(dir / "diag.xml").find("cancel the model"), std::string::npos);
        EXPECT_FALSE(FileExists(dir / "korva.lock")) << "the lock of the output folder is removed";
        const std::size_t noAnswer =
            text.find("no answer to the Ctrl-C menu (end of the standard input): cancel with next interval\n");
        if (c.answer.empty()) {
            EXPECT_LT(shown, noAnswer) << text;
            EXPECT_LT(noAnswer, thirdPass) << text;
        } else {
            EXPECT_EQ(noAnswer, std::string::npos) << text;
        }

        // 13.6 at hour 0 (inverse distance weighting of 10 and 20, see the
        // interpolation tests), 1 more at each later hour.
        std::vector<std::string> values;
        for (const std::string& g : grids) values.push_back(LastLine(g));
        EXPECT_EQ(values, (std::vector<std::string>{"13.6", "14.6", "15.6"})) << text;
        // The tear-down flushed the statistics of the three passes.
        const std::vector<std::string> rows = ReadLines(dir / "temperature.sta");
        ASSERT_EQ(rows.size(), 6u) << ReadFile(dir / "temperature.sta");
        EXPECT_EQ(rows[3], "2000\t 1\t 1\t 0\t13.600\t13.600");
        EXPECT_EQ(rows[5], "2000\t 1\t 1\t 2\t15.600\t15.600");

        const std::size_t secondStart = text.find("compiling symbols in control file second.ctl");
        if (c.controlFiles.size() == 1) {
            EXPECT_EQ(secondStart, std::string::npos) << text;
            continue;
        }
        // The second run follows the torn-down first one and runs all four
        // hours.
        ASSERT_NE(secondStart, std::string::npos) << text;
        EXPECT_LT(firstEnd, secondStart);
        EXPECT_NE(text.find("         temperature 1.1.2000 3. h \n", secondStart), std::string::npos) << text;
        EXPECT_NE(text.find("end of simulation reached successfully!", secondStart), std::string::npos) << text;
        EXPECT_EQ(ReadLines(dir / "second.sta").size(), 7u);
    }
}

}  // namespace
