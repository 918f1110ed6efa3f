// The file side of a zonal statistics table: header, buffered rows, release.
#include <algorithm>

#include "diaglog.h"
#include "model_error.h"
#include "outputfile.h"
#include "platform.h"
#include "statistics_list.h"
#include "zonalstatistic.h"

// Rows collected in memory reach the text file in bursts: the file is opened, written and closed
// again for every flush, so no handle stays open between them. WriteHeader must run before the
// first flush, because it truncates the file while WriteBuffer appends. FreeMemory flushes what is
// left and sets kind to -1, after which header, flush and release return at once. A failed open or
// close sets writeFailed and throws ModelError.
void zonalstatistic::OpenFile(const char* mode) {
    file = std::fopen(fileName.c_str(), mode);
    if (!file) {
        writeFailed = true;
        log << "FATAL: error opening \n" << fileName << "[end-entry]";
        throw ModelError(kCodeOpen);
    }
}

void zonalstatistic::CloseFile() {
    if (!file) return;
    const bool closed = outputfile::Close(file);
    // Cleared before the result is examined, so a further CloseFile after a failure returns at
    // once instead of closing the same handle twice.
    file = nullptr;
    if (!closed) {
        writeFailed = true;
        log << "FATAL: cannot close " << fileName << "[end-entry]";
        throw ModelError(kCodeClose);
    }
}

int zonalstatistic::WriteHeader(const std::string& tableTitle, const std::string& moduleName, StatisticsList* list,
                                int listSize) {
    if (kind == -1) return -1;
    const platform::CtrlCIgnored ignored(platform::AfterFile::DefaultAction);
    OpenFile("w");

    title = tableTitle + "_submodel:" + moduleName;
    this->module = moduleName;
    const int n = ZoneColumns();
    for (int c = 1; c <= n; ++c) {
        const int z = HasZoneColumns() ? c : outputPositions[static_cast<std::size_t>(c)];
        zoneCodes[static_cast<std::size_t>(c)] = static_cast<std::int64_t>(zones[z].value);
        areaFractions[static_cast<std::size_t>(c)] = zones[z].share;
    }
    // The total follows the zones with code 0 and fraction 1: with three zone columns it takes
    // index 4.
    zoneCodes[static_cast<std::size_t>(n + 1)] = 0;
    areaFractions[static_cast<std::size_t>(n + 1)] = 1.0;
    std::fill(secondValues.begin(), secondValues.end(), 0.0);

    // A repeated header first gives back the entry taken earlier, so the table never holds two.
    if (enteredList) enteredList->Release(enteredIndex);
    enteredList = nullptr;
    int index = -1;
    if (list && (index = list->FirstFree(listSize)) >= 0) {
        (*list)[index].Point(lastDate, columns, lastValues.data(), secondValues.data(), areaFractions.data(), title,
                             zoneCodes.data());
        enteredList = list;
        enteredIndex = index;
    }

    std::fputs("YY\tMM\tDD\tHH", file);
    for (int c = 1; c <= n; ++c) {
        const int z = HasZoneColumns() ? c : outputPositions[static_cast<std::size_t>(c)];
        std::fprintf(file, "\t\"%.0lf\"", zones[z].value);
    }
    std::fputs("\ttot_average\n", file);
    FinishHeader(n, "\t1.0000\n");
    return index;
}

// Needs the file open and areaFractions filled for 1..n; the four dashes stand under the date
// columns.
void zonalstatistic::FinishHeader(int n, const char* fractionsEnd) {
    std::fprintf(file, "%s\n", title.c_str());
    std::fputs("--\t--\t--\t--", file);
    for (int c = 1; c <= n; ++c) std::fprintf(file, "\t%.7lf", areaFractions[static_cast<std::size_t>(c)]);
    std::fputs(fractionsEnd, file);
    CloseFile();
}

void zonalstatistic::WriteRow(std::FILE* out, long row) const {
    const ModelDate& d = rowDates[static_cast<std::size_t>(row)];
    std::fprintf(out, "%2ld\t%2ld\t%2ld\t%2ld", static_cast<long>(d.year), static_cast<long>(d.month),
                 static_cast<long>(d.day), static_cast<long>(d.hour));
    const double* values = RowValues(row);
    // From 99 upwards the precision means six significant digits instead of fixed decimals:
    // 0.000123456 prints in full, where a precision of 2 gives 0.00.
    if (precision >= 99) {
        for (long c = 1; c <= columns; ++c) std::fprintf(out, "\t%.6g", values[c]);
    } else {
        for (long c = 1; c <= columns; ++c) std::fprintf(out, "\t%.*f", precision, values[c]);
    }
    std::fputc('\n', out);
}

void zonalstatistic::WriteBuffer() {
    if (kind == -1 || rowsUsed == 0) return;
    // The rows of a step that failed before every sub-model finished it are
    // left out: every table ends at the same step.
    const long rows = stepRows.Kept(rowsUsed);
    // Computed here because EmptyBuffer zeroes valuesInRow before the log entry is finished; 10
    // rows with valuesInRow 4 give (32 + 32) * 10 = 640.
    const long bytes = (valuesInRow * 8 + 32) * rows;
    if (rows == 0) {
        EmptyBuffer();
        return;
    }
    const platform::CtrlCIgnored ignored(platform::AfterFile::ArmHandler);
    log << "write " << fileName;
    try {
        OpenFile("a+");
    } catch (const ModelError&) {
        // Given up after its FATAL entry: no later flush tries again.
        EmptyBuffer();
        throw;
    }
    for (long r = 0; r < rows; ++r) WriteRow(file, r);
    // Written, whether the close succeeds or not: a later flush must not
    // write them again.
    EmptyBuffer();
    CloseFile();
    log << "(" << bytes << " of " << kBufferBytes << " buffer-bytes)[end-entry]";
}

// Resets the counters only; the row arrays keep their size for the next rows.
void zonalstatistic::EmptyBuffer() {
    rowsUsed = 0;
    valuesInRow = 0;
    stepRows.Written();
}

void zonalstatistic::FreeMemory() {
    if (kind == -1) return;
    // If this throws, the buffer is already empty, so a second call skips the flush and goes on to
    // release.
    if (rowsUsed > 0 && ready) WriteBuffer();
    // The entry was given the addresses of arrays emptied below, so it is released first.
    if (enteredList) enteredList->Release(enteredIndex);
    enteredList = nullptr;
    enteredIndex = -1;
    rowDates = {};
    rowValues = {};
    lastValues = {};
    secondValues = {};
    areaFractions = {};
    title.clear();
    zoneCodes = {};
    outputPositions = {};
    carriedValue = {};
    carriedWeight = {};
    carriedArea = {};
    zoneValue = {};
    kind = -1;
}
