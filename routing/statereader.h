// Reading the routing block of a state file: whitespace-separated numbers
// with the rest of a line skipped where the block has a label behind its
// values. The end of the file inside the block, or a value that is no
// finite number (or, for a storage, below 0), ends the run with code 71.
#pragma once

#include <cstddef>
#include <string>

class DiagLog;

class StateReader {
public:
    // text: the file from the line behind the section line on.
    StateReader(DiagLog& log, std::string text, std::string path);

    int Integer();
    // A finite value within +-1e15; Storage also at least 0.
    double Real();
    double Storage();
    // Everything up to and including the next line end.
    void SkipLine();
    // Lines checked or skipped line by line so far (the block's first is 1).
    int position = 0;
    const std::string& Path() const { return path; }
    const std::string& Text() const { return text; }
    // Where the next line that is not empty begins.
    std::size_t NextLineStart();

private:
    [[noreturn]] void Fail(const char* what);
    void SkipBlanks();

    DiagLog& log;
    std::string text;
    std::string path;
    std::size_t at = 0;
};
