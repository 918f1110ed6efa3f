// Preprocessing of the control file into the copy that the run reads.
#include "defltuzr.h"
#include "defltuzr_preprocess.h"

void defaultini::CompileSymbols(const std::string& controlFilePath, std::string& copyName) {
    copyName = ::CompileSymbols(*log, controlFilePath, processNumber);
}

std::string& defaultini::SubstituteSymbols(std::string& text, int lineNumber, const std::vector<std::string>& names,
                                           const std::vector<std::string>& values) {
    return ::SubstituteSymbols(*log, text, lineNumber, names, values);
}
