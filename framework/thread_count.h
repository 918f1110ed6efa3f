// How many threads a parallel loop over rows takes. Every loop that runs in
// parallel takes the same team, all the threads the run may take: a team of
// another size makes the runtime end the threads it does not need and start
// them again at the next larger loop, thousands of times in a run. A loop
// with work for less than two threads runs on the calling thread alone,
// which wakes no other thread and leaves the team as it is.
#pragma once

#include <omp.h>

#include <algorithm>

// The threads a loop may take: those asked for, at most the processors.
inline int MostThreads() { return std::max(1, std::min(omp_get_max_threads(), omp_get_num_procs())); }

// Threads for `work` units of which `perThread` are worth one thread: the
// whole team, or 1.
inline int ThreadsFor(double work, double perThread) {
    const int most = MostThreads();
    if (most == 1) return 1;
    return perThread <= 0 || work >= 2 * perThread ? most : 1;
}
