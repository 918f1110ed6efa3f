// The two places of the correction within a step: the station values before
// the interpolation, or the interpolated grid after the superposition.
#include "precicorr.h"

void precicorrclass::CorrectStations() {}

void precicorrclass::CorrectGrid() {}
