// The observed-discharge file and the window of observations around the
// current step.
#include <algorithm>

#include "abfluss.h"
#include "diaglog.h"
#include "model_error.h"

void abflussmodellklasse::ReadObservedDischarge() {
    observedReader = std::make_unique<TimeSeriesBuffer>(observedFileName, 0, kObservedBufferBytes);
    TimeSeriesBuffer& in = *observedReader;
    if (in.status == TimeSeriesBuffer::kCannotOpen) {
        *log << "INFO: error opening " << observedFileName
             << "\nRouting will be done without comparison to observed discharge data![end-entry]";
        endOfFileCounter = 10;
        observedReader.reset();
        return;
    }
    if (in.status == TimeSeriesBuffer::kFormatError || in.status == TimeSeriesBuffer::kNotOpened) {
        *log << "FATAL: error analysing or reading " << observedFileName << " at row "
             << static_cast<long>(in.CurrentIndex())
             << " or before \n(e.g. due to wrong formatting or wrong number of columns or start date not found)";
        if (!in.ErrorText().empty()) *log << "\n" << in.ErrorText();
        *log << "[end-entry]";
        throw ModelError(203);
    }
    observedColumns = static_cast<int>(in.ValueCount());
    CheckObservedColumns();
    for (FitTable* sums : {&linearSums, &logarithmicSums})
        for (auto& row : *sums) row.assign(static_cast<std::size_t>(numberOfZones) + 1, FitSums{});
    observedWindow.assign(21, std::vector<double>(static_cast<std::size_t>(observedColumns) + 1, 0.0));
    observedDates.assign(21, ModelDate{});
    endOfFileCounter = 0;
    in.SetPosition(-1);
    const std::int64_t startKey = DateKey(startDate);
    for (;;) {
        NextObservedRecord();
        if (in.status == TimeSeriesBuffer::kPastEnd) {
            endOfFileCounter = 1;
            break;
        }
        ModelDate date = in.GetDate();
        if (date.year < 1000) date.year += 1900;
        if (DateKey(date) == startKey) break;
    }
    for (int row = 10; row <= 20; ++row) {
        if (row > 10) NextObservedRecord();
        if (in.status == TimeSeriesBuffer::kPastEnd) ++endOfFileCounter;
        auto& values = observedWindow[static_cast<std::size_t>(row)];
        for (int c = 1; c <= observedColumns; ++c) values[static_cast<std::size_t>(c)] = in.GetValue(c - 1);
        KeepObservedRecord(row);
    }
    for (int row = 0; row < 10; ++row) observedWindow[static_cast<std::size_t>(row)] = observedWindow[10];
    // The reader goes on to the record after row 20, so that the first
    // shift takes a record not in the window yet; the shift counts the row
    // that finds the end.
    if (in.status != TimeSeriesBuffer::kPastEnd) NextObservedRecord();
    TakeObservedDate();
}

void abflussmodellklasse::TakeObservedDate() {
    observedDate = observedReader->GetDate();
    if (observedDate.year < 1000) observedDate.year += 1900;
}

void abflussmodellklasse::ShiftObservedWindow(const ModelDate& date) {
    if (!observedReader) return;
    TimeSeriesBuffer& in = *observedReader;
    // The counter holds the rows from row 20 down that lie beyond the end of
    // the file; above 10 the current step has none. It passes 11 only when
    // the run outlives a file that held its start.
    const bool currentBeyondEnd = endOfFileCounter > 10;
    if (currentBeyondEnd) {
        if (endOfFileCounter == 11) *log << "INFO: end of discharge file reached![end-entry]";
        *log << "INFO: observed runoff: actual date " << date.day << "." << date.month << "." << date.year << " "
             << date.hour << "h not found (end of discharge file at " << observedDate.day << "." << observedDate.month
             << "." << observedDate.year << ", " << observedDate.hour << "h)[end-entry]";
    }
    std::rotate(observedWindow.begin(), observedWindow.begin() + 1, observedWindow.end());
    std::rotate(observedDates.begin(), observedDates.begin() + 1, observedDates.end());
    observedDates[20] = ModelDate{};
    auto& newest = observedWindow[20];
    if (in.status != TimeSeriesBuffer::kPastEnd) {
        for (int c = 1; c <= observedColumns; ++c) newest[static_cast<std::size_t>(c)] = in.GetValue(c - 1);
        KeepObservedRecord(20);
        NextObservedRecord();
        if (in.status != TimeSeriesBuffer::kPastEnd) TakeObservedDate();
        return;
    }
    // Beyond the end the last record stands in for the shifted comparisons
    // of the steps that still have an observation.
    ++endOfFileCounter;
    for (int c = 1; c <= observedColumns; ++c)
        newest[static_cast<std::size_t>(c)] = currentBeyondEnd ? 0.0 : in.GetValue(c - 1);
}
