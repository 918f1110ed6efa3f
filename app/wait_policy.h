// The default wait policy of the OpenMP threads.
#pragma once

// Spins of an idle thread before it sleeps: a few microseconds.
inline constexpr const char* kDefaultSpinCount = "3000";

// Starts the program again with GOMP_SPINCOUNT=kDefaultSpinCount unless the
// user set a wait policy or spin count.
void StartWithShortSpins(char** argv);
