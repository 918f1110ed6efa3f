// The soil grids of the root zone: plant-available water, saturated
// conductivity and fillable porosity of each cell's soil type, made at
// set-up and again when a periodic soil map brings other soils.
#include <cmath>

#include "defltuzr.h"
#include "diaglog.h"
#include "grid_catalogue.h"
#include "model_error.h"
#include "soil_record.h"
#include "soil_table.h"

namespace {

const char* const kSoilGridNames[3] = {grids::kAvailableSoilMoisture, grids::kHydraulicConductivity,
                                       grids::kFillablePorosity};

enum SoilGrid { kAvailable = 0, kConductivity = 1, kPorosity = 2 };

// The value of soil grid g at a cell of soil s and root depth rootDepth (m).
double SoilGridValue(int g, const soilclass& s, double rootDepth) {
    switch (g) {
        case kAvailable:
            return rootDepth * s.FCap * 10.0;
        case kConductivity:
            return s.ksat_topmodel;
        default:
            return s.mSB * 0.01;
    }
}

}  // namespace

const soilclass& defaultini::SoilAtCell(double position, int r, int c) const {
    const int soilCount = soilStore_.empty() ? 0 : static_cast<int>(soilStore_.size()) - 1;
    // The code check has made every active value a table position.
    if (!(position >= 1 && position <= soilCount && std::trunc(position) == position)) {
        *log << "FATAL: the soil grid holds " << position << " at row " << r << ", column " << c
             << ", which is no position in the soil table[end-entry]";
        throw ModelError(32);
    }
    return soilStore_[static_cast<std::size_t>(position)];
}

void defaultini::make_nFK_kWert_and_Na() {
    soilGridsMade_ = {0, 0, 0};
    soilPositionsMade_.clear();
    const int soilEntry = GetGridIndex(grids::kSoilTypes, false);
    if (soilEntry == 0) return;
    const Matrix soil = (*pool)[soilEntry].matrix;
    const std::string soilFile = (*pool)[soilEntry].fileName;

    struct Made {
        const char* suffix;
        const char* before;
        const char* after;
        Matrix* target;
    };
    const Made made[] = {
        {".$fk", "FATAL: no free grid found in memory (at position ", "", &availableSoilMoisture_},
        {".$k", "FATAL: no free grid found in memeory (at position ", ")", &hydraulicConductivity_},
        {".$na", "FATAL: no free grid found in memeory (at position ", ")", &fillablePorosity_},
    };
    for (int g = 0; g < 3; ++g) {
        const Made& grid = made[g];
        const int present = GetGridIndex(kSoilGridNames[g], false);
        if (present > 0) {
            *grid.target = (*pool)[present].matrix;
            continue;
        }
        Matrix rootDepth = nullptr;
        if (g == kAvailable) {
            // The plant-available water is that of the root zone of layer 1.
            rootDepthEntry_ = GetGridIndex(grids::kRootDepth1, false);
            if (rootDepthEntry_ == 0) {
                *log << "FATAL: could not find grid with label \"root_depth1\".\nThe grid "
                        "\"available_soil_moisture\" is made from the root depth of land-use layer 1 and the soil "
                        "types: give a land-use grid (\"landuse\") with \"soil_types\", or supply "
                        "\"available_soil_moisture\" as a standard grid[end-entry]";
                throw ModelError(33);
            }
            rootDepth = (*pool)[rootDepthEntry_].matrix;
        }
        const int entry = MakeDerivedGrid(kSoilGridNames[g], DerivedFileName(soilFile, grid.suffix), 1, nrows,
                                          grid.before, grid.after);
        const Matrix m = (*pool)[entry].matrix;
        *grid.target = m;
        for (int r = 1; r <= nrows; ++r) {
            double* out = m[r];
            for (int c = 1; c <= ncols; ++c) out[c] = nodata;
            const double* types = soil[r];
            for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) {
                if (!IsActive(r, c)) continue;
                const soilclass& s = SoilAtCell(types[c], r, c);
                if (g == kConductivity) CheckSoilConductivity(*log, s);
                out[c] = SoilGridValue(g, s, rootDepth ? rootDepth[r][c] : 0.0);
            }
        }
        ExchangeHook7(entry, m);
        WriteDerivedGrid(entry);
        soilGridsMade_[static_cast<std::size_t>(g)] = entry;
    }
    // A soil map read anew makes these grids again where the soil changed:
    // the positions they were made from.
    const bool anyMade = soilGridsMade_[0] || soilGridsMade_[1] || soilGridsMade_[2];
    if (anyMade && (*pool)[soilEntry].standard.periodicity > 0) KeepSoilPositions(soil);
}

void defaultini::KeepSoilPositions(Matrix soil) {
    const std::size_t stride = static_cast<std::size_t>(ncols) + 1;
    soilPositionsMade_.assign((static_cast<std::size_t>(nrows) + 1) * stride, nodata);
    for (int r = 1; r <= nrows; ++r)
        for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c)
            soilPositionsMade_[static_cast<std::size_t>(r) * stride + static_cast<std::size_t>(c)] = soil[r][c];
}

void defaultini::RemakeSoilGrids() {
    const int soilEntry = GetGridIndex(grids::kSoilTypes, false);
    if (soilEntry == 0 || soilPositionsMade_.empty()) return;
    const Matrix soil = (*pool)[soilEntry].matrix;
    const std::size_t stride = static_cast<std::size_t>(ncols) + 1;
    for (int g = 0; g < 3; ++g) {
        const int entry = soilGridsMade_[static_cast<std::size_t>(g)];
        if (entry == 0) continue;
        const Matrix m = (*pool)[entry].matrix;
        const Matrix rootDepth = g == kAvailable ? (*pool)[rootDepthEntry_].matrix : nullptr;
        for (int r = 1; r <= nrows; ++r) {
            double* out = m[r];
            const double* types = soil[r];
            const double* before = &soilPositionsMade_[static_cast<std::size_t>(r) * stride];
            for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) {
                if (!IsActive(r, c)) continue;
                const soilclass& s = SoilAtCell(types[c], r, c);
                if (g == kConductivity) {
                    // The soil model converts the whole grid anew from m/s.
                    CheckSoilConductivity(*log, s);
                    out[c] = SoilGridValue(g, s, 0.0);
                    continue;
                }
                // Where the soil stayed, the grid keeps what the run made of
                // it (the root zone follows the roots day by day).
                if (before[c] == types[c]) continue;
                if (g == kPorosity) {
                    out[c] = SoilGridValue(g, s, 0.0);
                    continue;
                }
                // The root zone's capacity is proportional to the field
                // capacity throughout the run: the new soil's first value
                // scaled as the old soil's has been since its first value
                // (a factor of exactly 1 while nothing has changed it).
                const double first = SoilGridValue(g, s, rootDepth[r][c]);
                const double old = SoilGridValue(g, SoilAtCell(before[c], r, c), rootDepth[r][c]);
                out[c] = old > 0 ? first * (out[c] / old) : first;
            }
        }
        ExchangeHook7(entry, nullptr);
        ++(*pool)[entry].standard.renewals;
    }
    KeepSoilPositions(soil);
}
