// Writing grid files: text with its six header lines, or binary doubles or
// floats behind the 12-value header with the statistics of the grid.
#include <cstring>
#include <vector>

#include "diaglog.h"
#include "gridfile_common.h"
#include "modelobject.h"
#include "numbertext.h"
#include "platform.h"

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

    std::vector<char> line(static_cast<std::size_t>(g.ncols) * (numbertext::kMaxGLength + 1) + 2);
    for (int r = 1; r <= g.nrows; ++r) {
        double* row = grid ? grid[r] : nullptr;
        if (row && masked) MaskRow(g, row, r);
        char* p = line.data();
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
        const std::size_t length = static_cast<std::size_t>(p - line.data());
        if (std::fwrite(line.data(), 1, length, file.get()) != length) object.WriteError(name, 18);
    }
    if (!gridfile::Close(file)) {
        object.Log() << "FATAL: error closing " << name << "[end-entry]";
        throw 27;
    }
}

// Writes count values as doubles or as floats through the float buffer.
void WriteValues(modelobject& object, std::FILE* file, const std::string& name, const double* values, std::size_t count,
                 bool doubles, std::vector<float>& floats) {
    std::size_t written = 0;
    if (doubles) {
        written = std::fwrite(values, sizeof(double), count, file);
    } else {
        if (floats.size() < count) floats.resize(count);
        for (std::size_t i = 0; i < count; ++i) floats[i] = static_cast<float>(values[i]);
        written = std::fwrite(floats.data(), sizeof(float), count, file);
    }
    if (written != count) object.WriteError(name, 18);
}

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
    std::vector<float> floats;
    WriteValues(object, file.get(), name, header, gridfile::kHeaderValues, doubles, floats);

    object.InitStatistics(g.nodata);
    const std::size_t columns = static_cast<std::size_t>(g.ncols);
    std::vector<double> nodataRow;
    for (int r = 1; r <= g.nrows; ++r) {
        double* row = grid ? grid[r] : nullptr;
        if (!row) {
            if (nodataRow.empty()) nodataRow.assign(columns, g.nodata);
            WriteValues(object, file.get(), name, nodataRow.data(), columns, doubles, floats);
            continue;
        }
        if (masked) MaskRow(g, row, r);
        const RowExtent e = ExtentOf(g, r);
        if (e.last >= 1) {
            const double* weights = g.relCellArea ? g.relCellArea[r] : nullptr;
            const int last = e.last <= g.ncols ? e.last : g.ncols;
            for (int c = e.first > 1 ? e.first : 1; c <= last; ++c) object.AddToStatistics(row[c], weights ? weights[c] : 1.0);
        } else {
            for (int c = 1; c <= g.ncols; ++c) object.AddToStatistics(row[c], 1.0);
        }
        WriteValues(object, file.get(), name, row + 1, columns, doubles, floats);
    }

    object.GetStatistics(header[6], header[7], header[8], header[9], header[10], header[11]);
    const long statisticsOffset =
        static_cast<long>(gridfile::kStatisticsIndex * (doubles ? sizeof(double) : sizeof(float)));
    if (std::fseek(file.get(), statisticsOffset, SEEK_SET) != 0) object.WriteError(name, 18);
    WriteValues(object, file.get(), name, header + gridfile::kStatisticsIndex,
                gridfile::kHeaderValues - gridfile::kStatisticsIndex, doubles, floats);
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
