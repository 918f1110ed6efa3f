// Grids given as GIF images, as weather radars deliver them: the palette
// index of every pixel is the datum. The reader decodes the image into a
// raster of indices, resamples it bilinearly onto the model grid and maps
// the indices to values with a two-part exponential function.
//
// The file comes from outside: every count, size and code is checked before
// it is used, and a failure raises GifError with a text that says what was
// wrong.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "memory_handling.h"

class GifError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Palette indices in rows 1..height and columns 1..width (row 1 on top);
// index 255 is held as -9999 (nodata).
struct GifRaster {
    int width = 0;
    int height = 0;
    std::vector<double> cells;  // row-major, (height + 1) x (width + 1), row and column 0 unused

    void Allocate(int w, int h);
    double& At(int row, int column) {
        return cells[static_cast<std::size_t>(row) * (static_cast<std::size_t>(width) + 1) +
                     static_cast<std::size_t>(column)];
    }
    double At(int row, int column) const {
        return cells[static_cast<std::size_t>(row) * (static_cast<std::size_t>(width) + 1) +
                     static_cast<std::size_t>(column)];
    }
};

// Where the raster lies on the model's ground: lower-left corner and cell size.
struct GifRasterReference {
    double x0 = 0;
    double y0 = 0;
    double cellsize = 0;
    Matrix mask = nullptr;  // cells at or below -9999 take the mask's value
};

// Index-to-value mapping: 0 stays 0, up to threshold f1 exp(x1 v), up to
// 250 f2 exp(x2 v), above that nodata.
struct GifMapping {
    double f1 = 0;
    double x1 = 0;
    int threshold = 0;
    double f2 = 0;
    double x2 = 0;
};

class GifGridReader {
public:
    static constexpr int kMaxCodeBits = 12;
    static constexpr int kMaxTableSize = 1 << kMaxCodeBits;

    explicit GifGridReader(std::string fileName);

    // Width and height of the logical screen (the signature is not checked
    // here: the caller has recognised the file already).
    void ReadHeader(int& width, int& height);
    // Decodes every image of the file into the raster, which has the size of
    // the logical screen; pixels fill it row by row from the top left.
    void Decode(GifRaster& raster);

    // Fills rows 1..nrows, columns 1..ncols of target from the raster.
    static void Resample(const GifRaster& raster, Matrix target, int ncols, int nrows,
                         const GifRasterReference& reference, double xll, double yll, double cellsize);
    // Turns indices into values in place.
    static void Calibrate(Matrix target, int ncols, int nrows, const GifMapping& mapping);

private:
    struct Entry {
        std::int32_t prefix = -1;  // -1: a root; otherwise always an earlier entry
        std::uint16_t suffix = 0;  // the last pixel of the chain
        std::uint16_t first = 0;   // the first pixel of the chain
    };

    // --- the bytes of the file --------------------------------------------
    void Load();
    std::uint8_t Byte(const char* what);
    int Word(const char* what);  // 16-bit little-endian
    void Skip(std::size_t count, const char* what);
    void SkipSubBlocks();
    [[noreturn]] void EndOfFile(const char* what) const;

    // --- LZW ---------------------------------------------------------------
    void DecodeImage(GifRaster& raster);
    void ResetTable();
    void AddCode(int prefix, int lastPixel);
    void OutputCode(int code, GifRaster& raster);
    int FirstChar(int code) const;
    void PutPixel(int index, GifRaster& raster);

    std::string fileName;
    std::vector<std::uint8_t> data;
    std::size_t position = 0;
    int screenWidth = 0;
    int screenHeight = 0;

    std::vector<Entry> table;
    std::vector<int> chain;  // pixels of one code, last first
    int minimumCodeSize = 0;
    int clearCode = 0;
    int endCode = 0;
    int codeWidth = 0;
    int widthLimit = 0;  // the table size at which the code widens
    int outputRow = 1;
    int outputColumn = 1;
    std::uint64_t pixelsWritten = 0;
};
