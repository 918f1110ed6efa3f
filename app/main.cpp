// Entry point: reads the command line, creates the log and makes one model
// run per control file.
#include <malloc.h>
#include <omp.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "banner.h"
#include "ctrlc.h"
#include "diaglog.h"
#include "modappli.h"
#include "model_error.h"
#include "thread_budget.h"
#include "wait_policy.h"
#include "toplevel.h"

namespace {

constexpr const char* kLevelOption = "-diaglevel:";
constexpr std::size_t kLevelOptionLength = 11;
constexpr const char* kFileOption = "-diagfile:";
constexpr std::size_t kFileOptionLength = 10;
constexpr std::size_t kMaxControlFileName = 1200;

constexpr const char* kUsage =
    "FATAL: \nusage: zadizar[o]<32|64> <1st cntrl-file> [<2nd cntrl-file> ... [n-th cntrl-file]] "
    "[-diagfile:<diagnostics_file> [-diaglevel:<FATAL|ERROR|WARNING|INFO|DEBUG>]]\n[end-entry]";

struct CommandLine {
    std::string diagFile;
    int level = kDiagDebug;
    std::vector<int> controlFiles;  // argument indices
};

CommandLine ParseCommandLine(int argc, char** argv) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strncmp(arg, kLevelOption, kLevelOptionLength) == 0)
            line.level = DiagLevelFromWord(arg + kLevelOptionLength);
        else if (std::strncmp(arg, kFileOption, kFileOptionLength) == 0)
            line.diagFile = arg + kFileOptionLength;
        else
            line.controlFiles.push_back(i);
    }
    return line;
}

int RunAll(DiagLog& log, int argc, char** argv, const CommandLine& line) {
    LogStartBanner(log);
    if (argc < 2) {
        log << kUsage;
        throw ModelError(2);
    }
    int exitCode = 0;
    for (int index : line.controlFiles) {
        if (std::strlen(argv[index]) > kMaxControlFileName) {
            log << "FATAL: the control-file path is longer than 1200 characters: " << std::string(argv[index])
                << "[end-entry]";
            throw ModelError(17);
        }
        std::unique_ptr<ModellApplication> app(new ModellApplication(log, argc, argv, index));
        SetCurrentApplication(app.get());
        exitCode = 0;
        ArmCtrlCHandler();
        exitCode = app->run();
        app->ClearMemory();
        app.reset();
        SetCurrentApplication(nullptr);
    }
    log << "exitcode " << exitCode << "[end-entry]";
    log << "o.k.\n\nthe end.[end-entry]";
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    StartWithShortSpins(argv);
    // The steps allocate and free buffers of a grid's size; by default the
    // heap gives such memory back to the system at every free and the next
    // step faults it in again, all threads waiting on the kernel. Grids up to
    // 32 MB stay in the heap and the heap keeps what it has.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    // The cost of a row differs between rows (snow or none, sun or shade)
    // and between moments of a shared machine's cores, so the row loops hand
    // out rows as threads become free. Every row is computed alone and its
    // sums are combined in row order, so the results do not depend on which
    // thread takes a row. OMP_SCHEDULE, where set, still decides.
    if (!std::getenv("OMP_SCHEDULE")) omp_set_schedule(omp_sched_dynamic, 4);
    threadbudget::Begin();
    const CommandLine line = ParseCommandLine(argc, argv);
    std::unique_ptr<DiagLog> log;
    try {
        log = std::make_unique<DiagLog>(line.diagFile, line.level);
    } catch (const ModelError& e) {
        return e.code();
    }
    SetCurrentApplication(nullptr);
    try {
        const int exitCode = RunAll(*log, argc, argv, line);
        log.reset();
        return exitCode;
    } catch (...) {
        // The run that was registered for Ctrl-C is gone.
        SetCurrentApplication(nullptr);
        const int code = ReportTopLevelFailure(*log);
        log.reset();
        // A failed run is not torn down (no state file; a failure in the time
        // loop has written the rows of the tables): the process ends at once
        // with the code; the shell sees code & 255.
        return code;
    }
}
