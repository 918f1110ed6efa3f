// The substances of a control file ("[substance_transport]").
#include "fuzz_support.h"
#include "model_error.h"
#include "tracer_ini.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::EnterOwnFolder();
    // No byte serves as a selector here, so an empty input is run as well.
    const std::string name = fuzz::WriteInput("tracers.in", data, size);
    fuzz::QuietLog quiet;
    int error = 0;
    int count = 0;
    tracer_info* table = nullptr;
    try {
        tracer_ini_class tracers(error, quiet.log, name, false, false, "", "", nullptr, count, table);
        // Skipped when the constructor throws a ModelError, which counts as a normal end.
        tracers.DeleteModule();
    } catch (const ModelError&) {
    }
    return 0;
}
