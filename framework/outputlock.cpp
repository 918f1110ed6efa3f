#include "outputlock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "diaglog.h"
#include "model_error.h"
#include "texthelpers.h"

namespace {

// A run that ends removes its lock file; one that opened the file just
// before may then hold a removed file and tries again.
constexpr int kAttempts = 8;

// The process id that a lock file holds; 0 when it holds none (yet).
long HolderOf(int descriptor) {
    char text[32] = {};
    const ssize_t length = pread(descriptor, text, sizeof text - 1, 0);
    if (length <= 0) return 0;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    return end != text && pid > 0 ? pid : 0;
}

// True when the descriptor still is the file of that name.
bool IsTheFileOf(int descriptor, const std::string& name) {
    struct stat open {
    }, named{};
    return fstat(descriptor, &open) == 0 && stat(name.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

}  // namespace

OutputFolderLock::OutputFolderLock(DiagLog& log, const std::string& outputDirectory) : fileName_(kFileName) {
    AddDirectory(outputDirectory, fileName_);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const int descriptor = open(fileName_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (descriptor < 0) {
            log << "WARNING: cannot create the lock file " << fileName_ << " (" << std::string(std::strerror(errno))
                << "): the output folder is not guarded against a second run[end-entry]";
            return;
        }
        if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (error == EWOULDBLOCK) {
                const long holder = HolderOf(descriptor);
                close(descriptor);
                log << "FATAL: another run writes into the same output folder: the lock file " << fileName_
                    << " is held by ";
                if (holder > 0)
                    log << "process " << holder;
                else
                    log << "a running process";
                log << " (give each run its own DefaultOutputDirectory)[end-entry]";
                throw ModelError(kCodeInUse);
            }
            close(descriptor);
            log << "WARNING: cannot lock " << fileName_ << " (" << std::string(std::strerror(error))
                << "): the output folder is not guarded against a second run[end-entry]";
            return;
        }
        if (!IsTheFileOf(descriptor, fileName_)) {
            close(descriptor);
            continue;
        }
        // What a stale file held (the id of a run that was killed) goes.
        const std::string pid = std::to_string(static_cast<long>(getpid())) + "\n";
        if (ftruncate(descriptor, 0) != 0 || pwrite(descriptor, pid.data(), pid.size(), 0) < 0) {
            // The lock holds all the same; a second run's message then
            // names no process.
        }
        descriptor_ = descriptor;
        return;
    }
    log << "WARNING: cannot take the lock file " << fileName_
        << " (it keeps being removed): the output folder is not guarded against a second run[end-entry]";
}

OutputFolderLock::~OutputFolderLock() {
    if (descriptor_ < 0) return;
    // Removed while still locked: a run that opens the name afterwards makes
    // a new file.
    unlink(fileName_.c_str());
    close(descriptor_);
}
