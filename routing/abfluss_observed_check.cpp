// The checks of the observed-discharge file: every record it gives is read
// whole, its compared values are discharges, and the record of each step
// is the step's own.
#include "abfluss.h"
#include "diaglog.h"
#include "model_error.h"
#include "recorddate.h"
#include "seriesrecord.h"
#include "timeseriesbuffer.h"

namespace {
constexpr int kCodeObserved = 203;
using seriesrecord::kMissing;
}  // namespace

void abflussmodellklasse::ObservedFault(const std::string& what) const {
    *log << "FATAL: " << what << "[end-entry]";
    throw ModelError(kCodeObserved);
}

void abflussmodellklasse::CheckObservedColumns() const {
    // A column the file does not have would compare nothing and still give
    // every measure 1, as if the fit were perfect.
    for (int code = 0; code <= largestZoneCode; ++code) {
        const int index = zoneIndex[static_cast<std::size_t>(code)];
        if (index < 1 || index > numberOfZones) continue;
        const int column = observedColumn[static_cast<std::size_t>(index)];
        if (column <= observedColumns) continue;
        *log << "FATAL: error reading " << observedFileName << ": the observed discharge of subbasin " << code
             << " is to be in column " << column << ", but the file holds " << observedColumns
             << " columns of values behind its four date columns (column 1 is the first value)[end-entry]";
        throw ModelError(kCodeObserved);
    }
}

void abflussmodellklasse::NextObservedRecord() {
    observedReader->Next();
    if (!observedReader->ErrorText().empty()) ObservedFault(observedReader->ErrorText());
}

void abflussmodellklasse::KeepObservedRecord(int row) {
    TimeSeriesBuffer& in = *observedReader;
    ModelDate& date = observedDates[static_cast<std::size_t>(row)];
    if (in.status == TimeSeriesBuffer::kPastEnd) {
        date = ModelDate{};
        return;
    }
    date = in.GetDate();
    if (date.year < 1000) date.year += 1900;
    CheckObservedValues(in, date);
}

void abflussmodellklasse::CheckObservedValues(const TimeSeriesBuffer& in, const ModelDate& date) const {
    for (std::size_t z = 1; z < observedColumn.size(); ++z) {
        const int column = observedColumn[z];
        if (column <= 0) continue;
        const double v = in.GetValue(column - 1);
        if (v < 0 && v > kMissing) {
            *log << "FATAL: error reading " << observedFileName << ": the observed discharge " << v << " of "
                 << date.day << "." << date.month << "." << date.year << " " << date.hour << " h (column " << column
                 << ") is negative; a missing value is -9999[end-entry]";
            throw ModelError(kCodeObserved);
        }
    }
}

void abflussmodellklasse::CheckObservedDate(const ModelDate& date) const {
    // A run without interpolated variables makes one pass without a date.
    if (!observedReader || observedDates.size() <= 10 || date.month < 1) return;
    const ModelDate& d = observedDates[10];
    if (d.year == 0) return;  // beyond the end of the file
    if (d.year == date.year && d.month == date.month && d.day == date.day && d.hour == date.hour) return;
    ObservedFault(seriesrecord::DateMismatch(observedFileName, d, date));
}

void abflussmodellklasse::CheckObservedRecords(const ModelDate& modelEnd) const {
    if (!observedReader) return;
    if (!IsCalendarDate(startDate) || !IsCalendarDate(modelEnd)) return;
    // Records are stamped by the hour: a step of whole hours is their
    // interval; the passes of a shorter step (or of one of 90 minutes)
    // follow records an hour or more apart, and the file's first interval
    // from the start stands for theirs.
    std::int64_t interval = static_cast<std::int64_t>(timeStep);
    if (interval != timeStep || interval % 60 != 0) interval = 0;
    TimeSeriesBuffer in(observedFileName, 0, kObservedBufferBytes);
    if (in.status != TimeSeriesBuffer::kMoreData && in.status != TimeSeriesBuffer::kLastBlock) return;
    ModelDate date;
    const auto next = [&] {
        in.Next();
        if (!in.ErrorText().empty()) ObservedFault(in.ErrorText());
        if (in.status == TimeSeriesBuffer::kPastEnd) return false;
        date = in.GetDate();
        if (date.year < 1000) date.year += 1900;
        return true;
    };
    in.SetPosition(-1);
    const std::int64_t startKey = DateKey(startDate);
    do {
        if (!next()) return;  // no record of the start: nothing is compared
    } while (DateKey(date) != startKey);

    // The steps read the records of the model time (k = 0..K), the values
    // of eleven more for the window of later observations, and one behind
    // those.
    const std::int64_t start = MinutesOfDate(startDate);
    const std::int64_t end = MinutesOfDate(modelEnd);
    std::int64_t K = 0;
    for (std::int64_t k = 0;; ++k) {
        if (k == 1) {
            if (interval == 0) interval = MinutesOfDate(date) - start;
            // The steps follow the station records: where the file's first
            // interval is not the model's, the step check finds at the
            // first step which of the two the run follows.
            if (interval <= 0 || MinutesOfDate(date) != start + interval) return;
            K = (end - start) / interval;
        }
        const std::int64_t expected = start + k * interval;
        if (k >= 1 && k <= K && MinutesOfDate(date) != expected)
            ObservedFault(seriesrecord::DateMismatch(observedFileName, date, DateOfMinutes(expected)));
        if (k >= 1 && k > K + kObservedLookAhead) return;
        CheckObservedValues(in, date);
        if (!next()) return;
    }
}
