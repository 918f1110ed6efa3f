/*
 * Replaces state files as a whole and reads back the exact values stored in them. New text goes
 * through a Block or Submit to a Writer, which keeps one temporary file per path and renames it
 * over the real one at Commit. The first write error is kept in the file's record, makes later
 * writes to it do nothing and comes out at Commit. AddLine and AddGrid print values with 17 digits
 * behind which a label stands; AddedLines finds them again by that label. Until its Commit, a
 * Writer that is destroyed leaves the real files untouched.
 */
#include "statefile.h"

#include <omp.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "diaglog.h"
#include "model_error.h"
#include "textblocks.h"
#include "thread_count.h"

namespace statefile {

// The temporary file and the first failure met in writing it.
struct Writer::File {
    std::string path;
    std::string temporary;
    // -1 before opening, after a failed open and once Finish has closed the file; the destructors
    // of Writer and Block go by it.
    int fd = -1;
    // Bytes written so far, which is also the place a Block goes back to when it is dropped.
    long long size = 0;
    int error = 0;
};

namespace {

// Text handed to the file at a time.
constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
// Text of the grid rows formatted side by side at a time.
constexpr std::size_t kBatchBytes = std::size_t{4} << 20;
// Room of one value and its tab.
constexpr std::size_t kValueBytes = 33;
// Formatting a value with every digit costs about 100 ns.
constexpr double kCellsPerThread = 10000;

// Must give the same label as AddGridTo writes: "x" and row 3 make "x[3]".
std::string RowLabel(const std::string& label, int r) { return label + "[" + std::to_string(r) + "]"; }

// The folder of path, for its fsync after the rename ("." without one).
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // "/a.txt" gives "/" and "run/a.txt" gives "run".
    return slash == 0 ? "/" : path.substr(0, slash);
}

void PutText(std::string& out, const char* format, va_list args) {
    char text[512];
    const int n = std::vsnprintf(text, sizeof text, format, args);
    // vsnprintf returns the length the full text would have had, so it is limited to what fits: a
    // longer text is cut after 511 characters. A negative result adds nothing.
    if (n > 0) out.append(text, std::min(static_cast<std::size_t>(n), sizeof text - 1));
}

using File = Writer::File;

void Fail(File& f, int error) {
    // Later errors are mostly consequences of the first, so that one is kept. An errno of 0
    // becomes EIO, since 0 would count as no error.
    if (f.error == 0) f.error = error != 0 ? error : EIO;
}

// write may take only part of the data, so the loop goes on with the rest. An interrupted call is
// repeated; any other error ends the loop through f.error.
void Write(File& f, const char* data, std::size_t n) {
    while (n > 0 && f.error == 0) {
        const ssize_t done = write(f.fd, data, n);
        if (done < 0) {
            if (errno != EINTR) Fail(f, errno);
            continue;
        }
        data += done;
        n -= static_cast<std::size_t>(done);
        f.size += done;
    }
}

// The file starts over at offset (a block that was dropped, a file created anew).
void Truncate(File& f, long long offset) {
    if (f.error != 0 || f.size == offset) return;
    // ftruncate does not move the file position. Without the lseek the next write would land
    // behind the new end and leave a gap of zero bytes.
    if (ftruncate(f.fd, static_cast<off_t>(offset)) != 0 || lseek(f.fd, static_cast<off_t>(offset), SEEK_SET) < 0)
        Fail(f, errno);
    f.size = offset;
}

void Open(File& f, const std::string& path) {
    f.path = path;
    // The temporary file lies in the same folder because rename cannot cross file systems; the
    // process number keeps two runs from sharing it.
    f.temporary = path + "." + std::to_string(static_cast<long>(getpid())) + ".tmp";
    f.fd = open(f.temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (f.fd < 0) Fail(f, errno);
}

// What the file at path holds goes to the temporary file; a file that is
// not there yet holds nothing.
void CopyOld(File& f) {
    if (f.error != 0) return;
    const int old = open(f.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (old < 0) return;
    std::vector<char> buffer(kBufferBytes);
    for (;;) {
        const ssize_t got = read(old, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        // Write also moves f.size on, so a Block begun afterwards starts behind the old content.
        Write(f, buffer.data(), static_cast<std::size_t>(got));
    }
    close(old);
}

// Flushes the temporary file to the disk and renames it over the file;
// false with errno's text in error when that fails (the temporary file is
// removed then, the old file left whole).
bool Finish(File& f, std::string& error) {
    // The data must be on the disk before the rename. Otherwise a crash could leave the new name
    // on a file whose content never arrived.
    if (f.error == 0 && fsync(f.fd) != 0) Fail(f, errno);
    if (f.fd >= 0 && close(f.fd) != 0) Fail(f, errno);
    // Marks the file as closed, so that the Writer does not close it a second time.
    f.fd = -1;
    if (f.error == 0 && std::rename(f.temporary.c_str(), f.path.c_str()) != 0) Fail(f, errno);
    if (f.error != 0) {
        std::remove(f.temporary.c_str());
        error = std::strerror(f.error);
        return false;
    }
    // The rename itself reaches the disk with the folder.
    const int folder = open(FolderOf(f.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}

// The entry of a state file that cannot be written; a file that fails
// where none was before has nothing to keep.
[[noreturn]] void WriteFailed(DiagLog& log, const std::string& path, const std::string& error) {
    // The look at the old file decides only the wording of the message; the exception follows in
    // either case.
    struct stat old;
    const bool previous = stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    log << "FATAL: error writing the state file " << path << " (" << error << "); "
        << (previous ? "the previous state file is left as it was" : "there was no previous state file")
        << "[end-entry]";
    throw ModelError(kWriteFailed);
}

// Writes the line that AddedLines::Parse reads: 1.5 and 2 with label "x" and text "y" give 1.5,
// tab, 2, tab, "(x:", tab, "y)". Parse ends the label at the first colon behind the first bracket,
// so a label must not hold a colon.
template <class Out>
void AddLineTo(Out& out, const std::string& label, const std::string& text, const double* values, std::size_t n) {
    char value[kValueBytes];
    for (std::size_t i = 0; i < n; ++i) {
        char* end = FormatExact17(value, values[i]);
        *end++ = '\t';
        out.append(value, static_cast<std::size_t>(end - value));
    }
    const std::string tail = "(" + label + ":\t" + text + ")\n";
    out.append(tail.data(), tail.size());
}

char* AppendText(char* out, const std::string& text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

char* AppendNumber(char* out, int n) { return std::to_chars(out, out + 16, n).ptr; }

// Writes one line per row, labelled with the row number. The rows are formatted by several threads
// into buffers of their own and handed to `out` by one thread in row order, so the text does not
// depend on the number of threads.
template <class Out>
void AddGridTo(Out& out, const std::string& label, const std::string& text, Matrix grid, const RowExtent* rowExtents,
               int nrows) {
    if (nrows < 1) return;
    int widest = 0;
    long long cells = 0;
    for (int r = 1; r <= nrows; ++r) {
        // A row whose last column lies before its first has no values but still gets its line,
        // which ReadGrid demands.
        const int n = std::max(0, rowExtents[r].last - rowExtents[r].first + 1);
        widest = std::max(widest, n);
        cells += n;
    }
    const std::string head = "(" + label + "[";
    const std::string middle = "]:\t" + text + ", row ";
    // Upper limit for one row's text: the 40 bytes cover the row number, printed twice with up to
    // 16 characters each, the closing bracket and the line end.
    const std::size_t maxRowBytes = static_cast<std::size_t>(widest) * kValueBytes + head.size() + middle.size() + 40;
    // A small grid is not worth the threads.
    const int threads = ThreadsFor(static_cast<double>(cells), kCellsPerThread);
    // With 100 values in the widest row and 30 characters of label and text, a row needs at most
    // 3370 bytes and a batch takes 1244 rows. Very wide rows still give each thread one.
    const int perBatch =
        static_cast<int>(std::max<std::size_t>(static_cast<std::size_t>(threads), kBatchBytes / maxRowBytes));
    std::vector<textblocks::TextBuffer> buffers(static_cast<std::size_t>(threads));
    std::vector<std::size_t> used(static_cast<std::size_t>(threads), 0);
    for (int start = 1; start <= nrows; start += perBatch) {
        const int rows = std::min(perBatch, nrows - start + 1);
        std::fill(used.begin(), used.end(), 0);  // a team may have fewer threads
#pragma omp parallel num_threads(threads)
        {
            const int t = omp_get_thread_num();
            const int n = omp_get_num_threads();
            textblocks::TextBuffer& buffer = buffers[static_cast<std::size_t>(t)];
            std::size_t length = 0;
            // Neighbouring shares meet without gap or overlap: 10 rows on 4 threads split into 2,
            // 3, 2 and 3. The product is formed in long long because rows * t could overflow an
            // int.
            for (int r = start + static_cast<int>(static_cast<long long>(rows) * t / n);
                 r < start + static_cast<int>(static_cast<long long>(rows) * (t + 1) / n); ++r) {
                // Reserve may move the buffer, so the write position is taken from data()
                // afterwards.
                buffer.Reserve(length + maxRowBytes, length);
                char* p = buffer.data() + length;
                const RowExtent e = rowExtents[r];
                const double* row = grid[r];
                for (int c = e.first; c <= e.last; ++c) {
                    p = FormatExact17(p, row[c]);
                    *p++ = '\t';
                }
                p = AppendNumber(AppendText(AppendNumber(AppendText(p, head), r), middle), r);
                *p++ = ')';
                *p++ = '\n';
                length = static_cast<std::size_t>(p - buffer.data());
            }
            used[static_cast<std::size_t>(t)] = length;
        }
        // Shares follow the thread numbers, so this order is the row order.
        for (int t = 0; t < threads; ++t)
            out.append(buffers[static_cast<std::size_t>(t)].data(), used[static_cast<std::size_t>(t)]);
    }
}

}  // namespace

// 17 significant digits are enough for strtod to give back the same double. `out` needs room for
// 32 characters, and no terminating zero is written.
char* FormatExact17(char* out, double v) { return std::to_chars(out, out + 32, v, std::chars_format::general, 17).ptr; }

void Put(std::string& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    PutText(out, format, args);
    va_end(args);
}

void Put(Block& out, const char* format, ...) {
    std::string text;
    va_list args;
    va_start(args, format);
    PutText(text, format, args);
    va_end(args);
    out += text;
}

void AddLine(std::string& out, const std::string& label, const std::string& text, const double* values, std::size_t n) {
    AddLineTo(out, label, text, values, n);
}

void AddLine(Block& out, const std::string& label, const std::string& text, const double* values, std::size_t n) {
    AddLineTo(out, label, text, values, n);
}

void AddGrid(std::string& out, const std::string& label, const std::string& text, Matrix grid,
             const RowExtent* rowExtents, int nrows) {
    AddGridTo(out, label, text, grid, rowExtents, nrows);
}

void AddGrid(Block& out, const std::string& label, const std::string& text, Matrix grid, const RowExtent* rowExtents,
             int nrows) {
    AddGridTo(out, label, text, grid, rowExtents, nrows);
}

// Reads lines from `at` up to an empty line or the next "[". False means an unreadable line, named
// in badLabel. A text that stops before such an end still returns true, but Complete() stays
// false, so callers must ask for both.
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
        // The values stand before the first bracket and the label between it and the next colon; a
        // line lacking either is refused.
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
            // Refuses text that is no number and a number that would run on into the label. strtod
            // does accept "nan" and "inf"; ReadGrid and ValuesFit sort those out.
            if (next == p || next > stop) {
                badLabel = label;
                return false;
            }
            values.push_back(v);
            p = next;
        }
        // When a label occurs twice, the later line counts.
        records[label] = std::move(values);
    }
    return true;
}

const std::vector<double>* AddedLines::Find(const std::string& label) const {
    const auto it = records.find(label);
    return it == records.end() ? nullptr : &it->second;
}

// Returns the label of the first row that is absent, has the wrong number of values or holds one
// out of range; an empty string means success. Rows before the refused one are already in the grid
// by then.
std::string AddedLines::ReadGrid(const std::string& label, Matrix grid, const RowExtent* rowExtents, int nrows,
                                 double minimum, double nodata) const {
    for (int r = 1; r <= nrows; ++r) {
        const RowExtent e = rowExtents[r];
        const std::string row = RowLabel(label, r);
        const std::vector<double>* v = Find(row);
        const std::size_t cells = e.last >= e.first ? static_cast<std::size_t>(e.last - e.first + 1) : 0;
        if (!v || v->size() != cells) return row;
        // nodata is accepted even where it lies below the minimum.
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
        throw ModelError(64);
    }
    const std::string head = "[" + tag + "]\n";
    // The head counts only at the start of a line: at the start of the text or behind a line end.
    const std::size_t at = text.rfind(head, 0) == 0 ? 0 : text.find("\n" + head);
    if (at == std::string::npos) {
        log << "WARNING: the state file has no " << head.substr(0, head.size() - 1)
            << ": the run continues from the values derived at set-up[end-entry]";
        // A file without the block is no error; false tells the caller that `added` was not
        // filled.
        return false;
    }
    std::string bad;
    if (!added.Parse(text, at + head.size() + (at == 0 ? 0 : 1), bad) || !added.Complete()) {
        log << "FATAL: error in storage file content reading " << (bad.empty() ? head.substr(0, head.size() - 1) : bad)
            << ": " << (bad.empty() ? "the block ends early" : "a value that is no number") << " in " << path
            << "\nKorva throws...[end-entry]";
        throw ModelError(71);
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

// Unlike ReadGrid this makes no exception for nodata; an empty vector fits.
bool ValuesFit(const std::vector<double>& values, double minimum) {
    for (double v : values)
        if (!std::isfinite(v) || v < minimum || std::fabs(v) > kLargest) return false;
    return true;
}

Writer::Writer() = default;

// Files not yet committed are given up: their temporary files go and the real ones stay as they
// were.
Writer::~Writer() {
    for (const std::unique_ptr<File>& f : files) {
        if (f->fd < 0) continue;  // never opened
        close(f->fd);
        std::remove(f->temporary.c_str());
    }
}

// One path has one temporary file for the life of the Writer, so a later append continues the
// earlier text without copying the old file again. A fresh start drops what was written for the
// path before. The reference stays valid while more files are added, as the vector holds pointers.
Writer::File& Writer::Begin(const std::string& path, bool fresh) {
    for (const std::unique_ptr<File>& f : files) {
        if (f->path != path) continue;
        if (fresh) Truncate(*f, 0);
        return *f;
    }
    files.push_back(std::make_unique<File>());
    File& f = *files.back();
    Open(f, path);
    if (!fresh) CopyOld(f);
    return f;
}

void Writer::Create(const std::string& path, const std::string& block) {
    File& f = Begin(path, true);
    Write(f, block.data(), block.size());
}

void Writer::Append(const std::string& path, const std::string& block) {
    File& f = Begin(path, false);
    Write(f, block.data(), block.size());
}

// Each file leaves the list before it is finished. If one fails, the exception leaves the rest to
// the destructor, while files already renamed stay replaced. Blocks of this Writer must be
// submitted or destroyed before, because they refer to the records freed here.
void Writer::Commit(DiagLog& log) {
    while (!files.empty()) {
        std::unique_ptr<File> f = std::move(files.front());
        files.erase(files.begin());
        std::string error;
        if (!Finish(*f, error)) WriteFailed(log, f->path, error);
    }
}

// Without a given writer the block makes its own. start_ is taken after Begin, so it lies behind
// copied or earlier text, or at 0 for a fresh file.
Block::Block(Writer* writer, DiagLog& log, const std::string& path, bool fresh)
    : own_(writer ? nullptr : std::make_unique<Writer>()),
      writer_(writer ? *writer : *own_),
      log_(log),
      file_(writer_.Begin(path, fresh)),
      start_(file_.size) {}

Block::~Block() {
    // An unsubmitted block is cut off again, with anything written behind its start, so two blocks
    // on one file must not overlap in time. submitted_ is tested first, as file_ may no longer
    // exist after a commit.
    if (!submitted_ && file_.fd >= 0) Truncate(file_, start_);
}

void Block::append(const char* text, std::size_t n) {
    text_.append(text, n);
    if (text_.size() >= kBufferBytes) Flush();
}

Block& Block::operator+=(const char* text) {
    append(text, std::strlen(text));
    return *this;
}

void Block::Flush() {
    Write(file_, text_.data(), text_.size());
    // Emptied even after a failed write; the error is kept in the file and the text does not pile
    // up.
    text_.clear();
}

void Block::Submit() {
    Flush();
    // Set before the commit, which destroys the record behind file_ and may throw; the destructor
    // must not touch it then.
    submitted_ = true;
    if (own_) own_->Commit(log_);
}

// For a single file outside a Writer; failure comes back as false with its text and not as an
// exception. After a failed open, Finish still supplies the message.
bool ReplaceFile(const std::string& path, const std::string& text, std::string& error) {
    File f;
    Open(f, path);
    if (f.error == 0) Write(f, text.data(), text.size());
    return Finish(f, error);
}

// Lets a run stop early when the folder is absent or is no folder. Nothing is created, and the
// right to write there is not tested.
void CheckFolderExists(DiagLog& log, const std::string& path) {
    struct stat folder;
    int error = 0;
    if (stat(FolderOf(path).c_str(), &folder) != 0)
        error = errno;
    else if (!S_ISDIR(folder.st_mode))
        error = ENOTDIR;
    if (error != 0) WriteFailed(log, path, std::strerror(error));
}

// False when the file cannot be opened or a read fails; after a failed read `text` holds the part
// before it.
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
    // With a given writer the text waits for that writer's Commit, where errors come out; without
    // one the file is replaced at once.
    if (!writer) w.Commit(log);
}

}  // namespace statefile
