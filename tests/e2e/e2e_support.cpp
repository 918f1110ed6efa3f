/*
 * Starts the korva binary in a given folder, collects its exit code and output, and reads or edits
 * the files around such a run. RunKorva writes the input file, forks, lets the child redirect its
 * streams and exec, then waits and passes the diagnostics file to DiagnosticsProblem, which names
 * the first fault it meets. A test first fills the folder, for instance with CopyCase and
 * WriteFile, then runs, then parses results through GridValues or TableRows. The helpers share no
 * state except the files on disk and the environment that the child inherits.
 */
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace e2e {

// mkdtemp replaces the six X in place, so it needs a writable buffer, and path_ is taken from that
// buffer only after the call.
TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "korva-e2e-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

// The folder stays when KORVA_KEEP_E2E is set to any value, even an empty one. The error_code
// overload keeps a failed removal from throwing out of the destructor.
TempDir::~TempDir() {
    std::error_code ignored;
    if (!std::getenv("KORVA_KEEP_E2E")) fs::remove_all(path_, ignored);
}

// Input and output go through files, not pipes, so the child cannot block on a full pipe while the
// parent sits in waitpid. Both files are removed before returning.
RunResult RunKorva(const std::string& dir, const std::vector<std::string>& args, const std::string& input,
                   FileSizeLimit limit) {
    // The child changes into dir before it opens these paths, so dir must be absolute: a relative
    // "work" would be looked up as work/work/.korva-input and end in exit code 126.
    const std::string outPath = dir + "/.korva-output";
    const std::string inPath = dir + "/.korva-input";
    WriteFile(inPath, input);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // The child leaves with _exit, which skips the exit handlers and stream buffers inherited
        // from the test process. Code 126 means the folder or a file could not be opened, 127 that
        // execv failed.
        if (chdir(dir.c_str()) != 0) _exit(126);
        const int in = open(inPath.c_str(), O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0) _exit(126);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        // Both descriptors share one open file and thus one offset, so messages of the two streams
        // follow each other instead of overwriting.
        dup2(out, STDERR_FILENO);
        // Every run, also one that ends with a fatal error, frees what it
        // holds: a leak in the sanitizer build fails the run.
        setenv("ASAN_OPTIONS", "detect_leaks=1", 1);
        // Limits and an ignored signal survive execv, so they are set here in the child and leave
        // the test process alone. The limit also covers the captured output. Since SIGXFSZ dumps
        // core by default, the core size is set to 0.
        if (limit.bytes > 0) {
            const rlimit size{static_cast<rlim_t>(limit.bytes), static_cast<rlim_t>(limit.bytes)};
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_FSIZE, &size);
            setrlimit(RLIMIT_CORE, &noCore);
            if (limit.failWrites) signal(SIGXFSZ, SIG_IGN);
        }
        std::vector<char*> argv;
        std::string binary = KORVA_BINARY;
        argv.push_back(binary.data());
        // execv wants writable char pointers. They point into copies, which must not grow or go
        // out of scope before the call.
        std::vector<std::string> copies(args);
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    RunResult result;
    // A run killed by SIGKILL (9) gives 137, which keeps it apart from ordinary small exit codes.
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exitCode = 128 + WTERMSIG(status);
    result.output = ReadFile(outPath);
    fs::remove(outPath);
    fs::remove(inPath);
    // A run ended by a signal may leave a half-written file, so it is not checked.
    if (WIFEXITED(status)) {
        // The last option counts; a file that cannot be made falls back to the default.
        std::string diagnostics = "Korva_Diag.xml";
        // The prefix "-diagfile:" has 10 characters, so "-diagfile:diag.xml" leaves "diag.xml".
        for (const std::string& a : args)
            if (a.rfind("-diagfile:", 0) == 0) diagnostics = a.substr(10);
        if (diagnostics.empty() || !fs::is_regular_file(fs::path(dir) / diagnostics)) diagnostics = "Korva_Diag.xml";
        const fs::path path = fs::path(dir) / diagnostics;
        // A run without a diagnostics file passes. ADD_FAILURE marks the test as failed but goes
        // on, so the caller still gets its result.
        if (fs::is_regular_file(path)) {
            const std::string problem = DiagnosticsProblem(ReadFile(path.string()));
            if (!problem.empty()) ADD_FAILURE() << path.string() << " is not well-formed: " << problem;
        }
    }
    return result;
}

namespace {

// The length of the UTF-8 character at text[i] when it is one that XML 1.0
// allows in a document (tab and newline aside: the log writes none); 0 otherwise.
std::size_t XmlCharacterLength(const std::string& text, std::size_t i) {
    // Reading behind the end gives 0, which is no continuation byte, so a sequence cut off at the
    // end of the text is refused below.
    const auto byte = [&](std::size_t k) -> unsigned {
        return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
    };
    const unsigned b0 = byte(0);
    if (b0 == '\t' || (b0 >= 0x20 && b0 < 0x80)) return 1;
    std::size_t length = 0;
    unsigned code = 0;
    if (b0 >= 0xC0 && b0 < 0xE0) {
        length = 2;
        code = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 < 0xF0) {
        length = 3;
        code = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 < 0xF8) {
        length = 4;
        code = b0 & 0x07;
    } else {
        return 0;
    }
    // Each continuation byte adds six bits: C3 A9 starts with code 3 and becomes 3 * 64 + 0x29 =
    // 0xE9.
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(k) & 0x3F);
    }
    // Indexed by length: the smallest code that needs that many bytes. C0 80 decodes to 0, below
    // 0x80, and is refused.
    const unsigned smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length]) return 0;  // overlong
    if ((code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF || code > 0x10FFFF) return 0;
    return length;
}

}  // namespace

// Four header lines, at least one <line> element and the end tag make the minimum of six lines.
// The third line is not looked at.
std::string DiagnosticsProblem(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.size() < 6) return "fewer than 6 lines";
    if (lines[0] != "<?xml version='1.0' encoding='UTF-8'?>") return "line 1: " + lines[0];
    if (lines[1].rfind("<Diag version=\"1.2\" xmlns=\"", 0) != 0 || lines[3].rfind("xsi:schemaLocation=\"", 0) != 0 ||
        lines[3].back() != '>')
        return "the root element's start";
    if (lines.back() != "</Diag>") return "last line: " + lines.back();
    const std::string head = "\t<line level=\"";
    const std::string middle = "\" description= \"";
    const std::string tail = "\"/>";
    for (std::size_t n = 4; n + 1 < lines.size(); ++n) {
        const std::string& l = lines[n];
        const std::string where = "line " + std::to_string(n + 1) + ": ";
        // The size test comes first, since the comparisons after it index into the line. With 14 +
        // 1 + 16 + 3 characters the shortest accepted line has 34 and an empty description.
        if (l.size() < head.size() + 1 + middle.size() + tail.size() || l.compare(0, head.size(), head) != 0 ||
            l[head.size()] < '0' || l[head.size()] > '5' || l.compare(head.size() + 1, middle.size(), middle) != 0 ||
            l.compare(l.size() - tail.size(), tail.size(), tail) != 0)
            return where + "no <line> element: " + l;
        const std::size_t first = head.size() + 1 + middle.size();
        const std::size_t last = l.size() - tail.size();
        for (std::size_t i = first; i < last;) {
            if (l[i] == '<' || l[i] == '"') return where + "a '" + l[i] + "' in the description";
            if (l[i] == '&') {
                const std::size_t end = l.find(';', i);
                // A ';' at or behind the closing quote does not end an entity of the description.
                const std::string entity = end == std::string::npos || end >= last ? "" : l.substr(i, end - i + 1);
                const bool named = entity == "&amp;" || entity == "&lt;" || entity == "&gt;" || entity == "&apos;" ||
                                   entity == "&quot;";
                const bool numbered = entity == "&#9;" || entity == "&#10;" || entity == "&#13;";
                if (!named && !numbered) return where + "an '&' that begins no entity";
                i = end + 1;
                continue;
            }
            const std::size_t length = XmlCharacterLength(l, i);
            if (length == 0)
                return where + "byte " + std::to_string(static_cast<unsigned char>(l[i])) + " is no XML character";
            // Advances by the whole character, so its continuation bytes are not taken for the
            // start of another one.
            i += length;
        }
    }
    return "";
}

// The iterator yields a folder before its contents, so the target folder exists when its files are
// copied. Files already in dir are overwritten.
void CopyCase(const std::string& name, const std::string& dir) {
    const fs::path source = fs::path(KORVA_E2E_CASES) / name;
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
        const fs::path target = fs::path(dir) / fs::relative(entry.path(), source);
        if (entry.is_directory())
            fs::create_directories(target);
        else
            fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
    }
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

bool FileExists(const std::string& path) { return fs::exists(path); }

// Skips six pairs of keyword and number, then reads until the first word that is no number. A
// missing file gives an empty vector, so callers check the size before indexing.
std::vector<double> GridValues(const std::string& path) {
    std::istringstream in(ReadFile(path));
    std::string word;
    double value = 0;
    for (int i = 0; i < 6; ++i) in >> word >> value;
    std::vector<double> cells;
    while (in >> value) cells.push_back(value);
    return cells;
}

// Each row ends at its first non-numeric word, and a blank line gives an empty row, so row k stays
// line k + 3.
std::vector<std::vector<double>> TableRows(const std::string& path) {
    std::vector<std::vector<double>> rows;
    const auto lines = ReadLines(path);
    for (std::size_t k = 3; k < lines.size(); ++k) {
        std::istringstream in(lines[k]);
        std::vector<double> values;
        for (double v; in >> v;) values.push_back(v);
        rows.push_back(values);
    }
    return rows;
}

// The expectation does not stop the test: without a match the text comes back unchanged.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The first pattern stops before the line end of the "0", so that line end closes the inserted
// grid line.
std::string WithResultGridInto(const std::string& control, const std::string& grid) {
    const std::string offset = "0     # minutes from the hour stamp of the data to the end of a step\n";
    return Replaced(Replaced(control, "[standard_grids]\n0",
                             "[standard_grids]\n1\nfive.asc five fillcode = 0 readcode = 0 defaultValue = 5 "
                             "writecode = 1 outname = " + grid),
                    offset, offset + "WriteAsciiGrids = 1\n");
}

}  // namespace e2e
