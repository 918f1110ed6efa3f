// The name of a running korva: the start again with the short spin count
// of the idle threads keeps the program's name for ps, pgrep and top, and
// the argument vector as it was given.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "e2e_support.h"

using namespace e2e;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ProcessName, TheStartWithTheShortSpinCountKeepsTheName) {
    TempDir dir;
    CopyCase("minimal", dir.path());
    // The run is held inside its step: its result grid goes into a named
    // pipe that nobody reads.
    WriteFile(dir / "run.ctl", WithResultGridInto(ReadFile(dir / "run.ctl"), "five_pipe.asc"));
    ASSERT_EQ(mkfifo((dir / "five_pipe.asc").c_str(), 0600), 0);

    const std::string binary = KORVA_BINARY;
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(126);
        const int quiet = open("console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int none = open("/dev/null", O_RDONLY);
        if (quiet < 0 || none < 0) _exit(126);
        dup2(none, STDIN_FILENO);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        // As a user starts it: no wait policy of the tests, so that it starts
        // itself again.
        for (const char* name :
             {"OMP_WAIT_POLICY", "GOMP_SPINCOUNT", "OMP_PROC_BIND", "OMP_PLACES", "GOMP_CPU_AFFINITY"})
            unsetenv(name);
        std::string first = "my-korva";
        std::string ctl = "run.ctl";
        char* argv[] = {first.data(), ctl.data(), nullptr};
        execv(binary.c_str(), argv);
        _exit(127);
    }
    ASSERT_GT(pid, 0);

    // Once the lock of its folder names it, the run has started again and
    // is in its set-up or its step.
    const std::string holder = std::to_string(pid) + "\n";
    int status = 0;
    bool running = false;
    for (int polls = 0; polls < 60000 && !running; ++polls) {
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        running = ReadFile(dir / "korva.lock") == holder;
        if (!running) usleep(1000);
    }
    const std::string proc = "/proc/" + std::to_string(pid);
    const std::string comm = ReadFile(proc + "/comm");
    const std::string environment = ReadFile(proc + "/environ");
    const std::string arguments = ReadFile(proc + "/cmdline");
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ASSERT_TRUE(running) << ReadFile(dir / "console.txt");

    EXPECT_TRUE(Contains(std::string(1, '\0') + environment, std::string(1, '\0') + "GOMP_SPINCOUNT=3000"))
        << "the run started itself again";
    EXPECT_EQ(comm, "korva\n");
    EXPECT_EQ(arguments, std::string("my-korva") + '\0' + "run.ctl" + '\0') << "the arguments as given";
}

}  // namespace
