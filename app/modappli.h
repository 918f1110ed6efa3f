// One model run per control file: builds and links the sub-models, runs the
// time-step loop and tears the run down.
#pragma once

#include "memory_handling.h"

class DiagLog;

class ModellApplication : public memory_handling {
public:
    // Builds the run for argv[controlFileIndex]; a fatal error is thrown as
    // its integer code.
    ModellApplication(DiagLog& log, int argc, char** argv, int controlFileIndex);

    // The time-step loop; returns the run's exit code (0, or 99 after the
    // Ctrl-C choice "cancel with next interval").
    int run();
    void ClearMemory();

private:
    std::string controlFileName_;
};
