// Idle threads of the OpenMP loops sleep by default instead of spinning:
// spinning threads take the processors that other runs and programs of a
// shared machine need, and a run whose threads wait for each other then
// collapses. The runtime reads its environment once, before main, so a
// process without a wait policy of the user's starts itself again with
// one. A wait policy or spin count that the user sets still decides.
#include "wait_policy.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

void StartWithPassiveWaits(char** argv) {
    if (std::getenv("OMP_WAIT_POLICY") != nullptr || std::getenv("GOMP_SPINCOUNT") != nullptr) return;
    // Under valgrind a new start would leave the tool behind.
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload != nullptr && std::strstr(preload, "vgpreload") != nullptr) return;
    if (setenv("OMP_WAIT_POLICY", "PASSIVE", 0) != 0) return;
    // Returns only when the program cannot be started again; the run then
    // goes on with the runtime's default.
    execv("/proc/self/exe", argv);
}
