// The grids of the evapotranspiration: inputs found in the pool, results and
// statistics tables registered, and their release.
#include <string>

#include "diaglog.h"
#include "etpetr.h"
#include "grid_catalogue.h"
#include "keep_writing.h"
#include "layer_file_name.h"
#include "model_error.h"
#include "statistics_list.h"
#include "zonalstatistic.h"

namespace {

// Thrown when a method lacks its radiation or sunshine input, or its humidity input.
constexpr int kCodeInputs = 46;
constexpr int kCodePoolFull = 12;
constexpr const char* kDashLine = "--------------------------------------------------------------------------------\n";

// The text goes into the title of the potential transpiration tables, as in
// "pot_transpiration1(HAMON)_". Method 4 is served by the default branch.
const char* MethodTitle(int method) {
    switch (method) {
        case 1:
            return "(Penman/Monteith)_";
        case 2:
            return "(HAMON)_";
        case 3:
            return "(WENDLING)_";
        default:
            return "(HAUDE)_";
    }
}

}  // namespace

// An absent grid gives null instead of an error, which lets FindInputs probe for optional inputs.
// Only positions above 0 count as found.
Matrix verdunstungsmodellklasse::Find(const std::string& name) {
    const int index = GetGridIndex(name, true);
    return index > 0 ? (*pool)[index].matrix : nullptr;
}

// Only records which inputs exist; the matrices themselves are bound by BindRequiredGrids, which
// reads these flags and therefore has to run afterwards.
void verdunstungsmodellklasse::FindInputs() {
    if (method == 1) {
        hasAirPressure = Find(grids::kAirPressure) != nullptr;
        hasHumidity = Find(grids::kAirHumidity) != nullptr;
        hasVapourPressure = Find(grids::kVapourPressure) != nullptr;
    } else if (method == 4) {
        hasHumidity = Find(grids::kAirHumidity14) != nullptr;
        hasVapourPressure = Find(grids::kVapourPressure14) != nullptr;
    }
    if (method == 1 || method == 3) {
        // Net radiation has precedence: when it is in the pool, global radiation is not even
        // looked for. hasNetRadiation remembers the choice, so that BindRequiredGrids binds the
        // same one of the two grids.
        if (Find(grids::kNetRadiation)) {
            hasRadiation = true;
            hasNetRadiation = true;
        } else {
            hasRadiation = Find(grids::kGlobalRadiation) != nullptr;
        }
        hasSunshine = Find(grids::kSunshineDuration) != nullptr;
    }
    // Radiation and sunshine duration can stand in for each other, so the run stops only when both
    // are absent. HAMON and HAUDE use neither and are exempt.
    if (method != 2 && method != 4 && !hasRadiation && !hasSunshine) {
        *log << "FATAL: --------------------------- ERROR ----------------------------------------\n"
                "Evapotranspiration requires at least one of the following entities\n"
                "erlative sunshine duration (SSD, in 1/1)  or global radiation  (RG, in Wh/m^2).\n"
                "or net radiation (RN, in Wh/m^2) (either RG or RN!)\n"
             << kDashLine << "[end-entry]";
        throw ModelError(kCodeInputs);
    }
    if ((method == 1 || method == 4) && !hasHumidity && !hasVapourPressure) {
        *log << "FATAL: ---------------------------- ERROR ---------------------------------------\n"
                "Evapotranspiration requires at least one of the following entities\n"
                "vapor pressure (e, in mbar) or relative air humidity (RLF, in 1/1).\n"
             << kDashLine << "[end-entry]";
        throw ModelError(kCodeInputs);
    }
}

// Expects layers to hold its slots 0..layerCount already, since it fills them without resizing.
// The matrices bound here are borrowed from the pool: OwnGrids does not list them, so DeleteModule
// leaves them alone.
void verdunstungsmodellklasse::BindRequiredGrids() {
    auto need = [&](const std::string& name) { return (*pool)[NeedGrid(name)].matrix; };
    if (method == 4) {
        temperature = need(grids::kTemperature14);
    } else {
        const std::string corrected = grids::kCorrectedTemperature;
        const std::string plain = grids::kTemperature;
        // The corrected temperature is named first and the plain one second; one of the two is
        // enough.
        temperature = (*pool)[NeedFirstOf({&corrected, &plain}, corrected + " or " + plain)].matrix;
    }
    elevation = need(grids::kElevationModel);
    // With a single layer the land use of slot 0 stays null, so code that reads it must consider
    // layerCount first.
    if (layerCount > 1) layers[0].landuse = need(grids::kLanduse);
    // The view counts from 1 like the grid names, so vegetation[n] is layers[n] and slot 0, the
    // cell as a whole, is left out.
    const OneBased<Layer> vegetation = Vegetation();
    for (int n = 1; n <= layerCount; ++n) vegetation[n].landuse = need(grids::kLandusePrefix + std::to_string(n));
    if (method == 1) {
        wind = need(grids::kWindSpeed);
        for (int n = 1; n <= layerCount; ++n) {
            Layer& layer = vegetation[n];
            const std::string number = std::to_string(n);
            layer.leafArea = need(grids::kLeafAreaIndexPrefix + number);
            layer.rootDepth = need(grids::kRootDepthPrefix + number);
            layer.coverage = need(grids::kVegetationCoveragePrefix + number);
            layer.canopyResistance = need(grids::kCanopyResistancePrefix + number);
            layer.interceptionResistance = need(grids::kInterceptionResistancePrefix + number);
            layer.roughness = need(grids::kRoughnessLengthPrefix + number);
        }
        evaporationResistance = need(grids::kEvaporationResistance);
    }
    if (method == 1 || method == 3) albedo = need(grids::kAlbedo);
    // Only Penman-Monteith with steps above 720 minutes (12 hours) needs a night temperature of
    // its own. Otherwise this is the same matrix as temperature, not a copy, so a write through
    // one name would show in the other.
    nightTemperatureSource = (method == 1 && timeStep > 720.0) ? need(grids::kNightTemperature) : temperature;
    if (hasRadiation) radiationGrid = need(hasNetRadiation ? grids::kNetRadiation : grids::kGlobalRadiation);
    if (hasSunshine) sunshineGrid = need(grids::kSunshineDuration);
    if (hasVapourPressure) vapourPressure = need(method == 4 ? grids::kVapourPressure14 : grids::kVapourPressure);
    if (hasHumidity) humidity = need(method == 4 ? grids::kAirHumidity14 : grids::kAirHumidity);
    if (hasAirPressure) airPressure = need(grids::kAirPressure);
}

// The rows run from 1 and the columns from 0, and free_matrix in DeleteModule has to be given the
// same bounds. The loop fills columns 1..ncols only. Cells outside the active area get nodata, so
// they can be told from active cells whose value is 0. The caller owns the result and must keep it
// in a field that OwnGrids lists, or it is never freed.
Matrix verdunstungsmodellklasse::NewGrid() {
    Matrix m = matrix(1, nrows, 0, ncols, nrows);
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c) m[r][c] = IsActive(r, c) ? 0.0 : nodata;
    return m;
}

// Enters a matrix at the first free position of the pool. The caller keeps the returned position,
// because DeleteModule needs it to give the record back.
int verdunstungsmodellklasse::RegisterOwn(const std::string& fileName, Matrix m, const std::string& internalName,
                                          int writeCode) {
    const int index = pool->FirstFreeIndex();
    RegisterGrid(index, fileName, m, nullptr, 0, internalName, writeCode, 1, nrows);
    return index;
}

// Gives each table its own copy of the zone records, so that tables do not add into each other's
// sums. The copy has numberOfZones + 1 entries, slot 0 included.
int verdunstungsmodellklasse::AddTable(const std::string& title, std::string fileName, int code, int precision) {
    Table table;
    table.zones.resize(static_cast<std::size_t>(numberOfZones) + 1);
    for (int z = 0; z <= numberOfZones; ++z) {
        const ZoneRecord& from = zoneTable[z];
        // The first two fields start at 0 for this table, while value, share and weightedSum2 are
        // taken over from the model's zone table.
        table.zones[static_cast<std::size_t>(z)] = ZoneRecord{0, 0, from.value, from.share, from.weightedSum2};
    }
    int error = 0;
    // The statistics object gets a raw pointer to the zones' buffer. That buffer stays where it is
    // when the Table is moved into tables or when tables grows, as moving a vector hands over its
    // storage. Resizing zones later would break the pointer.
    table.statistics = std::make_unique<zonalstatistic>(
        error, *log, statisticsList, StatisticsList::kCapacity, relCellArea, nrows, ncols, table.zones.data(),
        numberOfZones, code, precision, fileName, defaultOutputDirectory, outputListSize, outputList);
    // The constructor reports failure through error. Throwing here, before push_back, keeps a
    // failed table out of tables.
    if (error != 0) throw ModelError(error);
    table.statistics->WriteHeader(title, objectName, statisticsList, StatisticsList::kCapacity);
    tables.push_back(std::move(table));
    // A position is returned rather than a pointer, because later push_backs may move the Table
    // objects. The fields that hold it start at -1, meaning no table.
    return static_cast<int>(tables.size()) - 1;
}

// Creates the result grids and their tables, first three of each per slot 0..layerCount, then
// those of the whole cell. Each matrix goes into its field before it is registered, so OwnGrids
// can reach it for release even if a later step throws.
void verdunstungsmodellklasse::RegisterGrids() {
    // Called before the matrix is allocated, so a full pool stops the set-up without leaving a
    // grid that has no pool record. A first free position at or beyond kCapacity means full.
    auto poolFull = [&](const char* text, const char* tail) {
        if (pool->FirstFreeIndex() < GridPool::kCapacity) return;
        *log << text << GridPool::kCapacity << tail << "[end-entry]";
        throw ModelError(kCodePoolFull);
    };
    for (int k = 0; k <= layerCount; ++k) {
        Layer& layer = layers[static_cast<std::size_t>(k)];
        const std::string number = std::to_string(k);
        poolFull("FATAL: no free grid left", "");
        layer.potTranspiration = NewGrid();
        layer.potTranspirationIndex = RegisterOwn(LayerFileName(etp.gridName, k), layer.potTranspiration,
                                                  grids::kPotentialTranspirationPrefix + number, etp.writeCode);
        layer.potTranspirationTable = AddTable("pot_transpiration" + number + MethodTitle(method),
                                               LayerFileName(etp.statisticsName, k), etp.statisticsCode, 5);
        poolFull("FATAL: no free grid left of ", "!\n");
        layer.realTranspiration = NewGrid();
        layer.realTranspirationIndex = RegisterOwn(LayerFileName(etr.gridName, k), layer.realTranspiration,
                                                   grids::kRealTranspirationPrefix + number, etr.writeCode);
        // Slot 0 carries the cell's total evapotranspiration, so its table gets a title of its own
        // instead of a layer number.
        layer.realTranspirationTable =
            AddTable(k == 0 ? std::string("total_Evapotranspiration_as_sum_of_ETR1..n_EI1..n_EVAR_and_EVRS_")
                            : "real_transpiration" + number,
                     LayerFileName(etr.statisticsName, k), etr.statisticsCode, 5);
        poolFull("FATAL: no free ghrid left of ", "!\n");
        layer.potInterception = NewGrid();
        layer.potInterceptionIndex = RegisterOwn(LayerFileName(eip.gridName, k), layer.potInterception,
                                                 grids::kPotentialInterceptionPrefix + number, eip.writeCode);
        layer.potInterceptionTable = AddTable("potential_InterceptionEvap" + number,
                                              LayerFileName(eip.statisticsName, k), eip.statisticsCode, 5);
    }
    auto own = [&](OwnGrid& grid, const std::string& fileName, const std::string& name, int code) {
        grid.matrix = NewGrid();
        grid.index = RegisterOwn(fileName, grid.matrix, name, code);
    };
    own(potentialEvaporation, evap.gridName, grids::kPotentialEvaporation, evap.writeCode);
    own(realEvaporation, evar.gridName, grids::kRealEvaporation, evar.writeCode);
    own(snowEvaporation, snowEvap.gridName, grids::kSnowEvaporation, snowEvap.writeCode);
    // This grid and the next two get a fixed write code of 0 instead of one from their Output.
    // sunshineMean has no Output at all and therefore no statistics table either.
    own(correctedRadiation, rgex.gridName, grids::kCorrectedRadiation, 0);
    own(cloudiness, cloud.gridName, grids::kCloudiness, 0);
    own(sunshineMean, "SSDTemp", grids::kSunshineMean, 0);
    evaporationTable = AddTable("potential_evaporation", evap.statisticsName, evap.statisticsCode, 5);
    realEvaporationTable = AddTable("real_evaporation", evar.statisticsName, evar.statisticsCode, 5);
    snowEvaporationTable = AddTable("snow_evaporation", snowEvap.statisticsName, snowEvap.statisticsCode, 5);
    radiationTable = AddTable("Global_Radiation_corrected_by_Exposition_", rgex.statisticsName, rgex.statisticsCode, 2);
    cloudinessTable = AddTable("cloudiness", cloud.statisticsName, cloud.statisticsCode, 2);

    // Penman-Monteith over steps above 12 hours splits the temperature into
    // a raised day and a lowered night value of its own each step.
    if (method == 1 && timeStep > 720.0) {
        // These two are working grids without a pool record, so other models cannot find them by
        // name. In all other cases they stay null.
        dayTemperature = NewGrid();
        nightTemperature = NewGrid();
    }
}

// Does nothing once DeleteModule has cleared tables.
void verdunstungsmodellklasse::FlushStatistics() {
    KeepWriting writes;
    for (Table& table : tables)
        if (table.statistics) writes([&] { table.statistics->WriteBuffer(); });
    writes.Finish();
}

// The flow control parameter decides what happens: above 0 the state is written (if initialised)
// and the grids are released, below 0 they are only released, and at 0 neither is done. Writing
// comes first, while the file name and the grids still exist.
void verdunstungsmodellklasse::DeleteModule() {
    if (flowControlParameter >= 1 && initialised) WriteStorageContent();
    storageFileName.clear();
    // A negative flow control parameter runs the model too: its grids go as well.
    if (flowControlParameter != 0) {
        // FreeMemory runs on each table before clear destroys the objects. Within a Table the
        // statistics go before the zones they were given, as members are destroyed in reverse
        // order of declaration.
        for (Table& table : tables)
            if (table.statistics) table.statistics->FreeMemory();
        tables.clear();
        // The pairs are copies, but they hold pointers to the model's fields, so the assignments
        // below reset the fields themselves. With the matrix null and the position 0, a second
        // call finds nothing left to release.
        for (auto [m, index] : OwnGrids()) {
            if (*m) free_matrix(*m, 1, nrows, 0, ncols);
            *m = nullptr;
            // A null index marks a grid without a pool record, such as dayTemperature; only its
            // matrix is freed.
            if (index && *index > 0) ReleaseGrid(*index);
            if (index) *index = 0;
        }
    }
    modelobject::DeleteModule();
}

// The single list of what the model must free: a new grid made with NewGrid has to be added here.
// For two layers it has 3 · 3 + 6 + 2 = 17 entries, some of which may point to a null matrix. The
// pointers lead into layers, so they are valid only until that vector is resized.
std::vector<std::pair<Matrix*, int*>> verdunstungsmodellklasse::OwnGrids() {
    std::vector<std::pair<Matrix*, int*>> grids;
    for (Layer& layer : layers) {
        grids.emplace_back(&layer.potTranspiration, &layer.potTranspirationIndex);
        grids.emplace_back(&layer.realTranspiration, &layer.realTranspirationIndex);
        grids.emplace_back(&layer.potInterception, &layer.potInterceptionIndex);
    }
    for (OwnGrid* grid :
         {&potentialEvaporation, &realEvaporation, &snowEvaporation, &correctedRadiation, &cloudiness, &sunshineMean})
        grids.emplace_back(&grid->matrix, &grid->index);
    grids.emplace_back(&dayTemperature, nullptr);
    grids.emplace_back(&nightTemperature, nullptr);
    return grids;
}
