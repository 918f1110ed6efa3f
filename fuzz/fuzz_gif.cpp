// GIF images decoded, resampled onto a small model grid and mapped to
// values. The first 60 bytes give what the interpolator would take from its
// control block and its list header: the mapping f1, x1, f2, x2, the
// raster's lower-left corner and cell size (finite doubles, the cell size
// above 0, as those readers let through) and the threshold; the image follows.
#include <cmath>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "gif_read.h"

namespace {
constexpr std::size_t kSettingsBytes = 7 * sizeof(double) + sizeof(std::int32_t);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kSettingsBytes) return 0;
    double v[7];
    std::memcpy(v, data, sizeof v);
    for (double x : v)
        if (!std::isfinite(x)) return 0;
    if (!(v[6] > 0)) return 0;
    std::int32_t threshold = 0;
    std::memcpy(&threshold, data + sizeof v, sizeof threshold);
    fuzz::EnterOwnFolder();
    const std::string name = fuzz::WriteInput("image.gif", data + kSettingsBytes, size - kSettingsBytes);
    try {
        GifGridReader reader(name);
        int width = 0, height = 0;
        reader.ReadHeader(width, height);
        // A logical screen larger than a radar image only spends the time on its allocation.
        if (static_cast<long long>(width) * height > 4000000) return 0;
        GifRaster raster;
        raster.Allocate(width, height);
        reader.Decode(raster);
        constexpr int kRows = 3, kColumns = 4;
        std::vector<double> cells((kRows + 1) * (kColumns + 1), 0.0);
        std::vector<double*> rows(kRows + 1, nullptr);
        for (int r = 1; r <= kRows; ++r) rows[static_cast<std::size_t>(r)] = cells.data() + r * (kColumns + 1);
        GifGridReader::Resample(raster, rows.data(), kColumns, kRows, {v[4], v[5], v[6], nullptr}, 600000, 200000, 100);
        GifGridReader::Calibrate(rows.data(), kColumns, kRows, {v[0], v[1], threshold, v[2], v[3]});
    } catch (const GifError&) {
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
