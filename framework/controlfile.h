// Sequential access to the (preprocessed) control file: the file is opened by
// the object that reads its section and closed when it is done.
#pragma once

#include <cstdio>
#include <string>

class ControlFileStream {
public:
    ControlFileStream() = default;
    ~ControlFileStream() { Close(); }
    ControlFileStream(const ControlFileStream&) = delete;
    ControlFileStream& operator=(const ControlFileStream&) = delete;

    bool Open(const std::string& name);  // text mode, for reading
    bool Close();                        // true when closed without error (or not open)
    bool IsOpen() const { return file_ != nullptr; }
    void Rewind();
    bool AtEnd() const;

    // Skips white space (line ends included) and reads one token; false at
    // the end of the file.
    bool ReadToken(std::string& token);
    // Reads and drops the rest of the current line, its line end included.
    void DropRestOfLine();
    // Reads the rest of the current line (without its line end).
    bool ReadLine(std::string& line);

    // Positional numbers as a scan of "%ld" (base 10; base 0 as "%i") or
    // "%lf" reads them: white space is skipped, the number is the longest
    // numeric prefix of the next token, and the file then stands right behind
    // it. When no number can be taken (no digit, out of range, end of the
    // file; for a double also "nan", "inf" and any value that is not finite)
    // the file stays at the start of that token and false is returned.
    bool ReadInteger(long& value, int base = 10);
    bool ReadInteger(int& value, int base = 10);
    bool ReadDouble(double& value);

    std::FILE* Handle() const { return file_; }

    // After a number was read: whether text was glued to it ("36,59",
    // "2005a"), the whole token and the part that was read as the number.
    bool LastNumberHadText() const { return lastUsed_ > 0 && lastUsed_ < lastToken_.size(); }
    const std::string& LastToken() const { return lastToken_; }
    std::string LastNumberText() const { return lastToken_.substr(0, lastUsed_); }

private:
    // Reads the next token and the file offset of its first character.
    bool ReadTokenAt(std::string& token, long long& start);
    // Puts the file behind the first `used` characters of a token read by
    // ReadTokenAt.
    void ResumeAt(long long start, std::size_t used);

    // Notes the token of a number read and how much of it the number took.
    void NoteNumber(const std::string& token, std::size_t used);

    std::FILE* file_ = nullptr;
    std::string lastToken_;
    std::size_t lastUsed_ = 0;
};
