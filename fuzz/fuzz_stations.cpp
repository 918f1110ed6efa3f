// Station files: the header, the record of the model start and the records
// after it, read in small blocks. The first byte picks the nodata bound and
// the additional columns, the second the block size.
#include "diaglog.h"
#include "fuzz_support.h"
#include "model_error.h"
#include "stationfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    fuzz::EnterOwnFolder();
    static const double kBounds[4] = {9999, 0.5, 1e6, 2147483647};
    const double bound = kBounds[data[0] & 3];
    const int additional = (data[0] >> 2) & 3;
    const long blockBytes = 16 + 24 * static_cast<long>(data[1]);
    const std::string name = fuzz::WriteInput("stations.in", data + 2, size - 2);
    fuzz::QuietLog quiet;
    try {
        StationFile file(quiet.log, name, additional, bound, blockBytes);
        file.ReadDescription("fuzz");
        file.FindStartDate("fuzz", fuzz::kStart);
        const std::int64_t endKey = DateKey(fuzz::kEnd);
        for (int step = 0; step < 100000 && file.NextRecord(endKey); ++step) (void)file.Values()[file.StationCount()];
    } catch (const ModelError&) {
    }
    return 0;
}
