// The threads a run takes when the user sets none: the processors it may
// run on that other processes leave free. A run that takes every processor
// of a machine that other work shares waits at each of its loops for the
// thread that the system has put aside; runs of a calibration side by side
// all do so at once. The count is measured at the start and then again
// every quarter second of the time loop, from the processor time the system
// spent outside this process. Results do not depend on the count.
#pragma once

namespace threadbudget {

// Threads that `processors` leave to this process when, on average, other
// processes kept `othersBusy` of them busy and this one `ownBusy`: the idle
// ones, but at most this process's share of the busy ones (others that wait
// on their own threads leave processors idle that they will take again), at
// least 1. Down at once, since a thread too many holds up every loop; up
// half the way from `current`, so that runs started side by side do not all
// jump to the same idle processors at once.
int Follow(int current, int processors, double othersBusy, double ownBusy);

// Threads at the start: `running` is the number of runnable tasks of the
// machine, this process's own thread among them.
int AtStart(int processors, int running);

// Takes over the thread count of the OpenMP loops unless OMP_NUM_THREADS
// is set; the first estimate counts the running tasks of the machine.
void Begin();

// Once per time step: every quarter second the count follows the load.
// Cheap otherwise (one clock read).
void Step();

}  // namespace threadbudget
