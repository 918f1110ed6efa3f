// Construction, hand-overs and release of the routing model.
#include "constructor_error.h"
#include "abfluss.h"
#include "diaglog.h"
#include "notavailable.h"

abflussmodellklasse::abflussmodellklasse(int& error, DiagLog& log, const std::string& moduleName,
                                         const ModelContext& context, int tracerCount, tracer_info* tracers,
                                         int storageStartMode) try
    : teilmodellklasse(log, moduleName, context, 1, true),
      tracerCount(tracerCount),
      tracers(tracers),
      readStateFlag(storageStartMode) {
    error = 0;
    if (flowControlParameter == 0) return;
    SubmodelNotAvailableYet(log, moduleName);
} catch (...) {
    HandOnConstructorError(error);
}

void abflussmodellklasse::InitLakeModel(bool beforeSnow) {
    // Only a routing model that is on reads "[lake_model]"; without lakes
    // there is nothing more to set up.
    interceptionBeforeSnow = beforeSnow;
}

void abflussmodellklasse::AllocRoutedDischarge(Matrix table) {
    if (flowControlParameter == 0) return;
    if (!table) {
        *log << "FATAL: No valid discharges for discharge routing!\n"
                "You have to run the model including at least precipitation interpolation and soil model\n"
                "if discharges are wished.[end-entry]";
        throw 43;
    }
    runoffTable = table;
}

void abflussmodellklasse::InitRouting() {}

void abflussmodellklasse::SetFlowRecordBuffer(FlowRecordBuffer* buffer) {
    if (flowControlParameter != 0) flowRecords = buffer;
}

void abflussmodellklasse::DeleteModule() { modelobject::DeleteModule(); }
