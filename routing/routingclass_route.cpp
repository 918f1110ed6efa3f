// One routing step of a description: the own zone's runoff and every
// channel's water through its serial sub-channels (translation queue, then
// a main-channel and a flood-plain linear storage) to the outlet.
#include <algorithm>
#include <cmath>

#include "routingclass.h"

double routingclass::GetMaxSubintervalFlow(const std::vector<double>& a) {
    double largest = a[1];
    for (int i = 2; i <= subintervals; ++i) largest = std::max(largest, a[static_cast<std::size_t>(i)]);
    return largest;
}

double routingclass::MixConcentration(double c1, double c2, double q1, double q2) {
    const double sum = std::fabs(q1) + std::fabs(q2);
    return sum == 0 ? 0.0 : (c1 * std::fabs(q1) + c2 * std::fabs(q2)) / sum;
}

// After a step with the flood-plain share s' and outflow O' the two storages
// of a sub-channel hold W = e'/(1 - e')·O' together, e' = (1 - s')e_m + s'e_f.
// The next step divides W and its inflow I between them by its own share s
// and each storage releases its part 1 - e of what it got, so that
// O = (1 - e)(I + W) and the term of O' carries (1 - e)/(1 - e'). The factor
// is exactly 1 where the share stays or both constants are equal; where the
// share changes it keeps the held water from being made or lost.
double routingclass::HeldWaterRelease(const Channel& c, double s, double sPrevious) {
    if (s == sPrevious || c.em == c.ef) return 1.0;
    const double releasedBefore = (1 - sPrevious) * (1 - c.em) + sPrevious * (1 - c.ef);
    if (!(releasedBefore > 0)) return 1.0;  // storages that release nothing: no finite content
    return ((1 - s) * (1 - c.em) + s * (1 - c.ef)) / releasedBefore;
}

void routingclass::FlushOutputFiles() {
    for (std::size_t j = 1; j < abstractions.size(); ++j) abstractions[j].FlushBuffer(1);
    FlushReservoirs();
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
        acc[0][si] = areaShare[0] * Qs[0][si][z0];
        for (int t = 1; t <= tracerCount; ++t)
            acc[static_cast<std::size_t>(t)][si] = Qs[static_cast<std::size_t>(t)][si][z0];
    }

    for (int k = 1; k <= Channels(); ++k) {
        Channel& ch = channels[static_cast<std::size_t>(k)];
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
                        load += areaTable[0][z] / areaTable[1][z] * Qs[0][si][z] * Qs[static_cast<std::size_t>(t)][si][z];
                    Qs[static_cast<std::size_t>(t)][si][sk] = water > 0 ? load / water : 0.0;
                }
                Qs[0][si][sk] = weightSum > 0 ? water / weightSum : 0.0;
            }
        }

        // An internal inflow's slot holds the m³/s of its abstraction.
        if (IsInflowChannel(k) && inflows[static_cast<std::size_t>(k - counts.OL - counts.SUMTRIB)].mode == 3) {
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
            X[0][si] = observed >= 0 ? observed : Qs[0][si][sk];
            if (observed < 0)
                for (int t = 1; t <= tracerCount; ++t)
                    X[static_cast<std::size_t>(t)][si] = Qs[static_cast<std::size_t>(t)][si][sk];
        }

        const int L = SegmentLength(k);
        for (int c = static_cast<int>(w.nc); c >= 1; --c) {
            const std::size_t sc = static_cast<std::size_t>(c);
            const int b = (c - 1) * L;
            std::vector<double>& q0 = queues[0][sk];
            const int d = w.delta[static_cast<std::size_t>(GetWQIndex(k, GetMaxSubintervalFlow(X[0])))];
            const int p = b + 1 + ns + d;
            const int P = w.p[sc];

            // The delay grew: the positions between the last water and the
            // new input take the smaller of the two flows.
            if (p > P + 1) {
                const bool fromQueue = q0[static_cast<std::size_t>(P)] < X[0][1];
                const double fill = fromQueue ? q0[static_cast<std::size_t>(P)] : X[0][1];
                for (int t = 0; t <= tracerCount; ++t) {
                    std::vector<double>& qt = queues[static_cast<std::size_t>(t)][sk];
                    const double value = t == 0 ? fill : (fromQueue ? qt[static_cast<std::size_t>(P)]
                                                                    : X[static_cast<std::size_t>(t)][1]);
                    for (int j = P + 1; j < p; ++j) qt[static_cast<std::size_t>(j)] = value;
                }
            }
            for (int t = 0; t <= tracerCount; ++t) {
                std::vector<double>& qt = queues[static_cast<std::size_t>(t)][sk];
                const std::vector<double>& xt = X[static_cast<std::size_t>(t)];
                for (int i = 1; i <= ns; ++i) qt[static_cast<std::size_t>(p + i - 1)] = xt[static_cast<std::size_t>(i)];
                double* segment = qt.data() + b;
                for (int j = 1; j <= L; ++j) segment[j] = segment[j + ns];
            }
            w.p[sc] = p - 1;

            double largest = q0[static_cast<std::size_t>(b) + 1];
            for (int i = 2; i <= ns; ++i) largest = std::max(largest, q0[static_cast<std::size_t>(b + i)]);
            const double s = w.s[static_cast<std::size_t>(GetWQIndex(k, largest))];
            const double sPrevious = w.qvzuq[sc];
            const double release = HeldWaterRelease(ch, s, sPrevious);
            std::vector<double>& previous = w.Qaus[sc];
            for (int i = 1; i <= ns; ++i) {
                const std::size_t si = static_cast<std::size_t>(i);
                const double in = q0[static_cast<std::size_t>(b + i)];
                const double last = release * previous[si];
                const double out = (1 - ch.em) * (1 - s) * in + ch.em * (1 - sPrevious) * last +
                                   (1 - ch.ef) * s * in + ch.ef * sPrevious * last;
                X[0][si] = out;
                previous[si] = out;
                for (int t = 1; t <= tracerCount; ++t)
                    X[static_cast<std::size_t>(t)][si] = queues[static_cast<std::size_t>(t)][sk][static_cast<std::size_t>(b + i)];
            }
            w.qvzuq[sc] = s;
        }

        // The channel's outflow as a depth over this description's
        // reference area.
        double factor = 0;
        if (IsInflowChannel(k)) factor = ch.A / catchmentArea * areaDivisor;
        else if (IsSumChannel(k)) factor = areaDivisor / areaTable[0][z0] * weightSum;
        else factor = areaShare[static_cast<std::size_t>(k)] / areaTable[1][sk];
        for (int i = 1; i <= ns; ++i) {
            const std::size_t si = static_cast<std::size_t>(i);
            const double C = X[0][si] * factor;
            for (int t = 1; t <= tracerCount; ++t) {
                const std::size_t st = static_cast<std::size_t>(t);
                acc[st][si] = MixConcentration(acc[st][si], X[st][si], acc[0][si], C);
            }
            acc[0][si] += C;
        }
    }

    double sum = 0;
    for (int i = 1; i <= ns; ++i) {
        const std::size_t si = static_cast<std::size_t>(i);
        for (int t = 0; t <= tracerCount; ++t) Qs[static_cast<std::size_t>(t)][si][z0] = acc[static_cast<std::size_t>(t)][si];
        sum += acc[0][si];
    }
    Q[0][z0] = sum / ns;
    for (int t = 1; t <= tracerCount; ++t) {
        double mixed = 0;
        if (sum > 0)
            for (int i = 1; i <= ns; ++i)
                mixed += acc[0][static_cast<std::size_t>(i)] / sum * acc[static_cast<std::size_t>(t)][static_cast<std::size_t>(i)];
        Q[static_cast<std::size_t>(t)][z0] = mixed;
    }

    // With reservoirs the abstractions draw on the last one's volume, which
    // then gives up their total.
    if (counts.AL > 0) {
        const bool fromOutlet = counts.SP == 0;
        const double available =
            fromOutlet ? Q[0][z0]
                       : DischargeToDepth(reservoirs[static_cast<std::size_t>(counts.SP)].Volume() / (dt * 60),
                                          catchmentArea / areaDivisor, dt);
        TakeAbstractions(date, available, fromOutlet);
    }
    RouteReservoirs(date, counts.AL > 0 ? totalAbstraction : 0.0);
}
