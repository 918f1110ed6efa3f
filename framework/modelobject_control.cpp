// Positional reads from the control file and the errors that end a run.
#include <initializer_list>
#include <string>

#include "diaglog.h"
#include "model_error.h"
#include "modelobject.h"

namespace {

// Finds sections in the control file, reads their values by position and turns faults into log
// entries and a ModelError. A reader first calls FindSection, which leaves the stream behind the
// header line, and then one read per line in the order the section lists them, since each
// successful read moves the shared stream on. A failed read does not return: it logs the label and
// the object name and throws code 17. Numbers with text glued to them are accepted with a warning.
constexpr int kCodeControlFile = 17;
// Shortens tokens only in log entries; the values handed to callers are not cut.
constexpr std::size_t kMaxLoggedToken = 999;

[[noreturn]] void TextTooLong(DiagLog& log, const std::string& label, const std::string& objectName,
                              std::size_t maxLength, const std::string& text) {
    log << "FATAL: error in control file, " << label << "; " << objectName << ": the text is longer than "
        << static_cast<unsigned long>(maxLength) << " characters: " << text << "[end-entry]";
    throw ModelError(kCodeControlFile);
}

}  // namespace

void modelobject::ControlFileError(const std::string& label, const std::string& text) {
    *log << "FATAL: error in control file, " << label << "; " << text << "not found![end-entry]";
    throw ModelError(kCodeControlFile);
}

// Has to follow the number read directly, because it asks the stream about the last number and
// token.
void modelobject::WarnGluedNumber() {
    // Stored control files may rely on the leading number being taken.
    if (!controlFile.LastNumberHadText()) return;
    std::string token = controlFile.LastToken();
    if (token.size() > kMaxLoggedToken) token.resize(kMaxLoggedToken);
    *log << "WARNING: control file " << controlFileName << ", " << objectName << ": the value \"" << token
         << "\" is read as " << controlFile.LastNumberText() << "[end-entry]";
}

// The code passed in appears only in the log; the run ends with 18 here and with 19 in ReadError,
// so the exit code tells writing from reading.
void modelobject::WriteError(const std::string& fileName, int code) {
    *log << "FATAL: write error " << fileName << " ! (" << code << ")[end-entry]";
    throw ModelError(18);
}

void modelobject::ReadError(const std::string& fileName, int code) {
    *log << "FATAL: read error " << fileName << " ! (" << code << ")[end-entry]";
    throw ModelError(19);
}

// Takes one more token from the stream to show where reading stopped; the position is lost, which
// does not matter because the run ends here.
void modelobject::ValueNotReadable(const std::string& label) {
    *log << "--> In .\n  Next line in Korva control file: [end-entry]";
    std::string next;
    controlFile.ReadToken(next);
    if (next.size() > kMaxLoggedToken) next.resize(kMaxLoggedToken);
    *log << next << "[end-entry]";
    ControlFileError(label, objectName);
    throw ModelError(kCodeControlFile);  // an override must not return either
}

// Rewinds first, so sections may be asked for in an order other than that of the file. Only the
// token read at the start of each step is compared, as the rest of its line is dropped. A file
// that is not open counts as not found.
int modelobject::FindSection(const std::string& header, bool mandatory) {
    bool found = false;
    if (controlFile.IsOpen()) {
        controlFile.Rewind();
        std::string token;
        bool readOk = true;
        while (token != header) {
            if (controlFile.AtEnd() || !readOk) break;
            readOk = controlFile.ReadToken(token);
            if (readOk) controlFile.DropRestOfLine();
        }
        // A header on the last line without a line end has reached the end
        // of the file while its line was dropped: it counts as missing.
        found = readOk && token == header && !controlFile.AtEnd();
    }
    if (!found && mandatory) ControlFileError(header, "(EOF)");
    return found ? 1 : 0;
}

void LogValueOutOfRange(DiagLog& log, const std::string& label, const std::string& section, int line, double value,
                        const std::string& range) {
    log << "FATAL: error in control file, " << label << section << " (line " << line << " of the section): " << value
        << " is out of range; it must be " << range << "[end-entry]";
}

void modelobject::ValueOutOfRange(const std::string& label, const std::string& section, int line, double value,
                                  const std::string& range, int code) {
    LogValueOutOfRange(*log, label, section, line, value, range);
    throw ModelError(code);
}

// The bounds belong to the range, and the test is negated as a whole so that a NaN, for which both
// comparisons are false, is refused. The range text is only logged, so callers have to keep it in
// step with the bounds.
void modelobject::RequireRange(double value, double lowest, double highest, const std::string& label,
                               const std::string& section, int line, const std::string& range, int code) {
    if (!(value >= lowest && value <= highest)) ValueOutOfRange(label, section, line, value, range, code);
}

int modelobject::ReadControlValue(int& value, const std::string& label, int base) {
    if (!controlFile.ReadInteger(value, base)) ValueNotReadable(label);
    WarnGluedNumber();
    controlFile.DropRestOfLine();
    return 1;
}

int modelobject::ReadControlValue(long& value, const std::string& label) {
    if (!controlFile.ReadInteger(value)) ValueNotReadable(label);
    WarnGluedNumber();
    controlFile.DropRestOfLine();
    return 1;
}

int modelobject::ReadControlValue(double& value, const std::string& label) {
    if (!controlFile.ReadDouble(value)) ValueNotReadable(label);
    WarnGluedNumber();
    controlFile.DropRestOfLine();
    return 1;
}

int modelobject::ReadControlValue(std::string& value, const std::string& label, std::size_t maxLength) {
    // Reads into a local text, so value keeps its content until the token has passed the length
    // test.
    std::string token;
    if (!controlFile.ReadToken(token)) ValueNotReadable(label);
    if (token.size() > maxLength) TextTooLong(*log, label, objectName, maxLength, token);
    value = std::move(token);
    controlFile.DropRestOfLine();
    return 1;
}

// Nothing is dropped between the two reads, so a comment may follow only the second value. A
// failure goes straight to ControlFileError, without the entry that shows the next token.
int modelobject::ReadControlValues2(int& a, int& b, const std::string& label) {
    if (!controlFile.ReadInteger(a) || !controlFile.ReadInteger(b)) ControlFileError(label, objectName);
    WarnGluedNumber();
    controlFile.DropRestOfLine();
    return 2;
}

int modelobject::ReadControlValues2(double& a, double& b, const std::string& label) {
    if (!controlFile.ReadDouble(a) || !controlFile.ReadDouble(b)) ControlFileError(label, objectName);
    WarnGluedNumber();
    controlFile.DropRestOfLine();
    return 2;
}

int modelobject::ReadControlValues2(std::string& a, std::string& b, const std::string& label) {
    std::string first, second;
    if (!controlFile.ReadToken(first) || !controlFile.ReadToken(second)) ControlFileError(label, objectName);
    for (const std::string* text : {&first, &second})
        if (text->size() > kMaxPathLength) TextTooLong(*log, label, objectName, kMaxPathLength, *text);
    a = std::move(first);
    b = std::move(second);
    controlFile.DropRestOfLine();
    return 2;
}
