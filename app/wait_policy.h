// The default wait policy of the OpenMP threads.
#pragma once

// Spins of an idle thread before it sleeps: a few microseconds.
inline constexpr const char* kDefaultSpinCount = "3000";

// Whether the program starts itself again with a short spin count, given
// its environment (`lookup` returns a variable's value or nullptr): not when
// the user set a wait policy or spin count, not when the user binds the
// threads (the runtime has bound this thread to one processor before main,
// and the new start would inherit that processor alone), not under valgrind.
bool RestartsWithShortSpins(const char* (*lookup)(const char*));

// Starts the program again with GOMP_SPINCOUNT=kDefaultSpinCount where
// RestartsWithShortSpins says so.
void StartWithShortSpins(char** argv);
