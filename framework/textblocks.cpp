/*
 * Splits a block of text into lines and turns one line into a fixed count of numbers. FindLines
 * gives offsets into the buffer, from which the caller forms the pointers for ParseLine.
 */
#include "textblocks.h"

#include <cstring>

#include "numbertext.h"

namespace textblocks {

namespace {
inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

std::size_t FindLines(const char* buffer, std::size_t size, bool atEnd, std::int64_t maxLines,
                      std::vector<std::size_t>& starts, std::vector<std::size_t>& ends) {
    starts.clear();
    ends.clear();
    std::size_t pos = 0;
    while (static_cast<std::int64_t>(starts.size()) < maxLines) {
        while (pos < size && IsSpace(buffer[pos])) ++pos;
        if (pos == size) return size;
        const void* lineEnd = std::memchr(buffer + pos, '\n', size - pos);
        // Without its line end the line may be cut off inside a number, so its start is returned
        // for the caller to complete it.
        if (!lineEnd && !atEnd) return pos;
        const std::size_t end = lineEnd ? static_cast<std::size_t>(static_cast<const char*>(lineEnd) - buffer) : size;
        starts.push_back(pos);
        ends.push_back(end);
        // The '\n' itself is left for the next round to skip as white space.
        pos = end;
    }
    return pos;
}

bool ParseLine(const char* first, const char* last, double* out, std::size_t count) {
    const char* p = first;
    for (std::size_t i = 0; i < count; ++i) {
        while (p < last && IsSpace(*p)) ++p;
        const char* used = nullptr;
        if (p == last || !numbertext::ParseNumber(p, last, out[i], used)) return false;
        p = used;
    }
    while (p < last && IsSpace(*p)) ++p;
    return p == last;
}

}  // namespace textblocks
