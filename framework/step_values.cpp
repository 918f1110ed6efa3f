/*
 * Logs an unusable step value, then throws, so the entry precedes the unwinding.
 */
#include "step_values.h"

#include "diaglog.h"
#include "model_error.h"

namespace stepvalues {

// Does not test value itself; that is left to Usable.
void Unusable(DiagLog& log, const std::string& holder, const std::string& zone, double value, const ModelDate& date,
              const std::string& submodel) {
    // The 1e15 in the text is typed out and must follow kLargest.
    log << "FATAL: " << holder << " holds " << value << " for " << zone << " at " << static_cast<long>(date.day) << "."
        << static_cast<long>(date.month) << "." << static_cast<long>(date.year) << ", hour "
        << static_cast<long>(date.hour) << " in " << submodel
        << ": a step must give a finite number of at most 1e15 in magnitude[end-entry]";
    // The declared [[noreturn]] relies on this throw.
    throw ModelError(kCode);
}

}  // namespace stepvalues
