// The block machinery under the grid and stack text files, with blocks far
// smaller than a line, so that lines cross blocks and the buffer must grow.
#include <gtest/gtest.h>
#include <omp.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "textblocks.h"

namespace {

// A temporary file holding `text`, open for reading.
struct TextFile {
    explicit TextFile(const std::string& text) : file(std::tmpfile()) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::rewind(file);
    }
    ~TextFile() { std::fclose(file); }
    std::FILE* file;
};

struct ParseCase {
    const char* what;
    std::string text;
    std::int64_t lines;         // lines read in the parallel pass
    std::int64_t resumeOffset;  // where the sequential scanner takes over
};

TEST(TextBlocks, ParseLinesStopsAtTheFirstLineOfAnotherShape) {
    // Three numbers per line are wanted, four lines.
    const std::vector<ParseCase> cases = {
        {"regular", "1 2 3\n4 5 6\n7 8 9\n10 11 12\n", 4, 0},
        {"blanks, CRLF, blank lines, no last line end", "  1\t2  3 \r\n\r\n4 5 6\r\n\n 7 8 9\n10 11 12", 4, 0},
        {"a row broken over two lines", "1 2 3\n4 5\n6\n7 8 9\n10 11 12\n", 1, 6},
        {"two rows on one line", "1 2 3\n4 5 6 7 8 9\n10 11 12\n", 1, 6},
        {"a word after the numbers", "1 2 3\n4 5 6 x\n", 1, 6},
        {"the file ends early", "1 2 3\n4 5 6\n", 2, 12},
        {"lines behind the last one are not read", "1 2 3\n4 5 6\n7 8 9\n10 11 12\nnot a number\n", 4, 0},
    };
    const int defaultThreads = omp_get_max_threads();
    for (const ParseCase& c : cases) {
        for (const int threads : {1, 16}) {
            omp_set_num_threads(threads);
            TextFile f(c.text);
            std::vector<double> values(12, -1);
            const textblocks::LinePass pass = textblocks::ParseLines(
                f.file, 0, 4, 3, [&values](std::int64_t i) { return values.data() + 3 * i; }, 5);
            EXPECT_EQ(pass.lines, c.lines) << c.what << ", " << threads << " threads";
            if (pass.lines < 4) {
                EXPECT_EQ(pass.resumeOffset, c.resumeOffset) << c.what;
            }
            for (std::int64_t i = 0; i < 3 * pass.lines; ++i)
                EXPECT_EQ(values[static_cast<std::size_t>(i)], static_cast<double>(i + 1)) << c.what;
        }
    }
    omp_set_num_threads(defaultThreads);
}

TEST(TextBlocks, ParseLinesStartsAtTheOffset) {
    // The header's rest ("-9999\n") lies before the offset.
    TextFile f("nodata -9999 \n-0.5 1e-7\n+2 -3e+02\n");
    std::vector<double> values(4, 0);
    const textblocks::LinePass pass = textblocks::ParseLines(
        f.file, 12, 2, 2, [&values](std::int64_t i) { return values.data() + 2 * i; }, 3);
    EXPECT_EQ(pass.lines, 2);
    EXPECT_EQ(values, (std::vector<double>{-0.5, 1e-7, 2, -300}));
}

TEST(TextBlocks, WriteRowsKeepsTheOrderForAnyThreadCountAndBlockSize) {
    // Row r is r copies of the letter 'a' + r % 26 and a line end.
    auto format = [](std::int64_t r, char* p) {
        std::memset(p, 'a' + static_cast<int>(r % 26), static_cast<std::size_t>(r));
        p += r;
        *p++ = '\n';
        return p;
    };
    const int defaultThreads = omp_get_max_threads();
    std::string expected;
    for (int r = 3; r <= 70; ++r)
        expected += std::string(static_cast<std::size_t>(r), static_cast<char>('a' + r % 26)) + "\n";
    for (const int threads : {1, 3, 16}) {
        for (const std::size_t blockBytes : {std::size_t{1}, std::size_t{100}, textblocks::kBlockBytes}) {
            omp_set_num_threads(threads);
            std::FILE* file = std::tmpfile();
            ASSERT_TRUE(textblocks::WriteRows(file, 3, 70, 71, format, blockBytes));
            std::string got(static_cast<std::size_t>(std::ftell(file)), '\0');
            std::rewind(file);
            ASSERT_EQ(std::fread(&got[0], 1, got.size(), file), got.size());
            std::fclose(file);
            EXPECT_EQ(got, expected) << threads << " threads, blocks of " << blockBytes;
        }
    }
    omp_set_num_threads(defaultThreads);
}

}  // namespace
