// One routing step of a reservoir: its balance and the sub-stepped outflow
// of its rule, with the mode-8 abstractions drawing in the same sub-steps.
#include <algorithm>
#include <cmath>

#include "speicher.h"
#include "tracer_info.h"

// Mean weighted by the size of the amounts, whatever their sign: 2 in 300 m3 and 5 in 100 m3 give
// 2.75. Two zero amounts give 0 instead of a division by zero.
double SP_class::MixConcentration(double c1, double c2, double w1, double w2) {
    const double sum = std::fabs(w1) + std::fabs(w2);
    return sum == 0 ? 0.0 : (c1 * std::fabs(w1) + c2 * std::fabs(w2)) / sum;
}

// Plays the step through on a copy of the volume, in sub-steps of dTmin seconds, and leaves the
// store itself to Step. Returns the mean release per second and fills `amounts` with the mean rate
// of each draw.
double SP_class::EvaluateRule(double Qin, double dt, const ModelDate& date, const std::vector<ReservoirDraw>& drawing,
                              std::vector<double>& amounts) {
    const double dts = 60 * dt;
    // dt is in minutes: 60 minutes with a dTmin of 600 s give 6 sub-steps.
    const double count = std::trunc(dts / dTmin);
    amounts.assign(drawing.size(), 0.0);
    if (!(count >= 1)) return 0.0;  // sub-steps longer than the step release nothing
    const int steps = static_cast<int>(count);

    const RuleTable::Column column = rules.ColumnOf(static_cast<int>(date.month), static_cast<int>(date.day));
    // Without a date the window is closed.
    const bool open = date.month >= 1 && rules.WindowOpen(column.j, date, true);
    const bool inverted = rules.Inverted();
    const int R = rules.Rows();
    const double top = R >= 1 ? rules.Threshold(R) : 0.0;
    // A lake above its highest rule threshold releases at least its inflow
    // once its level stands 0.5 m above that threshold's level.
    const double reference = lakeFlag && R >= 1 ? LevelFromVolume(top) : 0.0;
    const double cap = rules.TargetCap(column.j);

    double V = volume[0];
    double released = 0;
    for (int k = 1; k <= steps; ++k) {
        const double S = V + Qin * dTmin;
        double value = 0;
        // Above the highest threshold water is released even when the window is closed. A plain
        // reservoir passes its inflow on; a lake follows the extrapolated rule.
        if (!inverted && R >= 1 && S > top) {
            if (!lakeFlag) {
                value = Qin;
            } else {
                value = rules.Lookup(S, column, RuleTable::AboveTop::Extrapolate);
                if (Qin > value && LevelFromVolume(S) > reference + 0.5) value = Qin;
            }
        } else if (open) {
            value = rules.Lookup(S, column, RuleTable::AboveTop::Extrapolate);
        }
        // A cap of 0 or less means no cap.
        if (cap > 0) value = std::min(value, cap);
        V = S - value * dTmin;
        if (V < 0) {
            // V is negative here, so this cuts the release to what was there: a shortfall of 60 m3
            // in 600 s lowers it by 0.1 m3/s.
            value += V / dTmin;
            V = 0;
        }
        released += std::max(value, 0.0) / steps;
        // Each draw sees the volume left by the release and the draws before it, so their order
        // decides who gets the last water.
        for (std::size_t a = 0; a < drawing.size(); ++a) {
            double w = drawing[a](V) * dTmin;
            V -= w;
            if (V < 0) {
                w += V;
                V = 0;
            }
            amounts[a] = std::max(amounts[a], 0.0) + w;
        }
    }
    // From m3 to a mean rate over the whole step; Step multiplies by the same seconds again.
    for (double& a : amounts) a /= dts;
    return released;
}

// inflow[0] is a rate, the entries behind it are concentrations; X1 and X2 are volumes taken out
// before the rule runs. A date without a year still yields an outflow, but neither inflow nor
// release then changes the store.
void SP_class::Step(const std::vector<double>& inflow, const std::vector<ReservoirDraw>& drawing,
                    std::vector<double>& amounts, double dt, double X1, double X2, const ModelDate& date) {
    const double dts = 60 * dt;
    stepSeconds = dts;
    const double Qin = inflow[0];
    inflowVolume = releasedVolume = irrigation = groundwater = evaporation = precipitation = 0;
    change = abstracted = balanceError = area = 0;
    const double I = Qin * dts;
    irrigation = X1;

    if (lakeFlag) {
        const double cell = geometry.cellsize * geometry.cellsize;
        const bool exchange = lake.qDownExt && lake.baseflow;
        for (int r = boxFirstRow; r <= boxLastRow; ++r)
            for (int c = boxFirstCol; c <= boxLastCol; ++c) {
                if (!IsLakeCell(r, c) || !(lake.ponding[r][c] > 0)) continue;
                evaporation += lake.realTranspiration[r][c] * cell / 1000;
                precipitation += lake.precOnLakes[r][c] * cell / 1000;
                if (!exchange) continue;
                const double q = lake.qDownExt[r][c];
                // A flux that is practically 0 counts as not given, and the cell's baseflow is
                // taken as a loss instead.
                if (std::fabs(q) > 1e-10)
                    groundwater += q * cell * dts;
                else
                    groundwater -= lake.baseflow[r][c] * cell * dts;
            }
        VolumeFromGrid(gridVolume);
        // The water of the cells is spread to one level before the area is counted, since
        // levelling changes which cells are wet.
        LevelToGrid(gridVolume[0]);
        for (int r = boxFirstRow; r <= boxLastRow; ++r)
            for (int c = boxFirstCol; c <= boxLastCol; ++c)
                if (IsLakeCell(r, c) && lake.ponding[r][c] > 0) area += cell;
        // The volume before the grid's is taken over is kept for the balance error at the end.
        previousVolume = volume;
        volume = gridVolume;
    }

    double& V = volume[0];
    V = std::max(0.0, V - X1 - X2);
    stepDate = date;
    double entering = 0;
    if (date.year > 0) {
        for (int t = 1; t <= tracerCount; ++t) {
            const std::size_t st = static_cast<std::size_t>(t);
            // Decay comes before mixing, so it acts on the stored water and not on the new inflow.
            if (tracerRecords && tracerRecords[t - 1].Radioactive) volume[st] *= tracerRecords[t - 1].decayFactor;
            volume[st] = MixConcentration(volume[st], inflow[st], V, I);
        }
        entering = I;
    }
    inflowVolume = I;

    // The inflow is not yet in V: EvaluateRule adds it sub-step by sub-step, and adding it earlier
    // would count it twice.
    double Qout = EvaluateRule(Qin, dt, date, drawing, amounts);
    abstracted = 0;
    if (date.year > 0) {
        abstracted = X2;
        for (double rate : amounts) {
            abstracted += rate * dts;
            // V may drop below 0 for a moment, as the draws could also use the inflow that is
            // added next.
            V -= rate * dts;
        }
    }
    V += entering;
    // Never more out than is there, and never water out of an empty store.
    if (Qout * dts > V) Qout = V > 0 ? V / dts : 0.0;
    if (date.year > 0) {
        V = std::max(0.0, V - Qout * dts);
        LevelToGrid(V);
    }
    outflow = Qout;
    releasedVolume = Qout * dts;
    if (lakeFlag) {
        change = I + groundwater + precipitation - evaporation - X1 - abstracted - releasedVolume;
        // What the volume really changed by, less what the terms explain.
        balanceError = V - previousVolume[0] - change;
    }
}
