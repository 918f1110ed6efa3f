// A standard grid given as a GIF image, on the real binary: a file that does
// not decode ends the run with code 22 and says what was wrong.
#include <gtest/gtest.h>

#include <string>

#include "e2e_support.h"

using namespace e2e;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// grid.gif of tests/data/gif: its image data start with a sub-block of 30
// bytes at byte 792.
const std::string kGif = KORVA_E2E_CASES "/../../data/gif/grid.gif";

class GifGrid : public ::testing::Test {
protected:
    void SetUp() override {
        CopyCase("minimal", dir.path());
        std::string text = ReadFile(dir / "run.ctl");
        const std::string from = "[standard_grids]\n0";
        text.replace(text.find(from), from.size(), "[standard_grids]\n1\nradar.gif radar 0");
        WriteFile(dir / "run.ctl", text);
    }
    RunResult RunWith(const std::string& bytes) {
        WriteFile(dir / "radar.gif", bytes);
        return RunKorva(dir.path(), {"run.ctl"});
    }
    TempDir dir;
};

TEST_F(GifGrid, FaultyFilesEndTheRunWithCode22) {
    const std::string gif = ReadFile(kGif);
    ASSERT_EQ(gif.size(), 844u);
    std::string corrupt = gif;
    corrupt.replace(793, 2, "\xFF\xFF");
    struct Case {
        const char* what;
        std::string bytes;
        const char* text;
    };
    const Case cases[] = {
        {"truncated", gif.substr(0, 800),
         "error reading GIF radar.gif (a data sub-block of 30 bytes at byte 792 runs past the end of the file)"},
        {"corrupt code stream", corrupt,
         "error reading GIF radar.gif (the LZW code 511 lies beyond the code table of 258 entries)"},
        {"half a header", gif.substr(0, 8),
         "error reading GIF radar.gif (the file ends inside the logical screen "
         "descriptor at byte 8)"},
        // A standard grid has no raster position and no value mapping.
        {"valid", gif,
         "error reading GIF radar.gif (no raster position and value mapping are set for defaults; "
         "GIF grids are read for interpolated variables only)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult r = RunWith(c.bytes);
        EXPECT_EQ(r.exitCode, 22) << r.output;
        EXPECT_TRUE(Contains(r.output, c.text)) << r.output;
    }
}

}  // namespace
