// Coupling of the evapotranspiration to the lake model: open water on
// ponded lake cells.
#include "diaglog.h"
#include "etpetr.h"
#include "grid_catalogue.h"
#include "model_error.h"

namespace {
// Reads the lake settings from a control-file section and binds the lake-code and ponding grids,
// which the cell code tests for null to recognise open water. Without a lake grid the control file
// is not opened, and with a flow control of 0 neither grid is bound here.
constexpr const char* kFrame = "\n=======================================\n";
}

void verdunstungsmodellklasse::InitLakeCoupling(const std::string& sectionName) {
    // Index 0 means the grid is absent, which is a valid setup without lakes, not an error.
    if (GetGridIndex(grids::kLakeCodes, false) == 0) {
        *log << "INFO: no LAKE-grid was found in " << objectName << "\nLake modelling is switched off for "
             << objectName << ".\n[end-entry]";
        return;
    }
    if (!controlFile.Open(controlFileName)) {
        *log << "FATAL: error opening " << controlFileName << "[end-entry]";
        throw ModelError(28);
    }
    FindSection(sectionName, true);
    ReadControlValue(lakeFlowControl, "flow control parameter for ");
    // The remaining entries are read only for active lakes; their order here must match the
    // section.
    if (lakeFlowControl != 0) {
        ReadControlValue(lakeInitMethod, "initialization method for ");
        ReadControlValue(openWaterAlbedo, "Albedo_OpenWater for ");
        ReadControlValue(openWaterRoughness, "z0_OpenWater for ");
        if (lakeInitMethod != 1 && lakeInitMethod != 2) {
            *log << "FATAL: " << kFrame << "!!!! ERROR !!!! \n\n Error in initialization method for " << sectionName
                 << ".\nAllowed values are 1 (no change of grids) or 2 (adjust DEM, SLOPE, DRAIN).\n"
                    "In either case, theta_soil will be set to saturated, if the cell is marked as lake and "
                    "POND is > 0.\n"
                 << kFrame << "[end-entry]";
            throw ModelError(211);
        }
        lakeCodes = (*pool)[NeedGrid(grids::kLakeCodes)].matrix;
        // The ponding grid may exist under either of two names; the first one found is used.
        int pond = GetGridIndex(grids::kPondingStorage, false);
        if (pond == 0) pond = GetGridIndex(grids::kPondingStorageTop, false);
        if (pond == 0) {
            *log << "FATAL: " << kFrame
                 << "!!!! ERROR !!!! \n\n\nLAKE-grid was found, but no POND-Grid. For using lakes,"
                    "\nboth grids as well as the MAXPOND grid must be present.\n"
                 << kFrame << "[end-entry]";
            throw ModelError(28);
        }
        pondStorage = (*pool)[pond].matrix;
    }
    // Closed on both paths, with lakes switched on or off.
    if (!controlFile.Close()) {
        *log << "FATAL: error closing " << controlFileName << "after reading initialization method for " << sectionName
             << "[end-entry]";
        throw ModelError(11);
    }
}
