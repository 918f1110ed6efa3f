// Parts of the model that this version does not compute yet. A control file
// that switches one on ends the run with one clear entry instead of running
// without it.
#pragma once

#include <string>

class DiagLog;

// Exit code of a run that asks for a part that is not available yet.
constexpr int kNotAvailableCode = 120;

// Logs "FATAL: <subject> is not available yet in this version of Korva;
// <remedy>" and throws kNotAvailableCode.
[[noreturn]] void NotAvailableYet(DiagLog& log, const std::string& subject, const std::string& remedy);

// The same for a sub-model whose flow control parameter is not 0.
[[noreturn]] void SubmodelNotAvailableYet(DiagLog& log, const std::string& moduleName);
