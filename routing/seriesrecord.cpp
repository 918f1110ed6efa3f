/*
 * Stops the run when a routing item's series does not fit the step being computed.
 * RequireStepRecord tests the reader's status and then the date, and RequireDischarge tests a
 * single value that the caller took from the record. Both write their entry to the log before they
 * throw, and neither changes the series.
 */
#include "seriesrecord.h"

#include <sstream>

#include "diaglog.h"
#include "model_error.h"
#include "timeseriesbuffer.h"

namespace seriesrecord {

namespace {

// The calendar date of the reader's record (two-digit years are of 1900).
ModelDate RecordDate(const TimeSeriesBuffer& series) {
    ModelDate date = series.GetDate();
    if (date.year < 1000) date.year += 1900;
    return date;
}

}  // namespace

std::string DateMismatch(const std::string& file, const ModelDate& read, const ModelDate& model) {
    std::ostringstream text;
    text << "error comparing dates in " << file << ":\n     read: " << read.year << "." << read.month << "." << read.day
         << ", " << read.hour << ". h,\nshould be: " << model.year << "." << model.month << "." << model.day << ", "
         << model.hour << ". h.\n";
    return text.str();
}

void RequireStepRecord(DiagLog& log, const TimeSeriesBuffer& series, const std::string& file, const char* kind,
                       int code, const ModelDate& date) {
    // Comes before the date comparison, since past the end or after a format error there is no
    // valid record whose date could be compared.
    if (series.status == TimeSeriesBuffer::kPastEnd || series.status == TimeSeriesBuffer::kFormatError) {
        // A record that cannot be read ends the series as its end does.
        log << "FATAL: error reading from " << file << " (or from its buffer) for " << kind << " " << code << "\n"
            << (series.ErrorText().empty() ? std::string("reached end of file!") : series.ErrorText()) << "[end-entry]";
        throw ModelError(kCodeEnd);
    }
    const ModelDate read = RecordDate(series);
    // The hour must agree as well; a record one hour off ends the run.
    if (read.year != date.year || read.month != date.month || read.day != date.day || read.hour != date.hour) {
        log << "FATAL: " << DateMismatch(file, read, date) << "[end-entry]";
        throw ModelError(kCodeDates);
    }
}

void RequireDischarge(DiagLog& log, const TimeSeriesBuffer& series, const std::string& file, const char* kind, int code,
                      double q, int column) {
    // Only values between the missing mark and 0 are refused: -0.5 ends the run, while -9999 and
    // -9998 itself pass as missing and are left to the caller. A NaN fails both comparisons and
    // passes too.
    if (!(q < 0 && q > kMissing)) return;
    const ModelDate read = RecordDate(series);
    log << "FATAL: error reading from " << file << " for " << kind << " " << code << ": the discharge " << q
        << " m3/s of " << read.day << "." << read.month << "." << read.year << " " << read.hour << " h (column "
        << column << ") is negative; a missing value is -9999[end-entry]";
    throw ModelError(kCodeEnd);
}

}  // namespace seriesrecord
