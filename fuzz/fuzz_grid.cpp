// Grid files of every format, read with and without the filling of holes.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    fuzz::EnterOwnFolder();
    const std::uint8_t mode = data[0];
    const std::string name = fuzz::WriteInput("grid.in", data + 2, size - 2);
    fuzz::QuietLog quiet;
    fuzz::Object object(quiet.log, "");
    fuzz::PickGeometry(object, data[1]);
    Matrix m = nullptr;
    try {
        object.ReadGrid(name, m, mode % 3, true, true, mode & 0x4, mode & 0x8, mode & 0x10, 0.0);
    } catch (int) {
    }
    // The process row range is every row, so the reader allocated them all.
    if (m) object.free_matrix(m, 1, object.Rows(), 1, object.Columns());
    return 0;
}
