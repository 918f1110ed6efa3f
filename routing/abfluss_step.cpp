// The per-step operations of the routing model: routing, the comparison
// with the observed discharge, the statistics row; and the end of the run.
#include <cmath>

#include "abfluss.h"
#include "diaglog.h"
#include "keep_writing.h"
#include "step_values.h"

void abflussmodellklasse::RunTimeStep(const ModelDate& date) {
    if (flowControlParameter == 0) return;
    teilmodellklasse::RunTimeStep(date);
    if (!runoffTable) return;  // not set up for routing
    CopyLakeInput();
    // The channels of gauged sub-basins may take row 10 in place of their outflow.
    CheckObservedDate(date);
    const int n = numberOfZones;
    for (int t = 0; t <= tracerCount; ++t)
        for (int z = 1; z <= n; ++z)
            zoneFlows[static_cast<std::size_t>(t)][static_cast<std::size_t>(z)] = runoffTable[t][z];
    for (std::size_t d = 1; d < descriptions.size(); ++d) descriptions[d]->ReadInflows(zoneFlows, date);
    SpreadOverSubintervals();
    for (std::size_t d = 1; d < descriptions.size(); ++d) descriptions[d]->Route(date);

    CompareWithObserved();
    ShiftObservedWindow(date);

    statistics->ResetZones();
    for (int z = 1; z <= n; ++z) {
        const double q = SimulatedDischarge(z);
        if (!stepvalues::Usable(q)) UnusableDischarge(z, q, date);
        statistics->AddValue(0, 0, z, q, 1);
    }
    statistics->StoreRoutingStep(date);
}

void abflussmodellklasse::UnusableDischarge(int z, double q, const ModelDate& date) const {
    const std::string code = std::to_string(static_cast<long>(statisticsZones[static_cast<std::size_t>(z)].value));
    stepvalues::Unusable(*log, "the routed discharge (table " + statisticsFileName + ")", "sub-basin " + code, q, date,
                         "the sub-model " + objectName);
}

double abflussmodellklasse::SimulatedDischarge(int i) const {
    const std::size_t z = static_cast<std::size_t>(i);
    const double q = zoneFlows[0][z];
    if (dischargeUnit != 1) return q;
    const double toDischarge = areaTable[0][0] * areaTable[0][z] * 16.6666667 / timeStep;
    const int d = descriptionList[z];
    if (d == 0) return q * toDischarge;
    return toDischarge * q / descriptions[static_cast<std::size_t>(d)]->AreaDivisor();
}

void abflussmodellklasse::CompareWithObserved() {
    if (!observedReader || endOfFileCounter > 10) return;  // the step lies beyond the file's end
    ++comparedSteps;
    if (comparedSteps <= comparisonOffset) return;
    for (int i = 1; i <= numberOfZones; ++i) {
        const std::size_t z = static_cast<std::size_t>(i);
        const int column = observedColumn[z];
        if (column <= 0) continue;
        const double sim = SimulatedDischarge(i);
        for (int s = 0; s < routstatistic::kShifts; ++s) {
            const double obs = observedWindow[static_cast<std::size_t>(s)][static_cast<std::size_t>(column)];
            if (!(obs > 0)) continue;  // missing values and dry gauges are not compared
            linearSums[static_cast<std::size_t>(s)][z].Add(sim, obs);
            if (!(sim > 0)) continue;
            logarithmicSums[static_cast<std::size_t>(s)][z].Add(std::log(sim), std::log(obs));
        }
    }
}

void abflussmodellklasse::FlushStatistics() {
    if (flowControlParameter == 0) return;
    KeepWriting writes;
    if (statistics) writes([&] { statistics->WriteBuffer(); });
    for (std::size_t d = 1; d < descriptions.size(); ++d) writes([&] { descriptions[d]->FlushOutputFiles(); });
    writes.Finish();
}

void abflussmodellklasse::DeleteModule() {
    // A goodness of fit or a table that cannot be written costs neither the
    // state block nor the release; the first failure is thrown at the end.
    KeepWriting writes;
    if (flowControlParameter > 0) {
        if (initialised && observedReader && statistics)
            writes([&] { statistics->WriteEfficiency(linearSums, logarithmicSums); });
        if (initialised) WriteStorageContent();
        if (observedReader) observedReader->FreeBuffers();
        observedReader.reset();
        if (statistics) writes([&] { statistics->FreeMemory(); });
        for (std::size_t d = 1; d < descriptions.size(); ++d)
            if (descriptions[d]) writes([&] { descriptions[d]->DeleteModule(); });
        descriptions.clear();
    }
    if (precOnLakes) {
        ReleaseGrid(precOnLakesIndex);
        precOnLakes = nullptr;
        precOnLakesRows = {};
        precOnLakesCells = {};
    }
    modelobject::DeleteModule();
    writes.Finish();
}
