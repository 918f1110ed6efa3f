// Construction and release of the infiltration.
#include <cmath>

#include "buildline.h"
#include "constructor_error.h"
#include "diaglog.h"
#include "grid_catalogue.h"
#include "infilt.h"
#include "keep_writing.h"
#include "model_error.h"
#include "statistics_list.h"
#include "zonalstatistic.h"

namespace {

constexpr int kPoolFull = 12;
constexpr int kStatisticsPrecision = 5;

}  // namespace

infiltrationsmodellklasse::infiltrationsmodellklasse(int& error, DiagLog& diagLog, const std::string& moduleName,
                                                     const ModelContext& context) try
    : bodenmodellklasse(error, diagLog, "soil_model", context), infiltrationModuleName(moduleName) {
    SetInitialized(0);
    diagLog << "initialisieren " << infiltrationModuleName << "[end-entry]";
    try {
        ReadSection();
        if (!glacierCells && pool) {
            const int index = GetGridIndex(grids::kIceFirn, false);
            if (index > 0) glacierCells = (*pool)[index].matrix;
        }
        // The ponding of the last step goes on in a warm start of mode 1.
        if (saturationGrid && storageStartMode == 1) RestoreGrid("ponding", saturationGrid, 0);
    } catch (...) {
        // No object is left for a release: free what was made.
        ReleaseInfiltration();
        ReleaseMemory();
        throw;
    }
} catch (...) {
    HandOnConstructorError(error);
}

// A run that failed at set-up is not released: what the model made goes
// with the object (the release leaves nothing).
infiltrationsmodellklasse::~infiltrationsmodellklasse() {
    delete excessTable;
    free_matrix(excessGrid, 1, nrows, 0, ncols);
    free_matrix(saturationGrid, 1, nrows, 0, ncols);
}

void infiltrationsmodellklasse::ReadSection() {
    if (!controlFile.Open(controlFileName)) {
        *log << "ERROR: error opening " << controlFileName << "[end-entry]";
        throw ModelError(28);
    }
    FindSection("[" + infiltrationModuleName + "]", true);
    ReadControlValue(infiltrationSwitch, "ignoranzparameter fuer Infiltrationsmodell, dem Vorfahr vom ");
    const std::string section = "[" + infiltrationModuleName + "]";
    // A switch above 1 sets the part up without computing; one below 0 is
    // no setting at all.
    if (infiltrationSwitch < 0)
        ValueOutOfRange("ignoranzparameter fuer Infiltrationsmodell, dem Vorfahr vom ", section, 1, infiltrationSwitch,
                        "at least 0 (0 off, 1 on)");
    // Without the soil model there is neither a soil zone grid to lay the
    // grids over nor a soil step to take the excess.
    if (flowControlParameter == 0 && infiltrationSwitch != 0) {
        *log << "ERROR: ------------ Fehler in der Steuerdatei! ----------------\n"
                "Das Infiltrationsmodell kann nur ausgefuehrt werden, wenn\n"
                "auch das Bodenmodell ausgefuehrt wird. Da hier das Bodenmodell\n"
                "nicht ausgefuehrt werden soll, kann das Modell nicht ordentlich\n"
                "abgearbeitet werden. Ende...[end-entry]";
        throw ModelError(47);
    }
    if (infiltrationSwitch != 0) {
        LogBuildLine(*log, "infilt", __DATE__, __TIME__);
        const double soilInterval = timeStep;
        double interval = 0;
        ReadControlValue(interval, "Intervall fuer ");
        // The soil set-up converted conductivity, retention factors, alpha
        // and Pgrenz with its own interval: another one here would make the
        // step use them with the wrong length.
        if (interval != soilInterval) {
            *log << "FATAL: the time interval of [" << infiltrationModuleName << "] (" << interval
                 << " minutes) differs from the time interval of [" << objectName << "] (" << soilInterval
                 << " minutes); give both sections the same interval[end-entry]";
            throw ModelError(17);
        }
        timeStep = interval;
        stepsPerDay = 1440.0 / interval;
        ReadControlValue(excessName, "Name des Infiltrations-Ueberschuss-Grids fuer ");
        ReadControlValue(excessWriteCode, "Writegrid INFEX in ");
        if (!controlFile.ReadToken(statisticsName) || statisticsName.size() > kMaxPathLength ||
            !controlFile.ReadInteger(statisticsCode))
            ControlFileError("Name des INFEXstatfiles fuer ", infiltrationModuleName);
        controlFile.DropRestOfLine();
        ReadControlValue(saturationName, "Name des Saettigungs-Merker-Grids fuer ");
        ReadControlValue(saturationWriteCode, "Writegrid Satt-Merker in ");
        ReadControlValue(macroporeFraction, "Durch Makroporen versickernder Anteil P fuer ");
        RequireRange(macroporeFraction, 0, 1, "Durch Makroporen versickernder Anteil P fuer ", section, 8,
                     "from 0 to 1");
        fillablePorosity = (*pool)[NeedGrid(grids::kFillablePorosity)].matrix;
        RegisterGrids();

        int error = 0;
        excessTable =
            new zonalstatistic(error, *log, statisticsList, StatisticsList::kCapacity, relCellArea, nrows, ncols,
                               statisticsZones.data(), subbasinCount, statisticsCode, kStatisticsPrecision,
                               statisticsName, defaultOutputDirectory, outputListSize, outputList);
        if (error) throw ModelError(error);
        excessTable->WriteHeader("Infiltrationueberschuss in mm je Zone  ", infiltrationModuleName, statisticsList,
                                 StatisticsList::kCapacity);
    }
    if (!controlFile.Close()) {
        *log << "ERROR: error closing " << controlFileName << "[end-entry]";
        throw ModelError(11);
    }
}

void infiltrationsmodellklasse::RegisterGrids() {
    const int index = pool->FirstFreeIndex();
    // Two consecutive records: the flag grid takes the one after the first
    // free one, which must be free as well.
    if (index >= GridPool::kCapacity - 1 || (*pool)[index + 1].hasInternalName) {
        *log << "ERROR: no free grid in memeory at " << GridPool::kCapacity << "[end-entry]";
        throw ModelError(kPoolFull);
    }
    excessGrid = matrix(1, nrows, 0, ncols, nrows);
    saturationGrid = matrix(1, nrows, 0, ncols, nrows);
    for (int r = 1; r <= nrows; ++r)
        for (int c = 0; c <= ncols; ++c) {
            const double v = c >= 1 && soilZoneGrid[r][c] != nodata ? 0.0 : nodata;
            excessGrid[r][c] = saturationGrid[r][c] = v;
        }
    RegisterGrid(index, excessName, excessGrid, nullptr, 1, grids::kInfiltrationExcess, excessWriteCode, 1, nrows);
    excessRecord = index;
    RegisterGrid(index + 1, saturationName, saturationGrid, nullptr, 1, grids::kInfiltrationSaturation,
                 saturationWriteCode, 1, nrows);
    saturationRecord = index + 1;
    std::string().swap(excessName);
    std::string().swap(saturationName);
    // The soil step adds the excess to the direct flow of the cell.
    infiltrationExcess = excessGrid;
}

void infiltrationsmodellklasse::AddStateLines(statefile::Block& out) {
    bodenmodellklasse::AddStateLines(out);
    out += stateLines;
    stateLines.clear();
}

void infiltrationsmodellklasse::FlushStatistics() {
    KeepWriting writes;
    if (infiltrationSwitch > 0 && excessTable) writes([&] { excessTable->WriteBuffer(); });
    writes([&] { bodenmodellklasse::FlushStatistics(); });
    writes.Finish();
}

void infiltrationsmodellklasse::DeleteModule() {
    if (saturationGrid && flowControlParameter >= 1 && initialised)
        statefile::AddGrid(stateLines, "ponding", "saturation flag of the infiltration", saturationGrid, rowExtents,
                           nrows);
    ReleaseInfiltration();
    bodenmodellklasse::DeleteModule();
}

void infiltrationsmodellklasse::ReleaseInfiltration() {
    if (excessTable) {
        excessTable->FreeMemory();
        delete excessTable;
        excessTable = nullptr;
    }
    statisticsName.clear();
    infiltrationExcess = nullptr;
    if (excessGrid) free_matrix(excessGrid, 1, nrows, 0, ncols);
    if (saturationGrid) free_matrix(saturationGrid, 1, nrows, 0, ncols);
    excessGrid = saturationGrid = nullptr;
    if (excessRecord > 0) ReleaseGrid(excessRecord);
    if (saturationRecord > 0) ReleaseGrid(saturationRecord);
    excessRecord = saturationRecord = 0;
}
