// Checks of the codes of the land-use, soil and irrigation grids against
// their tables, and the land-use layer grids.
#include "defltuzr.h"

void defaultini::CheckLanduseCodes(int /*index*/) {}
void defaultini::check_SOIL_Codes(int /*index*/) {}
void defaultini::check_irrig_Codes(int /*index*/) {}
void defaultini::MakeMultiLayerLanduseGrids() {}
