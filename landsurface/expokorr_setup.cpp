// Construction and release of the radiation correction.
#include "constructor_error.h"
#include "diaglog.h"
#include "expokorr.h"
#include "notavailable.h"

expokorrklasse::expokorrklasse(int& error, DiagLog& log, const std::string& moduleName,
                               const ModelContext& context) try
    : teilmodellklasse(log, moduleName, context, 1, true) {
    error = 0;
    if (flowControlParameter == 0) return;
    SubmodelNotAvailableYet(log, moduleName);
} catch (...) {
    HandOnConstructorError(error);
}

Matrix expokorrklasse::GetCorrectionGrid() { return flowControlParameter == 1 ? correctionGrid : nullptr; }

void expokorrklasse::DeleteModule() { modelobject::DeleteModule(); }
