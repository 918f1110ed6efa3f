// The Penman-Monteith kernel of one vegetation layer and one part (day or
// night) of the step as the cell loop runs it: it gathers the cell's values,
// keeps the terms of the cell's temperature and of the row's land use, and
// calls the formulas of penman_formulas.h. Inline, for the cell loop.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>

#include "etpetr.h"
#include "multilayer_table.h"
#include "penman_formulas.h"

namespace etppenman {

inline bool Same(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

}  // namespace etppenman

template <class Term>
double verdunstungsmodellklasse::MemoTerm::Of(double x, double y, Term term) {
    if (known && etppenman::Same(x, a) && etppenman::Same(y, b)) return value;
    a = x;
    b = y;
    value = term();
    known = true;
    return value;
}

inline double verdunstungsmodellklasse::AirPressure(int r, int c, double t) const {
    if (airPressure) return airPressure[r][c];
    return etppenman::AirPressure(elevation[r][c], t);
}

inline double verdunstungsmodellklasse::CellAirPressure(int r, int c, double t, CellChain& cell) const {
    if (cell.pressureKnown && etppenman::Same(t, cell.pressureTemperature)) return cell.pressure;
    cell.pressure = AirPressure(r, c, t);
    cell.pressureTemperature = t;
    cell.pressureKnown = true;
    return cell.pressure;
}

inline bool verdunstungsmodellklasse::IsOpenWater(int r, int c) const {
    return lakeFlowControl != 0 && lakeCodes && pondStorage && lakeCodes[r][c] > 0.0 && pondStorage[r][c] > 0.0;
}

inline const verdunstungsmodellklasse::TemperatureTerms& verdunstungsmodellklasse::TemperatureTermsOf(double t,
                                                                                                      CellChain& cell) {
    TemperatureTerms& terms = cell.terms;
    if (terms.known && etppenman::Same(t, terms.temperature)) return terms;
    terms.temperature = t;
    terms.saturation = etppenman::SaturationVapourPressure(t);
    terms.slope = etppenman::SaturationSlope(t);
    terms.emittedKnown = false;
    terms.known = true;
    return terms;
}

inline double verdunstungsmodellklasse::EmittedOf(double t, CellChain& cell) {
    TemperatureTerms& terms = cell.terms;
    if (!terms.emittedKnown) {
        terms.emitted = etppenman::Emission(t);
        terms.emittedKnown = true;
    }
    return terms.emitted;
}

inline void verdunstungsmodellklasse::LightTerms(int r, int c, double& extinction, double& leafScale) const {
    extinction = 0.3;
    leafScale = 10.0;
    if (layerCount > 1) {
        const int type = static_cast<int>(layers[0].landuse[r][c]);
        if (type >= 1 && type <= multilayerTable[0].Code) {
            extinction = multilayerTable[type].k_extinct;
            leafScale = multilayerTable[type].LAI_scale;
        }
    }
}

inline double verdunstungsmodellklasse::TopNetRadiation(double t, double f, int dayFlag, double vapour, double lambda,
                                                        CellChain& cell) {
    using namespace etppenman;
    // The step's net radiation falls into the day and night parts by their
    // shares of the step.
    if (hasNetRadiation) return GivenNetRadiation(f, cell.radiation, lambda);
    const double longwave = LongwaveLoss(vapour, cell.sunshine, a[0], f, timeStep, EmittedOf(t, cell));
    return dayFlag == 1 ? DayNetRadiation(cell.netShortwave, longwave, lambda) : NightNetRadiation(longwave, lambda);
}

inline void verdunstungsmodellklasse::GatherLayer(const Row& row, int c, int k, double extinction,
                                                  const CellChain& cell, LayerCell& in) const {
    using namespace etppenman;
    const LayerRow& layer = row.layers[k];
    in.k = k;
    in.coverage = layer.coverage[c];
    in.leafArea = layer.leafArea[c];
    in.canopy = layer.canopyResistance[c];
    in.z0 = layer.roughness[c];
    in.lowest = layerCount == 1 || k == layerCount || row.layers[k + 1].leafArea[c] == nodata;
    in.openWater = in.lowest && row.lakeCodes && row.lakeCodes[c] > 0.0 && row.pondStorage[c] > 0.0;
    if (in.openWater) {
        in.coverage = in.leafArea = in.canopy = 0.0;
        in.z0 = openWaterRoughness;
    }
    // The row's land-use terms of this layer; an open-water cell computes its own.
    LayerMemo* memo = cell.memo && !in.openWater ? &cell.memo[k] : nullptr;
    const double leafArea = in.leafArea;
    const double z0 = in.z0;
    const double leafCover = leafArea * in.coverage;
    auto absorptionTerm = [&] { return LeafAbsorption(extinction, leafArea); };
    auto profileTerm = [&] { return ProfileTerm(z0); };
    auto opennessTerm = [&] { return CanopyOpenness(leafCover); };
    in.absorption = memo ? memo->absorbed.Of(extinction, leafArea, absorptionTerm) : absorptionTerm();
    in.openness = memo ? memo->canopy.Of(leafCover, 0.0, opennessTerm) : opennessTerm();
    // Only the uppermost layer with land use of a part takes the profile.
    if (k == 1 || !cell.dayStarted || !cell.nightStarted)
        in.profile = memo ? memo->aerodynamic.Of(z0, 0.0, profileTerm) : profileTerm();
}

// Inlined into the cell even so: a call of its own saves and restores the
// registers and passes ten arguments, for each part.
[[gnu::always_inline]] inline double verdunstungsmodellklasse::PenmanMonteithPart(double t, double f, const Row& row, int c,
                                                           const LayerCell& in, double leafScale, int dayFlag,
                                                           CellChain& cell, double& es, double& ei) {
    using namespace etppenman;
    const double p = CellAirPressure(row.r, c, t, cell);
    const TemperatureTerms& terms = TemperatureTermsOf(t, cell);
    const double vapour = row.vapourPressure ? row.vapourPressure[c] : row.humidity[c] * terms.saturation;
    const double lambda = LatentHeat(t);
    double& chain = dayFlag == 1 ? cell.dayChain : cell.nightChain;
    // The uppermost layer with land use takes the radiation and sets the
    // aerodynamic resistance, also when the layers above it are missing.
    bool& started = dayFlag == 1 ? cell.dayStarted : cell.nightStarted;
    const bool top = in.k == 1 || !started;
    started = true;
    const Split split = Absorb(AbsorbedShare(in.absorption, in.coverage),
                               top ? TopNetRadiation(t, f, dayFlag, vapour, lambda, cell) : chain);
    double absorbed = split.absorbed;
    chain = split.passed;

    const double ratio = terms.slope / Psychrometric(p, t);
    const double ra = top ? AerodynamicResistance(in.z0, in.profile, row.wind[c])
                          : LowerAerodynamicResistance(cell.firstLayerRa, leafScale, cell.leafAreaAbove);
    if (top) cell.firstLayerRa = ra;
    const double rs = SurfaceResistance(in.leafArea, in.coverage, in.canopy, dayFlag == 1 || in.openWater, in.openness);
    const double aerodynamic = AerodynamicTerm(f, timeStep, VapourDeficit(terms.saturation, vapour), t, ra);
    if (in.openWater) {
        absorbed += chain;
        es = 0.0;
        ei = 0.0;
    } else {
        es = in.lowest ? Combination(chain, ratio, aerodynamic, row.evaporationResistance[c], ra) : 0.0;
        ei = Combination(absorbed, ratio, aerodynamic, row.layers[in.k].interceptionResistance[c], ra);
    }
    return Combination(absorbed, ratio, aerodynamic, rs, ra);
}
