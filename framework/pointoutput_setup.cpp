// Construction and release of the special output.
#include "constructor_error.h"
#include "diaglog.h"
#include "notavailable.h"
#include "pointoutput.h"

SpecialOutputClass::SpecialOutputClass(int& error, DiagLog& log, const std::string& moduleName,
                                       const ModelContext& context, int flag) try
    : teilmodellklasse(log, moduleName, context, 1, false), flag(flag) {
    error = 0;
    if (flowControlParameter == 0) return;
    SubmodelNotAvailableYet(log, moduleName);
} catch (...) {
    HandOnConstructorError(error, 104);
}

void SpecialOutputClass::DeleteModule() { numberOfFiles = 0; }
