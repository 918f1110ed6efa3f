// Regression regions of the meteorological interpolation and their weights.
#include "defltuzr.h"

void defaultini::MakeRegionWeightGrids() {}
void defaultini::ComputeRegionWeights() {}
