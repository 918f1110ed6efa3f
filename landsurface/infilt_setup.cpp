// Construction and release of the infiltration.
#include "constructor_error.h"
#include "diaglog.h"
#include "infilt.h"
#include "notavailable.h"

infiltrationsmodellklasse::infiltrationsmodellklasse(int& error, DiagLog& log, const std::string& moduleName,
                                                     const ModelContext& context) try
    : bodenmodellklasse(error, log, "soil_model", context), infiltrationModuleName(moduleName) {
    SetInitialized(0);
    log << "initialisieren " << infiltrationModuleName << "[end-entry]";
    try {
        ReadSwitch();
    } catch (...) {
        // No object is left for a release: free the soil model's memory.
        ReleaseMemory();
        throw;
    }
    if (!glacierCells && pool) {
        const int index = GetGridIndex("ice_firn", false);
        if (index > 0) glacierCells = (*pool)[index].matrix;
    }
} catch (...) {
    HandOnConstructorError(error);
}

void infiltrationsmodellklasse::ReadSwitch() {
    if (!controlFile.Open(controlFileName)) {
        *log << "ERROR: error opening " << controlFileName << "[end-entry]";
        throw 28;
    }
    FindSection("[" + infiltrationModuleName + "]", true);
    ReadControlValue(infiltrationSwitch, "ignoranzparameter fuer Infiltrationsmodell, dem Vorfahr vom ");
    if (flowControlParameter == 0 && infiltrationSwitch == 1) {
        *log << "ERROR: ------------ Fehler in der Steuerdatei! ----------------\n"
                "Das Infiltrationsmodell kann nur ausgefuehrt werden, wenn\n"
                "auch das Bodenmodell ausgefuehrt wird. Da hier das Bodenmodell\n"
                "nicht ausgefuehrt werden soll, kann das Modell nicht ordentlich\n"
                "abgearbeitet werden. Ende...[end-entry]";
        throw 47;
    }
    if (infiltrationSwitch != 0)
        NotAvailableYet(*log, "the sub-model " + infiltrationModuleName,
                        "set its first value in [" + infiltrationModuleName + "] to 0");
    if (!controlFile.Close()) {
        *log << "ERROR: error closing " << controlFileName << "[end-entry]";
        throw 11;
    }
}

void infiltrationsmodellklasse::DeleteModule() { bodenmodellklasse::DeleteModule(); }
