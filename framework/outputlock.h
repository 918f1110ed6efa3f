// A run's claim on its output folder. Two runs writing into one folder at
// once would append every table row twice and write over each other's
// grids; the second one is stopped at set-up instead.
//
// The claim is the file "korva.lock" among the outputs, locked by the
// kernel (flock) for as long as the run lasts and holding the run's process
// id for the message of a second run. The kernel drops the lock when its
// process ends in any way, so a lock file left by a run that was killed
// blocks nothing: the next run takes it over. The file is removed when the
// lock is released, at every end of a run that unwinds (normal, fatal code,
// Ctrl-C choices).
#pragma once

#include <string>

class DiagLog;

class OutputFolderLock {
public:
    static constexpr const char* kFileName = "korva.lock";
    static constexpr int kCodeInUse = 13;

    // Takes the lock of the folder the output directory names (joined to the
    // file name as every output name is; empty: the working directory). A
    // lock held by a running process ends the run (FATAL naming the lock file
    // and the process, kCodeInUse). A lock file that cannot be made (a folder
    // without write rights) only warns: the folder is then not guarded, and
    // the writers of the run report their own failures.
    OutputFolderLock(DiagLog& log, const std::string& outputDirectory);
    ~OutputFolderLock();

    OutputFolderLock(const OutputFolderLock&) = delete;
    OutputFolderLock& operator=(const OutputFolderLock&) = delete;

    const std::string& FileName() const { return fileName_; }
    bool Held() const { return descriptor_ >= 0; }

private:
    std::string fileName_;
    int descriptor_ = -1;
};
