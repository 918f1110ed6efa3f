// Per-step elevation-regression parameters prepared outside the model, in
// a text or a binary file, read in blocks from the record of the model
// start date.
//
// Text form: a header line starting "jr?mo", then one line per step:
// year month day hour a1 b1 h1 a2 b2 h2 a3 b3 c0 cx cy.
// Binary form (no header): records of 120 bytes, little-endian, four 64-bit
// integers (the date) and eleven doubles in the same order.
// When the file drives the time line, every record after the start record
// follows the one before by the interval of the first two, on a date of the
// calendar (else 52); when station files drive it, the caller compares the
// dates. Its fifteen fields are numbers and its values finite (else 49).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model_types.h"
#include "recorddate.h"

class DiagLog;

class RegressionFile {
public:
    static constexpr long kBlockRecords = 16384;
    static constexpr int kValues = 11;  // a1 b1 h1 a2 b2 h2 a3 b3 c0 cx cy

    enum class TimeLine { kDrives, kFollows };
    RegressionFile(DiagLog& log, std::string fileName, long blockRecords = kBlockRecords,
                   TimeLine timeLine = TimeLine::kDrives);

    // Positions the file on the record of `target`; its values become the
    // current ones. Ends the run with 49 (no file) or 51 (no such record).
    void FindStartDate(const std::string& variable, const ModelDate& target);
    // Makes the next record current; false when the data have ended.
    bool NextRecord();

    const std::string& FileName() const { return fileName_; }
    bool IsText() const { return text_; }
    const ModelDate& Date() const { return date_; }
    // Values 1..11 of the current record.
    const double* Values() const { return values_; }
    long BlocksRead() const { return blocksRead_; }

private:
    // What a record is: none (a text line of fewer than four fields), a
    // record, or a faulty one, whose fault is described in `fault`.
    enum class Record { kNone, kRecord, kBadDate, kBadValues };
    Record ParseText(const std::string& line, ModelDate& date, double* values, std::string& fault) const;
    void ReadBlock();
    [[noreturn]] void Fault(Record kind, long long number, const std::string& fault) const;

    DiagLog& log_;
    std::string fileName_;
    long blockRecords_;
    TimeLine timeLine_;
    bool text_ = true;
    ModelDate date_;
    double values_[kValues + 1] = {};
    std::vector<ModelDate> blockDates_;    // 1..records
    std::vector<double> blockValues_;      // 12 per record, entries 1..11 used
    std::vector<long long> blockNumbers_;  // 1..records: line (text) or record (binary) numbers
    long recordsInBlock_ = 0;
    long nextIndex_ = 1;
    long long blockStart_ = 0;
    bool fileEnded_ = false;
    bool ended_ = false;
    long blocksRead_ = 0;
    long long blockNumber_ = 0;  // line or record number before the next block
    // A faulty record ends a block; it ends the run when it is reached.
    long faultIndex_ = 0;
    Record faultKind_ = Record::kNone;
    std::string fault_;
    RecordSequence sequence_;
};
