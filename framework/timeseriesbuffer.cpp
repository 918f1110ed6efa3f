/*
 * Walks through a text series of dated records while holding one block of them in memory. Open
 * skips the header, takes the number of values from the first record, sizes the arrays and loads
 * the first block through ReadBlock, which has ParseRecord check a line before its fields are
 * stored. Next moves the current index and loads a further block when the held one is used up;
 * GetDate and GetValue read at that index. Outcomes are left in status, and Open works only while
 * that is still kNotOpened.
 */
#include "timeseriesbuffer.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

#include "model_error.h"
#include "recorddate.h"

namespace {

// Reading stops when fewer bytes than this remain behind the last record.
constexpr std::int64_t kMinRemainingBytes = 10;

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// True only when the whole field is one decimal integer that fits: "12.5" stops at the point and
// fails. errno is cleared first because strtoll does not reset it.
bool ParseWhole(const std::string& field, std::int64_t& value) {
    if (field.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(field.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE) return false;
    value = v;
    return true;
}

// Accepts whatever strtod reads to the end of the field, "nan" and "inf" included, so ParseRecord
// tests for finite values itself.
bool ParseNumber(const std::string& field, double& value) {
    if (field.empty()) return false;
    char* end = nullptr;
    value = std::strtod(field.c_str(), &end);
    return *end == '\0';
}

// Years below 1000 are read as years of the 1900s by the users.
std::int64_t CalendarYear(std::int64_t year) { return year < 1000 ? year + 1900 : year; }

}  // namespace

TimeSeriesBuffer::TimeSeriesBuffer(const std::string& file, int flag, std::int64_t bufferBytes)
    : fileName_(file), bufferBytes_(bufferBytes), flag_(flag) {
    Open(file, flag, bufferBytes);
}

int TimeSeriesBuffer::Open(const std::string& file, int flag, std::int64_t bufferBytes) {
    if (status != kNotOpened) return 0;
    fileName_ = file;
    flag_ = flag;
    bufferBytes_ = bufferBytes;

    std::ifstream in(fileName_, std::ios::in | std::ios::binary);
    if (!in.is_open()) {
        status = kCannotOpen;
        return kCannotOpen;
    }

    int headerLines = 0;
    for (;;) {
        // peek leaves the digit unread, so tellg below gives the start of the first record. An
        // empty file, or one with header lines only, ends here.
        const int c = in.peek();
        if (c == std::char_traits<char>::eof()) {
            status = kFormatError;
            return kFormatError;
        }
        if (IsDigit(c)) break;
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        ++headerLines;
    }

    const std::streamoff first = in.tellg();
    if (first < 0) throw ModelError(kCodeFirstRecordNotFound);
    nextBlockPosition_ = first;
    nextBlockLine_ = headerLines + 1;
    errorText_.clear();

    std::string line;
    if (!std::getline(in, line)) throw ModelError(kCodeFirstLineUnreadable);
    // The values of the first record fix n for the whole series.
    std::istringstream fields(line);
    std::string field;
    int dateFields = 0;
    valueCount_ = 0;
    double number = 0;
    // Stops at the first field behind the date that is no number: "1990 1 1 0 2.5 3 x" gives n =
    // 2. ParseRecord later counts the x as well and rejects that line.
    while (fields >> field) {
        if (dateFields < 4) {
            ++dateFields;
            continue;
        }
        if (!ParseNumber(field, number)) break;
        ++valueCount_;
    }

    in.clear();
    in.seekg(0, std::ios::end);
    fileSize_ = static_cast<std::int64_t>(in.tellg());
    in.close();

    // Eight bytes per value and 16 for the date set the number of records: with n = 3 a record
    // counts 40 bytes, so 4000 bytes give 100 records.
    const std::int64_t recordBytes = 8 * valueCount_ + 16;
    capacity_ = std::max<std::int64_t>(1, bufferBytes_ / recordBytes);
    dates_.assign(static_cast<std::size_t>(capacity_), RecordDate{});
    values_.assign(static_cast<std::size_t>(capacity_ * valueCount_), 0.0);
    recordCount_ = 0;
    currentIndex_ = -1;

    status = kMoreData;
    FillBuffer();
    return headerLines;
}

void TimeSeriesBuffer::FillBuffer() { ReadBlock(); }

bool TimeSeriesBuffer::ParseRecord(const std::string& line, std::int64_t lineNumber, RecordDate& date) {
    std::istringstream in(line);
    std::string field;
    std::int64_t* dateParts[4] = {&date.year, &date.month, &date.day, &date.hour};
    static const char* const kDateNames[4] = {"year", "month", "day", "hour"};
    std::int64_t fields = 0;
    std::string bad;
    while (in >> field) {
        if (fields < 4) {
            if (!ParseWhole(field, *dateParts[fields]) && bad.empty())
                bad = "the " + std::string(kDateNames[fields]) + " \"" + field + "\" is no whole number";
        } else if (fields - 4 < valueCount_) {
            double& value = pendingValues_[static_cast<std::size_t>(fields - 4)];
            if (!ParseNumber(field, value) && bad.empty())
                bad = "the value \"" + field + "\" is no number";
            else if (!std::isfinite(value) && bad.empty())
                bad = "the value \"" + field + "\" is not finite";
        }
        // Surplus fields are counted but not stored, so pendingValues_ is not overrun and the
        // count test below still sees them.
        ++fields;
    }
    if (bad.empty() && fields < 4)
        bad = "the date is incomplete";
    else if (bad.empty() && fields != 4 + valueCount_)
        bad = std::to_string(fields - 4) + " values where the first record has " + std::to_string(valueCount_);
    if (bad.empty() && fields >= 4) {
        // The day is checked against the calendar year: 29 February of year 96 passes as 1996,
        // while date.year stays 96. Hour 24 is accepted.
        if (date.year < 0 || date.year > 9999)
            bad = "year " + std::to_string(date.year) + " is out of range";
        else if (date.month < 1 || date.month > 12)
            bad = "month " + std::to_string(date.month) + " is out of range";
        else if (date.day < 1 || date.day > DaysInMonth(date.month, CalendarYear(date.year)))
            bad = "day " + std::to_string(date.day) + " is out of range";
        else if (date.hour < 0 || date.hour > 24)
            bad = "hour " + std::to_string(date.hour) + " is out of range";
    }
    if (bad.empty()) return true;
    errorText_ = "error reading " + fileName_ + " in line " + std::to_string(lineNumber) + ": " + bad;
    return false;
}

bool TimeSeriesBuffer::ReadBlock() {
    if (capacity_ == 0) return false;  // never opened, or released

    std::ifstream in(fileName_, std::ios::in | std::ios::binary);
    if (!in.is_open() || !in.seekg(nextBlockPosition_)) {
        // The file went away between two blocks; what was read stays.
        status = kCannotOpen;
        return false;
    }

    // Records are read line by line, so that a line with a value too many
    // or too few is a failure of its own instead of shifting every later
    // record.
    std::int64_t position = nextBlockPosition_;
    std::int64_t lineNumber = nextBlockLine_;
    std::string line;
    RecordDate date;
    pendingValues_.resize(static_cast<std::size_t>(valueCount_));
    std::int64_t count = 0;
    bool formatError = false;
    bool endOfData = false;

    while (count < capacity_) {
        if (fileSize_ - position < kMinRemainingBytes || !std::getline(in, line)) {
            endOfData = true;
            break;
        }
        // Adds the line break that getline dropped, unless the file ended first. Binary mode keeps
        // a carriage return in the line, so the sum stays a valid seek position.
        position += static_cast<std::int64_t>(line.size()) + (in.eof() ? 0 : 1);
        const std::int64_t number = lineNumber++;
        if (line.find_first_not_of(" \t\r\v\f") == std::string::npos) continue;  // a blank line
        if (!ParseRecord(line, number, date)) {
            formatError = true;
            break;
        }
        dates_[static_cast<std::size_t>(count)] = date;
        std::copy(pendingValues_.begin(), pendingValues_.end(),
                  values_.begin() + static_cast<std::ptrdiff_t>(count * valueCount_));
        ++count;
    }

    // Good records in front of a rejected line are still kept, so status can be kFormatError while
    // there are records to step through.
    if (formatError)
        status = kFormatError;
    else
        status = endOfData ? kLastBlock : kMoreData;

    if (count == 0 && recordCount_ > 0) {
        // A series that ended exactly with the previous block: keep that
        // block and the record the user stands on.
        return false;
    }
    recordCount_ = count;
    currentIndex_ = 0;
    nextBlockPosition_ = position;
    nextBlockLine_ = lineNumber;
    return count > 0;
}

void TimeSeriesBuffer::Next() {
    if (currentIndex_ < recordCount_ - 1) {
        ++currentIndex_;
        return;
    }
    // A full block leaves kMoreData even when the file ends right behind it; ReadBlock then finds
    // nothing, keeps the old block, and status becomes kPastEnd.
    if (status == kMoreData) {
        if (ReadBlock()) return;
        // A record that cannot be read is reported once; the next step
        // ends the series.
        if (status == kFormatError) return;
    }
    status = kPastEnd;
}

// Accepts -1 and recordCount_ too, the places before the first and behind the last record; from
// -1, Next steps onto record 0. Other indexes are ignored.
void TimeSeriesBuffer::SetPosition(std::int64_t index) {
    if (index >= -1 && index <= recordCount_) currentIndex_ = index;
}

void TimeSeriesBuffer::MovePosition(std::int64_t offset) {
    // Compared without forming the sum, so that no offset can overflow.
    if (offset >= -1 - currentIndex_ && offset <= recordCount_ - currentIndex_) currentIndex_ += offset;
}

// Loads the next block wherever the current index stands, so records not yet visited are passed
// over.
void TimeSeriesBuffer::Refill() {
    if (status == kMoreData) ReadBlock();
}

ModelDate TimeSeriesBuffer::GetDate() const {
    const std::int64_t missing = static_cast<std::int64_t>(kMissingValue);
    if (!HasCurrentRecord()) return ModelDate{missing, missing, missing, missing};
    const RecordDate& d = dates_[static_cast<std::size_t>(currentIndex_)];
    return ModelDate{d.year, d.month, d.day, d.hour};
}

double TimeSeriesBuffer::GetValue(std::int64_t column) const {
    if (column < 0 || column >= valueCount_ || !HasCurrentRecord()) return kMissingValue;
    // With n = 3, record 2 and column 1 read values_[7].
    return values_[static_cast<std::size_t>(currentIndex_ * valueCount_ + column)];
}

// Swapping with empty vectors gives the memory back, which clear would not. With capacity_ 0,
// ReadBlock then refuses to read.
void TimeSeriesBuffer::FreeBuffers() {
    std::vector<RecordDate>().swap(dates_);
    std::vector<double>().swap(values_);
    std::vector<double>().swap(pendingValues_);
    capacity_ = 0;
    recordCount_ = 0;
    currentIndex_ = -1;
}
