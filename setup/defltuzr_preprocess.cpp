/*
 * Turns a control file into its processed copy in two passes over one stream. The first pass
 * collects the "$set" definitions into two parallel vectors, names and values, where equal indexes
 * belong together; the second substitutes symbols line by line and writes what remains. Because
 * the definitions are complete before the second pass, an ordinary line may use a symbol defined
 * further down, whereas a value is resolved at its definition from the symbols above it. A copy
 * written under a pending name gets its final name only through PlaceCopy.
 */
#include "defltuzr_preprocess.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "diaglog.h"
#include "model_error.h"

namespace {

using namespace preprocess;

constexpr const char* kWhiteSpace = " \t\n\r\v\f";

// Where a '#' after the first character cuts a text: a line keeps one line
// end, a symbol's value simply ends there.
enum class CommentCut { kLineEnd, kEndOfValue };

// Must not return: ReplaceSymbols indexes the values right after its test for an unknown name.
[[noreturn]] void SymbolError(DiagLog& log, const char* what, const std::string& subject, int lineNumber,
                              const std::string& text) {
    log << "FATAL: \n-----------------------------------------------------------"
        << "\npossible error in control file!\n"
        << what << subject << " at line " << lineNumber << ":\n"
        << text << "\n\n-----------------------------------------------------------\n[end-entry]";
    throw ModelError(kCodeSymbolError);
}

[[noreturn]] void LimitError(DiagLog& log, const char* what, std::size_t limit, int lineNumber,
                             const std::string& text) {
    log << "FATAL: " << what << " longer than " << static_cast<unsigned long>(limit) << " characters at line "
        << lineNumber << " of the control file: " << text << "[end-entry]";
    throw ModelError(kCodeSymbolError);
}

void CutComment(std::string& text, CommentCut cut) {
    if (!text.empty() && text[0] == '#') {
        // The line end goes too, and WriteCopy skips an empty text. A blank line still holds its
        // line end and is therefore kept.
        text.clear();
        return;
    }
    const std::size_t hash = text.find('#');
    if (hash == std::string::npos) return;
    text.erase(hash);
    if (cut == CommentCut::kLineEnd) text += '\n';
}

void ReplaceSymbols(DiagLog& log, std::string& text, int lineNumber, const std::vector<std::string>& names,
                    const std::vector<std::string>& values) {
    if (text.find('$') == std::string::npos) return;
    const std::string written = text;  // shown when a symbol refers to itself
    int substitutions = 0;
    // The search restarts at the front, so a '$' brought in by a value is replaced as well.
    for (std::size_t at = text.find('$'); at != std::string::npos; at = text.find('$')) {
        std::size_t end = text.find_first_of(kWhiteSpace, at);
        if (end == std::string::npos) end = text.size();
        std::string name = text.substr(at, end - at);
        // npos is the largest size, so min picks the mark that comes first. With $dir defined as
        // out, "run$dir//x;" yields the word "$dir//x;", cut at 4 to "$dir"; the text becomes
        // "runout//x;" and, once the joiner is gone, "runoutx;".
        const std::size_t cut = std::min(name.find("//"), name.find(';'));
        if (cut != std::string::npos) name.erase(cut);

        // A repeated name is stored twice, but this search stops at its first entry.
        std::size_t symbol = 0;
        while (symbol < names.size() && names[symbol] != name) ++symbol;
        if (symbol == names.size()) SymbolError(log, "undefined symbol", "", lineNumber, text);
        // "$set $a = $a" would replace $a by itself for ever; the 1201st substitution ends it.
        if (++substitutions > kMaxSubstitutions)
            SymbolError(log, "symbol ", name + " refers to itself", lineNumber, written);
        text.replace(at, name.size(), values[symbol]);
    }
}

// Pairs go from left to right, so an odd run of slashes leaves one: "a///b" becomes "a/b",
// "a////b" becomes "ab".
void RemoveJoiners(std::string& text) {
    // Text before the first "//" holds none, so a new one can begin at most
    // one character before the one removed.
    for (std::size_t at = text.find("//"); at != std::string::npos; at = text.find("//", at ? at - 1 : 0))
        text.erase(at, 2);
}

void ProcessText(DiagLog& log, std::string& text, int lineNumber, const std::vector<std::string>& names,
                 const std::vector<std::string>& values, CommentCut cut) {
    // The order matters: a symbol inside a comment must not be looked up, and "//" must still
    // stand while names are read, since "$a//b" without it would be the name "$ab".
    CutComment(text, cut);
    // Without this return "$set" itself would be looked up and reported as an undefined symbol.
    if (text.find("$set") != std::string::npos) return;
    ReplaceSymbols(log, text, lineNumber, names, values);
    RemoveJoiners(text);
}

// Numbers and infinite or undefined values are often repeated on purpose.
bool MayRepeat(const std::string& value) {
    for (const char* word : {"inf", "nan", "INF", "NAN", "Inf", "Nan"})
        if (value.find(word) != std::string::npos) return true;
    char* end = nullptr;
    // strtod stops at the first character that is not part of a number: "12.5" is read to its end
    // and may repeat, "12.5m" stops at the 'm' and may not. An empty value also counts as read to
    // its end.
    std::strtod(value.c_str(), &end);
    return *end == '\0';
}

void WarnOfRepeatedValue(DiagLog& log, const std::vector<std::string>& names, const std::vector<std::string>& values) {
    const std::string& value = values.back();
    if (MayRepeat(value)) return;
    // The bound leaves out the last entry, which is the new symbol itself.
    for (std::size_t earlier = 0; earlier + 1 < values.size(); ++earlier) {
        if (values[earlier] != value) continue;
        log << "INFO: \n------------------------ WARNING --------------------------"
            << "\npossible error in control file!\n"
            << "content of symbol " << names[earlier] << " is the same as symbol " << names.back()
            << ", \n (which is: " << value << ").\n"
            << "this may lead to collusions!"
            << "\n-----------------------------------------------------------\n[end-entry]";
    }
}

// One line of the control file with its line end, if it has one; false
// behind the last line.
bool ReadLine(std::istream& in, std::string& text) {
    if (!std::getline(in, text)) return false;
    // getline drops the line end it finds and sets eof only when the text ran out before one, so a
    // last line without a line end stays without.
    if (!in.eof()) text += '\n';
    return true;
}

void CheckLine(DiagLog& log, const std::string& text, int lineNumber, const char* what) {
    if (text.size() > kMaxLine) LimitError(log, what, kMaxLine, lineNumber, text);
}

void DefineSymbol(DiagLog& log, const std::string& line, int lineNumber, std::vector<std::string>& names,
                  std::vector<std::string>& values) {
    // "$set", name, separator, value; missing words stay empty.
    std::istringstream words(line);
    // Words part at white space only: "$set $a = 5" gives the name "$a" and the value "5", while
    // "$a=5" would be taken whole as the name.
    std::string word[4];
    for (std::string& w : word)
        if (!(words >> w)) break;
    if (word[1].size() > kMaxSymbolText) LimitError(log, "name of a symbol", kMaxSymbolText, lineNumber, word[1]);
    if (names.size() == kMaxSymbols) {
        log << "FATAL: more than " << static_cast<unsigned long>(kMaxSymbols)
            << " symbols in the control file, at line " << lineNumber << "[end-entry]";
        throw ModelError(kCodeSymbolError);
    }
    // The symbol is entered before its value is processed, so that a value naming its own symbol
    // is reported as referring to itself and not as undefined.
    names.push_back(word[1]);
    values.push_back(word[3]);
    // Work goes on in a copy, because the lookups read the unprocessed text in values meanwhile.
    std::string value = word[3];
    ProcessText(log, value, lineNumber, names, values, CommentCut::kEndOfValue);
    if (value.size() > kMaxSymbolText)
        LimitError(log, "value of a symbol", kMaxSymbolText, lineNumber, word[1] + " = " + value);
    values.back() = value;
    WarnOfRepeatedValue(log, names, values);
}

// A read error ends getline like the end of the file does.
void CheckRead(DiagLog& log, const std::istream& in, const std::string& name) {
    if (!in.bad()) return;
    log << "FATAL: error reading " << name << "[end-entry]";
    throw ModelError(kCodeFileError);
}

[[noreturn]] void CloseError(DiagLog& log, const std::string& name) {
    log << "FATAL: error closing " << name << "[end-entry]";
    throw ModelError(kCodeCloseError);
}

// Writes the copy under `fileName`; the messages name the copy.
void WriteCopy(DiagLog& log, const std::string& controlFile, const std::string& fileName, const std::string& copyName) {
    std::ifstream in(controlFile);
    if (!in.is_open()) {
        log << "FATAL: error opening " << controlFile << "[end-entry]";
        throw ModelError(kCodeFileError);
    }

    std::vector<std::string> names;
    std::vector<std::string> values;
    std::string line;
    for (int lineNumber = 1; ReadLine(in, line); ++lineNumber) {
        CheckLine(log, line, lineNumber, "line");
        // front() needs a character: ReadLine returns true only with a line end or some text in
        // the line.
        if (line.front() == '#') continue;
        if (line.find("$set") != std::string::npos) DefineSymbol(log, line, lineNumber, names, values);
    }
    CheckRead(log, in, controlFile);

    // The first pass ended with failbit set, and seekg fails while it stands.
    in.clear();
    if (!in.seekg(0)) {
        log << "FATAL: error rewinding " << controlFile << "[end-entry]";
        throw ModelError(kCodeFileError);
    }
    // Opening truncates the file, so it waits until all definitions have been accepted.
    std::ofstream out(fileName, std::ios::out | std::ios::trunc);
    if (!out.is_open()) {
        log << "FATAL: error opening " << copyName << "[end-entry]";
        throw ModelError(kCodeFileError);
    }

    for (int lineNumber = 1; ReadLine(in, line); ++lineNumber) {
        SubstituteSymbols(log, line, lineNumber, names, values);
        CheckLine(log, line, lineNumber, "processed line");
        // After substitution only a line holding "$set" can still begin with '$'; such definitions
        // stay out of the copy.
        if (!line.empty() && line.front() != '$') out << line;
    }
    CheckRead(log, in, controlFile);

    in.clear();  // the end of the file was reached
    in.close();
    // Had the state not been cleared, the failbit of the last ReadLine would look like a failed
    // close.
    if (in.fail()) CloseError(log, controlFile);
    out.close();  // also fails when a line could not be written
    if (!out) CloseError(log, copyName);
}

}  // namespace

std::string& SubstituteSymbols(DiagLog& log, std::string& text, int lineNumber, const std::vector<std::string>& names,
                               const std::vector<std::string>& values) {
    ProcessText(log, text, lineNumber, names, values, CommentCut::kLineEnd);
    return text;
}

std::string CompileSymbols(DiagLog& log, const std::string& controlFile, int processNumber,
                           const std::string& pendingSuffix) {
    log << "compiling symbols in control file " << controlFile << "[end-entry]";
    // Control file "run.ctl" and process 0 give "run.ctl_0.$$$".
    const std::string copyName = controlFile + "_" + std::to_string(processNumber) + ".$$$";
    if (copyName.size() > kMaxPath) {
        log << "FATAL: name of the control-file copy longer than " << static_cast<unsigned long>(kMaxPath)
            << " characters: " << copyName << "[end-entry]";
        throw ModelError(kCodeSymbolError);
    }
    if (pendingSuffix.empty()) {
        WriteCopy(log, controlFile, copyName, copyName);
        return copyName;
    }
    const std::string pendingName = copyName + pendingSuffix;
    try {
        WriteCopy(log, controlFile, pendingName, copyName);
    } catch (...) {
        // Unwinding has already closed the output stream of WriteCopy, so the file is no longer
        // open here.
        std::remove(pendingName.c_str());
        throw;
    }
    return copyName;
}

std::string PendingCopySuffix() { return "." + std::to_string(static_cast<long>(getpid())); }

void PlaceCopy(DiagLog& log, const std::string& pendingName, const std::string& copyName) {
    // Both names lie in one directory, hence on one file system, where rename replaces an existing
    // file in a single step.
    if (std::rename(pendingName.c_str(), copyName.c_str()) == 0) return;
    // The reason is fetched first because remove may overwrite errno.
    const std::string reason = std::strerror(errno);
    std::remove(pendingName.c_str());
    log << "FATAL: error writing " << copyName << " (" << reason << ")[end-entry]";
    throw ModelError(kCodeFileError);
}
