// The key-and-value parsers of the special output's blocks.
#include <cerrno>
#include <cstdlib>

#include "model_error.h"
#include "pointoutput.h"
#include "texthelpers.h"

namespace {

constexpr int kCodeSyntax = 104;
const char* const kListDelimiters = "\t ;,";

// The value text of the key found at keyAt: from behind the next "=" (or
// from the key itself without one) up to the next ";" (or the end).
std::string ValueText(const std::string& text, std::size_t keyAt) {
    const std::size_t equals = text.find('=', keyAt);
    const std::size_t start = equals == std::string::npos ? keyAt : equals + 1;
    const std::size_t semicolon = text.find(';', keyAt);
    const std::size_t end = semicolon == std::string::npos ? text.size() : semicolon;
    // If the next ";" comes before the next "=", as in "ID; x = 3;", end lies before start. The
    // test then gives an empty value; the unsigned difference would otherwise wrap to a huge
    // length.
    return end > start ? text.substr(start, end - start) : std::string();
}

// Appends to values without clearing it, so the returned length also counts elements the caller
// already had there.
template <typename T, typename Convert>
int ParseList(const std::string& text, const std::string& key, std::vector<T>& values, Convert convert) {
    const std::size_t at = text.rfind(key);
    if (at == std::string::npos) return static_cast<int>(values.size());
    std::vector<std::string> tokens;
    Tokenize(ValueText(text, at), kListDelimiters, tokens, false);
    for (const std::string& token : tokens) values.push_back(convert(token));
    return static_cast<int>(values.size());
}

}  // namespace

void ParseKeyValueInt(const std::string& text, const std::string& key, int& value) {
    const std::size_t at = text.find(key);
    if (at == std::string::npos) throw ModelError(kCodeSyntax);
    const std::string v = ValueText(text, at);
    char* end = nullptr;
    // strtol reports overflow through errno but does not reset it on success; a stale ERANGE would
    // reject a good number.
    errno = 0;
    const long n = std::strtol(v.c_str(), &end, 10);
    // end == v.c_str() means no number was found. Text behind the digits is ignored, so " 3 files"
    // gives 3. The explicit bounds matter where long is wider than int.
    if (end == v.c_str() || errno == ERANGE || n < -2147483647L - 1 || n > 2147483647L) throw ModelError(kCodeSyntax);
    value = static_cast<int>(n);
}

void ParseKeyValueString(const std::string& text, const std::string& key, std::string& value) {
    const std::size_t at = text.find(key);
    if (at == std::string::npos) throw ModelError(kCodeSyntax);
    const std::string v = ValueText(text, at);
    const char* blanks = " \t\r\n\v\f";
    const std::size_t start = v.find_first_not_of(blanks);
    // A key with a blank value gives an empty string; only a missing key throws.
    if (start == std::string::npos) {
        value.clear();
        return;
    }
    const std::size_t end = v.find_first_of(blanks, start);
    value = v.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

int ParseKeyValueDoubleList(const std::string& text, const std::string& key, std::vector<double>& values) {
    return ParseList(text, key, values, [](const std::string& t) { return std::strtod(t.c_str(), nullptr); });
}

int ParseKeyValueIntList(const std::string& text, const std::string& key, std::vector<int>& values) {
    return ParseList(text, key, values, [](const std::string& t) {
        const long n = std::strtol(t.c_str(), nullptr, 10);
        // Out-of-range numbers are clamped to the int limits, not refused as in ParseKeyValueInt,
        // and a token without a number becomes 0.
        return static_cast<int>(n < -2147483647L - 1 ? -2147483647L - 1 : (n > 2147483647L ? 2147483647L : n));
    });
}

std::string ParseBracedBlock(std::string& text) {
    const std::size_t open = text.find('{');
    if (open == std::string::npos) throw ModelError(kCodeSyntax);
    const std::size_t close = text.find('}', open + 1);
    std::string block;
    // An unclosed block takes all the remaining text and leaves text empty, so a caller looping
    // over it comes to an end.
    if (close == std::string::npos) {
        block = text.substr(open + 1);
        text.clear();
    } else {
        // The length close - open includes the "}": for "a{b}c", open is 1 and close is 3, the
        // block is "b}" and text keeps "c". Braces are not nested here.
        block = text.substr(open + 1, close - open);
        text.erase(0, close + 1);
    }
    return block;
}
