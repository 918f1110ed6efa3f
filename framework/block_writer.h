// One thread of the process that writes blocks of text to files while the
// OpenMP threads format the next block. It is made at the first write and
// kept: a thread per block made thousands of threads in a run.
#pragma once

#include <cstddef>
#include <cstdio>

namespace blockwriter {

// A block: its pieces in order.
struct Piece {
    const char* data = nullptr;
    std::size_t size = 0;
};

// Hands pieces[0, count) to the writer thread for `file`; the memory must
// stay unchanged until Wait returns. At most one block is pending; call
// from one thread at a time.
void Start(std::FILE* file, const Piece* pieces, std::size_t count);

// Waits for the pending block: false when one of its writes failed. True
// when none is pending.
bool Wait();

}  // namespace blockwriter
