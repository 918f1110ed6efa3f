// Cost of a GIF grid read: decoding per pixel (the 80 x 60 test image, read
// many times) and resampling plus mapping per model cell (a 2000 x 2000 grid
// from a 900 x 900 raster). Both loops are serial; best of a few rounds.
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "gif_read.h"

namespace {

constexpr int kRounds = 5;

double BestSeconds(const std::function<void()>& body) {
    double best = 1e30;
    for (int i = 0; i < kRounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        body();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (took.count() < best) best = took.count();
    }
    return best;
}

}  // namespace

int main() {
    const char* image = KORVA_TEST_DATA "/gif/wide.gif";
    constexpr int kReads = 2000;
    const double decode = BestSeconds([&] {
        for (int i = 0; i < kReads; ++i) {
            GifGridReader reader(image);
            int w = 0, h = 0;
            reader.ReadHeader(w, h);
            GifRaster raster;
            raster.Allocate(w, h);
            reader.Decode(raster);
        }
    });
    std::printf("decode    %8.2f ns per pixel (file read included)\n", decode / (kReads * 80.0 * 60.0) * 1e9);

    constexpr int kCols = 2000, kRows = 2000, kRaster = 900;
    GifRaster raster;
    raster.Allocate(kRaster, kRaster);
    for (int r = 1; r <= kRaster; ++r)
        for (int c = 1; c <= kRaster; ++c)
            raster.At(r, c) = (r * 7 + c * 13) % 256 == 255 ? -9999 : (r * 7 + c * 13) % 256;
    std::vector<double> cells(static_cast<std::size_t>(kRows + 1) * (kCols + 1));
    std::vector<double*> rows(kRows + 1);
    for (int r = 1; r <= kRows; ++r)
        rows[static_cast<std::size_t>(r)] = cells.data() + static_cast<std::size_t>(r) * (kCols + 1);
    Matrix target = rows.data();
    // Raster cells of 1000 m over model cells of 500 m, shifted by a quarter.
    const GifRasterReference reference{-250, -250, 1000, nullptr};
    const GifMapping mapping{8.916787e-5, 0.0767528404, 127, 6.00e-006, 0.098};
    const double resample = BestSeconds([&] {
        GifGridReader::Resample(raster, target, kCols, kRows, reference, 0, 0, 500);
        GifGridReader::Calibrate(target, kCols, kRows, mapping);
    });
    std::printf("resample+calibrate %8.2f ns per cell\n", resample / (double(kCols) * kRows) * 1e9);
    return 0;
}
