/*
 * Writes the log entry first and then throws, so the message is already handed to the log when
 * ModelError carries kCode up the callers.
 */
#include "grid_range.h"

#include "diaglog.h"
#include "model_error.h"

namespace gridrange {

void Refuse(DiagLog& log, const std::string& grid, double value, int row, int column, const std::string& process,
            const std::string& range) {
    log << "FATAL: the grid " << grid << " holds " << value << " at row " << row << ", column " << column
        << ", which the " << process << " cannot use; its values must be " << range << "[end-entry]";
    throw ModelError(kCode);
}

}  // namespace gridrange
