// The single-layer formulas of potential evapotranspiration. Each gives the
// amount of its step in mm: the daily amount of the formula times
// dailyScale = step length / 1440 minutes.
#pragma once

namespace etpformula {

// HAMON: saturation vapour pressure es (hPa) at temperature t (degrees C),
// monthly factor pec and the day's sunlit fraction dayFraction (0..1).
double Hamon(double es, double pec, double dayFraction, double t, double dailyScale);

// WENDLING: the step's global radiation (Wh/m²), albedo, coast factor fk
// and temperature t. The radiation is the step's own sum, so only the
// daily coast term is scaled.
double Wendling(double radiation, double albedo, double fk, double t, double dailyScale);

// HAUDE: temperature t14 (degrees C) and saturation deficit (0..1) at 14
// hours, monthly factor fh; at most 7 mm a day.
double Haude(double t14, double deficit, double fh, double dailyScale);

// The HAUDE saturation vapour pressure (hPa), over ice below 0 degrees C.
double HaudeSaturation(double t);

}  // namespace etpformula
