// Closing an output file written through stdio. A write that fails on the
// way (a full disk) leaves only the stream's error flag, and the last
// buffered bytes fail only at the close: both must be looked at, or a cut
// table looks complete.
#pragma once

#include <cstdio>

namespace outputfile {

// Closes file (null: nothing to close, true); false when a write failed on
// the way or the close failed. The file is closed either way.
bool Close(std::FILE* file);

}  // namespace outputfile
