// Preprocessing of a run's control file, the first work of the set-up object.
//
// The copy "<control file>_<process number>.$$$" is written beside the control
// file: symbols defined by "$set <name> = <value>" are replaced by their values,
// a '#' starts a comment (a line beginning with '#' is dropped), and every "//"
// is removed, which glues a symbol to the text that follows it. Every later
// reader of the run opens the copy, never the file the user named.
#pragma once

#include <string>
#include <vector>

class DiagLog;

namespace preprocess {

constexpr int kCodeFileError = 28;    // control file or copy cannot be opened or rewound
constexpr int kCodeCloseError = 11;   // control file or copy cannot be closed
constexpr int kCodeSymbolError = 17;  // undefined or self-referring symbol, text over its limit

constexpr std::size_t kMaxSymbols = 1999;
constexpr std::size_t kMaxSymbolText = 299;  // a name, and a value after its substitution
constexpr std::size_t kMaxLine = 1199;       // a line with its line end, before and after processing
constexpr std::size_t kMaxPath = 1200;       // the copy's name
// More substitutions than a line can hold '$' signs mean a symbol that
// refers to itself, directly or through others.
constexpr int kMaxSubstitutions = 1200;

}  // namespace preprocess

// Makes the copy of `controlFile` for process `processNumber` and returns its
// name. The copy is written under that name followed by `pendingSuffix`
// (empty: under the name itself); a copy begun under a suffix is removed
// when it fails. Every failure logs a FATAL entry and throws its code.
std::string CompileSymbols(DiagLog& log, const std::string& controlFile, int processNumber,
                           const std::string& pendingSuffix = std::string());

// The suffix of a copy that this process alone writes until the run may put
// it in place: another run of the same control file may still read the copy.
std::string PendingCopySuffix();

// Puts the copy written under `pendingName` in place as `copyName` at once
// (a reader sees the old copy or the new one, never a part); FATAL and
// kCodeFileError when it cannot.
void PlaceCopy(DiagLog& log, const std::string& pendingName, const std::string& copyName);

// Processes one line of the control file (with its line end, if any) in
// place: comment, symbols (first definition of a name wins), joiner. A line
// that holds "$set" only loses its comment. `lineNumber` serves the messages.
std::string& SubstituteSymbols(DiagLog& log, std::string& text, int lineNumber, const std::vector<std::string>& names,
                               const std::vector<std::string>& values);
