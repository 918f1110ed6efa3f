#include "seriesrecord.h"

#include <sstream>

#include "diaglog.h"
#include "timeseriesbuffer.h"

namespace seriesrecord {

namespace {

// The calendar date of the reader's record (two-digit years are of 1900).
void RecordDate(const TimeSeriesBuffer& series, int& y, int& m, int& d, int& h) {
    series.GetDate(y, m, d, h);
    if (y < 1000) y += 1900;
}

}  // namespace

std::string DateMismatch(const std::string& file, std::int64_t year, std::int64_t month, std::int64_t day,
                         std::int64_t hour, std::int64_t modelYear, std::int64_t modelMonth, std::int64_t modelDay,
                         std::int64_t modelHour) {
    std::ostringstream text;
    text << "error comparing dates in " << file << ":\n     read: " << year << "." << month << "." << day << ", "
         << hour << ". h,\nshould be: " << modelYear << "." << modelMonth << "." << modelDay << ", " << modelHour
         << ". h.\n";
    return text.str();
}

void RequireStepRecord(DiagLog& log, const TimeSeriesBuffer& series, const std::string& file, const char* kind,
                       int code, std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour) {
    if (series.status == TimeSeriesBuffer::kPastEnd || series.status == TimeSeriesBuffer::kFormatError) {
        // A record that cannot be read ends the series as its end does.
        log << "FATAL: error reading from " << file << " (or from its buffer) for " << kind << " " << code << "\n"
            << (series.ErrorText().empty() ? std::string("reached end of file!") : series.ErrorText())
            << "[end-entry]";
        throw kCodeEnd;
    }
    int y = 0, m = 0, d = 0, h = 0;
    RecordDate(series, y, m, d, h);
    if (y != year || m != month || d != day || h != hour) {
        log << "FATAL: " << DateMismatch(file, y, m, d, h, year, month, day, hour) << "[end-entry]";
        throw kCodeDates;
    }
}

void RequireDischarge(DiagLog& log, const TimeSeriesBuffer& series, const std::string& file, const char* kind,
                      int code, double q, int column) {
    if (!(q < 0 && q > kMissing)) return;
    int y = 0, m = 0, d = 0, h = 0;
    RecordDate(series, y, m, d, h);
    log << "FATAL: error reading from " << file << " for " << kind << " " << code << ": the discharge " << q
        << " m3/s of " << d << "." << m << "." << y << " " << h << " h (column " << column
        << ") is negative; a missing value is -9999[end-entry]";
    throw kCodeEnd;
}

}  // namespace seriesrecord
