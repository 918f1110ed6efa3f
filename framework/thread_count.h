// How many threads a parallel loop over rows takes: a thread pays off only
// for enough work (waking one for a few microseconds costs more than it
// gives, above all on a busy machine), and never more threads than the
// process may run at once, so that a small grid or a thread count above the
// processors does not make a step slower than one thread would.
#pragma once

#include <omp.h>

#include <algorithm>

// The threads a loop may take: those asked for, at most the processors.
inline int MostThreads() { return std::max(1, std::min(omp_get_max_threads(), omp_get_num_procs())); }

// Threads for `work` units of which `perThread` are worth one thread.
inline int ThreadsFor(double work, double perThread) {
    const int most = MostThreads();
    const double byWork = perThread > 0 ? work / perThread : most;
    return byWork >= most ? most : std::max(1, static_cast<int>(byWork));
}
