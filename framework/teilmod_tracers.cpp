#include "model_error.h"
#include "teilmod.h"

void teilmodellklasse::InitTracers(int& error, int count, tracer_info* list, StatisticsList* /*statisticsList*/,
                                   int /*statisticsListSize*/) {
    error = 0;
    try {
        tracerCount = count;
        tracerList = list;
        // Record 0 stays unused, so that substance n is record n.
        tracerRecords.assign(static_cast<std::size_t>(count > 0 ? count : 0) + 1, TracerRecord{});
        // The driver hands over no substances: their grids and tables are
        // not built.
    } catch (const ModelError& e) {
        error = e.code();
    } catch (...) {
        error = 103;
    }
}

void teilmodellklasse::DeleteTracers() {
    // InitTracers builds no substance grids or tables, so only the records
    // go.
    tracerRecords.clear();
    tracerList = nullptr;
}
