/*
 * Writes stacks, grids with several levels per cell, as text, doubles or floats with WriteStack
 * and reads them back with ReadStack, partly after changing or cutting the file. NewStack gives
 * each cell a value that tells its row, column and level, so a misplaced value shows. Read folds
 * the outcome into one number, the highest level or the negated error code. Stacks from both
 * helpers are noted in stacks_ and freed in TearDown.
 */
#include <cmath>
#include <cstdlib>

#include "gridfile_support.h"

namespace {

class StackFile : public GridFileTest {
protected:
    void TearDown() override {
        // The stacks are freed through object_, so this comes before the base class's TearDown.
        // Freeing needs the row range a stack was made with, which is why it is kept beside the
        // pointer.
        for (auto& s : stacks_) object_->free_matrix3d(s.first, s.second.first, s.second.second);
        stacks_.clear();
        GridFileTest::TearDown();
    }
    // A stack of the run's size with levels 0..levels; cell (r, c) holds
    // r * 100 + c * 10 + k + 0.25 at level k.
    Matrix3d NewStack(int levels) {
        Matrix3d s = object_->matrix3d(1, nrows_, 1, ncols_, levels, nrows_);
        // Cell (2, 3) at level 1 holds 231.25. The fraction .25 is exact in a float as well as in
        // a double, and the value fits in six digits, so each format gives it back unchanged.
        for (int r = 1; r <= nrows_; ++r)
            for (int c = 1; c <= ncols_; ++c)
                for (int k = 0; k <= levels; ++k) s[r][c][k] = r * 100 + c * 10 + k + 0.25;
        Own3d(s, 1, nrows_);
        return s;
    }
    void Own3d(Matrix3d s, int first, int last) { stacks_.push_back({s, {first, last}}); }
    int Read(const std::string& name, Matrix3d& s, bool whole = true) {
        int levels = -1;
        // Cleared first, so that a non-null pointer afterwards means this call made a stack. The
        // one it pointed to before stays in stacks_ and is freed there.
        s = nullptr;
        const int code = CodeOf([&] { levels = object_->ReadStack(name, s, whole); });
        // Notes rows 1 to nrows_, which holds for a whole read; the partial read below therefore
        // calls ReadStack and Own3d itself.
        if (s) Own3d(s, 1, nrows_);
        // CodeOf gives -1 when nothing was thrown. A stack with level 0 alone returns 0, a read
        // that ends with code 22 returns -22, so the two cannot be mixed up.
        return code == -1 ? levels : -code;
    }
    std::vector<std::pair<Matrix3d, std::pair<int, int>>> stacks_;
};

TEST_F(StackFile, TextStackLayout) {
    // Levels 0 and 1: two values per cell.
    Matrix3d s = NewStack(1);
    s[1][1][0] = 12.3456789;
    object_->WriteStack("layers.stk", s, 1, true, false);
    const std::vector<std::string> lines = [] {
        std::vector<std::string> l;
        std::istringstream in(FileText("layers.stk"));
        for (std::string line; std::getline(in, line);) l.push_back(line);
        return l;
    }();
    const std::vector<std::string> header = {"stack_ncols\t4", "nrows\t3",      "xll\t600000", "yll\t200000",
                                             "cs\t100",        "nodata\t-9999", "cnt\t0",      "min\t0",
                                             "max\t0",         "sum\t0",        "average\t0",  "numlevels\t1"};
    // Twelve header lines, then 3 x 4 cells with two levels each, one value per line. The level
    // runs fastest, then the column, then the row. Text values keep six significant digits, so
    // 12.3456789 reads 12.3457.
    ASSERT_EQ(lines.size(), 12u + 24u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 12), header);
    EXPECT_EQ(lines[12], "12.3457");
    EXPECT_EQ(lines[13], "111.25");  // cell (1, 1) level 1
    EXPECT_EQ(lines[14], "120.25");  // cell (1, 2) level 0
}

TEST_F(StackFile, BinarySizesAndRoundTripInEveryFormat) {
    // A corner that six significant digits would change.
    Build(4, 3, 600012.7, 200000, 100, -9999);
    Matrix3d s = NewStack(1);
    s[2][3][1] = 1234567.8;
    object_->WriteStack("trip.dbl", s, 1, false, true);
    object_->WriteStack("trip.flt", s, 1, false, false);
    object_->WriteStack("trip.stk", s, 1, true, false);
    // The header is twelve numbers of the file's own width, 96 bytes as doubles and 48 as floats,
    // followed by two levels of twelve cells.
    EXPECT_EQ(FileText("trip.dbl").size(), 96u + 2u * 12u * 8u);
    EXPECT_EQ(FileText("trip.flt").size(), 48u + 2u * 12u * 4u);
    const std::vector<double> d = Doubles(FileText("trip.dbl"));
    EXPECT_EQ(d[2], 600012.7);
    EXPECT_EQ(d[11], 1);
    // The index works out as 12 + (4 + 2) * 2 + 1 = 25: six cells come before cell (2, 3), and
    // level 1 is its second value.
    EXPECT_EQ(d[12 + ((2 - 1) * 4 + (3 - 1)) * 2 + 1], 1234567.8);  // cell (2, 3), level 1

    // The float header holds the corner and the cell size only rounded to
    // floats; they still match the model's values.
    Build(4, 3, 600012.7, 200000, 0.1, -9999);
    object_->WriteStack("trip.flt", s, 1, false, false);
    const std::vector<float> f = Floats(FileText("trip.flt"));
    EXPECT_EQ(f[2], 600012.7f);
    EXPECT_EQ(f[4], 0.1f);
    Matrix3d back = nullptr;
    ASSERT_EQ(Read("trip.flt", back), 1) << Console();
    // A float has steps of 0.125 at this size, so 1234567.8 comes back as 1234567.75; the
    // comparison is with the rounded value.
    EXPECT_EQ(back[2][3][1], static_cast<float>(1234567.8));
    EXPECT_EQ(back[3][4][0], 340.25);
    object_->WriteStack("tenth.dbl", s, 1, false, true);
    object_->WriteStack("tenth.stk", s, 1, true, false);
    EXPECT_EQ(Read("tenth.dbl", back), 1) << Console();
    // The text header has to keep more digits than the cells do: with six the corner would read
    // 600013, and the stack would be refused for other grid measures.
    EXPECT_EQ(Read("tenth.stk", back), 1) << Console();
}

TEST_F(StackFile, HeaderChecks) {
    Matrix3d s = NewStack(0);
    object_->WriteStack("base.stk", s, 0, true, false);
    const std::string text = FileText("base.stk");

    // The nodata value must be the model's exactly, even a smaller one.
    std::string other = text;
    // Twelve characters are the length of the replaced text. Should the header change its wording,
    // find returns npos and replace throws, so the test cannot pass on an unchanged file.
    other.replace(other.find("nodata\t-9999"), 12, "nodata\t-99999");
    WriteFile("nodata.stk", other);
    Matrix3d back = nullptr;
    EXPECT_EQ(Read("nodata.stk", back), -24);
    EXPECT_TRUE(ConsoleHas("nodata.stk has not the specified grid measures (in gridtest)\nzones.asc nodata.stk\n"));
    EXPECT_TRUE(ConsoleHas("\n-9999 -99999\n"));

    // Corners are compared exactly, not by their whole-number parts as for
    // grids; the float rounding is only granted to float files.
    const std::vector<std::pair<std::string, std::string>> corners = {
        {"xll\t600000", "xll\t600000.5"}, {"yll\t200000", "yll\t200000.00001"}, {"cs\t100", "cs\t100.000001"}};
    for (const auto& change : corners) {
        std::string moved = text;
        moved.replace(moved.find(change.first), change.first.size(), change.second);
        WriteFile("moved.stk", moved);
        Matrix3d none = nullptr;
        EXPECT_EQ(Read("moved.stk", none), -24) << change.second;
    }
    Build(4, 3, 600012.7, 200000, 100, -9999);
    // As a float the corner is 600012.6875. The same rounding was accepted from trip.flt above,
    // but in a file of doubles it counts as another corner and gives code 24.
    std::vector<double> header = {4, 3, static_cast<float>(600012.7), 200000, 100, -9999, 0, 0, 0, 0, 0, 0};
    header.resize(12 + 12, 1.0);
    WriteFile("rounded.dbl", std::string(reinterpret_cast<const char*>(header.data()), header.size() * sizeof(double)));
    Matrix3d none = nullptr;
    EXPECT_EQ(Read("rounded.dbl", none), -24);
    // Back to the first corner, since the text used next still has the header with 600000.
    Build(4, 3, 600000, 200000, 100, -9999);

    // numlevels 2.7 gives levels 0..2: three values per cell.
    std::string levels = text.substr(0, text.find("numlevels")) + "numlevels 2.7\n";
    // Twelve cells of three values, numbered in file order: the second cell starts at 3 and the
    // last value of the last cell is 35.
    for (int i = 0; i < 36; ++i) levels += std::to_string(i) + "\n";
    WriteFile("levels.stk", levels);
    Matrix3d three = nullptr;
    ASSERT_EQ(Read("levels.stk", three), 2);
    EXPECT_EQ(three[1][2][0], 3);
    EXPECT_EQ(three[3][4][2], 35);
}

TEST_F(StackFile, ReadFailures) {
    Matrix3d s = nullptr;
    // No further attempts for a stack.
    EXPECT_EQ(Read("absent.stk", s), -21);
    // Equality, not a search: a second attempt would add another entry.
    EXPECT_EQ(Console(), "error opening absent.stk\n");

    // Eleven bytes, fewer than the shortest binary header.
    WriteFile("tiny.bin", "not a stack");
    EXPECT_EQ(Read("tiny.bin", s), -22);
    EXPECT_TRUE(ConsoleHas("error reading from tiny.bin\n"));

    WriteFile("short.stk", "stack_ncols 4\nnrows 3\nxll 600000\n");
    EXPECT_EQ(Read("short.stk", s), -22);
    EXPECT_TRUE(ConsoleHas("error reading from short.stk\n"));

    // Long enough for either binary header, so the read gets as far as telling the formats apart
    // and fails there.
    WriteFile("garbage.bin", std::string(200, 'x'));
    EXPECT_EQ(Read("garbage.bin", s), -22);
    EXPECT_TRUE(ConsoleHas("could not recognise file format (ascii, double or double) for stack garbage.bin\n"));

    object_->WriteStack("cut.dbl", NewStack(1), 1, false, true);
    const std::string full = FileText("cut.dbl");
    // Row 2 ends inside cell (2, 3).
    WriteFile("cut.dbl", full.substr(0, 96 + (4 + 2) * 2 * 8 + 8));
    // The file keeps 200 of its 288 bytes: the header, six whole cells and level 0 of cell (2, 3).
    // The entry names the cell but no level.
    EXPECT_EQ(Read("cut.dbl", s), -22);
    EXPECT_TRUE(
        ConsoleHas("error reading double stack cut.dbl"
                   "at row 2, column 3\n"))
        << Console();

    // Headers no stack can have, and level counts the file cannot hold,
    // end the read before memory is taken for the levels.
    const std::string good = [&] {
        object_->WriteStack("good.stk", NewStack(0), 0, true, false);
        return FileText("good.stk");
    }();
    // Each change goes with the entry at the same index below. The level count 2e9 stands for
    // levels 0 to 2e9, hence 2000000001 in the text.
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"xll\t600000", "xll\t1e300"}, {"yll\t200000", "yll\t-inf"},     {"cs\t100", "cs\t0"},
        {"cs\t100", "cs\t-100"},       {"nodata\t-9999", "nodata\tnan"}, {"numlevels\t0", "numlevels\t2e9"},
    };
    const char* entries[] = {
        "invalid xllcorner 1e+300 in the header of bad.stk\n",
        "invalid yllcorner -inf in the header of bad.stk\n",
        "invalid cellsize 0 in the header of bad.stk\n",
        "invalid cellsize -100 in the header of bad.stk\n",
        "invalid nodata_value nan in the header of bad.stk\n",
        "error reading from bad.stk: the file is too short for 2000000001 levels of 4 x 3 cells\n"};
    for (std::size_t i = 0; i < headers.size(); ++i) {
        std::string bad = good;
        bad.replace(bad.find(headers[i].first), headers[i].first.size(), headers[i].second);
        WriteFile("bad.stk", bad);
        Matrix3d none = nullptr;
        EXPECT_EQ(Read("bad.stk", none), -22) << headers[i].second;
        EXPECT_EQ(none, nullptr);
        EXPECT_TRUE(ConsoleHas(entries[i])) << Console();
    }
    // The same level count in a file of doubles is reported at the first cell instead of as a file
    // that is too short, and it leaves no stack either.
    std::vector<double> levels = {4, 3, 600000, 200000, 100, -9999, 0, 0, 0, 0, 0, 2e9};
    levels.resize(12 + 24, 1.0);
    WriteFile("levels.dbl", std::string(reinterpret_cast<const char*>(levels.data()), levels.size() * sizeof(double)));
    Matrix3d none = nullptr;
    EXPECT_EQ(Read("levels.dbl", none), -22);
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(
        ConsoleHas("error reading double stack levels.dbl"
                   "at row 1, column 1\n"))
        << Console();

    object_->WriteStack("cut.stk", NewStack(1), 1, true, false);
    const std::string stackText = FileText("cut.stk");
    // The last line is 341.25 with its newline, seven characters; the eighth is the newline before
    // it. Level 0 of the last cell can still be read and level 1 is missing.
    WriteFile("cut.stk", stackText.substr(0, stackText.size() - 8));
    EXPECT_EQ(Read("cut.stk", s), -22);
    EXPECT_TRUE(
        ConsoleHas("error reading ascii stack cut.stk"
                   "at row 3, column 4, level 1\n"))
        << Console();
}

TEST_F(StackFile, AValueThatIsNoFiniteNumberEndsTheRead) {
    struct Case {
        const char* file;
        bool text;
        int r, c, level;
        double value;
        const char* entry;
    };
    const Case cases[] = {
        {"nan.stk", true, 2, 3, 1, std::nan(""),
         "error reading stack nan.stk: the value nan at row 2, column 3, level 1 "
         "is no finite number\n"},
        {"inf.dbl", false, 3, 4, 0, -HUGE_VAL,
         "error reading stack inf.dbl: the value -inf at row 3, column 4, level 0 "
         "is no finite number\n"},
    };
    for (const Case& c : cases) {
        Matrix3d written = NewStack(1);
        written[c.r][c.c][c.level] = c.value;
        object_->WriteStack(c.file, written, 1, c.text, true);
        Matrix3d s = nullptr;
        EXPECT_EQ(Read(c.file, s), -22) << c.file;
        EXPECT_TRUE(ConsoleHas(c.entry)) << Console();
        // The same stack with a finite value there reads.
        written[c.r][c.c][c.level] = 7;
        object_->WriteStack(c.file, written, 1, c.text, true);
        EXPECT_EQ(Read(c.file, s), 1) << c.file;
    }
}

TEST_F(StackFile, PartialBinaryReadTakesTheRowRange) {
    Matrix3d s = NewStack(2);
    object_->WriteStack("part.dbl", s, 2, false, true);
    object_->SetRowRange(2, 3);
    Matrix3d back = nullptr;
    int levels = 0;
    ASSERT_EQ(CodeOf([&] { levels = object_->ReadStack("part.dbl", back, false); }), -1);
    // Memory was taken for rows 2 and 3 only, so the stack must be freed with that range.
    Own3d(back, 2, 3);
    EXPECT_EQ(levels, 2);
    EXPECT_EQ(back[1], nullptr);
    // The first value of row 2 is right only if the read skipped row 1, whose twelve values lie
    // before it in the file.
    EXPECT_EQ(back[2][1][0], s[2][1][0]);
    EXPECT_EQ(back[3][4][2], s[3][4][2]);
}

}  // namespace
