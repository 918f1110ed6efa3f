// The abstractions of a routing description: their items, their rule
// tables and the step that takes their water out of the outlet.
#include <cstdlib>

#include "diaglog.h"
#include "routingclass.h"
#include "textscan.h"

void routingclass::SetAblaufModus(int item, const std::string& text, std::size_t& position, int subintervalCount,
                                  const ModelDate& start) {
    const std::size_t j = static_cast<std::size_t>(item - counts.OL - counts.SUMTRIB - counts.ZL);
    const int code = ReadItemCode(text, position, "AL");
    abstractionCodes.at(j) = code;
    subintervals = subintervalCount;
    abstractions.at(j).ReadMode(code, text, position, start);
}

void routingclass::InitAbstractionRules() {
    bool needed = false;
    for (const AL_class& abstraction : PastSlotZero(abstractions))
        needed = needed || (abstraction.Mode() >= 6 && abstraction.Mode() <= 8);
    if (!needed) return;
    // The routing model keeps its own position in the control file.
    controlFile.Open(controlFileName);
    for (AL_class& abstraction : PastSlotZero(abstractions)) abstraction.ReadRules(controlFile.Handle());
    controlFile.Close();
}

void routingclass::TakeAbstractions(const ModelDate& date, double available, bool fromOutlet) {
    auto& Q = *flows.zoneFlows;
    auto& Qs = *flows.subintervalFlows;
    const std::size_t z0 = static_cast<std::size_t>(zoneIndex[tgCode]);
    const double reference = catchmentArea / areaDivisor;
    abstractionRow.assign(static_cast<std::size_t>(tracerCount) + 1, 0.0);
    totalAbstraction = 0;
    for (std::size_t j = 1; j < abstractions.size(); ++j) {
        AL_class& al = abstractions[j];
        if (al.Mode() == 8) continue;  // taken from the reservoir inside its step
        // Every abstraction sees the whole available flow; the running total
        // keeps their sum within it.
        const double a = al.ComputeAbstraction(Q, totalAbstraction, available, date);
        abstractionRow[0] = DepthToDischarge(a, reference, dt);
        for (int t = 1; t <= tracerCount; ++t)
            abstractionRow[static_cast<std::size_t>(t)] = Q[static_cast<std::size_t>(t)][z0];
        if (date.month > 0) al.WriteRow(date, abstractionRow);
        if (fromOutlet) {
            Q[0][z0] -= a;
            for (int i = 1; i <= subintervals; ++i) Qs[0][static_cast<std::size_t>(i)][z0] -= a;
        }
        if (al.Mode() == 3 || al.Mode() == 6) {
            // The receiving description converts the m³/s into its channel's depth.
            const std::size_t u = static_cast<std::size_t>(zoneCount + al.Code());
            for (int i = 1; i <= subintervals; ++i) {
                const std::size_t si = static_cast<std::size_t>(i);
                Qs[0][si][u] = abstractionRow[0];
                for (int t = 1; t <= tracerCount; ++t)
                    Qs[static_cast<std::size_t>(t)][si][u] = Q[static_cast<std::size_t>(t)][z0];
            }
            Q[0][u] = abstractionRow[0];
        }
    }
}
