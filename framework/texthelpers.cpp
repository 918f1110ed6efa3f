#include "texthelpers.h"

int FindSubstring(const std::string& text, const std::string& pattern) {
    const std::size_t pos = text.find(pattern);
    return pos == std::string::npos ? 0 : static_cast<int>(pos);
}

std::string& CutString(std::string& text, int start, int length) {
    if (start < 0 || length < 0) return text;
    const std::size_t from = static_cast<std::size_t>(start);
    if (from >= text.size()) {
        text.clear();
        return text;
    }
    text = text.substr(from, static_cast<std::size_t>(length) + 1);
    return text;
}

namespace {

// Position of the quote that closes the quoted part opened at `open`: a quote
// behind a backslash is part of the text unless that backslash is itself
// escaped. npos when the part is not closed.
std::size_t ClosingQuote(const std::string& text, std::size_t open) {
    for (std::size_t q = open + 1; q < text.size(); ++q) {
        if (text[q] != '"') continue;
        const bool escaped = text[q - 1] == '\\' && !(q >= 2 && text[q - 2] == '\\');
        if (!escaped) return q;
    }
    return std::string::npos;
}

}  // namespace

int Tokenize(const std::string& text, const std::string& delimiters, std::vector<std::string>& tokens,
             bool keepEmptyLast) {
    const bool quotesAreText = delimiters.find('"') == std::string::npos;
    std::size_t pos = text.find_first_not_of(delimiters);
    if (pos == std::string::npos) {
        if (!keepEmptyLast) return static_cast<int>(tokens.size());
        pos = text.find_first_of(delimiters);
    }
    while (pos < text.size()) {
        std::size_t end;  // one behind the token
        if (quotesAreText && text[pos] == '"') {
            const std::size_t close = ClosingQuote(text, pos);
            // An unclosed quoted part takes the rest of the text.
            end = close == std::string::npos ? text.size() : close + 1;
        } else {
            end = text.find_first_of(delimiters, pos);
            if (end == std::string::npos) end = text.size();
        }
        tokens.push_back(text.substr(pos, end - pos));
        // The character right behind a token counts as its delimiter.
        pos = end + 1 < text.size() ? text.find_first_not_of(delimiters, end + 1) : std::string::npos;
    }
    if (keepEmptyLast && !text.empty() && delimiters.find(text.back()) != std::string::npos) tokens.emplace_back();
    return static_cast<int>(tokens.size());
}

void AddDirectory(const std::string& directory, std::string& name) {
    if (directory.empty()) return;
    if (!name.empty() && (name[0] == '/' || name[0] == '~')) return;
    name.insert(0, directory);
}
