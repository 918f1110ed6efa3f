// Construction of a routing description and the set-up of its items.
#include <algorithm>
#include <cmath>
#include <limits>

#include "constructor_error.h"
#include "diaglog.h"
#include "model_error.h"
#include "routingclass.h"

namespace {

constexpr double kSlopeRootDefault = 0.0316;
constexpr int kCodeChannel = 41;
// Storage elements of one channel: a channel of a thousand kilometres with a
// crawling flow needs tens of thousands; each element is a double per tracer
// and sub-channel state grows with it.
constexpr double kMostStorageElements = 1e7;

// A value that is not above 0 (zero, negative or not a number) takes the
// default.
double OrDefault(double value, double fallback) { return value > 0 ? value : fallback; }

}  // namespace

routingclass::routingclass(int& error, DiagLog& l, const ModelContext& context, const DescriptionCounts& itemCounts,
                           int tg, AreaTable& table, int tracers, int lakeControl, int readState, double timeStep,
                           double area, double divisor) try
    : modelobject(l, context.controlFileName, 0, context.writeAsciiGrids, context.writeDoubleGrids,
                  context.initialStateDirectory, context.defaultOutputDirectory, context.regionPartition,
                  context.responseUnitFlag, context.responseUnits),
      counts(itemCounts),
      tgCode(tg),
      zoneCount(context.numberOfZones),
      areaTable(table),
      tracerCount(tracers),
      lakeFlowControl(lakeControl),
      readStateFlag(readState),
      dt(timeStep),
      catchmentArea(area),
      areaDivisor(divisor) {
    error = 0;
    objectName = "routingmodel";
    TakeContext(context);
    const std::size_t channelCount = static_cast<std::size_t>(counts.OL + counts.SUMTRIB + counts.ZL);
    channels.assign(channelCount + 1, Channel{});
    channels[0].code = tgCode;
    areaShare.assign(static_cast<std::size_t>(counts.OL + counts.SUMTRIB + counts.ampersand + counts.ZL) + 1, 0.0);
    areaShare[0] = Fraction(tgCode);
    inflows.resize(static_cast<std::size_t>(counts.ZL) + 1);
    for (Inflow& inflow : inflows) inflow.value.assign(static_cast<std::size_t>(tracerCount) + 1, 0.0);
    abstractionCodes.assign(static_cast<std::size_t>(counts.AL) + 1, 0);
    abstractions.resize(static_cast<std::size_t>(counts.AL) + 1);
    for (std::size_t j = 1; j < abstractions.size(); ++j)
        abstractions[j].Setup(l, std::vector<std::string>(static_cast<std::size_t>(tracerCount)),
                              defaultOutputDirectory, catchmentArea, areaDivisor, dt);
    reservoirCodes.assign(static_cast<std::size_t>(counts.SP) + 1, 0);
    SetupReservoirs();
    SetInitialized(0);
} catch (...) {
    HandOnConstructorError(error);
}

double routingclass::Fraction(int code) const {
    if (code < 0 || code > largestZoneCode) return 0;
    const int z = zoneIndex[code];
    return z >= 1 && z <= zoneCount ? areaTable[0][static_cast<std::size_t>(z)] : 0;
}

void routingclass::SetRoutingParams(int k, int code, const std::vector<int>& furtherCodes, int subintervalCount,
                                    int observedFlag, const ChannelValues& values, double qmin, double qmax,
                                    double intervals) {
    Channel& c = channels.at(static_cast<std::size_t>(k));
    c.code = code;
    c.further = IsSumChannel(k) ? furtherCodes : std::vector<int>();
    const double km = OrDefault(values.km, 0.01);
    const double kf = OrDefault(values.kf, 0.01);
    c.Bm = OrDefault(values.Bm, 0.1);
    c.Bf = OrDefault(values.Bf, 0.1);
    c.hb = OrDefault(values.hb, 0.1);
    c.Mm = OrDefault(values.Mm, 1.0);
    c.Mf = OrDefault(values.Mf, 1.0);
    c.sqrtI = values.slope > 0 ? std::sqrt(values.slope) : kSlopeRootDefault;
    c.L = OrDefault(values.length, 1.0);
    c.A = OrDefault(values.area, 0.000001);
    c.qmin = qmin;
    c.qmax = qmax;
    c.N = intervals;
    subintervals = subintervalCount;
    observedInput = observedFlag;
    if (k == 1) {
        outletAccumulator.assign(static_cast<std::size_t>(tracerCount) + 1,
                                 std::vector<double>(static_cast<std::size_t>(subintervals) + 1, 0.0));
        channelWork = outletAccumulator;
    }
    ComputeTable(c, subintervals);
    c.em = std::exp(-1 / km);
    c.ef = std::exp(-1 / kf);
    c.set = true;
}

void routingclass::ComputeTable(Channel& c, int ns) {
    wqtab& w = c.table;
    const int last = static_cast<int>(std::trunc(c.N)) + 1;
    const std::size_t size = static_cast<std::size_t>(last) + 1;
    for (std::vector<double>* row : {&w.q, &w.qmm, &w.Q, &w.v, &w.vm, &w.vf, &w.t, &w.Rm, &w.Rf, &w.dm, &w.df, &w.s})
        row->assign(size, 0.0);
    w.delta.assign(size, 0);

    c.logStep = std::log(c.qmax / c.qmin) / c.N;
    double vm = 1.0;  // each row starts from the main-channel velocity of the row above
    for (int j = last; j >= 1; --j) {
        const std::size_t i = static_cast<std::size_t>(j);
        w.q[i] = c.qmax * std::exp(-(last - j) * c.logStep);
        w.qmm[i] = 0.0036 * w.q[i] * dt / 60;
        w.Q[i] = w.q[i] / 1000 * c.A;
        double Qm = w.Q[i], Qf = 0, dm = 0, df = 0, Rm = 0, Rf = 0, vf = 0;
        SolveManning(Qm, c.Bm, c.Mm, c.sqrtI, vm, dm, Rm);
        if (dm > c.hb) {
            // The water spills onto the flood plains: move discharge between
            // main channel and flood plains until both levels agree.
            vf = vm;
            for (int pass = 1; pass <= 50; ++pass) {
                const double dOld = dm;
                const double QOld = Qm;
                dm = (df + dm + c.hb) / 2;
                df = dm - c.hb;
                const double change = std::fabs(dOld - dm);
                // No more than the giving part holds: a negative discharge
                // has no depth.
                double dQ = std::min(c.Bm * change * vm, c.Bf * change * vf);
                if (dm < dOld) {
                    dQ = std::min(dQ, QOld);
                    Qm = QOld - dQ;
                    Qf += dQ;
                } else {
                    dQ = std::min(dQ, Qf);
                    Qm = QOld + dQ;
                    Qf -= dQ;
                }
                SolveManning(Qm, c.Bm, c.Mm, c.sqrtI, vm, dm, Rm);
                SolveManning(Qf, c.Bf, c.Mf, c.sqrtI, vf, df, Rf);
                if (std::fabs(dm - df - c.hb) <= 0.01) break;
            }
        }
        w.v[i] = (Qm * vm + Qf * vf) / (Qm + Qf);
        w.vm[i] = vm;
        w.vf[i] = vf;
        w.Rm[i] = Rm;
        w.Rf[i] = Rf;
        w.dm[i] = dm;
        w.df[i] = df;
        w.s[i] = Qf / (Qm + Qf);
        w.t[i] = c.L / w.v[i] / 3600;
    }

    const double t1 = w.t[1];
    const double tLast = w.t[static_cast<std::size_t>(last)];
    const double step = dt / 60;
    if (!std::isfinite(t1) || !std::isfinite(tLast)) {
        *log << "FATAL: subbasin " << tgCode << ": the channel values of tributary " << c.code
             << " give no finite flow time (check widths, Manning coefficients and slope)[end-entry]";
        throw ModelError(kCodeChannel);
    }
    // The fewest sub-channels whose flow times of the lowest and the highest
    // discharge differ by at most one step.
    double n = 1;
    if (t1 > tLast + step) {
        // Start two below the answer: long channels need no long count.
        n = std::max(1.0, std::floor((t1 - tLast) / step) - 2);
        // Beyond the storage-element limit below the count is too large
        // anyway (and n + 1 may no longer differ from n).
        while (n <= kMostStorageElements && tLast / n + step < t1 / n) n += 1;
    }
    w.nc = n;

    // The delays are counted in double first: a channel that needs more
    // storage elements than an int holds has delays beyond one as well.
    double deltaMax = 0;
    for (int j = 1; j <= last; ++j) {
        const double d = std::trunc(((w.t[static_cast<std::size_t>(j)] / w.nc) / dt) * 60 * ns);
        deltaMax = std::isnan(d) ? std::numeric_limits<double>::infinity() : std::max(deltaMax, d);
    }
    const double elements = std::trunc((ns + deltaMax) * w.nc);
    if (!(elements + ns <= kMostStorageElements)) {
        *log << "FATAL: subbasin " << tgCode << ": the channel of tributary " << c.code << " needs " << elements
             << " storage elements, too many (check channel length and velocities)[end-entry]";
        throw ModelError(kCodeChannel);
    }
    for (int j = 1; j <= last; ++j)
        w.delta[static_cast<std::size_t>(j)] =
            static_cast<int>(std::trunc(((w.t[static_cast<std::size_t>(j)] / w.nc) / dt) * 60 * ns));
    w.deltaMax = static_cast<int>(deltaMax);
    w.ne = static_cast<int>(elements);
    const std::size_t subchannels = static_cast<std::size_t>(w.nc) + 2;
    w.Qaus.assign(subchannels, std::vector<double>(static_cast<std::size_t>(ns) + 2, 0.0));
    w.qvzuq.assign(subchannels, 0.0);
    w.p.assign(subchannels, 0);
}

void routingclass::SolveManning(double Q, double B, double M, double sqrtSlope, double& v, double& d, double& R) {
    // A start velocity of 0 would take no water at all: a discharge above 0
    // starts from 1 m/s, as the first row does.
    double velocity = (Q > 0 && !(v > 0)) ? 1.0 : v;
    for (int pass = 1;; ++pass) {
        const double a = velocity > 0 ? Q / velocity : 0;
        d = a / B;
        const double P = 2 * d + B;
        double next = 0;
        if (P > 0) {
            R = a / P;
            next = R > 0 ? std::pow(R, 0.66667) * M * sqrtSlope : 0;
        } else {
            R = 0;
        }
        const bool done = pass >= 50 || std::fabs(velocity - next) <= 0.005;
        velocity = next;
        if (done) break;
    }
    v = velocity;
}

int routingclass::GetWQIndex(int k, double flow) {
    const Channel& c = channels[static_cast<std::size_t>(k)];
    const double q = std::max(flow * 16666.668 / dt, 0.0000001);
    const int last = static_cast<int>(std::trunc(c.N + 1));
    if (!(c.logStep > 0)) return 1;
    // Row boundaries are computed values: a flow that equals one (as the
    // table's own mm value or within rounding) belongs to the row below.
    const double row = std::ceil(std::log(q / c.qmin) / c.logStep - 1e-6);
    if (!(row < last)) return last;
    return row < 1 ? 1 : static_cast<int>(row);
}

int routingclass::GetMaxStorageElements(int largest) {
    for (std::size_t k = 1; k < channels.size(); ++k) largest = std::max(largest, channels[k].table.ne);
    return largest;
}

int routingclass::SegmentLength(int k) const {
    return channels[static_cast<std::size_t>(k)].table.deltaMax + subintervals;
}

int routingclass::Slot(int k) const {
    const int code = channels[static_cast<std::size_t>(k)].code;
    if (IsInflowChannel(k)) return zoneCount + code;
    return code >= 0 && code <= largestZoneCode ? zoneIndex[code] : 0;
}

void routingclass::SetResultArrays(std::vector<std::vector<double>>* first, std::vector<std::vector<double>>* second) {
    resultFirst = first;
    resultSecond = second;
}

void routingclass::SetFlowRecordBuffer(FlowRecordBuffer* buffer, int number) {
    flowRecords = buffer;
    descriptionNumber = number;
}
