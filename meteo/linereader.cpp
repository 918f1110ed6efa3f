/*
 * Reads a text file through one 64 KiB buffer, hands out or passes over one line at a time, and
 * turns the fields of a line into numbers. Next and Skip share the buffer and call Fill only once
 * at_ has reached length_, so they can be mixed freely. position_ counts the bytes consumed, while
 * the FILE itself has usually been read further ahead. The number functions leave their output
 * untouched when they return false.
 */
#include "linereader.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace {
constexpr std::size_t kBufferBytes = 1 << 16;

// std::from_chars accepts a leading '-' but not a '+', so one '+' is dropped first; "++5" keeps
// its second and fails.
std::string_view WithoutPlus(std::string_view field) {
    if (!field.empty() && field.front() == '+') field.remove_prefix(1);
    return field;
}
}  // namespace

LineReader::LineReader(std::FILE* file, long long offset) : file_(file), buffer_(kBufferBytes), position_(offset) {}

bool LineReader::Fill() {
    if (ended_) return false;
    length_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    at_ = 0;
    if (length_ == 0) {
        ended_ = true;
        // fread gives 0 both at the end and on an error; only ferror tells them apart. Since
        // ended_ stays set, the file is not read again.
        failed_ = std::ferror(file_) != 0;
        return false;
    }
    return true;
}

bool LineReader::Next(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
        if (at_ == length_ && !Fill()) break;
        // Set as soon as a byte is there, so an empty line returns true and only the end of the
        // file returns false.
        any = true;
        const char* begin = buffer_.data() + at_;
        const void* end = std::memchr(begin, '\n', length_ - at_);
        // Without a newline the rest of the buffer is taken and the loop refills, so a long line
        // is put together from pieces.
        const std::size_t count = end ? static_cast<std::size_t>(static_cast<const char*>(end) - begin) : length_ - at_;
        line.append(begin, count);
        at_ += count;
        position_ += static_cast<long long>(count);
        if (end) {
            // The newline is counted but not stored: "ab\r\n" moves position_ by 4 and yields
            // "ab".
            ++at_;
            ++position_;
            break;
        }
    }
    // Done after the loop because '\r' and '\n' can fall into different buffers.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

bool LineReader::Skip() {
    bool any = false;
    for (;;) {
        if (at_ == length_ && !Fill()) return any;
        any = true;
        const char* begin = buffer_.data() + at_;
        const void* end = std::memchr(begin, '\n', length_ - at_);
        const std::size_t count = end ? static_cast<std::size_t>(static_cast<const char*>(end) - begin) : length_ - at_;
        at_ += count;
        position_ += static_cast<long long>(count);
        if (end) {
            ++at_;
            ++position_;
            return true;
        }
    }
}

void SplitFields(std::string_view line, std::vector<std::string_view>& fields) {
    fields.clear();
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n) {
        while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i == n) break;
        const std::size_t start = i;
        while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        fields.push_back(line.substr(start, i - start));
    }
}

bool LeadingDouble(std::string_view field, double& value) {
    field = WithoutPlus(field);
    double v = 0;
    const auto result = std::from_chars(field.data(), field.data() + field.size(), v);
    // Nothing was parsed, as for "abc" or an empty field; "12abc" passes and gives 12.
    if (result.ptr == field.data()) return false;
    // Beyond the range of a double: the value a scan would give (an infinity
    // or 0), far beyond every bound or harmless.
    if (result.ec == std::errc::result_out_of_range)
        v = std::strtod(std::string(field.substr(0, static_cast<std::size_t>(result.ptr - field.data()))).c_str(),
                        nullptr);
    else if (result.ec != std::errc())
        return false;
    value = v;
    return true;
}

bool WholeDouble(std::string_view field, double& value) {
    const std::string_view unsigned_ = WithoutPlus(field);
    if (unsigned_.empty()) return false;
    double v = 0;
    const auto result = std::from_chars(unsigned_.data(), unsigned_.data() + unsigned_.size(), v);
    if (result.ptr != unsigned_.data() + unsigned_.size()) return false;
    // Beyond the range of a double: an infinity or 0, as for a leading number.
    if (result.ec == std::errc::result_out_of_range) return LeadingDouble(field, value);
    if (result.ec != std::errc()) return false;
    value = v;
    return true;
}

bool WholeInteger(std::string_view field, std::int64_t& value) {
    field = WithoutPlus(field);
    long long v = 0;
    const auto result = std::from_chars(field.data(), field.data() + field.size(), v);
    // Text left over fails, so "12.0" is refused at the point, and so is a number too large for 64
    // bits.
    if (result.ec != std::errc() || result.ptr != field.data() + field.size() || field.empty()) return false;
    value = v;
    return true;
}
