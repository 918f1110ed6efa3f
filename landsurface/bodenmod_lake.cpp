// The soil model's side of "[lake_model]": lake cells become special cells
// of the step, the maximum ponding depth is converted to mm and, with
// method 2, the elevation model is lowered by it.
#include "bodenmod.h"
#include "diaglog.h"
#include "grid_catalogue.h"
#include "model_error.h"

namespace {

constexpr int kBadLakeMethod = 211;

}  // namespace

void bodenmodellklasse::InitLakeModel(const std::string& sectionName) {
    if (GetGridIndex(grids::kLakeCodes, false) == 0) {
        *log << "INFO: --> no LAKE-grid was found in " << objectName << "\nLake modelling is switched off for "
             << objectName << "[end-entry]";
        return;
    }
    if (!controlFile.Open(controlFileName)) {
        *log << "FATAL: error opening " << controlFileName << "[end-entry]";
        throw ModelError(28);
    }
    FindSection(sectionName, true);
    int lakeFlowControl = 0;
    ReadControlValue(lakeFlowControl, "flow control parameter for ");
    if (lakeFlowControl != 0) ReadControlValue(lakeMethod, "initialization method for ");
    // closed on either path: a file left open would hold the next reader's
    // position
    if (!controlFile.Close()) {
        *log << "FATAL: error closing " << controlFileName << "after reading initialization method for " << sectionName
             << "[end-entry]";
        throw ModelError(11);
    }
    if (lakeFlowControl == 0) return;

    if (lakeMethod != 1 && lakeMethod != 2) {
        *log << "\n\n=======================================\n"
             << "!!!! ERROR !!!! \n\n "
             << "Error in initialization method for " << sectionName << ".\n"
             << "Allowed values are 1 (no change of grids) or 2 (adjust DEM, SLOPE, DRAIN).\n"
             << "In either case, theta_soil will be set to saturation,\n"
             << "if the cell is marked as lake and POND is > 0. Also, the groudwater level\n"
             << "will be set to 0."
             << "\n\n=======================================\n[end-entry]";
        throw ModelError(kBadLakeMethod);
    }
    Matrix codes = (*pool)[NeedGrid(grids::kLakeCodes)].matrix;
    NeedGrid(grids::kPondingStorageTop);
    Matrix maxPond = (*pool)[NeedGrid(grids::kMaxPondingStorage)].matrix;
    Matrix elevation = lakeMethod == 2 ? (*pool)[NeedGrid(grids::kElevationModel)].matrix : nullptr;
    for (int r = 1; r <= nrows; ++r)
        for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) {
            // nodata stays nodata (the soil zone and the depth itself)
            if (soilZoneGrid[r][c] == nodata || maxPond[r][c] == nodata) continue;
            maxPond[r][c] *= 1000.0;  // m to mm: every later reader sees mm
            if (elevation && codes[r][c] >= 0 && elevation[r][c] != nodata) elevation[r][c] -= maxPond[r][c] / 1000.0;
        }
    lakeCodes = codes;
}
