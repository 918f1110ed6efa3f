#include "numbertext.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace numbertext {

namespace {

char* FormatWithPrecision(char* out, double v, int precision) {
    const std::to_chars_result r = std::to_chars(out, out + kMaxGLength, v, std::chars_format::general, precision);
    return r.ptr;
}

bool SameValue(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

char* FormatG(char* out, double v) { return FormatWithPrecision(out, v, 6); }

std::string FormatExact(double v) {
    char text[kMaxGLength];
    char* end = text;
    // Seventeen significant digits always read back exactly.
    for (int precision = 6; precision <= 17; ++precision) {
        end = FormatWithPrecision(text, v, precision);
        double back = 0;
        const char* used = nullptr;
        if (ParseNumber(text, end, back, used) && used == end && SameValue(back, v)) break;
    }
    return std::string(text, end);
}

bool ParseNumber(const char* first, const char* last, double& value, const char*& end) {
    const char* start = first;
    if (start < last && *start == '+') {
        ++start;
        if (start < last && (*start == '+' || *start == '-')) return false;
    }
    const std::from_chars_result r = std::from_chars(start, last, value, std::chars_format::general);
    // "0x..." parses as 0 here; strtod reads it as a hexadecimal number.
    const bool hexadecimal = r.ptr < last && (*r.ptr == 'x' || *r.ptr == 'X');
    if (r.ec == std::errc() && r.ptr != start && !hexadecimal) {
        end = r.ptr;
        return true;
    }
    // Rare forms (hexadecimal, values out of range) take the slow path.
    const std::string copy(first, last);
    char* stop = nullptr;
    const double parsed = std::strtod(copy.c_str(), &stop);
    if (stop == copy.c_str()) return false;
    value = parsed;
    end = first + (stop - copy.c_str());
    return true;
}

}  // namespace numbertext

namespace {

inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

TextScanner::TextScanner(std::FILE* file, std::size_t bufferSize) : file_(file), buffer_(bufferSize > 64 ? bufferSize : 64) {}

bool TextScanner::Refill() {
    if (eof_) return false;
    if (pos_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + pos_, size_ - pos_);
        size_ -= pos_;
        pos_ = 0;
    }
    if (size_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    const std::size_t got = std::fread(buffer_.data() + size_, 1, buffer_.size() - size_, file_);
    size_ += got;
    if (got == 0) eof_ = true;
    return got > 0;
}

bool TextScanner::SkipSpace() {
    for (;;) {
        while (pos_ < size_ && IsSpace(buffer_[pos_])) ++pos_;
        if (pos_ < size_) return true;
        if (!Refill()) return false;
    }
}

std::size_t TextScanner::TokenEnd() {
    std::size_t end = pos_;
    for (;;) {
        while (end < size_ && !IsSpace(buffer_[end])) ++end;
        if (end < size_ || eof_) return end;
        // The token reaches the end of the buffer: it may go on in the file.
        const std::size_t offset = end - pos_;
        if (!Refill()) return size_;
        end = pos_ + offset;
    }
}

bool TextScanner::ReadWord(std::string& word) {
    if (!SkipSpace()) return false;
    const std::size_t end = TokenEnd();
    word.assign(buffer_.data() + pos_, end - pos_);
    pos_ = end;
    return true;
}

bool TextScanner::ReadNumber(double& value) {
    if (!SkipSpace()) return false;
    const std::size_t end = TokenEnd();
    const char* used = nullptr;
    if (!numbertext::ParseNumber(buffer_.data() + pos_, buffer_.data() + end, value, used)) return false;
    pos_ = static_cast<std::size_t>(used - buffer_.data());
    return true;
}
