// Writing grid files: text with its six header lines, or binary doubles or
// floats behind the 12-value header with the statistics of the grid.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "diaglog.h"
#include "gridfile_common.h"
#include "model_error.h"
#include "modelobject.h"
#include "numbertext.h"
#include "platform.h"
#include "textblocks.h"

namespace {

// The part of the object that a grid writer reads.
struct GridLayout {
    int ncols;
    int nrows;
    double xll;
    double yll;
    double cellsize;
    double nodata;
    const RowExtent* rowExtents;  // null: every column of every row is active
    Matrix relCellArea;           // null: every cell weighs 1
};

RowExtent ExtentOf(const GridLayout& g, int r) {
    if (!g.rowExtents) return RowExtent{1, g.ncols};
    return g.rowExtents[r];
}

// Cells outside the row's active extent become nodata in the caller's matrix.
void MaskRow(const GridLayout& g, double* row, int r) {
    const RowExtent e = ExtentOf(g, r);
    if (e.last < 1) {
        for (int c = 1; c <= g.ncols; ++c) row[c] = g.nodata;
        return;
    }
    for (int c = 1; c < e.first && c <= g.ncols; ++c) row[c] = g.nodata;
    for (int c = e.last + 1; c <= g.ncols; ++c) row[c] = g.nodata;
}

// What went wrong with a grid file; the caller decides whether it ends the run.
enum class Failure { kNone, kCreate, kWrite, kClose };

// A regular file is written over in place (gridfile::Create): until the
// grid is complete its first bytes are not those of a grid, so that a run
// killed while writing leaves no file that reads as one (the tail of an
// older file may still follow the part written).
constexpr char kUnfinishedText = '#';

Failure WriteText(const GridLayout& g, const std::string& name, Matrix grid, bool masked) {
    bool regular = false;
    gridfile::File file = gridfile::Create(name, regular);
    if (!file) return Failure::kCreate;
    std::string header = "ncols\t" + std::to_string(g.ncols) + "\nnrows\t" + std::to_string(g.nrows) + "\nxllcorner\t" +
                         numbertext::FormatExact(g.xll) + "\nyllcorner\t" + numbertext::FormatExact(g.yll) +
                         "\ncellsize\t" + numbertext::FormatExact(g.cellsize) + "\nnodata_value\t" +
                         numbertext::FormatExact(g.nodata) + "\n";
    const char first = header[0];
    if (regular) header[0] = kUnfinishedText;
    if (std::fwrite(header.data(), 1, header.size(), file.get()) != header.size()) return Failure::kWrite;

    // A row without memory is written as nodata cells.
    char nodataText[numbertext::kMaxGLength];
    const std::size_t nodataLength =
        masked ? static_cast<std::size_t>(numbertext::FormatG(nodataText, g.nodata) - nodataText) : 5;
    if (!masked) std::memcpy(nodataText, "-9999", 5);

    const std::size_t maxRowBytes = static_cast<std::size_t>(g.ncols) * (numbertext::kMaxGLength + 1) + 2;
    const bool written = textblocks::WriteRows(file.get(), 1, g.nrows, maxRowBytes, [&](std::int64_t r, char* p) {
        double* row = grid ? grid[r] : nullptr;
        if (row && masked) MaskRow(g, row, static_cast<int>(r));
        for (int c = 1; c <= g.ncols; ++c) {
            if (c > 1) *p++ = '\t';
            if (row) {
                p = numbertext::FormatG(p, row[c]);
            } else {
                std::memcpy(p, nodataText, nodataLength);
                p += nodataLength;
            }
        }
        *p++ = '\n';
        return p;
    });
    if (!written) return Failure::kWrite;
    if (regular &&
        (!gridfile::Cut(file) || std::fseek(file.get(), 0, SEEK_SET) != 0 || std::fputc(first, file.get()) == EOF))
        return Failure::kWrite;
    return gridfile::Close(file) ? Failure::kNone : Failure::kClose;
}

// Values as the file holds them, gathered into large blocks, so that a grid
// takes a few large writes.
class BinaryBlocks {
public:
    BinaryBlocks(std::FILE* file, bool doubles) : file_(file), doubles_(doubles), buffer_(kBytes) {}
    // After a failed write nothing more is written.
    bool Failed() const { return failed_; }
    void Append(const double* values, std::size_t count) {
        const std::size_t size = doubles_ ? sizeof(double) : sizeof(float);
        // A row longer than the buffer goes out in pieces.
        const std::size_t piece = kBytes / size;
        for (std::size_t done = 0; done < count; done += piece) {
            const std::size_t n = count - done < piece ? count - done : piece;
            if (used_ + n * size > kBytes) Flush();
            char* out = buffer_.data() + used_;
            if (doubles_) {
                std::memcpy(out, values + done, n * size);
            } else {
                for (std::size_t i = 0; i < n; ++i) {
                    const float f = static_cast<float>(values[done + i]);
                    std::memcpy(out + i * sizeof(float), &f, sizeof f);
                }
            }
            used_ += n * size;
        }
    }
    void Flush() {
        if (used_ > 0 && !failed_ && std::fwrite(buffer_.data(), 1, used_, file_) != used_) failed_ = true;
        used_ = 0;
    }

private:
    static constexpr std::size_t kBytes = std::size_t{1} << 20;
    std::FILE* file_;
    bool doubles_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    bool failed_ = false;
};

Failure WriteBinary(modelobject& object, double* header, const GridLayout& g, const std::string& name, Matrix grid,
                    bool doubles, bool masked) {
    bool regular = false;
    gridfile::File file = gridfile::Create(name, regular);
    if (!file) return Failure::kCreate;
    header[0] = g.ncols;
    header[1] = g.nrows;
    header[2] = g.xll;
    header[3] = g.yll;
    header[4] = g.cellsize;
    header[5] = g.nodata;
    for (int i = gridfile::kStatisticsIndex; i < gridfile::kHeaderValues; ++i) header[i] = 0;
    BinaryBlocks blocks(file.get(), doubles);
    // The number of columns is NaN until the grid is complete (see
    // kUnfinishedText); the whole header is written again at the end.
    double first[gridfile::kHeaderValues];
    std::copy(header, header + gridfile::kHeaderValues, first);
    if (regular) first[0] = std::nan("");
    blocks.Append(first, gridfile::kHeaderValues);

    object.InitStatistics(g.nodata);
    const std::size_t columns = static_cast<std::size_t>(g.ncols);
    std::vector<double> nodataRow;
    for (int r = 1; r <= g.nrows && !blocks.Failed(); ++r) {
        double* row = grid ? grid[r] : nullptr;
        if (!row) {
            if (nodataRow.empty()) nodataRow.assign(columns, g.nodata);
            blocks.Append(nodataRow.data(), columns);
            continue;
        }
        if (masked) MaskRow(g, row, r);
        const RowExtent e = ExtentOf(g, r);
        if (e.last >= 1) {
            const double* weights = g.relCellArea ? g.relCellArea[r] : nullptr;
            object.AddRowToStatistics(row, weights, e.first > 1 ? e.first : 1, e.last <= g.ncols ? e.last : g.ncols);
        } else {
            object.AddRowToStatistics(row, nullptr, 1, g.ncols);
        }
        blocks.Append(row + 1, columns);
    }
    blocks.Flush();
    if (blocks.Failed()) return Failure::kWrite;

    object.GetStatistics(header[6], header[7], header[8], header[9], header[10], header[11]);
    if (regular && !gridfile::Cut(file)) return Failure::kWrite;
    if (std::fseek(file.get(), 0, SEEK_SET) != 0) return Failure::kWrite;
    blocks.Append(header, gridfile::kHeaderValues);
    blocks.Flush();
    if (blocks.Failed()) return Failure::kWrite;
    return gridfile::Close(file) ? Failure::kNone : Failure::kClose;
}

// A grid file that cannot be written in full ends the run.
void EndRunOn(modelobject& object, Failure failure, const std::string& name, bool text) {
    switch (failure) {
        case Failure::kNone:
            return;
        case Failure::kCreate:
            object.Log() << "FATAL: error creating " << name
                         << (text ? " for writing in text mode." : " for writing in binary mode.") << "[end-entry]";
            throw ModelError(26);
        case Failure::kClose:
            object.Log() << "FATAL: error closing " << name << "[end-entry]";
            throw ModelError(27);
        case Failure::kWrite:
            object.WriteError(name, 18);
    }
}

const char* FailureText(Failure failure) {
    switch (failure) {
        case Failure::kCreate:
            return "cannot be created";
        case Failure::kWrite:
            return "cannot be written";
        case Failure::kClose:
            return "cannot be closed";
        case Failure::kNone:
            break;
    }
    return "";
}

}  // namespace

void modelobject::WriteGrid(const std::string& fileName, Matrix grid, bool text, bool doubles) {
    const platform::CtrlCIgnored ignored(platform::AfterFile::ArmHandler);
    const std::string name = gridfile::PrefixedName(*this, defaultOutputDirectory, fileName);
    const GridLayout layout{ncols, nrows, xll, yll, cellsize, nodata, rowExtents, relCellArea};
    EndRunOn(*this,
             text ? WriteText(layout, name, grid, false)
                  : WriteBinary(*this, gridHeader, layout, name, grid, doubles, false),
             name, text);
}

std::string modelobject::WriteGridIfPossible(const std::string& fileName, Matrix grid, bool text, bool doubles) {
    const platform::CtrlCIgnored ignored(platform::AfterFile::ArmHandler);
    const std::string name = gridfile::PrefixedName(*this, defaultOutputDirectory, fileName);
    const GridLayout layout{ncols, nrows, xll, yll, cellsize, nodata, rowExtents, relCellArea};
    const Failure failure = text ? WriteText(layout, name, grid, false)
                                 : WriteBinary(*this, gridHeader, layout, name, grid, doubles, false);
    return failure == Failure::kNone ? std::string() : name + " " + FailureText(failure);
}

void modelobject::WriteGridMasked(const std::string& fileName, Matrix grid, bool text, bool doubles) {
    const platform::CtrlCIgnored ignored(platform::AfterFile::ArmHandler);
    const std::string name = gridfile::PrefixedName(*this, defaultOutputDirectory, fileName);
    const GridLayout layout{ncols, nrows, xll, yll, cellsize, nodata, rowExtents, relCellArea};
    EndRunOn(
        *this,
        text ? WriteText(layout, name, grid, true) : WriteBinary(*this, gridHeader, layout, name, grid, doubles, true),
        name, text);
}
