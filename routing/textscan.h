// Small readers for the joined text of a routing description.
#pragma once

#include <cstddef>
#include <string>

// Moves `position` behind the next `word`; false (position at the end) when there is none.
bool MoveBehind(const std::string& text, std::size_t& position, const char* word);

// Item keywords ("TG", "OL", "SUMTRIB", "ZL", "AL", "SP") count as whole
// words only: not inside a longer word or a file name ("TOTAL.txt" holds
// no AL, "TGflow.txt" no TG, "SP1.txt" no SP). The character in front of a
// keyword is no name character (letter, digit, '_', '.', '-', '/', '\',
// '~'), and behind it, after blanks and the digits of its code, stands none
// either.
bool IsKeywordAt(const std::string& text, std::size_t at, const char* keyword);
// Position of the next keyword from `from` on; npos when there is none.
std::size_t FindKeyword(const std::string& text, std::size_t from, const char* keyword);
// Number of keywords in the text.
int CountKeyword(const std::string& text, const char* keyword);
// Moves `position` behind the next keyword; false (position at the end) when there is none.
bool MoveBehindKeyword(const std::string& text, std::size_t& position, const char* keyword);

// A whole number at `position` (white space skipped) as strtol reads it,
// held to the range of an int (a number beyond it is no valid code or
// count anyway); `ok` false and position unchanged when there is none.
int ReadInt(const std::string& text, std::size_t& position, bool& ok);

// The code written right after the next item keyword `tag` (e.g. "AL 3" gives 3); 0 and position at the end
// when there is no such keyword, 0 and position behind the keyword when no digits follow it.
int ReadItemCode(const std::string& text, std::size_t& position, const char* tag);
