// Preprocessing of the control file into the copy that the run reads.
#include "defltuzr.h"
#include "defltuzr_preprocess.h"

void defaultini::CompileSymbols(const std::string& controlFile, std::string& copyName) {
    copyName = ::CompileSymbols(*log, controlFile, processNumber);
}

std::string& defaultini::SubstituteSymbols(std::string& text, int lineNumber, const std::vector<std::string>& names,
                                           const std::vector<std::string>& values) {
    return ::SubstituteSymbols(*log, text, lineNumber, names, values);
}
