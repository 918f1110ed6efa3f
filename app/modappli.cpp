/*
 * Model driver that refuses the run: its constructor logs the control file's name and throws the
 * int 103, so run() and ClearMemory() are not reached.
 */
#include "modappli.h"

#include "diaglog.h"

ModellApplication::ModellApplication(DiagLog& l, int /*argc*/, char** argv, int controlFileIndex)
    : memory_handling(l), controlFileName_(argv[controlFileIndex]) {
    objectName = "ModellApplication";
    *log << "FATAL: the model driver is not available yet, control file " << controlFileName_
         << " is not run[end-entry]";
    throw 103;
}

int ModellApplication::run() { return 0; }

void ModellApplication::ClearMemory() {}
