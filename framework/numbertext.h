// Number text of the grid and stack files. Large grids hold millions of
// values, so numbers are formatted and parsed straight in character buffers,
// without a stream or a printf call per value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace numbertext {

// Room that FormatG needs for one value (sign, digits, point, exponent).
constexpr std::size_t kMaxGLength = 32;

// Writes v as printf's "%g" does (six significant digits, trailing zeros
// dropped, "1.23457e+06") at out and returns the end of the text.
char* FormatG(char* out, double v);

// The "%g" text of v with the fewest significant digits, six at least, that
// reads back as exactly v: 600000 stays "600000", 600012.7 is "600012.7".
// Header geometry is written this way, so that a file's corner and cell size
// survive a write and a read.
std::string FormatExact(double v);

// Parses a number at the start of [first, last) as strtod does (a leading '+'
// is accepted, a value out of range gives what strtod gives). On success
// stores the value, sets `end` behind the characters used and returns true.
bool ParseNumber(const char* first, const char* last, double& value, const char*& end);

}  // namespace numbertext

// Reads white-space separated words and numbers from an open file through a
// large buffer, as a sequence of fscanf("%s") and fscanf("%lf") would: a
// number that is followed directly by other characters leaves them for the
// next read, and line breaks are white space like any other.
class TextScanner {
public:
    explicit TextScanner(std::FILE* file, std::size_t bufferSize = std::size_t{1} << 20);

    // False at the end of the file.
    bool ReadWord(std::string& word);
    // False at the end of the file or when the next characters are no number.
    bool ReadNumber(double& value);
    // Bytes used so far, counted from where the file stood at construction.
    std::int64_t Position() const { return static_cast<std::int64_t>(read_ - (size_ - pos_)); }

private:
    // Skips white space; false when only white space is left in the file.
    bool SkipSpace();
    // Makes sure the current token lies wholly in the buffer and returns its
    // end (an index into the buffer).
    std::size_t TokenEnd();
    // Moves the unread rest to the front and appends what the file holds next;
    // false when nothing more could be read.
    bool Refill();

    std::FILE* file_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t size_ = 0;
    bool eof_ = false;
    std::size_t read_ = 0;  // bytes taken from the file
};
