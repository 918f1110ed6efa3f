// Access of the set-up to the preprocessed control file.
#include "defltuzr.h"
#include "diaglog.h"
#include "model_error.h"

// Opens, reads and closes the control file for the set-up; a failed open or close is logged and
// thrown as a ModelError. The Scan methods return false when no number can be read and leave the
// decision to stop to their caller. Either way they drop the rest of the line, so the next read
// starts on a new one.
void defaultini::OpenCopy(int code, const char* prefix) {
    if (!controlFile.Open(controlFileName)) {
        *log << prefix << controlFileName << "[end-entry]";
        throw ModelError(code);
    }
}

void defaultini::CloseCopy() {
    if (!controlFile.Close()) {
        *log << "FATAL: error closing " << controlFileName << "[end-entry]";
        throw ModelError(11);
    }
}

bool defaultini::ScanInt(int& value) {
    const bool ok = controlFile.ReadInteger(value);
    if (ok) WarnGluedNumber();
    controlFile.DropRestOfLine();
    return ok;
}

bool defaultini::ScanLong(long& value) {
    const bool ok = controlFile.ReadInteger(value);
    if (ok) WarnGluedNumber();
    controlFile.DropRestOfLine();
    return ok;
}

bool defaultini::ScanDouble(double& value) {
    const bool ok = controlFile.ReadDouble(value);
    if (ok) WarnGluedNumber();
    controlFile.DropRestOfLine();
    return ok;
}

int defaultini::ReadSubstepCount() {
    if (!controlFile.Open(controlFileName)) {
        *log << "FATAL: Error opening " << controlFileName << "[end-entry]";
        throw ModelError(28);
    }
    // Set before the look-up, so a control file without the section gives one sub-step.
    substepCount_ = 1;
    if (FindSection("[soil_surface_groundwater_substeps]", false))
        ReadControlValue(substepCount_, "sub step counter from [soil_surface_groundwater_substeps] not found");
    CloseCopy();
    return substepCount_;
}
