// GIF images read as grids: decoding of files made by gifbuild (see
// tests/data/gif/make_gifs.py), resampling, mapping and the faults of files
// from outside.
#include "gif_read.h"

#include <cmath>

#include "gridfile_support.h"

namespace {

const std::string kData = KORVA_TEST_DATA "/gif/";

// The indices of grid.gif, row 1 on top.
const int kGrid[4][6] = {
    {0, 10, 20, 30, 40, 50},
    {127, 128, 250, 251, 255, 60},
    {1, 2, 3, 4, 5, 6},
    {200, 100, 50, 25, 12, 6},
};

// grid.gif: 781 bytes of header and palette, the image descriptor, the
// minimum code size at 791, one sub-block of 30 bytes at 792, its
// terminator at 823, then a comment and the trailer.
constexpr std::size_t kDescriptor = 781;
constexpr std::size_t kCodeSize = 791;
constexpr std::size_t kFirstBlock = 792;

// Packs LZW codes least significant bit first into sub-blocks of 255 bytes
// with the terminator, the code width following the table as a GIF encoder
// lets it grow.
std::string PackCodes(int minimumCodeSize, const std::vector<int>& codes) {
    const int clear = 1 << minimumCodeSize;
    int width = minimumCodeSize + 1;
    int size = clear + 2;
    bool first = true;
    std::string bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (int code : codes) {
        bits |= static_cast<std::uint32_t>(code) << count;
        count += width;
        while (count >= 8) {
            bytes += static_cast<char>(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
        if (code == clear) {
            width = minimumCodeSize + 1;
            size = clear + 2;
            first = true;
            continue;
        }
        if (code == clear + 1) continue;
        if (!first && size < 4096 && ++size == (1 << width) && width < 12) ++width;
        first = false;
    }
    if (count > 0) bytes += static_cast<char>(bits & 0xFF);
    std::string blocks;
    for (std::size_t i = 0; i < bytes.size(); i += 255) {
        const std::string part = bytes.substr(i, 255);
        blocks += static_cast<char>(part.size()) + part;
    }
    return blocks + '\0';
}

std::string Le16(int v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// A GIF89a with a screen of width x height, no colour table and one image
// of the same size made of `imageData` (minimum code size and sub-blocks).
std::string MakeGif(int width, int height, const std::string& imageData, const std::string& before = "") {
    return "GIF89a" + Le16(width) + Le16(height) + std::string("\0\0\0", 3) + before + "\x2C" + Le16(0) + Le16(0) +
           Le16(width) + Le16(height) + '\0' + imageData + "\x3B";
}

class GifRead : public GridFileTest {
protected:
    // Decodes the file into a raster of its logical screen; returns the
    // text raised, empty when none.
    std::string Decode(const std::string& path, GifRaster& raster) {
        try {
            GifGridReader reader(path);
            int w = 0, h = 0;
            reader.ReadHeader(w, h);
            raster.Allocate(w, h);
            reader.Decode(raster);
        } catch (const GifError& e) {
            return e.what();
        }
        return "";
    }
    std::string DecodeText(const std::string& bytes) {
        WriteFile("image.gif", bytes);
        GifRaster raster;
        return Decode("image.gif", raster);
    }
    static std::string GridBytes() { return FileText(kData + "grid.gif"); }

    // The radar mapping of the documentation of such images.
    void UseRadarMapping() { object_->SetGifMapping(8.916787e-5, 0.0767528404, 127, 6.00e-006, 0.098); }
};

double Radar(double v) {
    if (v <= -9999) return v;
    if (v == 0) return 0;
    if (v <= 127) return 8.916787e-5 * std::exp(0.0767528404 * v);
    if (v <= 250) return 6.00e-006 * std::exp(0.098 * v);
    return -9999;
}

TEST_F(GifRead, DecodesFilesOfAStandardTool) {
    GifRaster raster;
    ASSERT_EQ(Decode(kData + "grid.gif", raster), "");
    ASSERT_EQ(raster.width, 6);
    ASSERT_EQ(raster.height, 4);
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 6; ++c) {
            const int index = kGrid[r - 1][c - 1];
            EXPECT_EQ(raster.At(r, c), index == 255 ? -9999 : index) << r << "/" << c;
        }

    // 4800 pseudo-random indices: the codes widen to 12 bits and the table
    // is cleared on the way.
    GifRaster wide;
    ASSERT_EQ(Decode(kData + "wide.gif", wide), "");
    ASSERT_EQ(wide.width, 80);
    ASSERT_EQ(wide.height, 60);
    std::uint64_t v = 1;
    int wrong = 0;
    for (int r = 1; r <= 60; ++r)
        for (int c = 1; c <= 80; ++c) {
            v = (1103515245 * v + 12345) % 2147483648u;
            const int index = static_cast<int>((v >> 16) % 256);
            if (wide.At(r, c) != (index == 255 ? -9999 : index)) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(GifRead, GridOnTheRasterCentresTakesTheMappedIndices) {
    // Model cells of 100 m whose lower-left corners lie on the raster's
    // cell centres: each cell takes its pixel, mapped.
    Build(6, 4, 600000, 200000, 100, -9999);
    WriteFile("radar.gif", GridBytes());
    object_->SetStationReference(nullptr, 600000 - 50, 200000 - 50, 100);
    UseRadarMapping();
    Matrix m = nullptr;
    ASSERT_EQ(CodeOf([&] { object_->ReadGrid("radar.gif", m, 0, true, false, false, false, false, 0); }), -1)
        << Console();
    Own(m);
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 6; ++c) {
            SCOPED_TRACE(std::to_string(r) + "/" + std::to_string(c));
            // The pixel, its right neighbour and the two above it must all
            // hold data; index 255 sits at row 2, column 5.
            const bool touchesNodata = (r == 2 || r == 3) && (c == 4 || c == 5);
            const double expected = touchesNodata ? -9999 : Radar(kGrid[r - 1][c - 1]);
            EXPECT_NEAR(m[r][c], expected, std::fabs(expected) * 1e-12);
        }
    EXPECT_NEAR(m[2][1], 1.526, 0.001);  // index 127, the threshold
    EXPECT_NEAR(m[2][2], 1.682, 0.001);  // index 128
    EXPECT_EQ(m[1][1], 0.0);             // index 0
    EXPECT_EQ(m[2][3], Radar(250));
}

TEST_F(GifRead, ObjectWithoutRasterReferenceOrMappingRefusesTheGrid) {
    Build(6, 4, 600000, 200000, 100, -9999);
    WriteFile("radar.gif", GridBytes());
    for (int set = 0; set < 2; ++set) {
        SCOPED_TRACE(set);
        // First neither is set, then only the mapping.
        if (set == 1) UseRadarMapping();
        Matrix m = nullptr;
        EXPECT_EQ(CodeOf([&] { object_->ReadGrid("radar.gif", m, 0, true, false, false, false, false, 0); }), 22);
        if (m) Own(m);
        const std::string text =
            "error reading GIF radar.gif (no raster position and value mapping are set for "
            "gridtest; GIF grids are read for interpolated variables only)\n";
        int count = 0;
        for (std::size_t at = Console().find(text); at != std::string::npos; at = Console().find(text, at + 1)) ++count;
        EXPECT_EQ(count, set + 1);
    }
}

TEST_F(GifRead, ResampleInterpolatesAndCarriesTheEdgeOutward) {
    GifRaster raster;
    raster.Allocate(2, 2);
    raster.At(1, 1) = 10;
    raster.At(1, 2) = 20;
    raster.At(2, 1) = 30;
    raster.At(2, 2) = 50;
    // Raster cells of 10 m from (0, 0): centres at x 5 and 15, y 15 (row 1) and 5 (row 2).
    Build(4, 3, 0, 0, 5, -9999, {{1, 4}});
    Matrix target = NewMatrix(0.0);
    Matrix mask = NewMatrix(1.0);
    mask[1][4] = -9999;
    GifGridReader::Resample(raster, target, 4, 3, {0, 0, 10, mask}, 0, 0, 5);
    // Lower-left corners: x 0, 5, 10, 15 by column; y 10, 5, 0 by row.
    struct Case {
        int r, c;
        double expected;
    };
    for (const Case& k : {Case{2, 2, 30},               // on the centre of raster (2, 1)
                          Case{2, 3, (30 + 50) / 2.0},  // half-way along the lower row
                          Case{1, 3, (30 + 50 + 10 + 20) / 4.0}, Case{1, 2, (30 + 10) / 2.0},
                          Case{2, 1, 30},        // left of the first centre: the edge value
                          Case{3, 4, 50},        // below and right of the last centre
                          Case{1, 4, -9999}}) {  // outside the catchment: the mask's value
        SCOPED_TRACE(std::to_string(k.r) + "/" + std::to_string(k.c));
        EXPECT_DOUBLE_EQ(target[k.r][k.c], k.expected);
    }

    // Nodata in any of the four pixels around a point.
    raster.At(1, 2) = -9999;
    GifGridReader::Resample(raster, target, 4, 3, {0, 0, 10, nullptr}, 0, 0, 5);
    EXPECT_EQ(target[1][3], -9999);
    EXPECT_EQ(target[2][3], -9999);  // weight 0 for the upper row, yet nodata
    EXPECT_EQ(target[3][1], 30);
}

TEST_F(GifRead, CalibrateFollowsTheTwoBranches) {
    Build(7, 1, 0, 0, 1, -9999);
    Matrix m = NewMatrix({{-9999, 0, 1, 127, 127.5, 250, 250.5}});
    GifGridReader::Calibrate(m, 7, 1, {2, 0.5, 127, 3, 0.25});
    const double expected[7] = {
        -9999, 0, 2 * std::exp(0.5), 2 * std::exp(63.5), 3 * std::exp(127.5 / 4), 3 * std::exp(62.5), -9999};
    for (int c = 1; c <= 7; ++c) EXPECT_DOUBLE_EQ(m[1][c], expected[c - 1]) << c;
}

TEST_F(GifRead, FaultsOfTheFileEndTheRunWithCode22) {
    const std::string grid = GridBytes();
    auto with = [&](std::size_t at, const std::string& bytes) {
        std::string s = grid;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    struct Case {
        const char* what;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"cut in the palette", grid.substr(0, 100), "the file ends inside the global colour table at byte 100"},
        {"cut inside the image data", grid.substr(0, kFirstBlock + 10),
         "a data sub-block of 30 bytes at byte 792 runs past the end of the file"},
        {"cut before the trailer", grid.substr(0, grid.size() - 1),
         "the file ends inside the block sequence before the trailer at byte 843"},
        {"first code beyond the table", with(kFirstBlock + 1, "\xFF\xFF"),
         "the LZW code 511 lies beyond the code table of 258 entries"},
        {"minimum code size 12", with(kCodeSize, "\x0C"), "the LZW minimum code size 12 is not within 1 to 11"},
        {"minimum code size 0", with(kCodeSize, std::string(1, '\0')),
         "the LZW minimum code size 0 is not within 1 to 11"},
        {"image wider than the screen", with(kDescriptor + 5, "\x07"),
         "the image of 7 x 4 pixels at left 0, top 0 lies outside the logical screen of 6 x 4"},
        {"image below the screen", with(kDescriptor + 3, "\x01"),
         "the image of 6 x 4 pixels at left 0, top 1 lies outside the logical screen of 6 x 4"},
        // A screen of 3 rows (and an image that says so) with 4 rows of data.
        {"more pixels than the screen", with(kDescriptor + 7, "\x03").replace(8, 1, "\x03"),
         "the image data hold more pixels than the logical screen of 6 x 3"},
        {"empty screen", with(6, std::string(2, '\0')), "the logical screen of 0 x 4 pixels holds no pixel"},
        {"screen too large for the file", with(6, "\xFF\xFF\xFF\xFF"),
         "the logical screen of 65535 x 65535 pixels is larger than the 844 bytes of the file can fill"},
        {"unknown extension", with(kDescriptor, "\x21\x2A"), "invalid extension type ID \"0x2A\" found"},
        {"unknown block", with(kDescriptor, "\x07"), "invalid extension type ID \"0x7\" found"},
        {"graphic control without its end",
         grid.substr(0, kDescriptor) + std::string("\x21\xF9\x04\x00\x05\x00\x00\x07", 8) + grid.substr(kDescriptor),
         "Graphics COntrol extension found, but block end not found as 0x00 after 4 bytes\n"},
        {"comment sub-block past the end", grid.substr(0, 830),
         "a data sub-block of 15 bytes at byte 826 runs past the end of the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeText(c.bytes), c.text);
    }

    // As a grid read: the run ends with the reader's text.
    Build(6, 4, 600000, 200000, 100, -9999);
    object_->SetStationReference(nullptr, 600000, 200000, 100);
    UseRadarMapping();
    WriteFile("cut.gif", grid.substr(0, kFirstBlock + 10));
    Matrix m = nullptr;
    EXPECT_EQ(CodeOf([&] { object_->ReadGrid("cut.gif", m, 0, true, false, false, false, false, 0); }), 22);
    if (m) Own(m);
    EXPECT_TRUE(
        ConsoleHas("error reading GIF cut.gif (a data sub-block of 30 bytes at byte 792 runs past the end "
                   "of the file)\n"))
        << Console();
}

TEST_F(GifRead, ExtensionsColourTablesAndASecondImage) {
    // A global table of 2 colours (6 bytes), a plain text and an application
    // extension, an image with a local table of 4 colours (12 bytes) and a
    // second image, which writes over the raster again from the top left.
    const std::string plainText = std::string("\x21\x01\x0C", 3) + std::string(12, 'p') +
                                  "\x03"
                                  "abc" +
                                  '\0';
    const std::string application = std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00", 18) + '\0';
    const std::string first = std::string("\x2C\0\0\0\0\x04\0\x02\0\x81", 10) + std::string(12, 'c') + "\x02" +
                              PackCodes(2, {4, 1, 6, 7, 1, 1, 5});
    const std::string second = std::string("\x2C\0\0\0\0\x02\0\x01\0\0", 10) + "\x02" + PackCodes(2, {4, 2, 2, 5});
    const std::string bytes = "GIF89a" + Le16(4) + Le16(2) + std::string("\x80\0\0", 3) + std::string(6, 'g') +
                              plainText + application + first + second + "\x3B";
    WriteFile("layers.gif", bytes);
    GifRaster raster;
    ASSERT_EQ(Decode("layers.gif", raster), "");
    const double expected[8] = {2, 2, 1, 1, 1, 1, 1, 1};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(raster.At(i / 4 + 1, i % 4 + 1), expected[i]) << i;
}

TEST_F(GifRead, CodeStreamRules) {
    // Minimum code size 2: roots 0 to 3, clear 4, end 5, first new code 6.
    struct Case {
        const char* what;
        std::vector<int> codes;
        std::string text;
        std::vector<double> pixels;  // of a 4 x 2 screen, when decoded
    };
    const Case cases[] = {
        {"a new code refers to the entry being made", {4, 1, 6, 2, 3, 5}, "", {1, 1, 1, 2, 3, 0, 0, 0}},
        {"a known chain", {4, 1, 2, 6, 7, 5}, "", {1, 2, 1, 2, 2, 1, 0, 0}},
        {"first code beyond the table", {4, 6}, "the LZW code 6 lies beyond the code table of 6 entries", {}},
        {"code two beyond the table", {4, 1, 7}, "the LZW code 7 lies beyond the code table of 6 entries", {}},
        {"clear code restarts the table", {4, 1, 4, 6}, "the LZW code 6 lies beyond the code table of 6 entries", {}},
        // After the end code the rest of the sub-block is dropped.
        {"end code ends the sub-block", {4, 3, 5, 1, 1, 1, 1, 1, 1}, "", {3, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("codes.gif", MakeGif(4, 2, "\x02" + PackCodes(2, c.codes)));
        GifRaster raster;
        ASSERT_EQ(Decode("codes.gif", raster), c.text);
        for (std::size_t i = 0; i < c.pixels.size(); ++i)
            EXPECT_EQ(raster.At(static_cast<int>(i / 4) + 1, static_cast<int>(i % 4) + 1), c.pixels[i]) << i;
    }

    // A full table of 4096 entries stays full until the next clear code:
    // 4091 single-pixel codes fill it, later ones still decode.
    std::vector<int> codes{4};
    for (int i = 0; i < 4100; ++i) codes.push_back(i % 3);
    codes.push_back(5);
    WriteFile("full.gif", MakeGif(100, 41, "\x02" + PackCodes(2, codes)));
    GifRaster raster;
    ASSERT_EQ(Decode("full.gif", raster), "");
    EXPECT_EQ(raster.At(41, 100), 4099 % 3);
    EXPECT_EQ(raster.At(41, 91), 4090 % 3);
}

}  // namespace
