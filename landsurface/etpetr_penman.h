// The Penman-Monteith kernel of one vegetation layer and one part (day or
// night) of the step, and the per-cell terms it shares with the radiation
// part: inline, for the cell loop.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>

#include "etpetr.h"
#include "multilayer_table.h"

namespace etppenman {

constexpr double kStefanBoltzmann = 5.67e-08;  // W/(m² K⁴)
constexpr double kKelvin = 273.15;
constexpr double kStandardPressure = 1013.0;  // hPa

inline bool Same(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

// hPa for degrees Celsius.
inline double Saturation(double t) { return 6.1078 * std::exp(17.269 * t / (t + 237.3)); }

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
    return etppenman::kStandardPressure * std::exp(-elevation[r][c] / (29.33 * t + 7991.0));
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

inline const verdunstungsmodellklasse::TemperatureTerms& verdunstungsmodellklasse::TemperatureTermsOf(
    double t, CellChain& cell) {
    TemperatureTerms& terms = cell.terms;
    if (terms.known && etppenman::Same(t, terms.temperature)) return terms;
    terms.temperature = t;
    terms.saturation = etppenman::Saturation(t);
    terms.slope = 25029.0 * std::exp(17.26 * t / (t + 237.3)) / ((t + 237.3) * (t + 237.3));
    terms.emittedKnown = false;
    terms.known = true;
    return terms;
}

inline double verdunstungsmodellklasse::EmittedOf(double t, CellChain& cell) {
    TemperatureTerms& terms = cell.terms;
    if (!terms.emittedKnown) {
        terms.emitted = std::pow(t + etppenman::kKelvin, 4);
        terms.emittedKnown = true;
    }
    return terms.emitted;
}

inline double verdunstungsmodellklasse::PenmanMonteithPart(double t, double f, int k, int r, int c, int dayFlag,
                                                          CellChain& cell, double& es, double& ei) {
    const Layer& layer = layers[static_cast<std::size_t>(k)];
    double coverage = layer.coverage[r][c];
    double leafArea = layer.leafArea[r][c];
    double canopy = layer.canopyResistance[r][c];
    double z0 = layer.roughness[r][c];
    const double interception = layer.interceptionResistance[r][c];
    const bool lowest = layerCount == 1 || k == layerCount ||
                        layers[static_cast<std::size_t>(k) + 1].leafArea[r][c] == nodata;
    const bool openWater = lowest && IsOpenWater(r, c);
    if (openWater) {
        coverage = leafArea = canopy = 0.0;
        z0 = openWaterRoughness;
    }

    const double p = CellAirPressure(r, c, t, cell);
    // The row's terms of this layer; an open-water cell computes its own.
    LayerMemo* memo = cell.memo && !openWater ? &cell.memo[k] : nullptr;
    const TemperatureTerms& terms = TemperatureTermsOf(t, cell);
    const double saturation = terms.saturation;
    const double vapour = vapourPressure ? vapourPressure[r][c] : humidity[r][c] * saturation;

    double extinction = 0.3;
    double leafScale = 10.0;
    if (layerCount > 1) {
        const int type = static_cast<int>(layers[0].landuse[r][c]);
        if (type >= 1 && type <= multilayerTable[0].Code) {
            extinction = multilayerTable[type].k_extinct;
            leafScale = multilayerTable[type].LAI_scale;
        }
    }

    const double lambda = 694.67 - 0.6589 * t;  // Wh/m² per mm of evaporated water
    auto absorbedTerm = [&] { return 1.0 - std::exp(-extinction * leafArea); };
    const double absorbedShare = (memo ? memo->absorbed.Of(extinction, leafArea, absorbedTerm) : absorbedTerm()) * coverage;
    double& chain = dayFlag == 1 ? cell.dayChain : cell.nightChain;
    // The uppermost layer with land use takes the radiation and sets the
    // aerodynamic resistance, also when the layers above it are missing.
    bool& started = dayFlag == 1 ? cell.dayStarted : cell.nightStarted;
    const bool top = k == 1 || !started;
    started = true;
    double absorbed = 0;
    if (top) {
        double net = 0;
        if (hasNetRadiation) {
            // The step's net radiation falls into the day and night parts by
            // their shares of the step.
            net = f * cell.radiation / lambda;
        } else {
            const double stepSigma = etppenman::kStefanBoltzmann * timeStep / 60.0;
            const double longwave = (0.48 - 0.065 * std::sqrt(vapour)) * (a[0] + (1.0 - a[0]) * cell.sunshine) * f *
                                    stepSigma * EmittedOf(t, cell);
            net = dayFlag == 1 ? 0.9 * (cell.netShortwave - longwave) / lambda : -longwave / lambda;
        }
        absorbed = absorbedShare * net;
        chain = std::max(0.0, net - absorbed);
    } else {
        absorbed = absorbedShare * chain;
        chain = std::max(0.0, chain - absorbed);
    }

    const double slope = terms.slope;
    const double psychrometric = 1.6158 * p / (2500.8 - 2.372 * t);
    const double ratio = slope / psychrometric;
    const double deficit = std::max(0.0, saturation - vapour);

    const double u = wind[r][c];
    double ra = 0;
    if (top) {
        auto roughnessTerm = [&] { return 4.72 * std::pow(std::log(20.0 / z0), 2); };
        ra = z0 <= 2.0 ? (memo ? memo->aerodynamic.Of(z0, 0.0, roughnessTerm) : roughnessTerm()) / (1.0 + 0.54 * u)
                       : 25.0 / (1.0 + 0.54 * u);
        cell.firstLayerRa = ra;
    } else {
        ra = cell.firstLayerRa + leafScale * cell.leafAreaAbove;
    }

    double rs = 0;
    if (leafArea > 0.0 && coverage > 0.0 && canopy > 0.0) {
        const double x = leafArea * coverage;
        auto canopyTerm = [&] { return 1.0 - std::pow(0.6, x); };
        rs = (dayFlag == 1 || openWater) ? canopy / (memo ? memo->canopy.Of(x, 0.0, canopyTerm) : canopyTerm())
                                         : 1.0 / (0.0004 * leafArea * coverage);
    } else if (leafArea > 0.0 && coverage > 0.0)
        rs = 0.0;
    else
        rs = canopy > 0.0 ? 2500.0 : 0.0;

    const double aerodynamic = f * timeStep * 60.0 * 0.216876 * deficit / (t + etppenman::kKelvin) / ra;
    if (openWater) {
        absorbed += chain;
        es = 0.0;
        ei = 0.0;
    } else {
        es = lowest ? (chain * ratio + aerodynamic) / (1.0 + ratio + evaporationResistance[r][c] / ra) : 0.0;
        ei = (absorbed * ratio + aerodynamic) / (1.0 + ratio + interception / ra);
    }
    return (absorbed * ratio + aerodynamic) / (ratio + 1.0 + rs / ra);
}
