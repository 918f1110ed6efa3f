// The entry that the driver, the set-up and every sub-model log when they are
// built: their source file with the date and time of its build.
#pragma once

#include <string>

#include "diaglog.h"

// Call with __DATE__ and __TIME__ of the object's own source file.
inline void LogBuildLine(DiagLog& log, const char* sourceName, const char* date, const char* time) {
    log << "file " << std::string(sourceName) << ", compiled at " << std::string(date) << ", " << std::string(time)
        << "[end-entry]";
}
