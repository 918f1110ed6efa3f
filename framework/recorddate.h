// Dates of the records of input files: the calendar they must follow, the
// minutes between two of them, and the check that every record of a series
// follows the one before by the same time interval.
#pragma once

#include <cstdint>
#include <string>

#include "model_types.h"

class DiagLog;

// Length of the month in the Gregorian calendar; 0 for a month outside 1..12.
int DaysInMonth(std::int64_t month, std::int64_t year);

// Years, months and days of the calendar (years 1 to 9999) and hours 0 to
// 24 (hour 24 of a day is hour 0 of the next). Every part of a date that
// passes fits an int, and its date key an int64.
bool IsCalendarDate(const ModelDate& date);

// Minutes from the start of year 1 to a calendar date.
std::int64_t MinutesOfDate(const ModelDate& date);
// The calendar date (hours 0 to 23) of minutes from the start of year 1;
// the minutes within the hour are dropped.
ModelDate DateOfMinutes(std::int64_t minutes);

// "day.month.year hour h", as the date checks of the interpolation write it.
std::string DateText(const ModelDate& date);

// The dates of the records of one file, one after the other: the first
// two records fix the time interval (the readers of the interpolation have
// no interval of their own), every later one must follow by exactly that
// interval.
class RecordSequence {
public:
    // Starts the sequence at the record of the model start.
    void Start(const ModelDate& date);
    // Takes the next record's date; returns an empty text when it follows
    // the one before, else what is wrong with it (the date is not taken).
    std::string Follow(const ModelDate& date);
    std::int64_t IntervalMinutes() const { return interval_; }

private:
    ModelDate first_, second_;  // the records that fixed the interval
    ModelDate last_;
    std::int64_t lastMinutes_ = 0;
    std::int64_t interval_ = 0;  // 0 until the second record
    bool started_ = false;
};

// A record of an input file that cannot be used ends the run: a fault of
// its date (the date check's code, 52 for the interpolation) or of its
// values (the reader's code of an unreadable value). `where` names the
// record ("line 12").
enum class RecordFault { kDate, kValues };
[[noreturn]] void ThrowRecordFault(DiagLog& log, RecordFault kind, const std::string& file, const std::string& where,
                                   const std::string& what, int code);
