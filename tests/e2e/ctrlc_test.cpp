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

std::string WithResultGridInto(std::string control, const std::string& grid) {
    const std::string grids = "[standard_grids]\n0";
    control.replace(control.find(grids), grids.size(),
                    "[standard_grids]\n1\nfive.asc five fillcode = 0 readcode = 0 defaultValue = 5 writecode = 1 "
                    "outname = " + grid);
    const std::string offset = "0     # minutes from the hour stamp of the data to the end of a step\n";
    control.replace(control.find(offset), offset.size(), offset + "WriteAsciiGrids = 1\n");
    return control;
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
        pid, status,
        [&] { return BlockedCall(pid).rfind("257 ", 0) == 0 && WaitChannel(pid) == "wait_for_partner"; },
        [&] { Drain(console[0], output); }))
        << "status " << status << "\n" << output;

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
    const bool blocked = WaitUntil(pid, status, [&] { return BlockedCall(pid) == "1 0x1"; }, [] {});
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

}  // namespace
