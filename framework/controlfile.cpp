/*
 * Reads a text file by token, line or number through one stream that Open sets and Close clears. A
 * number takes three steps: ReadTokenAt fetches the whole token and its offset, the C parser tells
 * how many characters form the number, and ResumeAt moves the file behind them. The rest of the
 * token, ",59" of "36,59", is thus what the next read meets. NoteNumber keeps the token and that
 * length for later questions about glued text.
 */
#include "controlfile.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

bool IsBlank(int c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Characters of the numeric prefix of token, 0 when it holds no number or
// the number does not fit.
std::size_t ParseLong(const std::string& token, int base, long& value) {
    char* end = nullptr;
    // strtol leaves errno alone on success, so an old ERANGE would make a good number look too
    // large.
    errno = 0;
    value = std::strtol(token.c_str(), &end, base);
    if (errno == ERANGE) return 0;
    return static_cast<std::size_t>(end - token.c_str());
}

}  // namespace

bool ControlFileStream::Open(const std::string& name) {
    Close();
    file_ = std::fopen(name.c_str(), "r");
    return file_ != nullptr;
}

bool ControlFileStream::Close() {
    if (!file_) return true;
    const bool ok = std::fclose(file_) == 0;
    // fclose ends the stream even when it fails, so the pointer is dropped either way and a second
    // Close does nothing.
    file_ = nullptr;
    return ok;
}

void ControlFileStream::Rewind() {
    if (file_) std::rewind(file_);
}

// feof turns true only after a read has met the end, so this can still be false behind the last
// token.
bool ControlFileStream::AtEnd() const { return !file_ || std::feof(file_) != 0; }

bool ControlFileStream::ReadTokenAt(std::string& token, long long& start) {
    if (!file_) return false;
    int c = std::fgetc(file_);
    while (c != EOF && IsBlank(c)) c = std::fgetc(file_);
    if (c == EOF) return false;
    start = static_cast<long long>(ftello(file_)) - 1;
    token.clear();
    while (c != EOF && !IsBlank(c)) {
        token += static_cast<char>(c);
        c = std::fgetc(file_);
    }
    // The delimiter stays in the file, as a scan of "%s" leaves it: a line
    // end behind the token still ends the token's line.
    if (c != EOF) std::ungetc(c, file_);
    return true;
}

void ControlFileStream::NoteNumber(const std::string& token, std::size_t used) {
    lastToken_ = token;
    lastUsed_ = used;
}

void ControlFileStream::ResumeAt(long long start, std::size_t used) {
    // The seek also discards a character put back by ungetc and clears the end-of-file flag. With
    // used 0 the file returns to the token's first character.
    fseeko(file_, static_cast<off_t>(start + static_cast<long long>(used)), SEEK_SET);
}

bool ControlFileStream::ReadToken(std::string& token) {
    long long start = 0;
    std::string text;
    if (!ReadTokenAt(text, start)) return false;
    token = std::move(text);
    return true;
}

void ControlFileStream::DropRestOfLine() {
    if (!file_) return;
    int c = std::fgetc(file_);
    while (c != EOF && c != '\n') c = std::fgetc(file_);
}

bool ControlFileStream::ReadLine(std::string& line) {
    line.clear();
    if (!file_) return false;
    int c = std::fgetc(file_);
    // An empty line gives true with an empty text; false means that no character was left.
    if (c == EOF) return false;
    while (c != EOF && c != '\n') {
        line += static_cast<char>(c);
        c = std::fgetc(file_);
    }
    return true;
}

bool ControlFileStream::ReadInteger(long& value, int base) {
    std::string token;
    long long start = 0;
    if (!ReadTokenAt(token, start)) return false;
    long v = 0;
    const std::size_t used = ParseLong(token, base, v);
    ResumeAt(start, used);
    NoteNumber(token, used);
    if (used == 0) return false;
    value = v;
    return true;
}

bool ControlFileStream::ReadInteger(int& value, int base) {
    std::string token;
    long long start = 0;
    if (!ReadTokenAt(token, start)) return false;
    long v = 0;
    std::size_t used = ParseLong(token, base, v);
    // With a 64-bit long, 3000000000 parses but fits no int: it counts as no number and value
    // stays as it was.
    if (v < INT_MIN || v > INT_MAX) used = 0;
    ResumeAt(start, used);
    NoteNumber(token, used);
    if (used == 0) return false;
    value = static_cast<int>(v);
    return true;
}

bool ControlFileStream::ReadDouble(double& value) {
    std::string token;
    long long start = 0;
    if (!ReadTokenAt(token, start)) return false;
    char* end = nullptr;
    const double v = std::strtod(token.c_str(), &end);
    std::size_t used = static_cast<std::size_t>(end - token.c_str());
    // "nan", "inf" and a number beyond the range of a double are no value
    // any setting can have.
    if (!std::isfinite(v)) used = 0;
    ResumeAt(start, used);
    NoteNumber(token, used);
    if (used == 0) return false;
    value = v;
    return true;
}
