// Reading grid files: text, binary doubles, binary floats (and the GIF
// images that are recognised here), the check against the model's geometry
// and the filling of holes.
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "diaglog.h"
#include "first_cell.h"
#include "grid_catalogue.h"
#include "gridfile_common.h"
#include "model_error.h"
#include "modelobject.h"
#include "numbertext.h"
#include "platform.h"
#include "textblocks.h"
#include "thread_count.h"

namespace {

// Loads a raster from disk into a matrix whose rows and columns count from 1, for a model split by
// rows over processes. In process 0, ReadGrid opens the file, lets RecogniseFormat choose the
// decoder, compares the header with the model's geometry, settles which rows are needed, reads
// them, fills holes on request and refuses values that are not finite. Other processes at most
// allocate their own rows. The header travels in the member gridHeader, which GeometryMismatch
// prints and whose sixth value tells FillHoles how the file marks missing cells. Failed reads are
// logged and thrown as ModelError.
enum class GridFormat { Text, Double, Float, Gif };

// Retries after the first attempt, so ReadGrid opens a file up to six times with up to five waits
// between.
constexpr int kOpenRetries = 5;
// In round 10 the triangle reaches 10 rows up and down and, in its lowest row, 20 columns to each
// side. A hole with no valid cell in that reach ends the run.
constexpr int kMaxFillRounds = 10;

// Recognises the format from the first bytes; the file stands anywhere
// afterwards. Returns false when the format is none of the four.
bool RecogniseFormat(std::FILE* file, GridFormat& format) {
    char magic[4] = {};
    // A file of fewer than four bytes can be neither text nor GIF and is also too short for both
    // binary tests, so an empty file ends as unrecognised.
    const bool haveMagic = std::fread(magic, 1, 4, file) == 4;
    if (haveMagic && gridfile::IsTextGridMark(magic)) {
        format = GridFormat::Text;
        return true;
    }
    std::rewind(file);
    double doubles[gridfile::kHeaderValues];
    // Six values are enough to see the marker, which stands in the place of the nodata value. A
    // file cut off soon after them still counts as Double and is refused when ReadGrid asks for
    // the whole header.
    if (std::fread(doubles, sizeof(double), gridfile::kHeaderValues, file) >= 6 &&
        doubles[5] == gridfile::kBinaryMarker) {
        format = GridFormat::Double;
        return true;
    }
    std::rewind(file);
    float floats[6];
    // The marker is rounded to float like the value in the file; without that, a marker with no
    // exact float form would not match.
    if (std::fread(floats, sizeof(float), 6, file) == 6 && floats[5] == static_cast<float>(gridfile::kBinaryMarker)) {
        format = GridFormat::Float;
        return true;
    }
    if (haveMagic && std::memcmp(magic, "GIF8", 4) == 0) {
        format = GridFormat::Gif;
        return true;
    }
    return false;
}

// The replacement for the hole at (r, c): the first valid cell of a
// triangle that grows by one row on each side per round, read from the grid
// (never from cells already filled).
bool FindReplacement(Matrix grid, int r, int c, int nrows, int ncols, double nodata, double& value) {
    // Row i reaches i - r + k columns to each side. Round 1 looks at (r-1, c), then at columns c-1
    // to c+1 of row r, then at c-2 to c+2 of row r+1. The scan order settles ties: the cell above
    // wins over the left one, and that over the right one.
    for (int k = 1; k <= kMaxFillRounds; ++k) {
        for (int i = r - k; i <= r + k; ++i) {
            if (i < 1 || i > nrows) continue;
            const int halfWidth = i - r + k;
            for (int j = c - halfWidth; j <= c + halfWidth; ++j) {
                if (j < 1 || j > ncols) continue;
                if (grid[i][j] != nodata) {
                    value = grid[i][j];
                    return true;
                }
            }
        }
    }
    return false;
}

// Reads count bytes at offset; false on a short read or an error.
bool ReadAt(int fd, void* target, std::size_t count, std::int64_t offset) {
    char* p = static_cast<char*>(target);
    while (count > 0) {
        // pread takes its own offset and leaves the file position alone, so several threads can
        // share one descriptor.
        const ssize_t got = pread(fd, p, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        // Zero means end of file, a failure here because bytes are still wanted. A short but
        // positive count just moves target and offset on for the next turn.
        if (got <= 0) return false;
        p += got;
        offset += got;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

// Rows first..last of a binary grid, each thread reading its own rows, so
// that the pages of a new grid are first touched by the threads that work
// on them later. False when a row could not be read whole.
bool ReadRowsParallel(int fd, Matrix grid, int first, int last, std::size_t rowValues, std::size_t valueBytes) {
    const std::int64_t rowBytes = static_cast<std::int64_t>(rowValues * valueBytes);
    // Row first lies behind the header and the rows before it: with 100 columns of doubles and
    // first = 3, that is 2 * 800 = 1600 bytes after the header.
    const std::int64_t start = gridfile::kHeaderValues * static_cast<std::int64_t>(valueBytes) +
                               static_cast<std::int64_t>(first - 1) * rowBytes;
    const bool floats = valueBytes == sizeof(float);
    int failed = 0;
#pragma omp parallel reduction(max : failed) num_threads(MostThreads())
    {
        // A private row per thread from which floats are widened; doubles go straight into the
        // grid, so the buffer stays empty for them.
        std::vector<float> buffer(floats ? rowValues : 0);
#pragma omp for schedule(static)
        for (int r = first; r <= last; ++r) {
            double* row = grid[r] + 1;
            const std::int64_t offset = start + static_cast<std::int64_t>(r - first) * rowBytes;
            if (!ReadAt(fd, floats ? static_cast<void*>(buffer.data()) : static_cast<void*>(row),
                        static_cast<std::size_t>(rowBytes), offset)) {
                // An OpenMP loop cannot be left with break, so the remaining rows are still tried.
                // The maximum over all threads then carries a single failure to the result.
                failed = 1;
                continue;
            }
            if (floats)
                for (std::size_t c = 0; c < rowValues; ++c) row[c] = buffer[c];
        }
    }
    return failed == 0;
}

// What FillHoles needs for one grid. It walks rows 1 to nrows, which is why ReadGrid reads the
// whole grid whenever fillCode is not 0.
struct FillRequest {
    Matrix grid;
    Matrix zone;  // null: every cell lies inside the catchment
    int ncols;
    int nrows;
    double modelNodata;
    // May be lower than modelNodata, but not higher: ReadGrid refuses such a file.
    double fileNodata;
    // With 2 every hole takes defaultValue; with 1 it takes a neighbour's value if neighbourFill
    // is set, and defaultValue otherwise.
    int fillCode;
    bool neighbourFill;
    double defaultValue;
    bool verbose;
};

void AppendToModelLog(modelobject& object, std::FILE* logFile, const std::string& logName, const char* text) {
    if (std::fputs(text, logFile) < 0) object.WriteError(logName, 18);
}

// Results go into a copy while the grid stays the source for FindReplacement, so a filled value
// cannot spread into the next hole. The copy is written back after the last cell; if a hole is too
// big, the grid is left with its nodata values converted but no hole filled.
void FillHoles(modelobject& object, int processNumber, const std::string& name, const FillRequest& q) {
    DiagLog& log = object.Log();
    if (q.verbose) log << "... " << name << " checking nodata values and replace[end-entry]";

    char logName[32];
    // With a 32-bit int the longest name has 7 + 11 + 4 characters plus the end mark, 23 in all,
    // so it fits.
    std::snprintf(logName, sizeof logName, "modell_%d.log", processNumber);
    gridfile::File logFile = gridfile::Open(logName, "a");
    if (!logFile) {
        log << "FATAL: error opening log file " << std::string(logName) << "[end-entry]";
        throw ModelError(5);
    }

    // The file's nodata cells take the model's value first; a hole is then
    // a catchment cell that holds the model's nodata value, whichever of
    // the two values the file used.
    const std::size_t stride = static_cast<std::size_t>(q.ncols) + 1;
    std::vector<double> filled(stride * (static_cast<std::size_t>(q.nrows) + 1));
    auto copyCell = [&](int r, int c) -> double& { return filled[static_cast<std::size_t>(r) * stride + c]; };
    for (int r = 1; r <= q.nrows; ++r) {
        double* row = q.grid[r];
        for (int c = 1; c <= q.ncols; ++c) {
            // The grid itself must change as well, since FindReplacement compares with the model's
            // value alone and would take a cell holding the file's nodata value for valid data.
            if (row[c] == q.fileNodata) row[c] = q.modelNodata;
            copyCell(r, c) = row[c];
        }
    }

    long holes = 0;
    std::vector<char> line(2 * modelobject::kMaxPathLength + 128);
    for (int r = 1; r <= q.nrows; ++r) {
        for (int c = 1; c <= q.ncols; ++c) {
            // Outside the catchment the result is nodata even where the file has a value. The grid
            // keeps that value until the copy back, so a hole near the border can still take it.
            if (q.zone && q.zone[r][c] == q.modelNodata) {
                copyCell(r, c) = q.modelNodata;
                continue;
            }
            const double old = q.grid[r][c];
            if (old != q.modelNodata) continue;
            ++holes;
            // Holes that take the default are counted in the total but get no log line of their
            // own.
            if (q.fillCode == 2 || !q.neighbourFill) {
                copyCell(r, c) = q.defaultValue;
                continue;
            }
            double replacement = 0;
            if (!FindReplacement(q.grid, r, c, q.nrows, q.ncols, q.modelNodata, replacement)) {
                std::snprintf(line.data(), line.size(), "In %s is a too big hole at x/y = %d/%d\n!\n", name.c_str(), c,
                              r);
                AppendToModelLog(object, logFile.get(), logName, line.data());
                log << "FATAL: In " << name << " is a too big hole at x/y = " << c << "/" << r << "![end-entry]";
                throw ModelError(25);
            }
            copyCell(r, c) = replacement;
            log << "DEBUG: y: " << r << " x: " << c << "in " << name << ": " << old << " replaced by " << replacement
                << "[end-entry]";
            std::snprintf(line.data(), line.size(), "y: %d x: %d  in %s %lf replaced by %lf!\n", r, c, name.c_str(),
                          old, replacement);
            AppendToModelLog(object, logFile.get(), logName, line.data());
        }
    }
    if (holes > 0) {
        log << "DEBUG: In " << name << ": " << holes << " nodata values replaced![end-entry]";
        std::snprintf(line.data(), line.size(), "in %s: %ld nodata values replaced!\n\n", name.c_str(), holes);
        AppendToModelLog(object, logFile.get(), logName, line.data());
    }
    // The searches are finished, so the source may now be overwritten. Column 0 is not touched.
    for (int r = 1; r <= q.nrows; ++r)
        std::memcpy(q.grid[r] + 1, &copyCell(r, 1), static_cast<std::size_t>(q.ncols) * sizeof(double));
    // Buffered lines may reach the disk only at this point, so a failed close is reported like a
    // failed write.
    if (!gridfile::Close(logFile)) object.WriteError(logName, 18);
}

}  // namespace

// With allocate the matrix is created here and belongs to the caller after success. Without it,
// the caller's matrix must already have each row that will be read, halo rows included. ModelError
// carries 21 for opening, 22 for content or memory, 23 for closing, 24 for geometry and 25 for a
// hole that is too big.
void modelobject::ReadGrid(const std::string& fileName, Matrix& grid, int fillCode, bool allocate, bool verbose,
                           bool neighbourFill, bool wholeGrid, bool haloRows, double defaultValue) {
    const platform::CtrlCIgnored ignored(platform::AfterFile::DefaultAction);
    const std::string name = gridfile::PrefixedName(*this, initialStateDirectory, fileName);

    // Processes other than 0 do not touch the file. With allocate they get their own rows set to
    // nodata, without halo rows; otherwise grid stays as it was.
    if (processNumber != 0) {
        if (allocate) {
            grid = matrix(firstRow, lastRow, 1, ncols, nrows);
            for (int r = firstRow; r <= lastRow; ++r)
                for (int c = 1; c <= ncols; ++c) grid[r][c] = nodata;
        }
        return;
    }

    gridfile::File file;
    for (int retriesLeft = kOpenRetries;; --retriesLeft) {
        file = gridfile::Open(name, "rb");
        if (file) break;
        if (retriesLeft == 0) {
            *log << "FATAL: still error opening " << name << " - no retry.[end-entry]";
            throw ModelError(21);
        }
        *log << "FATAL: error opening " << name << ". Will try again in " << openRetryWaitMilliseconds
             << " ms... (retriesleft = " << retriesLeft << ")[end-entry]";
        platform::SleepMilliseconds(openRetryWaitMilliseconds);
    }

    GridFormat format = GridFormat::Text;
    if (!RecogniseFormat(file.get(), format)) {
        *log << "FATAL: could not recognise file format (neither ascii, nor single, double, or GIF) for " << name
             << "[end-entry]";
        throw ModelError(22);
    }
    std::rewind(file.get());
    if (verbose) *log << "reading " << name << " for " << objectName << "...[end-entry]";

    // Declared outside the switch because the rows are read later, from where the scan of the
    // header stopped.
    std::optional<TextScanner> text;
    std::size_t valueBytes = sizeof(double);
    switch (format) {
        case GridFormat::Text: {
            text.emplace(file.get());
            std::string word;
            for (int i = 0; i < 6; ++i) {
                // The word is read but not compared, so the order decides: columns, rows, the two
                // corners, cell size, nodata.
                if (!text->ReadWord(word) || !text->ReadNumber(gridHeader[i])) {
                    *log << "FATAL: error reading ascii value #" << i + 1 << " from " << name << "[end-entry]";
                    throw ModelError(22);
                }
            }
            break;
        }
        case GridFormat::Double:
            if (std::fread(gridHeader, sizeof(double), gridfile::kHeaderValues, file.get()) !=
                static_cast<std::size_t>(gridfile::kHeaderValues)) {
                *log << "FATAL: error reading double value from the header of " << name << "[end-entry]";
                throw ModelError(22);
            }
            break;
        case GridFormat::Float: {
            // Must be set before the rows are read: the length check counts with this size, and
            // ReadRowsParallel tells floats from doubles by it.
            valueBytes = sizeof(float);
            float values[gridfile::kHeaderValues];
            const std::size_t got = std::fread(values, sizeof(float), gridfile::kHeaderValues, file.get());
            for (std::size_t i = 0; i < got; ++i) gridHeader[i] = values[i];
            if (got != static_cast<std::size_t>(gridfile::kHeaderValues)) {
                *log << "FATAL: error reading double value #" << static_cast<int>(got) + 1 << " from the header of "
                     << name << "[end-entry]";
                throw ModelError(22);
            }
            break;
        }
        case GridFormat::Gif:
            // An image brings no geometry of its own, so the model's values stand in and the
            // comparison below sets the model against itself.
            gridHeader[0] = ncols;
            gridHeader[1] = nrows;
            gridHeader[2] = xll;
            gridHeader[3] = yll;
            gridHeader[4] = cellsize;
            gridHeader[5] = nodata;
            break;
    }

    if (format != GridFormat::Gif) {
        const int bad = gridfile::UnusableGeometryValue(gridHeader);
        if (bad >= 0) {
            *log << "FATAL: invalid " << gridfile::kGeometryKeys[bad] << " " << gridHeader[bad] << " in the header of "
                 << name << "[end-entry]";
            throw ModelError(22);
        }
    }

    // Corners are compared by their whole-number parts only. A float file
    // holds the model's values rounded to floats, so they are compared so.
    const bool floats = format == GridFormat::Float;
    // Cell size is compared exactly, so this rounding matters: a float file holds 0.1 as about
    // 0.1000000015, which differs from the double 0.1 but equals the model's value once that is
    // rounded too.
    const double modelXll = floats ? gridfile::AsFloat(xll) : xll;
    const double modelYll = floats ? gridfile::AsFloat(yll) : yll;
    const double modelCellsize = floats ? gridfile::AsFloat(cellsize) : cellsize;
    const double modelNodata = floats ? gridfile::AsFloat(nodata) : nodata;
    // The member itself is floored, so a mismatch report shows the file's corners as whole
    // numbers, 3456.7 as 3456.
    gridHeader[2] = std::floor(gridHeader[2]);
    gridHeader[3] = std::floor(gridHeader[3]);
    // The file's nodata value may lie below the model's: -9999 fits a model that uses -1, while 0
    // does not fit one that uses -9999. A NaN there fails the comparison as well.
    const bool fits = gridfile::FloorEquals(gridHeader[0], ncols) && gridfile::FloorEquals(gridHeader[1], nrows) &&
                      gridfile::FloorsEqual(gridHeader[2], modelXll) &&
                      gridfile::FloorsEqual(gridHeader[3], modelYll) && gridHeader[4] == modelCellsize &&
                      gridHeader[5] <= modelNodata;
    // release hands the open file to GeometryMismatch, which closes it and throws, so the code
    // below does not meet an empty file.
    if (!fits) GeometryMismatch(name, file.release(), "grid", "!");

    // A file too short for its cells is refused before any memory is taken
    // for them: a binary file needs all its values, a text file at least a
    // digit and a separator per cell.
    const std::int64_t bytes = gridfile::FileBytes(file.get());
    // Multiplied as doubles because 50000 x 50000 is 2.5 billion cells, more than a 32-bit int can
    // hold.
    const double cells = static_cast<double>(ncols) * static_cast<double>(nrows);
    // The header is counted in the file's size too, which more than makes up for a last cell
    // without a separator.
    if (bytes >= 0 && format == GridFormat::Text && static_cast<double>(bytes) < 2.0 * cells) {
        *log << "FATAL: error reading ascii grid " << name << ": the file is too short for " << ncols << " x " << nrows
             << " values[end-entry]";
        throw ModelError(22);
    }
    // The whole file must be present even when this process needs just some of its rows.
    if (bytes >= 0 && (format == GridFormat::Double || format == GridFormat::Float) &&
        static_cast<double>(bytes) < static_cast<double>(valueBytes) * (gridfile::kHeaderValues + cells)) {
        *log << "FATAL: error reading double grid " << name << "[end-entry]";
        throw ModelError(22);
    }

    int readFirst = 1;
    int readLast = nrows;
    // Text rows have no fixed offset, and filling looks at neighbours in any row, so these cases
    // need the whole grid. Otherwise just the process's own rows are read.
    const bool whole = format == GridFormat::Text || format == GridFormat::Gif || fillCode != 0 || wholeGrid;
    if (!whole) {
        readFirst = firstRow;
        readLast = lastRow;
        // One more row on each side, clipped at the grid's edge: of 100 rows, 1 to 50 become 1 to
        // 51, and 51 to 100 become 50 to 100.
        if (haloRows) {
            if (readFirst >= 2) --readFirst;
            if (readLast < nrows) ++readLast;
        }
    }

    if (allocate) {
        grid = matrix(readFirst, readLast, 1, ncols, nrows);
        // Text and binary reads overwrite every cell of their rows, or fail
        // and give the grid back; only an image may leave cells unset.
        if (format == GridFormat::Gif)
            for (int r = readFirst; r <= readLast; ++r)
                for (int c = 1; c <= ncols; ++c) grid[r][c] = nodata;
    }
    // A grid this call allocated is given back when the read fails, since
    // the caller never learns of it.
    struct AllocatedGrid {
        modelobject& owner;
        Matrix& grid;
        int first, last, columns;
        bool owned;
        ~AllocatedGrid() {
            // Runs on every way out, but acts only while owned is still true, that is, when
            // something threw before the last line of ReadGrid.
            if (owned && grid) {
                owner.free_matrix(grid, first, last, 1, columns);
                // The reference is the caller's variable, so clearing it keeps a freed pointer
                // from staying there.
                grid = nullptr;
            }
        }
    } allocated{*this, grid, readFirst, readLast, ncols, allocate};
    // Catches a failed allocation as well as a caller's matrix with absent rows. Only null
    // pointers are noticed; the caller answers for the bounds of its matrix.
    bool rowsPresent = grid != nullptr;
    for (int r = readFirst; rowsPresent && r <= readLast; ++r) rowsPresent = grid[r] != nullptr;
    if (!rowsPresent) {
        *log << "FATAL: error reading grid " << name << " no memory allocated (pointer given to function is NULL)"
             << "[end-entry]";
        throw ModelError(22);
    }

    const std::size_t rowValues = static_cast<std::size_t>(ncols);
    switch (format) {
        case GridFormat::Text: {
            // Rows that stand one per line are parsed side by side; from the
            // first line of another shape on, the scanner reads the rest.
            const std::int64_t rows = readLast - readFirst + 1;
            textblocks::LinePass pass;
            if (bytes >= 0) {
                // Line i, counted from 0, goes to row readFirst + i, starting at column 1.
                pass = textblocks::ParseLines(file.get(), text->Position(), rows, rowValues,
                                              [&grid, readFirst](std::int64_t i) { return grid[readFirst + i] + 1; });
                if (pass.lines < rows) {
                    if (fseeko(file.get(), static_cast<off_t>(pass.resumeOffset), SEEK_SET) != 0) {
                        *log << "FATAL: error reading ascii grid " << name << " in ASCII-Format in row "
                             << readFirst + pass.lines << ", col 1[end-entry]";
                        throw ModelError(22);
                    }
                    // The seek moved the file under the old scanner, so a new one is built to
                    // start at the resume offset.
                    text.emplace(file.get());
                }
            }
            // Goes on behind the rows already parsed: after 40 good lines it starts at row 41. If
            // all were parsed, the start lies past readLast and the loop does nothing.
            for (int r = readFirst + static_cast<int>(pass.lines); r <= readLast; ++r) {
                double* row = grid[r];
                for (int c = 1; c <= ncols; ++c) {
                    if (!text->ReadNumber(row[c])) {
                        *log << "FATAL: error reading ascii grid " << name << " in ASCII-Format in row " << r
                             << ", col " << c << "[end-entry]";
                        throw ModelError(22);
                    }
                }
            }
            break;
        }
        case GridFormat::Double:
        case GridFormat::Float: {
            if (bytes >= 0) {
                // Works on the descriptor with explicit offsets, so what the stream has already
                // buffered from the header does not matter.
                if (!ReadRowsParallel(fileno(file.get()), grid, readFirst, readLast, rowValues, valueBytes)) {
                    *log << "FATAL: error reading double grid " << name << "[end-entry]";
                    throw ModelError(22);
                }
                break;
            }
            // A partial read starts at the first row it needs.
            const long offset = static_cast<long>(gridfile::kHeaderValues * valueBytes +
                                                  static_cast<std::size_t>(readFirst - 1) * rowValues * valueBytes);
            if (std::fseek(file.get(), offset, SEEK_SET) != 0) {
                *log << "FATAL: error reading double grid " << name << "[end-entry]";
                throw ModelError(22);
            }
            std::vector<float> floatRow(format == GridFormat::Float ? rowValues + 1 : 0);
            for (int r = readFirst; r <= readLast; ++r) {
                double* row = grid[r];
                bool complete = false;
                if (format == GridFormat::Double) {
                    complete = std::fread(row + 1, sizeof(double), rowValues, file.get()) == rowValues;
                } else {
                    complete = std::fread(floatRow.data(), sizeof(float), rowValues, file.get()) == rowValues;
                    // A short row is not copied; the check below ends the read instead.
                    for (std::size_t c = 0; complete && c < rowValues; ++c) row[c + 1] = floatRow[c];
                }
                if (!complete) {
                    *log << "FATAL: error reading double grid " << name << "[end-entry]";
                    throw ModelError(22);
                }
            }
            break;
        }
        case GridFormat::Gif:
            ReadGifGrid(name, grid);
            break;
    }

    if (!gridfile::Close(file)) {
        *log << "FATAL: error closing grid " << name << "[end-entry]";
        throw ModelError(23);
    }

    // The object's own zone grid comes first, then the one in the pool. With neither, zone is null
    // and each cell counts as inside the catchment.
    const Matrix zone = zoneGrid ? zoneGrid : (pool ? (*pool)[grids::kZoneGridEntry].matrix : nullptr);
    // Without filling, cells keep the file's own nodata value, even where it is lower than the
    // model's.
    if (fillCode == 1 || fillCode == 2) {
        FillRequest request{grid,          zone,     ncols,         nrows,        nodata,
                            gridHeader[5], fillCode, neighbourFill, defaultValue, verbose};
        FillHoles(*this, processNumber, name, request);
    }
    // "nan" or "inf" reads as a number, but no process can use it.
    int badRow = 0, badColumn = 0;
    const auto allColumns = [this](int) { return std::make_pair(1, ncols); };
    // Cells outside the catchment are exempt. The test comes after the filling, so a NaN that a
    // hole took over from a neighbour is caught too.
    const auto notFinite = [&grid, zone, this](int r, int c) {
        return !std::isfinite(grid[r][c]) && !(zone && zone[r][c] == nodata);
    };
    const int threads = ThreadsFor(static_cast<double>(readLast - readFirst + 1) * ncols, kCellsPerCheckThread);
    if (FirstRefusedCell(readFirst, readLast, ncols, threads, allColumns, notFinite, badRow, badColumn)) {
        *log << "FATAL: error reading grid " << name << ": the value " << grid[badRow][badColumn] << " in row "
             << badRow << ", col " << badColumn << " is no finite number[end-entry]";
        throw ModelError(22);
    }
    // From here on the caller owns the matrix. This has to stay behind the last throw, or a failed
    // read would leak the allocation.
    allocated.owned = false;
}

// Takes over the open file and does not return: it throws 24, or 23 if closing fails. The report
// pairs the model's value on the left with the file's on the right, so gridHeader must already
// hold the file's header.
void modelobject::GeometryMismatch(const std::string& name, std::FILE* file, const char* kind, const char* mark) {
    gridfile::File owned(file);
    const std::string shortName = gridfile::LastCharacters(name, 35);
    // Without a pool the name is empty, and the left column simply has no title.
    const std::string zoneName =
        gridfile::LastCharacters(pool ? (*pool)[grids::kZoneGridEntry].fileName : std::string(), 35);
    *log << "FATAL: " << shortName << " has not the specified grid measures (in " << objectName << ")" << mark << "\n"
         << zoneName << " " << shortName << "\n"
         << ncols << " " << gridHeader[0] << "\n"
         << nrows << " " << gridHeader[1] << "\n"
         << xll << " " << gridHeader[2] << "\n"
         << yll << " " << gridHeader[3] << "\n"
         << cellsize << " " << gridHeader[4] << "\n"
         << nodata << " " << gridHeader[5] << "[end-entry]";
    // The report is logged before the close, so it is not lost when closing fails and the other
    // error is thrown.
    if (!gridfile::Close(owned)) {
        *log << "FATAL: error closing " << kind << " " << name << "[end-entry]";
        throw ModelError(23);
    }
    throw ModelError(24);
}
