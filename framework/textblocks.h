// Number text of large grids and stacks in blocks of lines that the OpenMP
// threads parse or format side by side. Each line or row has its own place
// in memory or in the file, so the result does not depend on the number of
// threads. Called from the main thread only; the threads are its own.
#pragma once

#include <omp.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "block_writer.h"
#include "thread_count.h"

namespace textblocks {

// Bytes of file text handled per block: enough rows for every thread, and
// little memory beside the grids.
constexpr std::size_t kBlockBytes = std::size_t{2} << 20;

// Lines of buffer[0, size): a line starts at its first character that is no
// white space (blank lines are passed over) and ends before its '\n', or at
// the end of the buffer when atEnd. At most maxLines lines are taken.
// Returns the index where the unfinished rest begins.
std::size_t FindLines(const char* buffer, std::size_t size, bool atEnd, std::int64_t maxLines,
                      std::vector<std::size_t>& starts, std::vector<std::size_t>& ends);

// Parses exactly count numbers from [first, last) into out, as the
// sequential scanner would; false unless they are all there and only white
// space follows them.
bool ParseLine(const char* first, const char* last, double* out, std::size_t count);

// How far the parallel pass came: lines read completely, and the file
// offset of the first line it did not read.
struct LinePass {
    std::int64_t lines = 0;
    std::int64_t resumeOffset = 0;
};

// Reads from file offset `offset` on up to `lines` lines of exactly perLine
// numbers each; target(i) is where the numbers of line i go. The pass stops
// at the first line of another shape (and at the end of the file); from
// resumeOffset on the sequential scanner then reads the rest, which gives
// the same numbers, since no number goes on over a line end. The buffer
// starts at blockBytes and grows for a longer line.
template <class Target>
LinePass ParseLines(std::FILE* file, std::int64_t offset, std::int64_t lines, std::size_t perLine, Target target,
                    std::size_t blockBytes = kBlockBytes) {
    LinePass pass;
    pass.resumeOffset = offset;
    if (lines <= 0 || fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return pass;
    std::vector<char> buffer(std::max<std::size_t>(blockBytes, 1));
    std::vector<std::size_t> starts;
    std::vector<std::size_t> ends;
    std::vector<unsigned char> good;
    std::size_t size = 0;
    std::int64_t bufferOffset = offset;
    bool atEnd = false;
    while (pass.lines < lines && !atEnd) {
        if (size == buffer.size()) buffer.resize(2 * buffer.size());
        const std::size_t wanted = buffer.size() - size;
        const std::size_t got = std::fread(buffer.data() + size, 1, wanted, file);
        size += got;
        atEnd = got < wanted;
        const char* text = buffer.data();
        const std::size_t rest = FindLines(text, size, atEnd, lines - pass.lines, starts, ends);
        const std::int64_t count = static_cast<std::int64_t>(starts.size());
        good.assign(starts.size(), 0);
        const std::int64_t done = pass.lines;
#pragma omp parallel for schedule(static) num_threads(MostThreads())
        for (std::int64_t i = 0; i < count; ++i) {
            const std::size_t k = static_cast<std::size_t>(i);
            good[k] = ParseLine(text + starts[k], text + ends[k], target(done + i), perLine) ? 1 : 0;
        }
        const std::int64_t complete = std::find(good.begin(), good.end(), 0) - good.begin();
        pass.lines += complete;
        if (complete < count) {
            pass.resumeOffset = bufferOffset + static_cast<std::int64_t>(starts[static_cast<std::size_t>(complete)]);
            return pass;
        }
        std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(rest),
                  buffer.begin() + static_cast<std::ptrdiff_t>(size), buffer.begin());
        bufferOffset += static_cast<std::int64_t>(rest);
        size -= rest;
        pass.resumeOffset = bufferOffset;
    }
    return pass;
}

// A growing character buffer whose new room is left unset, so that only
// the pages that text is written to take memory.
class TextBuffer {
public:
    char* data() { return data_.get(); }
    const char* data() const { return data_.get(); }
    // Room for at least `bytes`, keeping the first `keep` characters.
    void Reserve(std::size_t bytes, std::size_t keep) {
        if (bytes <= capacity_) return;
        const std::size_t capacity = std::max(2 * capacity_, bytes);
        std::unique_ptr<char[]> grown(new char[capacity]);
        if (keep > 0) std::memcpy(grown.get(), data_.get(), keep);
        data_ = std::move(grown);
        capacity_ = capacity;
    }

private:
    std::unique_ptr<char[]> data_;
    std::size_t capacity_ = 0;
};

// Writes rows first..last in order, each formatted by format(r, out), which
// writes at most maxRowBytes characters at out and returns their end. Blocks
// of rows are formatted side by side, every thread a contiguous run of rows
// into its own buffer; a block holds about blockBytes of text, and the
// writer thread writes it while the threads format the next one. False when
// a write failed.
template <class Format>
bool WriteRows(std::FILE* file, std::int64_t first, std::int64_t last, std::size_t maxRowBytes, Format format,
               std::size_t blockBytes = kBlockBytes) {
    if (last < first) return true;
    // The team of every other loop: a team of another size would end and
    // start threads of the runtime at each grid.
    const int threads = MostThreads();
    // Formatted rows are about a quarter of their greatest length.
    const std::int64_t perBlock = std::max<std::int64_t>(
        threads, static_cast<std::int64_t>(4 * blockBytes / std::max<std::size_t>(maxRowBytes, 1)));
    // Two sets of buffers: one being written, one being filled.
    std::vector<TextBuffer> buffers[2];
    std::vector<blockwriter::Piece> pieces[2];
    for (int k = 0; k < 2; ++k) {
        buffers[k].resize(static_cast<std::size_t>(threads));
        pieces[k].assign(static_cast<std::size_t>(threads), blockwriter::Piece{});
    }
    bool pending = false;
    bool written = true;
    int k = 0;
    for (std::int64_t start = first; start <= last && written; start += perBlock, k = 1 - k) {
        const std::int64_t rows = std::min(perBlock, last - start + 1);
        std::fill(pieces[k].begin(), pieces[k].end(), blockwriter::Piece{});
#pragma omp parallel num_threads(threads)
        {
            const std::int64_t t = omp_get_thread_num();
            const std::int64_t n = omp_get_num_threads();
            TextBuffer& out = buffers[k][static_cast<std::size_t>(t)];
            std::size_t length = 0;
            for (std::int64_t r = start + rows * t / n; r < start + rows * (t + 1) / n; ++r) {
                out.Reserve(length + maxRowBytes, length);
                length = static_cast<std::size_t>(format(r, out.data() + length) - out.data());
            }
            pieces[k][static_cast<std::size_t>(t)] = blockwriter::Piece{out.data(), length};
        }
        if (pending) written = blockwriter::Wait();
        pending = written;
        if (written) blockwriter::Start(file, pieces[k].data(), pieces[k].size());
    }
    if (pending) written = blockwriter::Wait() && written;
    return written;
}

}  // namespace textblocks
