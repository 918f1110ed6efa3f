/*
 * Converts calendar dates to minutes from the start of year 1 and back, and checks that a series
 * of records keeps one interval. Both conversions rest on DaysBefore, which keeps them consistent.
 * RecordSequence tests a date against the calendar before turning it into minutes, then compares
 * it with the last accepted record. Follow returns a fault as text, while ThrowRecordFault logs
 * one and throws.
 */
#include "recorddate.h"

#include "diaglog.h"
#include "model_error.h"

namespace {

constexpr std::int64_t kLastYear = 9999;

bool IsLeapYear(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days from the start of year 1 to the start of the given day.
std::int64_t DaysBefore(std::int64_t year, std::int64_t month, std::int64_t day) {
    const std::int64_t y = year - 1;
    // Counts the leap days of the finished years only: for year 5, y is 4 and the sum is 1460 + 1
    // = 1461. A leap day in the year itself comes in through DaysInMonth.
    std::int64_t days = y * 365 + y / 4 - y / 100 + y / 400;
    for (std::int64_t m = 1; m < month; ++m) days += DaysInMonth(m, year);
    return days + day - 1;
}

}  // namespace

int DaysInMonth(std::int64_t month, std::int64_t year) {
    // Entry 0 is a filler, so the month number indexes the table directly.
    static const int kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    if (month == 2 && IsLeapYear(year)) return 29;
    return kDays[month];
}

bool IsCalendarDate(const ModelDate& date) {
    return date.year >= 1 && date.year <= kLastYear && date.month >= 1 && date.month <= 12 && date.day >= 1 &&
           date.day <= DaysInMonth(date.month, date.year) && date.hour >= 0 && date.hour <= 24;
}

std::int64_t MinutesOfDate(const ModelDate& date) {
    // Hour 24 gives the same minutes as hour 0 of the next day, so Follow treats such a pair as a
    // repeated date.
    return (DaysBefore(date.year, date.month, date.day) * 24 + date.hour) * 60;
}

ModelDate DateOfMinutes(std::int64_t minutes) {
    const std::int64_t days = minutes / (24 * 60);
    // 400 Gregorian years have 146097 days, which gives a close first guess of the year; the two
    // loops then move it to the exact one.
    ModelDate date{1 + days * 400 / 146097, 1, 1, (minutes / 60) % 24};
    while (DaysBefore(date.year + 1, 1, 1) <= days) ++date.year;
    while (DaysBefore(date.year, 1, 1) > days) --date.year;
    std::int64_t left = days - DaysBefore(date.year, 1, 1);
    // left is zero-based: day 31 of the year has left = 31 after 31 January, which becomes month 2
    // with left = 0, so 1 February.
    while (left >= DaysInMonth(date.month, date.year)) {
        left -= DaysInMonth(date.month, date.year);
        ++date.month;
    }
    date.day = 1 + left;
    return date;
}

std::string DateText(const ModelDate& date) {
    return std::to_string(date.day) + "." + std::to_string(date.month) + "." + std::to_string(date.year) + " " +
           std::to_string(date.hour) + " h";
}

void RecordSequence::Start(const ModelDate& date) {
    first_ = last_ = date;
    lastMinutes_ = IsCalendarDate(date) ? MinutesOfDate(date) : 0;
    interval_ = 0;
    started_ = true;
}

std::string RecordSequence::Follow(const ModelDate& date) {
    if (!IsCalendarDate(date))
        return "the date " + std::to_string(date.year) + " " + std::to_string(date.month) + " " +
               std::to_string(date.day) + " " + std::to_string(date.hour) +
               " (year month day hour) is no date of the calendar";
    const std::int64_t minutes = MinutesOfDate(date);
    if (started_) {
        const std::int64_t step = minutes - lastMinutes_;
        if (step == 0) return "the record of " + DateText(date) + " repeats the date of the record before it";
        if (step < 0) return "the record of " + DateText(date) + " goes back behind " + DateText(last_);
        // Records at 0 h and 6 h fix the interval at 360 minutes; a next one at 18 h has a step of
        // 720 and is refused.
        if (interval_ == 0) {
            interval_ = step;
            second_ = date;
        } else if (step != interval_) {
            return "the record of " + DateText(date) + " follows " + DateText(last_) + " by " + std::to_string(step) +
                   " minutes, but the records follow one another by " + std::to_string(interval_) +
                   " minutes (the interval of the first two, " + DateText(first_) + " and " + DateText(second_) + ")";
        }
    }
    // Reached only by an accepted date. A refused one leaves the state alone, so the next date is
    // still measured from the last good record.
    last_ = date;
    lastMinutes_ = minutes;
    started_ = true;
    return std::string();
}

void ThrowRecordFault(DiagLog& log, RecordFault kind, const std::string& file, const std::string& where,
                      const std::string& what, int code) {
    // Logged before the throw because the exception is given only the code, not the text.
    log << (kind == RecordFault::kDate ? "FATAL: error in the dates of " : "FATAL: error reading ") << file << ", "
        << where << ": " << what << "[end-entry]";
    throw ModelError(code);
}
