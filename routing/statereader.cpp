/*
 * Walks once through the text of the routing block with a single cursor, `at`. The number readers
 * skip blanks, convert at the cursor and move it behind the number; a failed check logs the place
 * and throws, so a caller never gets a bad value back.
 */
#include "statereader.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "diaglog.h"
#include "model_error.h"
#include "statefile.h"

StateReader::StateReader(DiagLog& l, std::string content, std::string name)
    : log(l), text(std::move(content)), path(std::move(name)) {}

void StateReader::SkipBlanks() {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
}

void StateReader::Fail(const char* what) {
    log << "FATAL: " << (at >= text.size() ? "unexpected end of " : "error reading ") << what
        << " in the routing block of " << path << " (position " << position << ")[end-entry]";
    throw ModelError(71);
}

int StateReader::Integer() {
    SkipBlanks();
    const char* begin = text.c_str() + at;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    // errno catches numbers beyond a long, the two comparisons those beyond an int where long is
    // wider.
    if (end == begin || errno != 0 || value > 2147483647L || value < -2147483647L - 1) Fail("an integer");
    at += static_cast<std::size_t>(end - begin);
    return static_cast<int>(value);
}

double StateReader::Real() {
    SkipBlanks();
    const char* begin = text.c_str() + at;
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    if (end == begin) Fail("a value");
    // nan, inf or 1e308 would carry on as a number into the results
    if (!std::isfinite(value) || std::fabs(value) > statefile::kLargest) Fail("a finite value");
    at += static_cast<std::size_t>(end - begin);
    return value;
}

double StateReader::Storage() {
    const std::size_t begin = at;
    const double value = Real();
    if (value < 0) {
        // Back to the number itself: with the cursor behind a bad value at the very end, Fail
        // would report an unexpected end of the file.
        at = begin;
        SkipBlanks();
        Fail("a storage of at least 0");
    }
    return value;
}

void StateReader::SkipLine() {
    // A last line without a line end moves the cursor to the end of the text.
    const std::size_t end = text.find('\n', at);
    at = end == std::string::npos ? text.size() : end + 1;
}

std::size_t StateReader::NextLineStart() {
    SkipBlanks();
    return at;
}
