#include "statefile.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "diaglog.h"

namespace statefile {

namespace {

void AppendValue(std::string& out, double v) {
    char text[40];
    const int n = std::snprintf(text, sizeof text, "%.17g\t", v);
    out.append(text, static_cast<std::size_t>(n));
}

std::string RowLabel(const std::string& label, int r) { return label + "[" + std::to_string(r) + "]"; }

// The folder of path, for its fsync after the rename ("." without one).
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

void Put(std::string& out, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n > 0) out.append(text, std::min(static_cast<std::size_t>(n), sizeof text - 1));
}

void AddLine(std::string& out, const std::string& label, const std::string& text, const double* values,
             std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) AppendValue(out, values[i]);
    out += "(" + label + ":\t" + text + ")\n";
}

void AddGrid(std::string& out, const std::string& label, const std::string& text, Matrix grid,
             const RowExtent* rowExtents, int nrows) {
    for (int r = 1; r <= nrows; ++r) {
        const RowExtent e = rowExtents[r];
        for (int c = e.first; c <= e.last; ++c) AppendValue(out, grid[r][c]);
        out += "(" + RowLabel(label, r) + ":\t" + text + ", row " + std::to_string(r) + ")\n";
    }
}

bool AddedLines::Parse(const std::string& text, std::size_t at, std::string& badLabel) {
    complete = false;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.empty() || line[0] == '[' || line == "\r") {
            complete = true;
            break;
        }
        // a line without its line end was cut off
        if (end == text.size()) break;
        const std::size_t open = line.find('(');
        const std::size_t colon = open == std::string::npos ? open : line.find(':', open);
        if (colon == std::string::npos) {
            badLabel = line.substr(0, 40);
            return false;
        }
        const std::string label = line.substr(open + 1, colon - open - 1);
        std::vector<double> values;
        const char* p = line.c_str();
        const char* const stop = p + open;
        while (true) {
            while (p < stop && (*p == ' ' || *p == '\t')) ++p;
            if (p >= stop) break;
            char* next = nullptr;
            const double v = std::strtod(p, &next);
            if (next == p || next > stop) {
                badLabel = label;
                return false;
            }
            values.push_back(v);
            p = next;
        }
        records[label] = std::move(values);
    }
    return true;
}

const std::vector<double>* AddedLines::Find(const std::string& label) const {
    const auto it = records.find(label);
    return it == records.end() ? nullptr : &it->second;
}

std::string AddedLines::ReadGrid(const std::string& label, Matrix grid, const RowExtent* rowExtents, int nrows,
                                 double minimum, double nodata) const {
    for (int r = 1; r <= nrows; ++r) {
        const RowExtent e = rowExtents[r];
        const std::string row = RowLabel(label, r);
        const std::vector<double>* v = Find(row);
        const std::size_t cells = e.last >= e.first ? static_cast<std::size_t>(e.last - e.first + 1) : 0;
        if (!v || v->size() != cells) return row;
        for (double x : *v)
            if (x != nodata && !(std::isfinite(x) && x >= minimum && std::fabs(x) <= kLargest)) return row;
        for (int c = e.first; c <= e.last; ++c) grid[r][c] = (*v)[static_cast<std::size_t>(c - e.first)];
    }
    return std::string();
}

bool ReadOwnBlock(DiagLog& log, const std::string& path, const std::string& tag, AddedLines& added) {
    std::string text;
    if (!ReadWholeFile(path, text)) {
        log << "FATAL: error opening storage content file " << path << "[end-entry]";
        throw 64;
    }
    const std::string head = "[" + tag + "]\n";
    const std::size_t at = text.rfind(head, 0) == 0 ? 0 : text.find("\n" + head);
    if (at == std::string::npos) {
        log << "WARNING: the state file has no " << head.substr(0, head.size() - 1)
            << ": the run continues from the values derived at set-up[end-entry]";
        return false;
    }
    std::string bad;
    if (!added.Parse(text, at + head.size() + (at == 0 ? 0 : 1), bad) || !added.Complete()) {
        log << "FATAL: error in storage file content reading " << (bad.empty() ? head.substr(0, head.size() - 1) : bad)
            << ": " << (bad.empty() ? "the block ends early" : "a value that is no number") << " in " << path
            << "\nKorva throws...[end-entry]";
        throw 71;
    }
    return true;
}

double Refined(double printed, const std::vector<double>* exact, std::size_t at, const char* format) {
    if (!exact || at >= exact->size()) return printed;
    char a[64];
    char b[64];
    std::snprintf(a, sizeof a, format, printed);
    std::snprintf(b, sizeof b, format, (*exact)[at]);
    return std::strcmp(a, b) == 0 ? (*exact)[at] : printed;
}

bool ValuesFit(const std::vector<double>& values, double minimum) {
    for (double v : values)
        if (!std::isfinite(v) || v < minimum || std::fabs(v) > kLargest) return false;
    return true;
}

Writer::File& Writer::Entry(const std::string& path) {
    for (File& f : files)
        if (f.path == path) return f;
    files.push_back(File{path, std::string(), false});
    return files.back();
}

void Writer::Create(const std::string& path, const std::string& block) {
    File& f = Entry(path);
    f.text = block;
    f.fresh = true;
}

void Writer::Append(const std::string& path, const std::string& block) { Entry(path).text += block; }

void Writer::Commit(DiagLog& log) {
    std::vector<File> pending;
    pending.swap(files);
    for (File& f : pending) {
        std::string text;
        if (!f.fresh) ReadWholeFile(f.path, text);  // nothing there yet: the file starts with the block
        text += f.text;
        std::string error;
        if (!ReplaceFile(f.path, text, error)) {
            log << "FATAL: error writing the state file " << f.path << " (" << error
                << "); the previous state file is left as it was[end-entry]";
            throw kWriteFailed;
        }
    }
}

bool ReplaceFile(const std::string& path, const std::string& text, std::string& error) {
    const std::string temporary = path + "." + std::to_string(static_cast<long>(getpid())) + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    ok = ok && std::fflush(file) == 0;
    ok = ok && fsync(fileno(file)) == 0;
    int saved = ok ? 0 : errno;
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        std::remove(temporary.c_str());
        error = std::strerror(saved ? saved : EIO);
        return false;
    }
    // The rename itself reaches the disk with the folder.
    const int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    text.clear();
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

void Submit(Writer* writer, DiagLog& log, const std::string& path, const std::string& block, bool fresh) {
    Writer own;
    Writer& w = writer ? *writer : own;
    if (fresh)
        w.Create(path, block);
    else
        w.Append(path, block);
    if (!writer) w.Commit(log);
}

}  // namespace statefile
