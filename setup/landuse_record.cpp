/*
 * Turns dates into days of the year, looks up single entries of a land-use record and interpolates
 * its n-factor between fixpoints. GetNFactor passes the date through DayOfYear, finds the interval
 * around that day in GetNFactorForJulianDay and leaves the value to InterpolateLinear. The indexed
 * accessors answer an index out of range with a fixed value instead of failing. Apart from the
 * constructors, only DayOfYearState changes the record.
 */
#include "landuse_record.h"

#include <cstdint>

#include "diaglog.h"
#include "model_error.h"

double InterpolateLinear(double x0, double y0, double x1, double y1, double x) {
    if (x1 == x0) return y0;
    // The two weights add up to 1. Between (100, 2) and (120, 4), x = 105 gives 2 * 15/20 + 4 *
    // 5/20 = 2.5.
    return y0 * (x1 - x) / (x1 - x0) + y1 * (x - x0) / (x1 - x0);
}

void ThrowDayOfYearError() { throw ModelError(150); }

landuseclass::landuseclass() = default;

landuseclass::landuseclass(int code) : Code(code) {}

const std::vector<double>& landuseclass::GetSR_rough_coeff1(double& c1, double& c2, double& c3) const {
    // The coefficients are entries 1..3; a shorter row leaves c1..c3 as the caller set them.
    if (SR_rough_coeff1.size() >= 4) {
        c1 = SR_rough_coeff1[1];
        c2 = SR_rough_coeff1[2];
        c3 = SR_rough_coeff1[3];
    }
    return SR_rough_coeff1;
}

const std::vector<double>& landuseclass::GetSR_rough_coeff2(double& c1, double& c2, double& c3) const {
    if (SR_rough_coeff2.size() >= 4) {
        c1 = SR_rough_coeff2[1];
        c2 = SR_rough_coeff2[2];
        c3 = SR_rough_coeff2[3];
    }
    return SR_rough_coeff2;
}

int landuseclass::GetJulDay(int i) const {
    // The size test covers a row that holds fewer than n + 1 entries, such as one never filled.
    if (i < 0 || i > NumberOfFixpoints || static_cast<std::size_t>(i) >= JulDays.size()) return -1;
    return JulDays[static_cast<std::size_t>(i)];
}

double landuseclass::GetAltDep(int i) const {
    if (i < 0 || i > NumberOfFixpoints || static_cast<std::size_t>(i) >= AltDep.size()) return 0.0;
    return AltDep[static_cast<std::size_t>(i)];
}

double landuseclass::GetForcingThreshold(int i) const {
    if (Method != 5 || i < 0 || i > NumberOfFixpoints || static_cast<std::size_t>(i) >= ForcingThreshold.size())
        return -1.0;
    return ForcingThreshold[static_cast<std::size_t>(i)];
}

int landuseclass::DayOfYear(std::int64_t day, std::int64_t month, std::int64_t year) const {
    // The February length belongs to this call only: records are read by
    // parallel cell loops.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    std::int64_t result = day;
    // Adds the full months before the date, so 1 March 2024 gives 1 + 31 + 29 = 61. A month above
    // 12 counts as December.
    const std::int64_t months = month - 1 > 11 ? 11 : month - 1;
    for (std::int64_t m = 1; m <= months; ++m) result += m == 2 ? (leap ? 29 : 28) : DaysPerMonth[m];
    // As an unsigned number a negative result becomes huge, so one comparison rejects both ends.
    if (static_cast<std::uint64_t>(result) > 366u) ThrowDayOfYearError();
    return static_cast<int>(result);
}

// Writes UpdatedFlag and may write VegetationDayState, so unlike DayOfYear it must not run on one
// record from concurrent loops.
int landuseclass::DayOfYearState(std::int64_t day, std::int64_t month, std::int64_t year) {
    if (!IsPhenologyStartMethod()) return VegetationDayState;
    UpdatedFlag = 1;
    const int d = DayOfYear(day, month, year);
    if (maxStartJDforDP1 >= d) return maxStartJDforDP1;
    VegetationDayState = maxStartJDforDP1 - JulDays[static_cast<std::size_t>(DynamicFixpointIndex + 1)];
    return VegetationDayState;
}

double landuseclass::GetNFactorForJulianDay(DiagLog& /*log*/, int dayOfYear, int /*row*/, int /*column*/) const {
    const int n = NumberOfFixpoints;
    if (n < 1 || NFactor.size() < static_cast<std::size_t>(n) + 1 || JulDays.size() < NFactor.size())
        return -1.0;  // no n-factor row (old format)
    double d = dayOfYear;
    int lower = 0;
    int upper = 1;
    // Up to the first fixpoint the interval 0..1 holds. Otherwise the search ends at the first
    // later fixpoint that is not before the day or has a negative day.
    if (dayOfYear > JulDays[1] && JulDays[1] >= 0) {
        int k = 2;
        while (k <= n &&
               !(JulDays[static_cast<std::size_t>(k)] >= dayOfYear || JulDays[static_cast<std::size_t>(k)] < 0))
            ++k;
        if (k <= n) {
            lower = k - 1;
            upper = k;
        } else {
            // With fixpoints 100 and 300, entry 0 lies at -66; day 330 becomes -36 and falls
            // between -66 and 100.
            d = dayOfYear - 366;  // after the last fixpoint: the interval that closes the year
        }
    }
    return InterpolateLinear(JulDays[static_cast<std::size_t>(lower)], NFactor[static_cast<std::size_t>(lower)],
                             JulDays[static_cast<std::size_t>(upper)], NFactor[static_cast<std::size_t>(upper)], d);
}

double landuseclass::GetNFactor(DiagLog& log, std::int64_t day, std::int64_t month, std::int64_t year, int row,
                                int column) const {
    return GetNFactorForJulianDay(log, DayOfYear(day, month, year), row, column);
}
