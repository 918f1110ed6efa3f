// The table of an external abstraction: its header at set-up, rows buffered
// in memory and appended in blocks.
#include <algorithm>
#include <cstdio>

#include "abstraktion.h"
#include "diaglog.h"
#include "model_error.h"
#include "outputfile.h"
#include "platform.h"

namespace {

constexpr int kCodeOpen = 37;
constexpr int kCodeAppend = 65;

}  // namespace

// Replaces outputFile by its full path, which FlushBuffer later opens as it stands; a second call
// would put the directory in front again. Any earlier file of that name is emptied, even if no row
// follows.
void AL_class::CreateTable() {
    AddDefaultPath(defaultOutputDirectory, outputFile);
    std::FILE* f = std::fopen(outputFile.c_str(), "w");
    if (!f) {
        *log << "FATAL: error opening " << outputFile << " for abstraction " << code << "[end-entry]";
        throw ModelError(kCodeOpen);
    }
    std::string columns = "YY\tMM\tDD\tHH\tm^3/s";
    for (const std::string& name : tracerNames) columns += "\t" + name;
    std::fprintf(f, "%s\nabstraction_%d\n%s\n", columns.c_str(), code, columns.c_str());
    if (!outputfile::Close(f)) {
        *log << "FATAL: error writing " << outputFile << " for abstraction " << code
             << " (check user rights or disk space)[end-entry]";
        throw ModelError(kCodeOpen);
    }

    // Four date values take 32 bytes, the discharge and each tracer 8 more. Without tracers a row
    // has 40 bytes and the buffer holds 2097152 / 40 = 52428 rows.
    const std::uint64_t rowBytes = 8 * (static_cast<std::uint64_t>(tracerCount) + 1) + 32;
    rowsCapacity = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(kBufferBytes) / rowBytes);
    valuesPerRow = 0;
    rowsUsed = 0;
    // Rows count from 1, hence the one extra; row 0 stays unused.
    rows.assign((rowsCapacity + 1) * (static_cast<std::size_t>(tracerCount) + 5), 0.0);
}

// The vector must hold tracerCount + 1 values, as they are read without a bounds check. A full
// buffer is written out when the next row arrives, not when its last place is filled, and that row
// then becomes row 1.
void AL_class::WriteRow(const ModelDate& date, const std::vector<double>& values) {
    if (!WritesTable()) return;
    if (rowsUsed >= rowsCapacity) FlushBuffer(1);
    ++rowsUsed;
    stepRows.Stored();
    const std::size_t width = static_cast<std::size_t>(tracerCount) + 5;
    double* row = rows.data() + rowsUsed * width;
    row[0] = static_cast<double>(date.year);
    row[1] = static_cast<double>(date.month);
    row[2] = static_cast<double>(date.day);
    row[3] = static_cast<double>(date.hour);
    for (std::size_t t = 0; t <= static_cast<std::size_t>(tracerCount); ++t) row[4 + t] = values[t];
    valuesPerRow = static_cast<std::uint64_t>(tracerCount) + 1;
}

// Every way past the first test ends with an empty buffer, also the failing ones, so WriteRow can
// store its row at the start again.
void AL_class::FlushBuffer(int force) {
    if (force <= 0 || !WritesTable() || rowsUsed == 0) return;
    // The rows of a step that failed before every sub-model finished it are
    // left out.
    const std::uint64_t kept = static_cast<std::uint64_t>(stepRows.Kept(static_cast<long>(rowsUsed)));
    if (kept == 0) {
        EmptyBuffer();
        return;
    }
    // Stays in force until the method is left, by return or by throw, and so covers the opening,
    // the writing and the close.
    const platform::CtrlCIgnored ignored(platform::AfterFile::ArmHandler);
    *log << "flushing to disk: " << outputFile << " (" << static_cast<long>(kBufferBytes) << " buffersize)[end-entry]";
    // Append mode puts the block behind the header of CreateTable and the blocks written before.
    std::FILE* f = std::fopen(outputFile.c_str(), "a+");
    if (!f) {
        // Given up after its FATAL entry: no later flush tries again.
        EmptyBuffer();
        *log << "FATAL: error opening reservoir file " << outputFile << "[end-entry]";
        throw ModelError(kCodeAppend);
    }
    const std::size_t width = static_cast<std::size_t>(tracerCount) + 5;
    for (std::uint64_t r = 1; r <= kept; ++r) {
        const double* row = rows.data() + r * width;
        std::fprintf(f, "%2.0lf\t%2.0lf\t%2.0lf\t%2.0lf", row[0], row[1], row[2], row[3]);
        // Six significant digits reach the table: 1234567 is written as 1.23457e+06.
        for (std::uint64_t v = 0; v < valuesPerRow; ++v) std::fprintf(f, "\t%lg", row[4 + v]);
        std::fputc('\n', f);
    }
    // Written, whether the close succeeds or not: a later flush must not
    // write them again.
    EmptyBuffer();
    if (!outputfile::Close(f)) {
        *log << "FATAL: error writing abstraction file " << outputFile
             << " (check user rights or disk space)[end-entry]";
        throw ModelError(kCodeAppend);
    }
}

// Only the counters go back; the memory keeps its size and old numbers, which WriteRow overwrites.
// stepRows has to be reset along with rowsUsed, since FlushBuffer derives the rows to keep from
// both.
void AL_class::EmptyBuffer() {
    rowsUsed = 0;
    valuesPerRow = 0;
    stepRows.Written();
}
