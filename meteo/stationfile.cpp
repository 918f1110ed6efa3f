/*
 * Reads a text file of station measurements: a header with the position of the stations, then one
 * dated record per line. ReadDescription comes first and sets the number of stations,
 * FindStartDate then searches for the first record of the run, and NextRecord steps on from there.
 * NextRecord takes its records from a memory block that ReadBlock refills, carrying the byte
 * position and line number from block to block, so no file stays open between calls. Stations
 * count from 1 and entry 0 of the tables is unused. Faults are logged and end in a ModelError, but
 * a faulty record counts only once it is reached.
 */
#include "stationfile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "diaglog.h"
#include "linereader.h"
#include "model_error.h"

namespace {

// Closes the file when an exception is thrown. The normal path calls fclose on the released
// pointer instead, so that a failed close can be reported and the file is not closed twice.
struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

StationFile::StationFile(DiagLog& log, const std::string& fileName, int additionalColumns, double nodataBound,
                         long blockBytes)
    : log_(log),
      fileName_(fileName),
      additionalColumns_(additionalColumns < 0 ? 0 : additionalColumns),
      bound_(nodataBound),
      missing_(-nodataBound - 1),
      blockBytes_(blockBytes) {
    // The bound comes checked from the control block, so -N - 1 fits.
    const auto part = static_cast<std::int64_t>(missing_);
    // missing_ lies one below the lowest accepted value, for a bound of 9999 at -10000, so tests
    // against -bound_ tell the two apart. The date carries it until FindStartDate sets a real one.
    date_ = ModelDate{part, part, part, part};
    altitude_.assign(1, 0.0);
    x_ = y_ = spare_ = altitude_;
    values_.assign(1, missing_);
}

void StationFile::HeaderError(const std::string& what) const {
    log_ << "FATAL: error reading the station description of " << fileName_ << ": " << what << "[end-entry]";
    throw ModelError(kCodeOpen);
}

namespace {

const char* const kTableNames[3] = {"altitude", "x", "y"};

// A header field that must be a station's number.
bool HeaderNumber(std::string_view field, double& value) { return WholeDouble(field, value) && std::isfinite(value); }

}  // namespace

void StationFile::ReadDescription(const std::string& variable) {
    log_ << "reading station description for " << variable << " from " << fileName_ << " ...[end-entry]";
    FilePtr file(std::fopen(fileName_.c_str(), "rb"));
    if (!file) {
        log_ << "FATAL: \nerror opening " << fileName_ << "[end-entry]";
        throw ModelError(kCodeOpen);
    }
    LineReader reader(file.get(), 0);
    std::string lines[3];
    std::vector<std::string_view> fields;
    const int skipped = 4 + additionalColumns_;
    if (!reader.Skip() || !reader.Next(lines[0])) HeaderError("the line of the station altitudes is missing");

    // Stations: every field behind the skipped ones is the altitude of one.
    SplitFields(lines[0], fields);
    for (const std::string_view field : fields)
        if (field.size() > kMaxHeaderField)
            HeaderError("line 2 holds a field longer than 49 characters: " + std::string(field));
    // A line too short to hold a station gives 0, not a negative count. With one additional column
    // 5 fields are skipped, so a line of 8 fields gives 3 stations, the first in field 6.
    n_ = fields.size() > static_cast<std::size_t>(skipped) ? static_cast<int>(fields.size()) - skipped : 0;
    if (n_ == 0)
        HeaderError("line 2 gives no station: it holds no field behind the " + std::to_string(skipped) +
                    " fields to skip");
    const std::size_t entries = static_cast<std::size_t>(n_) + 1;
    altitude_.assign(entries, 0.0);
    x_.assign(entries, 0.0);
    y_.assign(entries, 0.0);
    spare_.assign(entries, 0.0);
    values_.assign(entries, missing_);
    log_ << " (" << n_ << ") Stationen [end-entry]";

    if (!reader.Next(lines[1]) || !reader.Next(lines[2]))
        HeaderError("the lines of the station coordinates are missing");
    std::vector<double>* tables[3] = {&altitude_, &x_, &y_};
    for (int t = 0; t < 3; ++t) {
        const std::string line = "line " + std::to_string(t + 2);
        if (t > 0) SplitFields(lines[t], fields);
        const std::size_t used = std::min(fields.size(), static_cast<std::size_t>(skipped + n_));
        for (std::size_t i = 0; i < used; ++i)
            if (fields[i].size() > kMaxHeaderField)
                HeaderError(line + " holds a field longer than 49 characters: " + std::string(fields[i]));
        for (int s = 1; s <= n_; ++s) {
            const std::size_t at = static_cast<std::size_t>(skipped + s - 1);
            double v = 0;
            if (at >= fields.size())
                HeaderError(line + " holds no number for station " + std::to_string(s) + " (" +
                            std::to_string(skipped) + " fields to skip, " + std::to_string(n_) + " stations)");
            if (!HeaderNumber(fields[at], v))
                HeaderError(line + " holds \"" + std::string(fields[at]) + "\" where the " + kTableNames[t] +
                            " of station " + std::to_string(s) + " should stand (field " + std::to_string(at + 1) +
                            "; every field behind the " + std::to_string(skipped) +
                            " fields to skip must be a finite number)");
            (*tables[t])[static_cast<std::size_t>(s)] = v;
        }
        if (fields.size() > static_cast<std::size_t>(skipped + n_))
            HeaderError(line + " holds " + std::to_string(fields.size() - static_cast<std::size_t>(skipped)) +
                        " fields behind the " + std::to_string(skipped) + " fields to skip, but line 2 gives " +
                        std::to_string(n_) + (n_ == 1 ? " station" : " stations"));
    }
    if (std::fclose(file.release()) != 0) {
        log_ << "FATAL: error closing " << fileName_ << "[end-entry]";
        throw ModelError(kCodeClose);
    }
    // A record takes 8 bytes for each of n_ + 1 values and 32 for the four parts of its date: 3
    // stations need 64 bytes, so 65536 bytes hold 1024 records. The minimum of 1 lets reading go
    // on when a single record is larger than the block.
    rowsPerBlock_ = std::max(1L, blockBytes_ / ((n_ + 1) * 8L + 32));
}

namespace {

// The next field of a line from position `at` on; empty at its end.
inline std::string_view NextField(const std::string& line, std::size_t& at) {
    const std::size_t n = line.size();
    const char* text = line.data();
    while (at < n && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r')) ++at;
    const std::size_t start = at;
    while (at < n && text[at] != ' ' && text[at] != '\t' && text[at] != '\r') ++at;
    // The view points into the line and is valid until that string changes. A carriage return
    // counts as a separator, so it does not stick to the last field.
    return std::string_view(text + start, at - start);
}

}  // namespace

// Works in two modes: without values it stops after the date, which FindStartDate uses to search,
// and with values it also fills entries 1 to n_. Both outputs may be partly written when a fault
// is returned, so callers must test the result before using them.
StationFile::Line StationFile::ParseRecord(const std::string& line, ModelDate& date, double* values,
                                           std::string& fault) const {
    std::size_t at = 0;
    std::string_view dateFields[4];
    for (int i = 0; i < 4; ++i) {
        dateFields[i] = NextField(line, at);
        if (dateFields[i].empty()) return Line::kNone;
    }
    static const char* const kParts[4] = {"year", "month", "day", "hour"};
    std::int64_t* parts[4] = {&date.year, &date.month, &date.day, &date.hour};
    for (int i = 0; i < 4; ++i)
        if (!WholeInteger(dateFields[i], *parts[i])) {
            fault = std::string("the ") + kParts[i] + " \"" + std::string(dateFields[i]) + "\" is no whole number";
            return Line::kBadDate;
        }
    // Year, month and day 0 mark the end of the data.
    if (!values || (date.year == 0 && date.month == 0 && date.day == 0)) return Line::kRecord;
    // At the end of the line NextField returns empty fields and stays there, so a line that is too
    // short shows up at the first station below.
    for (int i = 0; i < additionalColumns_; ++i) NextField(line, at);
    for (int s = 1; s <= n_; ++s) {
        const std::string_view field = NextField(line, at);
        if (field.empty()) {
            fault = "the record holds " + std::to_string(s - 1) + " values for the " + std::to_string(n_) +
                    " stations of the header";
            return Line::kBadValues;
        }
        // A field that is no number at all marks a missing value; one that
        // only begins like a number ("1,5", "2.5mm") is a fault.
        double v = missing_;
        if (LeadingDouble(field, v)) {
            double whole = 0;
            if (!WholeDouble(field, whole)) {
                fault = "the value \"" + std::string(field) + "\" of station " + std::to_string(s) + " is no number";
                return Line::kBadValues;
            }
            // Tested before the bound, whose test would quietly turn a NaN or an infinity into a
            // missing value.
            if (!std::isfinite(v)) {
                fault = "the value \"" + std::string(field) + "\" of station " + std::to_string(s) + " is not finite";
                return Line::kBadValues;
            }
            // The bound itself still counts as a value: with 9999, -9999 is kept and 12000 becomes
            // missing.
            if (!(v >= -bound_ && v <= bound_)) v = missing_;
        } else {
            v = missing_;
        }
        values[s] = v;
    }
    // Text behind the last value is ignored; a number there is a value
    // column that the header has no station for.
    const std::string_view behind = NextField(line, at);
    double extra = 0;
    if (!behind.empty() && WholeDouble(behind, extra)) {
        fault = "the record holds more values than the " + std::to_string(n_) + " stations of the header (\"" +
                std::string(behind) + "\" behind the last)";
        return Line::kBadValues;
    }
    return Line::kRecord;
}

void StationFile::RecordError(Line kind, long long lineNumber, const std::string& fault) const {
    const bool values = kind == Line::kBadValues;
    ThrowRecordFault(log_, values ? RecordFault::kValues : RecordFault::kDate, fileName_,
                     "line " + std::to_string(lineNumber), fault, values ? kCodeOpen : kCodeDate);
}

// Takes the range of the values that are not missing: 3, missing, 3 gives 1 and 3, 4 gives 0. With
// no value at all the range stays 0 to 0, which also gives 1. It must run again whenever a new
// record fills values_.
void StationFile::UpdateAllValuesEqual() {
    bool any = false;
    double lowest = 0, highest = 0;
    for (int s = 1; s <= n_; ++s) {
        const double v = values_[static_cast<std::size_t>(s)];
        if (!(v >= -bound_)) continue;
        if (!any) {
            lowest = highest = v;
            any = true;
        } else {
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
    }
    allEqual_ = (lowest == highest) ? 1 : 0;
}

namespace {
// Two-digit years belong to the 1900s: 85 becomes 1985, while 100 and above stay as they are.
std::int64_t WithCentury(std::int64_t year) { return year <= 99 ? year + 1900 : year; }
}  // namespace

// Scans from the top for the target date, then leaves the byte position, the line number and an
// empty block from which NextRecord goes on. date_ is set after the search has succeeded.
void StationFile::FindStartDate(const std::string& variable, const ModelDate& target) {
    log_ << "looking for starting date " << static_cast<long>(target.day) << "." << static_cast<long>(target.month)
         << "." << static_cast<long>(target.year) << " for " << variable << " in " << fileName_ << "[end-entry]";
    FilePtr file(std::fopen(fileName_.c_str(), "rb"));
    if (!file) {
        log_ << "FATAL: \nerror opening file " << fileName_ << "[end-entry]";
        throw ModelError(kCodeOpen);
    }
    LineReader reader(file.get(), 0);
    long long lineNumber = 0;
    for (int i = 0; i < 5; ++i)
        if (reader.Skip()) ++lineNumber;
    for (std::size_t s = 1; s < values_.size(); ++s) values_[s] = missing_;

    // Records before the start record are skipped whatever they hold.
    std::string line;
    std::string dots;
    std::string fault;
    ModelDate date = date_;
    bool found = false;
    while (!found) {
        const long long lineStart = reader.Position();
        if (!reader.Next(line)) break;
        ++lineNumber;
        ModelDate read;
        // Passing no values keeps the search to the dates. The start record is parsed again with
        // its values below, where a fault does end the run.
        if (ParseRecord(line, read, nullptr, fault) != Line::kRecord) continue;
        date = read;
        date.year = WithCentury(date.year);
        if ((date.hour == 0 || date.hour >= 24) && date.day == 1) dots += '.';
        if (date.year == target.year && date.month == target.month && date.day == target.day &&
            date.hour == target.hour) {
            found = true;
            startLine_ = lineStart;
            const Line kind = ParseRecord(line, read, values_.data(), fault);
            if (kind != Line::kRecord) {
                file.reset();
                RecordError(kind, lineNumber, fault);
            }
        }
    }
    if (!dots.empty()) log_ << dots << "[end-entry]";
    if (!found) {
        file.reset();
        log_ << "FATAL: \nfile " << fileName_ << " dosnt contain date " << static_cast<long>(target.day) << "."
             << static_cast<long>(target.month) << "." << static_cast<long>(target.year) << ", hour "
             << static_cast<long>(target.hour) << "(feof)![end-entry]";
        throw ModelError(kCodeNoStartDate);
    }
    date_ = date;
    sequence_.Start(date_);
    UpdateAllValuesEqual();
    blockStart_ = reader.Position();
    blockLine_ = lineNumber;
    if (std::fclose(file.release()) != 0) {
        log_ << "FATAL: error closing " << fileName_ << "[end-entry]";
        throw ModelError(kCodeClose);
    }
    const std::size_t rows = static_cast<std::size_t>(rowsPerBlock_) + 1;
    blockDates_.assign(rows, ModelDate{});
    blockLines_.assign(rows, 0);
    blockValues_.assign(rows * (static_cast<std::size_t>(n_) + 1), missing_);
    recordsInBlock_ = 0;
    // An index behind the empty block makes the first NextRecord call ReadBlock.
    nextIndex_ = rowsPerBlock_ + 1;
    fileEnded_ = false;
    faultIndex_ = 0;
}

// Opens the file afresh and goes on at blockStart_. Reading stops when the block is full, at the
// end of the file or at a faulty record.
void StationFile::ReadBlock() {
    FilePtr file(std::fopen(fileName_.c_str(), "rb"));
    if (!file) {
        log_ << "FATAL: \nerror opening file " << fileName_ << "[end-entry]";
        throw ModelError(kCodeOpen);
    }
    if (std::fseek(file.get(), static_cast<long>(blockStart_), SEEK_SET) != 0) {
        log_ << "FATAL: \nerror opening file " << fileName_ << " at byte " << static_cast<long>(blockStart_)
             << "[end-entry]";
        throw ModelError(kCodeOpen);
    }
    LineReader reader(file.get(), blockStart_);
    const std::size_t stride = static_cast<std::size_t>(n_) + 1;
    std::string line;
    long count = 0;
    long long behindLast = blockStart_;
    long long lineNumber = blockLine_;
    long long lineBehindLast = blockLine_;
    faultIndex_ = 0;
    while (count < rowsPerBlock_) {
        if (!reader.Next(line)) {
            fileEnded_ = true;
            break;
        }
        ++lineNumber;
        const long k = count + 1;
        double* values = &blockValues_[static_cast<std::size_t>(k) * stride];
        ModelDate& date = blockDates_[static_cast<std::size_t>(k)];
        // Parsed straight into slot k. A line that is no record leaves count as it is, and the
        // next line uses the slot again.
        const Line kind = ParseRecord(line, date, values, fault_);
        if (kind == Line::kNone) continue;
        blockLines_[static_cast<std::size_t>(k)] = lineNumber;
        count = k;
        behindLast = reader.Position();
        lineBehindLast = lineNumber;
        // The faulty record is counted, so NextRecord first hands out those before it, and a run
        // that ends earlier does not meet the fault.
        if (kind != Line::kRecord) {
            // The records behind a faulty one are never used.
            faultIndex_ = k;
            faultKind_ = kind;
            break;
        }
    }
    // Lines without a record after the last one (blank lines) are not read
    // again by the next block.
    if (fileEnded_) {
        behindLast = reader.Position();
        lineBehindLast = lineNumber;
    }
    recordsInBlock_ = count;
    nextIndex_ = count > 0 ? 1 : 0;
    blockStart_ = behindLast;
    blockLine_ = lineBehindLast;
    ++blocksRead_;
    if (std::fclose(file.release()) != 0) {
        log_ << "FATAL: error closing " << fileName_ << "[end-entry]";
        throw ModelError(kCodeClose);
    }
}

// Stops before reading once the current date has reached endKey. A record becomes current after
// its fault, end mark and sequence checks, so date_ and values_ change together, and the last
// record stays current when the result is false.
bool StationFile::NextRecord(std::int64_t endKey) {
    if (DateKey(date_) >= endKey) return false;
    if (nextIndex_ < 1 || nextIndex_ > recordsInBlock_) {
        if (fileEnded_) return false;
        ReadBlock();
        // With 2 records left and blocks of 2, the block fills before the end of the file is seen;
        // the next call then reads an empty block and ends here.
        if (recordsInBlock_ == 0) return false;
    }
    const std::size_t index = static_cast<std::size_t>(nextIndex_);
    if (nextIndex_ == faultIndex_) RecordError(faultKind_, blockLines_[index], fault_);
    ModelDate read = blockDates_[index];
    // The end mark must be tested before WithCentury, which would make its year 1900. nextIndex_
    // does not move, so later calls return false again.
    if (read.year == 0 && read.month == 0 && read.day == 0) return false;
    read.year = WithCentury(read.year);
    const std::string fault = sequence_.Follow(read);
    if (!fault.empty()) RecordError(Line::kBadDate, blockLines_[index], fault);
    date_ = read;
    const std::size_t stride = static_cast<std::size_t>(n_) + 1;
    const double* values = &blockValues_[index * stride];
    // With 3 stations the stride is 4, so record 2 lies at 8 to 11 and its values at 9 to 11.
    std::copy(values + 1, values + stride, values_.begin() + 1);
    UpdateAllValuesEqual();
    ++nextIndex_;
    return true;
}

// Compares the files with the first one and, on a difference, logs the dates of the whole list
// before it throws, so the odd one can be found. An empty list passes.
void CheckSameDates(DiagLog& log, const std::vector<const StationFile*>& files) {
    if (files.empty()) return;
    const ModelDate& first = files.front()->Date();
    bool same = true;
    for (const StationFile* file : files) {
        const ModelDate& d = file->Date();
        same = same && d.year == first.year && d.month == first.month && d.day == first.day && d.hour == first.hour;
    }
    if (same) return;
    log << "FATAL: error reading date from stationfiles:[end-entry]";
    for (const StationFile* file : files) {
        const ModelDate& d = file->Date();
        log << "file " << file->FileName() << ": YYYY=" << static_cast<long>(d.year)
            << ", MM=" << static_cast<long>(d.month) << ", DD=" << static_cast<long>(d.day)
            << ", HH=" << static_cast<long>(d.hour) << "[end-entry]";
    }
    log << "[end-entry]";
    throw ModelError(73);
}
