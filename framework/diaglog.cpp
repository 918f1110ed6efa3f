#include "diaglog.h"

#include <cerrno>
#include <cstring>
#include <iostream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model_error.h"
#include "platform.h"

namespace {

constexpr const char* kEndMarker = "[end-entry]";
constexpr std::size_t kEndMarkerLength = 11;

struct Prefix {
    const char* text;
    std::size_t length;
    int level;
};

// Order matters only for the console strip; no prefix is a prefix of another.
constexpr Prefix kPrefixes[] = {
    {"FATAL: ", 7, 0}, {"ERROR: ", 7, 1}, {"WARNING: ", 9, 2}, {"INFO: ", 6, 3}, {"DEBUG: ", 7, 4}, {"SKIP: ", 6, 5},
};

const Prefix* FindPrefix(const char* text) {
    for (const Prefix& p : kPrefixes)
        if (std::strncmp(text, p.text, p.length) == 0) return &p;
    return nullptr;
}

// U+FFFD, written in place of each byte that begins no valid UTF-8 sequence.
constexpr const char* kReplacementCharacter = "\xEF\xBF\xBD";

// The length (2 to 4) of the UTF-8 sequence that begins at text[i] when it
// encodes a character that XML 1.0 allows; 0 otherwise (a stray or cut
// byte, an overlong form, a surrogate, U+FFFE, U+FFFF, above U+10FFFF).
std::size_t Utf8SequenceLength(const std::string& text, std::size_t i) {
    const auto byte = [&](std::size_t k) -> unsigned {
        return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
    };
    const auto continuation = [&](std::size_t k) { return (byte(k) & 0xC0u) == 0x80u; };
    const unsigned lead = byte(0);
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (!continuation(k)) return 0;
    if (lead == 0xEF && byte(1) == 0xBF && (byte(2) == 0xBE || byte(2) == 0xBF)) return 0;
    return length;
}

constexpr const char* kPiNamespace = "http://www.wldelft.nl/fews/PI";
constexpr const char* kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* kPiDiagSchema = "http://fews.wldelft.nl/schemas/version1.0/pi-schemas/pi_diag.xsd";

}  // namespace

DiagLog::DiagLog(const std::string& file, int level) : DiagLog(std::cout, file, level) {}

DiagLog::DiagLog(std::ostream& console, const std::string& file, int level) : console_(&console), chosenLevel_(level) {
    Open(file, true);
}

DiagLog::DiagLog() : console_(&std::cout), chosenLevel_(4) { Open("", false); }

DiagLog::Claim DiagLog::ClaimFile(const std::string& name) {
    const int descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0) return Claim::kCannotOpen;
    struct stat status {};
    // Only a regular file can be another run's log; a device or a pipe is
    // written as it is.
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        return Claim::kTaken;
    }
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        close(descriptor);
        return Claim::kInUse;
    }
    // Held (or, where the file system has no locks, unguarded) until the
    // log closes.
    claim_ = descriptor;
    return Claim::kTaken;
}

bool DiagLog::OpenClaimed(const std::string& name) {
    // A file that another running process writes (a second run started in
    // the same folder) is never opened for writing: truncating it would
    // leave the other run's entries as NUL bytes.
    const Claim claim = ClaimFile(name);
    if (claim == Claim::kInUse) {
        inUse_ = true;
        return true;
    }
    if (claim == Claim::kCannotOpen) return false;
    file_.open(name, std::ios::out | std::ios::trunc);
    if (!file_.is_open()) ReleaseClaim();
    return file_.is_open();
}

void DiagLog::Open(const std::string& file, bool fallBack) {
    fileName_ = file.empty() ? kDefaultFileName : file;
    bool opened = OpenClaimed(fileName_);
    if (!opened && fallBack) {
        *console_ << "(mpi-rank " << std::setw(2) << processNumber_ << ") "
                  << "\n ----- Warning -----\n error opening diagnostics output file " << fileName_ << '\n'
                  << std::flush;
        *console_ << "(mpi-rank " << processNumber_ << ") "
                  << "\nusing default name Korva_Diag.xml in actual working directory\n -------------------\n\n"
                  << '\n'
                  << std::flush;
        fileName_ = kDefaultFileName;
        file_.clear();
        opened = OpenClaimed(fileName_);
    }
    if (inUse_) {
        // Nothing of this run reaches the file; writes into the closed stream
        // fail and are skipped.
        file_.setstate(std::ios::badbit);
        writeFailureReported_ = true;
        *console_ << "WARNING: the diagnostics file " << fileName_
                  << " is written by another run; the entries of this run reach the console only\n"
                  << std::flush;
        return;
    }
    if (!opened) {
        *console_ << "(mpi-rank " << processNumber_ << ") "
                  << "Error opening diagnostics output file " << fileName_ << '\n'
                  << std::flush;
        throw ModelError(kCodeCannotOpen);
    }
    file_ << "<?xml version='1.0' encoding='UTF-8'?>\n"
          << "<Diag version=\"1.2\" xmlns=\"" << kPiNamespace << "\" \n"
          << "xmlns:xsi=\"" << kXsiNamespace << "\" \n"
          << "xsi:schemaLocation=\"" << kPiNamespace << ' ' << kPiDiagSchema << "\">\n"
          << "\t<line level=\"3\" description= \"Korva start at " << platform::LocalTimeStamp() << "\"/>\n";
    file_.flush();
    CheckFile();
}

void DiagLog::CheckFile() {
    if (file_.good() || writeFailureReported_ || !file_.is_open()) return;
    writeFailureReported_ = true;
    *console_ << "WARNING: cannot write to the diagnostics file " << fileName_
              << " (disk full?); later entries reach the console only\n"
              << std::flush;
}

DiagLog::~DiagLog() {
    if (!FileOk()) {
        ReleaseClaim();
        return;
    }
    // An entry still open is closed, so that the file stays valid XML.
    if (!atLineStart_ && !notForFile_) file_ << "\"/>\n";
    file_ << "\t<line level=\"3\" description= \"Korva finished at " << platform::LocalTimeStamp() << "\"/>\n"
          << "</Diag>\n";
    file_.flush();
    CheckFile();
    file_.close();
    ReleaseClaim();
}

void DiagLog::ReleaseClaim() {
    if (claim_ < 0) return;
    close(claim_);
    claim_ = -1;
}

std::string DiagLog::EscapeText(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // Bytes of a file name or a line of an input file need not be
            // UTF-8 (a Latin-1 name); the file must be, whatever a message echoes.
            const std::size_t length = Utf8SequenceLength(text, i);
            if (length == 0) {
                escaped += kReplacementCharacter;
                ++i;
            } else {
                escaped.append(text, i, length);
                i += length;
            }
            continue;
        }
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '\n':
                escaped += ';';
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '\'':
                escaped += "&apos;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\t':
                escaped += '\t';
                break;
            case '\r':
                escaped += "&#13;";
                break;
            default:
                if (c < 0x20) {
                    // No XML 1.0 document can hold these, not even as a
                    // character reference: they are shown as \xNN.
                    static const char kHex[] = "0123456789abcdef";
                    escaped += "\\x";
                    escaped += kHex[c >> 4];
                    escaped += kHex[c & 0xF];
                } else {
                    escaped += static_cast<char>(c);
                }
        }
        ++i;
    }
    // A run of three or more dashes would be "--" inside an XML attribute
    // anyway; the file keeps just two of them.
    std::string out;
    out.reserve(escaped.size());
    std::size_t i = 0;
    while (i < escaped.size()) {
        if (escaped[i] != '-') {
            out += escaped[i++];
            continue;
        }
        std::size_t run = 0;
        while (i + run < escaped.size() && escaped[i + run] == '-') ++run;
        out.append(run >= 3 ? 2 : run, '-');
        i += run;
    }
    return out;
}

void DiagLog::WriteElementHead() {
    static const char* kDigits = "012345";
    file_ << "\t<line level=\"" << kDigits[entryLevel_] << "\" description= \"";
}

std::string DiagLog::FormatEntryText(const char* text) {
    const Prefix* prefix = FindPrefix(text);
    const char* rest = text;
    if (prefix) {
        rest += prefix->length;
        if (!atLineStart_) {
            if (!notForFile_ && FileOk()) {
                file_ << "\"/>\n";
                file_.flush();
                CheckFile();
            }
        }
        atLineStart_ = true;
        entryLevel_ = prefix->level;
    } else if (atLineStart_) {
        entryLevel_ = 4;
    }
    notForFile_ = entryLevel_ > chosenLevel_;
    if (atLineStart_) {
        if (!notForFile_ && FileOk()) WriteElementHead();
        atLineStart_ = false;
    }
    std::string result = EscapeText(rest);
    if (result.find(kEndMarker) != std::string::npos && result.size() >= kEndMarkerLength)
        result.replace(result.size() - kEndMarkerLength, kEndMarkerLength, "\"/>");
    return result;
}

DiagLog& DiagLog::operator<<(const char* text) {
    if (!text) text = "";
    std::string console(text);
    const bool ends = console.find(kEndMarker) != std::string::npos;
    if (ends && console.size() >= kEndMarkerLength) console.erase(console.size() - kEndMarkerLength);
    if (const Prefix* p = FindPrefix(console.c_str())) console.erase(0, p->length);
    if (!console.empty()) *console_ << console;

    pending_ = FormatEntryText(text);
    if (FileOk() && !notForFile_) file_ << pending_;

    if (ends) {
        *console_ << '\n' << std::flush;
        if (!notForFile_ && FileOk()) {
            file_ << '\n';
            file_.flush();
        }
        CheckFile();
        atLineStart_ = true;
        notForFile_ = false;
    }
    return *this;
}

DiagLog& DiagLog::InsertString(const std::string& s) {
    *console_ << s;
    BeginEntryIfNeeded();
    pending_ = EscapeText(s);
    if (FileOk() && !notForFile_) file_ << pending_;
    return *this;
}

void DiagLog::BeginEntryIfNeeded() {
    if (atLineStart_) {
        entryLevel_ = 4;
        notForFile_ = entryLevel_ > chosenLevel_;
        if (!notForFile_ && FileOk()) WriteElementHead();
        atLineStart_ = false;
    } else {
        notForFile_ = entryLevel_ > chosenLevel_;
    }
    pending_.clear();
}

template <class T>
DiagLog& DiagLog::InsertPlain(const T& v) {
    *console_ << v;
    BeginEntryIfNeeded();
    if (FileOk() && !notForFile_) file_ << v;
    return *this;
}

DiagLog& DiagLog::InsertInt(int v) { return InsertPlain(v); }
DiagLog& DiagLog::InsertLong(long v) { return InsertPlain(v); }
DiagLog& DiagLog::InsertUnsigned(unsigned int v) { return InsertPlain(static_cast<unsigned long>(v)); }
DiagLog& DiagLog::InsertUnsignedLong(unsigned long v) { return InsertPlain(v); }
DiagLog& DiagLog::InsertDouble(double v) { return InsertPlain(v); }
DiagLog& DiagLog::InsertFloat(float v) { return InsertPlain(static_cast<double>(v)); }
DiagLog& DiagLog::InsertChar(char c) {
    // Escaped like a text, so that a single '<' or '"' cannot break the XML.
    *console_ << c;
    BeginEntryIfNeeded();
    if (FileOk() && !notForFile_) file_ << EscapeText(std::string(1, c));
    return *this;
}
DiagLog& DiagLog::InsertPointer(void* p) { return InsertPlain(p); }
DiagLog& DiagLog::InsertConstPointer(const void* p) { return InsertPlain(p); }

DiagLog& DiagLog::InsertSetw(decltype(std::setw(0)) w) {
    *console_ << w;
    BeginEntryIfNeeded();
    if (FileOk() && !notForFile_) file_ << w;
    return *this;
}
