#include "timeseriesbuffer.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

// Reading stops when fewer bytes than this remain behind the last record.
constexpr std::int64_t kMinRemainingBytes = 10;

bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

bool ParseWhole(const std::string& field, std::int64_t& value) {
    if (field.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(field.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE) return false;
    value = v;
    return true;
}

bool ParseNumber(const std::string& field, double& value) {
    if (field.empty()) return false;
    char* end = nullptr;
    value = std::strtod(field.c_str(), &end);
    return *end == '\0';
}

// Whitespace-separated fields of a stream, with the byte offset behind the
// last character taken.
class FieldReader {
public:
    FieldReader(std::istream& in, std::int64_t position) : buf_(in.rdbuf()), position_(position) {}

    // False when only white space is left.
    bool SkipSpace() {
        for (;;) {
            const int c = buf_->sgetc();
            if (c == std::char_traits<char>::eof()) return false;
            if (!IsSpace(c)) return true;
            buf_->sbumpc();
            ++position_;
        }
    }

    bool NextField(std::string& field) {
        field.clear();
        if (!SkipSpace()) return false;
        for (;;) {
            const int c = buf_->sgetc();
            if (c == std::char_traits<char>::eof() || IsSpace(c)) return true;
            field += static_cast<char>(c);
            buf_->sbumpc();
            ++position_;
        }
    }

    std::int64_t Position() const { return position_; }

private:
    std::streambuf* buf_;
    std::int64_t position_;
};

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
    if (first < 0) throw kCodeFirstRecordNotFound;
    nextBlockPosition_ = first;

    std::string line;
    if (!std::getline(in, line)) throw kCodeFirstLineUnreadable;
    // The values of the first record fix n for the whole series.
    std::istringstream fields(line);
    std::string field;
    int dateFields = 0;
    valueCount_ = 0;
    double number = 0;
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

bool TimeSeriesBuffer::ReadBlock() {
    if (capacity_ == 0) return false;  // never opened, or released

    std::ifstream in(fileName_, std::ios::in | std::ios::binary);
    if (!in.is_open() || !in.seekg(nextBlockPosition_)) {
        // The file went away between two blocks; what was read stays.
        status = kCannotOpen;
        return false;
    }

    FieldReader reader(in, nextBlockPosition_);
    std::string field;
    RecordDate date;
    pendingValues_.resize(static_cast<std::size_t>(valueCount_));
    std::int64_t count = 0;
    bool formatError = false;
    bool endOfData = false;

    while (count < capacity_) {
        if (fileSize_ - reader.Position() < kMinRemainingBytes || !reader.SkipSpace()) {
            endOfData = true;
            break;
        }
        std::int64_t* dateParts[4] = {&date.year, &date.month, &date.day, &date.hour};
        for (std::int64_t* part : dateParts)
            if (!reader.NextField(field) || !ParseWhole(field, *part)) {
                formatError = true;
                break;
            }
        for (std::int64_t v = 0; !formatError && v < valueCount_; ++v)
            if (!reader.NextField(field) || !ParseNumber(field, pendingValues_[static_cast<std::size_t>(v)]))
                formatError = true;
        if (formatError) break;

        dates_[static_cast<std::size_t>(count)] = date;
        std::copy(pendingValues_.begin(), pendingValues_.end(),
                  values_.begin() + static_cast<std::ptrdiff_t>(count * valueCount_));
        ++count;
    }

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
    nextBlockPosition_ = reader.Position();
    return count > 0;
}

void TimeSeriesBuffer::Next() {
    if (currentIndex_ < recordCount_ - 1) {
        ++currentIndex_;
        return;
    }
    if (status == kMoreData && ReadBlock()) return;
    status = kPastEnd;
}

void TimeSeriesBuffer::SetPosition(std::int64_t index) {
    if (index >= -1 && index <= recordCount_) currentIndex_ = index;
}

void TimeSeriesBuffer::MovePosition(std::int64_t offset) {
    // Compared without forming the sum, so that no offset can overflow.
    if (offset >= -1 - currentIndex_ && offset <= recordCount_ - currentIndex_) currentIndex_ += offset;
}

void TimeSeriesBuffer::Refill() {
    if (status == kMoreData) ReadBlock();
}

void TimeSeriesBuffer::GetDate(int& year, int& month, int& day, int& hour) const {
    if (!HasCurrentRecord()) {
        year = month = day = hour = static_cast<int>(kMissingValue);
        return;
    }
    const RecordDate& d = dates_[static_cast<std::size_t>(currentIndex_)];
    year = static_cast<int>(d.year);
    month = static_cast<int>(d.month);
    day = static_cast<int>(d.day);
    hour = static_cast<int>(d.hour);
}

double TimeSeriesBuffer::GetValue(std::int64_t column) const {
    if (column < 0 || column >= valueCount_ || !HasCurrentRecord()) return kMissingValue;
    return values_[static_cast<std::size_t>(currentIndex_ * valueCount_ + column)];
}

void TimeSeriesBuffer::FreeBuffers() {
    std::vector<RecordDate>().swap(dates_);
    std::vector<double>().swap(values_);
    std::vector<double>().swap(pendingValues_);
    capacity_ = 0;
    recordCount_ = 0;
    currentIndex_ = -1;
}
