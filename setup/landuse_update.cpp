// The per-step update of the land-use parameter grids: the temperature of
// the dynamic phenology every step, and at each end of a day the phenology,
// the parameters of the day, the root zone of the soil state and the
// bookkeeping of the balance vegetation period.
#include <cmath>

#include "defltuzr.h"
#include "diaglog.h"
#include "grid_catalogue.h"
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
    if (phenology) {
        BindPhenologyTemperature();
        AddStepTemperature(timeStep);
    }
    const bool endOfDay = static_cast<std::int64_t>(timeOffsetHours) + date.hour == 24;
    if (endOfDay) {
        *log << "INFO: "
             << "   actual parameters"
             << " " << date.day << "." << date.month << "." << date.year << " " << date.hour << ". h"
             << "[end-entry]";
        if (phenology) UpdateWeeklyMeanTemperature();
        const int dayOfYear = landuseTable[0].DayOfYear(date.day, date.month, date.year);
        if (grids && soilStorageOld && saturatedSoilPartition && inactiveFieldCapacity && inactiveSoilMoisture) {
            currentDate = date;
            if (phenology) UpdateDynamicPhenology(dayOfYear, lu_.layers);
            EvaluateParametersForDay(date, soilStorageOld, saturatedSoilPartition, inactiveFieldCapacity,
                                     inactiveSoilMoisture);
        }
        if (phenology) {
            const Matrix sum = lu_.temperatureSum;
#pragma omp parallel for schedule(runtime) num_threads(LoopThreads())
            for (int r = firstRow; r <= lastRow; ++r) {
                const double* zone = zoneGrid[r];
                for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c)
                    if (zone[c] > nodata) sum[r][c] = 0;
            }
        }
        RaiseVegetationRequests(dayOfYear);
    }
    if (grids) CountVegetationDuration();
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

void defaultini::CountVegetationDuration() {
    const int layers = lu_.layers;
    const double noValue = nodata;
#pragma omp parallel for schedule(runtime) num_threads(LoopThreads())
    for (int r = firstRow; r <= lastRow; ++r) {
        const double* zone = zoneGrid[r];
        for (int n = 1; n <= layers; ++n) {
            const std::size_t k = static_cast<std::size_t>(n);
            CountRow(zone, lu_.vegetationStart[k][r], lu_.vegetationStop[k][r], lu_.vegetationDuration[k][r],
                     rowExtents[r].first, rowExtents[r].last, noValue);
        }
    }
}

void defaultini::EvaluateParametersForDay(const ModelDate& date, Matrix soilStorageOld, Matrix saturatedSoilPartition,
                                          Matrix inactiveFieldCapacity, Matrix inactiveSoilMoisture) {
    if (!soilStorage_) {
        const int entry = GetGridIndex(grids::kSoilStorage, false);
        if (entry > 0) soilStorage_ = (*pool)[entry].matrix;
    }
    DayWork work{landuseTable[0].DayOfYear(date.day, date.month, date.year),
                 date.day,
                 date.month,
                 date.year,
                 soilStorageOld,
                 saturatedSoilPartition,
                 inactiveFieldCapacity,
                 inactiveSoilMoisture};
    std::vector<int>& failed = lu_.failedColumn;
    failed.resize(static_cast<std::size_t>(nrows) + 1);
    // A cell whose evaluation would fail is left to the serial pass below,
    // which logs its entries in the order of a pass over the rows: the log
    // takes one writer.
#pragma omp parallel for schedule(runtime) num_threads(LoopThreads())
    for (int r = firstRow; r <= lastRow; ++r) {
        int& stop = failed[static_cast<std::size_t>(r)];
        stop = 0;
        const double* zone = zoneGrid[r];
        RowDays rowDays;
        rowDays.layers.resize(static_cast<std::size_t>(lu_.layers) + 1);
        rowDays.days.resize(static_cast<std::size_t>(lu_.layers) + 1);
        rowDays.hasDays.assign(static_cast<std::size_t>(lu_.layers) + 1, 0);
        for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) {
            if (!(zone[c] > nodata)) continue;
            if (!CellEvaluable(r, c, rowDays)) {
                stop = c;
                break;
            }
            try {
                EvaluateCellForDay(r, c, work, true, &rowDays);
            } catch (...) {
                stop = c;
                break;
            }
        }
    }
    for (int r = firstRow; r <= lastRow; ++r) {
        const int from = failed[static_cast<std::size_t>(r)];
        if (from == 0) continue;
        const double* zone = zoneGrid[r];
        for (int c = from; c <= rowExtents[r].last; ++c)
            if (zone[c] > nodata) EvaluateCellForDay(r, c, work, false);
    }
}

bool defaultini::CellEvaluable(int r, int c, RowDays& row) const {
    const double h = elevationModel_[r][c];
    const int count = landuseTable[0].GetCode();
    for (int n = 1; n <= lu_.layers; ++n) {
        const std::size_t k = static_cast<std::size_t>(n);
        row.hasDays[k] = 0;
        const double value = landuseLayers_[k][r][c];
        if (IsEmptyLanduseLayer(value, nodata)) continue;
        if (!(value >= 1 && value <= count && std::trunc(value) == value)) return false;
        std::vector<int>& days = row.days[k];
        if (!landuseTable[static_cast<int>(value)].CellEffectiveDays(n, r, c, h, days)) continue;
        for (std::size_t i = 1; i < days.size(); ++i)
            if (days[i] < -1 || days[i] > 366) return false;
        row.hasDays[k] = 1;
    }
    return true;
}

defaultini::LayerDay* defaultini::RowDayOf(RowDays* row, int n, const landuseclass& record) {
    const std::size_t k = static_cast<std::size_t>(n);
    if (!row || !row->hasDays[k]) return nullptr;
    LayerDay& entry = row->layers[k];
    const std::vector<int>& days = row->days[k];
    if (entry.record != &record || entry.days != days) {
        entry.record = &record;
        entry.days = days;
        entry.known = entry.startKnown = entry.stopKnown = false;
    }
    return &entry;
}

void defaultini::EvaluateCellForDay(int r, int c, const DayWork& w, bool shared, RowDays* row) {
    const int layers = lu_.layers;
    const int d = w.dayOfYear;
    const std::int64_t day = w.day, month = w.month, year = w.year;
    DiagLog& l = *log;
    const double h = elevationModel_[r][c];
    // shared: the cell cannot fail (CellEvaluable), so the rows of a record
    // share one search of the day among its fixpoints. Otherwise every
    // evaluator runs on its own, in the order whose failure entries the log
    // shows.
    landuseclass::FixpointPosition first;
    const double firstValue = landuseLayers_[1][r][c];
    if (IsEmptyLanduseLayer(firstValue, nodata)) {
        lu_.albedo[r][c] = nodata;
        lu_.evaporationResistance[r][c] = nodata;
    } else {
        const landuseclass& rec = LanduseRecordAt(firstValue, r, c);
        const int mask = rec.GetInternalParameterMask();
        LayerDay* known = shared ? RowDayOf(row, 1, rec) : nullptr;
        if (known && known->known) {
            first = known->at;
            if (mask & kMaskAlbedo) lu_.albedo[r][c] = known->albedo;
            if (mask & kMaskEvaporation) lu_.evaporationResistance[r][c] = known->evaporation;
        } else {
            if (shared) first = rec.PositionForJulianDay(l, d, 1, r, c, h);
            if (mask & kMaskAlbedo)
                lu_.albedo[r][c] =
                    shared ? rec.ValueAt(first, rec.AlbedoRow()) : rec.GetAlbedoForJulianDay(l, d, 1, r, c, h);
            if (mask & kMaskEvaporation)
                lu_.evaporationResistance[r][c] = shared && rec.GetMethod() > 1
                                                      ? rec.ValueAt(first, rec.RsEvaporationRow())
                                                      : rec.GetRsEvaporation(l, day, month, year, 1, r, c, h);
            if (known) {
                known->at = first;
                known->albedo = lu_.albedo[r][c];
                known->evaporation = lu_.evaporationResistance[r][c];
            }
        }
    }

    // The deepest roots before the update; the first layer wins a tie.
    double deepest = lu_.rootDepth[1][r][c];
    int deepestLayer = 1;
    for (int n = 1; n <= layers; ++n) {
        const std::size_t k = static_cast<std::size_t>(n);
        if (IsEmptyLanduseLayer(landuseLayers_[k][r][c], nodata)) continue;
        if (lu_.rootDepth[k][r][c] > deepest) {
            deepest = lu_.rootDepth[k][r][c];
            deepestLayer = n;
        }
    }

    for (int n = 1; n <= layers; ++n) {
        const std::size_t k = static_cast<std::size_t>(n);
        const double value = landuseLayers_[k][r][c];
        if (IsEmptyLanduseLayer(value, nodata)) {
            for (Matrix m : {lu_.rootDepth[k], lu_.leafArea[k], lu_.coverage[k], lu_.interceptionResistance[k],
                             lu_.roughness[k], lu_.vegetationStart[k], lu_.vegetationStop[k]})
                m[r][c] = nodata;
            continue;
        }
        const landuseclass& rec = LanduseRecordAt(value, r, c);
        const int mask = rec.GetInternalParameterMask();
        double& root = lu_.rootDepth[k][r][c];
        double& lai = lu_.leafArea[k][r][c];
        double& cover = lu_.coverage[k][r][c];
        double& canopy = lu_.canopyResistance[k][r][c];
        double& interception = lu_.interceptionResistance[k][r][c];
        double& z0 = lu_.roughness[k][r][c];
        // Layer 1 shares the entry of the albedo above (its position is known there).
        LayerDay* known = shared ? RowDayOf(row, n, rec) : nullptr;
        if (known && n > 1 && !known->known) known->at = rec.PositionForJulianDay(l, d, n, r, c, h);
        if (known && known->known) {
            if (mask & kMaskRootDepth) root = known->root;
            if (mask & kMaskLeafArea) lai = known->leafArea;
            if (mask & kMaskCoverage) cover = known->cover;
            if (mask & kMaskCanopy) canopy = known->canopy;
            if (mask & kMaskInterception) interception = known->interception;
            if (mask & kMaskRoughness) z0 = known->roughness;
        } else if (shared) {
            const landuseclass::FixpointPosition at = known    ? known->at
                                                      : n == 1 ? first
                                                               : rec.PositionForJulianDay(l, d, n, r, c, h);
            const bool monthly = rec.GetMethod() <= 1;
            if (mask & kMaskRootDepth) root = rec.ValueAt(at, rec.RootDepthRow());
            if (mask & kMaskLeafArea) lai = rec.ValueAt(at, rec.LAIRow());
            if (mask & kMaskCoverage) cover = rec.ValueAt(at, rec.VCFRow());
            if (mask & kMaskCanopy)
                canopy = monthly ? rec.GetRsc(l, day, month, year, n, r, c, h) : rec.ValueAt(at, rec.RscRow());
            if (mask & kMaskInterception)
                interception = monthly ? rec.GetRsInterception(l, day, month, year, n, r, c, h)
                                       : rec.ValueAt(at, rec.RsInterceptionRow());
            if (mask & kMaskRoughness) z0 = rec.ValueAt(at, rec.Z0Row());
            if (known) {
                known->root = root;
                known->leafArea = lai;
                known->cover = cover;
                known->canopy = canopy;
                known->interception = interception;
                known->roughness = z0;
                known->known = true;
            }
        } else {
            if (mask & kMaskRootDepth) root = rec.GetRootDepthForJulianDay(l, d, n, r, c, h);
            if (mask & kMaskLeafArea) lai = rec.GetLAIForJulianDay(l, d, n, r, c, h);
            if (mask & kMaskCoverage) cover = rec.GetVCFForJulianDay(l, d, n, r, c, h);
            if (mask & kMaskCanopy) canopy = rec.GetRsc(l, day, month, year, n, r, c, h);
            if (mask & kMaskInterception) interception = rec.GetRsInterception(l, day, month, year, n, r, c, h);
            if (mask & kMaskRoughness) z0 = rec.GetZ0ForJulianDay(l, d, n, r, c, h);
        }
        double& start = lu_.vegetationStart[k][r][c];
        double& stop = lu_.vegetationStop[k][r][c];
        if (d == rec.GetJDVegetationResetForBalance()) {
            start = -1;
            stop = -1;
            lu_.vegetationDuration[k][r][c] = 0;
        }
        if (start < 0) {
            if (!known || !known->startKnown) {
                const double startDay = rec.GetVegetationPeriodStart(l, day, month, year, n, r, c, h);
                if (known) {
                    known->start = startDay;
                    known->startKnown = true;
                }
                start = startDay;
            } else {
                start = known->start;
            }
        }
        if (stop < 0) {
            if (!known || !known->stopKnown) {
                const double stopDay = rec.GetVegetationPeriodStopForJulianDay(l, d, n, r, c, h);
                if (known) {
                    known->stop = stopDay;
                    known->stopKnown = true;
                }
                stop = stopDay;
            } else {
                stop = known->stop;
            }
        }
        root = AtLeast(root, 0.01);
        z0 = AtLeast(z0, 0.01);
        cover = cover < 0 ? 0 : cover > 1 ? 1 : cover;
        lai = AtLeast(lai, 0.0);
        canopy = AtLeast(canopy, 0.0);
        interception = AtLeast(interception, 0.0);
    }

    // The root zone follows the roots only where its storage is known.
    const Matrix capacity = availableSoilMoisture_;
    const Matrix fill = soilStorage_;
    if (!capacity || !fill) return;
    RootZoneCell cell{capacity[r][c], fill[r][c], w.inactiveFieldCapacity[r][c], w.inactiveSoilMoisture[r][c],
                      w.saturatedSoilPartition[r][c]};
    AdjustRootZone(deepest, lu_.rootDepth[static_cast<std::size_t>(deepestLayer)][r][c], cell);
    capacity[r][c] = cell.capacity;
    fill[r][c] = cell.fill;
    w.inactiveFieldCapacity[r][c] = cell.capacityBelow;
    w.inactiveSoilMoisture[r][c] = cell.fillBelow;
    w.saturatedSoilPartition[r][c] = cell.saturatedPartition;
    w.soilStorageOld[r][c] = cell.fill;
}

void defaultini::UpdateLanduseParametersWithMoisture(const ModelDate& /*date*/, int /*timeStep*/) {
    // No run calls the variant that reads the root-zone moisture.
}
