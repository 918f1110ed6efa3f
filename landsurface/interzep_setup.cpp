// Construction, tracers and release of the interception.
#include "constructor_error.h"
#include "diaglog.h"
#include "interzep.h"
#include "notavailable.h"

interzeptionsmodellklasse::interzeptionsmodellklasse(int& error, DiagLog& log, const std::string& moduleName,
                                                     const ModelContext& context) try
    : teilmodellklasse(log, moduleName, context, 1, true) {
    error = 0;
    if (flowControlParameter == 0) return;
    SubmodelNotAvailableYet(log, moduleName);
} catch (...) {
    HandOnConstructorError(error);
}

int interzeptionsmodellklasse::GetInterceptionMethod() { return flowControlParameter > 0 ? method : 0; }

void interzeptionsmodellklasse::InitTracers(int& error, int count, tracer_info* list,
                                            StatisticsList* statisticsList, int statisticsListSize) {
    error = 0;
    if (flowControlParameter == 0) return;
    try {
        teilmodellklasse::InitTracers(error, count, list, statisticsList, statisticsListSize);
    } catch (int) {
        throw;
    } catch (...) {
        error = 103;
    }
}

void interzeptionsmodellklasse::DeleteTracers() {
    if (flowControlParameter != 0) teilmodellklasse::DeleteTracers();
}

void interzeptionsmodellklasse::DeleteModule() { modelobject::DeleteModule(); }
