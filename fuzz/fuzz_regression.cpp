// Regression files, text ("jr?mo" header) or binary records of 120 bytes,
// from the record of the model start on, in blocks of a few records.
#include "diaglog.h"
#include "fuzz_support.h"
#include "model_error.h"
#include "regressionfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    fuzz::EnterOwnFolder();
    const long blockRecords = 1 + (data[0] & 7);
    const std::string name = fuzz::WriteInput("regression.in", data + 1, size - 1);
    fuzz::QuietLog quiet;
    try {
        RegressionFile file(quiet.log, name, blockRecords);
        file.FindStartDate("fuzz", fuzz::kStart);
        for (int step = 0; step < 100000 && file.NextRecord(); ++step) (void)file.Values()[RegressionFile::kValues];
    } catch (const ModelError&) {
    }
    return 0;
}
