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

// The name with the directory in front (unless it begins with '/' or '~');
// AddDefaultPath ends the run (17) when the result is longer than 1200
// characters.
std::string PrefixedName(modelobject& object, const std::string& directory, const std::string& fileName);

// The last n characters of text (all of it when shorter).
std::string LastCharacters(const std::string& text, std::size_t n);

// floor(value) == expected, for any value (NaN and huge values never match).
bool FloorEquals(double value, std::int64_t expected);

}  // namespace gridfile
