// The checks of the observed-discharge file: every record it gives is read
// whole, its compared values are discharges, and the record of each step
// is the step's own.
#include "abfluss.h"
#include "diaglog.h"
#include "model_error.h"
#include "seriesrecord.h"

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
    *log << "FATAL: " << seriesrecord::DateMismatch(observedFileName, d, date) << "[end-entry]";
    throw ModelError(kCodeObserved);
}
