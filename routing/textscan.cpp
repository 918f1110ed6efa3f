/*
 * Finds words and item keywords in a text and reads the whole numbers behind them. The moving
 * functions share a position owned by the caller: a hit puts it behind the word, a miss at the end
 * of the text, so later searches from there miss as well. The keyword functions all rest on
 * IsKeywordAt, which sorts out hits inside longer words.
 */
#include "textscan.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

bool IsNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("_.-/\\~", c) != nullptr;
}

}  // namespace

bool MoveBehind(const std::string& text, std::size_t& position, const char* word) {
    const std::size_t at = text.find(word, position);
    if (at == std::string::npos) {
        position = text.size();
        return false;
    }
    position = at + std::strlen(word);
    return true;
}

// `at` must not lie beyond the end of the text, or compare throws.
bool IsKeywordAt(const std::string& text, std::size_t at, const char* keyword) {
    const std::size_t length = std::strlen(keyword);
    if (text.compare(at, length, keyword) != 0) return false;
    if (at > 0 && IsNameCharacter(text[at - 1])) return false;
    // The code may follow with or without blanks: "AL3" and "AL 3" both count, "AL 3b" does not,
    // as a name character follows the digits.
    std::size_t behind = at + length;
    while (behind < text.size() && (text[behind] == ' ' || text[behind] == '\t')) ++behind;
    while (behind < text.size() && std::isdigit(static_cast<unsigned char>(text[behind]))) ++behind;
    return behind >= text.size() || !IsNameCharacter(text[behind]);
}

std::size_t FindKeyword(const std::string& text, std::size_t from, const char* keyword) {
    for (std::size_t at = text.find(keyword, from); at != std::string::npos; at = text.find(keyword, at + 1))
        if (IsKeywordAt(text, at, keyword)) return at;
    return std::string::npos;
}

int CountKeyword(const std::string& text, const char* keyword) {
    int count = 0;
    for (std::size_t at = FindKeyword(text, 0, keyword); at != std::string::npos;
         at = FindKeyword(text, at + 1, keyword))
        ++count;
    return count;
}

bool MoveBehindKeyword(const std::string& text, std::size_t& position, const char* keyword) {
    const std::size_t at = FindKeyword(text, position, keyword);
    if (at == std::string::npos) {
        position = text.size();
        return false;
    }
    position = at + std::strlen(keyword);
    return true;
}

int ReadInt(const std::string& text, std::size_t& position, bool& ok) {
    const char* begin = text.c_str() + position;
    char* end = nullptr;
    const long value = std::strtol(begin, &end, 10);
    ok = end != begin;
    // Without a number strtol leaves `end` at `begin`, so the position stays.
    position += static_cast<std::size_t>(end - begin);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

int ReadItemCode(const std::string& text, std::size_t& position, const char* tag) {
    if (!MoveBehindKeyword(text, position, tag)) return 0;
    bool ok = false;
    return ReadInt(text, position, ok);
}
