#include "stationfile.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "diaglog.h"
#include "linereader.h"

namespace {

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
    date_ = ModelDate{static_cast<std::int64_t>(missing_), static_cast<std::int64_t>(missing_),
                      static_cast<std::int64_t>(missing_), static_cast<std::int64_t>(missing_)};
    lastRead_ = date_;
    altitude_.assign(1, 0.0);
    x_ = y_ = spare_ = altitude_;
    values_.assign(1, missing_);
}

void StationFile::HeaderError(const std::string& what) const {
    log_ << "FATAL: error reading the station description of " << fileName_ << ": " << what << "[end-entry]";
    throw kCodeOpen;
}

void StationFile::ReadDescription(const std::string& variable) {
    log_ << "reading station description for " << variable << " from " << fileName_ << " ...[end-entry]";
    FilePtr file(std::fopen(fileName_.c_str(), "rb"));
    if (!file) {
        log_ << "FATAL: \nerror opening " << fileName_ << "[end-entry]";
        throw kCodeOpen;
    }
    LineReader reader(file.get(), 0);
    std::string lines[3];
    std::vector<std::string_view> fields;
    const int skipped = 4 + additionalColumns_;
    if (!reader.Skip() || !reader.Next(lines[0])) HeaderError("the line of the station altitudes is missing");

    // Stations: the numbers behind the skipped fields, up to the first field
    // that is not one.
    SplitFields(lines[0], fields);
    int count = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].size() > kMaxHeaderField)
            HeaderError("line 2 holds a field longer than 49 characters: " + std::string(fields[i]));
        if (static_cast<int>(i) < skipped) continue;
        double v = 0;
        if (!WholeDouble(fields[i], v)) break;
        ++count;
    }
    n_ = count;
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
        SplitFields(lines[t], fields);
        const std::size_t used = std::min(fields.size(), static_cast<std::size_t>(skipped + n_));
        for (std::size_t i = 0; i < used; ++i)
            if (fields[i].size() > kMaxHeaderField)
                HeaderError("line " + std::to_string(t + 2) + " holds a field longer than 49 characters: " +
                            std::string(fields[i]));
        for (int s = 1; s <= n_; ++s) {
            const std::size_t at = static_cast<std::size_t>(skipped + s - 1);
            double v = 0;
            if (at >= fields.size() || !WholeDouble(fields[at], v))
                HeaderError("line " + std::to_string(t + 2) + " holds no number for station " + std::to_string(s) +
                            " (" + std::to_string(skipped) + " fields to skip, " + std::to_string(n_) +
                            " stations)");
            (*tables[t])[static_cast<std::size_t>(s)] = v;
        }
    }
    if (std::fclose(file.release()) != 0) {
        log_ << "FATAL: error closing " << fileName_ << "[end-entry]";
        throw kCodeClose;
    }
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
    return std::string_view(text + start, at - start);
}

}  // namespace

bool StationFile::ParseRecord(const std::string& line, ModelDate& date, const ModelDate& fallback,
                              double* values) const {
    std::size_t at = 0;
    std::string_view dateFields[4];
    for (int i = 0; i < 4; ++i) {
        dateFields[i] = NextField(line, at);
        // A line of fewer than four fields is no record (a blank line, a
        // line cut off at the end of the file).
        if (dateFields[i].empty()) return false;
    }
    std::int64_t* parts[4] = {&date.year, &date.month, &date.day, &date.hour};
    const std::int64_t* previous[4] = {&fallback.year, &fallback.month, &fallback.day, &fallback.hour};
    for (int i = 0; i < 4; ++i)
        if (!LeadingInteger(dateFields[i], *parts[i])) *parts[i] = *previous[i];
    if (!values) return true;
    for (int i = 0; i < additionalColumns_; ++i) NextField(line, at);
    // Every value is "no value" until it is read; text behind the last one
    // is ignored.
    for (int s = 1; s <= n_; ++s) {
        const std::string_view field = NextField(line, at);
        double v = missing_;
        if (!field.empty() && LeadingDouble(field, v) && !(v >= -bound_ && v <= bound_)) v = missing_;
        if (field.empty()) v = missing_;
        values[s] = v;
    }
    return true;
}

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
std::int64_t WithCentury(std::int64_t year) { return year <= 99 ? year + 1900 : year; }
}  // namespace

void StationFile::FindStartDate(const std::string& variable, const ModelDate& target) {
    log_ << "looking for starting date " << static_cast<long>(target.day) << "." << static_cast<long>(target.month)
         << "." << static_cast<long>(target.year) << " for " << variable << " in " << fileName_ << "[end-entry]";
    FilePtr file(std::fopen(fileName_.c_str(), "rb"));
    if (!file) {
        log_ << "FATAL: \nerror opening file " << fileName_ << "[end-entry]";
        throw kCodeOpen;
    }
    LineReader reader(file.get(), 0);
    for (int i = 0; i < 5; ++i) reader.Skip();
    for (std::size_t s = 1; s < values_.size(); ++s) values_[s] = missing_;

    std::string line;
    std::string dots;
    ModelDate date = lastRead_;
    bool found = false;
    while (!found) {
        const long long lineStart = reader.Position();
        if (!reader.Next(line)) break;
        ModelDate read;
        if (!ParseRecord(line, read, date, nullptr)) continue;
        date = read;
        date.year = WithCentury(date.year);
        if ((date.hour == 0 || date.hour >= 24) && date.day == 1) dots += '.';
        if (date.year == target.year && date.month == target.month && date.day == target.day &&
            date.hour == target.hour) {
            found = true;
            startLine_ = lineStart;
            ParseRecord(line, read, date, values_.data());
        }
    }
    if (!dots.empty()) log_ << dots << "[end-entry]";
    if (!found) {
        file.reset();
        log_ << "FATAL: \nfile " << fileName_ << " dosnt contain date " << static_cast<long>(target.day) << "."
             << static_cast<long>(target.month) << "." << static_cast<long>(target.year) << ", hour "
             << static_cast<long>(target.hour) << "(feof)![end-entry]";
        throw kCodeNoStartDate;
    }
    date_ = date;
    lastRead_ = date;
    UpdateAllValuesEqual();
    blockStart_ = reader.Position();
    if (std::fclose(file.release()) != 0) {
        log_ << "FATAL: error closing " << fileName_ << "[end-entry]";
        throw kCodeClose;
    }
    const std::size_t rows = static_cast<std::size_t>(rowsPerBlock_) + 1;
    blockDates_.assign(rows, ModelDate{});
    blockValues_.assign(rows * (static_cast<std::size_t>(n_) + 1), missing_);
    recordsInBlock_ = 0;
    nextIndex_ = rowsPerBlock_ + 1;
    fileEnded_ = false;
}

void StationFile::ReadBlock() {
    FilePtr file(std::fopen(fileName_.c_str(), "rb"));
    if (!file) {
        log_ << "FATAL: \nerror opening file " << fileName_ << "[end-entry]";
        throw kCodeOpen;
    }
    if (std::fseek(file.get(), static_cast<long>(blockStart_), SEEK_SET) != 0) {
        log_ << "FATAL: \nerror opening file " << fileName_ << " at byte " << static_cast<long>(blockStart_)
             << "[end-entry]";
        throw kCodeOpen;
    }
    LineReader reader(file.get(), blockStart_);
    const std::size_t stride = static_cast<std::size_t>(n_) + 1;
    std::string line;
    long count = 0;
    long long behindLast = blockStart_;
    while (count < rowsPerBlock_) {
        if (!reader.Next(line)) {
            fileEnded_ = true;
            break;
        }
        const long k = count + 1;
        double* values = &blockValues_[static_cast<std::size_t>(k) * stride];
        ModelDate& date = blockDates_[static_cast<std::size_t>(k)];
        if (!ParseRecord(line, date, lastRead_, values)) continue;
        lastRead_ = date;
        count = k;
        behindLast = reader.Position();
    }
    // Lines without a record after the last one (blank lines) are not read
    // again by the next block.
    if (fileEnded_) behindLast = reader.Position();
    recordsInBlock_ = count;
    nextIndex_ = count > 0 ? 1 : 0;
    blockStart_ = behindLast;
    ++blocksRead_;
    if (std::fclose(file.release()) != 0) {
        log_ << "FATAL: error closing " << fileName_ << "[end-entry]";
        throw kCodeClose;
    }
}

bool StationFile::NextRecord(std::int64_t endKey) {
    if (DateKey(date_.year, date_.month, date_.day, date_.hour) >= endKey) return false;
    if (nextIndex_ < 1 || nextIndex_ > recordsInBlock_) {
        if (fileEnded_) return false;
        ReadBlock();
        if (recordsInBlock_ == 0) return false;
    }
    const ModelDate& read = blockDates_[static_cast<std::size_t>(nextIndex_)];
    if (read.year == 0 && read.month == 0 && read.day == 0) return false;
    date_ = read;
    date_.year = WithCentury(date_.year);
    const std::size_t stride = static_cast<std::size_t>(n_) + 1;
    const double* values = &blockValues_[static_cast<std::size_t>(nextIndex_) * stride];
    std::copy(values + 1, values + stride, values_.begin() + 1);
    UpdateAllValuesEqual();
    ++nextIndex_;
    return true;
}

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
        log << "file " << file->FileName() << ": YYYY=" << static_cast<long>(d.year) << ", MM=" << static_cast<long>(d.month)
            << ", DD=" << static_cast<long>(d.day) << ", HH=" << static_cast<long>(d.hour) << "[end-entry]";
    }
    log << "[end-entry]";
    throw 73;
}
