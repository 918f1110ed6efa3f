// Registration, release and lookup of pool grids; grid statistics.
#include <memory>
#include <string>

#include "model_object_probe.h"

namespace {

// Gives each test a fresh pool and a model of 4 columns and 3 rows on top of it. Tests register
// grids through Add and look them up through the probe object, which reaches the pool by the
// pointer in its context. CodeOf yields the code with which a call ends the run, so refused calls
// can be checked like return values.
class GridPoolTest : public probe::ProbeTest {
protected:
    // The object has to take the context before a test registers or looks up a grid, since the
    // pool pointer comes with it. No row extents are set here; a test that needs them takes a
    // second context.
    void SetUp() override {
        ModelContext context;
        context.pool = pool.get();
        context.ncols = 4;
        context.nrows = 3;
        context.lastRow = 3;
        object.TakeContext(context);
    }
    void TearDown() override {
        // Tests every record by its own flag instead of stopping at the first unnamed one, because
        // a test may leave a gap: with record 3 of five released, records 4 and 5 still have to be
        // given back.
        for (int i = 1; i <= GridPool::kCapacity; ++i)
            if ((*pool)[i].hasInternalName) object.ReleaseGrid(i);
        ProbeTest::TearDown();
    }
    // Registers a grid under name in the first free record.
    int Add(const std::string& name, Matrix m = nullptr, int writeCode = 0) {
        const int index = pool->FirstFreeIndex();
        // A null m becomes the address of dummyRow, so the record counts as one with a matrix.
        // With a null matrix it would act like the stack record below and end the lookups that do
        // not accept any record. The file name is always name plus ".asc".
        object.RegisterGrid(index, name + ".asc", m ? m : &dummyRow, nullptr, 1, name, writeCode, 1, 3);
        return index;
    }

    std::unique_ptr<GridPool> pool = std::make_unique<GridPool>();
    double* dummyRow = nullptr;  // a matrix the pool never touches
};

// The pool takes 999 grids. After that FirstFreeIndex returns kCapacity, and registering at that
// index ends the run with code 12, so this index means "full" and is not one more usable record.
TEST_F(GridPoolTest, FullPoolEndsTheRun) {
    for (int i = 1; i <= 999; ++i) ASSERT_EQ(Add("grid" + std::to_string(i)), i);
    EXPECT_EQ(object.GetGridIndex("grid999", false), 999);
    EXPECT_EQ(object.NeedGrid("grid999"), 999);
    EXPECT_EQ(pool->FirstFreeIndex(), GridPool::kCapacity);
    EXPECT_EQ(CodeOf([&] { Add("one_too_many"); }), 12);
    EXPECT_EQ(console.str(), "no free grid in memory,(max. 1000)!\n");
    ASSERT_EQ(Elements().size(), 1u);
    EXPECT_EQ(Elements()[0], "\t<line level=\"0\" description= \"no free grid in memory,(max. 1000)!\"/>");
}

// Lookups walk up from record 1 and stop at the first record without a name. Releasing record 3 of
// five therefore hides g4 and g5, although both are still registered, while g1 and g2 are still
// found.
TEST_F(GridPoolTest, ReleasedRecordEndsEveryScan) {
    for (int i = 1; i <= 5; ++i) Add("g" + std::to_string(i));
    object.ReleaseGrid(3);
    EXPECT_FALSE((*pool)[3].hasInternalName);
    EXPECT_EQ((*pool)[3].matrix, nullptr);
    EXPECT_EQ(object.GetGridIndex("g2", true), 2);
    EXPECT_EQ(object.GetGridIndex("g4", true), 0);
    EXPECT_EQ(object.GetGridIndex("g5", false), 0);
    // g5 and g4 come first in the call but lie behind the gap, so the third choice, g1 in record
    // 1, is returned.
    EXPECT_EQ(object.NeedOneOf3Grids("g5", "g4", "g1"), 1);
    EXPECT_EQ(CodeOf([&] { object.NeedGrid("g4"); }), 33);
}

// The second argument of GetGridIndex decides whether a record without a matrix is accepted. With
// false such a record ends the scan, so "behind" in record 3 is missed as well as "layers" in
// record 2. NeedGrid looks past it.
TEST_F(GridPoolTest, StackRecordIsFoundOnlyWithAnyRecord) {
    Add("zones");
    const int stackIndex = pool->FirstFreeIndex();
    object.RegisterGrid(stackIndex, "stack.stk", nullptr, nullptr, 3, "layers", 0, 1, 3);
    Add("behind");
    EXPECT_EQ(object.GetGridIndex("layers", true), stackIndex);
    EXPECT_EQ(object.GetGridIndex("behind", true), 3);
    EXPECT_EQ(object.GetGridIndex("layers", false), 0);
    EXPECT_EQ(object.GetGridIndex("behind", false), 0);
    EXPECT_EQ(object.NeedGrid("behind"), 3);
    // Record 1 is always compared; names are case-sensitive.
    EXPECT_EQ(object.GetGridIndex("zones", false), 1);
    EXPECT_EQ(object.GetGridIndex("Zones", true), 0);
}

// The order of the arguments decides, not the order of the records. Precipitation stands in record
// 7 and temperature in record 20, yet 20 is returned when temperature is named first. Names that
// are not registered are skipped.
TEST_F(GridPoolTest, FirstNameWinsWhereverTheNamesStand) {
    for (int i = 1; i <= 25; ++i) {
        std::string name = "filler" + std::to_string(i);
        if (i == 7) name = "precipitation";
        if (i == 20) name = "temperature";
        Add(name);
    }
    EXPECT_EQ(object.NeedOneOf3Grids("temperature", "precipitation", "ungueltiger_Name"), 20);
    EXPECT_EQ(object.NeedOneOf3Grids("ungueltiger_Name", "precipitation", "temperature"), 7);
    EXPECT_EQ(object.NeedOneOf4Grids("!!_no_entry_!!", "ungueltiger_Name", "temperature", "precipitation"), 20);
    EXPECT_EQ(object.NeedOneOf4Grids("a", "b", "c", "filler25"), 25);
}

TEST_F(GridPoolTest, MissingRequiredGridNamesTheGridAndTheObject) {
    Add("zones");
    EXPECT_EQ(CodeOf([&] { object.NeedGrid("snow_storage"); }), 33);
    EXPECT_EQ(console.str(),
              "\n---------------- !!! ERROR !!!  --------------------------\n"
              "snow_storage not found in memory,\nThese data are needed within probe_model \n"
              "if they are interpolated data, please specify an interpolator for\n"
              "snow_storage in the control file or read it in as a standardfile,\n"
              "-----------------------------------------------------------\n\n");
    // Emptied so that the next comparison sees the text of one failure alone. The elements are not
    // emptied and add up to three by the end.
    console.str("");
    EXPECT_EQ(CodeOf([&] { object.NeedOneOf3Grids("a", "b", "c"); }), 33);
    EXPECT_EQ(console.str(),
              "\n---------------- !!! ERROR !!!  ------------------------------------\n"
              "Wether a, b or c \nwhere found in memory,\n"
              "One of these data sets has to be present within probe_model \n"
              "If the data are to be interpolated, please specify an interpolatior for\n"
              "a, b or c in the control file,\nor read it as a standard grid \n"
              "-----------------------------------------------------------------------\n\n");
    console.str("");
    EXPECT_EQ(CodeOf([&] { object.NeedOneOf4Grids("a", "b", "c", "d"); }), 33);
    EXPECT_NE(console.str().find("Wether a, b, c or d \nwhere"), std::string::npos);
    EXPECT_NE(console.str().find("interpolatior for\na, b, c or d in the control file"), std::string::npos);
    const std::vector<std::string> elements = Elements();
    ASSERT_EQ(elements.size(), 3u);
    // In the element a line break of the console text appears as a semicolon and the run of dashes
    // is cut to two. The rfind from position 0 makes this a test of the beginning alone.
    EXPECT_EQ(elements[0].rfind("\t<line level=\"0\" description= \";-- !!! ERROR !!!  --;snow_storage not found", 0),
              0u);
}

TEST_F(GridPoolTest, WriteCodeDigitsAndAccumulators) {
    struct Case {
        int writeCode;
        int when, period, minimum, maximum, vegetation;
    };
    // The write code is read by its decimal digits from the right: when, period, extremes,
    // vegetation. In the third digit 1 asks for the minimum, 2 for the maximum and 3 for both. So
    // 4321 gives when 1, period 2, both extremes and vegetation 4, and 95 gives when 5, period 9
    // and nothing else.
    const Case cases[] = {
        {4321, 1, 2, 1, 1, 4}, {118, 8, 1, 1, 0, 0}, {200, 0, 0, 0, 1, 0},
        {2157, 7, 5, 1, 0, 2}, {0, 0, 0, 0, 0, 0},   {95, 5, 9, 0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.writeCode);
        // Emptied for each case, so that the comparison below sees the calls of this registration
        // only.
        object.handled.clear();
        const int index = Add("grid", nullptr, k.writeCode);
        const GridPoolRecord& r = (*pool)[index];
        EXPECT_EQ(r.whenCode, k.when);
        EXPECT_EQ(r.periodCode, k.period);
        EXPECT_EQ(r.minimumFlag, k.minimum);
        EXPECT_EQ(r.maximumFlag, k.maximum);
        EXPECT_EQ(r.vegetationCode, k.vegetation);
        EXPECT_EQ(r.stepCount, 0.0);
        EXPECT_EQ(r.sumMatrix != nullptr, k.period != 0);
        EXPECT_EQ(r.minMatrix != nullptr, k.minimum == 1);
        EXPECT_EQ(r.maxMatrix != nullptr, k.maximum == 1);
        EXPECT_EQ(r.vegetationSumMatrix != nullptr, k.vegetation != 0);
        EXPECT_EQ(r.sumOutputName, k.period != 0 ? "grid.asc" : "");
        EXPECT_EQ(r.outputName, "grid.asc");
        EXPECT_EQ(r.ownOutputName, 1);
        if (r.sumMatrix) {
            for (int row = 1; row <= 3; ++row) ASSERT_NE(r.sumMatrix[row], nullptr);
            r.sumMatrix[3][4] = 1.0;  // rows 1..3, columns up to ncols
        }
        // A ".filled" copy is due at registration for when code 8 only.
        EXPECT_EQ(object.handled, k.when == 8 ? std::vector<int>{index} : std::vector<int>{});
        if (k.when == 8) {
            EXPECT_EQ(object.handledRegionFlag, 1);
            EXPECT_FALSE(object.handledSuppress);
        }
        // r refers to the record in the pool, so the checks that follow see what the release did
        // to it: the accumulators and the when code are cleared, the period code is left as it
        // was.
        object.ReleaseGrid(index);
        EXPECT_EQ(r.sumMatrix, nullptr);
        EXPECT_EQ(r.minMatrix, nullptr);
        EXPECT_EQ(r.maxMatrix, nullptr);
        EXPECT_EQ(r.vegetationSumMatrix, nullptr);
        EXPECT_FALSE(r.hasOutputName);
        EXPECT_EQ(r.periodCode, k.period);  // the digits stay
        EXPECT_EQ(r.whenCode, 0);
    }
}

// An output name that is already in the record before registration survives both registration and
// release. A name taken from the file name at registration is dropped on release, as the test
// above shows.
TEST_F(GridPoolTest, OutputNameOfAStandardGridIsKept) {
    (*pool)[1].hasOutputName = true;
    (*pool)[1].outputName = "results/outname.asc";
    Add("standard");
    object.ReleaseGrid(1);
    EXPECT_TRUE((*pool)[1].hasOutputName);
    EXPECT_EQ((*pool)[1].outputName, "results/outname.asc");
}

TEST_F(GridPoolTest, NamesBeyondTheirLimitsEndTheRun) {
    // Internal names may have up to 100 characters. The file name built here has 105, well below
    // its own limit, so code 17 is due to the internal name. The next call turns this round, with
    // a short name and a file name of 1201 characters.
    EXPECT_EQ(CodeOf([&] { Add(std::string(101, 'n')); }), 17);
    EXPECT_EQ(CodeOf([&] { object.RegisterGrid(1, std::string(1201, 'f'), &dummyRow, nullptr, 1, "name", 0, 1, 3); }),
              17);
    EXPECT_FALSE((*pool)[1].hasInternalName);
    Add(std::string(100, 'n'));
    EXPECT_EQ(object.NeedGrid(std::string(100, 'n')), 1);
}

TEST_F(GridPoolTest, Statistics) {
    struct Case {
        std::vector<std::pair<double, double>> cells;  // value, weight
        double count, minimum, maximum, sum, mean, deviation;
    };
    // The deviation divides by count - 1. In the weighted case the count is 4, the sum 14 and the
    // weighted sum of squares 61, so (61 - 14 * 14 / 4) / 3 = 4 and the root is 2. With a count of
    // 2 the deviation is the nodata value, and without any value the mean is too, while minimum
    // and maximum are 0.
    const std::vector<Case> cases = {
        {{{1, 1}, {2, 1}, {3, 1}}, 3, 1, 3, 6, 2, 1},
        {{{1, 1}, {-9999, 1}, {-9998.5, 1}, {3, 1}}, 2, 1, 3, 4, 2, -9999},  // nodata + 1 and below do not count
        {{}, 0, 0, 0, 0, -9999, -9999},
        {{{5, 0.5}, {7, 0.5}, {2, 2}, {4, 1}}, 4, 2, 7, 14, 3.5, 2.0},  // weights other than 1
        {{{4, 1}, {4, 1}, {4, 1}}, 3, 4, 4, 12, 4, 0},                  // no spread: the variance itself
    };
    for (const Case& k : cases) {
        // Starts each case afresh; without it the sums and extremes of the case before would be
        // carried on.
        object.InitStatistics(-9999);
        for (const auto& [v, w] : k.cells) object.AddToStatistics(v, w);
        double count, minimum, maximum, sum, mean, deviation;
        object.GetStatistics(count, minimum, maximum, sum, mean, deviation);
        EXPECT_DOUBLE_EQ(count, k.count);
        EXPECT_DOUBLE_EQ(minimum, k.minimum);
        EXPECT_DOUBLE_EQ(maximum, k.maximum);
        EXPECT_DOUBLE_EQ(sum, k.sum);
        EXPECT_DOUBLE_EQ(mean, k.mean);
        EXPECT_NEAR(deviation, k.deviation, 1e-12);
    }
}

TEST_F(GridPoolTest, CopyWhereTheMaskHoldsData) {
    Matrix source = object.matrix(1, 3, 1, 4, 3);
    Matrix mask = object.matrix(1, 3, 1, 4, 3);
    Matrix target = object.matrix(1, 3, 1, 4, 3);
    for (int r = 1; r <= 3; ++r)
        for (int c = 0; c <= 4; ++c) {
            source[r][c] = 10 * r + c;
            mask[r][c] = (c % 2 == 0) ? 1.0 : -9999;
            target[r][c] = -1;
        }
    // Indexed by row, so entry 0 is a filler. A first column above the last, as in row 2, makes
    // the row empty.
    RowExtent extents[4] = {{0, -1}, {1, 4}, {0, -1}, {2, 3}};
    ModelContext context;
    context.pool = pool.get();
    context.ncols = 4;
    context.nrows = 3;
    context.lastRow = 3;
    context.rowExtents = extents;
    object.TakeContext(context);
    const int sourceIndex = Add("source", source);
    const int maskIndex = Add("mask", mask);
    object.CopyGridWhereValid(sourceIndex, maskIndex, target);
    // A null target is accepted and nothing is copied.
    object.CopyGridWhereValid(sourceIndex, maskIndex, nullptr);
    // A cell is copied if it lies within the extent of its row and the mask holds data there,
    // which is so in the even columns. Row 1 gets columns 2 and 4, row 2 nothing, and row 3 column
    // 2 alone, since column 4 lies beyond its extent. Column 0 is outside all extents and keeps
    // -1.
    const double expected[4][5] = {{}, {-1, -1, 12, -1, 14}, {-1, -1, -1, -1, -1}, {-1, -1, 32, -1, -1}};
    for (int r = 1; r <= 3; ++r)
        for (int c = 0; c <= 4; ++c) EXPECT_EQ(target[r][c], expected[r][c]) << r << "," << c;
    for (Matrix m : {source, mask, target}) object.free_matrix(m, 1, 3, 1, 4);
}

}  // namespace
