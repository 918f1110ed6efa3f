#include <csignal>
#include <cmath>
#include <cstdlib>

#include <sys/resource.h>

#include "gridfile_support.h"
#include "platform.h"
#include "sigint_probe.h"

namespace {

using GridWrite = GridFileTest;

// The twelve values 1..12 of the 4 x 3 grid, row by row.
std::vector<std::vector<double>> Counting() { return {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}; }

TEST_F(GridWrite, FormatsOfTheSmallGrid) {
    // Cell (2, 4) lies outside the zones: the statistics leave it out.
    Build(4, 3, 600000, 200000, 100, -9999, {{2, 4}});
    Matrix m = NewMatrix(Counting());

    object_->WriteGrid("small.dbl", m, false, true);
    const std::string dbl = FileText("small.dbl");
    ASSERT_EQ(dbl.size(), 192u);
    const std::vector<double> d = Doubles(dbl);
    const std::vector<double> geometry = {4, 3, 600000, 200000, 100, -9999};
    EXPECT_EQ(std::vector<double>(d.begin(), d.begin() + 6), geometry);
    const double sum = 78 - 8, count = 11, mean = sum / count;
    double squares = 0;
    for (double v : {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12}) squares += v * v;
    EXPECT_EQ(d[6], count);
    EXPECT_EQ(d[7], 1);
    EXPECT_EQ(d[8], 12);
    EXPECT_EQ(d[9], sum);
    EXPECT_DOUBLE_EQ(d[10], mean);
    EXPECT_DOUBLE_EQ(d[11], std::sqrt((squares - sum * sum / count) / (count - 1)));
    for (int i = 0; i < 12; ++i) EXPECT_EQ(d[12 + i], i + 1);

    object_->WriteGrid("small.flt", m, false, false);
    const std::string flt = FileText("small.flt");
    ASSERT_EQ(flt.size(), 96u);
    const std::vector<float> f = Floats(flt);
    EXPECT_EQ(f[0], 4.0f);
    EXPECT_EQ(f[5], -9999.0f);
    EXPECT_EQ(f[6], 11.0f);
    EXPECT_EQ(f[9], 70.0f);
    EXPECT_EQ(f[23], 12.0f);

    object_->WriteGrid("small.asc", m, true, false);
    EXPECT_EQ(FileText("small.asc"),
              "ncols\t4\nnrows\t3\nxllcorner\t600000\nyllcorner\t200000\ncellsize\t100\nnodata_value\t-9999\n"
              "1\t2\t3\t4\n5\t6\t7\t8\n9\t10\t11\t12\n");
    // The plain writer leaves the caller's matrix as it was.
    EXPECT_EQ(m[2][4], 8);
}

TEST_F(GridWrite, TextValuesNullRowsAndMasking) {
    Build(3, 2, 1000, 2000, 50, -99999, {{1, 3}});
    Matrix m = NewMatrix({{1234567.8, -0.5, 7}, {1e-5, 3, 4}});
    object_->WriteGrid("values.asc", m, true, false);
    const std::string plain = FileText("values.asc");
    EXPECT_NE(plain.find("\n1.23457e+06\t-0.5\t7\n1e-05\t3\t4\n"), std::string::npos) << plain;

    // A row without memory: the plain writer writes -9999, the masked one
    // the model's nodata value.
    double* second = m[2];
    m[2] = nullptr;
    object_->WriteGrid("nullrow.asc", m, true, false);
    object_->WriteGridMasked("nullrow_masked.asc", m, true, false);
    m[2] = second;
    EXPECT_NE(FileText("nullrow.asc").find("\n-9999\t-9999\t-9999\n"), std::string::npos);
    EXPECT_NE(FileText("nullrow_masked.asc").find("\n-99999\t-99999\t-99999\n"), std::string::npos);
    // Masking changed the caller's matrix outside the active extent.
    EXPECT_EQ(m[1][3], -99999);

    m[1][3] = 7;
    object_->WriteGridMasked("masked.dbl", m, false, true);
    EXPECT_EQ(m[1][3], -99999);
    const std::vector<double> d = Doubles(FileText("masked.dbl"));
    EXPECT_EQ(d[12 + 2], -99999);
    EXPECT_EQ(d[6], 5);  // count: the five active cells
}

TEST_F(GridWrite, RoundTripInEveryFormat) {
    // A corner that six significant digits would change, and a corner and
    // cell size that a float holds only rounded.
    Build(4, 3, 600012.7, 200000.3, 0.1, -9999, {{3, 1}});
    Matrix m = NewMatrix({{1234567.8, -0.125, 0, 3.3}, {-9999, 12.3456789, 1e-7, 42}, {5, 6, 7, 8}});
    struct Format {
        const char* name;
        bool text;
        bool doubles;
    };
    for (const Format f :
         {Format{"trip.asc", true, false}, Format{"trip.dbl", false, true}, Format{"trip.flt", false, false}}) {
        object_->WriteGrid(f.name, m, f.text, f.doubles);
        Matrix back = nullptr;
        ASSERT_EQ(CodeOf([&] { object_->ReadGrid(f.name, back, 0, true, false, false, false, false, 0); }), -1)
            << f.name << "\n"
            << Console();
        Own(back);
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 4; ++c) {
                double expected = m[r][c];
                if (f.text) {
                    char text[32];
                    std::snprintf(text, sizeof text, "%g", m[r][c]);
                    expected = std::strtod(text, nullptr);
                } else if (!f.doubles) {
                    expected = static_cast<float>(m[r][c]);
                }
                EXPECT_EQ(back[r][c], expected) << f.name << " " << r << "," << c;
            }
        EXPECT_EQ(object_->GridHeader()[2], 600012);  // the reader keeps the corner rounded down
    }
    EXPECT_NE(FileText("trip.asc").find("xllcorner\t600012.7\nyllcorner\t200000.3\ncellsize\t0.1\n"),
              std::string::npos);
    // The float file holds the rounded cell size, which is read as a match.
    EXPECT_EQ(Floats(FileText("trip.flt"))[4], 0.1f);
    EXPECT_NE(static_cast<double>(0.1f), 0.1);
}

TEST_F(GridWrite, AnOlderLongerFileOfTheNameLeavesNothingBehind) {
    // Files are written over in place: what an older, longer file held
    // behind the new grid must go, and the first bytes, held back until the
    // grid is complete, must be the grid's.
    Build(4, 3, 600000, 200000, 100, -9999, {});
    Matrix m = NewMatrix(Counting());
    const std::string older(100000, 'x');
    for (const char* name : {"old.asc", "old.dbl", "old.flt"}) {
        const std::string n = name;
        const bool text = n.back() == 'c';
        const bool doubles = n.back() == 'l';
        object_->WriteGrid("fresh" + n.substr(3), m, text, doubles);
        WriteFile(name, older);
        object_->WriteGrid(name, m, text, doubles);
        EXPECT_EQ(FileText(name), FileText("fresh" + n.substr(3))) << name;
        // A second time over a file of the same length.
        object_->WriteGrid(name, m, text, doubles);
        EXPECT_EQ(FileText(name), FileText("fresh" + n.substr(3))) << name;
    }
    EXPECT_EQ(FileText("old.asc").substr(0, 6), "ncols\t");
    EXPECT_EQ(Doubles(FileText("old.dbl"))[0], 4);
    EXPECT_EQ(Floats(FileText("old.flt"))[0], 4.0f);
}

TEST_F(GridWrite, AGridNotWrittenInFullDoesNotReadAsOne) {
    // The disk takes only the first 4 KiB (a file size limit): the older
    // file's tail stays, but the first bytes say the grid is unfinished.
    Build(200, 200, 0, 0, 1, -9999);
    Matrix large = NewMatrix(2.5);
    const std::string older(2000000, 'x');
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto xfsz = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 4096;
    for (const char* name : {"cut.asc", "cut.dbl"}) {
        const bool text = std::string(name).back() == 'c';
        WriteFile(name, older);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const std::string failure = object_->WriteGridIfPossible(name, large, text, !text);
        setrlimit(RLIMIT_FSIZE, &before);
        EXPECT_EQ(failure, std::string(name) + " cannot be written");
        const std::string left = FileText(name);
        if (text)
            EXPECT_EQ(left.substr(0, 6), "#cols\t");
        else
            EXPECT_TRUE(std::isnan(Doubles(left)[0]));
        Matrix back = nullptr;
        EXPECT_NE(CodeOf([&] { object_->ReadGrid(name, back, 0, true, false, false, false, false, 0); }), -1) << name;
        if (back) Own(back);
    }
    std::signal(SIGXFSZ, xfsz);
}

TEST_F(GridWrite, StatisticsWeighByRelativeCellArea) {
    Matrix m = NewMatrix(Counting());
    object_->SetRelCellArea(NewMatrix(0.5));
    object_->WriteGrid("weighted.dbl", m, false, true);
    const std::vector<double> d = Doubles(FileText("weighted.dbl"));
    EXPECT_EQ(d[6], 6);   // count
    EXPECT_EQ(d[9], 39);  // sum
    EXPECT_EQ(d[10], 6.5);
}

TEST_F(GridWrite, StatisticsOfARowWithoutActiveCells) {
    // Row 2 has no active cell: the plain writer counts its four cells with
    // weight 1, whatever the relative cell area, and the masked writer turns
    // them into nodata, which counts nothing.
    Build(4, 3, 600000, 200000, 100, -9999, {{2, 1}, {2, 2}, {2, 3}, {2, 4}});
    ASSERT_EQ(extents_[2].last, -1);
    object_->SetRelCellArea(NewMatrix(0.5));
    Matrix m = NewMatrix(Counting());
    object_->WriteGrid("plain.dbl", m, false, true);
    std::vector<double> d = Doubles(FileText("plain.dbl"));
    // Rows 1 and 3: cells 1..4 and 9..12 with weight 0.5; row 2: 5..8 with 1.
    EXPECT_EQ(d[6], 0.5 * 8 + 4);
    EXPECT_EQ(d[9], 0.5 * (10 + 42) + 26);
    EXPECT_EQ(d[10], (0.5 * (10 + 42) + 26) / (0.5 * 8 + 4));
    object_->WriteGridMasked("masked.dbl", m, false, true);
    d = Doubles(FileText("masked.dbl"));
    EXPECT_EQ(d[6], 0.5 * 8);
    EXPECT_EQ(d[9], 0.5 * (10 + 42));
    EXPECT_EQ(d[7], 1);
    EXPECT_EQ(d[8], 12);
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(m[2][c], -9999);
}

TEST_F(GridWrite, WritersArmTheRunHandlerAndReadersLeaveTheDefault) {
    const sigintprobe::Armed armed;
    Matrix m = NewMatrix(Counting());
    object_->WriteGrid("sig.dbl", m, false, true);
    EXPECT_EQ(sigintprobe::Now(), &sigintprobe::RunHandler);
    object_->ReadGrid("sig.dbl", m, 0, false, false, false, false, false, 0);
    EXPECT_EQ(sigintprobe::Now(), SIG_DFL);
    Matrix3d stack = object_->matrix3d(1, 3, 1, 4, 0, 3);
    object_->WriteStack("sig.stk", stack, 0, false, true);
    EXPECT_EQ(sigintprobe::Now(), &sigintprobe::RunHandler);
    Matrix3d back = nullptr;
    object_->ReadStack("sig.stk", back, true);
    EXPECT_EQ(sigintprobe::Now(), SIG_DFL);
    object_->free_matrix3d(stack, 1, 3);
    object_->free_matrix3d(back, 1, 3);
}

// A file that fails leaves SIGINT as one done in full: the run's handler
// answers again after a writer, so the rest of the run can be interrupted;
// after a reader a Ctrl-C ends the process.
TEST_F(GridWrite, AFileThatFailsLeavesCtrlCAsAFinishedOne) {
    if (!Exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    Matrix m = NewMatrix(Counting());
    Matrix3d stack = object_->matrix3d(1, 3, 1, 4, 0, 3);
    Matrix3d back = nullptr;
    WriteFile("garbage", "no grid at all");
    const platform::SignalHandler handler = &sigintprobe::RunHandler;
    const struct {
        const char* what;
        std::function<void()> body;
        int code;
        platform::SignalHandler after;
    } cases[] = {
        {"grid into a missing folder", [&] { object_->WriteGrid("missing_dir/a.dbl", m, false, true); }, 26, handler},
        {"text grid not closed", [&] { object_->WriteGrid("/dev/full", m, true, false); }, 27, handler},
        {"binary grid not written", [&] { object_->WriteGrid("/dev/full", m, false, true); }, 18, handler},
        {"masked grid not closed", [&] { object_->WriteGridMasked("/dev/full", m, true, false); }, 27, handler},
        {"stack into a missing folder", [&] { object_->WriteStack("missing_dir/a.stk", stack, 0, false, true); }, 26,
         handler},
        {"text stack not closed", [&] { object_->WriteStack("/dev/full", stack, 0, true, false); }, 27, handler},
        {"binary stack not closed", [&] { object_->WriteStack("/dev/full", stack, 0, false, true); }, 27, handler},
        {"grid of no format", [&] { object_->ReadGrid("garbage", m, 0, false, false, false, false, false, 0); }, 22,
         SIG_DFL},
        {"missing stack", [&] { object_->ReadStack("missing.stk", back, true); }, 21, SIG_DFL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const sigintprobe::Armed armed;
        EXPECT_EQ(CodeOf(c.body), c.code);
        EXPECT_EQ(sigintprobe::Now(), c.after);
    }
    object_->free_matrix3d(stack, 1, 3);
}

TEST_F(GridWrite, FailuresAreFatalWithTheFileName) {
    object_->SetDirectories("", "missing_dir/");
    Matrix m = NewMatrix(Counting());
    EXPECT_EQ(CodeOf([&] { object_->WriteGrid("a.dbl", m, false, true); }), 26);
    EXPECT_TRUE(ConsoleHas("error creating missing_dir/a.dbl for writing in binary mode.\n"));
    EXPECT_EQ(CodeOf([&] { object_->WriteGrid("a.asc", m, true, false); }), 26);
    EXPECT_TRUE(ConsoleHas("error creating missing_dir/a.asc for writing in text mode.\n"));

    // A full device: a small text file fails when it is closed, a binary
    // one when its statistics are put into the header, a large one while
    // its rows are written.
    if (!Exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(CodeOf([&] { object_->WriteGrid("/dev/full", m, true, false); }), 27);
    EXPECT_TRUE(ConsoleHas("error closing /dev/full\n"));
    EXPECT_EQ(CodeOf([&] { object_->WriteGrid("/dev/full", m, false, true); }), 18);
    Build(400, 400, 0, 0, 1, -9999);
    Matrix large = NewMatrix(1.0);
    EXPECT_EQ(CodeOf([&] { object_->WriteGrid("/dev/full", large, false, true); }), 18);
    EXPECT_TRUE(ConsoleHas("write error /dev/full ! (18)\n"));
    EXPECT_EQ(CodeOf([&] { object_->WriteGrid("/dev/full", large, true, false); }), 18);
}

TEST_F(GridWrite, WriteIfPossibleTellsWhatFailedAndEndsNothing) {
    Matrix m = NewMatrix(Counting());
    EXPECT_EQ(object_->WriteGridIfPossible("ok.asc", m, true, false), "");
    EXPECT_TRUE(Exists("ok.asc"));
    object_->SetDirectories("", "missing_dir/");
    EXPECT_EQ(object_->WriteGridIfPossible("a.asc", m, true, false), "missing_dir/a.asc cannot be created");
    object_->SetDirectories("", "");
    if (!Exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(object_->WriteGridIfPossible("/dev/full", m, true, false), "/dev/full cannot be closed");
    EXPECT_EQ(object_->WriteGridIfPossible("/dev/full", m, false, true), "/dev/full cannot be written");
    // None of the fatal entries of WriteGrid.
    EXPECT_FALSE(ConsoleHas("error")) << Console();
}

}  // namespace
