// The area check of a routing description and its water level-discharge
// table files.
#include <cmath>
#include <cstdio>
#include <string>

#include "diaglog.h"
#include "model_error.h"
#include "outputfile.h"
#include "routingclass.h"

// Brings a description's areas into line with the zone grid and prints the discharge table of each
// channel. CheckSubbasinAreas adds up the fractions of the own zone and its tributaries, scales
// the shares that Route uses as factors and writes the sum to areaTable, where Fraction finds it
// for a description further down. Upstream descriptions therefore go first, and a second call for
// the same one would start from the sum instead of its own zone. WriteWQTables reads the rows that
// ComputeTable has filled.
void routingclass::CheckSubbasinAreas() {
    // Shares of the own zone and of every OL and SUMTRIB channel in the
    // area that drains through this outlet.
    double sum = areaShare[0] = Fraction(tgCode);
    const int tributaries = counts.OL + counts.SUMTRIB;
    for (int k = 1; k <= tributaries; ++k) {
        const Channel& c = PastSlotZero(channels)[k];
        // The own zone is already in the sum, so a channel with the same code adds nothing for it.
        double share = c.code == tgCode ? 0.0 : Fraction(c.code);
        if (IsSumChannel(k))
            for (int code : c.further) share += Fraction(code);
        areaShare[static_cast<std::size_t>(k)] = share;
        sum += share;
    }
    // Makes the shares add up to areaDivisor: fractions 0.1, 0.1 and 0.2 with a divisor of 1
    // become 0.25, 0.25 and 0.5. With a sum of 0 they stay as they are.
    if (sum > 0)
        for (int k = 0; k <= tributaries; ++k)
            areaShare[static_cast<std::size_t>(k)] = areaShare[static_cast<std::size_t>(k)] / sum * areaDivisor;

    const int own = tgCode >= 0 && tgCode <= largestZoneCode ? zoneIndex[tgCode] : 0;
    areaTable[0][static_cast<std::size_t>(own)] = sum;
    areaTable[1][static_cast<std::size_t>(own)] = areaDivisor;

    const double total = areaTable[0][0];
    if (total > 0) {
        // The sum is a fraction of the grid's total: 500 with 0.4 gives 200, so a catchment area
        // of 210 is replaced, while a difference within 0.001 is let pass.
        const double a = total * sum;
        if (a - 0.001 > catchmentArea || catchmentArea > a + 0.001) {
            *log << "INFO: Basin " << tgCode << ": area in contr.file: " << catchmentArea << " <-> zone-grid " << a
                 << " (adjusted to the latter)[end-entry]";
            for (AL_class& abstraction : PastSlotZero(abstractions)) abstraction.AdjustArea(a);
            catchmentArea = a;
        }
    }
}

// Inflows go by their code, other channels by their zone index, filled up to three digits: slot 7
// gives wq_table.007. The differing prefixes keep inflow 7 and zone 7 apart.
std::string routingclass::TableFileName(int k) const {
    char name[64];
    if (IsInflowChannel(k))
        std::snprintf(name, sizeof name, "wq_tabZL.%.3d", channels[static_cast<std::size_t>(k)].code);
    else
        std::snprintf(name, sizeof name, "wq_table.%.3d", Slot(k));
    return name;
}

namespace {

// A table that cannot be written ends the run like the other output tables
// of the routing: a run whose files are missing must not look complete.
constexpr int kCodeTableFile = 37;

// A storage constant as the table files show it, in time steps.
double StorageConstant(double e) {
    // The last line inverts e = exp(-1 / k) from SetRoutingParams: 0.8187 gives 5. The cases
    // before it avoid log(0) and a division by log(1) = 0; e becomes 0 when k is so small that exp
    // underflows, as with 0.001.
    if (e <= 0) return -9999;
    if (e == 1) return 0;
    return -1 / std::log(e);
}

}  // namespace

void routingclass::WriteWQTables() {
    for (int k = 1; k <= Channels(); ++k) {
        const Channel& c = PastSlotZero(channels)[k];
        const std::string name = TableFileName(k);
        std::FILE* f = std::fopen(name.c_str(), "wt");
        if (!f) {
            *log << "FATAL: error opening file " << name << " (check user rights or disk space)[end-entry]";
            throw ModelError(kCodeTableFile);
        }
        if (IsInflowChannel(k)) {
            std::fprintf(f, "waterlevel-discharge-table for the channel of inflow %d to the outlet of subbasin %d\n",
                         c.code, tgCode);
        } else if (IsSumChannel(k)) {
            std::fprintf(f, "waterlevel-discharge-table for the channel of subbasins %d", c.code);
            const std::size_t m = c.further.size();
            // The test is i + 1 < m because m - 1 would wrap around for an empty list. Code 5 with
            // further codes 7 and 9 prints "5, 7 and 9".
            for (std::size_t i = 0; i + 1 < m; ++i) std::fprintf(f, ", %d", c.further[i]);
            if (m > 0) std::fprintf(f, " and %d", c.further[m - 1]);
            std::fprintf(f, " to the outlet of subbasin %d\n", tgCode);
        } else {
            std::fprintf(f, "waterlevel-discharge-table for the channel of subbasin %d to the outlet of subbasin %d\n",
                         c.code, tgCode);
        }
        const wqtab& w = c.table;
        std::fputs("input parameters from the control file:\n", f);
        std::fprintf(f, "%s\n", std::string(42, '-').c_str());
        std::fprintf(f, "storage constant mean channel [h] : %7.2f\n", StorageConstant(c.em));
        std::fprintf(f, "storage constant flood plain [h]  : %7.2f\n", StorageConstant(c.ef));
        std::fprintf(f, "width of the mean channel [m]     : %7.2f\n", c.Bm);
        std::fprintf(f, "width of flood plains  [m]        : %7.2f\n", c.Bf);
        std::fprintf(f, "depth of mean channel  [m]        : %7.2f\n", c.hb);
        std::fprintf(f, "Manning-coef. mean chan[m^(1/3)/s]: %7.2f\n", c.Mm);
        std::fprintf(f, "Manning-ceof. flood pl.[m^(1/3)/s]: %7.2f\n", c.Mf);
        // The channel keeps the root of the slope, so it is squared for printing; the default root
        // 0.0316 shows as 0.0010.
        std::fprintf(f, "slope angle            [1/1]      : %7.4f\n", c.sqrtI * c.sqrtI);
        std::fprintf(f, "channel length         [m]        : %7.1f\n", c.L);
        std::fprintf(f, "catchment area         [km^2]     : %7.2f\n", c.A);
        std::fprintf(f, "min. spec. discharge   [l/s/km^2] : %7.1f\n", c.qmin);
        std::fprintf(f, "max. spec. discharge   [l/s/km^2] : %7.1f\n", c.qmax);
        std::fprintf(f, "intervals for w-q-table[-]        : %7.0f\n", c.N + 1);
        std::fprintf(f, "sub-intervals (time)   [-]        : %7d  \n", subintervals);
        std::fprintf(f, "number of sub-channels            : %7.0f\n", w.nc);
        std::fprintf(f, "total number of storage elements  : %7d  \n", w.ne + subintervals);
        const std::string rule(79, '-');
        std::fprintf(f, "%s\n", rule.c_str());
        std::fputs("  #    q      q       Q     dm    df     v      vm     vf     t   delta   Qm/Q \n", f);
        std::fputs("     [mm]  l/s/km2 [m^3/s]  [m]   [m]   [m/s]  [m/s]  [m/s]  [h]  [Int]   [1/1]\n", f);
        std::fprintf(f, "%s\n", rule.c_str());
        // The same row count as in ComputeTable, with qmax in the last row.
        const int last = static_cast<int>(std::trunc(c.N)) + 1;
        for (int j = 1; j <= last; ++j) {
            const std::size_t i = static_cast<std::size_t>(j);
            std::fprintf(f, "%3d  %5.3f %6.1f %7.2f  %5.2f %5.2f %5.2f  %5.2f  %5.2f  %5.2f  %3d   %5.3f\n", j,
                         w.qmm[i], w.q[i], w.Q[i], w.dm[i], w.df[i], w.v[i], w.vm[i], w.vf[i], w.t[i], w.delta[i],
                         w.s[i]);
        }
        // Buffered text may reach the disk as late as the closing, so a full disk can first show
        // here.
        if (!outputfile::Close(f)) {
            *log << "FATAL: error writing file " << name << " (check user rights or disk space)[end-entry]";
            throw ModelError(kCodeTableFile);
        }
    }
}
