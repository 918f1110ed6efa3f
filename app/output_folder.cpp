/*
 * Tests the directory text against the file system. Empty text passes; an existing folder without
 * its closing slash gets a warning and nothing more. Otherwise the text before the last slash must
 * be a folder, or a FATAL entry is logged and ModelError thrown.
 */
#include "output_folder.h"

#include <sys/stat.h>

#include "diaglog.h"
#include "model_error.h"
#include "zonalstatistic.h"

namespace {

bool IsFolder(const std::string& path) {
    struct stat s {};
    // A failed stat, whatever the reason, counts as no folder.
    return stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

}  // namespace

void CheckOutputFolder(DiagLog& log, const std::string& directory) {
    if (directory.empty()) return;
    const bool closed = directory.back() == '/';
    if (!closed && IsFolder(directory)) {
        log << "WARNING: DefaultOutputDirectory " << directory << " in [output_interval] is a folder, but without "
            << "a closing slash it is put in front of every output name as it stands: the outputs go to names "
            << "beginning with " << directory << " beside the folder, not into it (write " << directory
            << "/ for the folder)[end-entry]";
        return;
    }
    // The folder of the names: the text up to its last '/', or the working
    // directory.
    const std::size_t slash = directory.rfind('/');
    if (slash == std::string::npos) return;
    // For "/run_" the substr would be empty, so the root is named outright; "out/run_" and "out/"
    // both give "out".
    const std::string folder = slash == 0 ? std::string("/") : directory.substr(0, slash);
    if (IsFolder(folder)) return;
    log << "FATAL: the output folder " << folder << " of DefaultOutputDirectory " << directory
        << " in [output_interval] does not exist or is no folder: no output of the run could be written[end-entry]";
    throw ModelError(zonalstatistic::kCodeOpen);
}
