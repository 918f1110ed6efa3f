// Construction and release of the special output.
#include "diaglog.h"
#include "notavailable.h"
#include "pointoutput.h"

SpecialOutputClass::SpecialOutputClass(int& error, DiagLog& log, const std::string& moduleName,
                                       const ModelContext& context, int flag) try
    : teilmodellklasse(log, moduleName, context, 1, false), flag(flag) {
    error = 0;
    if (flowControlParameter == 0) return;
    SubmodelNotAvailableYet(log, moduleName);
} catch (int code) {
    error = code;
} catch (...) {
    error = 104;
    throw 104;
}

void SpecialOutputClass::DeleteModule() { numberOfFiles = 0; }
