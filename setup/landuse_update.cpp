// The per-step update of the land-use parameter grids: the temperature of
// the dynamic phenology every step, and at each end of a day the phenology,
// the parameters of the day, the root zone of the soil state and the
// bookkeeping of the balance vegetation period.
#include <cmath>
#include <memory>

#include "defltuzr.h"
#include "diaglog.h"
#include "grid_catalogue.h"
#include "landuse_day_memo.h"
#include "landuse_mask.h"
#include "landuse_rules.h"

namespace {

using namespace landuse_mask;

}  // namespace

void defaultini::UpdateLanduseParameters(const ModelDate& date, int timeStep, Matrix soilStorageOld,
                                         Matrix saturatedSoilPartition, Matrix inactiveFieldCapacity,
                                         Matrix inactiveSoilMoisture) {
    if (!landuseTable || !pool) return;
    const bool grids = landuseGridsMade_;
    const bool phenology = grids && lu_.phenology;
    if (phenology) BindPhenologyTemperature();
    const bool endOfDay = static_cast<std::int64_t>(timeOffsetHours) + date.hour == 24;
    if (!endOfDay) {
        if (phenology) AddStepTemperature(timeStep);
        if (grids) CountVegetationDuration();
        return;
    }
    *log << "INFO: "
         << "   actual parameters"
         << " " << date.day << "." << date.month << "." << date.year << " " << date.hour << ". h"
         << "[end-entry]";
    const int dayOfYear = landuseTable[0].DayOfYear(date.day, date.month, date.year);
    const bool soil = soilStorageOld && saturatedSoilPartition && inactiveFieldCapacity && inactiveSoilMoisture;
    if (grids)
        EndLanduseDay(date, timeStep, phenology,
                      soil ? LanduseSoilGrids{soilStorageOld, saturatedSoilPartition, inactiveFieldCapacity,
                                              inactiveSoilMoisture}
                           : LanduseSoilGrids{});
    RaiseVegetationRequests(dayOfYear);
}

void defaultini::RaiseVegetationRequests(int dayOfYear) {
    const bool reset = dayOfYear == landuseTable[0].GetJDVegetationResetForBalance();
    const bool write = dayOfYear == landuseTable[0].GetJDVegetationWriteForBalance();
    if (!reset && !write) return;
    for (int i = 1; i < GridPool::kCapacity && (*pool)[i].hasInternalName; ++i) {
        if (reset) (*pool)[i].vegetationResetFlag = 1;
        if (write) (*pool)[i].vegetationWriteFlag = 1;
    }
}

namespace {

// One row of a layer: nodata outside the zones, one more step inside the
// vegetation period. Without branches, so that the loop runs in vectors.
void CountRow(const double* __restrict zone, const double* __restrict start, const double* __restrict stop,
              double* __restrict duration, int first, int last, double noValue) {
    for (int c = first; c <= last; ++c) {
        const double counted = duration[c] + 1;
        const double kept = (start[c] >= 0) & (stop[c] <= 0) ? counted : duration[c];
        duration[c] = zone[c] > noValue ? kept : noValue;
    }
}

}  // namespace

void defaultini::CountVegetationDurationRow(int r) {
    const double* zone = zoneGrid[r];
    for (int n = 1; n <= lu_.layers; ++n) {
        const std::size_t k = static_cast<std::size_t>(n);
        CountRow(zone, lu_.vegetationStart[k][r], lu_.vegetationStop[k][r], lu_.vegetationDuration[k][r],
                 rowExtents[r].first, rowExtents[r].last, nodata);
    }
}

void defaultini::CountVegetationDuration() {
#pragma omp parallel for schedule(runtime) num_threads(LoopThreads())
    for (int r = firstRow; r <= lastRow; ++r) CountVegetationDurationRow(r);
}

// The grids of one row that the day's evaluation reads and writes.
struct LanduseLayerRow {
    const double* landuse;
    double *root, *leafArea, *coverage, *canopy, *interception, *roughness, *start, *stop, *duration;
};
struct LanduseDayRow {
    std::vector<LanduseLayerRow> layers;  // 1..L
    const double* elevation;
    double *albedo, *evaporation;
    // The soil state around the root zone; capacity null: not known.
    double *capacity, *fill, *capacityBelow, *fillBelow, *saturated, *fillOld;
};

namespace {

// The layer of the deepest roots before the update; the first layer wins a tie.
int DeepestRootLayer(const LanduseDayRow& row, int c, double nodata) {
    const int layers = static_cast<int>(row.layers.size()) - 1;
    double deepest = row.layers[1].root[c];
    int deepestLayer = 1;
    for (int n = 1; n <= layers; ++n) {
        const LanduseLayerRow& g = row.layers[static_cast<std::size_t>(n)];
        if (IsEmptyLanduseLayer(g.landuse[c], nodata)) continue;
        if (g.root[c] > deepest) {
            deepest = g.root[c];
            deepestLayer = n;
        }
    }
    return deepestLayer;
}

void SetEmptyLayerCell(const LanduseLayerRow& g, int c, double nodata) {
    for (double* m : {g.root, g.leafArea, g.coverage, g.interception, g.roughness, g.start, g.stop}) m[c] = nodata;
}

// The balance vegetation period: reset on the record's day, then looked for
// while unknown.
template <class Start, class Stop>
void VegetationPeriodCell(const LanduseLayerRow& g, int c, bool reset, Start start, Stop stop) {
    if (reset) {
        g.start[c] = -1;
        g.stop[c] = -1;
        g.duration[c] = 0;
    }
    if (g.start[c] < 0) g.start[c] = start();
    if (g.stop[c] < 0) g.stop[c] = stop();
}

void LimitLayerCell(const LanduseLayerRow& g, int c) {
    g.root[c] = AtLeast(g.root[c], 0.01);
    g.roughness[c] = AtLeast(g.roughness[c], 0.01);
    const double cover = g.coverage[c];
    g.coverage[c] = cover < 0 ? 0 : cover > 1 ? 1 : cover;
    g.leafArea[c] = AtLeast(g.leafArea[c], 0.0);
    g.canopy[c] = AtLeast(g.canopy[c], 0.0);
    g.interception[c] = AtLeast(g.interception[c], 0.0);
}

// The root zone follows the deepest roots, where its storage is known.
void FollowRoots(const LanduseDayRow& row, int c, double deepest, int deepestLayer) {
    if (!row.capacity) return;
    const double newDepth = row.layers[static_cast<std::size_t>(deepestLayer)].root[c];
    // Where the capacity stays, AdjustRootZone sets nothing but it, and the
    // soil grids below the root zone need not be read.
    const double g0 = row.capacity[c];
    const double g1 = RootZoneCapacity(g0, deepest, newDepth);
    if (g1 == g0) {
        row.capacity[c] = g1;
        row.fillOld[c] = row.fill[c];
        return;
    }
    RootZoneCell cell{row.capacity[c], row.fill[c], row.capacityBelow[c], row.fillBelow[c], row.saturated[c]};
    AdjustRootZone(deepest, newDepth, cell);
    row.capacity[c] = cell.capacity;
    row.fill[c] = cell.fill;
    row.capacityBelow[c] = cell.capacityBelow;
    row.fillBelow[c] = cell.fillBelow;
    row.saturated[c] = cell.saturatedPartition;
    row.fillOld[c] = cell.fill;
}

// The cell's grids from the values of the day of every layer (null: an
// empty layer), then its root zone.
void StoreCellDay(const LanduseDayRow& row, int c, const landuseclass* table, int dayOfYear, double nodata,
                  const LanduseDayValues* const* values, const int* positions) {
    const int layers = static_cast<int>(row.layers.size()) - 1;
    if (const LanduseDayValues* v = values[1]) {
        const int mask = table[positions[1]].GetInternalParameterMask();
        if (mask & kMaskAlbedo) row.albedo[c] = v->albedo;
        if (mask & kMaskEvaporation) row.evaporation[c] = v->evaporation;
    } else {
        row.albedo[c] = nodata;
        row.evaporation[c] = nodata;
    }
    const int deepestLayer = DeepestRootLayer(row, c, nodata);
    const double deepest = row.layers[static_cast<std::size_t>(deepestLayer)].root[c];
    for (int n = 1; n <= layers; ++n) {
        const LanduseLayerRow& g = row.layers[static_cast<std::size_t>(n)];
        const LanduseDayValues* v = values[n];
        if (!v) {
            SetEmptyLayerCell(g, c, nodata);
            continue;
        }
        const landuseclass& rec = table[positions[n]];
        const int mask = rec.GetInternalParameterMask();
        // The table's value or the grid's, within the limits.
        auto limited = [mask](int bit, double fromTable, double grid, double lowest) {
            return AtLeast(mask & bit ? fromTable : grid, lowest);
        };
        g.root[c] = limited(kMaskRootDepth, v->rootDepth, g.root[c], 0.01);
        g.leafArea[c] = limited(kMaskLeafArea, v->leafArea, g.leafArea[c], 0.0);
        const double cover = mask & kMaskCoverage ? v->coverage : g.coverage[c];
        g.coverage[c] = cover < 0 ? 0 : cover > 1 ? 1 : cover;
        g.canopy[c] = limited(kMaskCanopy, v->canopy, g.canopy[c], 0.0);
        g.interception[c] = limited(kMaskInterception, v->interception, g.interception[c], 0.0);
        g.roughness[c] = limited(kMaskRoughness, v->roughness, g.roughness[c], 0.01);
        VegetationPeriodCell(
            g, c, dayOfYear == rec.GetJDVegetationResetForBalance(), [&] { return v->vegetationStart; },
            [&] { return v->vegetationStop; });
    }
    FollowRoots(row, c, deepest, deepestLayer);
}

}  // namespace

void defaultini::EndLanduseDay(const ModelDate& date, int timeStep, bool phenology, const LanduseSoilGrids& soil) {
    // Without the soil model's grids the parameters keep their values and
    // the phenology does not advance.
    const bool evaluate = soil.storageOld != nullptr;
    const int layers = lu_.layers;
    const int count = landuseTable[0].GetCode();
    const double noValue = nodata;
    const int d = landuseTable[0].DayOfYear(date.day, date.month, date.year);
    const double weight = timeStep / 1440.0;
    const double days = phenology ? AdvanceWeeklyDayCounter() : 0;
    if (evaluate) {
        currentDate = date;
        if (phenology) BeginPhenologyDay(d);
        if (!soilStorage_) {
            const int entry = GetGridIndex(grids::kSoilStorage, false);
            if (entry > 0) soilStorage_ = (*pool)[entry].matrix;
        }
    }
    // The grids of row r.
    const bool rootZone = availableSoilMoisture_ && soilStorage_;
    auto rowOf = [&](int r, LanduseDayRow& row) {
        row.layers.resize(static_cast<std::size_t>(layers) + 1);
        for (int n = 1; n <= layers; ++n) {
            const std::size_t k = static_cast<std::size_t>(n);
            row.layers[k] = LanduseLayerRow{landuseLayers_[k][r],       lu_.rootDepth[k][r],
                                            lu_.leafArea[k][r],         lu_.coverage[k][r],
                                            lu_.canopyResistance[k][r], lu_.interceptionResistance[k][r],
                                            lu_.roughness[k][r],        lu_.vegetationStart[k][r],
                                            lu_.vegetationStop[k][r],   lu_.vegetationDuration[k][r]};
        }
        row.elevation = elevationModel_[r];
        row.albedo = lu_.albedo[r];
        row.evaporation = lu_.evaporationResistance[r];
        row.capacity = rootZone ? availableSoilMoisture_[r] : nullptr;
        row.fill = rootZone ? soilStorage_[r] : nullptr;
        row.capacityBelow = soil.inactiveFieldCapacity[r];
        row.fillBelow = soil.inactiveSoilMoisture[r];
        row.saturated = soil.saturatedPartition[r];
        row.fillOld = soil.storageOld[r];
    };
    std::vector<int>& failed = lu_.failedColumn;
    failed.assign(static_cast<std::size_t>(nrows) + 1, 0);
    // Each row in turn through the step's temperature, the weekly mean, the
    // phenology, the parameters and the root zone, the new day's temperature
    // sum and the vegetation period's count, while its grids are at hand:
    // every part reads and writes its own cell only. A cell whose evaluation
    // would fail is left to the serial pass below, which logs its entries in
    // the order of a pass over the rows (the log takes one writer); its row
    // is counted after it.
#pragma omp parallel num_threads(LoopThreads())
    {
        std::unique_ptr<LanduseDayMemo> memo;
        if (evaluate) memo = std::make_unique<LanduseDayMemo>(landuseTable, layers, date.day, date.month, date.year);
        std::vector<const LanduseDayValues*> values(static_cast<std::size_t>(layers) + 1);
        std::vector<int> positions(static_cast<std::size_t>(layers) + 1);
        LanduseDayRow row;
#pragma omp for schedule(runtime)
        for (int r = firstRow; r <= lastRow; ++r) {
            if (phenology) {
                AddStepTemperatureRow(r, weight);
                WeeklyMeanRow(r, days);
            }
            if (evaluate) {
                if (phenology) PhenologyRow(r, d, layers);
                const double* zone = zoneGrid[r];
                rowOf(r, row);
                for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) {
                    if (!(zone[c] > noValue)) continue;
                    // Every layer's values first: a cell that would fail is left whole.
                    bool found = true;
                    try {
                        for (int n = 1; n <= layers && found; ++n) {
                            const std::size_t k = static_cast<std::size_t>(n);
                            values[k] = nullptr;
                            const double value = row.layers[k].landuse[c];
                            if (IsEmptyLanduseLayer(value, noValue)) continue;
                            // A table position (within 1..count the cast truncates).
                            const int position = value >= 1 && value <= count ? static_cast<int>(value) : 0;
                            found = position > 0 && position == value;
                            positions[k] = position;
                            if (found) {
                                values[k] = memo->Find(*log, position, n, r, c, row.elevation[c]);
                                found = values[k] != nullptr;
                            }
                        }
                    } catch (...) {
                        found = false;
                    }
                    if (!found) {
                        failed[static_cast<std::size_t>(r)] = c;
                        break;
                    }
                    StoreCellDay(row, c, landuseTable, d, noValue, values.data(), positions.data());
                }
            }
            if (phenology) ClearTemperatureSumRow(r);
            if (failed[static_cast<std::size_t>(r)] == 0) CountVegetationDurationRow(r);
        }
    }
    if (!evaluate) return;
    DayWork work{d, date.day, date.month, date.year};
    LanduseDayRow row;
    for (int r = firstRow; r <= lastRow; ++r) {
        const int from = failed[static_cast<std::size_t>(r)];
        if (from == 0) continue;
        const double* zone = zoneGrid[r];
        rowOf(r, row);
        for (int c = from; c <= rowExtents[r].last; ++c)
            if (zone[c] > nodata) EvaluateCellForDay(r, c, work, row);
    }
    for (int r = firstRow; r <= lastRow; ++r)
        if (failed[static_cast<std::size_t>(r)] != 0) CountVegetationDurationRow(r);
}

void defaultini::EvaluateCellForDay(int r, int c, const DayWork& w, const LanduseDayRow& row) {
    // Every evaluator runs on its own, in the order whose failure entries
    // the log shows.
    const int layers = lu_.layers;
    const int d = w.dayOfYear;
    const std::int64_t day = w.day, month = w.month, year = w.year;
    DiagLog& l = *log;
    const double h = row.elevation[c];
    const double firstValue = row.layers[1].landuse[c];
    if (IsEmptyLanduseLayer(firstValue, nodata)) {
        row.albedo[c] = nodata;
        row.evaporation[c] = nodata;
    } else {
        const landuseclass& rec = LanduseRecordAt(firstValue, r, c);
        const int mask = rec.GetInternalParameterMask();
        if (mask & kMaskAlbedo) row.albedo[c] = rec.GetAlbedoForJulianDay(l, d, 1, r, c, h);
        if (mask & kMaskEvaporation) row.evaporation[c] = rec.GetRsEvaporation(l, day, month, year, 1, r, c, h);
    }
    const int deepestLayer = DeepestRootLayer(row, c, nodata);
    const double deepest = row.layers[static_cast<std::size_t>(deepestLayer)].root[c];
    for (int n = 1; n <= layers; ++n) {
        const LanduseLayerRow& g = row.layers[static_cast<std::size_t>(n)];
        const double value = g.landuse[c];
        if (IsEmptyLanduseLayer(value, nodata)) {
            SetEmptyLayerCell(g, c, nodata);
            continue;
        }
        const landuseclass& rec = LanduseRecordAt(value, r, c);
        const int mask = rec.GetInternalParameterMask();
        if (mask & kMaskRootDepth) g.root[c] = rec.GetRootDepthForJulianDay(l, d, n, r, c, h);
        if (mask & kMaskLeafArea) g.leafArea[c] = rec.GetLAIForJulianDay(l, d, n, r, c, h);
        if (mask & kMaskCoverage) g.coverage[c] = rec.GetVCFForJulianDay(l, d, n, r, c, h);
        if (mask & kMaskCanopy) g.canopy[c] = rec.GetRsc(l, day, month, year, n, r, c, h);
        if (mask & kMaskInterception) g.interception[c] = rec.GetRsInterception(l, day, month, year, n, r, c, h);
        if (mask & kMaskRoughness) g.roughness[c] = rec.GetZ0ForJulianDay(l, d, n, r, c, h);
        VegetationPeriodCell(
            g, c, d == rec.GetJDVegetationResetForBalance(),
            [&] { return rec.GetVegetationPeriodStart(l, day, month, year, n, r, c, h); },
            [&] { return rec.GetVegetationPeriodStopForJulianDay(l, d, n, r, c, h); });
        LimitLayerCell(g, c);
    }
    FollowRoots(row, c, deepest, deepestLayer);
}

void defaultini::UpdateLanduseParametersWithMoisture(const ModelDate& /*date*/, int /*timeStep*/) {
    // No run calls the variant that reads the root-zone moisture.
}
