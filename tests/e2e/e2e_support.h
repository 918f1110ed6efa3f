// Running the real korva binary in a fresh temporary folder.
#pragma once

#include <string>
#include <vector>

namespace e2e {

struct RunResult {
    int exitCode = -1;   // exit status, or 128 + signal
    std::string output;  // standard output and standard error
};

// A fresh, empty folder under the system's temporary directory.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A limit of the size of every file the run writes (bytes, 0: none); a
// write beyond it kills the run (SIGXFSZ) unless `failWrites` lets the write
// fail instead.
struct FileSizeLimit {
    long bytes = 0;
    bool failWrites = false;
};

// Runs korva with the arguments in folder `dir`; `input` is given on standard input.
// The diagnostics file of every run that ends (also with a fatal error) must
// be well-formed: a test fails when it is not.
RunResult RunKorva(const std::string& dir, const std::vector<std::string>& args, const std::string& input = "",
                   FileSizeLimit limit = FileSizeLimit{});

// Why the text is no well-formed diagnostics file (its header, one <line>
// element per line with an attribute text of XML characters in UTF-8 and
// only the entities the log writes, "</Diag>"); empty when it is one.
std::string DiagnosticsProblem(const std::string& text);

// Copies every file of tests/e2e/cases/<name>/ into dir.
void CopyCase(const std::string& name, const std::string& dir);

std::string ReadFile(const std::string& path);
std::vector<std::string> ReadLines(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);

// The cell values of a text grid file, row by row (behind its six header lines).
std::vector<double> GridValues(const std::string& path);

// The numbers of each data row of a table file (behind its three header lines).
std::vector<std::vector<double>> TableRows(const std::string& path);

// text with the first `from` replaced by `to`; a missing `from` fails the test.
std::string Replaced(std::string text, const std::string& from, const std::string& to);

// A control file of the case "minimal" whose one result grid is written
// every step to `grid` (a named pipe there holds the run inside its step).
std::string WithResultGridInto(const std::string& control, const std::string& grid);

}  // namespace e2e
