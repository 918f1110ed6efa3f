// Evaluation of a per-fixpoint row for a day of the year at one cell: the
// effective fixpoint days (shifted by altitude or placed by the cell's
// phenology), the interval that holds the day, and linear interpolation in
// days (or, for forcing-driven fixpoints, in accumulated forcing).
//
// Nothing here writes to the record or allocates: the snow model evaluates
// the albedo for many cells at once.
#include <cmath>

#include "diaglog.h"
#include "landuse_record.h"

namespace {

inline std::size_t At(int i) { return static_cast<std::size_t>(i); }

}  // namespace

int landuseclass::EffectiveDay(DiagLog& log, int i, int startDay, double altitude) const {
    int day;
    const char* text;
    if (IsPhenologyStartMethod() && i == DynamicFixpointIndex) {
        day = startDay;
        text = "FATAL: \n---ERROR--\ndynamic phenology (method 1 or 2 at TStart) resulted in a Julian day of ";
    } else if (IsPhenologyStartMethod() && i == DynamicFixpointIndex + 1) {
        day = JulDays[At(i)] + startDay;
        text = "FATAL: \n---ERROR--\ndynamic phenology (method 1 or 2 after TStart) resulted in a Julian day of ";
    } else {
        // 400 m is the altitude without shift; the shift is truncated toward zero.
        day = JulDays[At(i)] + static_cast<int>(std::trunc((altitude - 400.0) * AltDep[At(i)]));
        text = "FATAL: \n---ERROR--\naltitude correction resulted in a Julian day of ";
    }
    if (day < -1 || day > 366) {
        log << text << day << " for fix point " << i << " (JD should be between 1 and 366)" << "[end-entry]";
        throw 152;
    }
    return day;
}

void landuseclass::ComputeEffectiveFixpoints(DiagLog& log, int startDay, double altitude,
                                             std::vector<int>& days) const {
    const int n = NumberOfFixpoints;
    days.assign(At(n) + 1, 0);
    for (int i = 1; i <= n; ++i) days[At(i)] = EffectiveDay(log, i, startDay, altitude);
    days[0] = JulDays[At(n)] - 366;
}

int landuseclass::FindFixpointInterval(DiagLog& log, int dayOfYear, int startDay, double altitude) const {
    const int n = NumberOfFixpoints;
    // Every effective day is checked first, so a bad table fails whatever day
    // is asked for.
    for (int i = 1; i <= n; ++i) EffectiveDay(log, i, startDay, altitude);
    int result = 1;
    if (n >= 1) {
        const int first = EffectiveDay(log, 1, startDay, altitude);
        if (dayOfYear > first && first >= 0) {
            result = 2;
            while (result <= n) {
                const int e = EffectiveDay(log, result, startDay, altitude);
                if (e >= dayOfYear || e < 0) break;
                ++result;
            }
        }
    }
    if (result > n + 1) {
        log << "FATAL: Julian-day-fixpoint at " << result << " is outside of the allowed range of " << 1 << " to "
            << n + 1 << "[end-entry]";
        throw 151;
    }
    return result;
}

double landuseclass::EvaluateFixpointRow(DiagLog& log, const std::vector<double>& row, int dayOfYear, int layer,
                                         int r, int c, double altitude) const {
    const int n = NumberOfFixpoints;
    if (n < 1 || row.size() < At(n) + 1) return 0.0;  // the reader gives every record a fixpoint
    if ((Method == 5 || Method == 6) && CellFixpointDayTables)
        return EvaluateCellFixpointRow(row, dayOfYear, layer, r, c);

    int start = -1;
    if (IsPhenologyStartMethod() && CellStartDayGrid)
        start = static_cast<int>(std::trunc(CellStartDayGrid[layer][r][c]));
    int i = FindFixpointInterval(log, dayOfYear, start, altitude);
    double d = dayOfYear;
    if (i == n + 1) {
        d -= 366;
        i = 1;
    }
    // Until the cell's start day has passed the value stays at the fixpoint
    // before the phenology start.
    if (IsPhenologyStartMethod() && i == DynamicFixpointIndex) return row[At(i - 1)];
    const int x0 = i - 1 == 0 ? JulDays[At(n)] - 366 : EffectiveDay(log, i - 1, start, altitude);
    const int x1 = EffectiveDay(log, i, start, altitude);
    return InterpolateLinear(x0, row[At(i - 1)], x1, row[At(i)], d);
}

double landuseclass::EvaluateCellFixpointRow(const std::vector<double>& row, int dayOfYear, int layer, int r,
                                             int c) const {
    const int n = NumberOfFixpoints;
    const double* p = CellFixpointDayTables[layer][r][c];
    const double d = dayOfYear;
    int i = 1;
    if (!(d < p[1] || n <= 1 || p[1] <= 0)) {
        i = 2;
        while (!(d < p[i] || p[i] <= 0 || i == n)) ++i;
    }
    if (Method == 5 && ForcingThreshold[At(i)] > 0 && CellForcingSumGrid) {
        // The upper fixpoint is reached by forcing: the value follows the
        // cell's forcing sum, not the day.
        const double f = CellForcingSumGrid[layer][r][c];
        return InterpolateLinear(p[0], row[At(i - 1)], GetForcingThresholdUnchecked(i), row[At(i)], f);
    }
    if (p[i] <= 0) return row[At(i - 1)];
    return InterpolateLinear(p[i - 1], row[At(i - 1)], p[i], row[At(i)], d);
}

double landuseclass::GetAlbedoForJulianDay(DiagLog& log, int dayOfYear, int layer, int row, int column,
                                           double altitude) const {
    return EvaluateFixpointRow(log, Albedo, dayOfYear, layer, row, column, altitude);
}

double landuseclass::GetAlbedo(DiagLog& log, std::int64_t day, std::int64_t month, std::int64_t year, int layer,
                               int row, int column, double altitude) const {
    return GetAlbedoForJulianDay(log, DayOfYear(day, month, year), layer, row, column, altitude);
}
