// The per-step operations of the interception: the cells (in parallel over
// rows, each cell on its own) with the statistics taken in the same loop,
// the glacier cells and the outputs.
#include <algorithm>
#include <cmath>
#include <utility>

#include "interzep.h"
#include "interzep_layer.h"
#include "keep_writing.h"
#include "thread_count.h"
#include "zonalstatistic.h"

namespace {

// Cells of the step worth one thread (the work per cell is small).
constexpr double kCellsPerThread = threadcount::kStepCellsPerThread;
// From this glacier share on the cell keeps no interception water.
constexpr double kFullGlacier = 0.99999;

}  // namespace

void interzeptionsmodellklasse::RunTimeStep(const ModelDate& date) {
    if (flowControlParameter == 0) return;
    teilmodellklasse::RunTimeStep(date);
    // The zones must be reset before RunCells, because the tables take their values while the
    // cells are computed; StoreStep follows once all cells are in.
    for (Layer& layer : layers)
        for (Table* table : {&layer.evaporationTable, &layer.storageTable, &layer.throughfallTable})
            table->statistics->ResetZones();
    RunCells();
    for (Layer& layer : layers) {
        layer.evaporationTable.statistics->StoreStep(date);
        layer.storageTable.statistics->StoreStep(date);
        layer.throughfallTable.statistics->StoreStep(date);
        HandleGridOutput(layer.throughfallIndex, 1, false);
        HandleGridOutput(layer.evaporationIndex, 1, false);
        HandleGridOutput(layer.storageIndex, 1, false);
    }
}

bool interzeptionsmodellklasse::InRegion(int r, int c) const {
    return IsActive(r, c) && (!regions || regions[r][c] == processNumber);
}

// Shares outside 0 to 1 are clamped, so a negative grid value counts as no glacier and 1.2 as a
// full one. Without a glacier grid the share is 0.
double interzeptionsmodellklasse::GlacierShare(int r, int c) const {
    return glacier ? std::clamp(glacier[r][c], 0.0, 1.0) : 0.0;
}

void interzeptionsmodellklasse::RunCells() {
    const int threads = ThreadsFor(ExtentCells(), kCellsPerThread);
    const CellStep step{interception::LimitOfMethod(method), static_cast<int>(capacities.size()) - 1};
    // Both branches below run this same function for a cell, so switching statistics on changes
    // the walk over the grid but not the formulas of the cell.
    auto compute = [this, &step](int r, int c) { Cell(r, c, step); };
    StatisticsColumns columns = StatisticsOn();
    if (columns.tables.empty()) {
#pragma omp parallel for schedule(runtime) num_threads(threads)
        for (int r = 1; r <= nrows; ++r)
            for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) compute(r, c);
    } else {
        // The tables take each cell right after it is computed.
        if (!statisticsRows.Built())
            statisticsRows.Build(1, nrows, rowExtents, [&](int r, int c) {
                // The zone assignment is built once and then reused in later steps; -1 marks a
                // cell that belongs to no zone.
                if (!InRegion(r, c)) return -1;
                const double code = std::trunc(zoneGrid[r][c]);
                // The range is tested on the double before the cast, so a negative, huge or NaN
                // code gives -1 and is never used as an index. A grid value of 3.7 is truncated to
                // code 3.
                return code >= 0 && code <= largestZoneCode ? zoneIndex[static_cast<int>(code)] : -1;
            });
        const int n = static_cast<int>(columns.tables.size());
        const Matrix* const grid = columns.grids.data();
        if (!glacier) {
            // Without glaciers every cell counts whole (1.0 - 0.0 is 1.0).
            statisticsRows.ComputeAndPass(columns.tables, threads, compute,
                                          [&](int r, int c, ZoneRowSums::Cell& cell) {
                                              for (int i = 0; i < n; ++i) cell.Add(i, grid[i][r][c], 1.0);
                                          });
        } else {
            statisticsRows.ComputeAndPass(columns.tables, threads, compute,
                                          [&](int r, int c, ZoneRowSums::Cell& cell) {
                                              const double g = GlacierShare(r, c);
                                              for (int i = 0; i < n; ++i) {
                                                  // The cell is split by area: with g = 0.25 and a
                                                  // grid value of 4, it adds 4 at weight 0.75 and 0 at
                                                  // weight 0.25, a weighted sum of 3. At g = 1 the
                                                  // grid value is skipped, which matters because Cell
                                                  // returned without computing it.
                                                  if (g < 1.0) cell.Add(i, grid[i][r][c], 1.0 - g);
                                                  if (g > 0.0) cell.Add(i, 0.0, g);
                                              }
                                          });
        }
    }
    // Clearing has to wait until the tables have taken their values, so it runs after both
    // branches.
    if (glacier) ClearGlacierCells();
}

void interzeptionsmodellklasse::Cell(int r, int c, const CellStep& step) {
    if (!InRegion(r, c)) {
        // Cells outside the region get nodata in the fluxes, while their storage is left
        // untouched.
        for (Layer& layer : layers) layer.evaporation[r][c] = layer.throughfall[r][c] = nodata;
        return;
    }
    // A fully glacierized cell catches nothing; the statistics pass clears it.
    if (GlacierShare(r, c) >= 1.0) return;

    const interception::Limit limit = step.limit;
    const int count = step.count;
    Layer& whole = layers[0];
    // Water runs down through the layers: each one receives what the layer before it let through.
    // With an input of 10, a first layer passing 8 and a second passing 7, the cell's throughfall
    // is 7, not 15, whereas evaporation and storage are summed over the layers.
    double water = input[r][c];
    double evaporation = 0;
    double storage = 0;
    for (Layer& layer : Vegetation()) {
        // A reference into the grid, because the layer result is not used to write a storage back;
        // the sum further down reads s after the layer has been computed.
        double& s = layer.storage[r][c];
        const double landuse = layer.landuse[r][c];
        // A layer without land use only hands water on. It reports no evaporation and adds nothing
        // to the cell's sums of evaporation and storage.
        if (landuse <= nodata) {
            water = interception::BareLayer(water, s);
            layer.evaporation[r][c] = 0;
            layer.throughfall[r][c] = water;
            continue;
        }
        const double capacity = interception::CapacityMm(
            interception::CapacityPerLeafAreaMm(landuse, capacities.data(), count), layer.leafArea[r][c], hMax);
        const interception::LayerResult out = interception::Layer(
            water, layer.coverage[r][c], capacity, limit, layer.potInterception[r][c], s, layer.potTranspiration[r][c]);
        // The cell's potential transpiration keeps its soil part (it is the
        // sum of the layers and the soil evaporation).
        whole.potTranspiration[r][c] -= out.transpirationTaken;
        layer.evaporation[r][c] = out.evaporation;
        layer.throughfall[r][c] = out.throughfall;
        evaporation += out.evaporation;
        storage += s;
        water = out.throughfall;
    }
    // The results of the cell as a whole are written after the loop, when every layer has
    // contributed.
    whole.evaporation[r][c] = evaporation;
    whole.storage[r][c] = storage;
    whole.throughfall[r][c] = water;
}

interzeptionsmodellklasse::StatisticsColumns interzeptionsmodellklasse::StatisticsOn() {
    StatisticsColumns on;
    for (Layer& layer : layers)
        for (const auto& [table, grid] : {std::pair<Table*, Matrix>{&layer.evaporationTable, layer.evaporation},
                                          {&layer.storageTable, layer.storage},
                                          {&layer.throughfallTable, layer.throughfall}})
            if (table->statistics->IsOn()) {
                // Tables and grids are pushed in pairs, so index i means the same quantity in both
                // lists; RunCells relies on this. The pointers are borrowed, and the tables keep
                // ownership.
                on.tables.push_back(table->statistics.get());
                on.grids.push_back(grid);
            }
    return on;
}

void interzeptionsmodellklasse::ClearGlacierCells() {
    // A fully glacierized cell keeps no interception water (after the tables
    // have seen what the step gave it).
    const int threads = ThreadsFor(ExtentCells(), kCellsPerThread);
#pragma omp parallel for schedule(static) num_threads(threads)
    // The limit lies slightly below 1, so a share of 0.999995 is still computed by Cell and
    // counted at its small ice-free weight, then set to 0 here. Cells at exactly 1 were skipped by
    // Cell and get their zeros only from this pass.
    for (int r = 1; r <= nrows; ++r)
        for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c)
            if (InRegion(r, c) && GlacierShare(r, c) >= kFullGlacier)
                for (Layer& layer : layers) layer.evaporation[r][c] = layer.storage[r][c] = layer.throughfall[r][c] = 0;
}

void interzeptionsmodellklasse::FlushStatistics() {
    // With the model switched off RunTimeStep stores no steps, so there is nothing to write.
    if (flowControlParameter == 0) return;
    KeepWriting writes;
    for (Layer& layer : layers)
        for (Table* table : {&layer.evaporationTable, &layer.storageTable, &layer.throughfallTable})
            if (table->statistics) writes([&] { table->statistics->WriteBuffer(); });
    writes.Finish();
}
