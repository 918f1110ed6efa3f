// Grid files of every format (GIF images with an index mapping when bit 5 of
// the first byte is set), read with and without the filling of holes.
#include <cstring>

#include "fuzz_support.h"
#include "model_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    fuzz::EnterOwnFolder();
    const std::uint8_t mode = data[0];
    const std::string name = fuzz::WriteInput("grid.in", data + 2, size - 2);
    fuzz::QuietLog quiet;
    fuzz::Object object(quiet.log, "");
    // A GIF image is resampled onto the model grid whatever its size, so a
    // huge model grid would only spend the time on allocating it.
    const bool gif = size >= 6 && std::memcmp(data + 2, "GIF8", 4) == 0;
    fuzz::PickGeometry(object, gif ? static_cast<std::uint8_t>(data[1] % 3) : data[1]);
    if (mode & 0x20) object.SetGifMapping(0.5, 0.0, 200, 2.0, -100.0);
    Matrix m = nullptr;
    try {
        object.ReadGrid(name, m, mode % 3, true, true, mode & 0x4, mode & 0x8, mode & 0x10, 0.0);
    } catch (const ModelError&) {
    }
    // The process row range is every row, so the reader allocated them all.
    if (m) object.free_matrix(m, 1, object.Rows(), 1, object.Columns());
    std::remove("modell_0.log");  // the hole-filling report grows with every input
    return 0;
}
