// The snow model's block of the state file and its coupling to the lakes.
#include "diaglog.h"
#include "snowmod.h"

void schneemodellklasse::ReadStorageContent(const std::string& fileName, int startMode) {
    if (!fileName.empty() && startMode != 2 && startMode != 4) storageFileName = fileName;
    // The outflows of the glacier storages would be restored here; a model
    // that is off has none.
}

void schneemodellklasse::InitLakeCoupling(const std::string& sectionName) {
    if (GetGridIndex("lake_codes", false) == 0) {
        *log << "INFO: no LAKE-grid was found in " << objectName << "\nLake modelling is switched off for "
             << objectName << ".[end-entry]";
        return;
    }
    if (!controlFile.Open(controlFileName)) {
        *log << "FATAL: error opening " << controlFileName << "[end-entry]";
        throw 28;
    }
    FindSection(sectionName, true);
    ReadControlValue(lakeFlag, "flow control parameter for ");
    if (lakeFlag != 0) {
        lakeCodes = (*pool)[NeedGrid("lake_codes")].matrix;
        int pond = GetGridIndex("ponding_storage", false);
        if (pond == 0) pond = GetGridIndex("ponding_storage_top", false);
        if (pond == 0) {
            *log << "FATAL: \n\n=======================================\n!!!! ERROR !!!! \n\n"
                    "\nLAKE-grid was found, but no POND-Grid. For using lakes,"
                    "\nboth grids as well as the MAXPOND grid must be present."
                    "\n\n=======================================\n[end-entry]";
            throw 28;
        }
        pondStorage = (*pool)[pond].matrix;
    }
    if (!controlFile.Close()) {
        *log << "FATAL: error closing " << controlFileName << "after reading initialization method for "
             << sectionName << "[end-entry]";
        throw 11;
    }
}
