// Idle threads of the OpenMP loops spin only a few microseconds before they
// sleep. The runtime's default spins far longer: those threads take the
// processors that other runs and programs of a shared machine need, and a
// run whose threads wait for each other then collapses; threads that sleep
// at once make each of the many short loops of a step wait for the system
// to wake them. A short spin catches the next loop of the same step. The
// runtime reads its environment once, before main, so a process without a
// wait policy or spin count of the user's starts itself again with one.
#include "wait_policy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

bool RestartsWithShortSpins(const char* (*lookup)(const char*)) {
    for (const char* name : {"OMP_WAIT_POLICY", "GOMP_SPINCOUNT", "OMP_PROC_BIND", "OMP_PLACES", "GOMP_CPU_AFFINITY"})
        if (lookup(name) != nullptr) return false;
    // Under valgrind a new start would leave the tool behind.
    const char* preload = lookup("LD_PRELOAD");
    return preload == nullptr || std::strstr(preload, "vgpreload") == nullptr;
}

void StartWithShortSpins(char** argv) {
    if (!RestartsWithShortSpins([](const char* name) -> const char* { return std::getenv(name); })) return;
    if (setenv("GOMP_SPINCOUNT", kDefaultSpinCount, 0) != 0) return;
    // The program's own path, so that the process keeps its name (the name
    // of what is executed; /proc/self/exe would make it "exe"), as long as
    // the path still names this program: one replaced or removed since the
    // start is started through the link.
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    struct stat self {
    }, named{};
    if (length > 0) {
        path[length] = '\0';
        if (stat("/proc/self/exe", &self) == 0 && stat(path, &named) == 0 && self.st_dev == named.st_dev &&
            self.st_ino == named.st_ino)
            execv(path, argv);
    }
    // Returns only when the program cannot be started again; the run then
    // goes on with the runtime's default.
    execv("/proc/self/exe", argv);
}
