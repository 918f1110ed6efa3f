// The cell loop of the snow step: snow cover, snow on the glacierized part,
// ice and firn melt with the firn stack, snow days and age, albedo and the
// permafrost thaw depth. Every cell reads the settings and writes only its
// own values, so the rows run in parallel.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "landuse_record.h"
#include "model_error.h"
#include "snow_albedo.h"
#include "snowmod.h"
#include "snowmod_zone_cell.h"
#include "thread_count.h"

using snowkernel::MeltAndHold;

// Both the age table and the direct path of SnowAlbedo use this formula, so a value looked up
// equals the value computed for the same age.
double schneemodellklasse::SnowAlbedoOfAge(double rate, double age) const {
    return snowalbedo::OfAge(p.ALBsnow_min, p.ALBsnow_max, rate, age);
}

// Grows the table by one age per step, with two entries at the start. With 24 steps a day the
// first call gives the ages 0 and 1/24, the second adds 2/24. It has to run before the cell loop,
// because the threads read the vector and it may not grow under them.
void schneemodellklasse::ExtendAgeAlbedo() {
    // The entries are spaced by the step length, so another step length makes all of them useless.
    if (ageAlbedoStepsPerDay != stepsPerDay) {
        ageAlbedo.clear();
        ageAlbedoStepsPerDay = stepsPerDay;
    }
    // A step ages a cell by one entry at most.
    const std::size_t size = std::max<std::size_t>(ageAlbedo.size() + 1, 2);
    while (ageAlbedo.size() < size) {
        // Each age is the one before plus a step, not index / stepsPerDay. The two can differ in
        // the last digit, and SnowAlbedo accepts an entry only if its age is exactly equal.
        const double age = ageAlbedo.empty() ? 0.0 : ageAlbedo.back().age + 1 / stepsPerDay;
        ageAlbedo.push_back(
            {age, SnowAlbedoOfAge(snowalbedo::kColdAgeing, age), SnowAlbedoOfAge(snowalbedo::kWarmAgeing, age)});
    }
}

double schneemodellklasse::SnowAlbedo(bool cold, double age) const {
    const double k = age * stepsPerDay + 0.5;
    if (k >= 0 && k < static_cast<double>(ageAlbedo.size())) {
        const AgeAlbedo& known = ageAlbedo[static_cast<std::size_t>(k)];
        if (known.age == age) return cold ? known.cold : known.warm;
    }
    return SnowAlbedoOfAge(snowalbedo::AgeingRate(cold), age);
}

double schneemodellklasse::GlacierFraction(int r, int c) const {
    // Returns before the glacier grid is touched, so runs without glaciers need not have one.
    if (!glacierOn) return 0;
    return GlacierPart(in.glacier[r][c], nodata);
}

// Gives a number that goes up whenever the date or the end-of-day mark changes. Albedo values kept
// from earlier steps are valid as long as their number is the current one, so nothing has to be
// cleared. 5 March 2020 gives the key 40400610, and 40400611 in the step that ends the day.
int schneemodellklasse::AlbedoGeneration(const ModelDate& date) {
    const bool endOfDay = static_cast<std::int64_t>(timeOffsetHours) + date.hour == 24;
    const std::int64_t key = ((date.year * 100 + date.month) * 100 + date.day) * 2 + (endOfDay ? 1 : 0);
    if (key != albedoKey) {
        albedoKey = key;
        ++albedoGeneration;
    }
    return albedoGeneration;
}

// Runs before the cell loop and does the work that cells share: the groups are built once, then
// evaluated for the date of each step.
void schneemodellklasse::PrepareLanduseAlbedo(const ModelDate& date) {
    // Entry 0 of the table is no land use; its code is the number of entries that follow.
    const int count = landuseTable[0].GetCode();
    if (shortcuts && !landuseAlbedo.Built()) {
        landuseAlbedo.Build(landuseTable, count, in.landuse[1], in.elevation, nrows, ncols, rowExtents,
                            [this](int r, int c) { return IsActive(r, c); });
    }
    // The memo serves the cells of no group, when several steps share a
    // generation.
    const bool memo = !shortcuts || timeStep < 720;
    // An empty memo tells LanduseAlbedo to evaluate directly.
    if (!memo) albedoMemo.clear();
    // Rows and columns count from 1, so one extra row and column are allocated. For 3 rows and 4
    // columns that makes 20 places, and cell (3, 4) takes the last one, 3 * 5 + 4 = 19.
    if (memo && albedoMemo.empty() && (!landuseAlbedo.Built() || landuseAlbedo.Ungrouped() > 0))
        albedoMemo.assign((static_cast<std::size_t>(nrows) + 1) * (static_cast<std::size_t>(ncols) + 1), AlbedoMemo{});
    if (landuseAlbedo.Built()) landuseAlbedo.Evaluate(*log, date.day, date.month, date.year, MostThreads());
}

// Tries the cheapest source first: the value of the cell's group, then the memo, then the land-use
// table itself. Cells without a valid land use keep the albedo already in the grid.
double schneemodellklasse::LanduseAlbedo(int r, int c, const StepFactors& k) {
    // Without a land-use table the grid keeps what the set-up put there.
    if (!landuseTable) return in.albedo[r][c];
    const double position = in.landuse[1][r][c];
    const int count = landuseTable[0].GetCode();
    // Written as a negated range so that a NaN is turned away too, before the conversion to int.
    if (!(position >= 1 && position <= count)) return in.albedo[r][c];
    const int whole = static_cast<int>(position);
    double value = 0;
    if (shortcuts && landuseAlbedo.GroupValue(r, c, whole, value)) return value;
    auto evaluate = [&] {
        if (!shortcuts) return landuseTable[whole].GetAlbedo(*log, k.day, k.month, k.year, 1, r, c, in.elevation[r][c]);
        return landuseAlbedo.CellValue(*log, whole, r, c, in.elevation[r][c], omp_get_thread_num());
    };
    // Only whole positions are remembered; one such as 3.7 uses entry 3, but is evaluated anew
    // each time.
    if (albedoMemo.empty() || whole != position) return evaluate();
    AlbedoMemo& memo =
        albedoMemo[static_cast<std::size_t>(r) * (static_cast<std::size_t>(ncols) + 1) + static_cast<std::size_t>(c)];
    // The position is compared as well, so a cell whose land use changes within a generation is
    // not given the old value. Each cell has its own place, so the threads do not meet here.
    if (memo.generation != k.albedoGeneration || memo.position != whole) {
        memo.value = evaluate();
        memo.position = whole;
        memo.generation = k.albedoGeneration;
    }
    return memo.value;
}

void schneemodellklasse::SnowCellLoop(const StepFactors& k) {
    // A negative number means not yet counted. The count only decides how many threads are worth
    // while and is kept for the later steps.
    if (activeCells < 0) {
        activeCells = 0;
        for (int r = 1; r <= nrows; ++r)
            for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c)
                if (IsActive(r, c)) ++activeCells;
    }
    // A small grid is not worth waking every thread for.
    constexpr long kCellsPerThread = 2048;
    const int threads = ThreadsFor(static_cast<double>(activeCells), kCellsPerThread);
    // Holds the code of the first error, or 0 while there is none. Rows that have not begun are
    // then skipped, while rows already running are finished.
    std::atomic<int> failure{0};
    // IndexCell knows nothing of glaciers, so a run with glaciers sends all its cells through
    // SnowCell.
    const bool indexCells = k.indexShortcut && !glacierOn;
#pragma omp parallel for schedule(runtime) num_threads(threads)
    for (int r = 1; r <= nrows; ++r) {
        // A parallel loop cannot be left with break, so the remaining rows are passed over one by
        // one.
        if (failure.load(std::memory_order_relaxed) != 0) continue;
        try {
            const IndexRow rows = indexCells ? IndexRowOf(r) : IndexRow{};
            for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) {
                if (!IsActive(r, c)) continue;
                if (indexCells)
                    IndexCell(r, c, rows, k);
                else
                    SnowCell(r, c, k);
            }
            // The row's cells are at hand: its zone sums now, not in a pass of their own.
            if (zonesInLoop)
                statisticsRows.AddRow(r, [&](int row, int c, ZoneRowSums::Cell& cell) { AddZoneCell(row, c, cell); });
        } catch (const ModelError& e) {
            // An error may not leave the parallel region; it ends the step after it.
            int none = 0;
            // Stores the code only while the flag is still 0, so a later error does not replace
            // the first. An error with code 0 is stored as 1, or it would look like no error at
            // all.
            failure.compare_exchange_strong(none, e.code() != 0 ? e.code() : 1);
        }
    }
    if (const int code = failure.load()) throw ModelError(code);
}

// Runs the point model once for a short step, and for a long step first with the night temperature
// and then with the day temperature. Storages and temperatures are passed by reference, so the day
// share starts from what the night share left. The returned melt is the sum of both; fs is left as
// the last call set it.
double schneemodellklasse::PointModelShares(int r, int c, double& fs, double& S, double& L, double& Tot, double& Tsnow,
                                            double& Tsurf, double& E, bool onGlacier) {
    E = 0;  // the balances add the evaporation of each share
    if (timeStep <= 720)
        return SnowPointModel(in.temperature[r][c], 1.0, r, c, fs, S, L, Tot, Tsnow, Tsurf, E, onGlacier);
    double& water = in.water[r][c];
    const double P = water;
    double M =
        SnowPointModel(in.nightTemperature[r][c], nightFraction, r, c, fs, S, L, Tot, Tsnow, Tsurf, E, onGlacier);
    // The day share splits the same input: the deposition of the night
    // share must not be raised a second time.
    if (!onGlacier) water = P;
    M += SnowPointModel(in.temperature[r][c], sunFraction, r, c, fs, S, L, Tot, Tsnow, Tsurf, E, onGlacier);
    return M;
}

// Computes one cell in the general way. The storages are references into the grids, so whatever
// the chosen snow cover method does to them is seen by CoverTail and Permafrost, which must come
// after it.
void schneemodellklasse::SnowCell(int r, int c, const StepFactors& k) {
    const double f = GlacierFraction(r, c);
    const double T = in.temperature[r][c];
    out.outflow[r][c] = 0;
    out.meltOnly[r][c] = 0;
    if (gl.melt) gl.melt[r][c] = 0;
    double& S = out.solid[r][c];
    double& L = out.liquid[r][c];
    double& age = out.snowAge[r][c];
    const bool cold = T <= 0;

    CellLandAlbedo land(*this, r, c, k);
    // Only the energy balance reads the albedo before the tail below sets it
    // again, so the other methods skip the snow albedo of the old age.
    if (S + L <= 2.5)
        in.albedo[r][c] = land();
    else if (IsEnergyBalanceMethod(p.method))
        in.albedo[r][c] = SnowAlbedo(cold, age);

    // IceAndFirnMelt adds to these grids and is not called for every cell, so melt from the last
    // step would otherwise remain.
    if (glacierOn) {
        out.meltFirn[r][c] = 0;
        out.meltIce[r][c] = 0;
        if (gl.cellsOld) gl.cellsOld[r][c] = in.glacier[r][c];
    }

    if (f > 0) {
        GlacierizedCell(r, c, f, T, k);
    } else {
        double fs = 0;
        if (k.indexShortcut)
            IndexSnowCover(r, c, fs);
        else
            OpenSnowCover(r, c, fs);
        // Keeps a cell without a glacier part from carrying snow on the glacier; the test of the
        // first grid covers all three.
        if (gl.solid) gl.solid[r][c] = gl.liquid[r][c] = gl.total[r][c] = 0;
        // Read only now, because the point model can raise the water of the cell by deposition.
        // With fs = 0.25 and 8 mm, 2 mm are snow and 6 mm rain.
        const double P = in.water[r][c];
        in.snowFraction[r][c] = fs * P;
        in.rainFraction[r][c] = (1 - fs) * P;
    }

    CoverTail(T, in.water[r][c], S, L, age, out.snowDays[r][c], in.albedo[r][c], out.total[r][c], land);
    if (gl.total) gl.total[r][c] = gl.solid[r][c] + gl.liquid[r][c];
    if (permafrostOn) Permafrost(r, c);
}

void schneemodellklasse::OpenSnowCover(int r, int c, double& fs) {
    double& S = out.solid[r][c];
    double& L = out.liquid[r][c];
    const bool eb = IsEnergyBalanceMethod(p.method);
    double scratchSnow = nodata, scratchSurf = nodata, scratchE = 0;
    double& Tsnow = eb ? out.snowTemp[r][c] : scratchSnow;
    double& Tsurf = eb ? out.surfTemp[r][c] : scratchSurf;
    double& E = eb && in.snowEvaporation ? in.snowEvaporation[r][c] : scratchE;
    double Tot = S + L;
    const double M = PointModelShares(r, c, fs, S, L, Tot, Tsnow, Tsurf, E, false);
    double m = 0;
    const double outflow = MeltAndHold(M, p.CWH, S, L, m);
    out.outflow[r][c] = outflow;
    // Where nothing melted, the grid keeps the 0 that SnowCell has set.
    if (m > 0) out.meltOnly[r][c] = outflow;
}

// The short path holds for temperature-index methods without deposition, as it does not go through
// SnowPointModel.
bool schneemodellklasse::IndexShortcut() const {
    const int m = p.method;
    return shortcuts && IsTemperatureIndexMethod(m) && !IsDepositionMethod(m);
}

// The grid pointers are tested before they are used, since InitLakeCoupling sets them only for a
// flag other than 0. In a cell that is a lake with water on it, the index methods take all
// precipitation as rain.
bool schneemodellklasse::PondedLake(int r, int c) const {
    return lakeFlag != 0 && lakeCodes && pondStorage && lakeCodes[r][c] > 0 && pondStorage[r][c] > 0;
}

// The counterpart of PointModelShares for index methods, working on plain values so that
// IndexSnowCover and IndexCell can share it. Both shares get the full P and a weight of their own.
// The night share changes S and L before the day share reads them, so the two may not be swapped,
// and fs ends as that of the day temperature.
inline double schneemodellklasse::IndexShares(double T, double night, double P, bool rainOnly, double& fs, double& S,
                                       double& L) const {
    auto share = [&](double t, double w) {
        fs = rainOnly ? 0 : SnowShare(t);
        const snowkernel::Fall f = snowkernel::Split(fs, P);
        return snowkernel::IndexShare(t, w, f.snow, f.rain, p.T0, p.C0, stepsPerDay, S, L);
    };
    if (timeStep <= 720) return share(T, 1.0);
    double M = share(night, nightFraction);
    M += share(T, sunFraction);
    return M;
}

// Serves the cells without a glacier part in a run with glaciers. IndexCell does the same
// calculation for runs without glaciers, so a change to one belongs in the other too.
void schneemodellklasse::IndexSnowCover(int r, int c, double& fs) {
    double& S = out.solid[r][c];
    double& L = out.liquid[r][c];
    const double T = in.temperature[r][c];
    const double night = timeStep > 720 ? in.nightTemperature[r][c] : T;
    const double M = IndexShares(T, night, in.water[r][c], PondedLake(r, c), fs, S, L);
    double m = 0;
    const double outflow = MeltAndHold(M, p.CWH, S, L, m);
    out.outflow[r][c] = outflow;
    if (m > 0) out.meltOnly[r][c] = outflow;
}

// Fetches the row pointers once, so that IndexCell need not look them up for each cell. The night
// pointer stays null for short steps, and IndexCell then uses the step's temperature.
schneemodellklasse::IndexRow schneemodellklasse::IndexRowOf(int r) const {
    IndexRow row;
    row.T = in.temperature[r];
    row.night = timeStep > 720 ? in.nightTemperature[r] : nullptr;
    row.P = in.water[r];
    row.S = out.solid[r];
    row.L = out.liquid[r];
    row.total = out.total[r];
    row.age = out.snowAge[r];
    row.days = out.snowDays[r];
    row.albedo = in.albedo[r];
    row.outflow = out.outflow[r];
    row.meltOnly = out.meltOnly[r];
    row.snow = in.snowFraction[r];
    row.rain = in.rainFraction[r];
    return row;
}

// Gives the result of SnowCell for a cell without glaciers. S and L are copies here, not
// references, so they must be written back before Permafrost, which reads the grids.
void schneemodellklasse::IndexCell(int r, int c, const IndexRow& row, const StepFactors& k) {
    const double T = row.T[c];
    const double P = row.P[c];
    double S = row.S[c], L = row.L[c];
    CellLandAlbedo land(*this, r, c, k);
    // As in SnowCell, also where a failing land-use albedo ends the step.
    row.outflow[c] = 0;
    row.meltOnly[c] = 0;
    if (S + L <= 2.5) row.albedo[c] = land();

    double fs = 0;
    const double M = IndexShares(T, row.night ? row.night[c] : T, P, PondedLake(r, c), fs, S, L);
    double m = 0;
    const double outflow = MeltAndHold(M, p.CWH, S, L, m);
    row.outflow[c] = outflow;
    row.meltOnly[c] = m > 0 ? outflow : 0;
    row.snow[c] = fs * P;
    row.rain[c] = (1 - fs) * P;
    row.S[c] = S;
    row.L[c] = L;
    CoverTail(T, P, S, L, row.age[c], row.days[c], row.albedo[c], row.total[c], land);
    if (permafrostOn) Permafrost(r, c);
}

double schneemodellklasse::SnowShare(double T) const { return snowkernel::SnowShare(T, p.T0R, p.transzone); }

// Keeps two snow covers for the same cell: S and L as for open ground, Sg and Lg for the snow on
// the glacier. Method 13 runs the point model for both; the other methods use melt factors. Ice
// and firn can melt only once the solid snow on the glacier is gone.
void schneemodellklasse::GlacierizedCell(int r, int c, double /*f*/, double T, const StepFactors& k) {
    double& S = out.solid[r][c];
    double& L = out.liquid[r][c];
    double& Sg = gl.solid[r][c];
    double& Lg = gl.liquid[r][c];
    const double P = in.water[r][c];
    double mg = 0;

    if (g.method == 13) {
        const bool eb = IsEnergyBalanceMethod(p.method);
        double fs = 0;
        OpenSnowCover(r, c, fs);
        double gSnow = nodata, gSurf = nodata, gE = 0;
        double& Tsnow = eb && gl.snowTemp ? gl.snowTemp[r][c] : gSnow;
        double& Tsurf = eb && gl.surfTemp ? gl.surfTemp[r][c] : gSurf;
        double& E = eb && gl.evaporation ? gl.evaporation[r][c] : gE;
        double Totg = Sg + Lg;
        const double Mg = PointModelShares(r, c, fs, Sg, Lg, Totg, Tsnow, Tsurf, E, true);
        gl.melt[r][c] = MeltAndHold(Mg, p.CWH, Sg, Lg, mg);
    } else {
        const double fs = SnowShare(T);
        in.snowFraction[r][c] = fs * P;
        in.rainFraction[r][c] = (1 - fs) * P;
        // Both covers receive the full depth of precipitation; it is not divided by the glacier
        // part of the cell.
        S += fs * P;
        L += (1 - fs) * P;
        Sg += fs * P;
        Lg += (1 - fs) * P;
        const bool radiation = g.method == 2 || g.method == 12;
        // The total is that of the step before, since CoverTail and SnowCell renew it only after
        // this method. Snow that falls on bare ground therefore does not melt in the same step. As
        // an example, DDFsnow = 4, 3 degrees above T0 and 24 steps a day give 4 * 3 / 24 = 0.5.
        auto melt = [&](double previousTotal) {
            if (!(T > p.T0 && previousTotal > 0)) return 0.0;
            if (radiation) return (g.MF / stepsPerDay + k.As * in.glacierRadiation[r][c]) * (T - p.T0);
            return g.DDFsnow * (T - p.T0) / stepsPerDay;
        };
        double m = 0;
        const double outflow = MeltAndHold(melt(out.total[r][c]), p.CWH, S, L, m);
        out.outflow[r][c] = outflow;
        if (m > 0) out.meltOnly[r][c] = outflow;
        gl.melt[r][c] = MeltAndHold(melt(gl.total[r][c]), p.CWH, Sg, Lg, mg);
    }
    if (T > p.T0 && Sg <= 0) IceAndFirnMelt(r, c, T, mg, k);
}

// The melt mg of the snow on the glacier is subtracted first, so that the step in which the last
// snow goes does not count the same warmth twice. With d = 0.5, debrisFactor = 1, DDFice = 8, dT =
// 3, 24 steps a day and mg = 0.2, the ice melt is 0.5 - 0.2 = 0.3. A negative result is ignored
// below.
void schneemodellklasse::IceAndFirnMelt(int r, int c, double T, double mg, const StepFactors& k) {
    // Without a debris grid, or where it holds nodata, the factor is 1 and changes nothing.
    const double d = in.debris && in.debris[r][c] > nodata + 1 ? in.debris[r][c] : 1.0;
    const double dT = T - p.T0;
    double ice = 0, firn = 0;
    if (g.method == 1 || g.method == 11) {
        ice = d * g.debrisFactor * g.DDFice * dT / stepsPerDay - mg;
        firn = g.DDFfirn * dT / stepsPerDay - mg;
    } else {
        const double G = in.glacierRadiation[r][c];
        ice = d * g.debrisFactor * (g.MF / stepsPerDay + k.Ai * G) * dT - mg;
        firn = (g.MF / stepsPerDay + k.As * G) * dT - mg;
    }
    bool useIce = false, useFirn = false;
    // For methods 1 and 2 the glacier grid says whether a cell is ice (1) or firn (2). The other
    // methods take a cell as firn as long as its firn water equivalent is above 0.
    if (g.method == 1 || g.method == 2) {
        useIce = in.glacier[r][c] == 1;
        useFirn = in.glacier[r][c] == 2;
    } else {
        useFirn = gl.firnWE && gl.firnWE[r][c] > 0;
        useIce = !useFirn;
    }
    double X = 0;
    if (useIce && ice > 0) out.meltIce[r][c] = ice;
    if (useFirn && firn > 0) {
        out.meltFirn[r][c] += firn;
        X = firn;
    }
    if (!gl.firnStack) return;
    // Takes the firn melt from level 1 downwards until it is used up. Levels of 3 and 10 with a
    // melt of 5 become 0 and 8.
    double* levels = gl.firnStack[r][c];
    for (int level = 1; level <= g.firnLevels; ++level) {
        double& v = levels[level];
        if (v == nodata) v = 0;
        if (v >= X) {
            v -= X;
            X = 0;
            break;
        }
        X -= v;
        v = 0;
    }
    // Melt beyond the whole stack comes from the ice below.
    if (X > 0) out.meltIce[r][c] += X;
    // The loop above may stop early, so deeper levels can still hold nodata and count as 0 here.
    // The sum goes to level 0 and to firnWE, which decides between firn and ice in the next step.
    double sum = 0;
    for (int level = 1; level <= g.firnLevels; ++level) sum += levels[level] == nodata ? 0 : levels[level];
    levels[0] = sum;
    if (gl.firnWE) gl.firnWE[r][c] = sum;
}

// The thaw depth grows with the square root of the snow-free days: 16 days and a coefficient of
// 0.2 give 0.8.
void schneemodellklasse::Permafrost(int r, int c) {
    const double coefficient = in.thawCoefficient[r][c];
    double& depth = in.thawDepth[r][c];
    // Without a coefficient or depth there is nothing to limit the roots by.
    if (coefficient == nodata || depth == nodata) return;
    double& free = out.snowFreeDays[r][c];
    double& cover = out.snowCoverDays[r][c];
    // Given day counters may have gaps: a gap starts counting afresh.
    if (free == nodata) free = 0;
    if (cover == nodata) cover = 0;
    if (out.solid[r][c] + out.liquid[r][c] <= pf.maxSWESnowFree) {
        cover = 0;
        free += 1 / stepsPerDay;
        if (free > 0) depth = std::sqrt(free) * coefficient;
    } else {
        cover += 1 / stepsPerDay;
        // A short snow cover stops the thaw but keeps the count of snow-free days and the depth,
        // so the thaw goes on from there when the snow has gone. Only a cover that lasts
        // minSnowAgeRefreeze days sets both back to 0.
        if (cover >= pf.minSnowAgeRefreeze) {
            free = 0;
            depth = 0;
        }
    }
    double& root = in.rootDepth[r][c];
    // The roots can only become shorter here; a thaw that goes deeper later does not lengthen them
    // again.
    root = std::min(root, depth);
}
