// The state file's added lines (written and read by the same code) and its
// safe write through a temporary file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "diaglog.h"
#include "statefile.h"
#include "thrown_code.h"

namespace {

namespace fs = std::filesystem;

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
    DiagLog log{console, "/dev/null", 4};
};

TEST_F(StateFile, AddedLinesKeepEveryDigitAndTheirLabels) {
    const std::vector<double> values = {0.1, 1.0 / 3.0, -2.5e-300, 123456789.123456789};
    std::vector<double> cells(3 * 5, -9999);
    std::vector<double*> rows(4, nullptr);
    for (int r = 1; r <= 3; ++r) rows[static_cast<std::size_t>(r)] = cells.data() + (r - 1) * 5;
    rows[2][2] = 2.0 / 3.0;
    rows[2][3] = 7;
    const RowExtent extents[4] = {{0, 0}, {2, 1}, {2, 3}, {1, 4}};  // row 1 holds no active cell
    std::string text = "[block]\n1 (own line)\n";
    const std::size_t added = text.size();
    statefile::AddLine(text, "values", "some values", values);
    statefile::AddGrid(text, "grid", "a grid", rows.data(), extents, 3);
    text += "\n[next]\n";
    EXPECT_NE(text.find("0.33333333333333331\t"), std::string::npos) << text;
    EXPECT_NE(text.find("(values:\tsome values)\n"), std::string::npos);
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
    EXPECT_EQ(lines.ReadGrid("grid", copyRows.data(), extents, 3, 0, -9999), "");
    EXPECT_EQ(copyRows[2][2], 2.0 / 3.0);
    EXPECT_EQ(copyRows[2][3], 7);
    EXPECT_EQ(copyRows[3][4], -9999);  // nodata passes the lowest value
    // a storage below its lowest value, a row of another length
    EXPECT_EQ(lines.ReadGrid("grid", copyRows.data(), extents, 3, 10, -9999), "grid[2]");
    const RowExtent wider[4] = {{0, 0}, {2, 1}, {2, 4}, {1, 4}};
    EXPECT_EQ(lines.ReadGrid("grid", copyRows.data(), wider, 3, 0, -9999), "grid[2]");
}

TEST_F(StateFile, OldFilesCutOffFilesAndValuesThatAreNoNumbers) {
    statefile::AddedLines lines;
    std::string bad;
    // the block's own lines only: a file written before the added lines
    ASSERT_TRUE(lines.Parse("1 (own)\n\n", 8, bad));
    EXPECT_TRUE(lines.OldFile());
    ASSERT_TRUE(lines.Parse("[a]\n1\t(x:\tt)\n[b]\n", 4, bad));
    EXPECT_TRUE(lines.Complete());
    // cut before the empty line, or inside the last line
    statefile::AddedLines cut;
    ASSERT_TRUE(cut.Parse("1\t(x:\tt)\n", 0, bad));
    EXPECT_FALSE(cut.Complete());
    EXPECT_FALSE(cut.OldFile());
    statefile::AddedLines half;
    ASSERT_TRUE(half.Parse("1\t(x:\tt)\n2\t(y:", 0, bad));
    EXPECT_FALSE(half.Has("y"));
    EXPECT_FALSE(half.Complete());
    statefile::AddedLines text;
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
    EXPECT_EQ(statefile::Refined(0.123457, &exact, 0, "%lf"), 0.12345678901);
    EXPECT_EQ(statefile::Refined(0.123457, &exact, 0, "%g"), 0.12345678901);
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
        w.Append(state.string(), "[b]\n\n");
        w.Commit(log);
        EXPECT_FALSE(w.Pending());
    }
    EXPECT_EQ(Read(state), "[a]\n\n[b]\n\n");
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
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
    EXPECT_EQ(Read(state), "[a]\n\n[b]\n\n");
}

}  // namespace
