// Real evapotranspiration after the soil model: what interception and snow
// left of the potential transpiration of each layer and the potential soil
// evaporation is taken from the soil storage, reduced when the soil is dry,
// or from ponded water on lakes; the cell's total adds the interception and
// snow evaporation.
#include <algorithm>

#include <omp.h>

#include "diaglog.h"
#include "etp_withdrawal.h"
#include "etpetr.h"
#include "grid_catalogue.h"
#include "zonalstatistic.h"

void verdunstungsmodellklasse::RunRealEvapotranspiration(const ModelDate& date) {
    if (flowControlParameter == 0) return;
    SumRealEvapotranspiration(date);
}

void verdunstungsmodellklasse::SumRealEvapotranspiration(const ModelDate& date) {
    currentDate = date;
    if (!soilStorage) BindSoilGrids();
    if (!omp_in_parallel() &&
        (messageInterval <= 1 || (static_cast<std::int64_t>(timeOffsetHours) + date.hour) % messageInterval == 0))
        Log() << DateLine("real evapotranspir.", date) << "[end-entry]";
    if (!interceptionEvaporation)
        if (const int index = GetGridIndex(grids::kInterceptionEvaporation0, true))
            interceptionEvaporation = (*pool)[index].matrix;
    for (const Layer& layer : layers)
        tables[static_cast<std::size_t>(layer.realTranspirationTable)].statistics->ResetZones();
    tables[static_cast<std::size_t>(realEvaporationTable)].statistics->ResetZones();

    // The tables take each cell right after it is computed.
    const std::vector<Column> columns = RealStatisticsColumns();
    const RealStep step{Vegetation(), lakeFlowControl == 1 && lakeCodes && pondStorage, interceptionEvaporation};
    auto compute = [this, &step](int r, int c) { RealEvapotranspirationCell(r, c, step); };
    if (columns.empty()) {
#pragma omp parallel for schedule(runtime) num_threads(CheapLoopThreads())
        for (int r = 1; r <= nrows; ++r)
            for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) compute(r, c);
    } else {
        const int n = static_cast<int>(columns.size());
        const Column* const on = columns.data();
        // A layer without land use counts as 0 over the whole cell.
        auto open = [&](int i, int r, int c) {
            const Column& column = on[i];
            return !column.landuse || column.landuse[r][c] > nodata;
        };
        auto add = [&](int r, int c, ZoneRowSums::Cell& cell) {
            const double value = glacier ? glacier[r][c] : 0.0;
            if (value >= 1.0) return;
            const double g = std::max(0.0, value);
            for (int i = 0; i < n; ++i) {
                if (!open(i, r, c)) {
                    cell.Add(i, 0.0, 1.0);
                    continue;
                }
                cell.Add(i, on[i].grid[r][c], 1.0 - g);
                if (g > 0) cell.Add(i, 0.0, g);
            }
        };
        StatisticsRows().ComputeAndPass(TablesOf(columns), CheapLoopThreads(), compute, add);
    }
    StoreRealStatistics(date);
}

void verdunstungsmodellklasse::RealEvapotranspirationCell(int r, int c, const RealStep& step) {
    if (!IsActive(r, c)) {
        for (const Layer& layer : layers) layer.realTranspiration[r][c] = nodata;
        return;
    }
    // A glacier cell loses its water by the snow and glacier model.
    if (glacier && glacier[r][c] >= 1.0) return;

    const double nfk = availableSoilMoisture[r][c];
    // Without available soil moisture there is nothing to take from the soil.
    const bool soil = nfk > 0;
    const bool lake = step.lakes && lakeCodes[r][c] != nodata;
    double& sb = soilStorage[r][c];
    double noPond = 0;
    double& pond = lake ? pondStorage[r][c] : noPond;
    const double moisture = etpwithdrawal::ReducingMoisture(sb, nfk);
    // A lake cell ponded at the start of the step evaporates from the pond,
    // not from its soil.
    const bool ponded = etpwithdrawal::Ponded(lake, pond);

    double total = 0;
    for (const Layer& layer : step.vegetation) {
        double& transpiration = layer.realTranspiration[r][c];
        if (!(layer.landuse[r][c] > nodata)) {
            transpiration = 0;
            continue;
        }
        transpiration +=
            etpwithdrawal::LayerTranspirationMm(layer.potTranspiration[r][c], lake, soil, moisture, nfk, sb, pond);
        total += transpiration;
    }

    // The soil evaporates once per cell, whatever the number of layers.
    double& evaporation = realEvaporation.matrix[r][c];
    evaporation =
        etpwithdrawal::SoilEvaporationMm(evaporation, potentialEvaporation.matrix[r][c], ponded, soil, nfk, sb);
    layers[0].realTranspiration[r][c] =
        step.interception
            ? etpwithdrawal::CellTotalMm(total, snowEvaporation.matrix[r][c], evaporation, step.interception[r][c])
            : etpwithdrawal::CellTotalMm(total, snowEvaporation.matrix[r][c], evaporation);
}

std::vector<verdunstungsmodellklasse::Column> verdunstungsmodellklasse::RealStatisticsColumns() {
    std::vector<Column> columns;
    for (int k = 0; k <= layerCount; ++k) {
        const Layer& layer = layers[static_cast<std::size_t>(k)];
        zonalstatistic* table = tables[static_cast<std::size_t>(layer.realTranspirationTable)].statistics.get();
        if (table->IsOn()) columns.push_back({table, layer.realTranspiration, k == 0 ? nullptr : layer.landuse});
    }
    zonalstatistic* evaporationStats = tables[static_cast<std::size_t>(realEvaporationTable)].statistics.get();
    if (evaporationStats->IsOn()) columns.push_back({evaporationStats, realEvaporation.matrix, nullptr});
    return columns;
}

void verdunstungsmodellklasse::StoreRealStatistics(const ModelDate& date) {
    for (const Layer& layer : layers) {
        tables[static_cast<std::size_t>(layer.realTranspirationTable)].statistics->StoreStep(date);
        HandleGridOutput(layer.realTranspirationIndex, 1, false);
    }
    tables[static_cast<std::size_t>(realEvaporationTable)].statistics->StoreStep(date);
    HandleGridOutput(realEvaporation.index, 1, false);
}
