// The start of routing: the soil model's runoff table, the flows of the
// descriptions and the links of internal inflows.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "abfluss.h"
#include "diaglog.h"
#include "model_error.h"

namespace {

// Element moves of the start of one channel: a channel of a thousand
// kilometres with a crawling flow needs some ten million.
constexpr double kMostChannelStartWork = 1e8;
// Element moves per second of the start, which runs on one thread: 4.5e8
// moves took 23 s on one processor of a busy machine.
constexpr double kStartMovesPerSecond = 2e7;
// Element moves of the start of all descriptions together (two seconds)
// above which the log says how long the start takes: every pass routes
// every channel, and the passes add up over the descriptions, so a large
// basin's start takes seconds to minutes.
constexpr double kLongStartWork = 2 * kStartMovesPerSecond;
constexpr int kCodeInitialisation = 41;

// Whole seconds the start of `work` element moves takes.
double StartSeconds(double work) { return std::ceil(work / kStartMovesPerSecond); }

}  // namespace

void abflussmodellklasse::AllocRoutedDischarge(Matrix table) {
    if (flowControlParameter == 0) return;
    const std::size_t slots = static_cast<std::size_t>(numberOfZones + totals.ZL + totals.AL) + 3;
    zoneFlows.assign(static_cast<std::size_t>(tracerCount) + 1, std::vector<double>(slots, 0.0));
    if (!table) {
        *log << "FATAL: No valid discharges for discharge routing!\n"
                "You have to run the model including at least precipitation interpolation and soil model\n"
                "if discharges are wished.[end-entry]";
        throw ModelError(43);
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
    given.dischargeUnit = dischargeUnit;
    for (std::size_t d = 1; d < descriptions.size(); ++d) descriptions[d]->AllocFlowArrays(given);
    SpreadOverSubintervals();

    *log << "checking connection of internal inflows and abstractions[end-entry]";
    LinkInternalAbstractions();
    for (std::size_t d = 1; d < descriptions.size(); ++d) descriptions[d]->InitSubchannelQueues();

    // As many passes as the slowest channels of all descriptions in a row
    // take at the lowest discharge, in whole hours.
    double hours = 0;
    double allElements = 0;
    for (std::size_t d = 1; d < descriptions.size(); ++d) {
        routingclass& description = *descriptions[d];
        double slowest = 0;
        for (int k = 1; k <= description.Channels(); ++k) {
            const wqtab& table = description.Table(k);
            slowest = std::max(slowest, table.t[1]);
            allElements += table.ne + subintervals;
            // Every pass moves every storage element, and a channel adds as
            // many passes as its slowest flow takes steps: the work of one
            // channel grows with the square of its length. A channel of
            // thousands of kilometres (or with a crawling flow) would not
            // end its start.
            const double steps = std::ceil(std::trunc(table.t[1]) * 60 / timeStep);
            const double elements = table.ne + subintervals;
            if (!readStateFlag && steps * elements > kMostChannelStartWork) {
                *log << "FATAL: " << objectName << ": routing description " << static_cast<long>(d) << " (subbasin "
                     << description.TGCode() << "): the channel of item " << k << " (code "
                     << description.ChannelCode(k) << ") takes " << steps << " steps at the lowest discharge over "
                     << elements << " storage elements; its initialization routing would move more than "
                     << kMostChannelStartWork << " elements: check its length L and the flow times of its wq_table "
                     << "file[end-entry]";
                throw ModelError(kCodeInitialisation);
            }
        }
        hours += std::trunc(slowest);
    }
    // Whole hours times 60 are exact minutes: divided once, a whole
    // number of steps stays whole (31 / 60 * 60 would not).
    const double passes = std::max(1.0, std::ceil(hours * 60 / timeStep));
    initialisationPasses = static_cast<std::int64_t>(std::min(passes, 9e18));
    if (readStateFlag != 0) return;
    const double work = passes * allElements * (tracerCount + 1);
    if (work > kLongStartWork)
        *log << "INFO: " << objectName << ": the initialization routing of the " << descriptions.size() - 1
             << " routing descriptions takes " << passes << " passes over " << allElements
             << " storage elements in all (" << work << " element moves); at some " << kStartMovesPerSecond
             << " moves a second that is about " << StartSeconds(work) << " seconds before the first step"
             << "[end-entry]";

    *log << "routing the initialization discharges (" << initialisationPasses << " times)[end-entry]";
    const std::size_t slots = static_cast<std::size_t>(n + totals.ZL) + 1;
    std::vector<std::vector<double>> kept(zoneFlows.size());
    for (std::size_t t = 0; t < zoneFlows.size(); ++t)
        kept[t].assign(zoneFlows[t].begin(), zoneFlows[t].begin() + static_cast<std::ptrdiff_t>(slots));
    for (std::int64_t pass = 1; pass <= initialisationPasses; ++pass) {
        SpreadOverSubintervals();
        for (std::size_t d = 1; d < descriptions.size(); ++d) descriptions[d]->Route(ModelDate{});
        *log << ".";
        for (std::size_t t = 0; t < zoneFlows.size(); ++t)
            std::copy(kept[t].begin() + 1, kept[t].begin() + n + 1, zoneFlows[t].begin() + 1);
    }
    *log << "[end-entry]";
}

void abflussmodellklasse::SpreadOverSubintervals() {
    const std::size_t slots = static_cast<std::size_t>(numberOfZones + totals.ZL);
    for (std::size_t t = 0; t < zoneFlows.size(); ++t)
        for (int i = 1; i <= subintervals; ++i) {
            auto& target = subintervalFlows[t][static_cast<std::size_t>(i)];
            std::copy(zoneFlows[t].begin() + 1, zoneFlows[t].begin() + static_cast<std::ptrdiff_t>(slots) + 1,
                      target.begin() + 1);
        }
}

void abflussmodellklasse::SetFlowRecordBuffer(FlowRecordBuffer* buffer) {
    if (flowControlParameter == 0) return;
    flowRecords = buffer;
    for (std::size_t d = 1; d < descriptions.size(); ++d)
        descriptions[d]->SetFlowRecordBuffer(buffer, static_cast<int>(d));
}
