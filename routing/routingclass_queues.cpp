// The storage-element queues of a routing description, the start state of
// its sub-channels and its release.
#include <new>

#include "diaglog.h"
#include "model_error.h"
#include "routingclass.h"

// Gives a routing description its start state and releases it at the end. AllocFlowArrays keeps
// the pointers to the routing model's shared arrays, takes the sub-interval count from them and
// fills the queue of each channel's slots with the slot's flow or with the observation that
// ObservedInput finds. InitSubchannelQueues then sets the sub-channels as if the slot's flow had
// been running steadily; it reads the kept pointers and the sub-interval count, so it must run
// after AllocFlowArrays. DeleteModule flushes the output of abstractions and reservoirs before it
// drops them.
void routingclass::AllocFlowArrays(const RoutingFlows& given) {
    flows = given;
    // Every description works in the routing model's sub-intervals, also
    // one without channels, and needs its accumulator then as well.
    subintervals = static_cast<int>((*flows.subintervalFlows)[0].size()) - 1;
    outletAccumulator.assign(static_cast<std::size_t>(tracerCount) + 1,
                             std::vector<double>(static_cast<std::size_t>(subintervals) + 1, 0.0));
    channelWork = outletAccumulator;
    auto& zoneFlows = *flows.zoneFlows;
    auto& queues = *flows.queues;
    try {
        const OneBased<const Inflow> inflowsByNumber = PastSlotZero(inflows);
        const OneBased<const Channel> channelsByNumber = PastSlotZero(channels);
        for (int j = 1; j <= counts.ZL; ++j) {
            const Inflow& inflow = inflowsByNumber[j];
            const Channel& c = channelsByNumber[counts.OL + counts.SUMTRIB + j];
            // The depth refers to the inflow channel's own area, not the catchment's: 2 m³/s in a
            // 60 min step over 36 km² give 2 * 0.06 * 60 / 36 = 0.2 mm. It must be set before the
            // fills below, which copy it into the queue.
            zoneFlows[0][static_cast<std::size_t>(zoneCount + inflow.code)] =
                DischargeToDepth(inflow.value[0], c.A, dt);
        }
        // Fills the queue of one slot with the slot's flow, or with its
        // observation of the current step where observed input is asked for.
        const auto fill = [&](int slot, int elements, bool mayObserve) {
            const double observed = mayObserve ? ObservedInput(slot) : -1;
            for (int t = 0; t <= tracerCount; ++t) {
                // An observation replaces the flow (row 0) alone; the tracer rows keep their zone
                // values.
                const double value = observed >= 0 && t == 0
                                         ? observed
                                         : zoneFlows[static_cast<std::size_t>(t)][static_cast<std::size_t>(slot)];
                // Positions 0 to elements + subintervals start with one value, so the first steps
                // find a uniform past: 5 elements and 4 sub-intervals make 10 entries.
                queues[static_cast<std::size_t>(t)][static_cast<std::size_t>(slot)].assign(
                    static_cast<std::size_t>(elements + subintervals) + 1, value);
            }
        };
        for (int k = 1; k <= counts.OL + counts.SUMTRIB; ++k) {
            const Channel& c = channelsByNumber[k];
            for (int code : c.further) fill(zoneIndex[code], c.table.ne, true);
            fill(Slot(k), c.table.ne, true);
        }
        for (int k = counts.OL + counts.SUMTRIB + 1; k <= Channels(); ++k)
            fill(Slot(k), channelsByNumber[k].table.ne, false);
    } catch (const std::bad_alloc&) {
        *log << "FATAL: error allocating memory for flow-arrays[end-entry]";
        throw ModelError(1);
    }
}

// An observation in m³/s is divided by the slot's own reference area: of 200 km² in total, a zone
// fraction of 0.25 with divisor 2 leaves 25 km², so 5 m³/s in a 60 min step become 0.72 mm.
double routingclass::ObservedInput(int slot) {
    if (!observedInput || slot < 1 || slot > zoneCount || !flows.observedWindow || !flows.observedColumn) return -1;
    const std::size_t z = static_cast<std::size_t>(slot);
    const int column = (*flows.observedColumn)[z];
    if (column <= 0) return -1;
    const double x = (*flows.observedWindow)[10][static_cast<std::size_t>(column)];
    // The negated test lets NaN leave here together with negative values; the caller's own test
    // for >= 0 then turns both down and the zone flow is used.
    if (!(x >= 0) || flows.dischargeUnit != 1) return x;
    // m³/s as a depth over the area that the zone's flow refers to: its
    // drained area over its divisor.
    return DischargeToDepth(x, areaTable[0][0] * areaTable[0][z] / areaTable[1][z], dt);
}

void routingclass::InitSubchannelQueues() {
    const auto& zoneFlows = *flows.zoneFlows;
    const OneBased<Channel> channelsByNumber = PastSlotZero(channels);
    for (int k = 1; k <= Channels(); ++k) {
        wqtab& w = channelsByNumber[k].table;
        const double flow = zoneFlows[0][static_cast<std::size_t>(Slot(k))];
        // The start flow picks one table row per channel, and that row's delay applies to all of
        // its sub-channels.
        const int r = GetWQIndex(k, flow);
        const int L = SegmentLength(k);
        const int subchannels = static_cast<int>(w.nc);
        const OneBased<int> highest = PastSlotZero(w.p);
        const OneBased<double> lastShare = PastSlotZero(w.qvzuq);
        const OneBased<std::vector<double>> lastOutflow = PastSlotZero(w.Qaus);
        for (int c = 1; c <= subchannels; ++c) {
            const OneBased<double> outflows = PastSlotZero(lastOutflow[c]);
            for (int s = 1; s <= subintervals; ++s) outflows[s] = flow;
            lastShare[c] = 0;
            // Each sub-channel owns a segment of L positions, and its water reaches as far as the
            // last sub-interval plus the delay. With 4 sub-intervals, L = 9 and a delay of 2,
            // sub-channel 1 ends at 6 and sub-channel 2 at 4 + 9 + 2 = 15, still inside its
            // segment 10 to 18.
            highest[c] = subintervals + (c - 1) * L + w.delta[static_cast<std::size_t>(r)];
        }
    }
}

void routingclass::DeleteModule() {
    *log << " free memory TG " << tgCode;
    const OneBased<Channel> channelsByNumber = PastSlotZero(channels);
    for (int k = 1; k <= Channels(); ++k) {
        Channel& c = channelsByNumber[k];
        if (IsInflowChannel(k)) {
            *log << ", (only ZL's)";
        } else {
            *log << ", OL " << k << " (Subb. " << c.code;
            for (int code : c.further) *log << ", " << code;
            *log << ")";
        }
        // Only the contents go; the channel entries stay, so Channels() keeps its value for this
        // loop.
        c.table = wqtab{};
        c.further.clear();
    }
    if (counts.ZL > 0) {
        *log << ", --> ZLs...";
        for (const Inflow& inflow : PastSlotZero(inflows)) *log << " " << inflow.code << ",";
    }
    if (counts.AL > 0) {
        *log << ", --> ALs...";
        const OneBased<AL_class> abstractionsByNumber = PastSlotZero(abstractions);
        const OneBased<const int> codes = PastSlotZero(abstractionCodes);
        for (int j = 1; j <= counts.AL; ++j) {
            // Must come before abstractions.clear() below, since the buffered rows belong to the
            // objects destroyed there.
            abstractionsByNumber[j].FlushBuffer(1);
            *log << " " << codes[j] << ",";
        }
    }
    if (counts.SP > 0) {
        *log << ", --> SPs...";
        const OneBased<SP_class> reservoirsByNumber = PastSlotZero(reservoirs);
        for (int j = 1; j <= counts.SP; ++j) {
            reservoirsByNumber[j].FlushBuffer(1);
            *log << " " << j << " ";
        }
        reservoirs.clear();
    }
    // Inflows that are not extern hold no reader, and resetting an empty pointer does nothing, so
    // entry 0 and the other modes need no test.
    for (Inflow& inflow : inflows) inflow.reader.reset();
    abstractions.clear();
    *log << " Rest...";
    outletAccumulator.clear();
    channelWork.clear();
    modelobject::DeleteModule();
    *log << " ok[end-entry]";
}
