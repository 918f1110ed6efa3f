// Time series read block by block, stepping through every record.
#include "fuzz_support.h"
#include "model_error.h"
#include "timeseriesbuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    fuzz::EnterOwnFolder();
    // Small blocks, so that the refills are reached with small inputs.
    const std::int64_t blockBytes = 16 + 8 * static_cast<std::int64_t>(data[0]);
    const std::string name = fuzz::WriteInput("series.in", data + 1, size - 1);
    try {
        TimeSeriesBuffer series(name, 0, blockBytes);
        for (int step = 0; step < 100000; ++step) {
            if (series.status != TimeSeriesBuffer::kMoreData && series.status != TimeSeriesBuffer::kLastBlock) break;
            (void)series.GetDate();
            for (std::int64_t v = -1; v <= series.ValueCount(); ++v) (void)series.GetValue(v);
            series.MovePosition(step % 3 == 0 ? -1 : 0);
            series.Next();
        }
    } catch (const ModelError&) {
    }
    return 0;
}
