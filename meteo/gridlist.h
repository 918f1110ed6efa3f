// A list of grid files, one per time step (method 9): the five header lines
// of a station file, then records of year, month, day, hour, additional
// fields and one grid file name; "-9999" names the last valid grid again.
// Every record after the start record follows the one before by the
// interval of the first two, on a date of the calendar (else 52), and names
// a grid (else 49).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "linereader.h"
#include "model_types.h"
#include "recorddate.h"

class DiagLog;

class GridListFile {
public:
    GridListFile(DiagLog& log, std::string fileName, int additionalColumns);
    ~GridListFile();

    // Positions the list on the record of `target`. Ends the run with 49
    // (no file) or 51 (no such record).
    void FindStartDate(const std::string& variable, const ModelDate& target);
    // The next record; false when the data have ended (at the end key or
    // the end of the file), the last record staying current.
    bool NextRecord(std::int64_t endKey);

    const std::string& GridName() const { return gridName_; }
    const ModelDate& Date() const { return date_; }

private:
    // What a record line is: none (fewer than four fields), a record, or a
    // faulty one, whose fault is described in `fault`.
    enum class Line { kNone, kRecord, kBadDate, kBadName };
    Line Parse(const std::string& line, ModelDate& date, std::string& name, std::string& fault) const;
    void Close();

    DiagLog& log_;
    std::string fileName_;
    int additional_;
    std::string gridName_;
    ModelDate date_;
    long long afterStart_ = 0;
    std::FILE* file_ = nullptr;
    std::unique_ptr<LineReader> reader_;
    long long lineNumber_ = 0;  // of the last line read
    long long startLineNumber_ = 0;
    bool ended_ = false;
    RecordSequence sequence_;
};
