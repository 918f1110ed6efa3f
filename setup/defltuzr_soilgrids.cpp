// The soil grids of the root zone: plant-available water, saturated
// conductivity and fillable porosity of each cell's soil type.
#include <cmath>

#include "defltuzr.h"
#include "diaglog.h"
#include "grid_catalogue.h"
#include "model_error.h"
#include "soil_record.h"
#include "soil_table.h"

void defaultini::make_nFK_kWert_and_Na() {
    const int soilEntry = GetGridIndex(grids::kSoilTypes, false);
    if (soilEntry == 0) return;
    const Matrix soil = (*pool)[soilEntry].matrix;
    const std::string soilFile = (*pool)[soilEntry].fileName;
    const int soilCount = soilStore_.empty() ? 0 : static_cast<int>(soilStore_.size()) - 1;

    struct SoilGrid {
        const char* name;
        const char* suffix;
        const char* before;
        const char* after;
        Matrix* target;
    };
    const SoilGrid grids[] = {
        {grids::kAvailableSoilMoisture, ".$fk", "FATAL: no free grid found in memory (at position ", "",
         &availableSoilMoisture_},
        {grids::kHydraulicConductivity, ".$k", "FATAL: no free grid found in memeory (at position ", ")",
         &hydraulicConductivity_},
        {grids::kFillablePorosity, ".$na", "FATAL: no free grid found in memeory (at position ", ")",
         &fillablePorosity_},
    };
    for (int g = 0; g < 3; ++g) {
        const SoilGrid& grid = grids[g];
        const int present = GetGridIndex(grid.name, false);
        if (present > 0) {
            *grid.target = (*pool)[present].matrix;
            continue;
        }
        Matrix rootDepth = nullptr;
        if (g == 0) {
            // The plant-available water is that of the root zone of layer 1.
            const int rootEntry = GetGridIndex(grids::kRootDepth1, false);
            if (rootEntry == 0) {
                *log << "FATAL: could not find grid with label \"root_depth1\".\nThe grid "
                        "\"available_soil_moisture\" is made from the root depth of land-use layer 1 and the soil "
                        "types: give a land-use grid (\"landuse\") with \"soil_types\", or supply "
                        "\"available_soil_moisture\" as a standard grid[end-entry]";
                throw ModelError(33);
            }
            rootDepth = (*pool)[rootEntry].matrix;
        }
        const int entry =
            MakeDerivedGrid(grid.name, DerivedFileName(soilFile, grid.suffix), 1, nrows, grid.before, grid.after);
        const Matrix m = (*pool)[entry].matrix;
        *grid.target = m;
        for (int r = 1; r <= nrows; ++r) {
            double* out = m[r];
            for (int c = 1; c <= ncols; ++c) out[c] = nodata;
            const double* types = soil[r];
            for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) {
                if (!IsActive(r, c)) continue;
                const double position = types[c];
                // The code check has made every active value a table position.
                if (!(position >= 1 && position <= soilCount && std::trunc(position) == position)) {
                    *log << "FATAL: the soil grid holds " << position << " at row " << r << ", column " << c
                         << ", which is no position in the soil table[end-entry]";
                    throw ModelError(32);
                }
                const soilclass& s = soilStore_[static_cast<std::size_t>(position)];
                switch (g) {
                    case 0:
                        out[c] = rootDepth[r][c] * s.FCap * 10.0;
                        break;
                    case 1:
                        CheckSoilConductivity(*log, s);
                        out[c] = s.ksat_topmodel;
                        break;
                    default:
                        out[c] = s.mSB * 0.01;
                        break;
                }
            }
        }
        ExchangeHook7(entry, m);
        WriteDerivedGrid(entry);
    }
}
