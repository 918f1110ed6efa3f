// What the grid and stack readers and writers share: the file handle, the
// layout of the binary header and the checks of a header against the
// model's geometry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class modelobject;

namespace gridfile {

static_assert(sizeof(double) == 8 && sizeof(float) == 4, "binary grids hold IEEE doubles and floats");

constexpr int kHeaderValues = 12;
// Element 5 of a binary header; it is the only mark of a binary file.
constexpr double kBinaryMarker = -9999.0;
// Header elements 6..11 start at this value index.
constexpr int kStatisticsIndex = 6;
constexpr std::size_t kIoBufferBytes = std::size_t{1} << 20;

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
// Closes the file on every path that leaves early (a fatal error); the
// normal path closes it through Close() and checks the result.
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens name with a large stdio buffer; null when it cannot be opened.
File Open(const std::string& name, const char* mode);
// True when the file was closed without error.
bool Close(File& file);

// Opens name for writing a grid, with a large stdio buffer; null when it
// cannot be opened. A regular file of that name is written over in place
// and cut to its new length by Cut() (`regular` says so): its pages are
// reused, where truncating it first would wait until the disk has taken
// what an earlier run wrote into them. Other files (devices, pipes) are
// written as fopen(name, "w") writes them.
File Create(const std::string& name, bool& regular);
// Writes out what is buffered and cuts the regular file behind it; false
// when either failed.
bool Cut(File& file);

// The name with the directory in front (unless it begins with '/' or '~');
// AddDefaultPath ends the run (17) when the result is longer than 1200
// characters.
std::string PrefixedName(modelobject& object, const std::string& directory, const std::string& fileName);

// The last n characters of text (all of it when shorter).
std::string LastCharacters(const std::string& text, std::size_t n);

// floor(value) == expected, for any value (NaN and huge values never match).
bool FloorEquals(double value, std::int64_t expected);
// floor(a) == floor(b); false unless both lie within the range of a 64-bit
// integer, so that no comparison depends on an undefined conversion.
bool FloorsEqual(double a, double b);

// The first four bytes of a text grid: "ncol" in any case, as other tools
// write the keys in capitals.
bool IsTextGridMark(const char* first4);

// The keys of the six geometry values of a text grid, for messages.
extern const char* const kGeometryKeys[6];
// The index (0..5) of the first geometry value of a header that no grid can
// have: not finite, a count or corner outside the range of a 64-bit integer,
// or a cell size not above 0; -1 when all six are usable.
int UnusableGeometryValue(const double* header);

// The size of an open file in bytes; -1 when it cannot be told.
std::int64_t FileBytes(std::FILE* file);

// The value as a float file holds it.
inline double AsFloat(double value) { return static_cast<double>(static_cast<float>(value)); }

}  // namespace gridfile
