// The one log of the process: every entry is echoed on the console and, up to
// the chosen level, written as a <line> element of the diagnostics XML file.
//
// An entry is a chain of insertions closed by a text that holds "[end-entry]":
//     log << "ERROR: grid " << name << " missing[end-entry]";
// Only a text (const char*) may carry the level prefix or the end marker;
// std::string insertions are parts inside an entry (file names, keys) and never
// begin or end one.
#pragma once

#include <cstdint>
#include <fstream>
#include <iomanip>
#include <iosfwd>
#include <string>

class DiagLog {
public:
    static constexpr const char* kDefaultFileName = "Korva_Diag.xml";
    static constexpr int kCodeCannotOpen = 320;

    // Opens `file` (empty: the default name); falls back to the default name
    // when it cannot be opened, and throws 320 when neither can be. A file
    // that another running process holds as its log is left as it is: the
    // entries then reach the console only.
    DiagLog(const std::string& file, int level);
    DiagLog(std::ostream& console, const std::string& file, int level);
    DiagLog();
    ~DiagLog();

    DiagLog(const DiagLog&) = delete;
    DiagLog& operator=(const DiagLog&) = delete;

    DiagLog& operator<<(const char* text);
    DiagLog& operator<<(const std::string& s) { return InsertString(s); }
    DiagLog& operator<<(int v) { return InsertInt(v); }
    DiagLog& operator<<(long v) { return InsertLong(v); }
    DiagLog& operator<<(long long v) { return InsertLong(static_cast<long>(v)); }
    DiagLog& operator<<(unsigned int v) { return InsertUnsigned(v); }
    DiagLog& operator<<(unsigned long v) { return InsertUnsignedLong(v); }
    DiagLog& operator<<(unsigned long long v) { return InsertUnsignedLong(static_cast<unsigned long>(v)); }
    DiagLog& operator<<(double v) { return InsertDouble(v); }
    DiagLog& operator<<(float v) { return InsertFloat(v); }
    DiagLog& operator<<(char c) { return InsertChar(c); }
    DiagLog& operator<<(void* p) { return InsertPointer(p); }
    DiagLog& operator<<(const void* p) { return InsertConstPointer(p); }
    DiagLog& operator<<(decltype(std::setw(0)) w) { return InsertSetw(w); }
    DiagLog& operator<<(DiagLog& (*f)(DiagLog&)) { return InsertManipulator(f); }
    DiagLog& operator<<(void (*f)(DiagLog&)) { return InsertAction(f); }

    DiagLog& InsertString(const std::string& s);
    DiagLog& InsertInt(int v);
    DiagLog& InsertLong(long v);
    DiagLog& InsertUnsigned(unsigned int v);
    DiagLog& InsertUnsignedLong(unsigned long v);
    DiagLog& InsertDouble(double v);
    DiagLog& InsertFloat(float v);
    DiagLog& InsertChar(char c);
    DiagLog& InsertPointer(void* p);
    DiagLog& InsertConstPointer(const void* p);
    DiagLog& InsertSetw(decltype(std::setw(0)) w);
    DiagLog& InsertManipulator(DiagLog& (*f)(DiagLog&)) { return f(*this); }
    DiagLog& InsertAction(void (*f)(DiagLog&)) {
        f(*this);
        return *this;
    }
    DiagLog& InsertAction2(void (*f)(const DiagLog&)) {
        f(*this);
        return *this;
    }
    static DiagLog& ReturnArgument(DiagLog& log) { return log; }

    const std::string& FileName() const { return fileName_; }
    int ChosenLevel() const { return chosenLevel_; }

    // The file form of a text, as written into the description attribute:
    // markup characters escaped, a newline as ';', runs of dashes cut to two,
    // a carriage return as "&#13;", other bytes below 0x20 as "\xNN", and
    // every byte that is not part of valid UTF-8 as U+FFFD, so that the file
    // stays well-formed whatever a message echoes. Public so that the rules
    // can be tested on their own.
    static std::string EscapeText(const std::string& text);

    // True when the file is the log of another running process.
    bool FileInUse() const { return inUse_; }

private:
    enum class Claim { kTaken, kInUse, kCannotOpen };
    // Locks the file (flock) for as long as the log lasts, without
    // truncating it.
    Claim ClaimFile(const std::string& name);
    bool OpenClaimed(const std::string& name);
    void ReleaseClaim();
    void Open(const std::string& file, bool fallBack);
    std::string FormatEntryText(const char* text);
    void BeginEntryIfNeeded();
    void WriteElementHead();
    bool FileOk() const { return file_.good(); }
    // Warns on the console, once, when a write of the file has failed.
    void CheckFile();
    template <class T>
    DiagLog& InsertPlain(const T& v);

    int processNumber_ = 0;
    std::ofstream file_;
    std::ostream* console_;
    bool atLineStart_ = true;
    bool notForFile_ = false;
    int entryLevel_ = 0;
    std::string pending_;
    std::string fileName_;
    int chosenLevel_ = 4;
    bool writeFailureReported_ = false;
    bool inUse_ = false;
    int claim_ = -1;  // the descriptor that holds the file's lock
};

// Level words of the command line and their values.
enum DiagLevel { kDiagFatal = 0, kDiagError = 1, kDiagWarning = 2, kDiagInfo = 3, kDiagDebug = 4 };
