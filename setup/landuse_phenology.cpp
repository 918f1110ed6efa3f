// The dynamic phenology: the daily and weekly mean temperature that drive
// it, and its daily update of every cell and layer by the rules of the
// record's method.
#include <cmath>

#include "defltuzr.h"
#include "diaglog.h"
#include "grid_catalogue.h"
#include "landuse_rules.h"
#include "model_error.h"

// Looks the temperature grid up once and keeps the pointer. It has to run before the first
// AddStepTemperatureRow, which uses the pointer without a test.
void defaultini::BindPhenologyTemperature() {
    if (lu_.temperature) return;
    const int entry = GetGridIndex(grids::kTemperature, false);
    if (entry == 0) {
        *log << "FATAL: could not find grid with label \""
             << "temperature"
             << "\". \nThis grid must be present (either by interpolating "
             << "or by reading or as standard grid) for using dynamic phenology"
             << "[end-entry]";
        throw ModelError(33);
    }
    lu_.temperature = (*pool)[entry].matrix;
}

namespace {

// One row of the step's weighted temperature into the day's sum, in the
// zones. Without branches, so that the loop runs in vectors.
void AddTemperatureRow(const double* __restrict zone, const double* __restrict t, double* __restrict sum, int first,
                       int last, double weight, double noValue) {
    for (int c = first; c <= last; ++c) {
        const double added = sum[c] + weight * t[c];
        // Cells outside the zones get their own value back, so the store happens in each column
        // and needs no branch. The three rows must not overlap, as __restrict promises.
        sum[c] = zone[c] > noValue ? added : sum[c];
    }
}

}  // namespace

void defaultini::AddStepTemperatureRow(int r, double weight) {
    AddTemperatureRow(zoneGrid[r], lu_.temperature[r], lu_.temperatureSum[r], rowExtents[r].first,
                      rowExtents[r].last, weight, nodata);
}

void defaultini::AddStepTemperature(int timeStep) {
    // The step's share of a day of 1440 minutes. Steps of 60 minutes weigh 1/24 each, so 24 of
    // them at 12 degrees add up to 12: at the end of the day the sum is the daily mean.
    const double weight = timeStep / 1440.0;
#pragma omp parallel for schedule(runtime) num_threads(LoopThreads())
    for (int r = firstRow; r <= lastRow; ++r) AddStepTemperatureRow(r, weight);
}

// Gives the divisor for WeeklyMeanRow, growing from 1 to 7 and staying there. It changes shared
// state, so it belongs before the rows, once a day, and not inside the row loop.
double defaultini::AdvanceWeeklyDayCounter() {
    lu_.dayCounter = lu_.dayCounter + 1 < 7 ? lu_.dayCounter + 1 : 7;
    return lu_.dayCounter;
}

// Pushes the day's temperature onto the cell's seven-day stack and averages it. On the third day,
// values of 10, 12 and 14 give 36 / 3 = 12, as the levels still unused hold 0. It must run before
// ClearTemperatureSumRow empties the day's sum.
void defaultini::WeeklyMeanRow(int r, double days) {
    const Matrix3d stack = lu_.weeklyStack;
    const double* zone = zoneGrid[r];
    const double* sum = lu_.temperatureSum[r];
    double* mean = lu_.weeklyMean[r];
    for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) {
        if (!(zone[c] > nodata)) continue;
        double* levels = stack[r][c];
        // Runs from the top down so that each value is copied before it is overwritten. It stops
        // at 2 because level 0 is the cool-day counter and no temperature.
        for (int k = 7; k >= 2; --k) levels[k] = levels[k - 1];
        levels[1] = sum[c];
        double total = 0;
        for (int k = 1; k <= 7; ++k) total += levels[k];
        mean[c] = total / days;
    }
}

void defaultini::ClearTemperatureSumRow(int r) {
    const double* zone = zoneGrid[r];
    double* sum = lu_.temperatureSum[r];
    for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c)
        if (zone[c] > nodata) sum[c] = 0;
}

namespace {

// The pending fixpoint of a cell: the first whose day is not yet past or
// not yet known, within the record's fixpoints.
int PendingFixpoint(const double* p, int n, double day, double nodata) {
    // With days 100, 140 and -1, day 120 gives fixpoint 2 and day 150 gives fixpoint 3. When all
    // are past, the last one is returned. A record without fixpoints can still yield 1, which is
    // why callers compare the result with n.
    if (day <= p[1] || p[1] <= 0) return 1;
    int j = 2;
    for (; j <= n; ++j) {
        // Has to precede the test for 0 or less, which would otherwise take the nodata mark for a
        // fixpoint still waiting.
        if (p[j] <= nodata + 1) return j - 1;
        if (day <= p[j] || p[j] <= 0) return j;
    }
    return n;
}

}  // namespace

// Clears the flag of methods 4 and 6 on the first day of their dormancy; from then on their own
// rules apply. It writes to the shared records and so runs before the parallel row loop, which
// only reads them.
void defaultini::BeginPhenologyDay(int dayOfYear) {
    const int d = dayOfYear;
    const int count = landuseTable[0].GetCode();
    for (int k = 1; k <= count; ++k) {
        landuseclass& record = landuseTable[k];
        if ((record.GetMethod() == 4 && d == record.GetDP2_t0_dorm()) ||
            (record.GetMethod() == 6 && d == record.GetDP4_t0_dorm()))
            record.SetUpdatedFlag(0);
    }
}

void defaultini::UpdateDynamicPhenology(int dayOfYear, int layers) {
    BeginPhenologyDay(dayOfYear);
    // Every cell is visited by one iteration: the layers of a cell share its
    // leaf-fall day and counter.
#pragma omp parallel for schedule(runtime) num_threads(LoopThreads())
    for (int r = firstRow; r <= lastRow; ++r) PhenologyRow(r, dayOfYear, layers);
}

// Advances the state of each cell and layer in one row by a day. It reads the day's temperature
// sum and the weekly mean, so both must be complete, and the sum must not have been cleared yet.
void defaultini::PhenologyRow(int r, int dayOfYear, int layers) {
    const int d = dayOfYear;
    const Matrix theta = lu_.rootZoneMoisture;
    const double* zone = zoneGrid[r];
    for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) {
        if (!(zone[c] > nodata)) continue;
        const double t = lu_.temperatureSum[r][c];
        double& leafFall = lu_.leafFallStart[r][c];
        for (int layer = 1; layer <= layers; ++layer) {
            const std::size_t lk = static_cast<std::size_t>(layer);
            const double value = landuseLayers_[lk][r][c];
            if (IsEmptyLanduseLayer(value, nodata)) continue;
            // The value is used as an index without a test here, so it must be a whole position
            // within the table, as LanduseRecordAt demands.
            const landuseclass& rec = landuseTable[static_cast<int>(value)];
            const int method = rec.GetMethod();
            if (method < 3 || method > 6) continue;
            const int n = rec.GetNumberOfFixpoints();
            const std::vector<int>& days = rec.GetJulDays();
            auto day = [&](int i) { return static_cast<double>(days[static_cast<std::size_t>(i)]); };
            double stress = 0;
            // Grows from 0 at the record's limit to 1 at 150. With a limit of 50, a value of 100
            // gives 0.5, and a stress factor of 0.4 then raises the forcing rate by a fifth.
            if (theta && theta[r][c] >= rec.GetHReduDry())
                stress = (theta[r][c] - rec.GetHReduDry()) / (150.0 - rec.GetHReduDry());
            const double sf = rec.GetStressFactorDynPhen();
            auto forcing = [&](double rate) { return sf > 0 ? (1 + stress * sf) * rate : rate; };
            double* p = lu_.fixpointDays.empty() || !lu_.fixpointDays[lk] ? nullptr : lu_.fixpointDays[lk][r][c];
            double& f = lu_.forcingSum[lk][r][c];
            double& ch = lu_.chillingSum[lk][r][c];
            double& s = lu_.phenologyStart[lk][r][c];
            double& fc = lu_.forcingThreshold[lk][r][c];

            if (method == 3 || (rec.GetUpdatedFlag() && (method == 4 || method == 6))) {
                // A negative s means the season has not begun. Once it is set, the forcing sum
                // stands still until the reset day.
                if (s < 0 && d >= rec.GetDP1_t1_dorm()) {
                    f += forcing(SigmoidForcingRate(t, rec.GetDP1_T_Bf()));
                    if (f > rec.GetFStar()) {
                        s = d;
                        if ((method == 5 || method == 6) && p) {
                            const int j = PendingFixpoint(p, n, d, nodata);
                            p[j] = d;
                            // The next fixpoint follows at a distance: its table value is added to
                            // today, so 30 on day 110 gives 140.
                            if (j < n) p[j + 1] = day(j + 1) + d;
                        }
                    }
                }
                if (d == rec.GetJDReset_TStart()) {
                    f = 0;
                    s = -1;
                    leafFall = 0;
                    if (p)
                        for (int i = 1; i <= n; ++i)
                            p[i] =
                                method == 5 && rec.GetForcingThresholdUnchecked(i) >= 0 && day(i) > d ? -1 : day(i);
                }
            } else if (method == 4) {
                if (s < 0 && d >= rec.GetDP2_t1_dorm()) {
                    f += forcing(SigmoidForcingRate(t, rec.GetDP2_T_Bf()));
                    if (f > fc) s = d;
                }
                // The dormancy may span the turn of the year.
                if (d >= rec.GetDP2_t0_dorm() || d < rec.GetDP2_t1_dorm())
                    ch += ChillingUnits(t, rec.GetDP2_Offset_1(), rec.GetDP2_T_Bc(), rec.GetDP2_Offset_2());
                if (d == rec.GetJDReset_TStart()) {
                    f = 0;
                    s = -1;
                }
                if (d == rec.GetDP2_t0_dorm() - 1) ch = 0;
                // Fixed on the day before forcing starts to count, so that it is ready for the
                // first comparison. With a = 100, b = -0.01 and a chilling sum of 50 it is about
                // 60.7.
                if (d == rec.GetDP2_t1_dorm() - 1) fc = rec.GetDP2_Par_a() * std::exp(rec.GetDP2_Par_b() * ch);
            } else if (method == 5) {
                if (!p) continue;
                const int j = PendingFixpoint(p, n, d, nodata);
                // A fixpoint is reached at the latest on its table day.
                if (j <= n && d >= day(j) && rec.GetForcingThresholdUnchecked(j) > 0) {
                    // The table day replaces the waiting mark, so the forcing test further down no
                    // longer dates this fixpoint.
                    p[j] = day(j);
                    p[0] = rec.GetForcingThresholdUnchecked(j);
                }
                const double base = rec.GetDP1_T_Bf();
                f += forcing(t > base ? t - base : 0.0);
                const double threshold = j <= n ? rec.GetForcingThresholdUnchecked(j) : -1.0;
                // Only a fixpoint still waiting is dated, so a day once set is not moved by
                // further warmth.
                if (p[j] < 0 && f >= threshold) {
                    p[j] = d;
                    p[0] = threshold;
                }
                if (d == 1) {
                    f = 0;
                    p[0] = 0;
                    // At the new year, fixpoints without a threshold, or with a table day below 2,
                    // take their table day at once; the rest wait again as -1.
                    for (int i = 1; i <= n; ++i)
                        p[i] = rec.GetForcingThresholdUnchecked(i) < 0 || day(i) < 2 ? day(i) : -1;
                }
            } else {  // method 6
                if (s < 0 && d >= rec.GetDP4_t1_dorm()) {
                    const int j = p ? PendingFixpoint(p, n, d, nodata) : 1;
                    f += forcing(t >= rec.GetDP4_T1() ? t - rec.GetDP4_T1() : 0.0);
                    if (f > fc) {
                        s = d;
                        if (p) {
                            p[j] = d;
                            if (j < n) p[j + 1] = day(j + 1) + d;
                        }
                    }
                }
                if ((d >= rec.GetDP4_t0_dorm() || s < 0) && t <= rec.GetDP4_T0()) ch += 1;
                if (d == rec.GetJDReset_TStart()) {
                    f = 0;
                    s = -1;
                    leafFall = 0;
                    if (p)
                        for (int i = 1; i <= n; ++i) p[i] = day(i);
                }
                if (d == rec.GetDP4_t0_dorm() - 1) ch = 0;
                // Recomputed daily until the season begins, after today's comparison, so a new
                // value counts from tomorrow. The logarithm needs a positive sum; without chilling
                // the first parameter stands alone. With 300, -50 and a sum of 20 the threshold is
                // about 150.
                if (d >= rec.GetDP4_t1_dorm() - 1 && s < 0)
                    fc = ch > 0 ? rec.GetDP4_Par_a() + rec.GetDP4_Par_b() * std::log(ch) : rec.GetDP4_Par_a();
                if (d >= rec.GetDP4_t_xs1() && leafFall <= 0 && s > 0) {
                    // Counts days in a row with a weekly mean below the limit; one warmer day sets
                    // it back to 0. Five such days, or the table day at the latest, start the leaf
                    // fall.
                    double& counter = lu_.weeklyStack[r][c][0];
                    if (lu_.weeklyMean[r][c] >= rec.GetDP4_T_xylstop())
                        counter = 0;
                    else
                        counter += 1;
                    const int sp = rec.GetDP4_SPSLF();
                    const bool inRange = sp >= 0 && sp <= n;
                    if (counter >= 5 || !inRange || d >= day(sp)) {
                        if (inRange && p) {
                            // The following fixpoint moves by the same number of days, which needs
                            // the old p[sp] and so comes before it is overwritten: 280 brought
                            // forward to 270 turns 300 into 290.
                            if (sp < n) p[sp + 1] += d - p[sp];
                            p[sp] = d;
                            // Earlier fixpoints that lie after today, are still unknown or fall
                            // below their predecessor are set to yesterday, so 285 becomes 269 on
                            // day 270.
                            for (int i = 1; i <= sp - 1; ++i)
                                if (p[i] > d || p[i] < 0 || p[i] < p[i - 1]) p[i] = d - 1;
                        }
                        // The day is kept per cell, so once one layer has set it, the layers after
                        // it skip this block until a reset.
                        leafFall = d;
                    }
                }
            }
        }
    }
}
