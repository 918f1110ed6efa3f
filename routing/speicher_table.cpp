// The balance table of a reservoir: header, buffered rows, flushes.
#include <cstdio>

#include "diaglog.h"
#include "outputfile.h"
#include "platform.h"
#include "speicher.h"
#include "tracer_info.h"

namespace {

// The order must match WriteRow: date, level, area and volume, then nine terms as m3, mm and m3/s.
// CreateOutputFile adds the tracer names.
const char* const kColumns =
    "YY\tMM\tDD\tHH\tW[m]\tA[m2]\tV[m3]\tQin[m3]\tQin[mm]\tQin[m3s]\tQout[m3]\tQout[mm]\tQout[m3s]\tIrrig[m3]\t"
    "Irrig[mm]\tIrrig[m3s]\tQGW[m3]\tQGW[mm]\tQGW[m3s]\tETR[m3]\tETR[mm]\tETR[m3s]\tPREC[m3]\tPREC[mm]\tPREC[m3s]\t"
    "dV[m3]\tdV[mm]\tdV[m3s]\tAbstr[m3]\tAbstr[mm]\tAbstr[m3s]\tErr[m3]\tErr[mm]\tErr[m3s]";

}  // namespace

// Starts the file anew with its header; FlushBuffer only appends, so this has to run before the
// first flush.
void SP_class::CreateOutputFile() {
    std::FILE* file = std::fopen(fileName.c_str(), "w");
    if (!file) {
        *log << "FATAL: error opening " << fileName << " for reservoir " << code;
        Fatal(37);
    }
    std::string columns = kColumns;
    for (int t = 1; t <= tracerCount; ++t) columns += "\t" + tracerRecords[t - 1].Name;
    std::fprintf(file, "%s\nreservoir_%d\n%s\n", columns.c_str(), code, columns.c_str());
    if (!outputfile::Close(file)) {
        *log << "FATAL: error writing " << fileName << " for reservoir " << code
             << " (check user rights or disk space)";
        Fatal(37);
    }
}

// Writes into row rowsUsed, so WriteRow must have opened that row first.
void SP_class::StoreRowValue(double value) { rows[rowsUsed][valuesPerRow++] = value; }

// Takes the terms and the area left by the last Step, so it belongs behind that call. Before
// ReadParams has sized the buffer it does nothing.
void SP_class::WriteRow(const ModelDate& date) {
    if (rows.empty()) return;
    // Row 0 is unused: a buffer of 4 rows is full at rowsUsed 3 and is flushed before the next row
    // is opened.
    if (rowsUsed + 1 >= rows.size()) FlushBuffer(1);
    ++rowsUsed;
    stepRows.Stored();
    valuesPerRow = 0;
    StoreRowValue(static_cast<double>(date.year));
    StoreRowValue(static_cast<double>(date.month));
    StoreRowValue(static_cast<double>(date.day));
    StoreRowValue(static_cast<double>(date.hour));
    StoreRowValue(LevelFromVolume(volume[0]));
    StoreRowValue(area);
    StoreRowValue(volume[0]);
    const double dts = stepSeconds;
    for (double term : {inflowVolume, releasedVolume, irrigation, groundwater, evaporation, precipitation, change,
                        abstracted, balanceError}) {
        StoreRowValue(term);
        // Depth over the wet area: 500 m3 on 10000 m2 are 50 mm. Without an area, as in a
        // reservoir that is no lake, the column is 0.
        StoreRowValue(area > 0 ? term / area * 1000 : 0.0);
        StoreRowValue(dts > 0 ? term / dts : 0.0);
    }
    for (int t = 1; t <= tracerCount; ++t) StoreRowValue(volume[static_cast<std::size_t>(t)]);
}

// Appends the kept rows to the file and empties the buffer; a `force` of 0 or less does nothing.
void SP_class::FlushBuffer(int force) {
    if (force <= 0 || rowsUsed == 0) return;
    // The rows of a step that failed before every sub-model finished it are
    // left out.
    const std::size_t kept = static_cast<std::size_t>(stepRows.Kept(static_cast<long>(rowsUsed)));
    // Only rows of an unfinished step are left: they are dropped without touching the file.
    if (kept == 0) {
        EmptyBuffer();
        return;
    }
    // Needs its name: an unnamed object would be gone again before the file is opened, while this
    // one lasts until the function is left.
    const platform::CtrlCIgnored ignored(platform::AfterFile::ArmHandler);
    *log << "flushing to disk: " << fileName << " (" << static_cast<int>(kBufferBytes) << " buffersize)[end-entry]";
    std::FILE* file = std::fopen(fileName.c_str(), "a+");
    if (!file) {
        // Given up after its FATAL entry: no later flush tries again.
        EmptyBuffer();
        *log << "FATAL: error opening reservoir file " << fileName;
        Fatal(65);
    }
    const std::size_t values = static_cast<std::size_t>(kBalanceColumns + tracerCount);
    for (std::size_t r = 1; r <= kept; ++r) {
        const std::vector<double>& row = rows[r];
        std::fprintf(file, "%2.0lf\t%2.0lf\t%2.0lf\t%2.0lf", row[0], row[1], row[2], row[3]);
        // The four date values were printed above, so the balance values start at index 4.
        for (std::size_t v = 0; v < values; ++v) std::fprintf(file, "\t%lg", row[4 + v]);
        std::fprintf(file, "\n");
    }
    // Written, whether the close succeeds or not: a later flush must not
    // write them again.
    EmptyBuffer();
    if (!outputfile::Close(file)) {
        *log << "FATAL: error writing reservoir file " << fileName << " (check user rights or disk space)";
        Fatal(65);
    }
}

// Only the counters go back; the rows keep their memory and are overwritten by the next WriteRow.
void SP_class::EmptyBuffer() {
    rowsUsed = 0;
    valuesPerRow = 0;
    stepRows.Written();
}
