#include "numbertext.h"

#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace numbertext {

namespace {

// Powers of ten that a double holds exactly.
constexpr double kExactPowers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

char* FormatWithPrecision(char* out, double v, int precision) {
    const std::to_chars_result r = std::to_chars(out, out + kMaxGLength, v, std::chars_format::general, precision);
    return r.ptr;
}

bool SameValue(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// "00" to "99".
struct TwoDigitTable {
    char text[100][2];
    constexpr TwoDigitTable() : text{} {
        for (int i = 0; i < 100; ++i) {
            text[i][0] = static_cast<char>('0' + i / 10);
            text[i][1] = static_cast<char>('0' + i % 10);
        }
    }
};
constexpr TwoDigitTable kTwoDigits;

// The six digits of 100000 <= n <= 999999 at out[0..5].
inline void SixDigits(char* out, std::uint32_t n) {
    const std::uint32_t high = n / 10000;
    const std::uint32_t rest = n - high * 10000;
    const std::uint32_t middle = rest / 100;
    std::memcpy(out, kTwoDigits.text[high], 2);
    std::memcpy(out + 2, kTwoDigits.text[middle], 2);
    std::memcpy(out + 4, kTwoDigits.text[rest - middle * 100], 2);
}

// The digits of 0 < n < 1000000 without leading zeros, as "%g" writes a
// whole number of at most six digits.
inline char* WholeNumber(char* out, std::uint32_t n) {
    char d[16] = {};
    int digits = 6;
    if (n < 100000) digits = n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : n < 10000 ? 4 : 5;
    SixDigits(d, n);
    std::memcpy(out, d + 6 - digits, 6);
    return out + digits;
}

// "%g" for the common magnitudes: the value scaled to six whole digits by
// one exact power of ten is off by far less than 1e-9, so rounding it gives
// the digits of the exact value unless it lies that close to a half. Null
// when the value needs the general path (near halves, other magnitudes,
// NaN, infinity). Whole numbers below 10^6 (cell sizes, codes, corners,
// nodata) are written as they stand.
char* FormatGFast(char* out, double v) {
    if (v == 0) {
        if (std::signbit(v)) *out++ = '-';
        *out++ = '0';
        return out;
    }
    const double a = std::fabs(v);
    if (!(a >= 1e-5 && a < 1e16)) return nullptr;
    if (a < 1e6) {
        const std::uint32_t whole = static_cast<std::uint32_t>(a);
        if (static_cast<double>(whole) == a && whole > 0) {
            if (v < 0) *out++ = '-';
            return WholeNumber(out, whole);
        }
    }
    auto scaled = [a](int exponent) {
        const int k = 5 - exponent;
        return k >= 0 ? a * kExactPowers[k] : a / kExactPowers[-k];
    };
    // Decimal exponent from the binary one (floor(b * log10 2), off by at
    // most one, which the scaling below corrects).
    std::uint64_t bits = 0;
    std::memcpy(&bits, &a, sizeof bits);
    const int binaryExponent = static_cast<int>((bits >> 52) & 0x7ff) - 1023;
    int exponent = (binaryExponent * 78913) >> 18;
    double m = scaled(exponent);
    if (m < 1e5) {
        --exponent;
        m = scaled(exponent);
    } else if (m >= 1e6) {
        ++exponent;
        m = scaled(exponent);
    }
    const long whole = static_cast<long>(m);  // m is positive: this is its floor
    const double fraction = m - static_cast<double>(whole);
    if (std::fabs(fraction - 0.5) < 1e-9) return nullptr;
    std::uint32_t digits = static_cast<std::uint32_t>(whole + (fraction > 0.5 ? 1 : 0));
    if (digits == 1000000) {
        digits = 100000;
        ++exponent;
    }
    // The digits, with room behind them for the fixed-size copies below.
    char d[16] = {};
    SixDigits(d, digits);
    int significant = 6;
    for (std::uint32_t rest = digits; rest % 10 == 0; rest /= 10) --significant;

    if (v < 0) *out++ = '-';
    if (exponent < -4 || exponent >= 6) {
        *out++ = d[0];
        if (significant > 1) {
            *out = '.';
            std::memcpy(out + 1, d + 1, 8);
            out += significant;
        }
        *out++ = 'e';
        *out++ = exponent < 0 ? '-' : '+';
        const int e = exponent < 0 ? -exponent : exponent;
        std::memcpy(out, kTwoDigits.text[e], 2);
        return out + 2;
    }
    if (exponent >= 0) {
        std::memcpy(out, d, 8);
        if (significant <= exponent + 1) return out + exponent + 1;
        out[exponent + 1] = '.';
        std::memcpy(out + exponent + 2, d + exponent + 1, 8);
        return out + significant + 1;
    }
    // 0.000ddd: at most four zeros behind the point.
    std::memcpy(out, "0.0000", 6);
    out += 1 - exponent;
    std::memcpy(out, d, 8);
    return out + significant;
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Plain decimal numbers of up to 19 digits whose value follows from one
// exact multiplication or division (significand up to 2^53, power of ten up
// to 22): the result is then correctly rounded, as strtod's.
bool ParseSimple(const char* first, const char* last, double& value, const char*& end) {
    const char* s = first;
    bool negative = false;
    if (s < last && (*s == '-' || *s == '+')) {
        negative = *s == '-';
        ++s;
    }
    std::uint64_t significand = 0;
    int digits = 0;
    int exponent = 0;
    bool anyDigit = false;
    for (; s < last && IsDigit(*s); ++s) {
        anyDigit = true;
        if (significand == 0 && *s == '0') continue;
        if (digits == 19) return false;
        significand = significand * 10 + static_cast<std::uint64_t>(*s - '0');
        ++digits;
    }
    if (s < last && *s == '.') {
        for (++s; s < last && IsDigit(*s); ++s) {
            anyDigit = true;
            if (significand == 0 && *s == '0') {
                --exponent;
                continue;
            }
            if (digits == 19) return false;
            significand = significand * 10 + static_cast<std::uint64_t>(*s - '0');
            ++digits;
            --exponent;
        }
    }
    if (!anyDigit) return false;
    if (s < last && (*s == 'e' || *s == 'E')) {
        const char* t = s + 1;
        bool negativeExponent = false;
        if (t < last && (*t == '+' || *t == '-')) {
            negativeExponent = *t == '-';
            ++t;
        }
        if (t < last && IsDigit(*t)) {
            int e = 0;
            for (; t < last && IsDigit(*t); ++t)
                if (e < 100000) e = e * 10 + (*t - '0');
            exponent += negativeExponent ? -e : e;
            s = t;
        }
    }
    if (s < last && (*s == 'x' || *s == 'X')) return false;  // hexadecimal
    if (significand == 0) exponent = 0;
    if (significand > (std::uint64_t{1} << 53) || exponent < -22 || exponent > 22) return false;
    double v = static_cast<double>(significand);
    v = exponent < 0 ? v / kExactPowers[-exponent] : v * kExactPowers[exponent];
    value = negative ? -v : v;
    end = s;
    return true;
}

}  // namespace

char* FormatG(char* out, double v) {
    if (char* end = FormatGFast(out, v)) return end;
    return FormatWithPrecision(out, v, 6);
}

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
    if (ParseSimple(first, last, value, end)) return true;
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
    // Rare forms (hexadecimal, values out of range) take the slow path, on
    // a copy of the token.
    const char* tokenEnd = first;
    while (tokenEnd < last && !std::isspace(static_cast<unsigned char>(*tokenEnd))) ++tokenEnd;
    const std::string copy(first, tokenEnd);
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

TextScanner::TextScanner(std::FILE* file, std::size_t bufferSize)
    : file_(file), buffer_(bufferSize > 64 ? bufferSize : 64) {}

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
    read_ += got;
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
    // Numbers are parsed in place; the buffer holds at least a full number
    // of any usual length behind the position, or the rest of the file.
    constexpr std::size_t kLookahead = 128;
    if (size_ - pos_ < kLookahead && !eof_) Refill();
    const char* first = buffer_.data() + pos_;
    const char* used = nullptr;
    if (!numbertext::ParseNumber(first, buffer_.data() + size_, value, used)) return false;
    if (used == buffer_.data() + size_ && !eof_) {
        // A number that runs to the end of the buffer may go on in the file.
        const std::size_t end = TokenEnd();
        first = buffer_.data() + pos_;
        if (!numbertext::ParseNumber(first, buffer_.data() + end, value, used)) return false;
    }
    pos_ = static_cast<std::size_t>(used - buffer_.data());
    return true;
}
