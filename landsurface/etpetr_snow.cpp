// Snow evaporation: before the snow model the potential transpiration and
// soil evaporation are spent on the solid snow of the cell first, and on the
// snow of its glacierized part separately.
#include <cmath>

#include "diaglog.h"
#include "etp_withdrawal.h"
#include "etpetr.h"
#include "grid_catalogue.h"
#include "thread_count.h"
#include "zonalstatistic.h"

namespace {

// Cells of the step worth one thread (the work per cell is small).
constexpr double kCellsPerThread = threadcount::kStepCellsPerThread;

}  // namespace

int verdunstungsmodellklasse::CheapLoopThreads() const { return ThreadsFor(ExtentCells(), kCellsPerThread); }

// The code is cut to its whole part before the lookup, so 3.7 is looked up as 3. A code of -1 or
// below, one above largestZoneCode or one that is not a number gives -1, the value StatisticsRows
// also hands out for inactive cells.
int verdunstungsmodellklasse::ZonePosition(int r, int c) const {
    const double code = std::trunc(zoneGrid[r][c]);
    // The test is negated so that NaN, which fails both comparisons, is rejected before the cast
    // to int.
    if (!(code >= 0 && code <= largestZoneCode)) return -1;
    return zoneIndex[static_cast<int>(code)];
}

// Built at the first call and then kept, so the zone positions are those of that moment. Because
// the first call changes the shared object, it has to come before a parallel loop, not from inside
// one.
ZoneRowSums& verdunstungsmodellklasse::StatisticsRows() {
    if (!statisticsRows.Built())
        statisticsRows.Build(1, nrows, rowExtents,
                             [&](int r, int c) { return IsActive(r, c) ? ZonePosition(r, c) : -1; });
    return statisticsRows;
}

// Keeps the order of the columns: cells are later added by column number, so column i must meet
// table i.
std::vector<zonalstatistic*> verdunstungsmodellklasse::TablesOf(const std::vector<Column>& columns) {
    std::vector<zonalstatistic*> tables;
    for (const Column& column : columns) tables.push_back(column.table);
    return tables;
}

void verdunstungsmodellklasse::BindGlacierSnowGrids() {
    // Set before the lookup, so that a model without these grids searches for them once and not in
    // every step.
    glacierSnowLookedUp = true;
    if (GetGridIndex(grids::kSnowEvaporationOnGlacier, true) == 0 ||
        GetGridIndex(grids::kTotalSnowOnGlacier, true) == 0)
        return;
    glacierSolidSnow = (*pool)[NeedGrid(grids::kSolidSnowOnGlacier)].matrix;
    glacierSnowEvaporation = (*pool)[NeedGrid(grids::kSnowEvaporationOnGlacier)].matrix;
}

void verdunstungsmodellklasse::SnowEvaporation(const ModelDate& date) {
    if (flowControlParameter == 0 || !solidSnowStorage) return;
    currentDate = date;
    // An interval of 0 or 1 logs every step, and testing it first keeps the remainder from being
    // taken with 0.
    if (messageInterval <= 1 || (static_cast<std::int64_t>(timeOffsetHours) + date.hour) % messageInterval == 0)
        Log() << DateLine("snow_evaporation", date) << "[end-entry]";
    if (!glacierSnowLookedUp) BindGlacierSnowGrids();
    // The zones must be emptied before the first cell is added; StoreSnowStatistics closes the
    // step after the last one.
    tables[static_cast<std::size_t>(snowEvaporationTable)].statistics->ResetZones();

    // The table takes each cell right after it is computed.
    zonalstatistic& table = *tables[static_cast<std::size_t>(snowEvaporationTable)].statistics;
    auto compute = [this](int r, int c) { SnowEvaporationCell(r, c); };
    if (table.IsOn()) {
        const Matrix grid = snowEvaporation.matrix;
        StatisticsRows().ComputeAndPass({&table}, CheapLoopThreads(), compute,
                                        [&](int r, int c, ZoneRowSums::Cell& cell) { cell.Add(0, grid[r][c], 1.0); });
    } else {
#pragma omp parallel for schedule(runtime) num_threads(CheapLoopThreads())
        for (int r = 1; r <= nrows; ++r)
            for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) compute(r, c);
    }
    StoreSnowStatistics(date);
}

void verdunstungsmodellklasse::SnowEvaporationCell(int r, int c) {
    if (!IsActive(r, c)) return;
    const double snow = solidSnowStorage[r][c];
    double& evaporation = potentialEvaporation.matrix[r][c];
    // With such a snow method nothing is taken from the snow here. Snow on the cell just sets its
    // potentials to 0, and the snow evaporation grid is left as it was.
    if (etpwithdrawal::SnowModelEvaporates(snowMethod)) {
        if (snow > 0) {
            for (const Layer& layer : Vegetation()) {
                if (layer.landuse[r][c] > nodata) layer.potTranspiration[r][c] = 0;
            }
            evaporation = 0;
        }
        return;
    }
    double& onCell = snowEvaporation.matrix[r][c];
    onCell = 0;
    if (glacierSnowEvaporation) glacierSnowEvaporation[r][c] = 0;
    const double g = glacier ? etpwithdrawal::GlacierShare(glacier[r][c]) : 0.0;

    // The glacierized part is served before the open part spends the potentials, so it starts from
    // the full demand. Within each part the vegetation layers draw first, in their order, and the
    // soil evaporation last, so a scant store goes to the layers first.
    if (glacierSolidSnow && etpwithdrawal::GlacierPartEvaporates(g, glacierSolidSnow[r][c])) {
        double& store = glacierSolidSnow[r][c];
        double& into = glacierSnowEvaporation[r][c];
        for (const Layer& layer : Vegetation()) {
            if (layer.landuse[r][c] > nodata) etpwithdrawal::ServeCopy(layer.potTranspiration[r][c], store, into);
        }
        etpwithdrawal::ServeCopy(evaporation, store, into);
    }
    if (etpwithdrawal::OpenPartEvaporates(g, snow)) {
        double& store = solidSnowStorage[r][c];
        for (const Layer& layer : Vegetation()) {
            if (layer.landuse[r][c] > nodata) etpwithdrawal::Serve(layer.potTranspiration[r][c], store, onCell);
        }
        etpwithdrawal::Serve(evaporation, store, onCell);
    }
}

void verdunstungsmodellklasse::StoreSnowStatistics(const ModelDate& date) {
    zonalstatistic& table = *tables[static_cast<std::size_t>(snowEvaporationTable)].statistics;
    table.StoreStep(date);
    HandleGridOutput(snowEvaporation.index, 1, false);
}
