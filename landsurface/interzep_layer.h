// The interception of one vegetation layer in one cell and step, kept apart
// from the grids so that the benchmark and the tests can call it directly.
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

struct LayerResult {
    double throughfall = 0;
    double evaporation = 0;
    double transpirationTaken = 0;  // how much of the potential transpiration the evaporation used
};

// Input water `input` on a layer with vegetated share `coverage` and
// capacity `capacity` (mm); `storage` and `potentialTranspiration` are
// changed in place.
inline LayerResult Layer(double input, double coverage, double capacity, Limit limit, double& storage,
                         double& potentialTranspiration, double potentialInterceptionEvaporation) {
    LayerResult out;
    out.throughfall = (1.0 - coverage) * input;
    storage += coverage * input;
    if (storage > capacity) {
        out.throughfall += storage - capacity;
        storage = capacity;
    }
    if (limit == Limit::None) return out;
    const double rate = limit == Limit::Transpiration ? potentialTranspiration : potentialInterceptionEvaporation;
    out.evaporation = std::min(storage, rate);
    storage -= out.evaporation;
    out.transpirationTaken = std::min(potentialTranspiration, out.evaporation);
    potentialTranspiration -= out.transpirationTaken;
    return out;
}

}  // namespace interception
