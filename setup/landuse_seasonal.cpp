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
#include "model_error.h"

namespace {

inline std::size_t At(int i) { return static_cast<std::size_t>(i); }

// A fixpoint day shifted by the altitude (400 m is the altitude without
// shift; the shift is truncated toward zero), in double: an altitude that
// is no number or a shift beyond any day of the year is no int.
inline double ShiftedDay(int day, double altitude, double daysPerMetre) {
    // The test for 0 keeps the table day even when the altitude is no number. With 0.03 days per
    // metre, day 120 becomes 136 at 950 m (16.5 cut to 16) and 119 at 350 m (-1.5 cut to -1).
    return daysPerMetre == 0 ? day : day + std::trunc((altitude - 400.0) * daysPerMetre);
}

// A day that is no number fails both comparisons and so counts as out of range. The lower bound is
// -1 because CellStartDay uses that value for a start day that is not known.
inline bool IsDayInRange(double day) { return day >= -1 && day <= 366; }

}  // namespace

// Picks one of three sources for the day of fixpoint i. With a phenology start method, fixpoint
// DynamicFixpointIndex is the start day itself, and for the next one the table holds a distance
// from that start: 30 with a start on day 95 gives 125. Neither gets an altitude shift; the other
// fixpoints do.
double landuseclass::UncheckedEffectiveDay(int i, int startDay, double altitude) const {
    if (IsPhenologyStartMethod() && i == DynamicFixpointIndex) return startDay;
    if (IsPhenologyStartMethod() && i == DynamicFixpointIndex + 1)
        return static_cast<double>(JulDays[At(i)]) + startDay;
    return ShiftedDay(JulDays[At(i)], altitude, AltDep[At(i)]);
}

int landuseclass::EffectiveDay(DiagLog& log, int i, int startDay, double altitude) const {
    // The range is checked while the day is still a double, because converting a value that does
    // not fit an int is undefined.
    const double day = UncheckedEffectiveDay(i, startDay, altitude);
    if (!IsDayInRange(day)) {
        const char* text;
        if (IsPhenologyStartMethod() && i == DynamicFixpointIndex)
            text = "FATAL: \n---ERROR--\ndynamic phenology (method 1 or 2 at TStart) resulted in a Julian day of ";
        else if (IsPhenologyStartMethod() && i == DynamicFixpointIndex + 1)
            text = "FATAL: \n---ERROR--\ndynamic phenology (method 1 or 2 after TStart) resulted in a Julian day of ";
        else
            text = "FATAL: \n---ERROR--\naltitude correction resulted in a Julian day of ";
        log << text << day << " for fix point " << i << " (JD should be between 1 and 366)"
            << "[end-entry]";
        throw ModelError(152);
    }
    return static_cast<int>(day);
}

// Fills days with the effective day of each fixpoint and stops with the exception of EffectiveDay
// at the first one out of range. Whatever the vector held before is replaced.
void landuseclass::ComputeEffectiveFixpoints(DiagLog& log, int startDay, double altitude,
                                             std::vector<int>& days) const {
    const int n = NumberOfFixpoints;
    days.assign(At(n) + 1, 0);
    for (int i = 1; i <= n; ++i) days[At(i)] = EffectiveDay(log, i, startDay, altitude);
    // Entry 0 comes from the table day of the last fixpoint, without its altitude shift;
    // PositionForJulianDay uses the same lower end for the first interval.
    days[0] = JulDays[At(n)] - 366;
}

// Returns the upper end of the interval that holds the day. With effective days 100, 200 and 300,
// day 150 and day 200 give 2, day 201 gives 3, and day 310 gives 4, which is n + 1 and tells the
// caller to wrap into the next year.
int landuseclass::FindFixpointInterval(DiagLog& log, int dayOfYear, int startDay, double altitude) const {
    const int n = NumberOfFixpoints;
    // Every effective day is checked, so a bad table fails whatever day is
    // asked for; the same pass finds the interval.
    int first = 0;
    int found = 0;
    for (int i = 1; i <= n; ++i) {
        const int e = EffectiveDay(log, i, startDay, altitude);
        if (i == 1) first = e;
        // The test for found == 0 keeps the first match while the loop goes on checking the rest.
        // A negative day, which after the range check can only be -1, ends the search like a day
        // not yet reached.
        if (i >= 2 && found == 0 && (e >= dayOfYear || e < 0)) found = i;
    }
    int result = 1;
    // A day up to the first fixpoint, or a first fixpoint at -1, stays in interval 1.
    if (n >= 1 && dayOfYear > first && first >= 0) result = found > 0 ? found : n + 1;
    if (result > n + 1) {
        log << "FATAL: Julian-day-fixpoint at " << result << " is outside of the allowed range of " << 1 << " to "
            << n + 1 << "[end-entry]";
        throw ModelError(151);
    }
    return result;
}

// Does the work of EffectiveDay for all fixpoints without logging or throwing, so a caller can
// learn beforehand that an evaluation would fail. The caller must provide room for n + 1 ints in
// days.
landuseclass::CellDays landuseclass::CellEffectiveDays(int layer, int r, int c, double altitude, int* days) const {
    if (CellFixpointDays(layer, r, c)) return CellDays::kPerCell;
    // UncheckedEffectiveDay for every fixpoint, with the method's tests and
    // the cell's start day taken once.
    const bool phenology = IsPhenologyStartMethod();
    // With -2 neither i == dynamic nor i == dynamic + 1 can hold, since i starts at 1, so every
    // fixpoint takes the altitude shift.
    const int dynamic = phenology ? DynamicFixpointIndex : -2;
    const int start = phenology ? CellStartDay(layer, r, c) : -1;
    bool inYear = true;
    for (int i = 1; i <= NumberOfFixpoints; ++i) {
        const double day = i == dynamic       ? start
                           : i == dynamic + 1 ? static_cast<double>(JulDays[At(i)]) + start
                                              : ShiftedDay(JulDays[At(i)], altitude, AltDep[At(i)]);
        const bool in = IsDayInRange(day);
        // A day out of range is stored as 0 instead of being converted; the return value, not the
        // 0, reports it.
        days[i] = in ? static_cast<int>(day) : 0;
        inYear = inYear && in;
    }
    return inYear ? CellDays::kInYear : CellDays::kOutsideYear;
}

const double* landuseclass::CellFixpointDays(int layer, int r, int c) const {
    // Null sends the callers to the record's own fixpoint days. The indices are not checked here
    // and must lie within the attached tables.
    if ((Method == 5 || Method == 6) && CellFixpointDayTables) return CellFixpointDayTables[layer][r][c];
    return nullptr;
}

// Finds the two row entries around the day and the scale between them, without touching a row.
// Cells with their own fixpoint days are searched directly; the others go through
// FindFixpointInterval, which may throw. ValueAt then applies the result to a row of the same
// record.
landuseclass::FixpointPosition landuseclass::PositionForJulianDay(DiagLog& log, int dayOfYear, int layer, int r, int c,
                                                                  double altitude) const {
    FixpointPosition at;
    const int n = NumberOfFixpoints;
    if (n < 1) return at;  // the reader gives every record a fixpoint
    at.given = true;
    if (const double* p = CellFixpointDays(layer, r, c)) {
        // The cell's own days: no altitude shift and no wrap.
        const double d = dayOfYear;
        int i = 1;
        // Interval 1 holds before the first fixpoint, with a single fixpoint, or while the first
        // one has no positive day.
        if (!(d < p[1] || n <= 1 || p[1] <= 0)) {
            // Ends at the first fixpoint after the day, at one whose day is 0 or less, or at n, so
            // p is not read beyond entry n. With days 100, 200 and 0, day 250 ends at 3.
            i = 2;
            while (!(d < p[i] || p[i] <= 0 || i == n)) ++i;
        }
        at.lower = i - 1;
        at.upper = i;
        // This case comes before the test of p[i] because a fixpoint driven by forcing may have no
        // day yet and is still interpolated. From 0 to a threshold of 200, a forcing sum of 50
        // gives a quarter of the way to the upper value.
        if (Method == 5 && ForcingThreshold[At(i)] > 0 && CellForcingSumGrid) {
            // The upper fixpoint is reached by forcing: the value follows the
            // cell's forcing sum, not the day.
            at.x0 = p[0];
            at.x1 = GetForcingThresholdUnchecked(i);
            at.x = CellForcingSumGrid[layer][r][c];
        } else if (p[i] <= 0) {
            // Without a day for the upper fixpoint there is no interval to interpolate over, so
            // the lower value stays.
            at.constant = true;
        } else {
            at.x0 = p[i - 1];
            at.x1 = p[i];
            at.x = d;
        }
        return at;
    }
    // While the start day is -1, the search stops at the phenology fixpoint and the value is held
    // below. With DynamicFixpointIndex 2 and a first fixpoint on day 60, day 100 gives i = 2 and
    // keeps the value of entry 1.
    const int start = CellStartDay(layer, r, c);
    int i = FindFixpointInterval(log, dayOfYear, start, altitude);
    double d = dayOfYear;
    // Past the last fixpoint the day moves back by 366 into the interval from entry 0 to entry 1,
    // whose lower end lies in the year before.
    if (i == n + 1) {
        d -= 366;
        i = 1;
    }
    at.lower = i - 1;
    at.upper = i;
    // Until the cell's start day has passed the value stays at the fixpoint
    // before the phenology start.
    if (IsPhenologyStartMethod() && i == DynamicFixpointIndex) {
        at.constant = true;
        return at;
    }
    // FindFixpointInterval has already checked fixpoints 1..n with the same start and altitude, so
    // these two calls cannot throw.
    at.x0 = i - 1 == 0 ? JulDays[At(n)] - 366 : EffectiveDay(log, i - 1, start, altitude);
    at.x1 = EffectiveDay(log, i, start, altitude);
    at.x = d;
    return at;
}

double landuseclass::ValueAt(const FixpointPosition& at, const std::vector<double>& row) const {
    // A row with fewer than n + 1 values, such as one never filled, gives 0 just like a record
    // without fixpoints.
    if (!at.given || row.size() < At(NumberOfFixpoints) + 1) return 0.0;
    if (at.constant) return row[At(at.lower)];
    return InterpolateLinear(at.x0, row[At(at.lower)], at.x1, row[At(at.upper)], at.x);
}

double landuseclass::EvaluateFixpointRow(DiagLog& log, const std::vector<double>& row, int dayOfYear, int layer, int r,
                                         int c, double altitude) const {
    // Tested before the search, so a row that is not filled gives 0 even where the fixpoint days
    // of the cell would raise an error.
    if (NumberOfFixpoints < 1 || row.size() < At(NumberOfFixpoints) + 1) return 0.0;
    return ValueAt(PositionForJulianDay(log, dayOfYear, layer, r, c, altitude), row);
}

// --- the monthly scheme ---------------------------------------------------------

double landuseclass::EvaluateMonthlyRow(const std::vector<double>& row, std::int64_t day, std::int64_t month,
                                        std::int64_t year) const {
    // The month is checked first because it serves as an index below.
    if (month < 1 || month > 12) throw ModelError(154);
    // Entries m - 1 to m + 1 are read, so December needs all 14 values.
    if (row.size() < At(static_cast<int>(month)) + 2) throw ModelError(155);
    // Month lengths of the date's year, local to the call; entry 0 is the
    // December before.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int m = static_cast<int>(month);
    // Index 0 gives the 31 days of the December before, which the first half of January needs.
    auto length = [&](int k) -> double { return k == 2 ? (leap ? 29 : 28) : DaysPerMonth[k]; };
    const double d = static_cast<double>(day);
    // Each monthly value holds on the 15th of its month.
    if (d >= 15) {
        // From the 15th on the value runs towards the next month over the length of this one: 20
        // April weighs April by 25/30 and May by 5/30.
        const double l = length(m);
        return row[At(m)] * (l + 15 - d) / l + row[At(m + 1)] * (d - 15) / l;
    }
    // Before the 15th the span is the length of the month before, as it runs from that month's
    // 15th: 5 March 2001 weighs February by 10/28 and March by 18/28.
    const double l = length(m - 1);
    return row[At(m - 1)] * (15 - d) / l + row[At(m)] * (l + d - 15) / l;
}

double landuseclass::EvaluateMonthlyRowForJulianDay(const std::vector<double>& row, int dayOfYear) const {
    if (dayOfYear < 0) throw ModelError(153);
    // Day 366 wraps to 1, and day 0 is raised to 1 in the next step, so both are read as 1
    // January.
    int d = dayOfYear > 365 ? dayOfYear % 365 : dayOfYear;
    if (d == 0) d = 1;
    int month = 1;
    // Takes off full months until the rest fits: day 60 leaves 29 after January and 1 after
    // February, which is 1 March.
    while (month < 12 && d > DaysPerMonth[month]) {
        d -= DaysPerMonth[month];
        ++month;
    }
    return EvaluateMonthlyRow(row, d, month, 2001);  // a common year: February has 28 days
}

// Methods 0 and 1 read the row as monthly values, the others as one value per fixpoint. The cell,
// the altitude and the log matter only for the latter.
double landuseclass::EvaluateResistance(DiagLog& log, const std::vector<double>& row, int dayOfYear, int layer, int r,
                                        int c, double altitude) const {
    if (Method <= 1) return EvaluateMonthlyRowForJulianDay(row, dayOfYear);
    return EvaluateFixpointRow(log, row, dayOfYear, layer, r, c, altitude);
}

// For monthly rows the date goes on as it is, with the February of its own year. The form by day
// of the year assumes 365 days, so after February of a leap year the two can differ: 1 March 2024
// is day 61, which that form reads as 2 March.
double landuseclass::EvaluateResistance(DiagLog& log, const std::vector<double>& row, std::int64_t day,
                                        std::int64_t month, std::int64_t year, int layer, int r, int c,
                                        double altitude) const {
    if (Method <= 1) return EvaluateMonthlyRow(row, day, month, year);
    return EvaluateFixpointRow(log, row, DayOfYear(day, month, year), layer, r, c, altitude);
}

// --- the parameter rows -----------------------------------------------------------

double landuseclass::GetRscForJulianDay(DiagLog& log, int dayOfYear, int layer, int row, int column,
                                        double altitude) const {
    return EvaluateResistance(log, rsc, dayOfYear, layer, row, column, altitude);
}

double landuseclass::GetRsc(DiagLog& log, std::int64_t day, std::int64_t month, std::int64_t year, int layer, int row,
                            int column, double altitude) const {
    return EvaluateResistance(log, rsc, day, month, year, layer, row, column, altitude);
}

double landuseclass::GetRsInterceptionForJulianDay(DiagLog& log, int dayOfYear, int layer, int row, int column,
                                                   double altitude) const {
    return EvaluateResistance(log, rs_interception, dayOfYear, layer, row, column, altitude);
}

double landuseclass::GetRsInterception(DiagLog& log, std::int64_t day, std::int64_t month, std::int64_t year, int layer,
                                       int row, int column, double altitude) const {
    return EvaluateResistance(log, rs_interception, day, month, year, layer, row, column, altitude);
}

double landuseclass::GetRsEvaporationForJulianDay(DiagLog& log, int dayOfYear, int layer, int row, int column,
                                                  double altitude) const {
    return EvaluateResistance(log, rs_evaporation, dayOfYear, layer, row, column, altitude);
}

double landuseclass::GetRsEvaporation(DiagLog& log, std::int64_t day, std::int64_t month, std::int64_t year, int layer,
                                      int row, int column, double altitude) const {
    return EvaluateResistance(log, rs_evaporation, day, month, year, layer, row, column, altitude);
}

// Defines both forms of a getter, the date form calling the other one. ROW is the member vector
// and row the grid index. These rows have no monthly branch, whatever the method.
#define KORVA_FIXPOINT_PARAMETER(NAME, ROW)                                                                     \
    double landuseclass::NAME##ForJulianDay(DiagLog& log, int dayOfYear, int layer, int row, int column,        \
                                            double altitude) const {                                            \
        return EvaluateFixpointRow(log, ROW, dayOfYear, layer, row, column, altitude);                          \
    }                                                                                                           \
    double landuseclass::NAME(DiagLog& log, std::int64_t day, std::int64_t month, std::int64_t year, int layer, \
                              int row, int column, double altitude) const {                                     \
        return NAME##ForJulianDay(log, DayOfYear(day, month, year), layer, row, column, altitude);              \
    }

// A further line here also needs both declarations in the class.
KORVA_FIXPOINT_PARAMETER(GetZ0, Z0)
KORVA_FIXPOINT_PARAMETER(GetLAI, LAI)
KORVA_FIXPOINT_PARAMETER(GetVCF, VCF)
KORVA_FIXPOINT_PARAMETER(GetAlbedo, Albedo)
KORVA_FIXPOINT_PARAMETER(GetStemDiameter, SR_StemDiameter)
KORVA_FIXPOINT_PARAMETER(GetResidueCoverage, SR_ResidCovrg)
#undef KORVA_FIXPOINT_PARAMETER

double landuseclass::GetRootDepthForJulianDay(DiagLog& log, int dayOfYear, int layer, int row, int column,
                                              double altitude) const {
    try {
        // The search logs its own entry before it throws, so the coordinates follow as a second
        // entry.
        return EvaluateFixpointRow(log, RootDepth, dayOfYear, layer, row, column, altitude);
    } catch (const ModelError&) {
        // The table alone does not say where the fault shows: name the cell.
        log << "FATAL: Coordinates: i=" << row << ", j=" << column << "\nLayer=" << layer << "\nAltitude=" << altitude
            << "m\nJulday=" << dayOfYear << "\nLanduse Code=" << Code << "\nTStart=" << VegetationDayState
            << "[end-entry]";
        // Passes on the same exception, so its code is kept.
        throw;
    }
}

double landuseclass::GetRootDepth(DiagLog& log, std::int64_t day, std::int64_t month, std::int64_t year, int layer,
                                  int row, int column, double altitude) const {
    // DayOfYear runs before the call and thus outside its try block: a date error carries no
    // coordinates.
    return GetRootDepthForJulianDay(log, DayOfYear(day, month, year), layer, row, column, altitude);
}

// --- the balance vegetation period ------------------------------------------------

int landuseclass::CellFixpointBefore(const double* p, double day) const {
    // The same search as for cell fixpoint days in PositionForJulianDay, returning the lower end.
    // With days 100, 200 and 300, day 250 stops at j = 3 and gives 2.
    const int n = NumberOfFixpoints;
    if (day < p[1] || n <= 1 || p[1] <= 0) return 0;
    int j = 2;
    while (!(day < p[j] || p[j] <= 0 || j == n)) ++j;
    return j - 1;
}

double landuseclass::GetVegetationPeriodStartForJulianDay(DiagLog& log, int dayOfYear, int layer, int row, int column,
                                                          double altitude) const {
    const int s = StartVegetationPeriodForBalance;
    const int t = StopVegetationPeriodForBalance;
    // 0 means that no start fixpoint is named, and it returns before any fixpoint is checked.
    if (s == 0) return 0.0;
    const double d = dayOfYear;
    if (const double* p = CellFixpointDays(layer, row, column)) {
        // Every day inside the period counts.
        const int k = CellFixpointBefore(p, d);
        // With s > t only the lower bound s applies. Testing s <= k first keeps p[k] from being
        // read for fixpoints before the start.
        return s <= k && (k < t || s > t) && p[k] <= d ? d : -1.0;
    }
    const int n = NumberOfFixpoints;
    const int start = CellStartDay(layer, row, column);
    int i = FindFixpointInterval(log, dayOfYear, start, altitude);
    double day = d;
    if (i == n + 1) {
        // For days up to 366 this leaves at most 0, so the test below fails after the last
        // fixpoint.
        day -= 366;
        i = 1;
    }
    const int e = EffectiveDay(log, i, start, altitude);
    // Fixpoint i lies on or after the day, so e <= day holds only on the fixpoint's own day. With
    // days 100, 150, 250 and 300, s = 2 and t = 4, days 150 and 250 are returned and day 160 gives
    // -1.
    return s <= i && (i < t || s > t) && 0 < e && e <= day ? d : -1.0;
}

double landuseclass::GetVegetationPeriodStopForJulianDay(DiagLog& log, int dayOfYear, int layer, int row, int column,
                                                         double altitude) const {
    const int t = StopVegetationPeriodForBalance;
    if (t == 0) return 0.0;
    const double d = dayOfYear;
    const int n = NumberOfFixpoints;
    if (const double* p = CellFixpointDays(layer, row, column)) {
        if (d < p[1] || n <= 1 || p[1] <= 0) return -1.0;
        const int k = CellFixpointBefore(p, d);
        // Comparing k with t first keeps p[t] within the cell's fixpoints, as t is 1000 by
        // default.
        return k == t && p[t] == d ? d : -1.0;
    }
    const int start = CellStartDay(layer, row, column);
    int i = FindFixpointInterval(log, dayOfYear, start, altitude);
    if (i == n + 1) i = 1;
    // The range test on t also covers a record without fixpoints, where i is 1 and could equal t.
    if (i != t || t < 1 || t > n) return -1.0;
    // Only the exact effective day of fixpoint t closes the period.
    return EffectiveDay(log, t, start, altitude) == dayOfYear ? d : -1.0;
}

// A date that DayOfYear rejects ends the call before the cell is looked at.
double landuseclass::GetVegetationPeriodStart(DiagLog& log, std::int64_t day, std::int64_t month, std::int64_t year,
                                              int layer, int row, int column, double altitude) const {
    return GetVegetationPeriodStartForJulianDay(log, DayOfYear(day, month, year), layer, row, column, altitude);
}

double landuseclass::GetVegetationPeriodStop(DiagLog& log, std::int64_t day, std::int64_t month, std::int64_t year,
                                             int layer, int row, int column, double altitude) const {
    return GetVegetationPeriodStopForJulianDay(log, DayOfYear(day, month, year), layer, row, column, altitude);
}
