/*
 * Walks a text list of dated grid file names in step with a model run. FindStartDate scans the
 * file from the top for the start record, remembers the position and line number after it, and
 * closes the file. NextRecord then reopens the file there and moves on one record per call, so
 * FindStartDate has to come first. Both read lines through Parse, and the current date and name
 * change only when a record is accepted.
 */
#include "gridlist.h"

#include <vector>

#include "diaglog.h"
#include "model_error.h"

namespace {
constexpr int kCodeOpen = 49;
constexpr int kCodeClose = 50;
constexpr int kCodeNoStartDate = 51;
constexpr int kCodeDate = 52;
constexpr std::size_t kMaxName = 1200;

// Years up to 99 are counted from 1900: 95 becomes 1995 and 5 becomes 1905, while 100 stays 100.
std::int64_t WithCentury(std::int64_t year) { return year <= 99 ? year + 1900 : year; }
}  // namespace

// A negative count of additional fields is taken as 0, so the name is never looked for among the
// four date fields.
GridListFile::GridListFile(DiagLog& log, std::string fileName, int additionalColumns)
    : log_(log), fileName_(std::move(fileName)), additional_(additionalColumns < 0 ? 0 : additionalColumns) {}

GridListFile::~GridListFile() { Close(); }

void GridListFile::Close() {
    // The reader works on file_, so it goes before the file is closed. The null check lets Close
    // run repeatedly, as it does when the destructor follows the end of the data.
    reader_.reset();
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

GridListFile::Line GridListFile::Parse(const std::string& line, ModelDate& date, std::string& name,
                                       std::string& fault) const {
    std::vector<std::string_view> fields;
    SplitFields(line, fields);
    if (fields.size() < 4) return Line::kNone;
    static const char* const kParts[4] = {"year", "month", "day", "hour"};
    std::int64_t d[4];
    for (int i = 0; i < 4; ++i)
        if (!WholeInteger(fields[static_cast<std::size_t>(i)], d[i])) {
            fault = std::string("the ") + kParts[i] + " \"" + std::string(fields[static_cast<std::size_t>(i)]) +
                    "\" is no whole number";
            return Line::kBadDate;
        }
    date = ModelDate{WithCentury(d[0]), d[1], d[2], d[3]};
    // With two additional fields the name is field 6, counted from 0, so a record needs at least
    // seven; fields after the name are ignored.
    const std::size_t at = 4 + static_cast<std::size_t>(additional_);
    if (fields.size() <= at) {
        fault = "the record names no grid file";
        return Line::kBadName;
    }
    if (fields[at].size() > kMaxName) {
        fault = "the grid file name is longer than 1200 characters";
        return Line::kBadName;
    }
    name.assign(fields[at]);
    return Line::kRecord;
}

void GridListFile::FindStartDate(const std::string& variable, const ModelDate& target) {
    log_ << "looking for starting date " << static_cast<long>(target.day) << "." << static_cast<long>(target.month)
         << "." << static_cast<long>(target.year) << " for " << variable << " in " << fileName_ << "[end-entry]";
    std::FILE* file = std::fopen(fileName_.c_str(), "rb");
    if (!file) {
        log_ << "FATAL: \nerror opening file " << fileName_ << "[end-entry]";
        throw ModelError(kCodeOpen);
    }
    bool found = false;
    std::string dots;
    {
        LineReader reader(file, 0);
        lineNumber_ = 0;
        for (int i = 0; i < 5; ++i)
            if (reader.Skip()) ++lineNumber_;
        std::string line, name, fault;
        ModelDate d;
        while (!found && reader.Next(line)) {
            ++lineNumber_;
            // Faulty lines ahead of the start record are passed over silently; only NextRecord
            // reports them.
            if (Parse(line, d, name, fault) != Line::kRecord) continue;
            if ((d.hour == 0 || d.hour >= 24) && d.day == 1) dots += '.';
            // The record's year already has its century, so a target of 1995 matches a line with
            // 95.
            if (d.year == target.year && d.month == target.month && d.day == target.day && d.hour == target.hour) {
                found = true;
                date_ = d;
                gridName_ = name;
                afterStart_ = reader.Position();
                startLineNumber_ = lineNumber_;
                sequence_.Start(date_);
            }
        }
    }
    if (!dots.empty()) log_ << dots << "[end-entry]";
    if (std::fclose(file) != 0) {
        log_ << "FATAL: error closing " << fileName_ << "[end-entry]";
        throw ModelError(kCodeClose);
    }
    if (!found) {
        log_ << "FATAL: \nfile " << fileName_ << " dosnt contain date " << static_cast<long>(target.day) << "."
             << static_cast<long>(target.month) << "." << static_cast<long>(target.year) << ", hour "
             << static_cast<long>(target.hour) << "(feof)![end-entry]";
        throw ModelError(kCodeNoStartDate);
    }
}

bool GridListFile::NextRecord(std::int64_t endKey) {
    if (ended_) return false;
    // Tested on the current record before reading, so a record at or past the end key can still be
    // delivered; the call after it returns false.
    if (DateKey(date_) >= endKey) {
        ended_ = true;
        Close();
        return false;
    }
    if (!file_) {
        file_ = std::fopen(fileName_.c_str(), "rb");
        if (!file_ || std::fseek(file_, static_cast<long>(afterStart_), SEEK_SET) != 0) {
            log_ << "FATAL: \nerror opening file " << fileName_ << "[end-entry]";
            throw ModelError(kCodeOpen);
        }
        reader_ = std::make_unique<LineReader>(file_, afterStart_);
        lineNumber_ = startLineNumber_;
    }
    std::string line, name, fault;
    ModelDate d;
    while (reader_->Next(line)) {
        ++lineNumber_;
        const Line kind = Parse(line, d, name, fault);
        if (kind == Line::kNone) continue;
        // Follow leaves the text empty when the date fits the sequence; otherwise its text is
        // reported like a fault from Parse.
        if (kind == Line::kRecord) fault = sequence_.Follow(d);
        if (!fault.empty()) {
            const bool date = kind != Line::kBadName;
            Close();
            ThrowRecordFault(log_, date ? RecordFault::kDate : RecordFault::kValues, fileName_,
                             "line " + std::to_string(lineNumber_), fault, date ? kCodeDate : kCodeOpen);
        }
        date_ = d;
        gridName_ = name;
        return true;
    }
    ended_ = true;
    Close();
    return false;
}
