/*
 * Delivers dated records of eleven values one by one from a text or a fixed-length binary file,
 * reading ahead in blocks. FindStartDate must run first: it detects the format, makes the start
 * record current and sets up the block buffers. NextRecord then hands out buffered records and
 * calls ReadBlock when they are used up. The file is closed between blocks, and blockStart_ keeps
 * the byte offset at which to go on. A fault met while reading ahead is stored and thrown only
 * when its record is due.
 */
#include "regressionfile.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "diaglog.h"
#include "linereader.h"
#include "model_error.h"

namespace {

constexpr int kCodeOpen = 49;
constexpr int kCodeClose = 50;
constexpr int kCodeNoStartDate = 51;
constexpr int kCodeDate = 52;
// Four date integers and eleven doubles of 8 bytes each: 32 + 88.
constexpr std::size_t kRecordBytes = 120;

// Closes the file when an exception leaves the function. The normal path releases the pointer and
// calls fclose itself, because a deleter cannot report a failed close.
struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// 95 becomes 1995 and 1000 stays. Year 0 would become 1900, so NextRecord tests for the end mark
// before calling this.
std::int64_t WithCentury(std::int64_t year) { return year <= 999 ? year + 1900 : year; }

// Builds the number from the highest byte down, so the result does not depend on the byte order of
// the machine: bytes 1, 1 and six zeros give 257.
std::uint64_t LittleEndian(const unsigned char* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// A binary record's values are all finite numbers.
bool FiniteValues(const double* values) {
    for (int i = 1; i <= RegressionFile::kValues; ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}

// Fills values[1..kValues] and leaves slot 0 alone. The date keeps its year as stored; callers add
// the century.
void DecodeBinary(const unsigned char* bytes, ModelDate& date, double* values) {
    std::int64_t d[4];
    for (int i = 0; i < 4; ++i) d[i] = static_cast<std::int64_t>(LittleEndian(bytes + 8 * i));
    date = ModelDate{d[0], d[1], d[2], d[3]};
    for (int i = 0; i < RegressionFile::kValues; ++i) {
        const std::uint64_t bits = LittleEndian(bytes + 32 + 8 * i);
        // Copying the bits is the defined way to turn an integer pattern into a double; a pointer
        // cast would break the aliasing rules.
        std::memcpy(&values[i + 1], &bits, sizeof(double));
    }
}

}  // namespace

// At least one record per block is needed: with 0 ReadBlock would return nothing and NextRecord
// would take that for the end of the data.
RegressionFile::RegressionFile(DiagLog& log, std::string fileName, long blockRecords, TimeLine timeLine)
    : log_(log),
      fileName_(std::move(fileName)),
      blockRecords_(blockRecords < 1 ? 1 : blockRecords),
      timeLine_(timeLine) {}

// The date is checked before the values, so a kBadValues result still comes with a usable date, on
// which FindStartDate relies. Lines with fewer than four fields, such as blank ones, are kNone.
// The end mark is accepted without values.
RegressionFile::Record RegressionFile::ParseText(const std::string& line, ModelDate& date, double* values,
                                                 std::string& fault) const {
    std::vector<std::string_view> fields;
    SplitFields(line, fields);
    if (fields.size() < 4) return Record::kNone;
    static const char* const kParts[4] = {"year", "month", "day", "hour"};
    std::int64_t d[4];
    for (int i = 0; i < 4; ++i)
        if (!WholeInteger(fields[static_cast<std::size_t>(i)], d[i])) {
            fault = std::string("the ") + kParts[i] + " \"" + std::string(fields[static_cast<std::size_t>(i)]) +
                    "\" is no whole number";
            return Record::kBadDate;
        }
    date = ModelDate{d[0], d[1], d[2], d[3]};
    // Year, month and day 0 mark the end of the data.
    if (d[0] == 0 && d[1] == 0 && d[2] == 0) return Record::kRecord;
    if (fields.size() < 4 + static_cast<std::size_t>(kValues)) {
        fault = "the record holds " + std::to_string(fields.size()) + " of its 15 fields";
        return Record::kBadValues;
    }
    // Values before a faulty field are already stored when this returns. The message counts fields
    // from 1, so the first value is field 5.
    for (int i = 0; i < kValues; ++i) {
        const std::string_view field = fields[static_cast<std::size_t>(4 + i)];
        if (!WholeDouble(field, values[i + 1]) || !std::isfinite(values[i + 1])) {
            fault = "field " + std::to_string(5 + i) + " \"" + std::string(field) + "\" is no finite number";
            return Record::kBadValues;
        }
    }
    return Record::kRecord;
}

void RegressionFile::Fault(Record kind, long long number, const std::string& fault) const {
    const bool values = kind == Record::kBadValues;
    ThrowRecordFault(log_, values ? RecordFault::kValues : RecordFault::kDate, fileName_,
                     (text_ ? "line " : "record ") + std::to_string(number), fault, values ? kCodeOpen : kCodeDate);
}

// Scans from the start of the file for the exact year, month, day and hour. Faulty values matter
// only in the record that matches; those in earlier records are passed over.
void RegressionFile::FindStartDate(const std::string& variable, const ModelDate& target) {
    log_ << "looking for starting date " << static_cast<long>(target.day) << "." << static_cast<long>(target.month)
         << "." << static_cast<long>(target.year) << " for " << variable << " in " << fileName_ << "[end-entry]";
    // Text is opened in binary mode too, so that counted bytes are true offsets for the fseek in
    // ReadBlock.
    FilePtr file(std::fopen(fileName_.c_str(), "rb"));
    if (!file) {
        log_ << "FATAL: \nerror opening file " << fileName_ << "[end-entry]";
        throw ModelError(kCodeOpen);
    }
    char head[5] = {0, 0, 0, 0, 0};
    const std::size_t got = std::fread(head, 1, 5, file.get());
    // The third byte is not compared. A file shorter than five bytes counts as binary and ends in
    // the "not found" error.
    text_ = got == 5 && head[0] == 'j' && head[1] == 'r' && head[3] == 'm' && head[4] == 'o';
    date_ = ModelDate{0, 0, 0, 0};
    std::string dots;
    bool found = false;
    double values[kValues + 1] = {};
    auto atTarget = [&](const ModelDate& d) {
        return d.year == target.year && d.month == target.month && d.day == target.day && d.hour == target.hour;
    };
    if (text_) {
        // Five bytes are already consumed, so the reader starts its position there.
        LineReader reader(file.get(), 5);
        reader.Skip();  // the rest of the header
        std::string line, fault;
        long long number = 1;
        while (!found && reader.Next(line)) {
            ++number;
            ModelDate d;
            const Record kind = ParseText(line, d, values, fault);
            // Without a readable date a line cannot be the target, so it is skipped here, whereas
            // NextRecord throws for a bad date.
            if (kind == Record::kNone || kind == Record::kBadDate) continue;
            d.year = WithCentury(d.year);
            // One progress dot for each first of a month at midnight, written as hour 0 or as 24
            // and above.
            if ((d.hour == 0 || d.hour >= 24) && d.day == 1) dots += '.';
            if (atTarget(d)) {
                if (kind != Record::kRecord) {
                    file.reset();
                    Fault(kind, number, fault);
                }
                found = true;
                date_ = d;
                std::memcpy(values_, values, sizeof values_);
                // Points behind the start record, so the first block begins with its successor.
                blockStart_ = reader.Position();
                blockNumber_ = number;
            }
        }
    } else {
        // The five bytes tested above belong to the first record.
        std::rewind(file.get());
        unsigned char bytes[kRecordBytes];
        long long position = 0;
        while (!found && std::fread(bytes, 1, kRecordBytes, file.get()) == kRecordBytes) {
            // Counts the bytes behind the record just read, so dividing by the record length gives
            // its number: 240 / 120 = 2.
            position += static_cast<long long>(kRecordBytes);
            ModelDate d;
            DecodeBinary(bytes, d, values);
            d.year = WithCentury(d.year);
            if ((d.hour == 0 || d.hour >= 24) && d.day == 1) dots += '.';
            if (atTarget(d)) {
                if (!FiniteValues(values)) {
                    file.reset();
                    Fault(Record::kBadValues, position / static_cast<long long>(kRecordBytes), "a value is not finite");
                }
                found = true;
                date_ = d;
                std::memcpy(values_, values, sizeof values_);
                blockStart_ = position;
                blockNumber_ = position / static_cast<long long>(kRecordBytes);
            }
        }
    }
    if (!dots.empty()) log_ << dots << "[end-entry]";
    if (!found) {
        log_ << "FATAL: \nEOF reached: " << fileName_ << ", date " << static_cast<long>(target.day) << "."
             << static_cast<long>(target.month) << "." << static_cast<long>(target.year) << ", "
             << static_cast<long>(target.hour) << ". h not found![end-entry]";
        throw ModelError(kCodeNoStartDate);
    }
    // Releasing first keeps the deleter from closing the file a second time.
    if (std::fclose(file.release()) != 0) {
        log_ << "FATAL: error closing " << fileName_ << "[end-entry]";
        throw ModelError(kCodeClose);
    }
    // Slot 0 stays unused. Value i of record k lies at k·(kValues + 1) + i in one flat array, so
    // value 2 of record 3 is element 38.
    const std::size_t rows = static_cast<std::size_t>(blockRecords_) + 1;
    blockDates_.assign(rows, ModelDate{});
    blockValues_.assign(rows * (kValues + 1), 0.0);
    blockNumbers_.assign(rows, 0);
    // An empty block makes the first NextRecord read one. Resetting the flags as well allows a new
    // search on the same object.
    recordsInBlock_ = 0;
    nextIndex_ = 1;
    fileEnded_ = false;
    ended_ = false;
    faultIndex_ = 0;
    sequence_.Start(date_);
}

// Fills slots 1..recordsInBlock_, stopping at a full block, the end of the file or the first
// faulty record, which is counted in so that NextRecord reaches it.
void RegressionFile::ReadBlock() {
    FilePtr file(std::fopen(fileName_.c_str(), "rb"));
    if (!file) {
        if (text_)
            log_ << "FATAL: \nerror opening file " << fileName_ << "[end-entry]";
        else
            log_ << "FATAL: error opening regression file " << fileName_ << " in binary mode[end-entry]";
        throw ModelError(kCodeOpen);
    }
    // A failed seek is treated as the end of the data, not as an error.
    if (std::fseek(file.get(), static_cast<long>(blockStart_), SEEK_SET) != 0) fileEnded_ = true;
    long count = 0;
    faultIndex_ = 0;
    if (!fileEnded_ && text_) {
        LineReader reader(file.get(), blockStart_);
        std::string line;
        while (count < blockRecords_) {
            if (!reader.Next(line)) {
                fileEnded_ = true;
                break;
            }
            ++blockNumber_;
            const long k = count + 1;
            // Parses straight into the next free slot. The count is raised only for a real record,
            // so the slot of a blank line is used again by the following line.
            const Record kind = ParseText(line, blockDates_[static_cast<std::size_t>(k)],
                                          &blockValues_[static_cast<std::size_t>(k) * (kValues + 1)], fault_);
            if (kind == Record::kNone) continue;
            count = k;
            blockNumbers_[static_cast<std::size_t>(k)] = blockNumber_;
            if (kind != Record::kRecord) {
                // The records behind a faulty one are never used.
                faultIndex_ = k;
                faultKind_ = kind;
                break;
            }
        }
        blockStart_ = reader.Position();
    } else if (!fileEnded_) {
        unsigned char bytes[kRecordBytes];
        while (count < blockRecords_) {
            // An incomplete record at the end of the file is dropped and ends the data.
            if (std::fread(bytes, 1, kRecordBytes, file.get()) != kRecordBytes) {
                fileEnded_ = true;
                break;
            }
            ++count;
            ++blockNumber_;
            const std::size_t k = static_cast<std::size_t>(count);
            DecodeBinary(bytes, blockDates_[k], &blockValues_[k * (kValues + 1)]);
            blockNumbers_[k] = blockNumber_;
            blockStart_ += static_cast<long long>(kRecordBytes);
            if (!FiniteValues(&blockValues_[k * (kValues + 1)])) {
                faultIndex_ = count;
                faultKind_ = Record::kBadValues;
                fault_ = "a value is not finite";
                break;
            }
        }
    }
    recordsInBlock_ = count;
    nextIndex_ = 1;
    ++blocksRead_;
    if (std::fclose(file.release()) != 0) {
        log_ << "FATAL: error closing " << fileName_ << "[end-entry]";
        throw ModelError(kCodeClose);
    }
}

// Returns false at the end of the data, with the last record still current, and keeps doing so
// until FindStartDate runs again.
bool RegressionFile::NextRecord() {
    if (ended_) return false;
    if (nextIndex_ > recordsInBlock_) {
        // A block without a complete record (the file ended at its start)
        // is the end of the data; the last record stays current.
        if (!fileEnded_) ReadBlock();
        if (nextIndex_ > recordsInBlock_) {
            ended_ = true;
            return false;
        }
    }
    const std::size_t k = static_cast<std::size_t>(nextIndex_);
    // The good records in front of the faulty one have been delivered by now.
    if (nextIndex_ == faultIndex_) Fault(faultKind_, blockNumbers_[k], fault_);
    ModelDate d = blockDates_[k];
    if (d.year == 0 && d.month == 0 && d.day == 0) {
        ended_ = true;
        return false;
    }
    d.year = WithCentury(d.year);
    // Only this time line has its dates checked for sequence, against the start date given in
    // FindStartDate and the records since.
    if (timeLine_ == TimeLine::kDrives) {
        const std::string fault = sequence_.Follow(d);
        if (!fault.empty()) Fault(Record::kBadDate, blockNumbers_[k], fault);
    }
    // Set only after all checks, so a fault leaves the previous record current.
    date_ = d;
    std::memcpy(values_ + 1, &blockValues_[k * (kValues + 1) + 1], kValues * sizeof(double));
    ++nextIndex_;
    return true;
}
