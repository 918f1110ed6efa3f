// Special output: time series of grid values at single cells, written to
// tab-separated files. Its section "[special_output]" is optional; without
// it the sub-model is off and writes nothing.
//
// The section holds "numfiles = n;" and n file blocks; a file block holds
// "filename = ...;", "header = ...;" and one braced block per entity,
// introduced by the word "entity": "entity = { ID = <pool grid>; Symbol =
// <label>; Xcoords = x1 x2 ...; Ycoords = y1 y2 ...; [Level = l1 l2 ...;] }".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gridpool.h"
#include "model_context.h"
#include "step_rows.h"
#include "teilmod.h"

class DiagLog;
class SpecialOutputClass;
class SpecialOutputFile;

// --- the parsers of the section's blocks (texts held in memory) -----------
// The value of the first occurrence of key: the text between the next "="
// and the next ";" behind it. A missing key (or, for the integer, a value
// that is no number) throws 104.
void ParseKeyValueInt(const std::string& text, const std::string& key, int& value);
void ParseKeyValueString(const std::string& text, const std::string& key, std::string& value);  // first word
// The list of the last occurrence of key, split at tab, blank, ";" and ",";
// a missing key leaves the list empty. Returns the list's length.
int ParseKeyValueDoubleList(const std::string& text, const std::string& key, std::vector<double>& values);
int ParseKeyValueIntList(const std::string& text, const std::string& key, std::vector<int>& values);
// Takes the block after the first "{" up to and including the first "}"
// behind it off the front of text; text keeps what follows. Without "{": 104.
std::string ParseBracedBlock(std::string& text);

// The run's geometry as the special output needs it.
struct SpecialOutputGeometry {
    double xll = 0;
    double yll = 0;
    double cellsize = 0;
    int ncols = 0;
    int nrows = 0;
    int firstRow = 1;  // the process's row range
    int lastRow = 0;
};

// One pool grid with its points.
class SpecialOutputEntity {
public:
    SpecialOutputEntity(const std::string& block, SpecialOutputFile& owner, DiagLog& log, GridPool* pool,
                        const SpecialOutputGeometry& geometry, int flag);

    std::string ID;
    std::string Symbol;
    std::vector<double> X;
    std::vector<double> Y;
    std::vector<int> levels;  // empty, or one per point
    std::vector<int> columns;
    std::vector<int> rows;
    int gridIndex = 0;  // 0: ID names no pool grid
    int numberOfPoints = 0;

private:
    [[noreturn]] void Outside(DiagLog& log, const char* axis, double value, std::size_t point) const;
};

// One output file with its entities and its row buffer.
class SpecialOutputFile {
public:
    static constexpr long kBufferBytes = 2097152;

    SpecialOutputFile(const std::string& block, SpecialOutputClass& owner, DiagLog& log, GridPool* pool,
                      const SpecialOutputGeometry& geometry, int flag);

    // Appends the buffered rows to the file and empties the buffer.
    void WriteBuffer();

    const std::string& FileName() const { return fileName; }
    const std::string& Header() const { return header; }
    const std::vector<std::unique_ptr<SpecialOutputEntity>>& Entities() const { return entities; }
    int ValueColumns() const { return valueColumns; }
    long RowsPerBuffer() const { return rowsPerBuffer; }
    long RowsUsed() const { return rowsUsed; }

private:
    friend class SpecialOutputClass;

    void WriteHeaderLines();
    void EmptyBuffer();
    double* RowValues(long row) { return values.data() + static_cast<std::size_t>(row - 1) * valueColumns; }

    std::string fileName;
    std::string header;
    std::vector<std::unique_ptr<SpecialOutputEntity>> entities;
    int valueColumns = 0;
    long rowsPerBuffer = 1;
    long rowsUsed = 0;
    bool newRow = true;
    steprows::RowsOfStep stepRows;    // the buffered rows of the step now computed
    std::vector<std::int64_t> dates;  // year, month, day, hour per row
    std::vector<double> values;       // valueColumns per row
    DiagLog& log;
    SpecialOutputClass& owner;
};

class SpecialOutputClass : public teilmodellklasse {
public:
    // flag is handed on to every file and entity (the driver passes 1). A
    // failure is stored in error (104 for anything but an integer code) and
    // thrown.
    SpecialOutputClass(int& error, DiagLog& log, const std::string& moduleName, const ModelContext& context, int flag);

    // Stores one row per file with the values of the step.
    void WriteStep(const ModelDate& date, bool switchOn, int count);
    // Appends the buffered rows of every file.
    void FlushAll();
    // Empties the list of files. Writes nothing and logs nothing.
    void DeleteModule() override;

    // The rule of modelobject::AddDefaultPath, for the files' names.
    void AddDefaultPath(const std::string& directory, std::string& name) const {
        modelobject::AddDefaultPath(directory, name);
    }
    int ProcessNumber() const { return processNumber; }

    int NumberOfFiles() const { return numberOfFiles; }
    const std::vector<std::unique_ptr<SpecialOutputFile>>& Files() const { return files; }

private:
    // Reads the lines of one file block; the end of the file inside it
    // throws 104.
    std::string ReadFileBlock();
    double PointValue(const SpecialOutputEntity& entity, std::size_t point) const;

    int flag = 0;
    int numberOfFiles = 0;
    std::vector<std::unique_ptr<SpecialOutputFile>> files;
    Matrix regions = nullptr;  // "MPIRegions"
};
