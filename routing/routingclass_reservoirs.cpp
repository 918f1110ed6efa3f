// The reservoirs (SP items) of a routing description: their set-up, their
// rules and their step at the outlet.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "diaglog.h"
#include "grid_catalogue.h"
#include "keep_writing.h"
#include "model_error.h"
#include "routingclass.h"
#include "textscan.h"

// Sets up the reservoirs of a description and passes the outlet flow through them in series.
// SetupReservoirs creates the numbered entries, which SetSpeicherParams then fills from the item
// text; InitReservoirRules follows, because its start outflow is limited by the volume known by
// then. In each step RouteReservoirs overwrites the outlet slot with a reservoir's outflow, which
// makes it the inflow of the next one. The last reservoir also serves the mode-8 abstractions:
// ReservoirDrawers builds their draws and DeliverReservoirDraws hands the amounts to the inflow
// slots they feed.
void routingclass::SetupReservoirs() {
    reservoirCodes.assign(static_cast<std::size_t>(counts.SP) + 1, 0);
    reservoirs.clear();
    reservoirs.resize(static_cast<std::size_t>(counts.SP) + 1);
    if (counts.SP == 0) return;
    ReservoirGeometry g;
    g.ncols = ncols;
    g.nrows = nrows;
    g.cellsize = cellsize;
    g.nodata = nodata;
    g.rows = rowExtents;
    g.zoneIndex = zoneIndex;
    g.largestZoneCode = largestZoneCode;
    for (SP_class& reservoir : PastSlotZero(reservoirs))
        reservoir.Setup(*log, nullptr, tracerCount, tgCode, g, lakeFlowControl, defaultOutputDirectory);
    if (lakeFlowControl == 0) return;
    const LakeGrids grids = FindLakeGrids();
    for (SP_class& reservoir : PastSlotZero(reservoirs)) reservoir.SetLakeGrids(grids);
}

LakeGrids routingclass::FindLakeGrids() {
    LakeGrids g;
    const auto need = [&](const std::string& name) { return (*pool)[NeedGrid(name)].matrix; };
    // An absent optional grid gives a null matrix, whereas the required ones go through NeedGrid.
    const auto optional = [&](const std::string& name) -> Matrix {
        const int index = GetGridIndex(name, false);
        return index > 0 ? (*pool)[index].matrix : nullptr;
    };
    g.lakeCodes = need(grids::kLakeCodes);
    // The plain ponding grid has priority; the top-layer grid is required only when the plain one
    // is absent.
    g.ponding = GetGridIndex(grids::kPondingStorage, false) > 0 ? need(grids::kPondingStorage)
                                                                : need(grids::kPondingStorageTop);
    g.maxPonding = need(grids::kMaxPondingStorage);
    g.zones = need(grids::kSoilZones);
    g.elevation = need(grids::kElevationModel);
    g.realTranspiration = need(grids::kRealTranspiration0);
    g.qDownExt = optional(grids::kGroundwaterExchange);
    g.baseflow = optional(grids::kBaseflow);
    g.precOnLakes = need(grids::kPrecipitationOnLakes);
    g.tracers.assign(static_cast<std::size_t>(tracerCount) + 1, nullptr);
    for (int t = 1; t <= tracerCount; ++t) {
        char name[128];
        std::snprintf(name, sizeof name, "%s%d_%s", grids::kTracerStoragePrefix, t, "unsatzon_model");
        // Entry 0 stays null because tracers count from 1; tracer 2 looks up the prefix followed
        // by "2_unsatzon_model".
        g.tracers[static_cast<std::size_t>(t)] = need(name);
    }
    return g;
}

void routingclass::SetSpeicherParams(int item, const std::string& text, std::size_t& position, int subintervalCount) {
    // Items are numbered through all kinds, with reservoirs last: after 2 OL, 1 SUMTRIB, 1 ZL and
    // 1 AL, item 6 is reservoir 1. The at() calls below throw if the item lies beyond the counted
    // ones.
    const std::size_t j = static_cast<std::size_t>(item - counts.OL - counts.SUMTRIB - counts.ZL - counts.AL);
    const int code = ReadItemCode(text, position, "SP");
    // Size 1 means that only the own-zone entry 0 exists, so no channel has supplied the
    // sub-interval count.
    if (channels.size() == 1) subintervals = subintervalCount;
    reservoirCodes.at(j) = code;
    SP_class& reservoir = reservoirs.at(j);
    reservoir.ReadParams(code, text, position);
    // Every sub-step is one pass of the rule; the count of a step must be
    // an int, and more than a million passes per step would not end.
    constexpr double kMostSubSteps = 1e6;
    // The value stays a double until it is checked, as a huge or infinite quotient would not fit
    // an int. A 1440 min step with 0.05 s sub-steps gives 86400 / 0.05 = 1728000 and is refused,
    // and a sub-step of 0 gives infinity and is refused too.
    const double subSteps = std::trunc(dt * 60 / reservoir.SubStep());
    if (subSteps > kMostSubSteps) {
        *log << "FATAL: for reservoir " << code << ": \"dTmin =\" " << reservoir.SubStep() << " s makes " << subSteps
             << " sub-steps of the " << dt * 60 << " s time step; at most " << kMostSubSteps
             << " are allowed[end-entry]";
        throw ModelError(35);
    }
    reservoir.InitLake();
    reservoir.CreateOutputFile();
    // With a start state read in, a lake takes its content from the grids; otherwise the direction
    // is reversed and the grids receive the level that belongs to the reservoir's volume.
    if (reservoir.IsLake() && readStateFlag != 0)
        reservoir.InitFromGrid();
    else
        reservoir.LevelToGrid(reservoir.Volume());
}

void routingclass::InitReservoirRules() {
    if (counts.SP == 0) return;
    std::FILE* file = std::fopen(controlFileName.c_str(), "r");
    if (!file) {
        *log << "FATAL: error opening control file " << controlFileName << "[end-entry]";
        throw ModelError(17);
    }
    try {
        for (SP_class& reservoir : PastSlotZero(reservoirs)) reservoir.ReadRules(file);
    } catch (...) {
        // A plain FILE pointer has no destructor, so it is closed here before the error travels
        // on.
        std::fclose(file);
        throw;
    }
    std::fclose(file);
    // The start outflow: the rule for an empty inflow without a date.
    for (SP_class& reservoir : PastSlotZero(reservoirs)) {
        std::vector<double> none;
        double q = reservoir.EvaluateRule(0.0, dt, ModelDate{}, {}, none);
        // The outflow of one step may not exceed the stored volume: 3 m³/s over 60 min would need
        // 10800 m³, so with 7200 m³ stored it becomes 7200 / 60 / 60 = 2 m³/s.
        if (q * dt * 60 > reservoir.Volume()) q = reservoir.Volume() / 60 / dt;
        reservoir.SetOutflow(q);
    }
}

void routingclass::RouteReservoirs(const ModelDate& date, double abstractedDepth) {
    if (counts.SP == 0) return;
    auto& Q = *flows.zoneFlows;
    auto& Qs = *flows.subintervalFlows;
    const std::size_t z0 = static_cast<std::size_t>(zoneIndex[tgCode]);
    const double area = catchmentArea / areaDivisor;
    std::vector<double> row(static_cast<std::size_t>(tracerCount) + 1, 0.0);
    std::vector<double> amounts;
    const OneBased<SP_class> numbered = PastSlotZero(reservoirs);
    for (int j = 1; j <= counts.SP; ++j) {
        SP_class& reservoir = numbered[j];
        const bool last = j == counts.SP;
        row[0] = DepthToDischarge(Q[0][z0], area, dt);
        for (int t = 1; t <= tracerCount; ++t) row[static_cast<std::size_t>(t)] = Q[static_cast<std::size_t>(t)][z0];
        // Converted to the m³ of the whole step. It is passed to the last reservoir alone, and is
        // 0 in the initialisation routing.
        const double abstracted = last && date.month > 0 ? DepthToDischarge(abstractedDepth, area, dt) * 60 * dt : 0.0;
        // Only the last reservoir feeds the mode-8 abstractions: each one's
        // water is taken once.
        const std::vector<ReservoirDraw> drawing = last ? ReservoirDrawers(date) : std::vector<ReservoirDraw>();
        reservoir.Step(row, drawing, amounts, dt, 0.0, abstracted, date);
        if (last) DeliverReservoirDraws(date, amounts, reservoir);

        const std::vector<double>& content = reservoir.Content();
        // From here on the slot holds this reservoir's outflow and, below, its tracer contents;
        // the next pass of the loop reads them as its inflow.
        Q[0][z0] = DischargeToDepth(reservoir.Outflow(), area, dt);
        for (int t = 1; t <= tracerCount; ++t)
            Q[static_cast<std::size_t>(t)][z0] = content[static_cast<std::size_t>(t)];
        // Each sub-interval receives the full value and not a fraction of it, because the flows
        // are depths per time step whatever the sub-interval.
        for (int i = 1; i <= subintervals; ++i)
            for (int t = 0; t <= tracerCount; ++t)
                Qs[static_cast<std::size_t>(t)][static_cast<std::size_t>(i)][z0] = Q[static_cast<std::size_t>(t)][z0];
        if (date.month > 0) {
            if (last && resultSecond) {
                (*resultSecond)[0][z0] = DischargeToDepth(reservoir.Volume() / 60 / dt, area, dt);
                for (int t = 1; t <= tracerCount; ++t)
                    (*resultSecond)[static_cast<std::size_t>(t)][z0] = content[static_cast<std::size_t>(t)];
            }
            reservoir.WriteRow(date);
        }
    }
}

// The draws are listed in the order of the abstractions, skipping other modes.
// DeliverReservoirDraws walks the same way, so both must keep the same filter and order.
std::vector<ReservoirDraw> routingclass::ReservoirDrawers(const ModelDate& date) {
    std::vector<ReservoirDraw> draws;
    const auto* queues = flows.queues;
    for (std::size_t j = 1; j < abstractions.size(); ++j) {
        AL_class* al = &abstractions[j];
        if (al->Mode() != 8) continue;
        // The rule is evaluated when the draw is called, with the volume V given then. The date is
        // copied, but the abstraction is held by pointer, so the abstractions vector must not be
        // resized while draws exist.
        draws.push_back([al, queues, date](double V) { return al->EvaluateRuleAtTime(*queues, date, V); });
    }
    return draws;
}

void routingclass::DeliverReservoirDraws(const ModelDate& date, const std::vector<double>& amounts,
                                         SP_class& reservoir) {
    auto& Q = *flows.zoneFlows;
    auto& Qs = *flows.subintervalFlows;
    const std::size_t z0 = static_cast<std::size_t>(zoneIndex[tgCode]);
    std::vector<double> row(static_cast<std::size_t>(tracerCount) + 1, 0.0);
    std::size_t next = 0;
    for (std::size_t j = 1; j < abstractions.size(); ++j) {
        AL_class& al = abstractions[j];
        if (al.Mode() != 8) continue;
        // The index counts mode-8 abstractions only: with modes 3, 8, 8, amounts[0] belongs to
        // abstraction 2 and amounts[1] to abstraction 3. An amount that is not there counts as 0.
        row[0] = next < amounts.size() ? amounts[next] : 0.0;
        ++next;
        for (int t = 1; t <= tracerCount; ++t)
            row[static_cast<std::size_t>(t)] = reservoir.Content()[static_cast<std::size_t>(t)];
        // The internal inflow fed by this abstraction takes its m³/s.
        const std::size_t u = static_cast<std::size_t>(zoneCount + al.Code());
        // The slot is written in m³/s, unlike the depths in the zone slots, and each sub-interval
        // carries the full rate.
        for (int i = 1; i <= subintervals; ++i) {
            const std::size_t si = static_cast<std::size_t>(i);
            Qs[0][si][u] = row[0];
            for (int t = 1; t <= tracerCount; ++t)
                Qs[static_cast<std::size_t>(t)][si][u] = Q[static_cast<std::size_t>(t)][z0];
        }
        Q[0][u] = row[0];
        if (date.year > 0) al.WriteRow(date, row);
    }
}

// The reservoirs stay in place and usable afterwards, whereas DeleteModule flushes them and then
// drops them.
void routingclass::FlushReservoirs() {
    KeepWriting writes;
    for (SP_class& reservoir : PastSlotZero(reservoirs)) writes([&] { reservoir.FlushBuffer(1); });
    writes.Finish();
}
