/*
 * Folds earlier stream errors into the close result.
 */
#include "outputfile.h"

namespace outputfile {

bool Close(std::FILE* file) {
    if (!file) return true;
    // Must come before fclose, which invalidates the stream.
    const bool failed = std::ferror(file) != 0;
    const bool closed = std::fclose(file) == 0;
    return closed && !failed;
}

}  // namespace outputfile
