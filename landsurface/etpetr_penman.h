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

inline double verdunstungsmodellklasse::PenmanMonteithPart(double t, double f, int k, int r, int c, int dayFlag,
                                                           CellChain& cell, double& es, double& ei) {
    using namespace etppenman;
    const OneBased<const Layer> vegetation = Vegetation();
    const Layer& layer = vegetation[k];
    double coverage = layer.coverage[r][c];
    double leafArea = layer.leafArea[r][c];
    double canopy = layer.canopyResistance[r][c];
    double z0 = layer.roughness[r][c];
    const bool lowest = layerCount == 1 || k == layerCount || vegetation[k + 1].leafArea[r][c] == nodata;
    const bool openWater = lowest && IsOpenWater(r, c);
    if (openWater) {
        coverage = leafArea = canopy = 0.0;
        z0 = openWaterRoughness;
    }
    const double p = CellAirPressure(r, c, t, cell);
    const TemperatureTerms& terms = TemperatureTermsOf(t, cell);
    const double vapour = vapourPressure ? vapourPressure[r][c] : humidity[r][c] * terms.saturation;
    double extinction = 0, leafScale = 0;
    LightTerms(r, c, extinction, leafScale);
    // The row's land-use terms of this layer; an open-water cell computes its own.
    LayerMemo* memo = cell.memo && !openWater ? &cell.memo[k] : nullptr;
    const double leafCover = leafArea * coverage;
    auto absorptionTerm = [&] { return LeafAbsorption(extinction, leafArea); };
    auto profileTerm = [&] { return ProfileTerm(z0); };
    auto opennessTerm = [&] { return CanopyOpenness(leafCover); };
    const double absorption = memo ? memo->absorbed.Of(extinction, leafArea, absorptionTerm) : absorptionTerm();
    const double openness = memo ? memo->canopy.Of(leafCover, 0.0, opennessTerm) : opennessTerm();

    const double lambda = LatentHeat(t);
    double& chain = dayFlag == 1 ? cell.dayChain : cell.nightChain;
    // The uppermost layer with land use takes the radiation and sets the
    // aerodynamic resistance, also when the layers above it are missing.
    bool& started = dayFlag == 1 ? cell.dayStarted : cell.nightStarted;
    const bool top = k == 1 || !started;
    started = true;
    const Split split =
        Absorb(AbsorbedShare(absorption, coverage), top ? TopNetRadiation(t, f, dayFlag, vapour, lambda, cell) : chain);
    double absorbed = split.absorbed;
    chain = split.passed;

    const double ratio = terms.slope / Psychrometric(p, t);
    const double ra =
        top ? AerodynamicResistance(z0, memo ? memo->aerodynamic.Of(z0, 0.0, profileTerm) : profileTerm(), wind[r][c])
            : LowerAerodynamicResistance(cell.firstLayerRa, leafScale, cell.leafAreaAbove);
    if (top) cell.firstLayerRa = ra;
    const double rs = SurfaceResistance(leafArea, coverage, canopy, dayFlag == 1 || openWater, openness);
    const double aerodynamic = AerodynamicTerm(f, timeStep, VapourDeficit(terms.saturation, vapour), t, ra);
    if (openWater) {
        absorbed += chain;
        es = 0.0;
        ei = 0.0;
    } else {
        es = lowest ? Combination(chain, ratio, aerodynamic, evaporationResistance[r][c], ra) : 0.0;
        ei = Combination(absorbed, ratio, aerodynamic, layer.interceptionResistance[r][c], ra);
    }
    return Combination(absorbed, ratio, aerodynamic, rs, ra);
}
