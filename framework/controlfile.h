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

    std::FILE* Handle() const { return file_; }

private:
    std::FILE* file_ = nullptr;
};
