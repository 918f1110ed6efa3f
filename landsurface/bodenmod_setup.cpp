// Construction, hand-overs and release of the soil model.
#include <cmath>
#include <cstdio>

#include "bodenmod.h"
#include "buildline.h"
#include "constructor_error.h"
#include "diaglog.h"
#include "grid_catalogue.h"
#include "keep_writing.h"
#include "model_error.h"
#include "multilayer_table.h"
#include "zonalstatistic.h"

namespace {

// Error code thrown by RegisterStateGrids when the pool has no free index for another state grid.
constexpr int kPoolFull = 12;

}  // namespace

// With flow control 0 Build is not run, so DeleteModule, GetStorageFileName and
// SetPrecipitationSource test for 0 before they use anything Build would have made. A failure in
// Build passes two handlers. The inner one frees memory while the members still exist; C++ has
// destroyed them by the time the outer one runs, so ReleaseMemory cannot move there.
bodenmodellklasse::bodenmodellklasse(int& error, DiagLog& diagLog, const std::string& moduleName,
                                     const ModelContext& context) try
    : teilmodellklasse(diagLog, moduleName, context, 1, true) {
    error = 0;
    if (flowControlParameter == 0) return;
    try {
        Build(context);
    } catch (...) {
        // No object is left for a release: free what was made.
        ReleaseMemory();
        throw;
    }
} catch (...) {
    // The parameter error may still be used here, unlike the members. Reaching the end of this
    // handler throws the exception on, as in any function try block of a constructor.
    HandOnConstructorError(error);
}

// Two chains fix the order. The control file is read front to back: ReadSection,
// ReadParameterTable, start mode, file name; it is closed before InitLakeModel opens it again. The
// data build on each other: the zones size the sub-basin tables, parameters and input grids give
// the state grids their start values, and PrepareTopographicIndex needs all of these. A step moved
// forward would read the wrong lines or find empty tables.
void bodenmodellklasse::Build(const ModelContext& context) {
    DiagLog& diagLog = *this->log;
    LogBuildLine(diagLog, "bodenmod", __DATE__, __TIME__);
    statisticsList = context.statisticsList;
    stateWriter = context.stateWriter;
    // At least one root depth grid is asked for in BindInputGrids. The multilayer table raises the
    // number to the layer count of its entry 1, provided entry 0 has a Code of 1 or more.
    landuseLayers = 1;
    if (multilayerTable && multilayerTable[0].Code >= 1 && multilayerTable[1].LayerCount >= 1)
        landuseLayers = multilayerTable[1].LayerCount;

    ReadSection();
    int zones = 0;
    ReadZoneGrid(soilZoneGrid, soilZones, soilZoneIndex, zones, largestSoilCode);
    statisticsZones = soilZones;
    BindInputGrids();
    // Element 0 belongs to no sub-basin, because SubbasinOf returns 0 for a cell without one;
    // three zones therefore need four elements.
    subbasins.assign(static_cast<std::size_t>(zones) + 1, SubbasinState{});
    subbasinCount = zones;
    BuildFlowTimeZones();
    CreateStatistics();
    ReadParameterTable();
    ReadControlValue(storageStartMode, "read control parameter for storage grids for ");
    ReadControlValue(storageFileName, "name of the storage content file ");
    CloseControlFile();
    // Every sub-model writes its block under this name at the end of the run.
    if (!storageFileName.empty()) statefile::CheckFolderExists(diagLog, StoragePath(false));

    // ReleaseMemory has to pass these same bounds to free_matrix, so subbasinCount must not change
    // in between.
    subbasinRunoff = matrix(0, 1, 0, subbasinCount + 1, 1);
    // Read before the state grids: start mode 1 takes them from the block
    // when it has them.
    if (storageStartMode != 0) ReadStorageContent();
    RegisterStateGrids();
    PrepareTopographicIndex();
    FlagGlacierSubbasins();
    InitLakeModel("[lake_model]");
    // Checked once glacier and lake cells are known, which the step passes
    // over, and before the conductivity is converted to the step.
    CheckInputGrids();
    ConvertConductivity();
    if (storageStartMode != 0) RestoreStorageContent();
    BindSlopeStability();
    BuildRowSlots();
}

// Reads the entries strictly in file order and leaves the file at the codes line that
// ReadParameterTable expects. The index g or s places names and codes in their arrays, so the
// label arrays must keep the order of the section.
void bodenmodellklasse::ReadSection() {
    ReadControlValue(method, "Methode fuer ");
    const char* nameLabels[kGridNames] = {"Name des Saettigungsdefizit-Grids fuer ",
                                          "Name des SUZ-Grids fuer ",
                                          "Name des SIF-Grids fuer ",
                                          "Name des SBia-Grids fuer ",
                                          "Name des nFKia-Grids fuer ",
                                          "Name des SSP-Grids fuer ",
                                          "Name des QD-Grids fuer ",
                                          "Name des QI-Grids fuer ",
                                          "Name des Peakflow-Grids fuer "};
    const char* codeLabels[kGridNames - 1] = {"Writegrid Saettigungsdefizit in ",
                                              "Writegrid Drainage in ",
                                              "Writegrid Drainage in ",
                                              "Writegrid SBia-Grid in ",
                                              "Writegrid nFKia-Grid in ",
                                              "Writegrid SSP-Grid in ",
                                              "Writegrid QD-Grid in ",
                                              "Writegrid QI-Grid in "};
    for (int g = 0; g < kGridNames; ++g) {
        ReadControlValue(gridNames[static_cast<std::size_t>(g)], nameLabels[g]);
        // Peak flow comes last and has no write code in the section; it gets the fixed code 3
        // after the loop.
        if (g < kPeak) ReadControlValue(writeCodes[static_cast<std::size_t>(g)], codeLabels[g]);
    }
    writeCodes[kPeak] = 3;

    const char* statLabels[kStatTables] = {
        "Name des QDstatfiles fuer ",  "Name des QIstatfiles fuer ",  "Name des QBstatfiles fuer ",
        "Name des QBstatfiles fuer ",  "Name des Qgstatfiles fuer ",  "Name des SBstatfiles fuer ",
        "Name des SUZstatfiles fuer ", "Name des SIFstatfiles fuer ", "Name des SDstatfiles fuer "};
    for (int s = 0; s < kStatTables; ++s) {
        std::string name;
        int code = 0;
        // The test runs left to right and stops at the first failure: a missing name, a name
        // longer than kMaxPathLength, or no integer behind it.
        if (!controlFile.ReadToken(name) || name.size() > kMaxPathLength || !controlFile.ReadInteger(code))
            ControlFileError(statLabels[s], objectName);
        controlFile.DropRestOfLine();
        statNames[static_cast<std::size_t>(s)] = name;
        statCodes[static_cast<std::size_t>(s)] = code;
    }
}

// Looks up the grids the step reads and keeps pointers to their matrices in the pool. Required
// ones go through NeedGrid; solid snow and flow times may be missing and are then null, which
// BuildRowSlots takes as one flow-time zone for the whole model.
void bodenmodellklasse::BindInputGrids() {
    renewableInputs.clear();
    // Pairs the matrix with a watch on its pool entry. FollowRenewedGrids later compares these
    // matrix pointers with conductivity, topographic and soilStorage to decide which conversion a
    // renewed grid needs.
    const auto bind = [this](const std::string& name) {
        const int entry = NeedGrid(name);
        renewableInputs.push_back({(*pool)[entry].matrix, RenewalWatch(*pool, entry)});
        return (*pool)[entry].matrix;
    };
    conductivity = bind(grids::kHydraulicConductivity);
    topographic = bind(grids::kTopographicFactor);
    soilStorage = bind(grids::kSoilStorage);
    availableMoisture = bind(grids::kAvailableSoilMoisture);
    // Layers count from 1, so element 0 stays null; layer 2 is the grid named by the prefix
    // followed by "2".
    rootDepths.assign(static_cast<std::size_t>(landuseLayers) + 1, nullptr);
    for (int l = 1; l <= landuseLayers; ++l)
        rootDepths[static_cast<std::size_t>(l)] = bind(grids::kRootDepthPrefix + std::to_string(l));
    soilTypes = (*pool)[NeedGrid(grids::kSoilTypes)].matrix;
    int index = GetGridIndex(grids::kSnowStorageSolid, false);
    solidSnow = index > 0 ? (*pool)[index].matrix : nullptr;
    index = GetGridIndex(grids::kFlowTimes, false);
    flowTimes = index > 0 ? (*pool)[index].matrix : nullptr;
    flowTimesFile = index > 0 ? (*pool)[index].fileName : std::string();
}

// Turns m/s into mm per time step, with timeStep in minutes: 60 seconds times 1000 mm gives the
// 60000. With a 60-minute step 0.00001 becomes 36. The grid is changed in place, so this may run
// once per reading: in Build, and in FollowRenewedGrids after the file was read anew.
void bodenmodellklasse::ConvertConductivity() {
    for (int r = 1; r <= nrows; ++r) {
        const RowExtent e = rowExtents[r];
        for (int c = e.first; c <= e.last; ++c)
            conductivity[r][c] = soilZoneGrid[r][c] != nodata ? conductivity[r][c] * timeStep * 60000.0 : nodata;
    }
}

// Makes the ten state grids, gives them start values and enters them in the pool. The position g
// links the arrays here with gridRecords and with the list in ReleaseMemory, and DeleteModule
// relies on position 9 being the peak flow. A new grid or another order has to be carried through
// all of them.
void bodenmodellklasse::RegisterStateGrids() {
    Matrix* targets[10] = {
        &saturationDeficit,      &unsaturatedStorage, &interflowStorage, &inactiveSoilMoisture, &inactiveFieldCapacity,
        &saturatedSoilPartition, &soilStorageOld,     &directFlow,       &interflowGrid,        &peakFlow};
    const char* internal[10] = {grids::kSaturationDeficit,
                                grids::kUnsaturatedStorage,
                                grids::kInterflowStorage,
                                grids::kInactiveSoilMoisture,
                                grids::kInactiveFieldCapacity,
                                grids::kSaturatedSoilPartition,
                                grids::kSoilStorageOld,
                                grids::kDirectFlow,
                                grids::kInterflow,
                                grids::kPeakFlow};
    // Position of each grid's name and write code as ReadSection stored them; -1 marks the old
    // soil storage, which has no entry in the section and gets a fixed name and code 0.
    const int gridOf[10] = {kSD, kSUZ, kSIF, kSBia, kNFKia, kSSP, -1, kQD, kQI, kPeak};
    for (int g = 0; g < 10; ++g) {
        Matrix m = matrix(1, nrows, 0, ncols, nrows);
        *targets[g] = m;
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c) {
                const bool zone = zoneGrid[r][c] != nodata;
                const bool soilZone = soilZoneGrid[r][c] != nodata;
                double v = 0;
                const int i = soilZone ? SubbasinOf(r, c) : 0;
                switch (g) {
                    case 0:
                        // The initial deficit is a share of the available moisture: SDini 0.3 and
                        // 200 give 60. Cells in the zone grid but without a sub-basin start at 0.
                        v = zone && i ? BasinParameters()[i].SDini * availableMoisture[r][c] : (zone ? 0.0 : nodata);
                        break;
                    case 2:
                        v = zone ? (i ? BasinParameters()[i].SUZini : 0.0) : nodata;
                        break;
                    case 3:
                        v = zone ? 1.0 : nodata;
                        break;
                    case 1:
                    case 4:
                    case 5:
                        v = zone ? 0.0 : nodata;
                        break;
                    case 6:
                        // Starts equal to the current storage, nodata included, so the first step
                        // sees no change between old and new.
                        v = soilStorage[r][c];
                        break;
                    default:
                        // The flow grids follow the soil zones, while the storages above follow
                        // the zone grid; a cell with a zone but no soil zone has 0 there and
                        // nodata here.
                        v = soilZone ? 0.0 : nodata;
                        break;
                }
                m[r][c] = v;
            }
        const int index = pool->FirstFreeIndex();
        if (index >= GridPool::kCapacity) {
            *log << "FATAL: no free grid left in memory at position " << GridPool::kCapacity << "[end-entry]";
            throw ModelError(kPoolFull);
        }
        const std::string file = gridOf[g] < 0 ? "$$sbold_grid$$" : gridNames[static_cast<std::size_t>(gridOf[g])];
        const int code = gridOf[g] < 0 ? 0 : writeCodes[static_cast<std::size_t>(gridOf[g])];
        RegisterGrid(index, file, m, nullptr, 1, internal[g], code, 1, nrows);
        gridRecords[static_cast<std::size_t>(g)] = index;
    }
    if (storageStartMode == 1) ReadStateGrids();
    // Swapping with an empty string gives the memory back. ReadStateGrids still needs the names,
    // so this has to stay behind it.
    for (std::string& name : gridNames) std::string().swap(name);
}

// Returns the position of the cell's sub-basin, counted from 1, or 0 for a cell to be passed over;
// callers must test for 0 before indexing.
int bodenmodellklasse::SubbasinOf(int r, int c) const {
    const double v = soilZoneGrid[r][c];
    // A cell outside the model's zones has no state grids to work on.
    if (v == nodata || zoneGrid[r][c] == nodata) return 0;
    // Rounds to the nearest integer, so a code stored as 2.9999 still finds zone 3.
    const int code = static_cast<int>(std::floor(v + 0.5));
    if (code < 0 || code > largestSoilCode) return 0;
    return soilZoneIndex[static_cast<std::size_t>(code)];
}

// Replaces the index of each cell by its distance from the sub-basin mean times m, which is the
// amount its deficit lies below the mean deficit. With a mean of 8 and m of 30 mm an index of 10
// becomes 60 mm. The first pass needs the raw index and the last overwrites it, so a second call
// without a fresh reading would give wrong values.
void bodenmodellklasse::ConvertTopographicIndex() {
    const int n = subbasinCount;
    std::vector<double> lambdaSum(static_cast<std::size_t>(n) + 1, 0.0);
    std::vector<double> weightSum(static_cast<std::size_t>(n) + 1, 0.0);
    for (int r = 1; r <= nrows; ++r)
        for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) {
            const int i = SubbasinOf(r, c);
            if (!i) continue;
            const double w = Weight(r, c);
            lambdaSum[static_cast<std::size_t>(i)] += w * topographic[r][c];
            weightSum[static_cast<std::size_t>(i)] += w;
        }
    for (int i = 1; i <= n; ++i) {
        SubbasinState& s = Basins()[i];
        const SubbasinParameters& p = BasinParameters()[i];
        s.weight = weightSum[static_cast<std::size_t>(i)];
        // A weighted mean, so that the local deficits average to the
        // sub-basin's mean deficit when cell areas differ.
        s.lambdaMean = s.weight > 0 ? lambdaSum[static_cast<std::size_t>(i)] / s.weight : -9999;
        // Equals timeStep * 60000000 * Tkorr * exp(-lambdaMean). ReadParameterTable admits a Tkorr
        // of 0: its logarithm is minus infinity and Q0 becomes 0.
        s.Q0 = std::exp(std::log(timeStep * 60000000.0 * p.Tkorr) - s.lambdaMean);
    }
    for (int r = 1; r <= nrows; ++r)
        for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) {
            const int i = SubbasinOf(r, c);
            if (i) topographic[r][c] = (topographic[r][c] - Basins()[i].lambdaMean) * BasinParameters()[i].m;
        }
}

// Derives the first flows of each sub-basin from the start values in the state grids, then spreads
// the mean deficit over the cells. Only the mean of the initial deficits survives, since the last
// loop overwrites the single values.
void bodenmodellklasse::PrepareTopographicIndex() {
    const int n = subbasinCount;
    ConvertTopographicIndex();

    std::vector<double> deficitSum(static_cast<std::size_t>(n) + 1, 0.0);
    std::vector<double> interflowSum(static_cast<std::size_t>(n) + 1, 0.0);
    for (int r = 1; r <= nrows; ++r)
        for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) {
            const int i = SubbasinOf(r, c);
            if (!i) continue;
            const SubbasinParameters& p = BasinParameters()[i];
            const double w = Weight(r, c);
            deficitSum[static_cast<std::size_t>(i)] += w * saturationDeficit[r][c];
            // A linear storage releases the share 1 - eQI in one step: 10 mm with an eQI of 0.9
            // gives 1 mm.
            interflowSum[static_cast<std::size_t>(i)] += w * (1.0 - p.eQI) * interflowStorage[r][c];
        }
    for (int i = 1; i <= n; ++i) {
        SubbasinState& s = Basins()[i];
        const SubbasinParameters& p = BasinParameters()[i];
        s.SDmean = s.weight > 0 ? deficitSum[static_cast<std::size_t>(i)] / s.weight : 0;
        // Base flow falls exponentially with the mean deficit; at SDmean equal to m it is about 37
        // percent of Q0. The parameter table rejects an m of 0 or less, so the division holds.
        s.QB = s.Q0 * std::exp(-s.SDmean / p.m);
        s.QI = s.weight > 0 ? interflowSum[static_cast<std::size_t>(i)] / s.weight : 0;
        s.QBB = p.QBBini;
        s.QD = 0;
        s.code = soilZones[static_cast<std::size_t>(i)].value;
        subbasinRunoff[0][i] = s.QI + s.QB;
    }
    for (int r = 1; r <= nrows; ++r)
        for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) {
            const int i = SubbasinOf(r, c);
            // An offset of 60 mm under a mean deficit of 50 mm gives -10, a saturated cell. The
            // weighted offsets cancel out, so the cells still average to SDmean.
            if (i) saturationDeficit[r][c] = Basins()[i].SDmean - topographic[r][c];
        }
}

// One matching cell flags the whole sub-basin. In the ice and firn grid any value above nodata
// counts, even 0; a fraction has to be greater than 0.
void bodenmodellklasse::FlagGlacierSubbasins() {
    const int index = GetGridIndex(grids::kIceFirn, false);
    glacierCells = index > 0 ? (*pool)[index].matrix : nullptr;
    // Dynamic glaciers are given as fractions: the snow model sets the
    // runoff of every sub-basin holding one.
    const int dynamic = GetGridIndex(grids::kGlacierizedCells, false);
    const Matrix fractions = dynamic > 0 ? (*pool)[dynamic].matrix : nullptr;
    if (!glacierCells && !fractions) return;
    for (int r = 1; r <= nrows; ++r)
        for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) {
            const int i = SubbasinOf(r, c);
            if (!i) continue;
            if ((glacierCells && glacierCells[r][c] > nodata) || (fractions && fractions[r][c] > 0))
                Basins()[i].glacier = 1;
        }
}

void bodenmodellklasse::ReadStateGrids() {
    // The grids written at the end of an earlier run, from the files named
    // in the section, unless the state file carries them (a file written
    // before they went into it).
    for (StateGrid& g : StateGrids())
        if (g.slot >= 0 && storedLines.OldFile())
            ReadGrid(gridNames[static_cast<std::size_t>(g.slot)], g.grid, 0, false, true, false, true, true, 0.0);
}

// Slope stability is all or nothing: the first loop looks up the grids, and one missing grid
// returns before a pointer is set, so slopeStability is not switched on with part of its inputs.
void bodenmodellklasse::BindSlopeStability() {
    const char* names[7] = {
        grids::kRootCohesion, grids::kSoilCohesion,       grids::kWetSoilDensity, grids::kInternalFrictionAngle,
        grids::kSoilDepth,    grids::kSoilStabilityIndex, grids::kSlopeAngle};
    Matrix* targets[7] = {&rootCohesion, &soilCohesion,   &wetDensity, &frictionAngle,
                          &soilDepth,    &stabilityIndex, &slopeAngle};
    int found[7];
    for (int k = 0; k < 7; ++k) {
        found[k] = GetGridIndex(names[k], false);
        if (found[k] == 0) return;
    }
    for (int k = 0; k < 7; ++k) *targets[k] = (*pool)[found[k]].matrix;
    slopeStability = true;
}

// Opens and closes the file on each call, so the text is handed over before the run goes on.
void bodenmodellklasse::AppendModelLog(const std::string& text) {
    std::FILE* file = std::fopen("modell.log", "a");
    if (!file) {
        *log << "FATAL: logdatei laesst sich nicht oeffnen[end-entry]";
        throw ModelError(5);
    }
    const bool written = std::fputs(text.c_str(), file) >= 0;
    // Buffered text may fail to reach the disk only at closing, so this result counts as well. The
    // file is closed even if fputs failed.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        *log << "FATAL: error writing the log file modell.log[end-entry]";
        throw ModelError(5);
    }
}

std::string bodenmodellklasse::GetStorageFileName() {
    return flowControlParameter == 0 ? std::string() : storageFileName;
}

// The matrix stays owned by this object and is freed in ReleaseMemory; callers must not free it or
// use it after DeleteModule. Flow control values other than 1 give null.
Matrix bodenmodellklasse::GetSubbasinRunoff() { return flowControlParameter == 1 ? subbasinRunoff : nullptr; }

void bodenmodellklasse::SetPrecipitationSource(bool beforeSnow) {
    if (flowControlParameter == 0) return;
    interceptionBeforeSnow = beforeSnow;
    BindInputGrid();
}

// The first binding stays, so SetPrecipitationSource has to come before any other call that binds.
// The flag swaps the first two candidates; precipitation is last in both lists.
void bodenmodellklasse::BindInputGrid() {
    if (waterInput) return;
    const int index = interceptionBeforeSnow
                          ? NeedOneOf3Grids(grids::kSnowcoverOutflow, grids::kThroughfall0, grids::kPrecipitation)
                          : NeedOneOf3Grids(grids::kThroughfall0, grids::kSnowcoverOutflow, grids::kPrecipitation);
    waterInput = (*pool)[index].matrix;
}

// Turns exceptions into an error code for the caller: the code of a ModelError, or 103 for
// anything else.
void bodenmodellklasse::InitTracers(int& error, int count, tracer_info* list, StatisticsList* tableList,
                                    int statisticsListSize) {
    try {
        teilmodellklasse::InitTracers(error, count, list, tableList, statisticsListSize);
    } catch (const ModelError& e) {
        error = e.code();
    } catch (...) {
        error = 103;
    }
}

void bodenmodellklasse::DeleteTracers() { teilmodellklasse::DeleteTracers(); }

// Writes first and releases afterwards, because the peak flow grid and the state are gone once
// ReleaseMemory has run. Finish comes last, behind the release and the base class.
void bodenmodellklasse::DeleteModule() {
    if (flowControlParameter == 0) {
        modelobject::DeleteModule();
        return;
    }
    // The peak flow is written once, at the end of a completed run; a
    // negative flow control parameter skips that work but not the release.
    // A peak-flow grid that cannot be written costs neither the state block
    // nor the release.
    KeepWriting writes;
    if (flowControlParameter >= 1 && initialised) {
        if (gridRecords[9] > 0) writes([&] { HandleGridOutput(gridRecords[9], 1, false); });
        WriteStorageContent();
    }
    writes([&] { ReleaseMemory(); });
    modelobject::DeleteModule();
    writes.Finish();
}

// Also runs from the constructor after a failed Build, when any part may be missing; hence the
// tests for null and for a record above 0. Pointers and records are reset, so that the destructor
// or a second call does not free them again.
void bodenmodellklasse::ReleaseMemory() {
    // Dropped but not freed: InitLakeModel took this matrix from the pool, which this object does
    // not own.
    lakeCodes = nullptr;
    ReleaseStatistics();
    Matrix* grids[10] = {
        &saturationDeficit,      &unsaturatedStorage, &interflowStorage, &inactiveSoilMoisture, &inactiveFieldCapacity,
        &saturatedSoilPartition, &soilStorageOld,     &directFlow,       &interflowGrid,        &peakFlow};
    for (int g = 0; g < 10; ++g) {
        if (*grids[g]) free_matrix(*grids[g], 1, nrows, 0, ncols);
        *grids[g] = nullptr;
        if (gridRecords[static_cast<std::size_t>(g)] > 0) ReleaseGrid(gridRecords[static_cast<std::size_t>(g)]);
        gridRecords[static_cast<std::size_t>(g)] = 0;
    }
    if (subbasinRunoff) free_matrix(subbasinRunoff, 0, 1, 0, subbasinCount + 1);
    subbasinRunoff = nullptr;
    storageFileName.clear();
    parameters.clear();
    subbasins.clear();
    queues.clear();
    queueCount.clear();
    queueWeight.clear();
    slotKeys.clear();
    slotSums.clear();
    cellSlot.clear();
    rowSlotStart.clear();
    rootDepths.clear();
    // Reset only after subbasinRunoff was freed, whose bounds depend on it.
    subbasinCount = 0;
    soilZones.clear();
    soilZoneIndex.clear();
    statisticsZones.clear();
}
