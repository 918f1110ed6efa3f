// The routing model's lake settings and the water that reaches lake cells,
// from which the lakes of the descriptions take their precipitation.
#include <cstdio>

#include "abfluss.h"
#include "diaglog.h"
#include "grid_catalogue.h"

// Reads the lake switches from the control file, looks up the grids the lakes need, counts this
// process's lake cells and, at run time, copies the water reaching lake cells into precOnLakes. A
// flow control of 0 clears readStateFlag and turns off the grid lookup and the copy; any other
// value lets the flag read here replace the one given at construction. InitLakeModel must run
// before CopyLakeInput, since it sets the two grid indices the copy depends on.
void abflussmodellklasse::InitLakeCoupling(const std::string& sectionName) {
    if (GetGridIndex(grids::kLakeCodes, false) == 0) {
        *log << "INFO: no LAKE-grid was found in " << objectName << "\nLake modelling is switched off for "
             << objectName << ".\n[end-entry]";
        return;
    }
    FindSection(sectionName, true);
    ReadControlValue(lakeFlowControl, "flow control parameter for ");
    if (lakeFlowControl == 0) {
        readStateFlag = 0;
        return;
    }
    controlFile.DropRestOfLine();
    controlFile.DropRestOfLine();
    controlFile.DropRestOfLine();
    ReadControlValue(readStateFlag, "readgrids for ");
}

void abflussmodellklasse::InitLakeModel(bool beforeSnow) {
    interceptionBeforeSnow = beforeSnow;
    if (lakeFlowControl == 0) return;
    lakeCellsPerProcess.assign(static_cast<std::size_t>(processCount) + 1, 0);
    if (GetGridIndex(grids::kLakeCodes, false) == 0) return;
    lakeCodesIndex = NeedGrid(grids::kLakeCodes);
    // The lakes of the descriptions take "ponding_storage_top" when there is
    // no "ponding_storage", and so does this check.
    if (GetGridIndex(grids::kPondingStorage, false) == 0) NeedGrid(grids::kPondingStorageTop);
    NeedGrid(grids::kRealTranspiration0);
    GetGridIndex(grids::kGroundwaterExchange, false);
    GetGridIndex(grids::kBaseflow, false);
    // The later of the two processes delivers the water: with interception before snow the snow
    // cover outflow is named first, otherwise the throughfall. Precipitation comes last.
    lakeInputIndex = beforeSnow
                         ? NeedOneOf3Grids(grids::kSnowcoverOutflow, grids::kThroughfall0, grids::kPrecipitation)
                         : NeedOneOf3Grids(grids::kThroughfall0, grids::kSnowcoverOutflow, grids::kPrecipitation);
    for (int t = 1; t <= tracerCount; ++t) {
        char name[128];
        std::snprintf(name, sizeof name, "%s%d_%s", grids::kTracerStoragePrefix, t, "unsatzon_model");
        NeedGrid(name);
    }

    const Matrix codes = (*pool)[lakeCodesIndex].matrix;
    const int regionIndex = GetGridIndex(grids::kRegions, false);
    const Matrix regions = regionIndex > 0 ? (*pool)[regionIndex].matrix : nullptr;
    for (int r = 1; r <= nrows; ++r)
        for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) {
            // The negated comparisons skip NaN as well as nodata; a cell counts if it has both a
            // zone and a lake code.
            if (!(zoneGrid[r][c] > nodata) || !(codes[r][c] > nodata)) continue;
            // Without a region grid every cell belongs to this process.
            const int region = regions ? static_cast<int>(regions[r][c]) : processNumber;
            // A process counts just its own cells, so the other entries stay 0. The range test
            // keeps the index within the processCount + 1 entries.
            if (region != processNumber || region < 0 || region > processCount) continue;
            ++lakeCellsPerProcess[static_cast<std::size_t>(region)];
        }
    for (int k = 0; k < processCount; ++k)
        *log << "DEBUG: lakeCellsPerMPIRank[" << k << "] "
             << static_cast<long>(lakeCellsPerProcess[static_cast<std::size_t>(k)]) << "[end-entry]";
}

void abflussmodellklasse::CopyLakeInput() {
    // An index still at 0 means InitLakeModel did not get as far as finding that grid.
    if (lakeFlowControl == 0 || lakeCodesIndex == 0 || lakeInputIndex == 0) return;
    CopyGridWhereValid(lakeInputIndex, lakeCodesIndex, precOnLakes);
}
