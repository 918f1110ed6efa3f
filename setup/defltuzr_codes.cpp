// Checks of the codes of the land-use, soil and irrigation grids against
// their tables, and the land-use layer grids. After the checks the grids
// hold table positions (1..N), so later code can index the tables with a
// cell value directly.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "defltuzr.h"
#include "diaglog.h"
#include "grid_catalogue.h"
#include "model_error.h"

// What differs between the grids whose codes are checked.
struct CodeCheckTexts {
    // Logged as it stands before the checking pass, so it carries its own end-entry mark.
    const char* firstText;
    // The grid's file name and the end-entry mark are appended when it is logged, hence the
    // trailing blank.
    const char* secondText;
    const char* subject;      // what a code of the grid names
    const char* missingText;  // why a missing code is fatal, after the grid's names
    // Carried by the ModelError for a code with a fraction and for a code that the table lacks.
    int failureCode;
    bool positiveOnly;  // only values above 0 are codes (irrigation)
};

namespace {

const char* const kRule = "-----------------------------------------------------------------------";

const CodeCheckTexts kLanduseCheck = {"1.: checking codes in land use grid[end-entry]",
                                      "2.:replacing codes in land use grid ",
                                      "land use ",
                                      ")\nis not present in the land use table in the control file \n",
                                      31,
                                      false};
// Shares its log texts with the plain land-use check; the missing-code text and the failure code
// 311 tell the two apart.
const CodeCheckTexts kMultilayerCheck = {"1.: checking codes in land use grid[end-entry]",
                                         "2.:replacing codes in land use grid ",
                                         "land use ",
                                         ")\nis not present in the multilayer-landuse-table in the control file \n",
                                         311,
                                         false};
const CodeCheckTexts kIrrigationCheck = {"1.: checking codes in irrigation grid[end-entry]",
                                         "2.:replacing codes in irrigation grid ",
                                         "irrigation type ",
                                         ")\nis not present in the irrigation table in the control file \n",
                                         31,
                                         true};
const CodeCheckTexts kSoilCheck = {"1.: checking soil type codes[end-entry]",
                                   "2.:replacing soil type codes ",
                                   "soil type ",
                                   ")\nis not present in the control file \n",
                                   32,
                                   false};

// Sorted (code, value) pairs: one binary search per cell.
using CodeMap = std::vector<std::pair<double, int>>;

// Needs a map sorted by code. Returns null for an empty map, an absent code or NaN; otherwise a
// pointer into the map, valid only until the map changes. Where a code occurs twice, the first
// pair is returned.
const std::pair<double, int>* Lookup(const CodeMap& map, double value) {
    const auto it = std::lower_bound(map.begin(), map.end(), value,
                                     [](const std::pair<double, int>& e, double v) { return e.first < v; });
    // The search yields the first code not below the value, so equality must still be tested: with
    // codes 10 and 20, a value of 15 lands on 20 and is rejected.
    return it != map.end() && it->first == value ? &*it : nullptr;
}

}  // namespace

// Works in two passes: the first throws on a bad cell while the grid is still unchanged, the
// second turns codes into table positions. Element 0 of codes is a placeholder, so codes {0, 10,
// 2, 30} turn 10 into 1 and 30 into 3 and leave 2 alone. A second call on the same grid would take
// the positions for codes.
void defaultini::CheckAndReplaceCodes(int index, const CodeCheckTexts& check, const std::vector<int>& codes) {
    GridPoolRecord& record = (*pool)[index];
    const Matrix grid = record.matrix;
    // The placeholder is not counted. An empty vector gives -1, and the loops from 1 to count then
    // do nothing.
    const int count = static_cast<int>(codes.size()) - 1;

    CodeMap known;
    CodeMap replacement;
    // Without the lower bound of 0, a count of -1 would become a huge unsigned size and the
    // reserve would throw.
    known.reserve(static_cast<std::size_t>(std::max(count, 0)));
    // Holds every code, also those already equal to their position, because a cell with such a
    // code is valid though it needs no replacement.
    for (int k = 1; k <= count; ++k) known.emplace_back(codes[static_cast<std::size_t>(k)], k);
    std::sort(known.begin(), known.end());

    *log << check.firstText;
    for (int r = firstRow; r <= lastRow; ++r) {
        const double* row = grid[r];
        for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) {
            if (!IsActive(r, c)) continue;
            const double value = row[c];
            // Written as a negation so that NaN is skipped along with zero and negative values.
            if (check.positiveOnly && !(value > 0)) continue;
            // A code with a fraction would pass as its whole part but never
            // be replaced, and a later user would take it as a position.
            if (!(std::trunc(value) == value)) {
                *log << "FATAL: \n"
                     << kRule << "\n"
                     << check.subject << value << " in grid " << record.fileName << " (" << record.internalName
                     << ") at row " << r << ", column " << c
                     << "\nis not a whole number: codes must be whole numbers \n"
                     << kRule << "\n\n[end-entry]";
                throw ModelError(check.failureCode);
            }
            // Only the presence of the code matters in this pass; the position found with it is
            // not used.
            if (!Lookup(known, value)) {
                *log << "FATAL: \n"
                     << kRule << "\n"
                     << check.subject << value << " in grid " << record.fileName << " (" << record.internalName
                     << check.missingText << kRule << "\n\n[end-entry]";
                throw ModelError(check.failureCode);
            }
        }
    }

    *log << check.secondText << record.fileName << "[end-entry]";
    // Where a code stands at several positions the last one wins.
    for (int k = 1; k <= count; ++k) {
        const int code = codes[static_cast<std::size_t>(k)];
        if (code == k) continue;
        *log << code << " replaced by " << k << " ...[end-entry]";
        replacement.emplace_back(code, k);
    }
    // Every code already equals its position, so the cells hold positions as they are.
    if (replacement.empty()) return;
    const auto byCode = [](const std::pair<double, int>& a, const std::pair<double, int>& b) {
        return a.first < b.first;
    };
    // The sort must be stable: equal codes stay in table order, so the merge below keeps the
    // highest listed position. Code 7 at positions 2 and 5 gives (7,2), (7,5), of which (7,5)
    // remains.
    std::stable_sort(replacement.begin(), replacement.end(), byCode);
    CodeMap last;
    for (const auto& entry : replacement) {
        if (!last.empty() && last.back().first == entry.first)
            last.back() = entry;
        else
            last.push_back(entry);
    }
    // Each cell is looked up once in the codes as they were, so replacements
    // do not chain (code 2 at position 1 and code 1 at position 2 swap).
    // Inactive cells are replaced too, where they hold a code exactly.
    for (int r = firstRow; r <= lastRow; ++r) {
        double* row = grid[r];
        for (int c = 1; c <= ncols; ++c)
            if (const auto* hit = Lookup(last, row[c])) row[c] = hit->second;
    }
}

// Process 0 alone checks and rewrites the grid, while the exchange hook is called in every
// process, after the rewriting. Index 0 means there is no grid, and then the hook is not called
// either.
void defaultini::CheckLanduseCodes(int index) {
    if (index == 0) return;
    if (processNumber == 0) {
        const bool multilayer = multilayerTable != nullptr;
        // Starts with a placeholder for element 0, as the tables do, so that codes[k] belongs to
        // table position k.
        std::vector<int> codes(1, 0);
        if (multilayer) {
            for (std::size_t k = 1; k < multilayerStore_.size(); ++k) codes.push_back(multilayerStore_[k].Code);
        } else {
            for (std::size_t k = 1; k < landuseStore_.size(); ++k) codes.push_back(landuseStore_[k].GetCode());
        }
        CheckAndReplaceCodes(index, multilayer ? kMultilayerCheck : kLanduseCheck, codes);
        // The layer codes belong to the table and not to one grid, so they are replaced once,
        // however many grids are checked. A second round would take positions for codes: with code
        // 2 at position 1 and code 1 at position 2 it would swap them back.
        if (multilayer && !layerCodesReplaced_) {
            CheckMultilayerLayerCodes();
            layerCodesReplaced_ = true;
        }
    }
    ExchangeHook1(index, (*pool)[index].matrix);
}

// Turns the land-use codes in the layer lists of the multilayer table into positions in the
// land-use table. All entries are checked before the first is changed, so a throw leaves the table
// as read.
void defaultini::CheckMultilayerLayerCodes() {
    const int entries = static_cast<int>(multilayerStore_.size()) - 1;
    const int landuseCount = static_cast<int>(landuseStore_.size()) - 1;
    CodeMap known;
    for (int j = 1; j <= landuseCount; ++j) known.emplace_back(landuseStore_[static_cast<std::size_t>(j)].GetCode(), j);
    std::sort(known.begin(), known.end());

    for (int k = 1; k <= entries; ++k) {
        const multilayerlanduseclass& entry = multilayerStore_[static_cast<std::size_t>(k)];
        for (int i = 1; i <= entry.LayerCount; ++i) {
            const int code = entry.LayerCodes[static_cast<std::size_t>(i)];
            if (IsEmptyLanduseLayer(code, nodata)) {
                // Layers after the first may be empty; the first must name a land use.
                if (i > 1) continue;
                *log << "FATAL: \n\n"
                     << kRule
                     << "\nError: the first Layer code of each MultiLayer-Landuse Entry \nmust be a valid entry "
                        "(not 9999 or larger):\nHere, line "
                     << k << " contains " << code << " as first layer code.\n"
                     << kRule << "\n\n[end-entry]";
                throw ModelError(312);
            }
            if (!Lookup(known, code)) {
                *log << "FATAL: \n"
                     << kRule << "\nError: not all layer codes from landuse " << entry.Code
                     << " from MultiLayer_Landuse-Table\nare present in the landuse-table in the control file: "
                        "Here, code "
                     << code << " is missing.\n"
                     << kRule << "\n\n[end-entry]";
                throw ModelError(312);
            }
        }
    }

    // Compared with the codes as read, so that replacements do not chain.
    std::vector<std::vector<int>> asRead(static_cast<std::size_t>(entries) + 1);
    for (int k = 1; k <= entries; ++k)
        asRead[static_cast<std::size_t>(k)] = multilayerStore_[static_cast<std::size_t>(k)].LayerCodes;
    // With code 2 at position 1 and code 1 at position 2, a layer read as 2 becomes 1 in the first
    // round. In the second round it is still compared as 2, so it does not turn into 2 again. For
    // a code listed twice, a later round overwrites the earlier one.
    for (int j = 1; j <= landuseCount; ++j) {
        const int code = landuseStore_[static_cast<std::size_t>(j)].GetCode();
        if (code == j) continue;
        for (int k = 1; k <= entries; ++k) {
            multilayerlanduseclass& entry = multilayerStore_[static_cast<std::size_t>(k)];
            const std::vector<int>& original = asRead[static_cast<std::size_t>(k)];
            for (int i = 1; i <= entry.LayerCount; ++i) {
                const int was = original[static_cast<std::size_t>(i)];
                // An empty layer names no land use, whatever its value.
                if (was != code || IsEmptyLanduseLayer(was, nodata)) continue;
                entry.LayerCodes[static_cast<std::size_t>(i)] = j;
                *log << "Code replacement in MultiLayer-Landuse " << k << ": changed Layer-Code #" << i << " from "
                     << code << " to " << j << "[end-entry]";
            }
        }
    }
}

// Follows the same path as the land-use check, with the codes of the soil table and failure code
// 32.
void defaultini::check_SOIL_Codes(int index) {
    if (index == 0) return;
    if (processNumber == 0) {
        std::vector<int> codes(1, 0);
        for (std::size_t k = 1; k < soilStore_.size(); ++k) codes.push_back(soilStore_[k].Code);
        CheckAndReplaceCodes(index, kSoilCheck, codes);
    }
    ExchangeHook1(index, (*pool)[index].matrix);
}

// Unlike the land-use and soil checks, this one calls a second hook after the first, also in every
// process.
void defaultini::check_irrig_Codes(int index) {
    if (index == 0) return;
    if (processNumber == 0) ReplaceIrrigationCodes(index);
    ExchangeHook1(index, (*pool)[index].matrix);
    ExchangeHook2(index);
}

// The stored list is passed on unchanged, so its element 0 must be a placeholder and its codes
// must start at element 1.
void defaultini::ReplaceIrrigationCodes(int index) { CheckAndReplaceCodes(index, kIrrigationCheck, irrigationCodes_); }

// Needs landuseLayers_[0] set to a land-use grid that already holds table positions. Each active
// cell gets the layer's entry from the multilayer table, which is a land-use position once the
// layer codes have been replaced.
void defaultini::FillLanduseLayer(int layer, Matrix target) {
    const Matrix landuse = landuseLayers_[0];
    const double entries = static_cast<double>(multilayerStore_.size()) - 1;
    for (int r = firstRow; r <= lastRow; ++r) {
        double* out = target[r];
        // Begins at column 0, which the target also has. Cells skipped below keep this nodata.
        for (int c = 0; c <= ncols; ++c) out[c] = nodata;
        const double* positions = landuse[r];
        const double* regions = regionGrid ? regionGrid[r] : nullptr;
        for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) {
            if (!IsActive(r, c)) continue;
            // Without a region grid all active cells are filled; with one, only those whose region
            // equals this process number.
            if (regions && regions[c] != processNumber) continue;
            // Only a checked grid holds positions; a code here would index
            // outside the table.
            if (!(positions[c] >= 1 && positions[c] <= entries && std::trunc(positions[c]) == positions[c])) {
                *log << "FATAL: the land use grid holds " << positions[c] << " at row " << r << ", column " << c
                     << ", which is no position in the multilayer-landuse-table (its codes have not been checked)"
                        "[end-entry]";
                throw ModelError(311);
            }
            // The test above leaves only whole numbers from 1 to the last entry, so the cast loses
            // nothing and the index stays inside the table.
            const multilayerlanduseclass& entry = multilayerStore_[static_cast<std::size_t>(positions[c])];
            // An entry with fewer layers has no code at this index: with 2 layers, layer 3 gets
            // -9999 and the list is not read beyond its count.
            out[c] = entry.LayerCount >= layer ? entry.LayerCodes[static_cast<std::size_t>(layer)] : -9999.0;
        }
    }
}

// Makes one grid per layer and registers it in the pool. The land-use codes must have been checked
// before, or the filling throws on a cell that holds no position.
void defaultini::MakeMultiLayerLanduseGrids() {
    landuseLayers_.clear();
    const int index = GetGridIndex(grids::kLanduse, false);
    // A table of size 1 holds only the placeholder, so there are no layers to make.
    if (index == 0 || multilayerStore_.size() < 2) return;
    const int layers = MultilayerLayerCount();
    landuseLayers_.assign(static_cast<std::size_t>(layers) + 1, nullptr);
    // Must be set before the loop, since FillLanduseLayer reads the positions from here. Elements
    // 1 and up take the layer grids.
    landuseLayers_[0] = (*pool)[index].matrix;

    const int entry = pool->FirstFreeIndex();
    // The layers take consecutive pool entries, the last at entry + layers - 1. With a capacity of
    // 100 and a first free index of 98, two layers fit and three do not. Tested before anything is
    // allocated or registered.
    if (entry + layers - 1 >= GridPool::kCapacity) {
        *log << "FATAL: no free grid found in memory (at position " << GridPool::kCapacity << ")\n[end-entry]";
        throw ModelError(12);
    }
    for (int i = 1; i <= layers; ++i) {
        const std::string name = grids::kLandusePrefix + std::to_string(i);
        // Columns run from 0 to ncols, the range that FillLanduseLayer clears.
        Matrix m = matrix(firstRow, lastRow, 0, ncols, lastRow - firstRow + 1);
        RegisterGrid(entry + i - 1, name, m, nullptr, 0, name, 0, firstRow, lastRow);
        ++gridCount_;
        FillLanduseLayer(i, m);
        landuseLayers_[static_cast<std::size_t>(i)] = m;
    }
    // Set only after every layer has been filled, so a throw in the loop leaves the earlier count.
    landuseLayerCount_ = layers;
}
