// How many threads a parallel loop over rows takes. Every loop that runs in
// parallel takes the same team, all the threads the run may take: a team of
// another size makes the runtime end the threads it does not need and start
// them again at the next larger loop, thousands of times in a run. A loop
// with work for less than two threads runs on the calling thread alone,
// which wakes no other thread and leaves the team as it is.
#pragma once

#include <omp.h>

#include <algorithm>

namespace threadcount {

// Active cells of the time loop that make one thread worth its place in
// the team: with fewer, each of the many loops of a step waits for threads
// that have little to do, and more threads make a small catchment slower.
inline constexpr double kCellsPerThread = 2048;

// Cells of a loop of the time loop that are worth one thread, however cheap
// a cell: the team of such a loop is capped at one thread per
// kCellsPerThread active cells and its threads spin between the loops of a
// step, so a loop that ran alone while the others waited made the step
// longer, not shorter.
inline constexpr double kStepCellsPerThread = kCellsPerThread;

inline int& RunCap() {
    static int cap = 1 << 20;
    return cap;
}

}  // namespace threadcount

// The threads of the time loop of a run of `activeCells` cells: at most one
// per kCellsPerThread of them (at least 1). No cap for a negative count.
inline void CapThreadsForCells(double activeCells) {
    threadcount::RunCap() =
        activeCells < 0 ? 1 << 20
                        : std::max(1, static_cast<int>(std::min(activeCells / threadcount::kCellsPerThread, 1e6)));
}

// The threads a loop may take: those asked for, at most the processors and
// the cap of the run's cells.
inline int MostThreads() {
    return std::max(1, std::min({omp_get_max_threads(), omp_get_num_procs(), threadcount::RunCap()}));
}

// Threads for `work` units of which `perThread` are worth one thread: the
// whole team, or 1.
inline int ThreadsFor(double work, double perThread) {
    const int most = MostThreads();
    if (most == 1) return 1;
    return perThread <= 0 || work >= 2 * perThread ? most : 1;
}
