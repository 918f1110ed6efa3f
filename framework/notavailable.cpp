/*
 * Logs one fatal entry, then throws a plain int, so a handler must catch int; the sub-model form
 * only builds the wording and delegates.
 */
#include "notavailable.h"

#include "diaglog.h"

void NotAvailableYet(DiagLog& log, const std::string& subject, const std::string& remedy) {
    log << "FATAL: " << subject << " is not available yet in this version of Korva; " << remedy << "[end-entry]";
    throw kNotAvailableCode;
}

void SubmodelNotAvailableYet(DiagLog& log, const std::string& moduleName) {
    NotAvailableYet(log, "the sub-model " + moduleName,
                    "set its flow control parameter in [" + moduleName + "] to 0");
}
