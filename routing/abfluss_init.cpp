// The start of routing: the soil model's runoff table, the flows of the
// descriptions and the links of internal inflows.
#include "abfluss.h"
#include "diaglog.h"

void abflussmodellklasse::AllocRoutedDischarge(Matrix table) {
    if (flowControlParameter == 0) return;
    const std::size_t slots = static_cast<std::size_t>(numberOfZones + totals.ZL + totals.AL) + 3;
    zoneFlows.assign(static_cast<std::size_t>(tracerCount) + 1, std::vector<double>(slots, 0.0));
    if (!table) {
        *log << "FATAL: No valid discharges for discharge routing!\n"
                "You have to run the model including at least precipitation interpolation and soil model\n"
                "if discharges are wished.[end-entry]";
        throw 43;
    }
    runoffTable = table;
}

void abflussmodellklasse::InitRouting() {
    if (flowControlParameter == 0) return;
    const int n = numberOfZones;
    for (int t = 0; t <= tracerCount; ++t) {
        auto& flows = zoneFlows[static_cast<std::size_t>(t)];
        for (int z = 1; z <= n; ++z) flows[static_cast<std::size_t>(z)] = runoffTable[t][z];
        for (int c = 1; c <= totals.ZL; ++c) flows[static_cast<std::size_t>(n + c)] = 0;
    }
    RoutingFlows given;
    given.zoneFlows = &zoneFlows;
    given.subintervalFlows = &subintervalFlows;
    given.queues = &queues;
    given.observedWindow = ObservedWindow();
    given.observedColumn = &observedColumn;
    for (std::size_t d = 1; d < descriptions.size(); ++d) descriptions[d]->AllocFlowArrays(given);
    for (int t = 0; t <= tracerCount; ++t)
        for (int i = 1; i <= subintervals; ++i)
            for (int u = 1; u <= n + totals.ZL; ++u)
                subintervalFlows[static_cast<std::size_t>(t)][static_cast<std::size_t>(i)][static_cast<std::size_t>(u)] =
                    zoneFlows[static_cast<std::size_t>(t)][static_cast<std::size_t>(u)];

    *log << "checking connection of internal inflows and abstractions[end-entry]";
    // Abstractions end the run before this point in this version, so an
    // internal inflow can have no abstraction that feeds it.
    for (std::size_t d = 1; d < descriptions.size(); ++d) {
        routingclass& description = *descriptions[d];
        for (int j = 1; j <= description.Counts().ZL; ++j)
            if (description.InflowMode(j) == 3) {
                *log << "FATAL: \n ---> Error in connecting internal abstractions with internal inflows:\n"
                     << "in routing description " << static_cast<int>(d) << " for TG " << description.TGCode()
                     << ":\n"
                     << "Internal Inflow ZL " << description.InflowCode(j)
                     << " has no conenction to an internal abstraction.\n"
                     << "this is not allowed\n[end-entry]";
                throw 302;
            }
    }
    for (std::size_t d = 1; d < descriptions.size(); ++d) descriptions[d]->InitSubchannelQueues();
}

void abflussmodellklasse::SetFlowRecordBuffer(FlowRecordBuffer* buffer) {
    if (flowControlParameter == 0) return;
    flowRecords = buffer;
    for (std::size_t d = 1; d < descriptions.size(); ++d)
        descriptions[d]->SetFlowRecordBuffer(buffer, static_cast<int>(d));
}
