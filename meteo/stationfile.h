// One station file of an interpolator: the header with the stations'
// altitudes and coordinates, the record of the model start date, and the
// records after it, read in blocks of at most 2 MiB. The file is open only
// while its header, its start record or a block is read; between blocks
// only the read position is kept.
//
// Layout (fields separated by blanks or tabs):
//   line 1      free text
//   lines 2..4  4 + A skipped fields, then altitude, x, y of every station
//   line 5      free text (station names)
//   line 6...   year month day hour, A skipped fields, one value per station
// A = the number of additional columns. Values beyond the nodata bound N
// (below -N or above N) and fields that are no number at all ("NA", "-")
// are stored as -N - 1, the mark of "no value".
//
// What the file gives is checked as it is used, so that a fault is never
// read as data: every header field behind the skipped ones is a finite
// number and lines 2 to 4 hold one per station; a record holds a value per
// station (a number behind them is a value column the header lacks), and a
// value that begins like a number is one, and finite (49); every record
// after the start record follows the one before by the interval of the
// first two, on a date of the calendar (52).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model_types.h"
#include "recorddate.h"

class DiagLog;

class StationFile {
public:
    static constexpr long kBlockBytes = 2097152;
    static constexpr std::size_t kMaxHeaderField = 49;
    static constexpr int kCodeOpen = 49;
    static constexpr int kCodeClose = 50;
    static constexpr int kCodeNoStartDate = 51;
    static constexpr int kCodeDate = 52;

    // blockBytes sizes the block (rows per block R from it); tests pass
    // small sizes to see several blocks.
    StationFile(DiagLog& log, const std::string& fileName, int additionalColumns, double nodataBound,
                long blockBytes = kBlockBytes);

    // Header: the number of stations and their altitudes and coordinates.
    // `variable` names the interpolated variable in the log entries.
    void ReadDescription(const std::string& variable);
    // Positions the file on the record of `target` (hour exact) and makes it
    // the current record; a file without it ends the run with 51.
    void FindStartDate(const std::string& variable, const ModelDate& target);
    // Makes the next record current; false when there is none (end of the
    // file) or the current record's date key is at least endKey.
    bool NextRecord(std::int64_t endKey);

    const std::string& FileName() const { return fileName_; }
    int AdditionalColumns() const { return additionalColumns_; }
    int StationCount() const { return n_; }
    // Tables of n + 1 entries; stations are 1..n.
    const double* Altitude() const { return altitude_.data(); }
    const double* X() const { return x_.data(); }
    const double* Y() const { return y_.data(); }
    const double* Values() const { return values_.data(); }
    double* MutableValues() { return values_.data(); }
    // Date of the current record (years up to 99 already in the 1900s);
    // -N - 1 in all four parts before the start record.
    const ModelDate& Date() const { return date_; }
    // All valid values of the current record are equal (also when none is).
    bool AllValuesEqual() const { return allEqual_ != 0; }
    // Recomputes the flag from the current values (after a change of them).
    void UpdateAllValuesEqual();
    long RowsPerBlock() const { return rowsPerBlock_; }
    long RecordsInBlock() const { return recordsInBlock_; }
    long BlocksRead() const { return blocksRead_; }
    double Missing() const { return missing_; }

private:
    // What a record line is: none (fewer than four fields: a blank line, a
    // line cut off at the end of the file), a record, or a faulty one.
    enum class Line { kNone, kRecord, kBadDate, kBadValues };
    // Parses one record line into date and values (values[1..n]; without
    // values only the date). A fault is described in `fault`.
    Line ParseRecord(const std::string& line, ModelDate& date, double* values, std::string& fault) const;
    void ReadBlock();
    [[noreturn]] void HeaderError(const std::string& what) const;
    [[noreturn]] void RecordError(Line kind, long long lineNumber, const std::string& fault) const;

    DiagLog& log_;
    std::string fileName_;
    int additionalColumns_ = 0;
    double bound_ = 9999;
    double missing_ = -10000;
    long blockBytes_ = kBlockBytes;
    int n_ = 0;

    std::vector<double> altitude_, x_, y_, spare_, values_;
    ModelDate date_;
    std::int16_t allEqual_ = 0;

    long rowsPerBlock_ = 1;
    std::vector<ModelDate> blockDates_;  // 1..R
    std::vector<double> blockValues_;    // R + 1 rows of n + 1 values
    long nextIndex_ = 0;                 // next block record to use
    long recordsInBlock_ = 0;
    long blocksRead_ = 0;
    std::vector<long long> blockLines_;  // 1..R: line numbers of the records
    long long blockStart_ = 0;           // file position of the next block
    long long blockLine_ = 0;            // number of the last line before it
    long long startLine_ = 0;            // position of the start record's line
    bool fileEnded_ = false;
    // A faulty record ends a block; it ends the run when it is reached.
    long faultIndex_ = 0;
    Line faultKind_ = Line::kNone;
    std::string fault_;
    RecordSequence sequence_;
};

// The files read in step (methods with two station files) must stand on
// the same date; otherwise the dates of all are logged and the run ends
// with 73.
void CheckSameDates(DiagLog& log, const std::vector<const StationFile*>& files);
