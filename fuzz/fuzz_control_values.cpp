// Positional values of a control-file section, read as the sub-models read
// them: the first byte chooses the kinds of the values, one bit pair each.
#include "fuzz_support.h"
#include "model_error.h"

// Writes the input after its first two bytes to a file and reads up to eight values from its
// section through one model object, with a bit pair picking the reader for each. A ModelError ends
// the sequence early, and the control file is closed after it as well.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    fuzz::EnterOwnFolder();
    // Both bytes are used, low byte first, because eight pairs need 16 bits: 0xE4 then 0x00 gives
    // kinds 0, 1, 2, 3 and then 0 four times.
    const std::uint16_t kinds = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
    const std::string name = fuzz::WriteInput("values.in", data + 2, size - 2);
    fuzz::QuietLog quiet;
    fuzz::Object object(quiet.log, name);
    if (!object.Control().Open(name)) return 0;
    try {
        object.FindSection("[section]", true);
        for (int i = 0; i < 8; ++i) {
            int a = 0, b = 0;
            long l = 0;
            double x = 0, y = 0;
            std::string s, t;
            switch ((kinds >> (2 * i)) & 3) {
                case 0:
                    object.ReadControlValue(a, "int ", i % 2 == 0 ? 10 : 0);
                    break;
                case 1:
                    object.ReadControlValue(x, "double ");
                    break;
                case 2:
                    object.ReadControlValue(s, "text ", 50);
                    break;
                default:
                    // The position picks the reader here: ints at 0, 3 and 6, doubles at 1, 4 and
                    // 7, texts at 2, long at 5.
                    if (i % 3 == 0)
                        object.ReadControlValues2(a, b, "ints ");
                    else if (i % 3 == 1)
                        object.ReadControlValues2(x, y, "doubles ");
                    else if (i % 2 == 0)
                        object.ReadControlValues2(s, t, "texts ");
                    else
                        object.ReadControlValue(l, "long ");
                    break;
            }
        }
    } catch (const ModelError&) {
    }
    object.Control().Close();
    return 0;
}
