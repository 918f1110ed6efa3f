// Access of the set-up to the preprocessed control file.
#include "defltuzr.h"
#include "diaglog.h"

void defaultini::OpenCopy(int code, const char* prefix) {
    if (!controlFile.Open(controlFileName)) {
        *log << prefix << controlFileName << "[end-entry]";
        throw code;
    }
}

void defaultini::CloseCopy() {
    if (!controlFile.Close()) {
        *log << "FATAL: error closing " << controlFileName << "[end-entry]";
        throw 11;
    }
}

bool defaultini::ScanInt(int& value) {
    const bool ok = controlFile.ReadInteger(value);
    controlFile.DropRestOfLine();
    return ok;
}

bool defaultini::ScanLong(long& value) {
    const bool ok = controlFile.ReadInteger(value);
    controlFile.DropRestOfLine();
    return ok;
}

bool defaultini::ScanDouble(double& value) {
    const bool ok = controlFile.ReadDouble(value);
    controlFile.DropRestOfLine();
    return ok;
}
