// The start banner and the usage text that the entry point logs.
#pragma once

#include <string>

class DiagLog;

// Logs the separator, product, platform, version line and program header,
// each as an entry of its own.
void LogStartBanner(DiagLog& log);

// The version line as logged after "Version: " (every '$' removed).
std::string VersionLine();

// "-diaglevel:" word to level: FATAL 0 ... INFO 3, anything else 4.
int DiagLevelFromWord(std::string word);

// Upper-cases the ASCII letters a to z in place and returns a copy.
std::string ToUpper(std::string& text);
