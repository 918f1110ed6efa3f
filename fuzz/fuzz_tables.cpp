// The land-use, soil and multilayer land-use tables; the first byte picks
// the table and the soil-model variant.
#include <cstdio>

#include "fuzz_support.h"
#include "landuse_table.h"
#include "model_error.h"
#include "multilayer_table.h"
#include "soil_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    fuzz::EnterOwnFolder();
    // The first byte is kept out of the file, so a one-byte input gives an empty table.
    const std::string name = fuzz::WriteInput("table.in", data + 1, size - 1);
    std::FILE* file = std::fopen(name.c_str(), "r");
    if (!file) return 0;
    fuzz::QuietLog quiet;
    // Byte 4 gives variant 2 and the soil table (4 % 3 = 1); byte 5 picks the multilayer table,
    // which takes no variant.
    const int variant = (data[0] & 0x4) ? 2 : 1;
    try {
        switch (data[0] % 3) {
            case 0:
                ReadLanduseTable(quiet.log, file, variant, "fuzz");
                break;
            case 1:
                ReadSoilTable(quiet.log, file, variant, "fuzz");
                break;
            default:
                ReadMultilayerLanduseTable(quiet.log, file, "fuzz");
                break;
        }
    } catch (const ModelError&) {
    }
    // Reached after a caught ModelError too, so a rejected table does not leave its handle open.
    std::fclose(file);
    return 0;
}
