// After the cells: the zonal statistics, the linear storages of glacier
// runoff that set the sub-basins' runoff, and the yearly mass balance date.
#include <cmath>

#include "diaglog.h"
#include "grid_catalogue.h"
#include "snowmod.h"
#include "snowmod_zone_cell.h"
#include "zonalstatistic.h"

namespace {

bool IsDynamic(int method) { return method == 11 || method == 12 || method == 13; }

// A table that is not set up is passed over, so callers need no test of their own.
void Add(zonalstatistic* t, int r, int c, int zone, double value, double weight) {
    if (t) t->AddValue(r, c, zone, value, weight);
}

}  // namespace

// Gives 0 for a cell without a usable sub-basin: nodata, a code beyond the index table, or an
// index outside 1 to subbasins. Callers must test for 0 before they use the result.
int schneemodellklasse::SubbasinOf(int r, int c) const {
    const double v = subbasinGrid[r][c];
    if (!(v > nodata)) return 0;
    const long code = std::lround(v);
    if (code < 0 || code > largestSubbasinCode) return 0;
    const int s = subbasinIndex[static_cast<std::size_t>(code)];
    return s >= 1 && s <= subbasins ? s : 0;
}

// The order of z.tables is a contract with AddZoneCell: the storage, if on, takes slot 0 and feed
// k follows at k + 1, otherwise feed k sits at k. Both lists must change together.
void schneemodellklasse::CollectZoneFeeds() {
    ZoneFeeds& z = zoneFeeds;
    z.count = 0;
    z.tables.clear();
    auto feed = [&](zonalstatistic* t, Matrix m, bool onlyValid) {
        if (t && t->IsOn() && m) z.feeds[z.count++] = ZoneFeeds::Feed{t, m, onlyValid};
    };
    feed(tab.outflow, out.outflow, false);
    feed(tab.meltOnly, out.meltOnly, false);
    feed(tab.snowDays, out.snowDays, false);
    feed(tab.snowAge, out.snowAge, false);
    feed(tab.snow, in.snowFraction, false);
    feed(tab.rain, in.rainFraction, false);
    feed(tab.albedo, in.albedo, false);
    // The temperatures hold a marker where there is no snow; the flag makes AddZoneCell leave out
    // values up to nodata + 1 instead of averaging them in.
    feed(tab.snowTemp, out.snowTemp, true);
    feed(tab.surfTemp, out.surfTemp, true);
    if (IsSlideMethod(p.method)) {
        feed(tab.inputMass, out.inputMass, false);
        feed(tab.mobileMass, out.mobileMass, false);
        feed(tab.deposition, out.deposition, false);
    }
    if (permafrostOn) feed(tab.thawDepth, in.thawDepth, false);
    // The storage has no feed of its own, because AddZoneCell forms it from solid plus liquid.
    z.storage = tab.storage && tab.storage->IsOn();
    if (z.storage) z.tables.push_back(tab.storage);
    for (int k = 0; k < z.count; ++k) z.tables.push_back(z.feeds[k].table);
}

// Built once and then kept, so the zone of each cell is looked up a single time. A cell that is
// inactive or has a code outside the table gets -1.
void schneemodellklasse::BuildStatisticsRows() {
    if (statisticsRows.Built()) return;
    statisticsRows.Build(1, nrows, rowExtents, [&](int r, int c) {
        if (!IsActive(r, c)) return -1;
        const double code = std::trunc(zoneGrid[r][c]);
        return code >= 0 && code <= largestZoneCode ? zoneIndex[static_cast<int>(code)] : -1;
    });
}

void schneemodellklasse::AddStatistics(const ModelDate& date) {
    // The melt sums hold one step only. AddGlacierStatistics fills them again below and
    // LinearStorages reads them, so it has to run after this method.
    if (glacierOn)
        for (std::vector<double>* a : {&meltSums.weight, &meltSums.area, &meltSums.ice, &meltSums.firn, &meltSums.snow})
            std::fill(a->begin(), a->end(), 0.0);
    // Only the tables that write a file are fed cell by cell.
    if (zoneFeeds.tables.empty() && !glacierOn) {
        for (OwnTable& t : tables) t.table->StoreStep(date);
        return;
    }
    // The zone tables in parallel rows, each on its own cells, unless the
    // cell loop took them.
    if (!zoneFeeds.tables.empty() && !zonesInLoop) {
        BuildStatisticsRows();
        statisticsRows.Pass(zoneFeeds.tables,
                            [&](int r, int c, ZoneRowSums::Cell& cell) { AddZoneCell(r, c, cell); });
    }
    if (glacierOn) AddGlacierStatistics();
    // The table of total glacier runoff is left out because LinearStorages fills its records first
    // and then stores it.
    for (OwnTable& t : tables)
        if (t.table.get() != tab.total) t.table->StoreStep(date);
}

// The glacier tables, the melt sums of the linear storages and the mass
// balances, cell by cell.
void schneemodellklasse::AddGlacierStatistics() {
    const bool dynamic = IsDynamic(g.method);
    for (int r = 1; r <= nrows; ++r)
        for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) {
            if (!IsActive(r, c)) continue;
            const double code = std::trunc(zoneGrid[r][c]);
            if (!(code >= 0 && code <= largestZoneCode)) continue;
            const int zone = zoneIndex[static_cast<int>(code)];
            const double swe = out.solid[r][c] + out.liquid[r][c];

            const double f = GlacierFraction(r, c);
            // The glacier part enters as zero snow, so each cell weighs 1 in all: 50 mm with f =
            // 0.4 counts as 30 mm.
            if (tab.withoutGlaciers) {
                tab.withoutGlaciers->AddValue(r, c, zone, swe, 1 - f);
                tab.withoutGlaciers->AddValue(r, c, zone, 0, f);
            }
            if (dynamic && f > 0 && gl.massBalance) {
                // The balance adds up over the steps: precipitation less melt, plus what slides
                // left here less what they took away, less evaporation. It comes before the
                // sub-basin test, so cells without a sub-basin have one too.
                double& b = gl.massBalance[r][c];
                b += in.snowFraction[r][c] + in.rainFraction[r][c] - gl.melt[r][c] - out.meltFirn[r][c] -
                     out.meltIce[r][c];
                if (IsSlideMethod(p.method)) b += out.deposition[r][c] + out.mobileMass[r][c] - out.inputMass[r][c];
                if (gl.evaporation) b -= gl.evaporation[r][c];
            }
            const int s = SubbasinOf(r, c);
            if (s == 0) continue;
            // Where firn lies, the melt of the snow above it counts as firn melt. With 3 mm of
            // snow melt and 2 mm of firn melt, firn is 5 and snow 0; without a firn store they are
            // 2 and 3.
            const double phi = gl.firnWE && gl.firnWE[r][c] > 0 ? 1.0 : 0.0;
            const double snowMelt = gl.melt ? gl.melt[r][c] : 0;
            const double firn = f > 0 ? out.meltFirn[r][c] + phi * snowMelt : 0;
            const double ice = f > 0 ? out.meltIce[r][c] : 0;
            const double snow = f > 0 ? (1 - phi) * snowMelt : 0;
            // The sums of the three melt tables, also when a table writes no
            // file: they feed the linear storages.
            const double area = relCellArea && relCellArea[r][c] > nodata ? relCellArea[r][c] : 1.0;
            const std::size_t i = static_cast<std::size_t>(s);
            // Cells free of ice count here as well, with no melt, so the means in LinearStorages
            // refer to the whole sub-basin and not to its glaciers.
            meltSums.weight[i] += 1;
            meltSums.area[i] += area;
            meltSums.firn[i] += area * f * firn;
            meltSums.ice[i] += area * f * ice;
            meltSums.snow[i] += area * f * snow;
            struct Entry {
                zonalstatistic* table;
                double value;
            };
            const Entry entries[] = {{tab.firn, firn}, {tab.ice, ice}, {tab.snowOnIce, snow}};
            for (const Entry& e : entries) {
                // Either way the weights of a cell add up to 1, the part without glacier entering
                // as zero.
                if (f <= 0) {
                    Add(e.table, r, c, s, 0, 1);
                } else {
                    Add(e.table, r, c, s, e.value, f);
                    Add(e.table, r, c, s, 0, 1 - f);
                }
            }
            if (!dynamic) continue;
            const double we = gl.firnWE ? gl.firnWE[r][c] : 0;
            const double balance = gl.massBalance ? gl.massBalance[r][c] : 0;
            if (f <= 0) {
                Add(tab.firnWE, r, c, s, 0, 1);
                Add(tab.massBalance, r, c, s, 0, 1);
            } else {
                Add(tab.firnWE, r, c, s, we, f);
                Add(tab.firnWE, r, c, s, 0, 1 - f);
                Add(tab.massBalance, r, c, s, balance, f);
                Add(tab.massBalance, r, c, s, 0, 1 - f);
                // This table gets no zero for the ice-free part, so its values refer to the
                // glacier area alone.
                Add(tab.massBalanceGlacier, r, c, s, balance, f);
            }
        }
}

// Each storage keeps exp(-1/k) of its outflow per call and takes the rest from the new melt, so k
// counts in steps. With k = 10, an outflow of 4 and a melt of 10 give 4 * 0.905 + 10 * 0.095,
// about 4.57.
void schneemodellklasse::LinearStorages(const ModelDate& date) {
    const SubbasinGlacierAreaRecord& a = subbasinGlacierArea;
    const double eIce = std::exp(-1 / g.kice), eFirn = std::exp(-1 / g.kfirn), eSnow = std::exp(-1 / g.ksnow);
    for (int s = 1; s <= subbasins; ++s) {
        const std::size_t i = static_cast<std::size_t>(s);
        ZoneRecord& total = tab.totalZones[s];
        const double W = meltSums.weight[i], Wa = meltSums.area[i];
        // The weights are set before the glacier test, so that sub-basins without glaciers also
        // carry them, with a runoff of zero.
        total.weightedSum = W;
        total.weightedSum2 = Wa;
        if (!a.hasGlacier[i]) {
            total.cellCount = 0;
            continue;
        }
        const double cells = a.glacierizedCells[i] + a.complementCells[i];
        const double share = cells > 0 ? a.glacierizedCells[i] / cells : 0;
        // Melt per area of the sub-basin; one without cells gives 0 instead of a division by zero.
        auto mean = [&](const std::vector<double>& v) { return W > 0 && Wa > 0 ? v[i] / Wa : 0.0; };
        // Dividing by the share turns the sub-basin mean into a depth on the glacier: a mean of 2
        // mm at a share of 0.25 is 8 mm. Q * share below turns the outflow back. Without glacier
        // area the storages are set to zero.
        if (share > 0) {
            Qice_slr[i] = Qice_slr[i] * eIce + (1 - eIce) * mean(meltSums.ice) / share;
            Qfirn_slr[i] = Qfirn_slr[i] * eFirn + (1 - eFirn) * mean(meltSums.firn) / share;
            Qsnow_slr[i] = Qsnow_slr[i] * eSnow + (1 - eSnow) * mean(meltSums.snow) / share;
        } else {
            Qice_slr[i] = Qfirn_slr[i] = Qsnow_slr[i] = 0;
        }
        meanIceMelt[i] = mean(meltSums.ice);
        meanFirnMelt[i] = mean(meltSums.firn);
        meanSnowMelt[i] = mean(meltSums.snow);
        const double Q = Qice_slr[i] + Qfirn_slr[i] + Qsnow_slr[i];
        // cellCount carries the runoff times the weight here, not a number of cells.
        total.cellCount = Q * share * W;
        if (glacierOutflowTarget) glacierOutflowTarget[0][s] = Wa > 0 ? Q * share * W / Wa : 0.0;
    }
    tab.total->StoreStep(date);
}

bool schneemodellklasse::IsMassBalanceDate(const ModelDate& date) const {
    // The step is in minutes. With a step of 60 and no offset, hour 23 gives 24 and fails, while
    // hour 24 gives 25 and passes; the 0.001 keeps rounding from letting 24 through.
    return date.month == g.GMBEvalMonth && date.day == g.GMBEvalDay &&
           static_cast<double>(date.hour) + (timeStep + timeOffsetHours) / 60 > 24.001;
}

// The order matters: the firn levels and old codes are set before UpdateDynamicGlaciers, and the
// sub-basin areas and old balances are taken after it.
void schneemodellklasse::EvaluateMassBalance() {
    // The snow left on the glacier becomes the newest firn level.
    const bool stores = gl.total != nullptr;
    for (int r = 1; r <= nrows; ++r)
        for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) {
            if (!IsActive(r, c) || !(in.glacier[r][c] > 0)) continue;
            if (gl.codesOld && in.glacierCodes) gl.codesOld[r][c] = in.glacierCodes[r][c];
            double* levels = gl.firnStack[r][c];
            // From the oldest level down, so that none is overwritten before it is copied: with 3
            // levels, 2 goes to 3, then 1 to 2, and the old level 3 drops out. Level 0 is kept for
            // the sum.
            for (int k = g.firnLevels - 1; k >= 1; --k) levels[k + 1] = levels[k];
            double& S = stores ? gl.solid[r][c] : out.solid[r][c];
            double& L = stores ? gl.liquid[r][c] : out.liquid[r][c];
            double& Tot = stores ? gl.total[r][c] : out.total[r][c];
            if (g.firnLevels >= 1) levels[1] = Tot;
            double sum = 0;
            for (int k = 1; k <= g.firnLevels; ++k) sum += levels[k] == nodata ? 0 : levels[k];
            levels[0] = sum;
            if (gl.firnWE) gl.firnWE[r][c] = sum;
            // The snow now counts as firn in level 1; left in the store it would count twice.
            S = L = Tot = 0;
        }
    for (Matrix grid : {gl.cellsOld, gl.codesOld, gl.massBalance}) ExchangeHook2(EntryOf(grid));
    ExchangeHook2(gl.firnStackEntry);
    ExchangeHook4(gl.firnStackEntry);

    UpdateDynamicGlaciers();

    // An index of 0 means there is no such grid, and the hook is skipped.
    if (const int i = GetGridIndex(grids::kGlacierizedCells, false)) ExchangeHook1(i, (*pool)[i].matrix);
    if (const int i = GetGridIndex(grids::kGlacierCodes, false)) ExchangeHook1(i, (*pool)[i].matrix);
    if (gl.massBalance) ExchangeHook1(EntryOf(gl.massBalance), gl.massBalance);
    ExchangeHook6(gl.firnStackEntry);
    *log << "DEBUG: glaciers changed, updating glaicerlist now...[end-entry]";

    RebuildSubbasinGlacierArea();
    if (!gl.massBalance || !gl.oldMassBalance) return;
    for (int r = 1; r <= nrows; ++r)
        for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) {
            // Cells without glacier or sub-basin lose both balances, so no old value lingers where
            // the ice has gone.
            if (SubbasinOf(r, c) != 0 && in.glacier[r][c] > 0)
                gl.oldMassBalance[r][c] = gl.massBalance[r][c];
            else
                gl.oldMassBalance[r][c] = gl.massBalance[r][c] = 0;
        }
}

// hasGlacier is read but not set here, so a sub-basin not marked beforehand stays out of the sums.
// A cell with f = 0.3 adds 0.3 and 0.7, so the two sums together give the number of active cells.
void schneemodellklasse::RebuildSubbasinGlacierArea() {
    SubbasinGlacierAreaRecord& a = subbasinGlacierArea;
    for (int s = 1; s <= subbasins; ++s) {
        const std::size_t i = static_cast<std::size_t>(s);
        if (a.hasGlacier[i]) a.glacierizedCells[i] = a.complementCells[i] = 0;
    }
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c) {
            if (!IsActive(r, c)) continue;
            const int s = SubbasinOf(r, c);
            const std::size_t i = static_cast<std::size_t>(s);
            if (s == 0 || !a.hasGlacier[i]) continue;
            const double f = GlacierFraction(r, c);
            a.glacierizedCells[i] += f;
            a.complementCells[i] += 1 - f;
        }
}
