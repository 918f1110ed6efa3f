// The interception of one vegetation layer in one cell and step, a function
// of plain values: water in mm per step, the cover as a share 0..1 of the
// layer, the leaf area index LAI without unit. The step reads a layer of a
// cell, calls these from the top layer down and writes the results back;
// the benchmark and the tests call them directly.
#pragma once

#include <algorithm>

namespace interception {

// Which potential rate limits the evaporation from the storage.
enum class Limit { None, Transpiration, InterceptionEvaporation };

inline Limit LimitOfMethod(int method) {
    if (method == 1 || method == 11) return Limit::Transpiration;
    if (method == 2 || method == 12) return Limit::InterceptionEvaporation;
    return Limit::None;
}

// The capacity per unit of leaf area (mm) that the land-use table gives the
// land use `landuse` of a layer: positions 1..count of the table, where a
// negative entry means the land use has none; -1 for a value that is no
// position of the table.
inline double CapacityPerLeafAreaMm(double landuse, const double* capacities, int count) {
    const int position = static_cast<int>(landuse);
    return position >= 1 && position <= count && position == landuse ? capacities[position] : -1.0;
}

// The storage capacity (mm) of a layer: the land use's capacity per unit of
// leaf area times LAI, or hMax (mm per unit of LAI) times LAI when the land
// use has none.
inline double CapacityMm(double perLeafAreaMm, double leafArea, double hMaxMm) {
    return perLeafAreaMm >= 0.0 ? perLeafAreaMm * leafArea : leafArea * hMaxMm;
}

struct LayerResult {
    double throughfall = 0;         // mm, the input of the layer below
    double evaporation = 0;         // mm
    double transpirationTaken = 0;  // mm of the potential transpiration the evaporation used
};

// Input water `inputMm` on a layer with vegetated share `coverage` and
// capacity `capacityMm`: the covered share fills the storage, what exceeds
// the capacity spills with the uncovered share's water, and the storage
// evaporates within the rate the method chooses (the potential
// transpiration, or `potInterceptionMm`). The storage and the potential
// transpiration (mm) are changed in place.
inline LayerResult Layer(double inputMm, double coverage, double capacityMm, Limit limit, double potInterceptionMm,
                         double& storageMm, double& potTranspirationMm) {
    LayerResult out;
    out.throughfall = (1.0 - coverage) * inputMm;
    storageMm += coverage * inputMm;
    if (storageMm > capacityMm) {
        out.throughfall += storageMm - capacityMm;
        storageMm = capacityMm;
    }
    if (limit == Limit::None) return out;
    const double rate = limit == Limit::Transpiration ? potTranspirationMm : potInterceptionMm;
    out.evaporation = std::min(storageMm, rate);
    storageMm -= out.evaporation;
    out.transpirationTaken = std::min(potTranspirationMm, out.evaporation);
    potTranspirationMm -= out.transpirationTaken;
    return out;
}

// A layer without vegetation passes its input on, with whatever its
// storage held (a storage read at the start of the run); the storage is
// emptied. Returns the throughfall (mm).
inline double BareLayer(double inputMm, double& storageMm) {
    const double throughfall = inputMm + storageMm;
    storageMm = 0;
    return throughfall;
}

}  // namespace interception
