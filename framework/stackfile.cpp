// Stack files: grids with several values (levels) per cell, text or binary,
// the values of one cell standing together.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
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

// The format is found from the content of the file: text by its first five bytes, the two binary
// forms by the marker in header value 5.
enum class StackFormat { Text, Double, Float };

// The cells of one stack row lie one after the other in memory when the
// array comes from memory_handling::matrix3d; then a row is one block.
bool RowIsOneBlock(Matrix row, int ncols, std::size_t depth) {
    // With 4 columns and a depth of 3, the last cell must begin 9 values behind the first.
    return row[1] + static_cast<std::size_t>(ncols - 1) * depth == row[ncols];
}

// The keys stand in the order of gridHeader. ReadStack takes the values by position and does not
// compare the keys, but the first one must begin with "stack", since that is how a text file is
// recognised.
const char* const kTextHeaderKeys[gridfile::kHeaderValues] = {
    "stack_ncols", "nrows", "xll", "yll", "cs", "nodata", "cnt", "min", "max", "sum", "average", "numlevels"};

}  // namespace

// Finds the format, checks header and file size against the model, and only then takes memory and
// reads. The result is the highest level index, so a cell holds one value more than that.
// gridHeader is overwritten on the way. Failures throw 21 for opening, 22 for the content and 23
// for closing; after the allocation a throw leaves `stack` set to the new array.
int modelobject::ReadStack(const std::string& fileName, Matrix3d& stack, bool wholeGrid) {
    const platform::CtrlCIgnored ignored(platform::AfterFile::DefaultAction);
    const std::string name = gridfile::PrefixedName(*this, initialStateDirectory, fileName);

    gridfile::File file = gridfile::Open(name, "rb");
    if (!file) {
        *log << "FATAL: error opening " << name << "[end-entry]";
        throw ModelError(21);
    }
    *log << "reading " << name << " for " << objectName << "...[end-entry]";

    StackFormat format = StackFormat::Text;
    std::optional<TextScanner> text;
    char magic[5] = {};
    // A file of fewer than five bytes also takes the binary branch and fails there on its header.
    if (std::fread(magic, 1, 5, file.get()) == 5 && std::memcmp(magic, "stack", 5) == 0) {
        file.reset();
        // The file is opened anew in text mode and read from its start, so the word just tested is
        // read again as the first key.
        file = gridfile::Open(name, "r");
        if (!file) {
            *log << "FATAL: error opening " << name << "[end-entry]";
            throw ModelError(21);
        }
        text.emplace(file.get());
        std::string word;
        for (int i = 0; i < gridfile::kHeaderValues; ++i) {
            if (!text->ReadWord(word) || !text->ReadNumber(gridHeader[i])) {
                *log << "FATAL: error reading from " << name << "[end-entry]";
                throw ModelError(22);
            }
        }
    } else {
        std::rewind(file.get());
        double doubles[gridfile::kHeaderValues];
        if (std::fread(doubles, sizeof(double), gridfile::kHeaderValues, file.get()) !=
            static_cast<std::size_t>(gridfile::kHeaderValues)) {
            *log << "FATAL: error reading from " << name << "[end-entry]";
            throw ModelError(22);
        }
        // Doubles are tried first. A binary stack is accepted only when its nodata value is the
        // marker, as nothing else in it tells the number size.
        if (doubles[5] == gridfile::kBinaryMarker) {
            format = StackFormat::Double;
            std::memcpy(gridHeader, doubles, sizeof doubles);
        } else {
            // The same bytes are now taken as floats: the twelve header values fill 48 bytes
            // instead of 96, so value 5 lies at byte 20 and not at byte 40.
            std::rewind(file.get());
            float floats[gridfile::kHeaderValues];
            if (std::fread(floats, sizeof(float), gridfile::kHeaderValues, file.get()) ==
                    static_cast<std::size_t>(gridfile::kHeaderValues) &&
                floats[5] == static_cast<float>(gridfile::kBinaryMarker)) {
                format = StackFormat::Float;
                for (int i = 0; i < gridfile::kHeaderValues; ++i) gridHeader[i] = floats[i];
            } else {
                *log << "FATAL: could not recognise file format (ascii, double or double) for stack " << name
                     << "[end-entry]";
                throw ModelError(22);
            }
        }
    }

    // This comes before the comparison with the model, so that an unusable value is reported by
    // its key and not as a mismatch. A negative result means that none was found.
    const int bad = gridfile::UnusableGeometryValue(gridHeader);
    if (bad >= 0) {
        *log << "FATAL: invalid " << gridfile::kGeometryKeys[bad] << " " << gridHeader[bad] << " in the header of "
             << name << "[end-entry]";
        throw ModelError(22);
    }
    // Corners, cell size and nodata must match exactly; a float file holds
    // the model's values rounded to floats.
    const bool floats = format == StackFormat::Float;
    // A cell size of 0.1, for example, comes back from a float file as about 0.1000000015. It
    // equals the model's value only after that has been rounded to a float as well.
    const bool fits = gridfile::FloorEquals(gridHeader[0], ncols) && gridfile::FloorEquals(gridHeader[1], nrows) &&
                      gridHeader[2] == (floats ? gridfile::AsFloat(xll) : xll) &&
                      gridHeader[3] == (floats ? gridfile::AsFloat(yll) : yll) &&
                      gridHeader[4] == (floats ? gridfile::AsFloat(cellsize) : cellsize) &&
                      gridHeader[5] == (floats ? gridfile::AsFloat(nodata) : nodata);
    // release() hands the open file over to GeometryMismatch; `file` no longer closes it.
    if (!fits) GeometryMismatch(name, file.release(), "stack", "");
    // A level count that no array could hold marks a damaged header.
    if (!(gridHeader[11] >= 0 && gridHeader[11] < 2147483647.0)) {
        *log << "FATAL: invalid number of levels in stack " << name << "[end-entry]";
        throw ModelError(22);
    }
    // Level 0 counts too: a header value of 3 gives levels 0 to 3 and a depth of 4. The limit
    // tested above keeps levels + 1 within an int.
    const int levels = static_cast<int>(std::floor(gridHeader[11]));
    const std::size_t depth = static_cast<std::size_t>(levels) + 1;

    // The file must hold every value of every level before memory is taken
    // for them (a text file at least a digit and a separator per value).
    const std::int64_t bytes = gridfile::FileBytes(file.get());
    // The product is formed in doubles because it could overflow an integer for a damaged header.
    // For 100 x 50 cells and a depth of 4 there are 20000 values: at least 40000 bytes as text,
    // 160096 as doubles and 80048 as floats.
    const double values = static_cast<double>(ncols) * static_cast<double>(nrows) * static_cast<double>(depth);
    const double needed = format == StackFormat::Text ? 2.0 * values
                          : format == StackFormat::Double
                              ? static_cast<double>(sizeof(double)) * (gridfile::kHeaderValues + values)
                              : static_cast<double>(sizeof(float)) * (gridfile::kHeaderValues + values);
    // A negative size means that it is not known; the test is then skipped and a short file shows
    // up in reading.
    if (bytes >= 0 && static_cast<double>(bytes) < needed) {
        if (format == StackFormat::Text) {
            *log << "FATAL: error reading from " << name << ": the file is too short for " << levels + 1
                 << " levels of " << ncols << " x " << nrows << " cells[end-entry]";
        } else {
            // The entry of a short read names the first cell the file cannot hold.
            const std::int64_t valueBytes = format == StackFormat::Double ? 8 : 4;
            // The lower limit 0 is for a file that ends within its header. With floats, 10 columns
            // and a depth of 4, 408 bytes hold 102 - 12 = 90 values, that is 22 whole cells, so
            // row 3, column 3 is named.
            const std::int64_t present = std::max<std::int64_t>(0, bytes / valueBytes - gridfile::kHeaderValues);
            const std::int64_t cell = present / static_cast<std::int64_t>(depth);
            *log << (format == StackFormat::Double ? "FATAL: error reading double stack "
                                                   : "FATAL: error reading float stack ")
                 << name << "at row " << static_cast<long>(cell / ncols + 1) << ", column "
                 << static_cast<long>(cell % ncols + 1) << "[end-entry]";
        }
        throw ModelError(22);
    }

    // Rows of a binary file have a fixed length and can be skipped by a seek. Values in a text
    // file have no fixed place, so there the whole grid is read whatever `wholeGrid` says.
    int readFirst = 1;
    int readLast = nrows;
    if (format != StackFormat::Text && !wholeGrid) {
        readFirst = firstRow;
        readLast = lastRow;
    }
    stack = matrix3d(readFirst, readLast, 1, ncols, levels, nrows);

    if (format == StackFormat::Text) {
        // One value per line: the lines are parsed side by side as long as
        // they hold one number each; the scanner reads from the first other
        // line on.
        const std::int64_t perRow = static_cast<std::int64_t>(ncols) * static_cast<std::int64_t>(depth);
        const std::int64_t total = static_cast<std::int64_t>(readLast - readFirst + 1) * perRow;
        const std::int64_t cellDepth = static_cast<std::int64_t>(depth);
        // Turns the running number of a value into its address, level running fastest, then
        // column, then row. With 10 columns and a depth of 4 a row has 40 values: number 93 lies
        // in the third row at place 13, which is column 4, level 1.
        auto cellValue = [&stack, readFirst, perRow, cellDepth](std::int64_t i) {
            const std::int64_t inRow = i % perRow;
            return stack[readFirst + i / perRow][1 + inRow / cellDepth] + inRow % cellDepth;
        };
        textblocks::LinePass pass;
        if (bytes >= 0) {
            pass = textblocks::ParseLines(file.get(), text->Position(), total, 1, cellValue);
            if (pass.lines < total) {
                // The line pass has moved the file position, so the file is set to the first line
                // it did not take and a new scanner starts there.
                if (fseeko(file.get(), static_cast<off_t>(pass.resumeOffset), SEEK_SET) != 0) {
                    *log << "FATAL: error reading from " << name << "[end-entry]";
                    throw ModelError(22);
                }
                text.emplace(file.get());
            }
        }
        // Starts behind the values the line pass has stored; when it took all of them, nothing is
        // left to do here.
        for (std::int64_t i = pass.lines; i < total; ++i)
            if (!text->ReadNumber(*cellValue(i))) {
                const std::int64_t inRow = i % perRow;
                *log << "FATAL: error reading ascii stack " << name << "at row " << readFirst + i / perRow
                     << ", column " << 1 + inRow / cellDepth << ", level " << inRow % cellDepth << "[end-entry]";
                throw ModelError(22);
            }
    } else {
        const bool doubles = format == StackFormat::Double;
        const std::size_t valueBytes = doubles ? sizeof(double) : sizeof(float);
        const std::size_t rowValues = static_cast<std::size_t>(ncols) * depth;
        // Skips the header and the rows before readFirst. For doubles, 10 columns, a depth of 4
        // and readFirst 3 this is 96 + 2 * 40 * 8 = 736 bytes.
        const long offset = static_cast<long>(gridfile::kHeaderValues * valueBytes +
                                              static_cast<std::size_t>(readFirst - 1) * rowValues * valueBytes);
        const char* kind = doubles ? "FATAL: error reading double stack " : "FATAL: error reading float stack ";
        if (std::fseek(file.get(), offset, SEEK_SET) != 0) {
            *log << kind << name << "at row " << readFirst << ", column " << 1 << "[end-entry]";
            throw ModelError(22);
        }
        std::vector<double> rowValuesBuffer;
        std::vector<float> floatRow(doubles ? 0 : rowValues);
        for (int r = readFirst; r <= readLast; ++r) {
            Matrix row = stack[r];
            const bool block = RowIsOneBlock(row, ncols, depth);
            double* target = row[1];
            // A row in one block is read straight into place. Otherwise it goes through the buffer
            // and is spread over its cells below.
            if (!block) {
                rowValuesBuffer.resize(rowValues);
                target = rowValuesBuffer.data();
            }
            std::size_t got = 0;
            if (doubles) {
                got = std::fread(target, sizeof(double), rowValues, file.get());
            } else {
                got = std::fread(floatRow.data(), sizeof(float), rowValues, file.get());
                // Only the values that arrived are widened; the rest of floatRow would be left
                // from the row before.
                for (std::size_t i = 0; i < got; ++i) target[i] = floatRow[i];
            }
            // The whole cells that arrived give the column: 9 values at a depth of 4 are two
            // cells, so column 3 is named.
            if (got != rowValues) {
                *log << kind << name << "at row " << r << ", column " << static_cast<int>(got / depth) + 1
                     << "[end-entry]";
                throw ModelError(22);
            }
            if (!block)
                for (int c = 1; c <= ncols; ++c)
                    std::memcpy(row[c], target + static_cast<std::size_t>(c - 1) * depth, depth * sizeof(double));
        }
    }

    if (!gridfile::Close(file)) {
        *log << "FATAL: error closing stack " << name << "[end-entry]";
        throw ModelError(23);
    }
    // "nan" or "inf" reads as a number, but no process can use it.
    const Matrix zone = zoneGrid ? zoneGrid : (pool ? (*pool)[grids::kZoneGridEntry].matrix : nullptr);
    // Gives the first level whose value is not finite, or levels + 1 when the cell has none.
    const auto firstNotFinite = [&stack, levels](int r, int c) {
        const double* cell = stack[r][c];
        return static_cast<int>(std::find_if(cell, cell + levels + 1, [](double v) { return !std::isfinite(v); }) -
                                cell);
    };
    // Cells outside the zones, with nodata in the zone grid, may hold anything. Without a zone
    // grid no cell is excused.
    const auto notFinite = [&, this](int r, int c) {
        return !(zone && zone[r][c] == nodata) && firstNotFinite(r, c) <= levels;
    };
    const auto allColumns = [this](int) { return std::make_pair(1, ncols); };
    const int threads =
        ThreadsFor(static_cast<double>(readLast - readFirst + 1) * ncols * (levels + 1), kCellsPerCheckThread);
    int badRow = 0, badColumn = 0;
    if (FirstRefusedCell(readFirst, readLast, ncols, threads, allColumns, notFinite, badRow, badColumn)) {
        // The search over the cells reports row and column only, so the level is looked up again
        // for the message.
        const int l = firstNotFinite(badRow, badColumn);
        *log << "FATAL: error reading stack " << name << ": the value " << stack[badRow][badColumn][l] << " at row "
             << badRow << ", column " << badColumn << ", level " << l << " is no finite number[end-entry]";
        throw ModelError(22);
    }
    return levels;
}

// Writes the layout that ReadStack expects: row by row, column by column, all levels of a cell
// together. A null `stack` gives a file of nodata cells. The statistics in the header, values 6 to
// 10, are written as 0 and not computed. Failing to open throws 26, failing to close 27.
void modelobject::WriteStack(const std::string& fileName, Matrix3d stack, int levels, bool text, bool doubles) {
    const platform::CtrlCIgnored ignored(platform::AfterFile::ArmHandler);
    const std::string name = gridfile::PrefixedName(*this, defaultOutputDirectory, fileName);
    gridfile::File file = gridfile::Open(name, text ? "w" : "wb");
    if (!file) {
        *log << "FATAL: error opening " << name << "[end-entry]";
        throw ModelError(26);
    }

    const double header[gridfile::kHeaderValues] = {
        static_cast<double>(ncols), static_cast<double>(nrows), xll, yll, cellsize, nodata, 0, 0, 0, 0, 0,
        static_cast<double>(levels)};
    std::memcpy(gridHeader, header, sizeof header);
    // Levels run from 0, so 3 levels mean four values per cell; a negative count still gives one.
    const std::size_t depth = static_cast<std::size_t>(levels < 0 ? 0 : levels) + 1;
    const std::size_t rowValues = static_cast<std::size_t>(ncols) * depth;
    // Rows without memory are written as nodata cells.
    std::vector<double> nodataRow;

    if (text) {
        std::string headerText;
        for (int i = 0; i < gridfile::kHeaderValues; ++i) {
            headerText += kTextHeaderKeys[i];
            headerText += '\t';
            // ReadStack compares corners, cell size and nodata for equality, so these numbers must
            // read back as the same doubles. The shorter FormatG is kept for the cell values.
            headerText += numbertext::FormatExact(gridHeader[i]);
            headerText += '\n';
        }
        if (std::fwrite(headerText.data(), 1, headerText.size(), file.get()) != headerText.size()) WriteError(name, 18);
        // The room asked for per row is the longest number plus its line end, times the values of
        // a row. The function writes at p and returns the end of its text.
        const bool written = textblocks::WriteRows(file.get(), 1, nrows, rowValues * (numbertext::kMaxGLength + 1),
                                                   [&](std::int64_t r, char* p) {
                                                       Matrix row = stack ? stack[r] : nullptr;
                                                       for (int c = 1; c <= ncols; ++c)
                                                           for (std::size_t k = 0; k < depth; ++k) {
                                                               p = numbertext::FormatG(p, row ? row[c][k] : nodata);
                                                               *p++ = '\n';
                                                           }
                                                       return p;
                                                   });
        if (!written) WriteError(name, 18);
    } else {
        // The buffer serves the header too, which can be longer than a row: 2 columns at a depth
        // of 2 are 4 values against twelve.
        std::vector<float> floats(doubles ? 0 : std::max<std::size_t>(rowValues, gridfile::kHeaderValues));
        auto writeValues = [&](const double* values, std::size_t count) {
            std::size_t written = 0;
            if (doubles) {
                written = std::fwrite(values, sizeof(double), count, file.get());
            } else {
                for (std::size_t i = 0; i < count; ++i) floats[i] = static_cast<float>(values[i]);
                written = std::fwrite(floats.data(), sizeof(float), count, file.get());
            }
            if (written != count) WriteError(name, 18);
        };
        writeValues(gridHeader, gridfile::kHeaderValues);
        std::vector<double> gathered;
        for (int r = 1; r <= nrows; ++r) {
            Matrix row = stack ? stack[r] : nullptr;
            if (!row) {
                // Built at the first row without memory and used again for later ones.
                if (nodataRow.empty()) nodataRow.assign(rowValues, nodata);
                writeValues(nodataRow.data(), rowValues);
            } else if (RowIsOneBlock(row, ncols, depth)) {
                writeValues(row[1], rowValues);
            } else {
                // Cells that lie apart are first gathered, so that the file has the same order of
                // values as for a row in one block.
                gathered.resize(rowValues);
                for (int c = 1; c <= ncols; ++c)
                    std::memcpy(gathered.data() + static_cast<std::size_t>(c - 1) * depth, row[c],
                                depth * sizeof(double));
                writeValues(gathered.data(), rowValues);
            }
        }
    }

    // Buffered output may reach the file only now, so a full disk can show up in closing although
    // each write succeeded.
    if (!gridfile::Close(file)) {
        *log << "FATAL: error closing " << name << "[end-entry]";
        throw ModelError(27);
    }
}
