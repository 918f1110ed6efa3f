// Grids the set-up derives from the zone grid, the elevation model and the
// soil table: how they get their pool entry, file name and one output, and
// the look-up of the glacier grid.
#include "defltuzr.h"
#include "diaglog.h"
#include "grid_catalogue.h"
#include "model_error.h"

std::string DerivedFileName(const std::string& baseName, const std::string& suffix) {
    // Only a dot of the file's own name starts its extension, not one of a
    // folder ("../grids/dem" gives "../grids/dem.$sl").
    const std::size_t slash = baseName.rfind('/');
    const std::size_t dot = baseName.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return baseName + suffix;
    return baseName.substr(0, dot) + suffix;
}

int defaultini::MakeDerivedGrid(const std::string& internalName, const std::string& fileName, std::int64_t first,
                                std::int64_t last, const char* before, const char* after) {
    const int entry = pool->FirstFreeIndex();
    if (entry >= GridPool::kCapacity) {
        *log << before << GridPool::kCapacity << after << "[end-entry]";
        throw ModelError(12);
    }
    // With an output directory the file goes there under its own name (the
    // folder of the base grid would be put behind the directory); without
    // one it lies beside its base grid.
    const std::string name = defaultOutputDirectory.empty() ? fileName : fileName.substr(fileName.rfind('/') + 1);
    Matrix m = matrix(static_cast<long>(first), static_cast<long>(last), 0, ncols, nrows);
    RegisterGrid(entry, name, m, nullptr, 0, internalName, 0, first, last);
    ++gridCount_;
    return entry;
}

void defaultini::WriteDerivedGrid(int entry) {
    // The run needs the grid in memory only: a folder that cannot take its
    // file (read-only data, a full disk) is no reason to stop.
    if (processNumber != 0) return;
    const GridPoolRecord& record = (*pool)[entry];
    const std::string failure =
        WriteGridIfPossible(record.outputName, record.matrix, writeAsciiGrids, writeDoubleGrids);
    if (!failure.empty())
        *log << "WARNING: derived grid " << record.internalName << ": " << failure
             << " (check user rights or disk space); the run goes on with the grid in memory[end-entry]";
}

void defaultini::check_ice_firn_grid() {
    iceFirn_ = nullptr;
    int entry = 1;
    for (; entry < GridPool::kCapacity; ++entry) {
        const GridPoolRecord& record = (*pool)[entry];
        if (!record.hasFileName) break;
        if (record.hasInternalName && record.internalName == grids::kIceFirn) {
            iceFirn_ = record.matrix;
            return;
        }
    }
    *log << "INFO: ice-grid not found in memory (at position " << entry << ")[end-entry]";
}
