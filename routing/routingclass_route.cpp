// One routing step of a description: the own zone's runoff and every
// channel's water through its serial sub-channels (translation queue, then
// a main-channel and a flood-plain linear storage) to the outlet.
#include <algorithm>
#include <cmath>

#include "channel_kernels.h"
#include "keep_writing.h"
#include "routingclass.h"

// Carries water and tracers through a time step in arrays where index 0 is water and 1 to
// tracerCount are concentrations, with sub-intervals counted from 1. Route starts the outlet
// accumulator from the own zone, mixes in each channel's outflow and writes the result back over
// the own zone's flows, on which abstractions and then reservoirs act. outletAccumulator and
// channelWork are scratch members sized when SetRoutingParams runs for channel 1, so that call has
// to precede Route. Queues, last outflows and last shares carry over from step to step.
double routingclass::GetMaxSubintervalFlow(const std::vector<double>& a) {
    return channelkernel::Largest(a.data(), 1, subintervals);
}

// Absolute flows are the weights, so a negative flow still gives a value between both
// concentrations. With c1 = 2, c2 = 6, q1 = 1 and q2 = 3 the result is (2 + 18) / 4 = 5; without
// any flow it is 0 instead of a division by zero.
double routingclass::MixConcentration(double c1, double c2, double q1, double q2) {
    const double sum = std::fabs(q1) + std::fabs(q2);
    return sum == 0 ? 0.0 : (c1 * std::fabs(q1) + c2 * std::fabs(q2)) / sum;
}

void routingclass::FlushOutputFiles() {
    KeepWriting writes;
    for (AL_class& abstraction : PastSlotZero(abstractions)) writes([&] { abstraction.FlushBuffer(1); });
    writes([&] { FlushReservoirs(); });
    writes.Finish();
}

void routingclass::Route(const ModelDate& date) {
    auto& Q = *flows.zoneFlows;
    auto& Qs = *flows.subintervalFlows;
    auto& queues = *flows.queues;
    const int ns = subintervals;
    const std::size_t z0 = static_cast<std::size_t>(zoneIndex[tgCode]);
    auto& acc = outletAccumulator;
    auto& X = channelWork;

    for (int i = 1; i <= ns; ++i) {
        const std::size_t si = static_cast<std::size_t>(i);
        // Water is scaled by the own zone's area share, while the concentrations below stay as
        // they are, since they do not depend on area.
        acc[0][si] = areaShare[0] * Qs[0][si][z0];
        for (int t = 1; t <= tracerCount; ++t)
            acc[static_cast<std::size_t>(t)][si] = Qs[static_cast<std::size_t>(t)][si][z0];
    }

    const OneBased<Channel> channelsByNumber = PastSlotZero(channels);
    const OneBased<const Inflow> inflowsByNumber = PastSlotZero(inflows);
    for (int k = 1; k <= Channels(); ++k) {
        Channel& ch = channelsByNumber[k];
        wqtab& w = ch.table;
        const int slot = Slot(k);
        const std::size_t sk = static_cast<std::size_t>(slot);

        // A summed channel carries the area-weighted mean of its sub-basins.
        double weightSum = 0;
        if (IsSumChannel(k)) {
            std::vector<std::size_t> zones{sk};
            for (int code : ch.further) zones.push_back(static_cast<std::size_t>(zoneIndex[code]));
            for (std::size_t z : zones) weightSum += areaTable[0][z] / areaTable[1][z];
            for (int i = 1; i <= ns; ++i) {
                const std::size_t si = static_cast<std::size_t>(i);
                double water = 0;
                for (std::size_t z : zones) water += areaTable[0][z] / areaTable[1][z] * Qs[0][si][z];
                for (int t = 1; t <= tracerCount; ++t) {
                    double load = 0;
                    for (std::size_t z : zones)
                        load +=
                            areaTable[0][z] / areaTable[1][z] * Qs[0][si][z] * Qs[static_cast<std::size_t>(t)][si][z];
                    Qs[static_cast<std::size_t>(t)][si][sk] = water > 0 ? load / water : 0.0;
                }
                // Written after the tracer loads, because sk is one of the zones and the loads
                // still need its own water. Weights 2 and 1 with water 3 and 6 give 12 / 3 = 4;
                // concentrations 1 and 4 then give 30 / 12 = 2.5.
                Qs[0][si][sk] = weightSum > 0 ? water / weightSum : 0.0;
            }
        }

        // An internal inflow's slot holds the m³/s of its abstraction.
        if (IsInflowChannel(k) && inflowsByNumber[k - counts.OL - counts.SUMTRIB].mode == 3) {
            for (int i = 1; i <= ns; ++i) {
                double& q = Qs[0][static_cast<std::size_t>(i)][sk];
                q = DischargeToDepth(q, ch.A, dt);
            }
            for (int t = 0; t <= tracerCount; ++t)
                Q[static_cast<std::size_t>(t)][sk] = Qs[static_cast<std::size_t>(t)][1][sk];
        }

        // Input: the observation of a gauged sub-basin in place of its
        // simulated outflow where that is asked for and one is at hand.
        const double observed = ObservedInput(slot);
        for (int i = 1; i <= ns; ++i) {
            const std::size_t si = static_cast<std::size_t>(i);
            // A value of 0 or more counts as an observation and fills every sub-interval alike; a
            // negative one selects the simulated flow.
            X[0][si] = observed >= 0 ? observed : Qs[0][si][sk];
            if (observed < 0)
                for (int t = 1; t <= tracerCount; ++t)
                    X[static_cast<std::size_t>(t)][si] = Qs[static_cast<std::size_t>(t)][si][sk];
        }

        const int L = SegmentLength(k);
        const channelkernel::Retention retention{ch.em, ch.ef};
        // per sub-channel: highest queue position with water, flood-plain
        // share and outflows of the last step
        const OneBased<int> highest = PastSlotZero(w.p);
        const OneBased<double> lastShare = PastSlotZero(w.qvzuq);
        const OneBased<std::vector<double>> lastOutflow = PastSlotZero(w.Qaus);
        // Sub-channel nc takes the channel's input and sub-channel 1 delivers its outflow: each
        // pass leaves its result in X as the input of the next. With nc = 3 and L = 10 the
        // segments start at b = 20, 10 and 0.
        for (int c = static_cast<int>(w.nc); c >= 1; --c) {
            const int b = (c - 1) * L;
            std::vector<double>& q0 = queues[0][sk];
            // The largest input of the step picks the table row, so one delay holds for all its
            // sub-intervals. X must still hold the input at this point.
            const int d = w.delta[static_cast<std::size_t>(GetWQIndex(k, GetMaxSubintervalFlow(X[0])))];
            const int p = channelkernel::InputPosition(b, ns, d);
            const int P = highest[c];

            // Translation: the water of the step enters behind the delay.
            if (p > P + 1) {
                // Decided once from the water queue, so that water and concentrations in the gap
                // come from the same source.
                const bool fromQueue = channelkernel::GapFromQueue(q0[static_cast<std::size_t>(P)], X[0][1]);
                for (int t = 0; t <= tracerCount; ++t) {
                    std::vector<double>& qt = queues[static_cast<std::size_t>(t)][sk];
                    const double value =
                        fromQueue ? qt[static_cast<std::size_t>(P)] : X[static_cast<std::size_t>(t)][1];
                    channelkernel::FillGap(qt.data(), P, p, value);
                }
            }
            for (int t = 0; t <= tracerCount; ++t)
                channelkernel::EnqueueAndAdvance(queues[static_cast<std::size_t>(t)][sk].data(), p,
                                                 X[static_cast<std::size_t>(t)].data(), ns, b, L);
            highest[c] = p - 1;

            // Retention: the flood-plain share of the largest inflow of the step.
            const double s = w.s[static_cast<std::size_t>(GetWQIndex(k, channelkernel::Largest(q0.data(), b + 1, ns)))];
            // Needs the old share as well as the new one, so lastShare is replaced afterwards.
            // Concentrations take no part in the retention: they are copied from the queue below.
            channelkernel::Retain(retention, s, lastShare[c], q0.data() + b, lastOutflow[c].data(), X[0].data(), ns);
            for (int t = 1; t <= tracerCount; ++t)
                for (int i = 1; i <= ns; ++i)
                    X[static_cast<std::size_t>(t)][static_cast<std::size_t>(i)] =
                        queues[static_cast<std::size_t>(t)][sk][static_cast<std::size_t>(b + i)];
            lastShare[c] = s;
        }

        // The channel's outflow as a depth over this description's
        // reference area.
        double factor = 0;
        // For a summed channel weightSum undoes the division made when the mean was formed. An
        // inflow with ch.A = 50 in a catchment of 200 and a divisor of 1 gets 0.25, so a depth of
        // 4 counts as 1.
        if (IsInflowChannel(k))
            factor = ch.A / catchmentArea * areaDivisor;
        else if (IsSumChannel(k))
            factor = areaDivisor / areaTable[0][z0] * weightSum;
        else
            factor = areaShare[static_cast<std::size_t>(k)] / areaTable[1][sk];
        for (int i = 1; i <= ns; ++i) {
            const std::size_t si = static_cast<std::size_t>(i);
            const double C = X[0][si] * factor;
            for (int t = 1; t <= tracerCount; ++t) {
                const std::size_t st = static_cast<std::size_t>(t);
                acc[st][si] = MixConcentration(acc[st][si], X[st][si], acc[0][si], C);
            }
            // Added after the tracers are mixed, as their weight is the water gathered before this
            // channel.
            acc[0][si] += C;
        }
    }

    double sum = 0;
    for (int i = 1; i <= ns; ++i) {
        const std::size_t si = static_cast<std::size_t>(i);
        for (int t = 0; t <= tracerCount; ++t)
            Qs[static_cast<std::size_t>(t)][si][z0] = acc[static_cast<std::size_t>(t)][si];
        sum += acc[0][si];
    }
    // Water is the plain mean of the sub-intervals, whereas tracers are weighted by water: flows 1
    // and 3 with concentrations 8 and 4 give 0.25 * 8 + 0.75 * 4 = 5.
    Q[0][z0] = sum / ns;
    for (int t = 1; t <= tracerCount; ++t) {
        double mixed = 0;
        if (sum > 0)
            for (int i = 1; i <= ns; ++i)
                mixed += acc[0][static_cast<std::size_t>(i)] / sum *
                         acc[static_cast<std::size_t>(t)][static_cast<std::size_t>(i)];
        Q[static_cast<std::size_t>(t)][z0] = mixed;
    }

    // With reservoirs the abstractions draw on the last one's volume, which
    // then gives up their total.
    if (counts.AL > 0) {
        const bool fromOutlet = counts.SP == 0;
        // dt is in minutes, so dividing by dt * 60 gives the discharge that would empty the last
        // reservoir within this step.
        const double available = fromOutlet ? Q[0][z0]
                                            : DischargeToDepth(PastSlotZero(reservoirs)[counts.SP].Volume() / (dt * 60),
                                                               catchmentArea / areaDivisor, dt);
        TakeAbstractions(date, available, fromOutlet);
    }
    RouteReservoirs(date, counts.AL > 0 ? totalAbstraction : 0.0);
}
