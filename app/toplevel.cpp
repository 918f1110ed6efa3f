/*
 * Sorts the exception in flight by type and logs it. Each handler then passes its exit code
 * through Aborted, which logs the closing entry and returns the code.
 */
#include "toplevel.h"

#include <exception>
#include <new>
#include <string>

#include "diaglog.h"
#include "model_error.h"

namespace {

constexpr int kMemoryFailureCode = 81;
constexpr int kOtherFailureCode = 1;

int Aborted(DiagLog& log, int code) {
    log << "FATAL: Program aborted with exit code " << code << "[end-entry]";
    return code;
}

}  // namespace

int ReportTopLevelFailure(DiagLog& log) {
    try {
        // Rethrows the current exception; with none being handled this would end in
        // std::terminate. The bad_alloc handler must precede that of its base std::exception, or
        // 81 would never be returned.
        throw;
    } catch (const ModelError& e) {
        log << "FATAL: Execption " << e.code() << " caught at top level![end-entry]";
        return Aborted(log, e.code());
    } catch (const std::bad_alloc&) {
        log << "FATAL: memory allocation error in main (" << kMemoryFailureCode << ")[end-entry]";
        return Aborted(log, kMemoryFailureCode);
    } catch (const std::exception& e) {
        log << "FATAL: exception caught at top level: " << std::string(e.what()) << "[end-entry]";
        return Aborted(log, kOtherFailureCode);
    } catch (...) {
        log << "FATAL: unknown exception caught at top level![end-entry]";
        return Aborted(log, kOtherFailureCode);
    }
}
