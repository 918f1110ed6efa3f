// The default wait policy of the OpenMP threads.
#pragma once

// Starts the program again with OMP_WAIT_POLICY=PASSIVE unless the user set
// a wait policy or spin count.
void StartWithPassiveWaits(char** argv);
