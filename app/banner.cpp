/*
 * Supplies the texts of the start banner and the word helpers behind the command line's level
 * option. Each log entry closes with the marker [end-entry], and one entry may be put together
 * from several writes before it.
 */
#include "banner.h"

#include "diaglog.h"

namespace {
// '$' marks stand around keywords of the version line; they are never shown.
constexpr const char* kRawVersion = "$Korva 0.1.0$, last change 2026-12-18, built " __DATE__ " " __TIME__;
}  // namespace

std::string ToUpper(std::string& text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// word is the function's own copy, so upper-casing it in place leaves the caller's text alone. The
// position in the table is the level: "warning" gives 2.
int DiagLevelFromWord(std::string word) {
    static const char* const kWords[] = {"FATAL", "ERROR", "WARNING", "INFO"};
    const std::string upper = ToUpper(word);
    for (int level = 0; level < 4; ++level)
        if (upper == kWords[level]) return level;
    // DEBUG has no place in the table and lands here, as do an empty and a misspelt word.
    return kDiagDebug;
}

std::string VersionLine() {
    std::string line;
    for (const char* p = kRawVersion; *p; ++p)
        if (*p != '$') line += *p;
    return line;
}

void LogStartBanner(DiagLog& log) {
    log << std::string(76, '-').c_str() << "[end-entry]";
    log << "Korva (OpenMP)[end-entry]";
    log << "64-bit Version on Linux [end-entry]";
    log << "Version: " << VersionLine() << "[end-entry]";
    log << "Korva - spatially distributed hydrological model of river catchments\n"
           "water balance of land surface, snow, glaciers and soil on a regular grid\n"
           "with discharge routing through channels, reservoirs and abstractions\n"
           "one model run for each control file named on the command line\n"
           "messages go to the console and to the diagnostics XML file\n"
           "\n"
           "see README.md for the command line and the exit codes\n"
        << std::string(75, '-') << "[end-entry]";
}
