// The vapour pressures and the wet bulb of the energy balance, for the
// callers outside the cell loop (snowpoint_kernels.h).
#include "snowmod.h"
#include "snowpoint_kernels.h"

double schneemodellklasse::SaturationOverWater(double t) { return snowkernel::SaturationOverWater(t); }

double schneemodellklasse::SaturationOverIce(double t) { return snowkernel::SaturationOverIce(t); }

double schneemodellklasse::WetBulbTemperature(double T, double ea, double z) {
    return snowkernel::WetBulbTemperature(T, ea, z);
}
