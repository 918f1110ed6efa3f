// How real evapotranspiration takes water: a demand served from a store,
// and the transpiration of one layer from the soil storage. Kept apart from
// the grids for the benchmark and the tests.
#pragma once

namespace etpwithdrawal {

// The demand is served from the store into `into`, as far as the store
// reaches; both are reduced by what was served.
inline void Serve(double& demand, double& store, double& into) {
    if (demand > store) {
        into += store;
        demand -= store;
        store = 0;
    } else {
        into += demand;
        store -= demand;
        demand = 0;
    }
}

// Below this relative soil moisture transpiration falls off linearly.
constexpr double kMoistureLimit = 0.6;

// Withdrawal of `demand` (mm) from the soil storage sb (a fraction of the
// available soil moisture nfk, mm, above 0), reduced by the relative soil
// moisture r; sb is reduced and never falls below 0. Returns what was
// taken (mm).
inline double FromSoil(double demand, double r, double nfk, double& sb) {
    double taken = r < kMoistureLimit ? demand * r / kMoistureLimit : demand;
    sb -= taken / nfk;
    if (sb < 0) {
        taken += sb * nfk;
        sb = 0;
    }
    return taken;
}

}  // namespace etpwithdrawal
