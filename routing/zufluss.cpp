// Inflows of a routing description: a constant, a series read from a file
// step by step, or the water of an internal abstraction elsewhere.
#include "diaglog.h"
#include "model_error.h"
#include "routingclass.h"
#include "seriesrecord.h"

namespace {

// Two codes divide the failures of an inflow file: 37 when it cannot be opened, 38 when it opens
// but cannot serve (bad format, a date column, start row or start date not reached, too few
// columns).
constexpr int kCodeOpen = 37;
constexpr int kCodeStart = 38;
constexpr int kBufferBytes = 100000;
using seriesrecord::kMissing;

// Only a value at or below the missing marker turns into zero; one above it passes unchanged,
// whatever its sign.
double OrZero(double value) { return value <= kMissing ? 0.0 : value; }

}  // namespace

void routingclass::SetInflowParams(int item, int code, int mode, const std::string& fileName, int startRow, int column,
                                   const ModelDate& start, double constant) {
    // Items are numbered through OL, then SUMTRIB, then the inflows: with OL 3 and SUMTRIB 2, item
    // 6 is inflow 1. The checked access on the next line throws when the item lies outside the
    // list.
    const int j = item - counts.OL - counts.SUMTRIB;
    Inflow& inflow = inflows.at(static_cast<std::size_t>(j));
    inflow.code = code;
    inflow.mode = mode;
    inflow.fileName = fileName;
    inflow.startRow = startRow;
    inflow.column = column;
    inflow.constant = constant;
    inflow.value[0] = mode == 1 ? constant : 0.0;
    // Comes last because OpenInflowFile takes file name, start row and column from the record just
    // filled, and replaces value[0] by the one of the start record.
    if (mode == 4) OpenInflowFile(j, start);
}

void routingclass::OpenInflowFile(int j, const ModelDate& start) {
    Inflow& inflow = PastSlotZero(inflows)[j];
    const std::string& file = inflow.fileName;
    inflow.reader = std::make_unique<TimeSeriesBuffer>();
    TimeSeriesBuffer& r = *inflow.reader;
    const int headerLines = r.Open(file, 0, kBufferBytes);
    if (r.status == TimeSeriesBuffer::kCannotOpen) {
        *log << "FATAL: error opening " << file << " for inflow " << j << "[end-entry]";
        throw ModelError(kCodeOpen);
    }
    if (r.status == TimeSeriesBuffer::kFormatError) {
        *log << "FATAL: error reading " << file << " for inflow " << j << ": " << r.ErrorText() << "[end-entry]";
        throw ModelError(kCodeStart);
    }
    // Columns count the four date columns, so the first value is column 5.
    if (inflow.column < 5) {
        *log << "FATAL: column " << inflow.column << " of " << file << " for inflow " << inflow.code
             << " is a date column; the first value stands in column 5[end-entry]";
        throw ModelError(kCodeStart);
    }

    // Record k (from 0) stands on line header lines + 1 + k.
    const int R = inflow.startRow;
    int line = headerLines + 1;
    for (; line < R; ++line) {
        r.Next();
        if (r.status == TimeSeriesBuffer::kPastEnd || r.status == TimeSeriesBuffer::kFormatError) {
            *log << "FATAL: error searching in " << file << " for row " << R << "\nactual reached row: " << line - 1
                 << "[end-entry]";
            throw ModelError(kCodeStart);
        }
    }

    // The search below reads before it compares, so one step back is needed for the start row's
    // own record to be tested as well.
    r.MovePosition(-1);
    for (;;) {
        r.Next();
        if (r.status == TimeSeriesBuffer::kPastEnd || r.status == TimeSeriesBuffer::kFormatError) {
            *log << "FATAL: starting date " << static_cast<long>(start.day) << "." << static_cast<long>(start.month)
                 << "." << static_cast<long>(start.year) << ", " << static_cast<long>(start.hour) << ". h in " << file
                 << " not found (search started at row " << R << ")[end-entry]";
            throw ModelError(kCodeStart);
        }
        ModelDate read = r.GetDate();
        // Years below 1000 count from 1900: 84 becomes 1984 and 5 becomes 1905. Only the local
        // copy of the date is changed.
        if (read.year < 1000) read.year += 1900;
        // The hour must match too, and there is no fallback to a later record: a start date before
        // the first searched record runs on to the end of the file and fails with 38.
        if (read.year == start.year && read.month == start.month && read.day == start.day && read.hour == start.hour)
            break;
    }

    // The discharge and its tracers stand in adjacent columns. Column 7 with 2 tracers needs 5
    // values, because the last index read below is 7 - 5 + 2 = 4.
    if (r.ValueCount() < tracerCount + inflow.column - 4) {
        *log << "FATAL: there is not the required number of columns in " << file << " for reading ZL[" << j
             << "] and the follwoing " << tracerCount << " tracer values starting from column " << inflow.column
             << "[end-entry]";
        throw ModelError(kCodeStart);
    }
    // A missing start record is no water either; the reader stays on it, so
    // that the first step reads it again.
    for (int t = 0; t <= tracerCount; ++t)
        inflow.value[static_cast<std::size_t>(t)] = OrZero(r.GetValue(inflow.column - 5 + t));
}

// Takes one record per file inflow and step: the discharge goes to zoneFlows[0] as a depth, tracer
// t to zoneFlows[t]. Calls must follow the time steps one by one, since each moves the readers on
// by one record.
void routingclass::ReadInflows(std::vector<std::vector<double>>& zoneFlows, const ModelDate& date) {
    for (int j = 1; j <= counts.ZL; ++j) {
        Inflow& inflow = PastSlotZero(inflows)[j];
        if (inflow.mode != 4 || !inflow.reader) continue;
        TimeSeriesBuffer& r = *inflow.reader;
        seriesrecord::RequireStepRecord(*log, r, inflow.fileName, "inflow", inflow.code, date);
        // The column follows from the inflow's code, not from its position j: with 10 zones, code
        // 2 fills column 12. Of two file inflows with the same code the later one overwrites the
        // earlier.
        const std::size_t u = static_cast<std::size_t>(zoneCount + inflow.code);
        for (int t = 1; t <= tracerCount; ++t)
            zoneFlows[static_cast<std::size_t>(t)][u] = OrZero(r.GetValue(inflow.column - 5 + t));
        // Kept raw so that the check on the next line still sees a missing marker; OrZero is
        // applied only at the conversion.
        const double q = r.GetValue(inflow.column - 5);
        seriesrecord::RequireDischarge(*log, r, inflow.fileName, "inflow", inflow.code, q, inflow.column);
        // The reverse of the numbering in SetInflowParams: the channel index is the item number,
        // whose area A the conversion to a depth needs.
        const Channel& c = PastSlotZero(channels)[counts.OL + counts.SUMTRIB + j];
        zoneFlows[0][u] = DischargeToDepth(OrZero(q), c.A, dt);
        // Moves on only after the values are used, so the first step still finds the start record
        // on which OpenInflowFile left the reader.
        r.Next();
    }
}

// The slot's entry in row 1 is the divisor and must not be zero. Entries of 100 at [0][0], 0.5 at
// [0][slot] and 2 at [1][slot] give 25.
double routingclass::SlotArea(int slot) const {
    const std::size_t z = static_cast<std::size_t>(slot);
    return areaTable[0][0] * areaTable[0][z] / areaTable[1][z];
}
