// Text handling shared by the readers of the parameter tables (land use,
// multilayer land use, soil): lines of the control file, key = value pairs
// inside an entry and the count that opens a table section.
#pragma once

#include <cstdio>
#include <string>

class DiagLog;

namespace table_text {

// Longest piece of a control-file line that one read takes, line end
// included; a longer line is read as several pieces.
constexpr int kLinePieceLength = 1199;

// Longest name of a table entry; the name buffer of a record holds 199
// characters and its terminator.
constexpr std::size_t kMaxEntryNameLength = 199;

// A name over kMaxEntryNameLength ends the run (code 17); `table` names the
// table in the message ("landuse table", "Soil table", ...).
void CheckEntryName(DiagLog& log, const char* table, int code, const std::string& name);

// Reads the next piece of a line (at most kLinePieceLength characters, the
// line end kept when it fits). False at the end of the file.
bool ReadLine(std::FILE* file, std::string& line);

// Largest number of entries of a table section: every entry is a record
// that is allocated before the section is read.
constexpr long long kMaxEntryCount = 100000;

// Reads the number of entries of a table section (a whole number, as "%d"
// reads it) and drops the rest of its line. An unreadable count, or one
// below `minimum` or above kMaxEntryCount, ends the run with code 17;
// `section` is the section header, `objectName` the reader. `lines`, when
// given, receives the number of line ends read (blank lines in front of
// the count and the count's own line).
int ReadEntryCount(DiagLog& log, std::FILE* file, const std::string& section, const std::string& objectName,
                   int minimum, int* lines = nullptr);

// Gathers the text of an entry that begins with `firstLine`: the following
// lines are appended, line ends included, until the text holds a '}'.
// False when the file ends first.
bool GatherEntry(std::FILE* file, const std::string& firstLine, std::string& entry);

inline bool Contains(const std::string& text, const char* pattern) { return text.find(pattern) != std::string::npos; }

// The value text of the key occurrence at `keyPosition`: from the first '='
// after it up to the first ';' after it (to the end of the text when there
// is no ';'); empty when no '=' follows before that ';'.
std::string ValueTextAt(const std::string& text, std::size_t keyPosition);

// Position of the last occurrence of key as a whole key name (not inside a
// longer name such as "ksat" inside "ksat_topmodel"), or npos.
std::size_t FindLastWholeKey(const std::string& text, const std::string& key);

// The value text of the first occurrence of key; false when the key does not
// occur (plain, case-sensitive search).
bool FindKeyValue(const std::string& text, const std::string& key, std::string& value);

// A decimal number from the start of a text, leading blanks skipped; 0 when
// nothing can be read.
double LeadingNumber(const std::string& text);
// A base-10 whole number from the start of a text, leading blanks skipped;
// 0 when nothing can be read.
int LeadingWholeNumber(const std::string& text);

// Number of tokens of text between the delimiter characters (Tokenize,
// without an empty last token).
int CountTokens(const std::string& text, const char* delimiters);

// True when only white space is left in text from position `from` on.
bool OnlyBlanksFrom(const std::string& text, std::size_t from);

// The whole number at the start of an entry (its code), or `fallback` when
// the entry does not start with one.
int LeadingCode(const std::string& entry, int fallback);

// Line of the section on which the entry that starts on line `firstLine`
// gives the key (the first line when it does not give it, as a one-line
// entry).
int KeyLine(const std::string& entry, int firstLine, const char* key);

// The part of an entry from its first '{' on (the whole entry without one).
std::string FromOpeningBrace(const std::string& entry);

}  // namespace table_text
