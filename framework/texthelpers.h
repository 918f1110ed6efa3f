// Small text helpers used by the readers of control-file sections and tables.
#pragma once

#include <string>
#include <vector>

// Position of the first occurrence of pattern in text, 0 when absent. A match
// at position 0 also gives 0: callers put a blank in front when that matters.
int FindSubstring(const std::string& text, const std::string& pattern);

// Cuts text in place to its characters start..start+length (length + 1
// characters); a negative start or length leaves it unchanged.
std::string& CutString(std::string& text, int start, int length);

// Appends the tokens of text to tokens and returns their number. A double
// quote (when it is no delimiter) starts a quoted token that runs through the
// closing quote.
int Tokenize(const std::string& text, const std::string& delimiters, std::vector<std::string>& tokens,
             bool keepEmptyLast);

// Puts directory in front of name unless directory is empty or name begins
// with '/' or '~'; no separator is added.
void AddDirectory(const std::string& directory, std::string& name);
