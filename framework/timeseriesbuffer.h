// Block-wise reader of a text time series: header lines that do not begin with
// a digit, then one record per line: year, month, day, hour and n values
// separated by white space. A fixed number of records is held in memory; the file is opened
// only while a block is read, and the next block starts where the last ended.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model_types.h"

class TimeSeriesBuffer {
public:
    enum Status {
        kNotOpened = 0,
        kMoreData = 1,   // the last block filled the buffer; more may follow
        kLastBlock = 2,  // the end of the file was reached
        kCannotOpen = 3,
        kPastEnd = 4,      // a step beyond the last record was asked for
        kFormatError = 5,  // no record found, or a record line that cannot be read
    };
    // Thrown when the first record cannot be read back or located.
    static constexpr int kCodeFirstLineUnreadable = 201;
    static constexpr int kCodeFirstRecordNotFound = 202;
    static constexpr double kMissingValue = -9999.0;

    TimeSeriesBuffer() = default;
    // The result of the opening is seen in `status`.
    TimeSeriesBuffer(const std::string& file, int flag, std::int64_t bufferBytes);
    ~TimeSeriesBuffer() = default;

    TimeSeriesBuffer(const TimeSeriesBuffer&) = delete;
    TimeSeriesBuffer& operator=(const TimeSeriesBuffer&) = delete;

    // Returns the number of header lines, 3 or 5 on failure, or 0 without
    // doing anything when the buffer was opened before.
    int Open(const std::string& file, int flag, std::int64_t bufferBytes);
    void FillBuffer();
    void Next();
    void SetPosition(std::int64_t index);
    void MovePosition(std::int64_t offset);
    void Refill();
    // Without a current record (index -1, behind the last, or an empty
    // buffer) the date is -9999 in all four parts and every value is -9999.
    ModelDate GetDate() const;
    double GetValue(std::int64_t column) const;
    void FreeBuffers();

    const std::string& FileName() const { return fileName_; }
    std::int64_t CurrentIndex() const { return currentIndex_; }
    std::int64_t RecordCount() const { return recordCount_; }
    std::int64_t ValueCount() const { return valueCount_; }
    // With status 5: what was wrong, naming the file and the line.
    const std::string& ErrorText() const { return errorText_; }

    int status = kNotOpened;  // read by the users directly

private:
    struct RecordDate {
        std::int64_t year = 0;
        std::int64_t month = 0;
        std::int64_t day = 0;
        std::int64_t hour = 0;
    };

    bool HasCurrentRecord() const { return currentIndex_ >= 0 && currentIndex_ < recordCount_; }
    // Reads the block that starts at the noted position; false when it holds
    // no record, in which case the block read before is kept.
    bool ReadBlock();
    // Checks one record line and takes its fields; false (with the error
    // text set) when the line is no record of n values.
    bool ParseRecord(const std::string& line, std::int64_t lineNumber, RecordDate& date);

    std::string fileName_;
    std::int64_t bufferBytes_ = 0;
    int flag_ = 0;
    std::vector<RecordDate> dates_;      // capacity entries
    std::vector<double> values_;         // capacity * n, record after record
    std::vector<double> pendingValues_;  // the record being read
    std::int64_t capacity_ = 0;
    std::int64_t currentIndex_ = -1;
    std::int64_t recordCount_ = 0;
    std::int64_t valueCount_ = 0;
    std::int64_t fileSize_ = 0;
    std::int64_t nextBlockPosition_ = 0;
    std::int64_t nextBlockLine_ = 0;  // line number (from 1) at that position
    std::string errorText_;
};
