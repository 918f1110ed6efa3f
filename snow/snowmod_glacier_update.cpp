// The yearly update of the dynamic glaciers at the mass-balance date.
#include "snowmod.h"

void schneemodellklasse::UpdateDynamicGlaciers() {}
