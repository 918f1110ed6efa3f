// The lock of a run's output folder: taken, refused while another holds it,
// taken over from a process that is gone, removed at the end.
#include "outputlock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "diaglog.h"
#include "thrown_code.h"

namespace {

namespace fs = std::filesystem;

class Lock : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = (fs::path(::testing::TempDir()) / (std::string("outputlock_") + info->name())).string() + "/";
        fs::remove_all(dir);
        fs::create_directories(dir);
        log = std::make_unique<DiagLog>(console, dir + "diag.xml", 4);
    }
    void TearDown() override {
        log.reset();
        fs::remove_all(dir);
    }
    std::string LockFile() const { return dir + "korva.lock"; }
    std::string Text(const std::string& path) const {
        std::ifstream in(path);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool Logged(const std::string& text) const { return console.str().find(text) != std::string::npos; }
    static std::string Pid(long pid) { return std::to_string(pid); }

    std::string dir;
    std::ostringstream console;
    std::unique_ptr<DiagLog> log;
};

TEST_F(Lock, HeldWhileTheRunLastsAndRemovedAtItsEnd) {
    {
        OutputFolderLock lock(*log, dir);
        EXPECT_TRUE(lock.Held());
        EXPECT_EQ(lock.FileName(), LockFile());
        EXPECT_EQ(Text(LockFile()), Pid(getpid()) + "\n");
        // A second run into the folder, here of the same process, is refused.
        EXPECT_EQ(ThrownCode([&] { OutputFolderLock second(*log, dir); }), 13);
        EXPECT_TRUE(Logged("another run writes into the same output folder: the lock file " + LockFile() +
                           " is held by process " + Pid(getpid()) +
                           " (give each run its own DefaultOutputDirectory)\n"))
            << console.str();
        // The refused run leaves the lock as it is.
        EXPECT_EQ(Text(LockFile()), Pid(getpid()) + "\n");
    }
    EXPECT_FALSE(fs::exists(LockFile()));
    // Then the folder is free again.
    OutputFolderLock next(*log, dir);
    EXPECT_TRUE(next.Held());
}

TEST_F(Lock, NamesTheProcessThatHoldsIt) {
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        std::ostringstream quiet;
        DiagLog childLog(quiet, dir + "child.xml", 4);
        OutputFolderLock lock(childLog, dir);
        char byte = lock.Held() ? 'y' : 'n';
        if (write(ready[1], &byte, 1) != 1) _exit(1);
        if (read(release[0], &byte, 1) != 1) _exit(1);
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'y');
    EXPECT_EQ(ThrownCode([&] { OutputFolderLock second(*log, dir); }), 13);
    EXPECT_TRUE(Logged("the lock file " + LockFile() + " is held by process " + Pid(holder) + " ")) << console.str();
    ASSERT_EQ(write(release[1], "x", 1), 1);
    int status = 0;
    waitpid(holder, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

TEST_F(Lock, FileOfAProcessThatIsGoneBlocksNothing) {
    // The file of a run that was killed: the id of a process that has ended,
    // of a running process that holds no lock, or no number at all.
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    for (const std::string& stale :
         std::vector<std::string>{Pid(gone) + "\n", Pid(getppid()) + "\n", "", "not a number"}) {
        std::ofstream(LockFile()) << stale;
        {
            OutputFolderLock lock(*log, dir);
            EXPECT_TRUE(lock.Held()) << stale;
            EXPECT_EQ(Text(LockFile()), Pid(getpid()) + "\n") << stale;
        }
        EXPECT_FALSE(fs::exists(LockFile()));
    }
    EXPECT_FALSE(Logged("another run")) << console.str();
}

TEST_F(Lock, FolderThatCannotTakeTheFileIsOnlyAWarning) {
    OutputFolderLock lock(*log, dir + "missing/");
    EXPECT_FALSE(lock.Held());
    EXPECT_TRUE(Logged("cannot create the lock file " + dir +
                       "missing/korva.lock (No such file or directory): the "
                       "output folder is not guarded against a second run\n"))
        << console.str();
    EXPECT_NE(Text(dir + "diag.xml").find("<line level=\"2\" description= \"cannot create the lock file"),
              std::string::npos);
}

}  // namespace
