// Preprocessing of a control file: symbols, comments and joiners.
#include <cstdio>

#include "defltuzr_preprocess.h"
#include "fuzz_support.h"
#include "model_error.h"

// Runs CompileSymbols on the input written as a control file, deletes the copy it returns and
// accepts a ModelError as a normal outcome.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::EnterOwnFolder();
    const std::string name = fuzz::WriteInput("control.in", data, size);
    fuzz::QuietLog quiet;
    try {
        const std::string copy = CompileSymbols(quiet.log, name, 0);
        std::remove(copy.c_str());
    } catch (const ModelError&) {
    }
    // A throw loses the returned name, so this removal uses a fixed one.
    std::remove("control.in_0.$$$");
    return 0;
}
