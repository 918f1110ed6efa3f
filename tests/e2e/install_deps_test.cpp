// The install script of the README's commands, where it cannot install:
// not root and no sudo on the PATH.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "e2e_support.h"

using namespace e2e;

namespace {

struct Shell {
    int exitCode = -1;
    std::string output;
};

Shell RunShell(const std::string& command) {
    Shell result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, n);
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST(InstallDeps, WithoutRootAndSudoNamesWhatToInstallInOneLine) {
    TempDir dir;
    // A PATH that holds `id` and nothing else: no sudo, no apt-get, and none
    // of the build tools, so the script finds them missing.
    const std::string bin = dir / "bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    ASSERT_EQ(symlink("/usr/bin/id", (bin + "/id").c_str()), 0);
    const std::string script = dir / "install-deps.sh";
    WriteFile(script, ReadFile(std::string(KORVA_SOURCE_DIR) + "/scripts/install-deps.sh"));
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    std::string user;
    if (geteuid() == 0) {
        // As root the script would install; run it as nobody.
        if (RunShell("command -v setpriv").exitCode != 0) GTEST_SKIP() << "no setpriv to leave root";
        user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    const Shell shell = RunShell(user + "env -i PATH=" + bin + " /bin/bash " + script + " --example");
    EXPECT_EQ(shell.exitCode, 1) << shell.output;
    EXPECT_EQ(shell.output,
              "install-deps.sh: neither root nor sudo here; as root, run: apt-get install cmake g++ ninja-build "
              "gnuplot-nox\n");
}

}  // namespace
