// Grid and stack files written and read by the threads: the same bytes and
// matrices as a plain one-row-after-the-other writer and reader, for any
// thread count and for text files laid out in any way.
#include <omp.h>

#include <cmath>

#include "gridfile_support.h"
#include "numbertext.h"

namespace {

constexpr int kColumns = 37;  // divides by none of the thread counts
constexpr int kRows = 23;

// Eighths from -12.5 to 12.5, nodata here and there, and values of other
// magnitudes, negative zero and tiny ones at the start of row 2.
double Value(int r, int c) {
    if (r == 2 && c <= 6) {
        const double specials[6] = {1e-7, -3.5e-5, 2.5e-300, 1234567.8, -0.0, 600012.7};
        return specials[c - 1];
    }
    if ((r * 5 + c) % 11 == 0) return -9999;
    return ((r * 41 + c * 7) % 201 - 100) / 8.0;
}

class ThreadedGridFiles : public GridFileTest {
protected:
    void SetUp() override {
        GridFileTest::SetUp();
        // Holes: two cells at the left of row 4, the right end of row 9 and
        // all of row 17 lie outside the catchment.
        std::vector<std::pair<int, int>> inactive = {{4, 1}, {4, 2}};
        for (int c = 30; c <= kColumns; ++c) inactive.push_back({9, c});
        for (int c = 1; c <= kColumns; ++c) inactive.push_back({17, c});
        Build(kColumns, kRows, 600000, 200000, 100, -9999, inactive);
    }
    void TearDown() override {
        omp_set_num_threads(defaultThreads_);
        GridFileTest::TearDown();
    }

    Matrix Canonical() {
        Matrix m = NewMatrix(0.0);
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kColumns; ++c) m[r][c] = Value(r, c);
        return m;
    }
    static const std::string& Header() {
        static const std::string h =
            "ncols\t37\nnrows\t23\nxllcorner\t600000\nyllcorner\t200000\ncellsize\t100\nnodata_value\t-9999\n";
        return h;
    }
    static std::string G(double v) {
        char text[numbertext::kMaxGLength];
        return std::string(text, numbertext::FormatG(text, v));
    }
    // The text writer in its plain form: one row after the other, a row
    // without memory as nodata, masked cells outside the row's extent.
    std::string SerialText(Matrix m, bool masked) const {
        std::string out = Header();
        for (int r = 1; r <= kRows; ++r) {
            for (int c = 1; c <= kColumns; ++c) {
                if (c > 1) out += '\t';
                const bool outside = extents_[r].last < 1 || c < extents_[r].first || c > extents_[r].last;
                // The model's nodata value is the one of a row without memory.
                out += !m[r] ? "-9999" : G(masked && outside ? -9999 : m[r][c]);
            }
            out += '\n';
        }
        return out;
    }
    void ExpectCanonical(Matrix m, const std::string& what) const {
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kColumns; ++c) {
                const double v = Value(r, c);
                ASSERT_TRUE(m[r][c] == v && std::signbit(m[r][c]) == std::signbit(v))
                    << what << ": row " << r << ", col " << c << " is " << m[r][c] << ", not " << v;
            }
    }

    int defaultThreads_ = omp_get_max_threads();
};

TEST_F(ThreadedGridFiles, TextWritersGiveThePlainWritersBytes) {
    for (const int threads : {1, 16}) {
        omp_set_num_threads(threads);
        const std::string t = std::to_string(threads);
        Matrix m = Canonical();
        object_->WriteGrid("plain" + t + ".asc", m, true, false);
        EXPECT_EQ(FileText("plain" + t + ".asc"), SerialText(m, false)) << threads << " threads";
        // A row without memory in the middle.
        double* kept = m[11];
        m[11] = nullptr;
        object_->WriteGrid("nullrow" + t + ".asc", m, true, false);
        EXPECT_EQ(FileText("nullrow" + t + ".asc"), SerialText(m, false)) << threads << " threads";
        m[11] = kept;
        const std::string masked = SerialText(m, true);
        object_->WriteGridMasked("masked" + t + ".asc", m, true, false);
        EXPECT_EQ(FileText("masked" + t + ".asc"), masked) << threads << " threads";
        EXPECT_EQ(m[17][5], -9999);
        EXPECT_EQ(m[9][30], -9999);
        EXPECT_EQ(m[9][29], Value(9, 29));
    }
    // The specials as "%g" writes them.
    EXPECT_NE(FileText("plain1.asc").find("\n1e-07\t-3.5e-05\t2.5e-300\t1.23457e+06\t-0\t600013\t"), std::string::npos);
}

TEST_F(ThreadedGridFiles, BinaryFilesAndReadsDoNotDependOnTheThreadCount) {
    for (const bool doubles : {true, false}) {
        std::string first;
        for (const int threads : {1, 16}) {
            omp_set_num_threads(threads);
            const std::string name = std::string(doubles ? "g" : "f") + std::to_string(threads) + ".bin";
            object_->WriteGrid(name, Canonical(), false, doubles);
            const std::string bytes = FileText(name);
            ASSERT_EQ(bytes.size(), (12u + kColumns * kRows) * (doubles ? 8u : 4u));
            if (first.empty()) first = bytes;
            EXPECT_EQ(bytes, first) << threads << " threads";
            Matrix m = nullptr;
            ASSERT_EQ(CodeOf([&] { object_->ReadGrid(name, m, 0, true, false, false, false, false, 0); }), -1);
            Own(m);
            for (int r = 1; r <= kRows; ++r)
                for (int c = 1; c <= kColumns; ++c) {
                    const double v = doubles ? Value(r, c) : static_cast<double>(static_cast<float>(Value(r, c)));
                    ASSERT_EQ(m[r][c], v) << name << " row " << r << ", col " << c;
                }
        }
        // Values follow the header row by row.
        const std::size_t cell = 12 + 2 * kColumns + 3;  // row 3, column 4
        if (doubles) {
            EXPECT_EQ(Doubles(first)[cell], Value(3, 4));
        } else {
            EXPECT_EQ(Floats(first)[cell], static_cast<float>(Value(3, 4)));
        }
    }
}

struct Layout {
    const char* what;
    std::string separator;  // between the values of a row
    std::string lineEnd;    // behind a row
    std::string headerEnd;  // behind the nodata value
    int brokenRow;          // this row goes on on a second line (0: none, -1: every row)
    bool pairs;             // two rows per line
    bool lastLineEnd;
};

std::string LayoutText(const Layout& l) {
    std::string out =
        "ncols 37\nnrows 23\nxllcorner 600000\nyllcorner 200000\ncellsize 100\nnodata_value -9999" + l.headerEnd;
    for (int r = 1; r <= kRows; ++r) {
        for (int c = 1; c <= kColumns; ++c) {
            if (c > 1) out += (l.brokenRow == r || l.brokenRow == -1) && c == 20 ? l.lineEnd : l.separator;
            // Exact text: 600012.7 needs seven digits.
            out += numbertext::FormatExact(Value(r, c));
        }
        const bool last = r == kRows;
        if (last && !l.lastLineEnd) break;
        out += l.pairs && r % 2 == 1 && !last ? l.separator : l.lineEnd;
    }
    return out;
}

TEST_F(ThreadedGridFiles, EveryTextLayoutGivesTheSameMatrix) {
    const std::vector<Layout> layouts = {
        {"tabs", "\t", "\n", "\n", 0, false, true},
        {"CRLF", " ", "\r\n", "\r\n", 0, false, true},
        {"extra blanks", "  \t ", "  \n ", " \n\n  ", 0, false, true},
        {"blank lines between rows", " ", "\n\n", "\n", 0, false, true},
        {"one row broken over two lines", " ", "\n", "\n", 12, false, true},
        {"every row broken", " ", "\n", "\n", -1, false, true},
        {"two rows per line", " ", "\n", "\n", 0, true, true},
        {"data on the line of the header", " ", "\n", " ", 0, false, true},
        {"last line without a line end", " ", "\n", "\n", 0, false, false},
        {"CRLF, broken row, no last line end", " ", "\r\n", "\r\n", 20, false, false},
    };
    for (const Layout& l : layouts) {
        WriteFile("layout.asc", LayoutText(l) + (l.lastLineEnd ? "trailing words are never read\n" : ""));
        for (const int threads : {1, 16}) {
            omp_set_num_threads(threads);
            Matrix m = nullptr;
            ASSERT_EQ(CodeOf([&] { object_->ReadGrid("layout.asc", m, 0, true, false, false, false, false, 0); }), -1)
                << l.what << "\n"
                << Console();
            Own(m);
            ExpectCanonical(m, std::string(l.what) + ", " + std::to_string(threads) + " threads");
        }
    }
}

TEST_F(ThreadedGridFiles, TextReadFailuresNameTheCellForEveryThreadCount) {
    const Layout regular{"", " ", "\n", "\n", 0, false, true};
    const Layout broken{"", " ", "\n", "\n", 5, false, true};
    std::string text = LayoutText(regular);
    // Row 12, column 5 becomes a word.
    std::size_t at =
        text.find("cellsize 100\nnodata_value -9999\n") + std::string("cellsize 100\nnodata_value -9999\n").size();
    for (int r = 1; r < 12; ++r) at = text.find('\n', at) + 1;
    for (int c = 1; c < 5; ++c) at = text.find(' ', at) + 1;
    const std::string bad = text.substr(0, at) + "x" + text.substr(text.find(' ', at));
    // Behind a broken row 5, the end of the file cuts row 23 after column 30.
    std::string cut = LayoutText(broken);
    std::size_t end = cut.rfind('\n', cut.size() - 2);  // before row 23
    for (int c = 1; c <= 30; ++c) end = cut.find(' ', end + 1);
    cut.resize(end);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {bad, "error reading ascii grid bad.asc in ASCII-Format in row 12, col 5\n"},
        {cut, "error reading ascii grid bad.asc in ASCII-Format in row 23, col 31\n"},
    };
    for (const auto& c : cases) {
        WriteFile("bad.asc", c.first);
        for (const int threads : {1, 16}) {
            omp_set_num_threads(threads);
            console_.str("");
            Matrix m = nullptr;
            EXPECT_EQ(CodeOf([&] { object_->ReadGrid("bad.asc", m, 0, true, false, false, false, false, 0); }), 22);
            EXPECT_EQ(m, nullptr);
            EXPECT_EQ(Console(), c.second) << threads << " threads";
        }
    }
}

TEST_F(ThreadedGridFiles, TextStacksWriteAndReadTheSameForEveryThreadCount) {
    // Two levels; the second is the first negated and halved.
    Matrix3d s = object_->matrix3d(1, kRows, 1, kColumns, 1, kRows);
    std::string expected =
        "stack_ncols\t37\nnrows\t23\nxll\t600000\nyll\t200000\ncs\t100\nnodata\t-9999\ncnt\t0\n"
        "min\t0\nmax\t0\nsum\t0\naverage\t0\nnumlevels\t1\n";
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kColumns; ++c) {
            s[r][c][0] = Value(r, c);
            s[r][c][1] = -Value(r, c) / 2;
            expected += G(s[r][c][0]) + "\n" + G(s[r][c][1]) + "\n";
        }
    for (const int threads : {1, 16}) {
        omp_set_num_threads(threads);
        object_->WriteStack("s.stk", s, 1, true, false);
        EXPECT_EQ(FileText("s.stk"), expected) << threads << " threads";
    }
    object_->free_matrix3d(s, 1, kRows);

    // CRLF, and from cell (7, 3) on two values to a line.
    std::string text =
        "stack_ncols 37\r\nnrows 23\r\nxll 600000\r\nyll 200000\r\ncs 100\r\nnodata -9999\r\ncnt 0\r\n"
        "min 0\r\nmax 0\r\nsum 0\r\naverage 0\r\nnumlevels 1\r\n";
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kColumns; ++c) {
            const bool pairs = r > 7 || (r == 7 && c >= 3);
            text += numbertext::FormatExact(Value(r, c)) + (pairs ? " " : "\r\n") +
                    numbertext::FormatExact(-Value(r, c) / 2) + "\r\n";
        }
    WriteFile("crlf.stk", text);
    for (const int threads : {1, 16}) {
        omp_set_num_threads(threads);
        Matrix3d read = nullptr;
        ASSERT_EQ(CodeOf([&] { EXPECT_EQ(object_->ReadStack("crlf.stk", read, true), 1); }), -1) << Console();
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kColumns; ++c) {
                ASSERT_EQ(read[r][c][0], Value(r, c)) << r << " " << c;
                ASSERT_EQ(read[r][c][1], -Value(r, c) / 2) << r << " " << c;
            }
        object_->free_matrix3d(read, 1, kRows);
    }
}

}  // namespace
