#include "thread_budget.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// The count at the start: the processors less the other runnable tasks
// (the process's own thread is one of those counted), at least 1.
TEST(ThreadBudget, StartLeavesTheRunningTasksOfOthersTheirProcessors) {
    struct Case {
        int processors, running, expected;
    } cases[] = {
        {15, 1, 15},  // only this process: every processor
        {15, 8, 8},   // 7 others running
        {15, 15, 1},  // 14 others
        {15, 40, 1},  // more tasks than processors
        {15, 0, 15},  // unknown: every processor
        {1, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(threadbudget::AtStart(c.processors, c.running), c.expected) << c.processors << " " << c.running;
}

// During the run the count goes towards the processors that the others
// leave idle, at most this run's share of the busy ones, never below 1 nor
// above the processors: down at once, up half the way (at least one).
TEST(ThreadBudget, FollowsTheFreeProcessorsDownAtOnceAndUpHalfTheWay) {
    struct Case {
        int current, processors;
        double othersBusy, ownBusy;
        int expected;
    } cases[] = {
        {15, 15, 0.0, 15.0, 15},  // quiet machine: stays
        {15, 15, 7.0, 8.0, 8},    // 8 idle, share 15*8/15 = 8: down at once
        {8, 15, 7.0, 8.0, 8},
        {8, 15, 7.4, 8.0, 8},     // 7.6 idle rounds to 8
        {8, 15, 7.6, 8.0, 7},     // 7.4 idle rounds to 7
        {1, 15, 0.0, 1.0, 8},     // others gone: up half the way, 1 + 14/2
        {8, 15, 0.0, 8.0, 11},    // 8 + 7/2 rounded towards 0
        {14, 15, 0.0, 14.0, 15},  // a step of one at the last
        {2, 15, 20.0, 1.0, 1},    // overloaded: one thread
        {1, 15, 20.0, 1.0, 1},
        {4, 15, -0.5, 4.0, 9},  // a measurement below 0 counts as 0
        {3, 4, 0.0, 3.0, 4},
        // Four runs side by side, each using 3 of 15 busy processors while
        // 3 lie idle: 6 look free, but the share is 15*3/12 = 3.75, so 4.
        {15, 15, 9.0, 3.0, 4},
        {4, 15, 9.0, 3.0, 4},
        {4, 15, 0.0, 0.0, 9},  // nothing measured: every processor is idle
    };
    for (const Case& c : cases)
        EXPECT_EQ(threadbudget::Follow(c.current, c.processors, c.othersBusy, c.ownBusy), c.expected)
            << c.current << " " << c.processors << " " << c.othersBusy << " " << c.ownBusy;
}

// A count the user set stays, whatever the machine: here one above the
// processors, which the budget never takes. Without it the budget takes over.
TEST(ThreadBudget, TheUsersThreadCountIsKept) {
    const char* inherited = std::getenv("OMP_NUM_THREADS");
    const std::string saved = inherited ? inherited : "";
    const int before = omp_get_max_threads();
    const int processors = omp_get_num_procs();
    const int count = processors + 3;
    setenv("OMP_NUM_THREADS", std::to_string(count).c_str(), 1);
    omp_set_num_threads(count);  // the runtime read its environment before the test
    threadbudget::Begin();
    EXPECT_EQ(omp_get_max_threads(), count);
    // Past a quarter second a budget that follows the machine measures again.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    threadbudget::Step();
    EXPECT_EQ(omp_get_max_threads(), count);

    unsetenv("OMP_NUM_THREADS");
    threadbudget::Begin();
    EXPECT_LE(omp_get_max_threads(), processors);
    EXPECT_GE(omp_get_max_threads(), 1);

    if (inherited) setenv("OMP_NUM_THREADS", saved.c_str(), 1);
    omp_set_num_threads(before);
}

}  // namespace
