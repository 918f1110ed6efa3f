// Writing grid files: text with its six header lines, or binary doubles or
// floats behind the 12-value header with the statistics of the grid.
#include <cstring>
#include <vector>

#include "diaglog.h"
#include "gridfile_common.h"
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

void WriteText(modelobject& object, const GridLayout& g, const std::string& name, Matrix grid, bool masked) {
    gridfile::File file = gridfile::Open(name, "wt");
    if (!file) {
        object.Log() << "FATAL: error creating " << name << " for writing in text mode.[end-entry]";
        throw 26;
    }
    const std::string header = "ncols\t" + std::to_string(g.ncols) + "\nnrows\t" + std::to_string(g.nrows) +
                               "\nxllcorner\t" + numbertext::FormatExact(g.xll) + "\nyllcorner\t" +
                               numbertext::FormatExact(g.yll) + "\ncellsize\t" + numbertext::FormatExact(g.cellsize) +
                               "\nnodata_value\t" + numbertext::FormatExact(g.nodata) + "\n";
    if (std::fwrite(header.data(), 1, header.size(), file.get()) != header.size()) object.WriteError(name, 18);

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
    if (!written) object.WriteError(name, 18);
    if (!gridfile::Close(file)) {
        object.Log() << "FATAL: error closing " << name << "[end-entry]";
        throw 27;
    }
}

// Values as the file holds them, gathered into large blocks, so that a grid
// takes a few large writes.
class BinaryBlocks {
public:
    BinaryBlocks(modelobject& object, std::FILE* file, const std::string& name, bool doubles)
        : object_(object), file_(file), name_(name), doubles_(doubles), buffer_(kBytes) {}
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
        if (used_ > 0 && std::fwrite(buffer_.data(), 1, used_, file_) != used_) object_.WriteError(name_, 18);
        used_ = 0;
    }

private:
    static constexpr std::size_t kBytes = std::size_t{1} << 20;
    modelobject& object_;
    std::FILE* file_;
    const std::string& name_;
    bool doubles_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
};

void WriteBinary(modelobject& object, double* header, const GridLayout& g, const std::string& name, Matrix grid,
                 bool doubles, bool masked) {
    gridfile::File file = gridfile::Open(name, "wb");
    if (!file) {
        object.Log() << "FATAL: error creating " << name << " for writing in binary mode.[end-entry]";
        throw 26;
    }
    header[0] = g.ncols;
    header[1] = g.nrows;
    header[2] = g.xll;
    header[3] = g.yll;
    header[4] = g.cellsize;
    header[5] = g.nodata;
    for (int i = gridfile::kStatisticsIndex; i < gridfile::kHeaderValues; ++i) header[i] = 0;
    BinaryBlocks blocks(object, file.get(), name, doubles);
    blocks.Append(header, gridfile::kHeaderValues);

    object.InitStatistics(g.nodata);
    const std::size_t columns = static_cast<std::size_t>(g.ncols);
    std::vector<double> nodataRow;
    for (int r = 1; r <= g.nrows; ++r) {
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

    object.GetStatistics(header[6], header[7], header[8], header[9], header[10], header[11]);
    const long statisticsOffset =
        static_cast<long>(gridfile::kStatisticsIndex * (doubles ? sizeof(double) : sizeof(float)));
    if (std::fseek(file.get(), statisticsOffset, SEEK_SET) != 0) object.WriteError(name, 18);
    blocks.Append(header + gridfile::kStatisticsIndex, gridfile::kHeaderValues - gridfile::kStatisticsIndex);
    blocks.Flush();
    if (!gridfile::Close(file)) {
        object.Log() << "FATAL: error closing " << name << "[end-entry]";
        throw 27;
    }
}

}  // namespace

void modelobject::WriteGrid(const std::string& fileName, Matrix grid, bool text, bool doubles) {
    platform::IgnoreCtrlC();
    const std::string name = gridfile::PrefixedName(*this, defaultOutputDirectory, fileName);
    const GridLayout layout{ncols, nrows, xll, yll, cellsize, nodata, rowExtents, relCellArea};
    if (text)
        WriteText(*this, layout, name, grid, false);
    else
        WriteBinary(*this, gridHeader, layout, name, grid, doubles, false);
    platform::ArmCtrlC();
}

void modelobject::WriteGridMasked(const std::string& fileName, Matrix grid, bool text, bool doubles) {
    platform::IgnoreCtrlC();
    const std::string name = gridfile::PrefixedName(*this, defaultOutputDirectory, fileName);
    const GridLayout layout{ncols, nrows, xll, yll, cellsize, nodata, rowExtents, relCellArea};
    if (text)
        WriteText(*this, layout, name, grid, true);
    else
        WriteBinary(*this, gridHeader, layout, name, grid, doubles, true);
    platform::ArmCtrlC();
}
