// The state file's added lines (written and read by the same code) and its
// safe write through a temporary file.
#include <gtest/gtest.h>

#include <omp.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "diaglog.h"
#include "statefile.h"
#include "thrown_code.h"

namespace {

namespace fs = std::filesystem;

// Binary, so that the comparison sees each byte as written. A missing file gives an empty string.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class StateFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) /
              (std::string("statefile_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    std::ostringstream console;
    // Declared after console, because members are built in this order and the log takes the
    // stream. Its file is /dev/null, so the test folder holds state files alone and the tests can
    // count what is left in it.
    DiagLog log{console, "/dev/null", 4};
};

TEST_F(StateFile, AddedLinesKeepEveryDigitAndTheirLabels) {
    const std::vector<double> values = {0.1, 1.0 / 3.0, -2.5e-300, 123456789.123456789};
    std::vector<double> cells(3 * 5, -9999);
    std::vector<double*> rows(4, nullptr);
    // Rows and columns count from 1, as in the model: rows[0] stays null and column 0 of each row
    // is unused.
    for (int r = 1; r <= 3; ++r) rows[static_cast<std::size_t>(r)] = cells.data() + (r - 1) * 5;
    rows[2][2] = 2.0 / 3.0;
    rows[2][3] = 7;
    // First and last active column per row, entry 0 unused. A last column below the first, as in
    // {2, 1}, means a row without cells; row 2 has cells 2 to 3.
    const RowExtent extents[4] = {{0, 0}, {2, 1}, {2, 3}, {1, 4}};  // row 1 holds no active cell
    std::string text = "[block]\n1 (own line)\n";
    // Parse starts at this offset, so that the block's own line is not taken for an added one.
    const std::size_t added = text.size();
    statefile::AddLine(text, "values", "some values", values);
    statefile::AddGrid(text, "grid", "a grid", rows.data(), extents, 3);
    // The empty line closes the block. Without it or a following block header, Complete would be
    // false.
    text += "\n[next]\n";
    EXPECT_NE(text.find("0.33333333333333331\t"), std::string::npos) << text;
    EXPECT_NE(text.find("(values:\tsome values)\n"), std::string::npos);
    // A grid is stored as one line per row, labelled with the row number; the row without cells
    // gets its line too.
    EXPECT_NE(text.find("(grid[1]:\ta grid, row 1)\n"), std::string::npos);

    statefile::AddedLines lines;
    std::string bad;
    ASSERT_TRUE(lines.Parse(text, added, bad)) << bad;
    EXPECT_TRUE(lines.Complete());
    EXPECT_FALSE(lines.OldFile());
    ASSERT_NE(lines.Find("values"), nullptr);
    EXPECT_EQ(*lines.Find("values"), values);
    std::vector<double> copy(3 * 5, 0);
    std::vector<double*> copyRows(4, nullptr);
    for (int r = 1; r <= 3; ++r) copyRows[static_cast<std::size_t>(r)] = copy.data() + (r - 1) * 5;
    // An empty string means success, otherwise the label of the first row that does not fit comes
    // back. The last two arguments are the lowest value allowed and the nodata value, which is
    // exempt from it.
    EXPECT_EQ(lines.ReadGrid("grid", copyRows.data(), extents, 3, 0, -9999), "");
    EXPECT_EQ(copyRows[2][2], 2.0 / 3.0);
    EXPECT_EQ(copyRows[2][3], 7);
    EXPECT_EQ(copyRows[3][4], -9999);  // nodata passes the lowest value
    // a storage below its lowest value, a row of another length
    EXPECT_EQ(lines.ReadGrid("grid", copyRows.data(), extents, 3, 10, -9999), "grid[2]");
    // Row 2 now expects three cells and its line has two.
    const RowExtent wider[4] = {{0, 0}, {2, 1}, {2, 4}, {1, 4}};
    EXPECT_EQ(lines.ReadGrid("grid", copyRows.data(), wider, 3, 0, -9999), "grid[2]");
}

TEST_F(StateFile, OldFilesCutOffFilesAndValuesThatAreNoNumbers) {
    statefile::AddedLines lines;
    std::string bad;
    // the block's own lines only: a file written before the added lines
    ASSERT_TRUE(lines.Parse("1 (own)\n\n", 8, bad));
    EXPECT_TRUE(lines.OldFile());
    // The header of the next block closes a block as well as an empty line does.
    ASSERT_TRUE(lines.Parse("[a]\n1\t(x:\tt)\n[b]\n", 4, bad));
    EXPECT_TRUE(lines.Complete());
    // cut before the empty line, or inside the last line
    statefile::AddedLines cut;
    ASSERT_TRUE(cut.Parse("1\t(x:\tt)\n", 0, bad));
    EXPECT_FALSE(cut.Complete());
    EXPECT_FALSE(cut.OldFile());
    statefile::AddedLines half;
    // A line without the end of its label is no parse error: it is left out, and the block counts
    // as incomplete.
    ASSERT_TRUE(half.Parse("1\t(x:\tt)\n2\t(y:", 0, bad));
    EXPECT_FALSE(half.Has("y"));
    EXPECT_FALSE(half.Complete());
    statefile::AddedLines text;
    // A word among the numbers is an error, and the label of that line is handed back to be
    // reported.
    EXPECT_FALSE(text.Parse("1\tabc\t(z:\tt)\n\n", 0, bad));
    EXPECT_EQ(bad, "z");
    // finite, at least the lowest value, within 1e15
    EXPECT_TRUE(statefile::ValuesFit({0, 1e15}, 0));
    EXPECT_FALSE(statefile::ValuesFit({0, 2e15}, 0));
    EXPECT_FALSE(statefile::ValuesFit({-1}, 0));
    EXPECT_FALSE(statefile::ValuesFit({std::nan("")}, -1e15));
}

TEST_F(StateFile, TheExactValueServesWhereItPrintsAsTheBlocksValue) {
    const std::vector<double> exact = {0.12345678901, 5};
    // The block's line holds few digits. Printed with the block's own format, 0.12345678901 gives
    // 0.123457 as well, so the exact value stands for the same number and is taken.
    EXPECT_EQ(statefile::Refined(0.123457, &exact, 0, "%lf"), 0.12345678901);
    EXPECT_EQ(statefile::Refined(0.123457, &exact, 0, "%g"), 0.12345678901);
    // The exact 5 does not print like 4, so the value from the block wins and an edit by hand is
    // respected.
    EXPECT_EQ(statefile::Refined(4, &exact, 1, "%lf"), 4);  // the block's line was edited
    EXPECT_EQ(statefile::Refined(4, nullptr, 1, "%lf"), 4);
}

TEST_F(StateFile, BlocksAreWrittenOnceAndAFailureLeavesTheOldFile) {
    const fs::path state = dir / "state.txt";
    std::ofstream(state) << "old\n";
    {
        statefile::Writer w;
        w.Append(state.string(), "[b]\n\n");
        EXPECT_EQ(Read(state), "old\n");  // nothing until the commit
        w.Commit(log);
    }
    EXPECT_EQ(Read(state), "old\n[b]\n\n");
    {
        statefile::Writer w;
        w.Create(state.string(), "[a]\n\n");
        // Create drops the old content, and Append then adds to what this writer has gathered, not
        // to the file on disk. Both blocks arrive with one commit.
        w.Append(state.string(), "[b]\n\n");
        w.Commit(log);
        EXPECT_FALSE(w.Pending());
    }
    EXPECT_EQ(Read(state), "[a]\n\n[b]\n\n");
    // Nothing but the state file may be left, so the temporary file is gone after a commit.
    for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().filename(), "state.txt");

    // a folder that cannot take the temporary file
    const fs::path missing = dir / "missing" / "state.txt";
    statefile::Writer w;
    w.Create(missing.string(), "[a]\n\n");
    EXPECT_EQ(ThrownCode([&] { w.Commit(log); }), statefile::kWriteFailed);
    EXPECT_NE(console.str().find("error writing the state file " + missing.string()), std::string::npos)
        << console.str();
    // a target that cannot be replaced: the temporary file goes again
    fs::create_directories(dir / "taken");
    statefile::Writer x;
    x.Create((dir / "taken").string(), "[a]\n\n");
    EXPECT_EQ(ThrownCode([&] { x.Commit(log); }), statefile::kWriteFailed);
    EXPECT_TRUE(fs::is_directory(dir / "taken"));
    // Folders are not counted: the one file is state.txt, so the failed commit left no temporary
    // file behind.
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
    EXPECT_EQ(Read(state), "[a]\n\n[b]\n\n");
}

// What a failed write says of the previous file is what is so; a folder
// that is not there is found before the run, with the entry the final
// write would give.
TEST_F(StateFile, AFailedWriteSaysWhetherThereWasAPreviousFile) {
    std::ofstream(dir / "plain.txt") << "a file\n";
    std::ofstream(dir / "state.txt") << "old\n";
    // the temporary file cannot be made beside the old file
    fs::create_directory(dir / ("state.txt." + std::to_string(getpid()) + ".tmp"));
    fs::create_directory(dir / "taken");
    const std::string kept = "the previous state file is left as it was";
    const std::string none = "there was no previous state file";
    struct Case {
        std::string path;
        std::string error;
        std::string tail;
        bool folderMissing;
    };
    // The second path uses a plain file as a folder. The third target is itself a folder, which
    // does not count as a previous file. In the fourth the target is in order, but a folder has
    // the name of the temporary file, so the old file stays.
    const std::vector<Case> cases = {
        {(dir / "missing" / "state.txt").string(), "No such file or directory", none, true},
        {(dir / "plain.txt" / "state.txt").string(), "Not a directory", none, true},
        {(dir / "taken").string(), "Is a directory", none, false},
        {(dir / "state.txt").string(), "Is a directory", kept, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string entry = "error writing the state file " + c.path + " (" + c.error + "); " + c.tail + "\n";
        // Emptied before each call, because the entry is compared as a whole.
        console.str("");
        statefile::Writer w;
        w.Create(c.path, "[a]\n\n");
        EXPECT_EQ(ThrownCode([&] { w.Commit(log); }), statefile::kWriteFailed);
        EXPECT_EQ(console.str(), entry);

        console.str("");
        // The check finds a missing folder and nothing more: the last two cases pass it silently
        // and fail at the commit.
        const int code = ThrownCode([&] { statefile::CheckFolderExists(log, c.path); });
        EXPECT_EQ(code, c.folderMissing ? statefile::kWriteFailed : 0);
        EXPECT_EQ(console.str(), c.folderMissing ? entry : "");
    }
    EXPECT_EQ(Read(dir / "state.txt"), "old\n");
    // a name without a folder lies in the working directory
    EXPECT_EQ(ThrownCode([&] { statefile::CheckFolderExists(log, "state.txt"); }), 0);
    // The folder of this path is the root, not an empty name.
    EXPECT_EQ(ThrownCode([&] { statefile::CheckFolderExists(log, "/state.txt"); }), 0);
}

// The yardstick for FormatExact17. Seventeen significant digits are enough to read any double back
// unchanged.
std::string Printf17(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

TEST(StateFileNumbers, EveryDigitAsPrintfWritesIt) {
    // Chosen at the edges of the format: signed zeros, the change to an exponent between 1e-4 and
    // 1e-5 and between 1e16 and 1e17, numbers that round up to a further digit, and the smallest
    // and largest doubles.
    const double cases[] = {0.0,
                            -0.0,
                            0.1,
                            -0.1,
                            1.0 / 3.0,
                            2.0 / 3.0,
                            1,
                            -7,
                            100,
                            123456789,
                            1e15,
                            -1e15,
                            1e16,
                            1e17,
                            99999999999999999.0,
                            123456789012345678.0,
                            0.30000000000000004,
                            9007199254740993.0,
                            1.2345678901234567e-5,
                            1e-4,
                            1e-5,
                            0.0001,
                            0.00001234,
                            5e-324,
                            -5e-324,
                            DBL_MIN,
                            DBL_TRUE_MIN * 12345,
                            2.2250738585072009e-308,
                            DBL_MAX,
                            -DBL_MAX,
                            0.5,
                            2.5,
                            9.5,
                            0.95,
                            99999.999999999999,
                            1e300,
                            1.7976931348623157e308,
                            4.35,
                            273.15,
                            -9999};
    for (double v : cases) {
        char text[40];
        // The function returns the length, which is what the string is built from, so the text
        // needs no closing zero.
        EXPECT_EQ(std::string(text, statefile::FormatExact17(text, v)), Printf17(v)) << Printf17(v);
    }
    // any finite bit pattern, and numbers of the usual magnitudes
    std::uint64_t state = 36;
    int checked = 0;
    for (int i = 0; i < 200000; ++i) {
        // A fixed start and arithmetic that wraps at 64 bits give the same numbers in each run, so
        // a failure can be repeated.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        double v = 0;
        std::memcpy(&v, &state, sizeof v);
        // Odd rounds scale the upper 53 bits to between -2048 and 6144; even rounds keep the raw
        // bit pattern, which covers the whole range of exponents.
        if (i % 2) v = static_cast<double>(state >> 11) * std::ldexp(1.0, -40) - 2048.0;
        if (!std::isfinite(v)) continue;
        char text[40];
        const std::string ours(text, statefile::FormatExact17(text, v));
        if (ours != Printf17(v)) {
            ADD_FAILURE() << ours << " against " << Printf17(v);
            break;
        }
        ++checked;
    }
    // Patterns that are infinite or not a number are skipped. This makes sure that few were, and
    // that the loop did not pass by checking next to nothing.
    EXPECT_GT(checked, 190000);
}

// A grid's records as the row-by-row printf form gives them.
std::string PrintedGrid(const std::string& label, const std::string& text, double** rows, const RowExtent* extents,
                        int nrows) {
    std::string out;
    for (int r = 1; r <= nrows; ++r) {
        // Each value is followed by a tab and the label ends the line, so a row without cells
        // consists of its label alone.
        for (int c = extents[r].first; c <= extents[r].last; ++c) out += Printf17(rows[r][c]) + "\t";
        out += "(" + label + "[" + std::to_string(r) + "]:\t" + text + ", row " + std::to_string(r) + ")\n";
    }
    return out;
}

// A grid of 400 x 300 cells, large enough for the threads and for many
// pieces of the file's buffer, with rows of every extent.
struct LargeGrid {
    static constexpr int kRows = 400;
    static constexpr int kCols = 300;
    LargeGrid() : cells(static_cast<std::size_t>(kRows + 1) * (kCols + 1)), rows(kRows + 1), extents(kRows + 1) {
        std::uint64_t state = 7;
        for (double& v : cells) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            v = static_cast<double>(state >> 11) * std::ldexp(1.0, -45) - 1000;
        }
        for (int r = 0; r <= kRows; ++r) {
            rows[static_cast<std::size_t>(r)] = cells.data() + static_cast<std::size_t>(r) * (kCols + 1);
            // Row 13 runs from column 3 to column 294; rows 5, 42, 79 and so on have no cells. The
            // entries of rows point into this object's own cells, so a copy of the struct would
            // still point into the original.
            extents[static_cast<std::size_t>(r)] = r % 37 == 5 ? RowExtent{3, 2} : RowExtent{1 + r % 11, kCols - r % 7};
        }
    }
    std::vector<double> cells;
    std::vector<double*> rows;
    std::vector<RowExtent> extents;
};

TEST(StateFileGrids, RowsAreTheSameForAnyNumberOfThreads) {
    const LargeGrid g;
    const std::string expected = PrintedGrid("SD", "saturation deficit, mm", const_cast<double**>(g.rows.data()),
                                             g.extents.data(), LargeGrid::kRows);
    // The number of threads holds for the whole process and is put back at the end for the tests
    // that follow.
    const int threads = omp_get_max_threads();
    for (int n : {1, 3, 8}) {
        omp_set_num_threads(n);
        std::string out = "head\n";
        statefile::AddGrid(out, "SD", "saturation deficit, mm", const_cast<double**>(g.rows.data()), g.extents.data(),
                           LargeGrid::kRows);
        // Compared inside EXPECT_TRUE, since EXPECT_EQ would print megabytes of text on a failure.
        // The text before the grid has to survive, because AddGrid appends.
        EXPECT_TRUE(out == "head\n" + expected) << n << " threads";
    }
    omp_set_num_threads(threads);
}

TEST_F(StateFile, BlocksGoToTheFileInPiecesAndReplaceItAtTheCommit) {
    const LargeGrid g;
    double** rows = const_cast<double**>(g.rows.data());
    const std::string grid = PrintedGrid("g", "a grid", rows, g.extents.data(), LargeGrid::kRows);
    // The grid must be larger than the buffer, or no text would leave the block before Submit and
    // the dropped block below would prove little.
    ASSERT_GT(grid.size(), std::size_t{2} << 20);  // more than two pieces
    const fs::path state = dir / "state.txt";
    std::ofstream(state) << "old\n";
    {
        statefile::Writer w;
        {
            statefile::Block first(&w, log, state.string(), false);
            first += "[a]\n";
            statefile::Put(first, "%d (count)\n", 3);
            statefile::AddGrid(first, "g", "a grid", rows, g.extents.data(), LargeGrid::kRows);
            first += "\n";
            // Submit is what keeps the block. The next one ends its scope without it, and the
            // writer goes back to the end of this one, so [b] follows directly.
            first.Submit();
        }
        {
            // dropped halfway through a grid: none of its text stays
            statefile::Block dropped(&w, log, state.string(), false);
            dropped += "[dropped]\n";
            statefile::AddGrid(dropped, "g", "a grid", rows, g.extents.data(), LargeGrid::kRows);
        }
        w.Append(state.string(), "[b]\n\n");
        EXPECT_EQ(Read(state), "old\n");  // nothing until the commit
        w.Commit(log);
    }
    EXPECT_EQ(Read(state), "old\n[a]\n3 (count)\n" + grid + "\n[b]\n\n");

    // a block that creates the file anew drops what came before it
    {
        statefile::Writer w;
        w.Append(state.string(), "[b]\n\n");
        // The last argument true starts the file anew: both the old content and the [b] already
        // gathered are dropped.
        statefile::Block fresh(&w, log, state.string(), true);
        fresh += "[c]\n\n";
        fresh.Submit();
        w.Commit(log);
    }
    EXPECT_EQ(Read(state), "[c]\n\n");
    // without a writer the block is written at its end
    {
        // With no writer there is no commit to wait for: Submit itself brings the text into the
        // file, here behind what is there.
        statefile::Block own(nullptr, log, state.string(), false);
        own += "[d]\n\n";
        own.Submit();
    }
    EXPECT_EQ(Read(state), "[c]\n\n[d]\n\n");
    // a writer that never commits leaves the old file and no temporary one
    {
        statefile::Writer w;
        statefile::Block b(&w, log, state.string(), true);
        statefile::AddGrid(b, "g", "a grid", rows, g.extents.data(), LargeGrid::kRows);
        // Submitted to the writer but not committed: when the scope ends, the text is given up
        // together with the temporary file.
        b.Submit();
    }
    EXPECT_EQ(Read(state), "[c]\n\n[d]\n\n");
    for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().filename(), "state.txt");
}

}  // namespace
