// Construction, tracers and release of the interception.
#include <cmath>
#include <limits>

#include "buildline.h"
#include "constructor_error.h"
#include "diaglog.h"
#include "first_cell.h"
#include "grid_catalogue.h"
#include "grid_range.h"
#include "gridpool.h"
#include "interzep.h"
#include "landuse_record.h"
#include "layer_file_name.h"
#include "model_error.h"
#include "multilayer_table.h"
#include "statistics_list.h"
#include "thread_count.h"
#include "zonalstatistic.h"

namespace {

// Sets up the interception model from its control file section and takes it down again. The
// constructor fills a vector of layers, where slot 0 holds the cell's totals and the slots from 1
// on the vegetation layers: first with pointers to grids already in the pool, then with grids and
// statistics tables of the model's own. ReleaseAll walks the same vector both after a failed
// construction and at the end of a run, so whatever set-up makes must be stored in its layer at
// once. With a flow control parameter of 0 the vector stays empty and no grid is made or released.
constexpr int kCodeControlFile = 17;
constexpr int kCodePoolFull = 12;
constexpr int kPrecision = 5;

}  // namespace

interzeptionsmodellklasse::interzeptionsmodellklasse(int& error, DiagLog& diagLog, const std::string& moduleName,
                                                     const ModelContext& context) try
    : teilmodellklasse(diagLog, moduleName, context, 1, true) {
    error = 0;
    // A model that is off ends here as a valid object with no layers, so the destructor's loop has
    // nothing to free. A negative parameter goes on with the full set-up.
    if (flowControlParameter == 0 || !pool) return;
    LogBuildLine(diagLog, "interzep", __DATE__, __TIME__);
    // The region grid is optional: with index 0 the pointer stays null.
    if (const int i = GetGridIndex(grids::kRegions, false)) regions = (*pool)[i].matrix;
    statisticsList = context.statisticsList;
    stateWriter = context.stateWriter;
    layerCount = 1;
    // The count comes from record 1 alone and serves the whole model; without a usable table there
    // is one vegetation layer.
    if (multilayerTable && multilayerTable[0].Code >= 1) layerCount = multilayerTable[1].LayerCount;
    layers.resize(static_cast<std::size_t>(layerCount) + 1);
    // The clean-up needs this inner block. The destructor does not run for a constructor that
    // throws, and when the outer handler is entered the members are already destroyed, so layers
    // could no longer be walked there.
    try {
        // The section has to come first: the method decides which water grid BindGrids takes, and
        // the names, write codes and readGridFlag steer RegisterGrids.
        ReadSection();
        CloseControlFile();
        BindGrids();
        TakeCapacities();
        RegisterGrids();
        if (Matrix cells = GlacierCellsGrid()) glacier = cells;
    } catch (...) {
        // No object is left for a release: free what was made.
        ReleaseAll();
        throw;
    }
} catch (...) {
    // Uses only the parameter, since members and bases are gone by now. C++ throws the exception
    // again at the end of this handler, without a throw statement.
    HandOnConstructorError(error);
}

// A run that failed at set-up is not released: the grids the model made go
// with the object (the release leaves none).
interzeptionsmodellklasse::~interzeptionsmodellklasse() {
    // ReleaseAll empties the vector, so nothing is freed twice after a DeleteModule. The bounds
    // must match those in MakeGrid.
    for (Layer& layer : layers)
        for (Matrix m : {layer.storage, layer.evaporation, layer.throughfall}) free_matrix(m, 1, nrows, 0, ncols);
}

// Values are taken in the order of these calls, so a new one must be read at the place where it
// stands in the section. Names and codes are only stored; RegisterGrids derives one file name per
// layer from each.
void interzeptionsmodellklasse::ReadSection() {
    ReadControlValue(method, " method for ");
    // Any other value would make the interception read "precipitation"
    // while the snow model has already taken its snowfall.
    if (method != 1 && method != 2 && method != 11 && method != 12) {
        *log << "FATAL: error in control file, method for " << objectName
             << " must be 1, 2, 11 or 12 (1 and 11: evaporation limited by the potential transpiration, 2 and 12: "
                "by the potential interception evaporation; 11 and 12 run before the snow model); read: "
             << method << "[end-entry]";
        throw ModelError(kCodeControlFile);
    }
    ReadControlValue(throughfallOut.gridName, "name outflow grid for ");
    ReadControlValue(throughfallOut.writeCode, "write code outflow grid for ");
    ReadNameAndCode(throughfallOut.statisticsName, throughfallOut.statisticsCode, "name outflow statistics file for ");
    ReadControlValue(evaporationOut.gridName, "name potential interception evaporation grid for ");
    ReadControlValue(evaporationOut.writeCode, "write code potential interception evaporation grid for ");
    ReadNameAndCode(evaporationOut.statisticsName, evaporationOut.statisticsCode,
                    "name potential interception statistics file for ");
    ReadControlValue(storageOut.gridName, "name interception storage grid for ");
    ReadControlValue(storageOut.writeCode, "write code interception storage grid for ");
    ReadNameAndCode(storageOut.statisticsName, storageOut.statisticsCode,
                    "name interception storage statistics file for ");
    // Serves the land uses without a capacity of their own. 0 is allowed and lets their layers
    // store nothing: what the covered share catches spills at once.
    ReadControlValue(hMax, "parameter interception storage maximum water layer thickness for ");
    // A capacity below 0 would evaporate water that was never stored.
    RequireRange(hMax, 0, std::numeric_limits<double>::max(),
                 "parameter interception storage maximum water layer thickness for ", "[" + objectName + "]", 13,
                 "at least 0");
    // Only the value 1 makes RegisterGrids read start storages; otherwise they begin at 0.
    ReadControlValue(readGridFlag, "readgrid parameter for ");
}

// The pointers bound here are borrowed from the pool, and ReleaseAll leaves them alone. Slot 0 has
// no land use, leaf area or coverage, so these stay null there, while the evapotranspiration grids
// are bound for the totals too.
void interzeptionsmodellklasse::BindGrids() {
    auto need = [&](const std::string& name) { return (*pool)[NeedGrid(name)].matrix; };
    const OneBased<Layer> vegetation = Vegetation();
    for (int n = 1; n <= layerCount; ++n) {
        Layer& layer = vegetation[n];
        const std::string number = std::to_string(n);
        layer.landuse = need(grids::kLandusePrefix + number);
        layer.leafArea = need(grids::kLeafAreaIndexPrefix + number);
        layer.coverage = need(grids::kVegetationCoveragePrefix + number);
    }
    for (int k = 0; k <= layerCount; ++k) {
        Layer& layer = layers[static_cast<std::size_t>(k)];
        const std::string number = std::to_string(k);
        layer.potTranspiration = need(grids::kPotentialTranspirationPrefix + number);
        layer.potInterception = need(grids::kPotentialInterceptionPrefix + number);
        layer.realTranspiration = need(grids::kRealTranspirationPrefix + number);
    }
    // After the snow model the water is what leaves the snow cover; before
    // it (and without a snow model) the precipitation.
    if (GetInterceptionMethod() > 10)
        input = need(grids::kPrecipitation);
    else
        input = (*pool)[NeedOneOf3Grids(grids::kSnowcoverOutflow, grids::kPrecipitation, grids::kNoSuchGrid)].matrix;
}

// Slot 0 is a filler, as land-use positions start at 1. A negative entry sends the step to hMax:
// with LAI 4, an entry of 0.2 gives 0.8 mm, while -1 with an hMax of 0.35 gives 1.4 mm. An entry
// of 0 is a real capacity of zero. Without a land-use table every land use falls back to hMax.
void interzeptionsmodellklasse::TakeCapacities() {
    const int count = landuseTable ? landuseTable[0].GetCode() : 0;
    capacities.assign(static_cast<std::size_t>(count) + 1, -1.0);
    for (int p = 1; p <= count; ++p) capacities[static_cast<std::size_t>(p)] = landuseTable[p].GetIntercepCap();
}

// Active cells start at 0, the others at nodata. Column 0 is allocated too but is no cell, so it
// is set to nodata before IsActive could be asked about it.
Matrix interzeptionsmodellklasse::MakeGrid() {
    Matrix m = matrix(1, nrows, 0, ncols, nrows);
    for (int r = 1; r <= nrows; ++r)
        for (int c = 0; c <= ncols; ++c) m[r][c] = (c >= 1 && IsActive(r, c)) ? 0.0 : nodata;
    return m;
}

// The check must run before the filling loop, which would turn a negative value into 0 and hide
// the wrong file. In an active cell -0.5 is refused, while nodata passes the check and becomes 0,
// as does NaN, because it fails the comparison with 0. Inactive cells are neither checked nor
// filled.
void interzeptionsmodellklasse::ReadStorage(const std::string& fileName, const std::string& name, Matrix m) {
    ReadGrid(fileName, m, 1, false, true, true, true, false, 0.0);
    // A negative storage is no storage: the file is wrong, not empty.
    const auto allColumns = [this](int) { return std::make_pair(1, ncols); };
    const auto negative = [m, this](int r, int c) { return IsActive(r, c) && m[r][c] < 0 && m[r][c] != nodata; };
    const int threads = ThreadsFor(static_cast<double>(nrows) * ncols, kCellsPerCheckThread);
    int row = 0, column = 0;
    if (FirstRefusedCell(1, nrows, ncols, threads, allColumns, negative, row, column))
        gridrange::Refuse(*log, name, m[row][column], row, column, "interception model (" + objectName + ")",
                          "at least 0 (mm)");
    // Nodata where the cell takes water is an empty storage.
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c)
            if (IsActive(r, c) && !(m[r][c] >= 0.0)) m[r][c] = 0.0;
}

// The table works on the array behind table.zones, so the vector must keep its size as long as the
// statistics object lives.
void interzeptionsmodellklasse::AddTable(Table& table, const std::string& title, int k, const Output& output) {
    table.zones.resize(static_cast<std::size_t>(numberOfZones) + 1);
    for (int z = 0; z <= numberOfZones; ++z) {
        const ZoneRecord& from = zoneTable[z];
        // Each table has its own copy of the zone records, with the first two fields at zero, so
        // that the sums of different layers and quantities do not mix.
        table.zones[static_cast<std::size_t>(z)] = ZoneRecord{0, 0, from.value, from.share, from.weightedSum2};
    }
    int error = 0;
    std::string fileName = LayerFileName(output.statisticsName, k);
    table.statistics = std::make_unique<zonalstatistic>(
        error, *log, statisticsList, StatisticsList::kCapacity, relCellArea, nrows, ncols, table.zones.data(),
        numberOfZones, output.statisticsCode, kPrecision, fileName, defaultOutputDirectory, outputListSize, outputList);
    // The table's constructor reports failure through its argument; throwing here leads to the
    // clean-up in the model's constructor.
    if (error != 0) throw ModelError(error);
    table.statistics->WriteHeader(title + std::to_string(k) + "_", objectName, statisticsList,
                                  StatisticsList::kCapacity);
}

void interzeptionsmodellklasse::RegisterGrids() {
    // Three grids per layer in consecutive entries: every one must be free.
    const int first = pool->FirstFreeIndex();
    // Tests the last index needed: 2 vegetation layers with the totals take 9 entries, so a first
    // free index of 40 needs 48 to lie below the capacity.
    if (first + 3 * (layerCount + 1) - 1 >= GridPool::kCapacity) {
        *log << "FATAL: no free grid left" << GridPool::kCapacity << "[end-entry]";
        throw ModelError(kCodePoolFull);
    }
    // Looks up the free entry anew for each grid and returns it, because the layer needs the index
    // to give the entry back later.
    auto add = [&](Matrix m, const std::string& fileName, const std::string& name, int writeCode) {
        const int index = pool->FirstFreeIndex();
        RegisterGrid(index, fileName, m, nullptr, 0, name, writeCode, 1, nrows);
        return index;
    };
    for (int k = 0; k <= layerCount; ++k) {
        Layer& layer = layers[static_cast<std::size_t>(k)];
        const std::string number = std::to_string(k);
        const std::string storageFile = LayerFileName(storageOut.gridName, k);
        // The pointer goes into the layer before anything else can throw, so ReleaseAll finds the
        // grid even if registering or reading fails.
        layer.storage = MakeGrid();
        layer.storageIndex =
            add(layer.storage, storageFile, grids::kInterceptionStoragePrefix + number, storageOut.writeCode);
        // The start storage is read from the same file name under which the storage grid is
        // registered for output, for the totals in slot 0 as well.
        if (readGridFlag == 1) ReadStorage(storageFile, grids::kInterceptionStoragePrefix + number, layer.storage);
        layer.evaporation = MakeGrid();
        layer.evaporationIndex = add(layer.evaporation, LayerFileName(evaporationOut.gridName, k),
                                     grids::kInterceptionEvaporationPrefix + number, evaporationOut.writeCode);
        layer.throughfall = MakeGrid();
        layer.throughfallIndex = add(layer.throughfall, LayerFileName(throughfallOut.gridName, k),
                                     grids::kThroughfallPrefix + number, throughfallOut.writeCode);
        AddTable(layer.evaporationTable, "interception_evaporation_in_mm_layer_", k, evaporationOut);
        AddTable(layer.storageTable, "interception_storage_in_mm_layer_", k, storageOut);
        AddTable(layer.throughfallTable, "throughfall_in_mm_layer_", k, throughfallOut);
    }
}

// Called from BindGrids during construction, where a virtual call reaches this version and not an
// override in a derived class.
int interzeptionsmodellklasse::GetInterceptionMethod() { return flowControlParameter > 0 ? method : 0; }

// A ModelError passes through to the caller, but any other exception ends here and is returned as
// code 103, so callers must look at error as well.
void interzeptionsmodellklasse::InitTracers(int& error, int count, tracer_info* list, StatisticsList* tableList,
                                            int statisticsListSize) {
    error = 0;
    if (flowControlParameter == 0) return;
    try {
        teilmodellklasse::InitTracers(error, count, list, tableList, statisticsListSize);
    } catch (const ModelError&) {
        throw;
    } catch (...) {
        error = 103;
    }
}

void interzeptionsmodellklasse::DeleteTracers() {
    if (flowControlParameter != 0) teilmodellklasse::DeleteTracers();
}

// Works on a half-built model too: the tests for null and for index 0 skip what was never made. A
// second call finds no layers and does nothing.
void interzeptionsmodellklasse::ReleaseAll() {
    for (Layer& layer : layers) {
        for (Table* table : {&layer.evaporationTable, &layer.storageTable, &layer.throughfallTable}) {
            // The statistics object goes before the zone records it was given a pointer to.
            if (table->statistics) table->statistics->FreeMemory();
            table->statistics.reset();
            table->zones.clear();
        }
        auto release = [&](Matrix& m, int& index) {
            if (m) free_matrix(m, 1, nrows, 0, ncols);
            m = nullptr;
            if (index > 0) ReleaseGrid(index);
            index = 0;
        };
        release(layer.storage, layer.storageIndex);
        release(layer.evaporation, layer.evaporationIndex);
        release(layer.throughfall, layer.throughfallIndex);
    }
    layers.clear();
}

void interzeptionsmodellklasse::DeleteModule() {
    // The state must be written while the storages still exist, so this stands before ReleaseAll.
    // A negative flow control parameter writes none.
    if (flowControlParameter >= 1 && initialised) WriteStorageContent();
    storageFileName.clear();
    // A negative flow control parameter runs the model too: its grids go as well.
    if (flowControlParameter != 0) ReleaseAll();
    modelobject::DeleteModule();
}
