// Construction and release of the special output: the section's file blocks,
// their entities and the cells of the points.
#include <cmath>
#include <cstdio>

#include "buildline.h"
#include "constructor_error.h"
#include "diaglog.h"
#include "grid_catalogue.h"
#include "model_error.h"
#include "outputfile.h"
#include "platform.h"
#include "pointoutput.h"

namespace {

constexpr int kCodeSyntax = 104;
constexpr int kCodeCounts = 1006;
constexpr int kCodeLevels = 1007;
constexpr int kCodeOutside = 1008;

bool Holds(const std::string& text, char c) { return text.find(c) != std::string::npos; }

}  // namespace

// --- entities ----------------------------------------------------------------

SpecialOutputEntity::SpecialOutputEntity(const std::string& block, SpecialOutputFile& /*owner*/, DiagLog& log,
                                         GridPool* pool, const SpecialOutputGeometry& g, int /*flag*/) {
    // A missing ID or Symbol throws 104, whereas a missing list just stays empty. An entity with
    // no coordinates and no levels therefore passes the checks below and has no points.
    ParseKeyValueString(block, "ID", ID);
    ParseKeyValueString(block, "Symbol", Symbol);
    ParseKeyValueDoubleList(block, "Xcoords", X);
    ParseKeyValueDoubleList(block, "Ycoords", Y);
    ParseKeyValueIntList(block, "Level", levels);

    if (X.size() != Y.size()) {
        log << "FATAL: Error in section [special_output]: count of X coordinates dos not match the number of Y "
               "coordinates for entity "
            << ID << "[end-entry]";
        throw ModelError(kCodeCounts);
    }
    if (!levels.empty() && levels.size() != X.size()) {
        log << "FATAL: Error in section [special_output]: number of levels dos not match the number of X and Y "
               "coordinates for entity "
            << ID << ". EIther each point has a level or none has.[end-entry]";
        throw ModelError(kCodeLevels);
    }
    // A point on the left edge of a cell belongs to the column on the left,
    // one on the lower edge to the cell's own row. The range is checked in
    // doubles, before the conversion.
    for (std::size_t i = 0; i < X.size(); ++i) {
        // Columns count from 1 at the left. With xll = 0 and cellsize = 100, x = 250 gives
        // ceil(2.5) = 3 and x = 200 gives 2. A point exactly on xll gives 0 and is outside.
        const double c = std::ceil((X[i] - g.xll) / g.cellsize);
        // Written as a negated range so that NaN, which fails both comparisons, is refused too and
        // never reaches the cast.
        if (!(c >= 1 && c <= g.ncols)) Outside(log, "x", X[i], i);
        columns.push_back(static_cast<int>(c));
    }
    for (std::size_t i = 0; i < Y.size(); ++i) {
        // Rows count from 1 at the top, while y grows upwards. With nrows = 10, yll = 0 and
        // cellsize = 100, y = 250 gives 10 - 2 = 8, as does y = 200. The upper edge y = 1000 gives
        // 0 and is outside.
        const double r = g.nrows - std::floor((Y[i] - g.yll) / g.cellsize);
        if (!(r >= 1 && r <= g.nrows)) Outside(log, "y", Y[i], i);
        rows.push_back(static_cast<int>(r));
    }
    numberOfPoints = static_cast<int>(columns.size());

    // Records that hold neither a matrix nor a stack are passed over; the
    // scan ends at the first free record.
    if (!pool) return;
    // The search starts at 1 because gridIndex 0 stands for "not found". An unknown ID is no error
    // here: PointValue returns the nodata value for such an entity at each step.
    for (int i = 1; i < GridPool::kCapacity; ++i) {
        const GridPoolRecord& record = (*pool)[i];
        if (!record.hasInternalName) break;
        if (!record.matrix && !record.stack) continue;
        if (record.internalName == ID) {
            gridIndex = i;
            break;
        }
    }
}

// point is the zero-based position in the coordinate list, so the first coordinate is reported as
// point 0.
void SpecialOutputEntity::Outside(DiagLog& log, const char* axis, double value, std::size_t point) const {
    log << "FATAL: Error in section [special_output]: " << axis << "-coordinate " << value << ", defined as point "
        << static_cast<long>(point) << " for entity " << ID << ", is located outside the actual grid.[end-entry]";
    throw ModelError(kCodeOutside);
}

// --- files -------------------------------------------------------------------

SpecialOutputFile::SpecialOutputFile(const std::string& block, SpecialOutputClass& ownerClass, DiagLog& diagLog,
                                     GridPool* pool, const SpecialOutputGeometry& geometry, int flag)
    : log(diagLog), owner(ownerClass) {
    ParseKeyValueString(block, "header", header);
    ParseKeyValueString(block, "filename", fileName);
    ownerClass.AddDefaultPath(ownerClass.OutputDirectory(), fileName);

    std::string rest = block;
    // Each pass cuts one braced block off the copy, so the loop ends once no "entity" is left. The
    // word without a "{" behind it throws 104 from ParseBracedBlock.
    while (rest.find("entity") != std::string::npos) {
        const std::string entityBlock = ParseBracedBlock(rest);
        entities.push_back(std::make_unique<SpecialOutputEntity>(entityBlock, *this, diagLog, pool, geometry, flag));
    }
    for (const auto& e : entities) valueColumns += e->numberOfPoints;

    // A row takes 32 bytes for its four date numbers and 8 per value, with one value to spare.
    // Three value columns give 2097152 / (4 * 8 + 32) = 32768 rows. The minimum of 1 keeps room
    // for a row wider than the whole buffer.
    rowsPerBuffer = std::max(1L, kBufferBytes / ((valueColumns + 1L) * 8 + 32));
    dates.assign(static_cast<std::size_t>(rowsPerBuffer) * 4, 0);
    values.assign(static_cast<std::size_t>(rowsPerBuffer) * static_cast<std::size_t>(valueColumns), 0.0);
    // Must come last, since the header lines list the points of the finished entities. One process
    // alone creates the file; WriteBuffer has the same condition for appending.
    if (ownerClass.ProcessNumber() == 0) WriteHeaderLines();
}

// Mode "wt" empties an existing file, and WriteBuffer later appends to it. The lines are the cell
// indices (column before row, as in "Q/3/8", then any level), the header text, and the
// coordinates. Points run in the order WriteStep uses to fill a row, so both must change together.
void SpecialOutputFile::WriteHeaderLines() {
    std::FILE* file = std::fopen(fileName.c_str(), "wt");
    if (!file) {
        log << "FATAL: error opening file for special output of file\n"
            << fileName << "\n-> check file name, disk space or user rights[end-entry]";
        throw ModelError(kCodeLevels);
    }
    std::fprintf(file, "YY\tMM\tDD\tHH");
    for (const auto& e : entities)
        for (int i = 0; i < e->numberOfPoints; ++i) {
            const std::size_t p = static_cast<std::size_t>(i);
            std::fprintf(file, "\t%s/%d/%d", e->Symbol.c_str(), e->columns[p], e->rows[p]);
            if (!e->levels.empty()) std::fprintf(file, "/%d", e->levels[p]);
        }
    std::fprintf(file, "\n%s\nYY\tMM\tDD\tHH", header.c_str());
    for (const auto& e : entities)
        for (int i = 0; i < e->numberOfPoints; ++i) {
            const std::size_t p = static_cast<std::size_t>(i);
            std::fprintf(file, "\t%s/%lg/%lg", e->Symbol.c_str(), e->X[p], e->Y[p]);
            if (!e->levels.empty()) std::fprintf(file, "/%d", e->levels[p]);
        }
    std::fprintf(file, "\n");
    if (!outputfile::Close(file)) owner.WriteError(fileName, 18);
}

// --- the sub-model -------------------------------------------------------------

SpecialOutputClass::SpecialOutputClass(int& error, DiagLog& diagLog, const std::string& moduleName,
                                       const ModelContext& context, int outputFlag) try
    : teilmodellklasse(diagLog, moduleName, context, 1, false), flag(outputFlag) {
    error = 0;
    // When switched off, the list of files stays empty, so WriteStep and FlushAll have nothing to
    // loop over.
    if (flowControlParameter == 0) return;

    const int regionIndex = GetGridIndex(grids::kRegions, false);
    // Without a region grid, PointValue skips the region test and decides by the process's row
    // range alone.
    regions = regionIndex > 0 ? (*pool)[regionIndex].matrix : nullptr;
    LogBuildLine(diagLog, "pointoutput", __DATE__, __TIME__);

    std::string line;
    if (!controlFile.ReadLine(line)) throw ModelError(kCodeSyntax);
    ParseKeyValueInt(line, "numfiles", numberOfFiles);

    const SpecialOutputGeometry geometry{xll, yll, cellsize, ncols, nrows, firstRow, lastRow};
    // Fewer blocks than numfiles announces end in a 104 from ReadFileBlock; a count of 0 or less
    // reads none.
    for (int k = 1; k <= numberOfFiles; ++k) {
        const std::string block = ReadFileBlock();
        files.push_back(std::make_unique<SpecialOutputFile>(block, *this, diagLog, pool, geometry, outputFlag));
    }
    CloseControlFile();
} catch (...) {
    // The function try block also catches failures of the base class constructor. Members are
    // already destroyed at this point, so only the parameter error may be used. The language
    // rethrows the exception if this handler reaches its end.
    HandOnConstructorError(error, 104);
}

std::string SpecialOutputClass::ReadFileBlock() {
    // The first line opens the block whatever it holds; the block ends with
    // the first line after which the text holds a "}" and the depth is 0.
    std::string text;
    if (!controlFile.ReadLine(text)) throw ModelError(kCodeSyntax);
    int depth = 1;
    // Depth counts lines, not single braces: a line "entity = {" raises it from 1 to 2, a line "}"
    // brings it back to 1, and the next "}" ends the block at 0. A line with both braces leaves it
    // unchanged.
    while (!Holds(text, '}') || depth > 0) {
        std::string line;
        if (!controlFile.ReadLine(line)) throw ModelError(kCodeSyntax);
        text += "\n" + line;
        const bool opens = Holds(line, '{');
        const bool closes = Holds(line, '}');
        if (opens && !closes) ++depth;
        if (closes && !opens) --depth;
    }
    return text + "\n";
}

// Rows still in the buffers are lost here, so FlushAll has to run first if they are to reach the
// files.
void SpecialOutputClass::DeleteModule() {
    files.clear();
    numberOfFiles = 0;
}
