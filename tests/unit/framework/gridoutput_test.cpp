/*
 * Tests of the output file names and of when the model object writes a registered grid, its sums,
 * means and extremes. The fixture registers a matrix in the pool, steps the model date and calls
 * the output, then reads back the directory out. The grid in the pool shares its cells with the
 * test's matrix, so values are changed in place between steps. The write code is read by decimal
 * digits: units choose when the grid itself is written, tens a sum or mean, hundreds minimum and
 * maximum, thousands the vegetation period.
 */
#include <algorithm>
#include <set>

#include "gridfile_support.h"
#include "gridoutput_names.h"

namespace {

class GridOutput : public GridFileTest {
protected:
    void SetUp() override {
        GridFileTest::SetUp();
        // Cell (2, 4) lies outside the zones.
        Build(4, 3, 600000, 200000, 100, -9999, {{2, 4}});
        std::filesystem::create_directory("out");
        object_->SetOutputFormat(false, true);
        // This end lies years after the steps the tests take, so no step counts as the end of the
        // run until a test sets a nearer date.
        object_->SetEndDate(ModelDate{2010, 1, 1, 0});
    }
    void TearDown() override {
        // Grids go from the last used index down to 2, before the base class does its own
        // teardown; index 1 is not touched here.
        for (int i = pool_.FirstFreeIndex() - 1; i >= 2; --i) object_->ReleaseGrid(i);
        GridFileTest::TearDown();
    }

    // Region 0 lets a cell take part in the statistics, and nodata at (2, 4) keeps that cell out
    // of them.
    void AddRegions() {
        Matrix regions = NewMatrix(0.0);
        regions[2][4] = -9999;
        Register("", regions, "MPIRegions", 0);
    }
    int Register(const std::string& file, Matrix m, const std::string& name, int code) {
        // The index is taken before registering, since afterwards this slot is no longer free; the
        // tests address the grid by it.
        const int index = pool_.FirstFreeIndex();
        object_->RegisterGrid(index, file, m, nullptr, 1, name, code, 1, nrows_);
        return index;
    }
    void Step(int index, const ModelDate& d, bool suppress = false) {
        // The date has to be set first: the output decides from it whether a period ends, and
        // builds the file names from it.
        object_->SetDate(d);
        object_->HandleGridOutput(index, 1, suppress);
    }
    // Daily steps at hour 24 from the first to the last day of a month.
    void Days(int index, Matrix m, std::int64_t year, std::int64_t month, int from, int to, double value) {
        // A negative value is a marker: each cell then gets the number of the day, so days 1 to 31
        // store 1, 2, up to 31.
        for (int day = from; day <= to; ++day) {
            for (int r = 1; r <= 3; ++r)
                for (int c = 1; c <= 4; ++c) m[r][c] = value < 0 ? day : value;
            Step(index, {year, month, day, 24});
        }
    }
    // A sorted set makes comparisons independent of the order in which the directory is listed.
    static std::set<std::string> Written() {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator("out"))
            names.insert("out/" + e.path().filename().string());
        return names;
    }
    static void ClearOut() {
        std::filesystem::remove_all("out");
        std::filesystem::create_directory("out");
    }
    static std::vector<double> Cells(const std::string& file) {
        const std::vector<double> all = Doubles(FileText(file));
        // The file starts with twelve header doubles and the cell values follow. A file with
        // nothing behind the header gives an empty vector, so a comparison fails instead of
        // reading past the end.
        return all.size() > 12 ? std::vector<double>(all.begin() + 12, all.end()) : std::vector<double>();
    }
    // Every active cell `value`, cell (2, 4) nodata.
    static std::vector<double> Expected(double value) {
        // Cells are stored row by row with four columns, so cell (2, 4) is entry (2 - 1) * 4 + (4
        // - 1) = 7.
        std::vector<double> v(12, value);
        v[7] = -9999;
        return v;
    }
};

// The suffix replaces everything from the first dot of the file name, and dots in the directory
// part do not count: dir.d/a.b.c becomes dir.d/a.min. A name without a dot just gets the suffix.
// In dated names the hour has three digits; a repeat count of 0 is left out, and others are padded
// to at least three digits, so 1234 stays whole.
TEST(GridOutputNames, BaseRules) {
    EXPECT_EQ(gridoutput::WithSuffix("out/snowdepth.grd", "_0503.mit"), "out/snowdepth_0503.mit");
    EXPECT_EQ(gridoutput::WithSuffix("snow", ".sum"), "snow.sum");
    EXPECT_EQ(gridoutput::WithSuffix("dir.d/a.b.c", ".min"), "dir.d/a.min");
    EXPECT_EQ(gridoutput::WithSuffix("out/.hidden", ".max"), "out/.max");
    EXPECT_EQ(gridoutput::DatedName("out/tsoil.asc", {2005, 7, 5, 12}, 0), "out/tsoil_20050705.012");
    EXPECT_EQ(gridoutput::DatedName("out/tsoil.asc", {2005, 7, 5, 12}, 1), "out/tsoil_20050705.012_001");
    EXPECT_EQ(gridoutput::DatedName("out/tsoil.asc", {2005, 7, 5, 12}, 1234), "out/tsoil_20050705.012_1234");
    // The last argument limits the stem to its first four characters, so snowlayers becomes snow.
    EXPECT_EQ(gridoutput::DatedName("snowlayers.stk", {2005, 7, 5, 12}, 0, 4), "snow_20050705.012");
    EXPECT_EQ(gridoutput::DaysInMonth(2, 2008), 29);
    EXPECT_EQ(gridoutput::DaysInMonth(2, 1900), 28);
    EXPECT_EQ(gridoutput::DaysInMonth(2, 2000), 29);
}

// Units digit 2 writes a dated file at each step. A second write at the same date must not replace
// the first, so it gets _001; the new hour 13 starts without a count again.
TEST_F(GridOutput, DatedNamesCountWritesAtTheSameDate) {
    AddRegions();
    const int index = Register("out/tsoil.asc", NewMatrix(1.0), "tsoil", 2);
    object_->SetEndDate(ModelDate{2005, 7, 5, 14});
    Step(index, {2005, 7, 5, 12});
    Step(index, {2005, 7, 5, 12});
    EXPECT_EQ(Written(), (std::set<std::string>{"out/tsoil_20050705.012", "out/tsoil_20050705.012_001"}));
    Step(index, {2005, 7, 5, 13});
    Step(index, {2005, 7, 5, 14});  // the end of the run also writes the plain name
    EXPECT_EQ(Written(), (std::set<std::string>{"out/tsoil_20050705.012", "out/tsoil_20050705.012_001",
                                                "out/tsoil_20050705.013", "out/tsoil_20050705.014", "out/tsoil.asc"}));
}

// Runs each units digit over a few hours or days around the moment it waits for. Digit 1 writes at
// each step, 4 and 5 at the end of a day, 6 of a month, 7 of a year; 3 waits for the end of the
// run and 9 writes nothing.
TEST_F(GridOutput, UnitsDigitChoosesWhen) {
    AddRegions();
    struct Case {
        int code;
        double offsetHours;
        std::vector<ModelDate> steps;  // the last one ends the run
        std::set<std::string> files;
    };
    const std::vector<ModelDate> hours = {{2005, 7, 5, 23}, {2005, 7, 5, 24}, {2005, 7, 6, 1}};
    // With an offset of 24 hours the day ends at hour 0 of the following date, so the daily file
    // is named 20050706.000 instead of 20050705.024.
    const std::vector<ModelDate> shiftedHours = {{2005, 7, 5, 23}, {2005, 7, 6, 0}, {2005, 7, 6, 1}};
    // 2008 is a leap year: 28 February must not count as the end of the month, 29 February must.
    const std::vector<ModelDate> monthEnds = {{2008, 2, 28, 24}, {2008, 2, 29, 24}, {2008, 3, 1, 24}};
    const std::vector<ModelDate> yearEnd = {{2005, 12, 31, 23}, {2005, 12, 31, 24}, {2006, 1, 1, 1}};
    const Case cases[] = {
        {1, 0, hours, {"out/g.grd"}},
        {3, 0, {{2005, 7, 5, 23}}, {"out/g.grd"}},
        {4, 0, hours, {"out/g.grd"}},
        {5, 0, hours, {"out/g_20050705.024", "out/g.grd"}},
        {5, 24, shiftedHours, {"out/g_20050706.000", "out/g.grd"}},
        {6, 0, monthEnds, {"out/g_20080229.024", "out/g.grd"}},
        {7, 0, yearEnd, {"out/g_20051231.024", "out/g.grd"}},
        {8, 0, hours, {"out/g.grd.filled", "out/g.grd"}},
        {9, 0, hours, {}},
    };
    for (const Case& c : cases) {
        ClearOut();
        // The offset stays in the object from one case to the next, so it is set for each case,
        // also when it is 0.
        object_->SetTimeOffsetHours(c.offsetHours);
        const ModelDate& last = c.steps.back();
        object_->SetEndDate(last);
        // Registration can already write, as digit 8 does with its filled copy, so the date must
        // belong to this case before the grid is registered.
        object_->SetDate(c.steps[0]);
        const int index = Register("out/g.grd", NewMatrix(1.0), "g", c.code);
        for (std::size_t i = 0; i + 1 < c.steps.size(); ++i) Step(index, c.steps[i]);
        // Before the last step nothing of the end of the run exists.
        EXPECT_EQ(Exists("out/g.grd"), c.code == 1 || c.code == 4) << c.code;
        Step(index, last);
        EXPECT_EQ(Written(), c.files) << c.code;
        // Releasing the grid and resetting its record keeps sums, counts and the write code of
        // this case out of the next one.
        object_->ReleaseGrid(index);
        pool_[index] = GridPoolRecord();
    }
}

TEST_F(GridOutput, MonthlyMeanThroughMarch) {
    AddRegions();
    Matrix m = NewMatrix(0.0);
    // Code 70 asks for a monthly mean; its units digit 0 writes no file of the grid itself, so
    // nothing appears until 31 March.
    const int index = Register("out/snowdepth.grd", m, "snowdepth", 70);
    Days(index, m, 2005, 3, 1, 30, -1);
    EXPECT_TRUE(Written().empty());
    Days(index, m, 2005, 3, 31, 31, -1);
    EXPECT_EQ(Written(), std::set<std::string>{"out/snowdepth_0503.mit"});
    // The days 1 to 31 add up to 496, and 496 / 31 = 16. If March were carried into April, the
    // mean there would be (496 + 60) / 61, about 9.1, and not 2.
    EXPECT_EQ(Cells("out/snowdepth_0503.mit"), Expected(16));  // mean of 1..31
    // The sum and the step count start again in April.
    Days(index, m, 2005, 4, 1, 30, 2);
    EXPECT_EQ(Cells("out/snowdepth_0504.mit"), Expected(2));
}

TEST_F(GridOutput, LeapFebruaryEndsOnThe29th) {
    AddRegions();
    Matrix m = NewMatrix(0.0);
    // Code 36 joins two outputs at the end of a month: digit 6 writes the dated grid and digit 3
    // the monthly sum. Three daily steps of 1 give 3.
    const int index = Register("out/x.grd", m, "x", 36);
    Days(index, m, 2008, 2, 27, 28, 1);
    EXPECT_TRUE(Written().empty());
    Days(index, m, 2008, 2, 29, 29, 1);
    EXPECT_EQ(Written(), (std::set<std::string>{"out/x_20080229.024", "out/x_0802.sum"}));
    EXPECT_EQ(Cells("out/x_0802.sum"), Expected(3));
}

// Tens digits 1 to 4 give sums and 5 to 8 means, for the run, the year, the month and the day in
// that order. The period is part of the name: a year has month 00 (_0500), and a day moves into
// the extension (_0507.05s).
TEST_F(GridOutput, PeriodFileNames) {
    AddRegions();
    struct Case {
        int code;
        ModelDate end;
        const char* file;
        double value;  // two steps of 2 and 4
    };
    const Case cases[] = {
        {10, {2005, 7, 15, 12}, "out/p.sum", 6},       {50, {2005, 7, 15, 12}, "out/p.mit", 3},
        {20, {2005, 12, 31, 24}, "out/p_0500.sum", 6}, {60, {2005, 12, 31, 24}, "out/p_0500.mit", 3},
        {30, {2005, 3, 31, 24}, "out/p_0503.sum", 6},  {70, {2005, 3, 31, 24}, "out/p_0503.mit", 3},
        {40, {2005, 7, 5, 24}, "out/p_0507.05s", 6},   {80, {2005, 7, 5, 24}, "out/p_0507.05m", 3},
    };
    for (const Case& c : cases) {
        ClearOut();
        object_->SetEndDate(c.end);
        Matrix m = NewMatrix(2.0);
        const int index = Register("out/p.grd", m, "p", c.code);
        // The first step is one hour before the end, so both steps fall into the same period: 2 +
        // 4 = 6 for the sum and 6 / 2 = 3 for the mean.
        Step(index, {c.end.year, c.end.month, c.end.day, c.end.hour - 1});
        for (int r = 1; r <= 3; ++r)
            for (int cc = 1; cc <= 4; ++cc) m[r][cc] = 4;
        Step(index, c.end);
        EXPECT_EQ(Written(), std::set<std::string>{c.file}) << c.code;
        EXPECT_EQ(Cells(c.file), Expected(c.value)) << c.code;
        object_->ReleaseGrid(index);
        pool_[index] = GridPoolRecord();
    }
}

TEST_F(GridOutput, RunEndWritesRunStatisticsButNoUnfinishedPeriods) {
    AddRegions();
    object_->SetEndDate(ModelDate{2005, 7, 15, 3});
    Matrix m = NewMatrix(0.0);
    // Code 353 combines the grid at the end of the run, the mean over the run, and minimum and
    // maximum. The yearly and monthly sums beside it see the same steps, but their periods are
    // still open on 15 July, so they leave no file.
    const int run = Register("out/r.grd", m, "r", 353);
    const int yearly = Register("out/y.grd", m, "y", 20);
    const int monthly = Register("out/mo.grd", m, "mo", 30);
    // The last value is neither the smallest nor the largest, so an extreme that merely follows
    // the latest step would be noticed.
    const double values[] = {1, 3, 2};
    for (int hour = 1; hour <= 3; ++hour) {
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 4; ++c) m[r][c] = values[hour - 1];
        // One cell runs through 10, 20, 30 to show that the statistics are kept for each cell:
        // mean 20, minimum 10, maximum 30.
        m[1][1] = 10 * hour;
        if (hour == 3) {
            EXPECT_TRUE(Written().empty());
        }
        for (int index : {run, yearly, monthly}) Step(index, {2005, 7, 15, hour});
    }
    EXPECT_EQ(Written(), (std::set<std::string>{"out/r.grd", "out/r.mit", "out/r.min", "out/r.max"}));
    std::vector<double> mean = Expected(2), minimum = Expected(1), maximum = Expected(3);
    mean[0] = 20;
    minimum[0] = 10;
    maximum[0] = 30;
    EXPECT_EQ(Cells("out/r.mit"), mean);
    EXPECT_EQ(Cells("out/r.min"), minimum);
    EXPECT_EQ(Cells("out/r.max"), maximum);
}

TEST_F(GridOutput, SuppressedCallsServeOnlyTheUnitsDigit) {
    AddRegions();
    object_->SetEndDate(ModelDate{2005, 7, 5, 24});
    // Hour 24 ends both the day and the run, so code 381 would normally also give a daily mean and
    // the extremes. With suppress set, just digit 1 takes effect.
    const int index = Register("out/s.grd", NewMatrix(1.0), "s", 381);
    Step(index, {2005, 7, 5, 23}, true);
    Step(index, {2005, 7, 5, 24}, true);
    EXPECT_EQ(Written(), std::set<std::string>{"out/s.grd"});
}

TEST_F(GridOutput, FilledCopyAtRegistrationBeforeTheRegionGridsExist) {
    object_->SetEndDate(ModelDate{2005, 7, 5, 12});
    Matrix m = NewMatrix(5.0);
    // Digit 8 writes the filled copy during registration, when no region grid can be looked up
    // yet. That call also feeds the run sum of digit 1, hence 5 + 5 = 10 after a single step.
    const int index = Register("out/f.grd", m, "f", 18);
    EXPECT_EQ(Written(), std::set<std::string>{"out/f.grd.filled"});
    AddRegions();
    Step(index, {2005, 7, 5, 12});
    EXPECT_EQ(Written(), (std::set<std::string>{"out/f.grd.filled", "out/f.grd", "out/f.sum"}));
    // The call at registration counted every active cell.
    EXPECT_EQ(Cells("out/f.sum"), Expected(10));
}

TEST_F(GridOutput, RegionGridLimitsTheCellsThatTakePart) {
    Matrix regions = NewMatrix(0.0);
    regions[2][4] = -9999;
    regions[1][2] = 1;  // a cell of another process
    Register("", regions, "MPIRegions", 0);
    object_->SetEndDate(ModelDate{2005, 7, 5, 12});
    const int index = Register("out/q.grd", NewMatrix(5.0), "q", 10);
    Step(index, {2005, 7, 5, 12});
    std::vector<double> expected = Expected(5);
    // Cell (1, 2) has region 1 and is written as nodata, just like the cell without a region.
    expected[1] = -9999;
    EXPECT_EQ(Cells("out/q.sum"), expected);
}

TEST_F(GridOutput, VegetationPeriodMean) {
    AddRegions();
    Matrix start = NewMatrix(0.0);
    Matrix stop = NewMatrix(0.0);
    Matrix duration = NewMatrix(2.0);
    duration[1][2] = 0;  // no vegetation period at this cell
    start[3][1] = -1;    // the period has not begun here
    Register("", start, "VegetationStart2", 0);
    Register("", stop, "VegetationStop2", 0);
    Register("", duration, "VegetationDuration2", 0);
    Matrix m = NewMatrix(3.0);
    const int index = Register("out/et_Layer_2.grd", m, "et", 2000);
    // This step adds to the sum but writes nothing; the two flags set afterwards make the next
    // call write the mean and clear the sum.
    Step(index, {2005, 9, 1, 24});
    pool_[index].vegetationWriteFlag = 1;
    pool_[index].vegetationResetFlag = 1;
    Step(index, {2005, 9, 2, 24});
    EXPECT_EQ(Written(), std::set<std::string>{"out/et_Layer_2_2005_vegper.mit"});
    // Two steps of 3 over a duration of 2 give 3. Duration 0 leads to nodata at entry 1, while a
    // start of -1 gives 0 at entry 8.
    std::vector<double> expected = Expected(3);
    expected[1] = -9999;
    expected[8] = 0;
    EXPECT_EQ(Cells("out/et_Layer_2_2005_vegper.mit"), expected);
    // Both flags are cleared by the call that acts on them, so the following step does not write
    // or reset again.
    EXPECT_EQ(pool_[index].vegetationWriteFlag, 0);
    EXPECT_EQ(pool_[index].vegetationResetFlag, 0);
    EXPECT_EQ(pool_[index].vegetationSumMatrix[1][1], 0);

    // The vegetation grids above end in 2, so this grid finds no VegetationStart1 and the call
    // must throw code 33.
    const int layerless = Register("out/et.grd", m, "et1", 1000);
    object_->SetDate(ModelDate{2005, 9, 3, 24});
    EXPECT_EQ(CodeOf([&] { object_->HandleGridOutput(layerless, 1, false); }), 33);
    EXPECT_TRUE(ConsoleHas("VegetationStart1 not found in memory"));
}

TEST_F(GridOutput, StackOutputByWriteCode) {
    AddRegions();
    Matrix3d stack = object_->matrix3d(1, 3, 1, 4, 1, 3);
    const int index = pool_.FirstFreeIndex();
    object_->RegisterGrid(index, "out/snowlayers.stk", nullptr, stack, 1, "snowlayers", 2, 1, 3);
    object_->SetEndDate(ModelDate{2005, 7, 5, 13});
    object_->SetDate(ModelDate{2005, 7, 5, 12});
    object_->WriteGridOutput(index);
    EXPECT_EQ(Written(), std::set<std::string>{"out/snow_20050705.012"});
    // The header takes 96 bytes; each of the 12 cells then has two doubles, for layers 0 and 1,
    // which makes 288 bytes in all.
    EXPECT_EQ(FileText("out/snow_20050705.012").size(), 96u + 2u * 12u * 8u);
    object_->SetDate(ModelDate{2005, 7, 5, 13});
    object_->WriteGridOutput(index);
    EXPECT_EQ(Written(),
              (std::set<std::string>{"out/snow_20050705.012", "out/snow_20050705.013", "out/snowlayers.stk"}));
    object_->free_matrix3d(stack, 1, 3);
}

TEST_F(GridOutput, StackUnitsDigitsAtTheEndOfTheRun) {
    AddRegions();
    struct Case {
        int code;
        std::set<std::string> beforeTheEnd;
        std::set<std::string> atTheEnd;
    };
    // Digits 6 to 8 write no stack during the run; at its end every digit
    // leaves the last state under the plain name, written once.
    const Case cases[] = {
        {1, {"out/layers.stk"}, {"out/layers.stk"}},
        {3, {}, {"out/layers.stk"}},
        {4, {}, {"out/layers.stk"}},
        {5, {}, {"out/laye_20050705.024", "out/layers.stk"}},
        {6, {}, {"out/layers.stk"}},
        {7, {}, {"out/layers.stk"}},
        {8, {}, {"out/layers.stk"}},
        {9, {}, {}},
    };
    for (const Case& c : cases) {
        ClearOut();
        Matrix3d stack = object_->matrix3d(1, 3, 1, 4, 1, 3);
        const int index = pool_.FirstFreeIndex();
        object_->RegisterGrid(index, "out/layers.stk", nullptr, stack, 1, "layers", c.code, 1, 3);
        object_->SetEndDate(ModelDate{2005, 7, 5, 24});
        object_->SetDate(ModelDate{2005, 7, 5, 23});
        object_->WriteGridOutput(index);
        EXPECT_EQ(Written(), c.beforeTheEnd) << c.code;
        // Digit 1 has already written the plain file at hour 23. The changed value shows that the
        // end of the run replaces that file with the current state.
        stack[2][3][1] = 7.5;
        object_->SetDate(ModelDate{2005, 7, 5, 24});
        object_->WriteGridOutput(index);
        EXPECT_EQ(Written(), c.atTheEnd) << c.code;
        if (c.atTheEnd.count("out/layers.stk")) {
            const std::vector<double> v = Doubles(FileText("out/layers.stk"));
            // Exactly 36 doubles means one header and one stack, so nothing was appended twice; it
            // also guards the access below.
            ASSERT_EQ(v.size(), 12u + 24u) << c.code;
            // The layers of a cell lie side by side: cell (2, 3), layer 1 is entry 12 + 6 * 2 + 1
            // = 25.
            EXPECT_EQ(v[12 + ((2 - 1) * 4 + (3 - 1)) * 2 + 1], 7.5) << c.code;
        }
        // The pool lets go of the stack before its memory is freed.
        object_->ReleaseGrid(index);
        pool_[index] = GridPoolRecord();
        object_->free_matrix3d(stack, 1, 3);
    }
}

TEST_F(GridOutput, UnitsDigitWritesTheGridUnmaskedAndLeavesItUnchanged) {
    AddRegions();
    // Cell (2, 4) lies outside the zones and keeps its value in the file of
    // the units digit; the period file of the same grid masks it.
    Matrix m = NewMatrix(1.0);
    m[2][4] = 5.0;
    const int index = Register("out/g.grd", m, "g", 11);
    object_->SetEndDate(ModelDate{2005, 7, 5, 24});
    Step(index, {2005, 7, 5, 24});
    std::vector<double> plain = Expected(1.0);
    plain[7] = 5.0;
    EXPECT_EQ(Cells("out/g.grd"), plain);
    // Masking for the period file must not reach the matrix itself, which the model goes on using.
    EXPECT_EQ(m[2][4], 5.0);
    EXPECT_EQ(Cells("out/g.sum"), Expected(1.0));
}

}  // namespace
