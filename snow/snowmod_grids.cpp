// The grids and statistics tables the snow model publishes, the maximum
// deposition and the visiting order of the snow slides.
#include <algorithm>
#include <vector>

#include "diaglog.h"
#include "grid_catalogue.h"
#include "keep_writing.h"
#include "model_error.h"
#include "snowmod.h"
#include "statistics_list.h"
#include "zonalstatistic.h"

// Gives the table zone records of its own, so tables over the same zones do not write into each
// other's. The returned pointer is a plain view; the table belongs to the tables list and ends
// when ReleaseOwned clears that.
zonalstatistic* schneemodellklasse::AddTable(const StatisticsLine& line, const char* title, int decimals,
                                             const ModelContext& context, bool subbasinZones) {
    OwnTable t;
    const ZoneRecord* source = subbasinZones ? subbasinTable.data() : zoneTable;
    const int count = subbasinZones ? subbasins : numberOfZones;
    t.zones.assign(static_cast<std::size_t>(count) + 1, ZoneRecord{});
    // Runs from 0 to count inclusive, so record 0 is copied too. Value and share are taken over;
    // the other fields stay at their defaults.
    for (int z = 0; z <= count; ++z) {
        t.zones[static_cast<std::size_t>(z)].value = source[z].value;
        t.zones[static_cast<std::size_t>(z)].share = source[z].share;
    }
    int error = 0;
    std::string fileName = line.name;
    t.table = std::make_unique<zonalstatistic>(error, *log, context.statisticsList, StatisticsList::kCapacity,
                                               relCellArea, nrows, ncols, t.zones.data(), count, line.code, decimals,
                                               fileName, defaultOutputDirectory, outputListSize, outputList);
    // The constructor reports failure through its first argument. It is turned into an exception
    // before the header is written or the table is added to the list.
    if (error != 0) throw ModelError(error);
    t.table->WriteHeader(title, objectName, context.statisticsList, StatisticsList::kCapacity);
    // Moved, not copied: the table was given the address of these zone records, and a copy would
    // lie elsewhere.
    tables.push_back(std::move(t));
    return tables.back().table.get();
}

// Needs p.method and the statistics names, hence its place after ReadSnowSection. Tables that
// belong to energy balance or slide methods are not made for other methods, and their pointers in
// tab stay unset.
void schneemodellklasse::CreateSnowTables(const ModelContext& context) {
    tab.outflow = AddTable(outflowStats, "snow_melt_(effective_outflow_from_snow_cover)___", 4, context, false);
    tab.meltOnly = AddTable(meltOnlyStats, "snow_melt_only(effective_outflow_from_snow_cover)___", 4, context, false);
    tab.storage = AddTable(storageStats, "snow_storage_in_mm___", 3, context, false);
    tab.snowDays = AddTable(snowDaysStats, "snow_days____", 3, context, false);
    tab.snowAge = AddTable(snowAgeStats, "snow_age____", 3, context, false);
    tab.snow = AddTable(snowStats, "p_snow____", 3, context, false);
    tab.rain = AddTable(rainStats, "p_rain____", 3, context, false);
    tab.albedo = AddTable(albedoStats, "albedo____", 3, context, false);
    if (IsEnergyBalanceMethod(p.method)) {
        tab.snowTemp = AddTable(snowTempStats, "snowtemp____", 3, context, false);
        tab.surfTemp = AddTable(surfTempStats, "surftemp____", 3, context, false);
    }
    if (IsSlideMethod(p.method)) {
        tab.inputMass = AddTable(inputMassStats, "input_mass____", 3, context, false);
        tab.mobileMass = AddTable(mobileMassStats, "mobile_mass____", 3, context, false);
        tab.deposition = AddTable(depositionStats, "deposition____", 3, context, false);
    }
}

int schneemodellklasse::FreeEntry() {
    const int index = pool->FirstFreeIndex();
    // An index at the capacity means that the search found no free entry.
    if (index >= GridPool::kCapacity) {
        *log << "FATAL: no free grid left. Please contact the author to set the number of available grids to a "
                "larger number "
             << GridPool::kCapacity << "[end-entry]";
        throw ModelError(12);
    }
    return index;
}

void schneemodellklasse::Register(const std::string& internalName, const std::string& fileName, Matrix m, int code) {
    const int index = FreeEntry();
    RegisterGrid(index, fileName, m, nullptr, 1, internalName, code, 1, nrows);
    // Noted after RegisterGrid has returned, so ReleaseOwned does not try to release an entry that
    // was never filled.
    registered.push_back(index);
}

// The store owns the memory and the pool gets a handle to it. Without a zone grid of the caller's
// the model's own is used; the firn and ice melt grids pass the subbasin grid instead.
Matrix schneemodellklasse::Publish(const std::string& internalName, const GridLine& line, GridStore::Init init,
                                   Matrix zones) {
    if (!zones) zones = zoneGrid;
    Matrix m = store.Make(nrows, ncols, nodata);
    // Cells inside the zones start at 0 and those outside keep nodata. Without this step the whole
    // grid stays nodata.
    if (init == GridStore::Init::Zones)
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c)
                if (zones[r][c] != nodata) m[r][c] = 0;
    Register(internalName, line.name, m, line.code);
    return m;
}

// One table drives all state grids, so a new state needs just one more row. The temperature flag
// limits a row to the energy balance methods and also selects its starting value.
void schneemodellklasse::SetUpStateGrids() {
    struct State {
        const char* name;
        const GridLine* line;
        Matrix* target;
        bool temperature;
    };
    const bool eb = IsEnergyBalanceMethod(p.method);
    const State states[] = {{grids::kSnowStorageSolid, &solidGrid, &out.solid, false},
                            {grids::kSnowStorageLiquid, &liquidGrid, &out.liquid, false},
                            {grids::kSnowStorageTotal, &totalGrid, &out.total, false},
                            {grids::kSnowDays, &snowDaysGrid, &out.snowDays, false},
                            {grids::kSnowAge, &snowAgeGrid, &out.snowAge, false},
                            {grids::kSnowTemperature, &snowTempGrid, &out.snowTemp, true},
                            {grids::kSnowSurfaceTemperature, &surfTempGrid, &out.surfTemp, true}};
    for (const State& s : states) {
        if (s.temperature && !eb) continue;
        Matrix m = nullptr;
        if (p.readGrids == 1) {
            m = store.Make(nrows, ncols, nodata);
            // The file is read under the same name with which the grid is registered in the next
            // line, so one control file entry serves for both.
            ReadGrid(s.line->name, m, 1, false, true, true, true, false, s.temperature ? 273.16 : 0.0);
            Register(s.name, s.line->name, m, s.line->code);
        } else {
            // On a cold start storages and ages begin at 0. Temperatures begin as nodata, since 0
            // could be mistaken for a temperature.
            m = Publish(s.name, *s.line, s.temperature ? GridStore::Init::Nodata : GridStore::Init::Zones);
        }
        *s.target = m;
    }
    // Taken after the loop, when out.solid is set. This is the handle that GetSolidSnowStorageGrid
    // returns.
    solidSnowStorage = out.solid;
}

// Must follow BindInputs, which sets in.slope for the slide methods.
void schneemodellklasse::SetUpSlideGrids() {
    if (const int index = GetGridIndex(grids::kMaxDeposition, false)) {
        out.maxDeposition = (*pool)[index].matrix;
        // A given grid is watched itself; otherwise the slope grid is watched, from which the
        // model's own maximum is computed. SetUpSlideGrids sets up one of the two watches, never
        // both.
        maxDepositionRenewals = RenewalWatch(*pool, index);
        ClampGivenMaxDeposition();
    } else {
        out.maxDeposition = store.Make(nrows, ncols, nodata);
        slopeRenewals = RenewalWatch(*pool, GetGridIndex(grids::kSlopeAngle, false));
        ComputeMaxDeposition(out.maxDeposition);
        Register(grids::kMaxDeposition, "", out.maxDeposition, 0);
    }
    out.orderRow = store.Make(nrows, ncols, nodata);
    out.orderCol = store.Make(nrows, ncols, nodata);
    ComputeElevationOrder(out.orderRow, out.orderCol);
    Register(grids::kElevationOrderRow, "", out.orderRow, 0);
    Register(grids::kElevationOrderColumn, "", out.orderCol, 0);
    out.inputMass = Publish(grids::kInputMass, inputMassGrid, GridStore::Init::Zones);
    out.mobileMass = Publish(grids::kMobileMass, mobileMassGrid, GridStore::Init::Zones);
    out.deposition = Publish(grids::kDeposition, depositionGrid, GridStore::Init::Zones);
}

// The maximum falls linearly from the factor on flat ground to 0 at the slope limit. With a factor
// of 100 and a limit of 60, a slope of 15 gives 100 * (1 - 0.25) = 75. Cells outside the zones are
// not written.
void schneemodellklasse::ComputeMaxDeposition(Matrix target) const {
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c) {
            if (zoneGrid[r][c] == nodata) continue;
            const double slope = in.slope[r][c];
            // Slopes at or beyond the limit hold no deposit (this also covers
            // a limit of 0); an unknown slope holds none either.
            if (slope == nodata || slope >= p.maxDepositionSlope) {
                target[r][c] = 0;
                continue;
            }
            // A NaN slope passes the test above and ends as 0 here, because std::max returns its
            // first argument when the comparison fails.
            target[r][c] = std::max(0.0, p.maxDepositionFactor * (1 - slope / p.maxDepositionSlope));
        }
}

// Works directly on the grid in the pool, so other users of it see the change. Nodata is left out
// of the test, as a negative marker would otherwise turn into a maximum of 0.
void schneemodellklasse::ClampGivenMaxDeposition() {
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c)
            if (out.maxDeposition[r][c] != nodata && out.maxDeposition[r][c] < 0) out.maxDeposition[r][c] = 0;
}

// Repeats after a renewal what SetUpSlideGrids did once at the start: new values may again contain
// negative maxima, and a new slope makes the computed maximum outdated.
void schneemodellklasse::FollowRenewedSlideGrids() {
    if (maxDepositionRenewals.Renewed(*pool)) ClampGivenMaxDeposition();
    if (slopeRenewals.Renewed(*pool)) ComputeMaxDeposition(out.maxDeposition);
}

// The two grids form a list in row-major order: the n-th zone cell holds the row and column of the
// n-th highest cell. Elevations 100, 300, 200 make the first cell point to the second, the second
// to the third and the third to the first.
void schneemodellklasse::ComputeElevationOrder(Matrix rowOrder, Matrix colOrder) const {
    struct Cell {
        int row, col;
        double elevation;
    };
    std::vector<Cell> cells;
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c)
            if (zoneGrid[r][c] != nodata) cells.push_back({r, c, in.elevation[r][c]});
    // The sort has to be stable: std::sort would leave the order of equally high cells open, and
    // with it the order of the slides.
    std::stable_sort(cells.begin(), cells.end(),
                     [](const Cell& a, const Cell& b) { return a.elevation < b.elevation; });
    // Read backwards: the highest first, and among equal elevations the one
    // later in row-major order.
    std::size_t k = 0;
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c)
            if (zoneGrid[r][c] != nodata) {
                // The loop uses the same zone test as the one that collected the cells, so k runs
                // through the list exactly once and the index ends at 0.
                const Cell& cell = cells[cells.size() - 1 - k++];
                rowOrder[r][c] = cell.row;
                colOrder[r][c] = cell.col;
            }
}

// Finds just grids that this model registered itself. A null matrix or a foreign grid gives 0, the
// value that also stands for "not there" in GetGridIndex.
int schneemodellklasse::EntryOf(Matrix m) const {
    if (!m) return 0;
    for (const int index : registered)
        if ((*pool)[index].matrix == m) return index;
    return 0;
}

void schneemodellklasse::FlushStatistics() {
    if (flowControlParameter == 0) return;
    KeepWriting writes;
    for (OwnTable& t : tables)
        if (t.table) writes([&] { t.table->WriteBuffer(); });
    // Stays outside the loop, so that it follows the writes of all tables.
    writes.Finish();
}
