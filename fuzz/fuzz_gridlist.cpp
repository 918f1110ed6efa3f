// Grid lists of method 9: the header as a station file's, the record of the
// model start, then one grid name per step. The first byte picks the
// additional columns.
#include "diaglog.h"
#include "fuzz_support.h"
#include "gridlist.h"
#include "model_error.h"
#include "stationfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    fuzz::EnterOwnFolder();
    const int additional = data[0] & 3;
    const std::string name = fuzz::WriteInput("gridlist.in", data + 1, size - 1);
    fuzz::QuietLog quiet;
    try {
        // The interpolator reads the header first, for the reference of GIF images.
        StationFile header(quiet.log, name, additional, 9999);
        header.ReadDescription("fuzz");
    } catch (const ModelError&) {
    }
    try {
        GridListFile list(quiet.log, name, additional);
        list.FindStartDate("fuzz", fuzz::kStart);
        const std::int64_t endKey = DateKey(fuzz::kEnd);
        for (int step = 0; step < 100000 && list.NextRecord(endKey); ++step) (void)list.GridName().size();
    } catch (const ModelError&) {
    }
    return 0;
}
