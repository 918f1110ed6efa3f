// Construction and release of the regional superposition.
#include "constructor_error.h"
#include "diaglog.h"
#include "notavailable.h"
#include "superposition.h"

RegionalSuperposition::RegionalSuperposition(int& error, DiagLog& log, const std::string& moduleName,
                                             const ModelContext& context, int regionCount,
                                             int largestRegionCode, int* regionIndex) try
    : teilmodellklasse(log, moduleName, context, 1, true),
      regionCount(regionCount),
      largestRegionCode(largestRegionCode),
      regionIndex(regionIndex) {
    error = 0;
    if (flowControlParameter == 0) return;
    SubmodelNotAvailableYet(log, moduleName);
} catch (...) {
    HandOnConstructorError(error);
}

void RegionalSuperposition::DeleteModule() { modelobject::DeleteModule(); }
