// Stack files, text or binary.
#include "fuzz_support.h"
#include "model_error.h"

// Passes the input after its first byte to ReadStack, on a geometry picked by that byte, and frees
// whatever stack was allocated, even after a ModelError.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    fuzz::EnterOwnFolder();
    const std::string name = fuzz::WriteInput("stack.in", data + 1, size - 1);
    fuzz::QuietLog quiet;
    fuzz::Object object(quiet.log, "");
    fuzz::PickGeometry(object, data[0]);
    Matrix3d stack = nullptr;
    try {
        // Bit 4 is independent of the geometry, which uses the low two bits.
        object.ReadStack(name, stack, data[0] & 0x10);
    } catch (const ModelError&) {
    }
    if (stack) object.free_matrix3d(stack, 1, object.Rows());
    return 0;
}
