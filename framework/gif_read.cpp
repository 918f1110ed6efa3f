// Decoding GIF87a/GIF89a images into palette indices, their resampling onto
// the model grid and the mapping of indices to values.
#include "gif_read.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>

#include "diaglog.h"
#include "model_error.h"
#include "modelobject.h"

namespace {

constexpr std::uint8_t kExtension = 0x21;
constexpr std::uint8_t kImage = 0x2C;
constexpr std::uint8_t kTrailer = 0x3B;
constexpr double kNodata = -9999;

// Every LZW code is at least 2 bits wide and yields at most one chain of the
// 4096-entry table, so no file fills more pixels than this per byte.
constexpr std::uint64_t kMaxPixelsPerByte = 4 * GifGridReader::kMaxTableSize;

std::string Hex(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
    return text;
}

std::string Size(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

[[noreturn]] void InvalidBlock(int value) {
    throw GifError("invalid extension type ID \"0x" + Hex(value) + "\" found");
}

// Colour table of the packed byte of a descriptor, if any: 3 x 2^(n + 1) bytes.
std::size_t ColourTableBytes(std::uint8_t packed) {
    if (!(packed & 0x80)) return 0;
    // The low three bits give the size: 0x80 means 3 x 2 = 6 bytes, 0x87 means 3 x 256 = 768.
    return 3u * (2u << (packed & 0x07));
}

}  // namespace

void GifRaster::Allocate(int w, int h) {
    width = w;
    height = h;
    // The extra row and column make room for indices that start at 1: 4 x 3 pixels take 5 x 4 = 20
    // cells. Cells that no image fills keep the value 0.
    cells.assign((static_cast<std::size_t>(w) + 1) * (static_cast<std::size_t>(h) + 1), 0.0);
}

GifGridReader::GifGridReader(std::string name) : fileName(std::move(name)) {}

// --- the bytes of the file ----------------------------------------------

void GifGridReader::Load() {
    // A file that cannot be opened leaves data empty, so the failure shows up as an end of file in
    // the first Skip of ReadHeader.
    std::ifstream in(fileName, std::ios::binary);
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    position = 0;
}

void GifGridReader::EndOfFile(const char* what) const {
    throw GifError(std::string("the file ends inside the ") + what + " at byte " + std::to_string(data.size()));
}

std::uint8_t GifGridReader::Byte(const char* what) {
    if (position >= data.size()) EndOfFile(what);
    return data[position++];
}

int GifGridReader::Word(const char* what) {
    // The low byte comes first in the file and is read in a statement of its own, because the
    // operands of | have no fixed order. The bytes 0x40 0x01 give 320.
    const int low = Byte(what);
    return low | (Byte(what) << 8);
}

void GifGridReader::Skip(std::size_t count, const char* what) {
    // position never exceeds data.size(), so this difference cannot wrap round, while position +
    // count could for a huge count.
    if (count > data.size() - position) EndOfFile(what);
    position += count;
}

// Each sub-block is a size byte followed by that many bytes; a size of 0 ends the chain and is
// consumed too, which leaves position at the next block.
void GifGridReader::SkipSubBlocks() {
    for (;;) {
        const std::size_t size = Byte("data sub-blocks of an extension");
        if (size == 0) return;
        if (size > data.size() - position)
            throw GifError("a data sub-block of " + std::to_string(size) + " bytes at byte " +
                           std::to_string(position - 1) + " runs past the end of the file");
        position += size;
    }
}

// --- structure -----------------------------------------------------------

void GifGridReader::ReadHeader(int& width, int& height) {
    // Loads the file and takes the screen size from it, so that the caller can allocate a raster
    // of that size before Decode. Both size checks come before that allocation, so a damaged
    // header cannot ask for a raster out of proportion to the file.
    Load();
    Skip(6, "signature");
    screenWidth = Word("logical screen descriptor");
    screenHeight = Word("logical screen descriptor");
    width = screenWidth;
    height = screenHeight;
    if (screenWidth == 0 || screenHeight == 0)
        throw GifError("the logical screen of " + Size(screenWidth, screenHeight) + " pixels holds no pixel");
    const std::uint64_t pixels = static_cast<std::uint64_t>(screenWidth) * static_cast<std::uint64_t>(screenHeight);
    // With 4096 table entries the limit is 16384 pixels per byte: a file of 100 bytes may announce
    // 1280 x 1280 pixels but not one more.
    if (pixels > kMaxPixelsPerByte * data.size())
        throw GifError("the logical screen of " + Size(screenWidth, screenHeight) + " pixels is larger than the " +
                       std::to_string(data.size()) + " bytes of the file can fill");
}

void GifGridReader::Decode(GifRaster& raster) {
    // The header is read here only if the caller has not done so; otherwise the loaded bytes are
    // used again.
    if (data.empty() || screenWidth == 0) {
        int w = 0, h = 0;
        ReadHeader(w, h);
    }
    // PutPixel counts and wraps by the screen size, so a raster of another size would be filled
    // wrongly or written past its end.
    if (raster.width != screenWidth || raster.height != screenHeight)
        throw GifError("the raster of " + Size(raster.width, raster.height) +
                       " pixels does not match the logical screen of " + Size(screenWidth, screenHeight));
    // The signature and the two screen sizes take the first 10 bytes. Setting the position
    // outright makes decoding start at the same place however far an earlier call had read.
    position = 10;
    const std::uint8_t packed = Byte("logical screen descriptor");
    Skip(2, "logical screen descriptor");
    // The colours themselves are not needed, since the palette index of a pixel is the value that
    // is later mapped.
    Skip(ColourTableBytes(packed), "global colour table");

    for (;;) {
        const std::uint8_t block = Byte("block sequence before the trailer");
        // The trailer is the only regular way out: a file that stops before it ends in an error
        // from Byte. Several images may precede it, each starting again at the first cell and so
        // overwriting earlier pixels.
        if (block == kTrailer) return;
        if (block == kImage) {
            DecodeImage(raster);
            continue;
        }
        if (block != kExtension) InvalidBlock(block);
        const std::uint8_t label = Byte("extension label");
        switch (label) {
            case 0x01: {  // plain text
                // The fixed part has its own size byte and is skipped first; the text follows as
                // ordinary sub-blocks.
                const std::size_t size = Byte("plain text extension");
                Skip(size, "plain text extension");
                SkipSubBlocks();
                break;
            }
            case 0xF9: {  // graphic control
                const int size = Byte("graphic control extension");
                Skip(static_cast<std::size_t>(size), "graphic control extension");
                if (Byte("graphic control extension") != 0)
                    throw GifError("Graphics COntrol extension found, but block end not found as 0x00 after " +
                                   std::to_string(size) + " bytes\n");
                break;
            }
            case 0xFE:  // comment
            case 0xFF:  // application
                // The identifier of an application extension has a size byte of its own, so it is
                // passed over like any other sub-block.
                SkipSubBlocks();
                break;
            default:
                InvalidBlock(label);
        }
    }
}

// --- LZW -----------------------------------------------------------------

void GifGridReader::ResetTable() {
    // The two entries behind the pixel codes stand for the clear and end codes and keep their
    // numbers occupied. For a minimum code size of 2 these are 4 and 5, the first code added is 6,
    // and reading starts with 3 bits and a limit of 8.
    table.assign(static_cast<std::size_t>(clearCode) + 2, Entry{});
    for (int i = 0; i < clearCode; ++i) {
        table[static_cast<std::size_t>(i)].suffix = static_cast<std::uint16_t>(i);
        table[static_cast<std::size_t>(i)].first = static_cast<std::uint16_t>(i);
    }
    codeWidth = minimumCodeSize + 1;
    widthLimit = 1 << codeWidth;
}

// Appends the pixels of prefix followed by lastPixel as one new code. Only the link and the last
// pixel are stored, and the first pixel is copied from the prefix so that FirstChar needs no walk.
// prefix must be an existing entry.
void GifGridReader::AddCode(int prefix, int lastPixel) {
    // A full table stays as it is until the next clear code; the codes keep
    // their 12 bits meanwhile.
    if (static_cast<int>(table.size()) >= kMaxTableSize) return;
    Entry entry;
    entry.prefix = prefix;
    entry.suffix = static_cast<std::uint16_t>(lastPixel);
    entry.first = table[static_cast<std::size_t>(prefix)].first;
    table.push_back(entry);
    // The width grows once the table reaches the limit, because the next code may equal the table
    // size: with 8 entries the code 8 can follow, which needs 4 bits.
    if (static_cast<int>(table.size()) == widthLimit && codeWidth < kMaxCodeBits) {
        ++codeWidth;
        widthLimit <<= 1;
    }
}

int GifGridReader::FirstChar(int code) const { return table[static_cast<std::size_t>(code)].first; }

void GifGridReader::PutPixel(int index, GifRaster& raster) {
    // This check keeps the output position inside the raster, whatever number of pixels the codes
    // expand to.
    if (pixelsWritten >= static_cast<std::uint64_t>(screenWidth) * static_cast<std::uint64_t>(screenHeight))
        throw GifError("the image data hold more pixels than the logical screen of " + Size(screenWidth, screenHeight));
    raster.At(outputRow, outputColumn) = index == 255 ? kNodata : index;
    ++pixelsWritten;
    if (++outputColumn > screenWidth) {
        outputColumn = 1;
        ++outputRow;
    }
}

// Following the prefixes yields the last pixel first, so the chain is collected and then written
// backwards: an entry with suffix 7 and prefix 5 gives 7, 5 in the chain and 5, 7 in the raster.
void GifGridReader::OutputCode(int code, GifRaster& raster) {
    // Prefixes always point to earlier entries, so the walk ends within the
    // table's size.
    chain.clear();
    for (int c = code; c >= 0; c = table[static_cast<std::size_t>(c)].prefix)
        chain.push_back(table[static_cast<std::size_t>(c)].suffix);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) PutPixel(*it, raster);
}

void GifGridReader::DecodeImage(GifRaster& raster) {
    outputRow = 1;
    outputColumn = 1;
    pixelsWritten = 0;
    const int left = Word("image descriptor");
    const int top = Word("image descriptor");
    const int width = Word("image descriptor");
    const int height = Word("image descriptor");
    const std::uint8_t packed = Byte("image descriptor");
    if (left + width > screenWidth || top + height > screenHeight)
        throw GifError("the image of " + Size(width, height) + " pixels at left " + std::to_string(left) + ", top " +
                       std::to_string(top) + " lies outside the logical screen of " + Size(screenWidth, screenHeight));
    Skip(ColourTableBytes(packed), "local colour table");

    minimumCodeSize = Byte("image data");
    // The upper bound keeps the first code width, one bit more than this size, within
    // kMaxCodeBits.
    if (minimumCodeSize < 1 || minimumCodeSize > kMaxCodeBits - 1)
        throw GifError("the LZW minimum code size " + std::to_string(minimumCodeSize) + " is not within 1 to " +
                       std::to_string(kMaxCodeBits - 1));
    clearCode = 1 << minimumCodeSize;
    endCode = clearCode + 1;
    ResetTable();

    std::uint32_t bits = 0;  // pending bits, least significant first
    int bitCount = 0;
    std::size_t blockLeft = 0;
    // The next byte of the code stream; false at the terminating sub-block.
    auto nextByte = [&]() -> bool {
        while (blockLeft == 0) {
            const std::size_t size = Byte("image data");
            if (size == 0) return false;
            if (size > data.size() - position)
                throw GifError("a data sub-block of " + std::to_string(size) + " bytes at byte " +
                               std::to_string(position - 1) + " runs past the end of the file");
            blockLeft = size;
        }
        // New bits go above those still pending, so a code may straddle two bytes or even two
        // sub-blocks. At most 11 bits are pending when a byte is added, which fits the 32 bits
        // easily.
        bits |= static_cast<std::uint32_t>(data[position++]) << bitCount;
        bitCount += 8;
        --blockLeft;
        return true;
    };

    int previous = -1;
    for (;;) {
        bool more = true;
        // Runs until a whole code is pending. At the terminating sub-block the leftover bits are
        // dropped and position stands at the next block, where Decode goes on.
        while (bitCount < codeWidth && (more = nextByte())) {
        }
        if (!more) return;
        // The code is in the lowest bits. With 3-bit codes the bytes 0x8C 0x2D start with 4
        // (clear), 1 and 6, the last made of two bits of the first byte and one of the second.
        const int code = static_cast<int>(bits & ((1u << codeWidth) - 1));
        bits >>= codeWidth;
        bitCount -= codeWidth;

        if (code == clearCode) {
            ResetTable();
            // The code after a clear has no predecessor, so it is written without adding an entry.
            previous = -1;
            continue;
        }
        if (code == endCode) {
            // The rest of this sub-block is dropped; decoding goes on with
            // the next one until the terminator.
            bits = 0;
            bitCount = 0;
            position += blockLeft;
            blockLeft = 0;
            continue;
        }
        const int size = static_cast<int>(table.size());
        if (previous < 0) {
            if (code >= size)
                throw GifError("the LZW code " + std::to_string(code) + " lies beyond the code table of " +
                               std::to_string(size) + " entries");
            OutputCode(code, raster);
        } else if (code < size) {
            OutputCode(code, raster);
            // The new entry is the previous code's pixels plus the first pixel of this one, which
            // is known only now; the table therefore trails the codes by one step.
            AddCode(previous, FirstChar(code));
        } else if (code == size && size < kMaxTableSize) {
            // The code names the entry that is about to be made, so it must be added before it is
            // written. Its last pixel equals its first, that of the previous code: after 4, 1 the
            // code 6 becomes 1, 1.
            AddCode(previous, FirstChar(previous));
            OutputCode(code, raster);
        } else {
            throw GifError("the LZW code " + std::to_string(code) + " lies beyond the code table of " +
                           std::to_string(size) + " entries");
        }
        previous = code;
    }
}

// --- resampling and mapping ------------------------------------------------

void GifGridReader::Resample(const GifRaster& raster, Matrix target, int ncols, int nrows,
                             const GifRasterReference& reference, double xll, double yll, double cellsize) {
    // Bilinear interpolation of the raster at each target point. Row 1 is the top row in both
    // grids. xll and yll are used as the point of the lower left target cell, while x0 and y0 are
    // the raster's outer corner, with the first centre half a cell further in.
    const double s = reference.cellsize;
    const double height = raster.height;
    const double width = raster.width;
    // The limits are applied before the conversion, as a point far outside the raster could give a
    // number that no int holds.
    auto clamp = [](double v, double hi) { return static_cast<int>(std::min(std::max(v, 1.0), hi)); };
    for (int r = nrows; r >= 1; --r) {
        const double y = yll + (nrows - r) * cellsize;
        for (int c = 1; c <= ncols; ++c) {
            // Cells outside the mask take the mask's own value, which Calibrate then leaves alone.
            // Without a mask every cell is interpolated.
            if (reference.mask && reference.mask[r][c] <= kNodata) {
                target[r][c] = reference.mask[r][c];
                continue;
            }
            const double x = xll + (c - 1) * cellsize;
            // Row i holds the centre at or below the point, column j the one
            // at or left of it; beyond the edge both neighbours are the same
            // edge cell, so its value is carried outward.
            const double i = height - std::floor((y - (reference.y0 + s / 2)) / s);
            const double j = 1 + std::floor((x - (reference.x0 + s / 2)) / s);
            const int i1 = clamp(i, height);
            const int i2 = clamp(i - 1, height);
            const int j1 = clamp(j, width);
            const int j2 = clamp(j + 1, width);
            const double l1 = raster.At(i1, j1);
            const double l2 = raster.At(i1, j2);
            const double u1 = raster.At(i2, j1);
            const double u2 = raster.At(i2, j2);
            // One missing neighbour makes the cell missing, even at weight 0; otherwise -9999
            // would be mixed into the value.
            if (l1 <= kNodata || l2 <= kNodata || u1 <= kNodata || u2 <= kNodata) {
                target[r][c] = kNodata;
                continue;
            }
            const double yc = reference.y0 + (height - i1 + 0.5) * s;
            const double fx = (x - (reference.x0 + (j1 - 0.5) * s)) / s;
            const double fy = (y - yc) / s;
            // The four weights add up to 1 even where fx or fy leaves the range 0 to 1 beyond the
            // edge, so equal neighbours return their common value.
            target[r][c] = (1 - fx) * (1 - fy) * l1 + fx * (1 - fy) * l2 + (1 - fx) * fy * u1 + fx * fy * u2;
        }
    }
}

// Replaces the interpolated indices by values in place, so it must run once, after Resample.
// Indices may be fractions by now. With f1 = 0.1, x1 = 0.02 and a threshold of 100, index 50
// becomes 0.1 x e, about 0.27.
void GifGridReader::Calibrate(Matrix target, int ncols, int nrows, const GifMapping& mapping) {
    const double threshold = mapping.threshold;
    for (int r = 1; r <= nrows; ++r) {
        double* row = target[r];
        for (int c = 1; c <= ncols; ++c) {
            const double v = row[c];
            if (v <= kNodata) continue;
            // Index 0 means the value 0 and is tested first, since the exponential would turn it
            // into f1.
            if (v == 0)
                row[c] = 0;
            else if (v <= threshold)
                row[c] = mapping.f1 * std::exp(mapping.x1 * v);
            else if (v <= 250)
                row[c] = mapping.f2 * std::exp(mapping.x2 * v);
            else
                row[c] = kNodata;
        }
    }
}

// --- the read of a grid ----------------------------------------------------

void modelobject::SetGifMapping(double f1, double x1, int threshold, double f2, double x2) {
    // These settings must be made before ReadGifGrid, which refuses to build a grid while
    // gifMappingSet is false.
    gifF1 = f1;
    gifX1 = x1;
    gifThreshold = threshold;
    gifF2 = f2;
    gifX2 = x2;
    gifMappingSet = true;
}

// Runs header, raster, decoding, resampling and mapping in that order. grid is first written by
// Resample, so a fault found in the file leaves it unchanged. Errors of the decoder and a lack of
// memory are both logged and thrown on as model error 22.
void modelobject::ReadGifGrid(const std::string& name, Matrix grid) {
    try {
        GifGridReader reader(name);
        int width = 0;
        int height = 0;
        reader.ReadHeader(width, height);
        GifRaster raster;
        raster.Allocate(width, height);
        reader.Decode(raster);
        // Only an object that knows where the raster lies and how its
        // indices map to values can make a grid of it.
        if (!(rasterCellsize > 0) || !gifMappingSet)
            throw GifError("no raster position and value mapping are set for " + objectName +
                           "; GIF grids are read for interpolated variables only");
        GifGridReader::Resample(raster, grid, ncols, nrows, {rasterXll, rasterYll, rasterCellsize, rasterMask}, xll,
                                yll, cellsize);
        GifGridReader::Calibrate(grid, ncols, nrows, {gifF1, gifX1, gifThreshold, gifF2, gifX2});
    } catch (const GifError& e) {
        *log << "FATAL: error reading GIF " << name << " (" << e.what() << ")[end-entry]";
        throw ModelError(22);
    } catch (const std::bad_alloc&) {
        *log << "FATAL: error reading GIF " << name << " (no memory for the raster of its logical screen)"
             << "[end-entry]";
        throw ModelError(22);
    }
}
