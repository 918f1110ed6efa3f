// Hydrologic response units for a spin-up of the model state.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "defltuzr.h"
#include "diaglog.h"
#include "grid_catalogue.h"
#include "model_error.h"

namespace {

const std::string kUnitGrid = grids::kResponseUnits;
const std::string kMasterGrid = grids::kMasterResponseUnits;

// One classifying grid as listed in the control file. The matrix belongs to the grid pool and is
// not freed through this struct.
struct ClassifyingGrid {
    std::string identifier;
    double width = 1;
    bool squareRoot = false;
    Matrix matrix = nullptr;
};

// The format must take exactly one double. The buffer is large enough for any double printed
// without decimals, which needs at most 309 digits and a sign.
std::string Printed(const char* format, double value) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

}  // namespace

// Returns the pool index of a new grid over all rows. It starts as nodata, so cells that are given
// no unit later stay nodata.
int defaultini::MakeResponseUnitGrid(const std::string& fileName, const std::string& name, bool master) {
    const int entry = pool->FirstFreeIndex();
    if (entry >= GridPool::kCapacity) {
        if (master)
            *log << "FATAL: when trying to create HRUMaster grid: no free grid found in memory (max position " << entry
                 << ")[end-entry]";
        else
            *log << "FATAL: when trying to create HRU grid: no free grid found in memory (max position "
                 << GridPool::kCapacity << ")[end-entry]";
        throw ModelError(12);
    }
    Matrix m = matrix(1, nrows, 0, ncols, nrows);
    for (int r = 1; r <= nrows; ++r)
        for (int c = 0; c <= ncols; ++c) m[r][c] = nodata;
    RegisterGrid(entry, fileName, m, nullptr, 0, name, 0, 1, nrows);
    // Right behind the set-up grids the grid joins them; behind grids of
    // other objects it is freed on its own.
    if (entry == LastEntry() + 1)
        ++gridCount_;
    else
        responseUnitEntries_.push_back(entry);
    return entry;
}

// Frees only the grids listed as standing on their own; those counted in gridCount_ are not
// touched. The list is emptied at the end, so a second call does nothing.
void defaultini::FreeResponseUnitGrids() {
    for (int entry : responseUnitEntries_) {
        GridPoolRecord& record = (*pool)[entry];
        if (record.matrix)
            free_matrix(record.matrix, static_cast<long>(record.firstRow), static_cast<long>(record.lastRow), 0, ncols);
        // Cleared before the release, so that the record no longer points to freed memory.
        record.matrix = nullptr;
        ReleaseGrid(entry);
    }
    responseUnitEntries_.clear();
}

void defaultini::CreateHRUs(int& spinUp, int& doTemperaturePreSpinUp, int& repeatCount,
                            std::vector<ResponseUnit>& units) {
    // The units are made as if by a single process; the region test and the final writing below
    // compare against this number.
    processNumber = 0;
    processCount = 1;
    *log << "DEBUG: Creating HRUs[end-entry]";
    units.clear();
    // Element 0 is a placeholder, so that ids start at 1 and equal the position in units.
    units.push_back(ResponseUnit{});
    spinUp = doTemperaturePreSpinUp = repeatCount = 0;

    if (!controlFile.Open(controlFileName)) {
        *log << "FATAL: Error opening " << controlFileName << "[end-entry]";
        throw ModelError(28);
    }
    // Without the section, or with the switch at 0, the caller gets three zeros and a list that
    // holds only the placeholder.
    if (!FindSection("[SpinUp]", false)) {
        CloseCopy();
        return;
    }
    ReadControlValue(spinUp, "SpinUp-switch not found");
    if (spinUp == 0) {
        CloseCopy();
        return;
    }
    // The values are read one after another from the file, so the order of these calls has to
    // match the order of the entries.
    ReadControlValue(doTemperaturePreSpinUp, "doTemperaturePreSpinUp not found");
    ReadControlValue(repeatCount, "repeatCnt not found");
    int gridCount = 0;
    ReadControlValue(gridCount, "numGrids not found");

    std::map<std::string, std::size_t> unitOfKey;  // key -> position in units
    // Gives the id for a key and makes a unit when the key is new. Both callers scan row by row,
    // so row and column of a unit are its topmost cell, and the leftmost one within that row.
    auto unitFor = [&](const std::string& key, int r, int c, bool& isNew) -> std::uint64_t {
        const auto found = unitOfKey.find(key);
        isNew = found == unitOfKey.end();
        if (!isNew) return units[found->second].id;
        ResponseUnit u;
        u.id = units.size();
        u.key = key;
        u.row = r;
        u.column = c;
        unitOfKey.emplace(key, units.size());
        units.push_back(u);
        return u.id;
    };

    Matrix unitGrid = nullptr;
    Matrix masterGrid = nullptr;
    std::string unitFileName = "All_HydrologicResponseUnits";
    std::string masterFileName = "Master_HydrologicResponseUnits";

    // With no classifying grids an existing unit grid is renumbered in place; otherwise the units
    // are formed from the listed grids.
    if (gridCount <= 0) {
        CloseCopy();
        const int unitEntry = GetGridIndex(kUnitGrid, false);
        if (unitEntry <= 0) {
            *log << "FATAL: standard grid with identifier " << kUnitGrid
                 << " not found (Hydrologic Respond Units, HRU; used for SpinUp mode)[end-entry]";
            throw ModelError(1030);
        }
        unitGrid = (*pool)[unitEntry].matrix;
        masterFileName = kMasterGrid;
        // The renumbered grid never goes over the grid it was read from.
        std::string input = (*pool)[unitEntry].fileName;
        // Both names get their default directories first, so that the comparison below sees the
        // full paths.
        AddDefaultPath(initialStateDirectory, input);
        std::string output = unitFileName;
        AddDefaultPath(defaultOutputDirectory, output);
        std::error_code ec;
        // With an error code the call returns false instead of throwing, so an output file that
        // does not exist yet counts as different.
        if (std::filesystem::equivalent(input, output, ec)) {
            *log << "FATAL: the response-unit grid " << output << " would overwrite its input grid[end-entry]";
            throw ModelError(18);
        }
        masterGrid = (*pool)[MakeResponseUnitGrid(masterFileName, kMasterGrid, true)].matrix;
        for (int r = firstRow; r <= lastRow; ++r)
            for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) {
                // Cells outside the zones and holes of the unit grid are no unit.
                if (!IsActive(r, c) || unitGrid[r][c] == nodata) continue;
                bool isNew = false;
                // The key is the cell value rounded to a whole number. Cells 7, 7, 3 become ids 1,
                // 1, 2. Each cell is read before it is overwritten and visited once, so a new id
                // is not taken for an old value.
                const std::uint64_t id = unitFor(Printed("%0.lf", unitGrid[r][c]), r, c, isNew);
                // The master grid carries an id only at the first cell of each unit; for the cells
                // 7, 7, 3 it holds 1, nodata, 2.
                if (isNew) masterGrid[r][c] = static_cast<double>(id);
                unitGrid[r][c] = static_cast<double>(id);
            }
    } else {
        std::vector<ClassifyingGrid> grids(static_cast<std::size_t>(gridCount));
        for (ClassifyingGrid& g : grids) {
            std::string transformation;
            // A class width of 0 or below gives no classes.
            if (!controlFile.ReadToken(g.identifier) || !controlFile.ReadDouble(g.width) ||
                !controlFile.ReadToken(transformation) || !(g.width > 0))
                ControlFileError(" error reading HRU defintions ", objectName);
            controlFile.DropRestOfLine();
            // The word may stand anywhere in the token; any other text leaves the values as they
            // are.
            g.squareRoot = transformation.find("sqrt") != std::string::npos;
            const int index = NeedOneOf3Grids(g.identifier, "[" + g.identifier + "]", g.identifier);
            g.matrix = (*pool)[index].matrix;
        }
        unitGrid = (*pool)[MakeResponseUnitGrid(unitFileName, kUnitGrid, false)].matrix;
        masterGrid = (*pool)[MakeResponseUnitGrid(masterFileName, kMasterGrid, true)].matrix;
        for (int r = 1; r <= nrows; ++r)
            for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) {
                // A cell without a value in the first grid gets no unit, which also means that a
                // key below is not empty.
                if (grids[0].matrix[r][c] == nodata) continue;
                if (!IsActive(r, c) || (regionGrid && regionGrid[r][c] != processNumber)) continue;
                std::string key;
                for (const ClassifyingGrid& g : grids) {
                    double v = g.matrix[r][c];
                    // A gap in a later grid ends the key early. The cell then shares a unit with
                    // cells that have the same leading classes and stop at the same grid.
                    if (v == nodata) break;
                    // The root is taken of the magnitude, so -9 and 9 both give 3.
                    if (g.squareRoot) v = v < 0 ? std::sqrt(-v) : std::sqrt(v);
                    // With width 5 a value of 250 gives class 50; with the square root it is 15.81
                    // and gives class 3, which enters the key as 0003'.
                    const double cls = std::floor(v / g.width);
                    // Classes up to 9999 fit the four digits used in the key.
                    if (cls > 9999) {
                        *log << "FATAL: Creating HRUs resulted in a re-classify result of " << cls << " for grid "
                             << g.identifier << " at row=" << r << " and col=" << c
                             << ". Only 10'000 Classes are allowed for each grid. Choose a larger class width or use "
                                "lg2 spacing to reduce the amount of HRUs.[end-entry]";
                        throw ModelError(1031);
                    }
                    key += Printed("%04.0lf", cls) + "'";
                }
                bool isNew = false;
                const std::uint64_t id = unitFor(key, r, c, isNew);
                unitGrid[r][c] = static_cast<double>(id);
                if (isNew) masterGrid[r][c] = static_cast<double>(id);
            }
        CloseCopy();
    }
    if (processNumber == 0) {
        WriteGrid(unitFileName, unitGrid, writeAsciiGrids, writeDoubleGrids);
        WriteGrid(masterFileName, masterGrid, writeAsciiGrids, writeDoubleGrids);
    }
}
