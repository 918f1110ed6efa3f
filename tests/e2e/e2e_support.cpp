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

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "korva-e2e-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    if (!std::getenv("KORVA_KEEP_E2E")) fs::remove_all(path_, ignored);
}

RunResult RunKorva(const std::string& dir, const std::vector<std::string>& args, const std::string& input,
                   FileSizeLimit limit) {
    const std::string outPath = dir + "/.korva-output";
    const std::string inPath = dir + "/.korva-input";
    WriteFile(inPath, input);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        const int in = open(inPath.c_str(), O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0) _exit(126);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        // Every run, also one that ends with a fatal error, frees what it
        // holds: a leak in the sanitizer build fails the run.
        setenv("ASAN_OPTIONS", "detect_leaks=1", 1);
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
        std::vector<std::string> copies(args);
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    RunResult result;
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exitCode = 128 + WTERMSIG(status);
    result.output = ReadFile(outPath);
    fs::remove(outPath);
    fs::remove(inPath);
    return result;
}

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

std::vector<double> GridValues(const std::string& path) {
    std::istringstream in(ReadFile(path));
    std::string word;
    double value = 0;
    for (int i = 0; i < 6; ++i) in >> word >> value;
    std::vector<double> cells;
    while (in >> value) cells.push_back(value);
    return cells;
}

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

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

}  // namespace e2e
