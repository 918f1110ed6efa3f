// How snow evaporation and real evapotranspiration take water from one
// cell: a demand served from a store, the transpiration of one layer from
// the soil storage or a pond, the soil evaporation and the cell's total.
// Water in mm per step, the soil storage SB as a fraction of the available
// soil moisture nFK (mm). The cell loops read a cell, call these layer by
// layer and write the results back; the benchmark and the tests call them
// directly.
#pragma once

#include <algorithm>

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

// --- snow evaporation, before the snow model --------------------------------

// Snow methods whose energy balance evaporates the snow itself: under their
// snow nothing transpires and the soil does not evaporate.
inline bool SnowModelEvaporates(int snowMethod) {
    return snowMethod == 5 || snowMethod == 6 || snowMethod == 7 || snowMethod == 11;
}

// The glacierized share (0..1) of a cell's glacier value.
inline double GlacierShare(double glacier) { return std::clamp(glacier, 0.0, 1.0); }

// The glacierized part of a cell evaporates from its own snow when it has
// some (nodata there gives nothing); it works on copies of the demands,
// which the open part then spends for real.
inline bool GlacierPartEvaporates(double glacierShare, double glacierSnowMm) {
    return glacierShare > 0 && glacierSnowMm > 0;
}
inline void ServeCopy(double demand, double& store, double& into) { Serve(demand, store, into); }

// The open part of a cell evaporates from its solid snow.
inline bool OpenPartEvaporates(double glacierShare, double snowMm) { return glacierShare < 1 && snowMm > 0; }

// --- real evapotranspiration, after the soil model -------------------------

// The relative soil moisture (SB at the start of the step) that reduces the
// transpiration; 1 for a cell without available soil moisture, which takes
// nothing from the soil.
inline double ReducingMoisture(double sb, double nfk) { return nfk > 0 ? sb : 1.0; }

// Above this much ponded water (mm) a lake cell evaporates from its pond.
constexpr double kPondedMm = 1.0;
inline bool Ponded(bool lake, double pondMm) { return lake && pondMm > kPondedMm; }

// The real transpiration (mm) of a layer with potential transpiration
// `demand`: from the pond (mm) while the lake cell is ponded (the demand is
// reduced by what the pond gives), else from the soil storage sb reduced by
// `moisture` (the demand stays), nothing without soil.
inline double LayerTranspirationMm(double& demand, bool lake, bool soil, double moisture, double nfk, double& sb,
                                   double& pondMm) {
    double taken = 0;
    if (Ponded(lake, pondMm))
        Serve(demand, pondMm, taken);
    else if (soil)
        taken = FromSoil(demand, moisture, nfk, sb);
    return taken;
}

// The real soil evaporation (mm), once per cell after the layers: `sofarMm`
// plus the potential soil evaporation taken from the soil without the
// moisture reduction; 0 on a cell ponded at the start of the step; as it
// was without soil.
inline double SoilEvaporationMm(double sofarMm, double potentialMm, bool ponded, bool soil, double nfk, double& sb) {
    if (ponded) return 0;
    if (soil) return sofarMm + FromSoil(potentialMm, 1.0, nfk, sb);
    return sofarMm;
}

// The cell's total (mm): the layers' real transpiration, the snow and the
// soil evaporation.
inline double CellTotalMm(double layersMm, double snowMm, double soilMm) { return layersMm + (snowMm + soilMm); }
// ... and the interception evaporation, once the interception runs.
inline double CellTotalMm(double layersMm, double snowMm, double soilMm, double interceptionMm) {
    return CellTotalMm(layersMm, snowMm, soilMm) + interceptionMm;
}

}  // namespace etpwithdrawal
