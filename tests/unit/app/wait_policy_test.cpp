// When the program starts itself again with a short spin count.
#include "wait_policy.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The one variable set in a case, with its value.
const char* gName = nullptr;
const char* gValue = nullptr;

const char* Lookup(const char* name) { return gName != nullptr && std::strcmp(name, gName) == 0 ? gValue : nullptr; }

TEST(WaitPolicy, RestartsOnlyWhenTheUserLeftTheThreadsToTheProgram) {
    struct Case {
        const char* name;
        const char* value;
        bool restarts;
    };
    const Case cases[] = {
        {nullptr, nullptr, true},
        {"OMP_NUM_THREADS", "4", true},  // a thread count alone leaves the waiting to the program
        {"OMP_WAIT_POLICY", "ACTIVE", false},
        {"GOMP_SPINCOUNT", "0", false},
        // The runtime binds the first thread before main; a new start would
        // see that one processor only and run every loop on one thread.
        {"OMP_PROC_BIND", "close", false},
        {"OMP_PLACES", "cores", false},
        {"GOMP_CPU_AFFINITY", "0-7", false},
        {"LD_PRELOAD", "/usr/libexec/valgrind/vgpreload_memcheck-amd64-linux.so", false},
        {"LD_PRELOAD", "/usr/lib/libjemalloc.so", true},
    };
    for (const Case& c : cases) {
        gName = c.name;
        gValue = c.value;
        EXPECT_EQ(RestartsWithShortSpins(Lookup), c.restarts) << (c.name ? c.name : "nothing set");
    }
    gName = gValue = nullptr;
}

}  // namespace
