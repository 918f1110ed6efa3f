// The Penman-Monteith formulas of one vegetation layer and one part (day or
// night) of a step, each a function of plain values. Amounts of water are
// mm per part of the step, radiation sums Wh/m², temperatures degrees C,
// vapour and air pressures hPa, resistances s/m. The cell loop gathers the
// values of a cell and may keep the land-use terms (LeafAbsorption,
// ProfileTerm, CanopyOpenness) from cell to cell; nothing here keeps any.
#pragma once

#include <algorithm>
#include <cmath>

namespace etppenman {

constexpr double kStefanBoltzmann = 5.67e-08;  // W/(m² K⁴)
constexpr double kKelvin = 273.15;
constexpr double kStandardPressure = 1013.0;  // hPa
constexpr double kSolarConstant = 1367.0;     // W/m²

// --- air and water vapour ---------------------------------------------------

// Saturation vapour pressure (hPa) at t.
inline double SaturationVapourPressure(double t) { return 6.1078 * std::exp(17.269 * t / (t + 237.3)); }

// Slope of the saturation vapour pressure curve at t, hPa/K.
inline double SaturationSlope(double t) {
    return 25029.0 * std::exp(17.26 * t / (t + 237.3)) / ((t + 237.3) * (t + 237.3));
}

// Air pressure (hPa) at an elevation (m) by the barometric formula at t.
inline double AirPressure(double elevation, double t) {
    return kStandardPressure * std::exp(-elevation / (29.33 * t + 7991.0));
}

// Wh/m² that evaporate one mm of water at t.
inline double LatentHeat(double t) { return 694.67 - 0.6589 * t; }

// Psychrometric constant (hPa/K) at air pressure p (hPa) and t.
inline double Psychrometric(double p, double t) { return 1.6158 * p / (2500.8 - 2.372 * t); }

// Vapour pressure deficit (hPa) of saturation es and actual vapour pressure e.
inline double VapourDeficit(double es, double e) { return std::max(0.0, es - e); }

// --- radiation ----------------------------------------------------------------

// Clear-sky transmissivity of the atmosphere on a day of a month: tau0 in
// the middle, tau1 the amplitude over the year (highest about 10 January).
inline double ClearSkyTransmissivity(double tau0, double tau1, int day, int month) {
    return tau0 + tau1 * std::cos(2.0 * 3.14159265359 * (30.5 * (month - 1) + 10 + day) / 365.0);
}

// Share of the radiation that passes a clear sky with the sun at cos Z, at
// air mass p / 1013 hPa.
inline double ClearSkyTransmittance(double transmissivity, double airMass, double cosZenith) {
    return std::pow(transmissivity, airMass / cosZenith);
}

// Clear-sky radiation (Wh/m²) of a sub-step of `hours` with the sun at cos Z
// and that share passing.
inline double ClearSkyOfTransmittance(double hours, double transmittance, double cosZenith) {
    return hours * kSolarConstant * transmittance * cosZenith;
}

// Clear-sky radiation (Wh/m²) of a sub-step of `hours` with the sun at
// cos Z, at air mass p / 1013 hPa.
inline double ClearSkyOfSubStep(double hours, double transmissivity, double airMass, double cosZenith) {
    return ClearSkyOfTransmittance(hours, ClearSkyTransmittance(transmissivity, airMass, cosZenith), cosZenith);
}

// Cloudiness (0..1) of the relative radiation R (measured / clear sky).
inline double Cloudiness(double relative) {
    return relative <= 1.0 ? std::min(1.0, 0.997 + 0.4473 * relative - 1.4059 * relative * relative) : 0.0;
}

// (t + 273.15)^4, K⁴: the black-body term of the long-wave emission.
inline double Emission(double t) { return std::pow(t + kKelvin, 4); }

// Net long-wave loss (Wh/m²) of a part f of a step of `minutes`: emission
// of the surface against the sky of vapour pressure e (hPa), less under
// clouds (relative sunshine s, a0 the radiation share of an overcast sky).
inline double LongwaveLoss(double e, double s, double a0, double f, double minutes, double emission) {
    return (0.48 - 0.065 * std::sqrt(e)) * (a0 + (1.0 - a0) * s) * f * (kStefanBoltzmann * minutes / 60.0) * emission;
}

// Net radiation (mm) of the day part: 0.9 of the net short-wave radiation
// RNSW less the long-wave loss (both Wh/m²); lambda from LatentHeat.
inline double DayNetRadiation(double netShortwave, double longwave, double lambda) {
    return 0.9 * (netShortwave - longwave) / lambda;
}

// Net radiation (mm) of the night part: the long-wave loss alone.
inline double NightNetRadiation(double longwave, double lambda) { return -longwave / lambda; }

// Net radiation (mm) of a part f of the step when the step's net
// radiation (Wh/m²) is given.
inline double GivenNetRadiation(double f, double radiation, double lambda) { return f * radiation / lambda; }

// Share of the radiation reaching a closed cover of leaf area LAI that its
// leaves absorb: 1 - exp(-k LAI), k the extinction coefficient.
inline double LeafAbsorption(double extinction, double leafArea) { return 1.0 - std::exp(-extinction * leafArea); }

// Share a layer of cover VCD (0..1) absorbs.
inline double AbsorbedShare(double leafAbsorption, double coverage) { return leafAbsorption * coverage; }

// Radiation (mm) a layer absorbs and what it passes on to the layers below.
struct Split {
    double absorbed;
    double passed;
};
inline Split Absorb(double share, double radiation) {
    const double absorbed = share * radiation;
    return {absorbed, std::max(0.0, radiation - absorbed)};
}

// --- resistances --------------------------------------------------------------

// 4.72 ln²(20 / z0) (s/m at no wind) of roughness length z0 (m), measured
// at 20 m.
inline double ProfileTerm(double z0) { return 4.72 * std::pow(std::log(20.0 / z0), 2); }

// Aerodynamic resistance (s/m) of the uppermost layer at wind speed u (m/s):
// the log profile (profileTerm = ProfileTerm(z0)) up to z0 = 2 m, 25 s/m at
// no wind above.
inline double AerodynamicResistance(double z0, double profileTerm, double u) {
    return z0 <= 2.0 ? profileTerm / (1.0 + 0.54 * u) : 25.0 / (1.0 + 0.54 * u);
}
inline double AerodynamicResistance(double z0, double u) { return AerodynamicResistance(z0, ProfileTerm(z0), u); }

// Aerodynamic resistance (s/m) of a lower layer: that of the uppermost
// layer ra1 plus leafScale (s/m per unit of leaf area) times the leaf area
// of the layers above.
inline double LowerAerodynamicResistance(double ra1, double leafScale, double leafAreaAbove) {
    return ra1 + leafScale * leafAreaAbove;
}

// 1 - 0.6^(LAI VCD): the share of the full canopy conductance that a
// cover of leaf area LAI and degree VCD reaches.
inline double CanopyOpenness(double leafCover) { return 1.0 - std::pow(0.6, leafCover); }

// Surface resistance (s/m) of a layer of leaf area LAI, cover VCD and
// canopy resistance rsc (s/m), with openness = CanopyOpenness(LAI VCD).
// Open stomata (by day, and for open water): rsc / openness; closed ones
// (at night): 1 / (0.0004 LAI VCD). Leaves without a canopy resistance:
// none; a layer without leaves (LAI or VCD 0, e.g. a winter crop) with a
// canopy resistance: 2500 s/m of the bare surface.
inline double SurfaceResistance(double leafArea, double coverage, double canopy, bool openStomata, double openness) {
    if (leafArea > 0.0 && coverage > 0.0 && canopy > 0.0)
        return openStomata ? canopy / openness : 1.0 / (0.0004 * leafArea * coverage);
    if (leafArea > 0.0 && coverage > 0.0) return 0.0;
    return canopy > 0.0 ? 2500.0 : 0.0;
}
inline double SurfaceResistance(double leafArea, double coverage, double canopy, bool openStomata) {
    return SurfaceResistance(leafArea, coverage, canopy, openStomata, CanopyOpenness(leafArea * coverage));
}

// --- the combination equation -------------------------------------------------

// Aerodynamic term (mm) of a part f of a step of `minutes`: the vapour
// pressure deficit (hPa) carried off through ra (s/m) at t; 0.216876 the
// mm per (hPa s/m) and second of water vapour at 1 K.
inline double AerodynamicTerm(double f, double minutes, double deficit, double t, double ra) {
    return f * minutes * 60.0 * 0.216876 * deficit / (t + kKelvin) / ra;
}

// Evaporation (mm) of the available energy (mm) through a resistance r
// (s/m) in series with ra: ratio = slope / psychrometric constant.
inline double Combination(double energy, double ratio, double aerodynamic, double resistance, double ra) {
    return (energy * ratio + aerodynamic) / (1.0 + ratio + resistance / ra);
}

}  // namespace etppenman
