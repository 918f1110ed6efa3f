// Line-by-line reading of a text file from a byte position, with the
// position behind every line returned, and the split of a line into fields
// separated by blanks, tabs or a carriage return.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

class LineReader {
public:
    // Reads from the current position of `file`, which is `offset` bytes
    // into it; the file stays the caller's.
    LineReader(std::FILE* file, long long offset);

    // The next line without its line end; false at the end of the file
    // when nothing is left. Lines may be of any length.
    bool Next(std::string& line);
    // Skips the next line, whatever its length; false at the end of the file.
    bool Skip();
    // Byte position behind the last line returned or skipped.
    long long Position() const { return position_; }
    bool ReadFailed() const { return failed_; }

private:
    bool Fill();

    std::FILE* file_;
    std::vector<char> buffer_;
    std::size_t at_ = 0;
    std::size_t length_ = 0;
    long long position_ = 0;
    bool ended_ = false;
    bool failed_ = false;
};

// Splits a line into its fields; the views point into `line`.
void SplitFields(std::string_view line, std::vector<std::string_view>& fields);

// The number at the start of a field, as a scan of "%lf" takes it (a
// leading '+' allowed); false when the field does not begin with one.
bool LeadingDouble(std::string_view field, double& value);
// True when the whole field is a decimal number.
bool WholeDouble(std::string_view field, double& value);
// True when the whole field is an integer that fits 64 bits.
bool WholeInteger(std::string_view field, std::int64_t& value);
