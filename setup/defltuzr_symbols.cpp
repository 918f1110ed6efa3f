// Preprocessing of the control file into the copy that the run reads.
#include <cstdio>

#include "defltuzr.h"
#include "defltuzr_preprocess.h"

void defaultini::CompileSymbols(const std::string& controlFilePath, std::string& copyName) {
    const std::string suffix = PendingCopySuffix();
    copyName = ::CompileSymbols(*log, controlFilePath, processNumber, suffix);
    // Set only after success: when the call above throws, it has removed its own file and there is
    // nothing to place or discard.
    pendingCopyName_ = copyName + suffix;
}

void defaultini::PlaceControlCopy() {
    if (pendingCopyName_.empty()) return;
    const std::string pending = pendingCopyName_;
    // Forgotten before the call, which removes the file itself on failure and throws;
    // DiscardControlCopy then finds nothing to do.
    pendingCopyName_.clear();
    // controlFileName must already hold the copy's name here.
    PlaceCopy(*log, pending, controlFileName);
}

void defaultini::DiscardControlCopy() {
    if (pendingCopyName_.empty()) return;
    std::remove(pendingCopyName_.c_str());
    pendingCopyName_.clear();
}

std::string& defaultini::SubstituteSymbols(std::string& text, int lineNumber, const std::vector<std::string>& names,
                                           const std::vector<std::string>& values) {
    return ::SubstituteSymbols(*log, text, lineNumber, names, values);
}
