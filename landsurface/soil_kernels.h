// The soil water balance of one cell and one sub-basin per step, one
// function per process, in the order the step calls them. Water in mm (per
// step for fluxes), the soil storage SB as a fraction of the available soil
// moisture nFK (mm), recession constants and the step in minutes.
//
// They take plain values and the cell's store; the step reads the grids,
// calls them and writes the results back. The expressions are written in
// the order the model has always evaluated them: a regrouped sum would
// change the last bits of the results.
#pragma once

#include <algorithm>
#include <cmath>

namespace soilkernel {

// The water of a normal cell that the step moves.
struct CellStore {
    double sd = 0;     // saturation deficit, mm
    double suz = 0;    // unsaturated-zone storage, mm
    double sif = 0;    // interflow storage, mm
    double sb = 0;     // soil storage, fraction of nFK
    double ssp = 0;    // share of the root zone in contact with the saturated zone
    double sbia = 0;   // filling of the inactive storage, fraction of nfkia
    double nfkia = 0;  // inactive field capacity, mm
};

// The local deficit (mm) from the sub-basin mean of the last step and the
// cell's prepared topographic term (mm).
inline double LocalDeficitMm(double meanDeficitMm, double topographicMm) { return meanDeficitMm - topographicMm; }

// How far (mm) capillary rise reaches above the water table: drainable
// porosity times root depth (m, in mm) times the return factor.
inline double CapillaryReachMm(double drainablePorosity, double rootDepthM, double rrueck) {
    return 1000.0 * drainablePorosity * rootDepthM * rrueck;
}

// Return flow from the interflow storage into the soil, in proportion to the
// filling SIF/SHmax, at most into the free soil space. Off for SHmax up to
// 0.001 mm.
inline void ReturnFlow(CellStore& s, double shmaxMm, double rrueck, double nfkMm) {
    if (shmaxMm > 0.001 && s.sif > 0) {
        const double ratio = s.sif / shmaxMm;
        const double freeSpace = (1.0 - s.sb) * nfkMm;
        const double back = s.sif <= freeSpace ? rrueck * s.sif * ratio : rrueck * freeSpace * ratio;
        s.sif -= back;
        s.sb += back / nfkMm;
    }
}

// What the capillary exchange hands back: failed when the partition of a
// cell that needs the share of the untouched root zone is exactly 1 (the
// step then ends with the dump of the cell); partition and exchange0 are
// the new partition and the refill of the touching part for that dump.
struct CapillaryOutcome {
    bool failed = false;
    double partition = 0;
    double exchange0 = 0;
};

// Capillary exchange with the saturated zone when the reach of the roots is
// above the water table: a saturated root zone (deficit up to 0.1 mm) is
// filled; otherwise the share f of the root zone that touches the saturated
// zone refills what the soil lost since the last infiltration (sbOld - sb),
// and a share that grew since the last step also fills its part of the
// free space. The deficit grows by the exchange, and the inactive storage
// returns into the deficit. Below the reach the inactive storage grows
// with the untouched share.
inline CapillaryOutcome CapillaryExchange(CellStore& s, double reachMm, double nfkMm, double sbOld) {
    if (reachMm > s.sd) {
        double exchange = 0;
        if (s.sd <= 0.1) {
            exchange = (1.0 - s.sb) * nfkMm;
            s.ssp = 1;
        } else {
            const double f = 1.0 - s.sd / reachMm;
            const double loss = sbOld - s.sb;
            if (s.ssp >= f) {
                exchange = nfkMm * f * loss;
            } else {
                const double x0 = s.ssp * nfkMm * loss;
                if (1.0 - s.ssp == 0) return {true, f, x0};
                exchange = x0 + (f - s.ssp) * ((1.0 - s.sb) * nfkMm - x0) / (1.0 - s.ssp);
            }
            s.ssp = f;
        }
        s.sd += exchange;
        s.sb += exchange / nfkMm;
        s.sd += (1.0 - s.sbia) * s.nfkia;
        s.nfkia = 0;
        s.sbia = 1;
    } else {
        const double f = reachMm > 0 ? 1.0 - s.sd / reachMm : 1.0;
        const double g = nfkMm > 0 ? 1.0 - s.nfkia / nfkMm : 1.0;
        if (f > g) {
            const double x = -f * nfkMm;
            s.sd += (1.0 - s.sbia) * (s.nfkia - x);
            s.nfkia = x;
        }
        s.ssp = f;
    }
    return {};
}

// Snowmelt runoff (mm) while more than 10 mm of snow lie on the cell: the
// share qdsnow of the water input leaves at once and the input (mm) keeps
// the rest.
inline double SnowmeltRunoffMm(double solidSnowMm, double& inputMm, double qdsnow) {
    if (solidSnowMm > 10 && inputMm > 0) {
        const double runoff = inputMm * qdsnow;
        inputMm -= runoff;
        return runoff;
    }
    return 0;
}

// Infiltration of the water input (mm) into the soil storage up to pgrenz
// (mm per step), the rest through macropores into the unsaturated zone;
// what the soil cannot hold fills the inactive storage when it has 1 mm or
// more, and goes on into the unsaturated zone.
inline void Infiltrate(CellStore& s, double inputMm, double pgrenzMm, double nfkMm) {
    if (inputMm > pgrenzMm) {
        s.sb += pgrenzMm / nfkMm;
        s.suz += inputMm - pgrenzMm;
    } else {
        s.sb += inputMm / nfkMm;
    }
    if (s.sb > 1) {
        if (s.nfkia >= 1) {
            s.sbia += (s.sb - 1.0) * nfkMm / s.nfkia;
            s.sb = 1;
            if (s.sbia > 1) {
                s.suz += (s.sbia - 1.0) * s.nfkia;
                s.sbia = 1;
                s.nfkia = 0;
            }
        } else {
            s.suz += (s.sb - 1.0) * nfkMm;
            s.sb = 1;
        }
    }
}

// The unsaturated zone drains into the interflow storage what lies above
// the deficit less the interflow storage's capacity (all of it when the
// deficit is below that capacity).
inline void UnsaturatedZoneDrainage(CellStore& s, double shmaxMm) {
    if (s.suz > s.sd - shmaxMm) {
        if (s.sd >= shmaxMm) {
            s.sif += s.suz - (s.sd - shmaxMm);
            s.suz = s.sd - shmaxMm;
        } else {
            s.sif += s.suz;
            s.suz = 0;
        }
    }
}

// Saturation excess (mm): the interflow storage above its capacity runs off
// as direct flow.
inline double SaturationExcessMm(CellStore& s, double shmaxMm) {
    double direct = 0;
    if (s.sif > shmaxMm) {
        direct = s.sif - shmaxMm;
        s.sif = shmaxMm;
    }
    return direct;
}

// Interflow (mm): the interflow storage as a linear storage with the
// retention eqi = exp(-step/k_QI) per step.
inline double InterflowMm(CellStore& s, double eqi) {
    const double qi = (1.0 - eqi) * s.sif;
    s.sif -= qi;
    return qi;
}

// Percolation (mm) from the unsaturated zone to the saturated zone: the
// conductivity (mm per step, times its correction) falls off exponentially
// with the deficit over m (mm), at the full rate above the water table, and
// at most what the unsaturated zone holds.
inline double PercolationMm(CellStore& s, double conductivityMm, double mMm) {
    double q = s.sd >= 0 ? conductivityMm * std::exp(-s.sd / mMm) : conductivityMm;
    q = std::min(q, s.suz);
    s.suz -= q;
    return q;
}

// Recharge (mm) of the delayed base-flow storage: alpha (mm per step) with
// the same exponential fall-off; it takes water from no cell storage.
inline double RechargeMm(double sdMm, double alphaMm, double mMm) {
    return sdMm >= 0 ? alphaMm * std::exp(-sdMm / mMm) : alphaMm;
}

// The cell values of the slope-stability index.
struct SlopeCell {
    double rootCohesion = 0;   // N/m²
    double soilCohesion = 0;   // N/m²
    double density = 0;        // wet soil, kg/m³
    double frictionAngle = 0;  // internal friction, radians
    double depthM = 0;         // soil depth
    double slopeDegrees = 0;
};

// The formula's own value of pi (the sun geometry has a shorter one).
constexpr double kStabilityPi = 3.14159265359;

// Height (m) of the saturated soil above the bedrock: the soil depth less
// the deficit spread over the drainable pores; none below a negative
// deficit or without drainable pores.
inline double SaturatedHeightM(double depthM, double sdMm, double drainablePorosity) {
    double h = 0;
    if (sdMm >= 0 && drainablePorosity > 0)
        h = std::min(depthM, std::max(0.0, depthM - sdMm / 1000.0 / drainablePorosity));
    return h;
}

// The factor of safety of an infinite slope with cohesion, saturated
// height h and friction; -1 where it is not defined (no soil, no density,
// flat or vertical). The slope is tested in degrees, so that 90 degrees is
// out whatever the rounding.
inline double StabilityIndex(const SlopeCell& cell, double sdMm, double drainablePorosity) {
    const double depth = cell.depthM;
    const double density = cell.density;
    const double degrees = cell.slopeDegrees;
    const double slope = degrees * kStabilityPi / 180.0;
    const double h = SaturatedHeightM(depth, sdMm, drainablePorosity);
    if (depth > 0 && density > 0 && degrees > 0 && degrees < 90)
        return ((cell.rootCohesion + cell.soilCohesion) / (9.81 * depth * density) +
                std::cos(slope) * (1.0 - 999.7 * (h / depth) / density) * std::tan(cell.frictionAngle)) /
               std::sin(slope);
    return -1;
}

// A linear storage over one step: with e = exp(-step/k) the outflow (mm)
// moves from the last one towards the inflow (mm).
inline double LinearStorageMm(double inflowMm, double lastOutflowMm, double stepMinutes, double kMinutes) {
    const double e = std::exp(-stepMinutes / kMinutes);
    return (1.0 - e) * inflowMm + e * lastOutflowMm;
}

// Base flow (mm) of a sub-basin by the exponential law: Q0 (mm) at a mean
// deficit of 0, falling off over m (mm).
inline double BaseFlowMm(double q0Mm, double meanDeficitMm, double mMm) {
    return q0Mm * std::exp(-meanDeficitMm / mMm);
}

// The sub-basin's mean deficit (mm) for the next step: the cells' mean
// grows by the base flow and the delayed recharge and shrinks by the
// percolation.
inline double NextMeanDeficitMm(double cellMeanMm, double baseFlowMm, double percolationMm, double rechargeMm) {
    return cellMeanMm + baseFlowMm - percolationMm + rechargeMm;
}

}  // namespace soilkernel
