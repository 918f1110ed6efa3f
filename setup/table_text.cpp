/*
 * Breaks the text of a parameter-table section into pieces and turns these into numbers. The entry
 * count is read character by character from the file, then lines are joined until an entry holds
 * its closing brace, and the remaining functions search that text for keys and convert what
 * follows them. No state is kept between calls except the position of the file, so the reading
 * calls must follow the order of the section. A bad count or an overlong name throws ModelError;
 * the other functions report a miss through false, npos, an empty text, 0 or a fallback.
 */
#include "table_text.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "diaglog.h"
#include "model_error.h"
#include "texthelpers.h"

namespace table_text {

// At the end of the file `line` keeps its old content, so callers must test the result before
// using it.
bool ReadLine(std::FILE* file, std::string& line) {
    char buffer[kLinePieceLength + 1];
    if (!file || !std::fgets(buffer, sizeof buffer, file)) return false;
    line.assign(buffer);
    return true;
}

int ReadEntryCount(DiagLog& log, std::FILE* file, const std::string& section, const std::string& objectName,
                   int minimum, int* lines) {
    // Read digit by digit, so that a count beyond any integer type is seen
    // as too large instead of wrapping round.
    std::string digits;
    int lineEnds = 0;
    int c = file ? std::fgetc(file) : EOF;
    // Line ends are white space too, so the count may stand several lines below the header; each
    // one skipped is counted for `lines`.
    for (; c != EOF && std::isspace(c); c = std::fgetc(file))
        if (c == '\n') ++lineEnds;
    if (c == '+' || c == '-') {
        digits += static_cast<char>(c);
        c = std::fgetc(file);
    }
    long long count = 0;
    bool anyDigit = false;
    while (c != EOF && std::isdigit(c)) {
        anyDigit = true;
        // Growth stops once the value is past the limit: 99999999 stays at 1000000 here, which is
        // still refused below, while `digits` keeps the full text for the message.
        if (count <= kMaxEntryCount) count = count * 10 + (c - '0');
        digits += static_cast<char>(c);
        c = std::fgetc(file);
    }
    if (!anyDigit) {
        log << "FATAL: error in control file, number of entries in " << section << "; " << objectName
            << "not found![end-entry]";
        throw ModelError(17);
    }
    // Leaves the file at the start of the next line, where the first entry is read. Nothing is
    // skipped when the digits were followed directly by the line end.
    for (; c != EOF && c != '\n'; c = std::fgetc(file)) {
    }
    if (c == '\n') ++lineEnds;
    if (lines) *lines = lineEnds;
    // `digits` cannot be empty here, because a count without a digit has already thrown.
    if (digits[0] == '-') count = -count;
    if (count < minimum) {
        log << "FATAL: error in control file, " << section << ": the number of entries must be at least " << minimum
            << ", not " << digits << "[end-entry]";
        throw ModelError(17);
    }
    if (count > kMaxEntryCount) {
        log << "FATAL: error in control file, " << section << ": the number of entries must be at most "
            << static_cast<long>(kMaxEntryCount) << ", not " << digits << "[end-entry]";
        throw ModelError(17);
    }
    return static_cast<int>(count);
}

// A first line that already holds '}' is the whole entry and nothing more is read. Text behind the
// brace on the same line stays in the entry.
bool GatherEntry(std::FILE* file, const std::string& firstLine, std::string& entry) {
    entry = firstLine;
    std::string line;
    while (entry.find('}') == std::string::npos) {
        if (!ReadLine(file, line)) return false;
        entry += line;
    }
    return true;
}

// For "a = 3; b = 4;" and position 0 the result is " 3", blank included. For "a; b = 4;" it is
// empty, since the ';' comes before the '=' and the value of b must not be taken for a.
std::string ValueTextAt(const std::string& text, std::size_t keyPosition) {
    const std::size_t equals = text.find('=', keyPosition);
    std::size_t end = text.find(';', keyPosition);
    if (end == std::string::npos) end = text.size();
    if (equals == std::string::npos || equals >= end) return std::string();
    return text.substr(equals + 1, end - equals - 1);
}

std::size_t FindLastWholeKey(const std::string& text, const std::string& key) {
    const auto isNamePart = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    std::size_t at = text.rfind(key);
    // In "ksat = 1; ksat_topmodel = 2;" the search for "ksat" first meets position 10, rejects it
    // for the '_' behind it, and goes on to 0. At position 0 it must stop: at - 1 would wrap round
    // to npos and restart the search from the end.
    for (; at != std::string::npos; at = at == 0 ? std::string::npos : text.rfind(key, at - 1)) {
        const std::size_t behind = at + key.size();
        if ((at == 0 || !isNamePart(text[at - 1])) && (behind >= text.size() || !isNamePart(text[behind]))) return at;
    }
    return std::string::npos;
}

bool FindKeyValue(const std::string& text, const std::string& key, std::string& value) {
    const std::size_t position = text.find(key);
    if (position == std::string::npos) return false;
    value = ValueTextAt(text, position);
    return true;
}

double LeadingNumber(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

int LeadingWholeNumber(const std::string& text) {
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // Beyond an int it stays beyond every day and count an int can hold.
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

int CountTokens(const std::string& text, const char* delimiters) {
    std::vector<std::string> tokens;
    return Tokenize(text, delimiters, tokens, false);
}

bool OnlyBlanksFrom(const std::string& text, std::size_t from) {
    for (std::size_t i = from; i < text.size(); ++i)
        if (!std::isspace(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

int LeadingCode(const std::string& entry, int fallback) {
    const char* start = entry.c_str();
    char* end = nullptr;
    const long code = std::strtol(start, &end, 10);
    return end == start ? fallback : static_cast<int>(code);
}

std::string FromOpeningBrace(const std::string& entry) {
    const std::size_t brace = entry.find('{');
    return brace == std::string::npos ? entry : entry.substr(brace);
}

void CheckEntryName(DiagLog& log, const char* table, int code, const std::string& name) {
    if (name.size() <= kMaxEntryNameLength) return;
    log << "FATAL: " << table << " code " << code << ": the name " << name << " is longer than "
        << static_cast<int>(kMaxEntryNameLength) << " characters[end-entry]";
    throw ModelError(17);
}

// The search starts at the brace, so a key text within the entry's name does not count. With
// firstLine 5 and two line ends before the key the result is 7.
int KeyLine(const std::string& entry, int firstLine, const char* key) {
    const std::size_t brace = entry.find('{');
    if (brace == std::string::npos) return firstLine;
    const std::size_t at = entry.find(key, brace);
    if (at == std::string::npos) return firstLine;
    return firstLine + static_cast<int>(std::count(entry.begin(), entry.begin() + static_cast<long>(at), '\n'));
}

}  // namespace table_text
