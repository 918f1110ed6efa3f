// The set-up's work at every step: periodic re-reading of standard grids,
// the output of the grids it holds, their zonal statistics and the maximum
// of a grid.
#include <map>

#include "model_error.h"
#include "multilayer_table.h"
#include "setup/setup_fixture.h"
#include "statistics_list.h"

namespace setup_test {
namespace {

// Records the code checks and stands in for their replacement of codes by
// table positions.
class OutputSetup : public TestSetup {
public:
    using defaultini::landuseLayerCount_;
    using defaultini::landuseLayers_;
    using modelobject::multilayerTable;
    using modelobject::openRetryWaitMilliseconds;
    using TestSetup::TestSetup;

    // Both overrides go to Check with the index the set-up passes; the letter tells the two kinds
    // of check apart in the recorded list.
    void CheckLanduseCodes(int index) override { Check('L', index); }
    void check_SOIL_Codes(int index) override { Check('S', index); }
    // The grids made from the checked ones are not looked at here.
    void generateMultiLayerParameterGrids(int /*layers*/) override {}
    void make_nFK_kWert_and_Na() override {}

    // In call order. The set-up's own checks land here too, so tests clear the list after
    // StepThrough when they want to see just those of the re-readings.
    std::vector<std::pair<char, int>> checks;
    // Must be filled between BuildOutput and StepThrough if the set-up's own check is to replace
    // codes as well. While it is empty, Check records the call and leaves the cells as they are.
    std::map<double, double> positions;  // code -> table position

private:
    // Writes through the pool's matrix, so the grid itself changes. A cell is looked up once by
    // its old value, which means that with {30, 1} and {40, 2} a 30 becomes 1 and is not looked at
    // again. Values without an entry, such as nodata, stay.
    void Check(char kind, int index) {
        // Recorded before the index is tested, so a check for an index of zero or less still shows
        // up in the list although there is no grid to work on.
        checks.emplace_back(kind, index);
        if (index <= 0) return;
        const Matrix m = (*pool)[index].matrix;
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c) {
                const auto it = positions.find(m[r][c]);
                if (it != positions.end()) m[r][c] = it->second;
            }
    }
};

using Step = ModelDate;

// Gregorian rule: 2004 and 2000 are leap years, 1900 is not.
bool IsLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Months count from 1 to 12; entry 0 of the table is a filler that makes the month usable as the
// index.
std::int64_t DaysIn(std::int64_t month, std::int64_t year) {
    static const int kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month];
}

// Steps from `from` up to and including `to`, `minutes` apart.
std::vector<Step> Steps(Step from, Step to, int minutes) {
    std::vector<Step> steps;
    // A step has no minutes of its own, so they are carried here between rounds. At 30 minutes the
    // hours come out as 0, 0, 1, 1 and so on, two steps with the same date and hour.
    int minute = 0;
    // Ends once the date passes `to`, which needs `minutes` to be above zero.
    for (Step s = from; DateKey(s) <= DateKey(to);) {
        steps.push_back(s);
        minute += minutes;
        s.hour += minute / 60;
        minute %= 60;
        // Carries whole days out of the hour. A daily step from 31 January 0h makes hour 24, then
        // hour 0 of day 32, which is beyond the month and becomes 1 February. The loop also covers
        // steps longer than one day.
        while (s.hour >= 24) {
            s.hour -= 24;
            if (++s.day > DaysIn(s.month, s.year)) {
                s.day = 1;
                if (++s.month > 12) {
                    s.month = 1;
                    ++s.year;
                }
            }
        }
    }
    return steps;
}

// Year, month, day and hour with leading zeros, for example 2004010500. This is the same
// ten-character form that the names of dated grid files end with.
std::string DateText(const Step& s) {
    char text[32];
    std::snprintf(text, sizeof text, "%04ld%02ld%02ld%02ld", static_cast<long>(s.year), static_cast<long>(s.month),
                  static_cast<long>(s.day), static_cast<long>(s.hour));
    return text;
}

// Cells of a grid file on the fixture's geometry, row by row.
std::string Cells(double active, double inactive = -9999) {
    // Takes the shape from the fixture's zone rows: 4 rows of 5 cells, where a zone of -9999 gets
    // `inactive` and any other zone gets `active`. One zone number must be read per cell, even for
    // inactive cells, or the following cells would shift.
    std::string rows;
    const std::string zone = kZoneRows;
    std::istringstream in(zone);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 5; ++c) {
            double z = 0;
            in >> z;
            rows += std::to_string(z == -9999 ? inactive : active) + (c < 4 ? " " : "\n");
        }
    }
    return rows;
}

// Fixture for a set-up that is driven step by step. A test writes its sections and grid files
// first, then builds the set-up, runs StepThrough, and after that calls the per-step methods
// itself. In these tests the first grid of the standard grid section is found at pool index 3.
class StepOutput : public SetupTest {
protected:
    // Constructs the set-up from the sections written so far but does not run it, so a test can
    // still change the object, for instance fill `positions`, before it calls StepThrough.
    OutputSetup& BuildOutput() {
        WriteFile("basin.ctl", ControlText());
        const std::string control = Path("basin.ctl");
        int error = -1;
        auto object = std::make_unique<OutputSetup>(error, *log_, control, &statistics_, 200, 1, &pool_);
        EXPECT_EQ(error, 0);
        // Taken before the move, because `object` is empty afterwards.
        object_ = object.get();
        object_->openRetryWaitMilliseconds = 0;
        setup_ = std::move(object);
        return *object_;
    }

    // Returns the code of StepThrough; the tests go on when it is 0.
    int BuildOutputAndRun() {
        BuildOutput();
        return StepThrough();
    }

    // A standard grid file "g.asc" with the identifier `id`, and its keys.
    void OneStandardGrid(const std::string& id, const std::string& keys, double value = 1) {
        // The leading 1 is the number of grid lines in the section. The periodicity and
        // persistence keys are appended as given, so a test controls them as text.
        Section("[standard_grids]", "1\n" + Dir() + "/g.asc " + id + " fillcode = 0 " + keys + "\n");
        WriteGrid("g.asc", 5, 4, Cells(value));
    }

    // Reads in binary so that tabs and line ends can be compared exactly. A file that cannot be
    // opened gives an empty string.
    std::string ReadText(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The dated names of the re-readings that the steps make, one per step
    // that re-reads.
    std::vector<std::string> DriveAndCollect(const std::vector<Step>& steps) {
        std::vector<std::string> reads;
        // The console line of a reading names the dated file, so what follows this marker is the
        // date. The undated g.asc does not match because of the trailing underscore.
        const std::string marker = "reading " + Path("g.asc") + "_";
        for (const Step& s : steps) {
            // Just the text added by this step is searched. A step without a reading adds no
            // entry, while two readings in one step would add two and so fail the comparison.
            const std::size_t before = Console().size();
            object_->UpdatePeriodicGrids(s, 1440);
            const std::string added = Console().substr(before);
            for (std::size_t at = added.find(marker); at != std::string::npos; at = added.find(marker, at + 1))
                reads.push_back(added.substr(at + marker.size(), 10));
        }
        return reads;
    }

    // Passed to the set-up by address. Entry 0 is in use while the set-up holds a statistics file
    // and is free again once the set-up is gone.
    StatisticsList statistics_;
    // Does not own the object; setup_ does. It is valid from BuildOutput until setup_ is reset.
    OutputSetup* object_ = nullptr;
};

// --- periodic re-reading ----------------------------------------------------

TEST_F(StepOutput, PeriodicGridsAreReReadWhenTheirPeriodComesRound) {
    // One periodicity, driven from `from` to `to`, with the dates at which the dated files must be
    // read. An empty `reads` means that no step may read.
    struct Case {
        const char* periodicity;
        Step from, to;
        int minutes;
        std::vector<std::string> reads;
    };
    // The last number of a periodicity counts from 1, and the first step counts as 1 in its
    // period. So "1 D 3" reads at hour 02, "1 Y 7" on 1 July, and "3 M 1" started in January reads
    // in the third and sixth month, 1 March and 1 June. With daily steps "1 D 2" never reaches its
    // second hour and reads nothing.
    const std::vector<Case> cases = {
        // daily steps from 5 January: the first step counts as a period start
        {"1 M 1", {2004, 1, 5, 0}, {2004, 3, 10, 0}, 1440, {"2004010500", "2004020100", "2004030100"}},
        {"3 M 1", {2004, 1, 5, 0}, {2004, 7, 5, 0}, 1440, {"2004030100", "2004060100"}},
        {"1 Y 7", {2004, 1, 15, 0}, {2005, 8, 1, 0}, 1440, {"2004070100", "2005070100"}},
        {"1 D 3", {2004, 1, 1, 0}, {2004, 1, 2, 23}, 60, {"2004010102", "2004010202"}},
        // with daily steps the hour never changes: only the first step counts
        {"1 H 1", {2004, 1, 5, 0}, {2004, 2, 10, 0}, 1440, {"2004010500"}},
        {"1 D 2", {2004, 1, 5, 6}, {2004, 1, 8, 6}, 1440, {}},
        // half-hour steps: the second step of an hour changes no counter
        {"1 D 2", {2004, 1, 1, 0}, {2004, 1, 1, 5}, 30, {"2004010101"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.periodicity) + " from " + DateText(k.from));
        // The previous case's set-up is released before its pool is replaced. A fresh pool puts
        // the grid at index 3 again, and the emptied console keeps old readings out of the search.
        if (setup_) setup_->DeleteModule();
        setup_.reset();
        pool_ = GridPool();
        console_.str("");
        OneStandardGrid("lai", std::string("periodicity = ") + k.periodicity, 1);
        // Only the expected files exist, and each is filled with its month and day as a number:
        // 2004020100 gives 201. A value in the grid therefore tells which file it came from.
        for (const std::string& date : k.reads) WriteGrid("g.asc_" + date, 5, 4, Cells(std::stod(date.substr(4, 4))));
        ASSERT_EQ(BuildOutputAndRun(), 0);
        std::vector<std::string> reads;
        // A reading at a wrong date finds no file and throws. Catching it here names the case and
        // lets the remaining ones run; `reads` then stays empty.
        try {
            reads = DriveAndCollect(Steps(k.from, k.to, k.minutes));
        } catch (const ModelError& e) {
            ADD_FAILURE() << "a step threw " << e.code() << " (a re-reading of a file that was not expected)";
        }
        EXPECT_EQ(reads, k.reads);
        if (!k.reads.empty()) {
            // The grid holds the values of the last dated file read into it.
            EXPECT_EQ(pool_[3].standard.datedFileName, Path("g.asc_") + k.reads.back());
            EXPECT_EQ(pool_[3].matrix[2][1], std::stod(k.reads.back().substr(4, 4)));
            // A cell outside the zones remains nodata after the re-reading.
            EXPECT_EQ(pool_[3].matrix[3][1], -9999);
        }
        // Removed so that a later case cannot find a file of this one and read it unnoticed.
        for (const std::string& date : k.reads) fs::remove(Path("g.asc_" + date));
    }
}

TEST_F(StepOutput, NonPersistentGridReturnsToItsSetupValuesAfterItsDuration) {
    // The second number of `persistent` is the number of steps for which re-read values stay,
    // counting the step that reads them.
    OneStandardGrid("lai", "periodicity = 1 M 1 persistent = 0 3", 1);
    WriteGrid("g.asc_2004010100", 5, 4, Cells(9));
    WriteGrid("g.asc_2004020100", 5, 4, Cells(8));
    ASSERT_EQ(BuildOutputAndRun(), 0);
    std::vector<double> seen;
    for (const Step& s : Steps({2004, 1, 1, 0}, {2004, 2, 2, 0}, 1440)) {
        object_->UpdatePeriodicGrids(s, 1440);
        // Days 1 to 5 of January and days 1 and 2 of February pass this test, which gives the
        // seven values compared below.
        if (s.day <= 5) seen.push_back(pool_[3].matrix[4][3]);
    }
    // Re-read at the first step, kept for it and the next two steps.
    EXPECT_EQ(seen, (std::vector<double>{9, 9, 9, 1, 1, 8, 8}));
    EXPECT_EQ(pool_[3].matrix[1][2], 8);
    // The set-up copy itself never changes.
    EXPECT_EQ(pool_[3].standard.setupCopy[4][3], 1);
}

TEST_F(StepOutput, PersistentGridKeepsReReadValuesUntilTheNextReading) {
    OneStandardGrid("lai", "periodicity = 1 M 1", 1);
    WriteGrid("g.asc_2004010100", 5, 4, Cells(9));
    ASSERT_EQ(BuildOutputAndRun(), 0);
    // A grid that keeps its re-read values never goes back, so no copy of the set-up values is
    // held for it.
    EXPECT_EQ(pool_[3].standard.setupCopy, nullptr);
    // Thirty-one steps with a single dated file: a second reading within January would look for a
    // file that does not exist and throw.
    for (const Step& s : Steps({2004, 1, 1, 0}, {2004, 1, 31, 0}, 1440)) object_->UpdatePeriodicGrids(s, 1440);
    EXPECT_EQ(pool_[3].matrix[2][5], 9);
    // Stays false although the values came from a dated file, since there is no return to set-up
    // values to wait for.
    EXPECT_FALSE(pool_[3].standard.replaced);
}

TEST_F(StepOutput, ReReadGridFillsItsHolesFromTheNeighbours) {
    // Fill code 1: a hole of the dated file takes the value of its nearest
    // cells (9), not the default value (7).
    Section("[standard_grids]", "1\n" + Dir() + "/g.asc lai fillcode = 1 defaultValue = 7 periodicity = 1 M 1\n");
    WriteGrid("g.asc", 5, 4, Cells(1));
    WriteGrid("g.asc_2004010100", 5, 4,
              "-9999 9 -9999 9 -9999\n"
              "9 -9999 -9999 9 9\n"
              "-9999 -9999 -9999 -9999 -9999\n"
              "-9999 -9999 9 9 -9999\n");
    ASSERT_EQ(BuildOutputAndRun(), 0);
    object_->UpdatePeriodicGrids(ModelDate{2004, 1, 1, 0}, 1440);
    EXPECT_EQ(pool_[3].standard.datedFileName, Path("g.asc_2004010100"));
    // This is the hole: the dated file has -9999 at row 2, column 2, with 9 above it and 9 to its
    // left. The default value would have given 7.
    EXPECT_EQ(pool_[3].matrix[2][2], 9);
    EXPECT_EQ(pool_[3].matrix[2][1], 9);
    EXPECT_EQ(pool_[3].matrix[2][3], -9999);  // outside the zones
}

TEST_F(StepOutput, MissingDatedFileEndsTheRunWithTheGridFileCode) {
    // No dated file is written. The first step counts as the start of a period, so the very first
    // update already asks for one.
    OneStandardGrid("lai", "periodicity = 1 M 1");
    ASSERT_EQ(BuildOutputAndRun(), 0);
    int code = 0;
    try {
        object_->UpdatePeriodicGrids(ModelDate{2004, 1, 1, 0}, 1440);
    } catch (const ModelError& e) {
        code = e.code();
    }
    // Grid files have their own code, 21; the message must name the dated file and not g.asc.
    EXPECT_EQ(code, 21);
    EXPECT_NE(Console().find("error opening " + Path("g.asc_2004010100")), std::string::npos);
}

TEST_F(StepOutput, DatedFileNameOverTheLimitEndsTheRunWithCode17) {
    // The control file's line limit keeps such names out; the name is set
    // here directly.
    OneStandardGrid("lai", "periodicity = 1 M 1");
    ASSERT_EQ(BuildOutputAndRun(), 0);
    // The name is made 1190 characters long. An underscore and ten digits add 11, which makes
    // 1201, one more than the limit of 1200.
    pool_[3].fileName = Dir() + "/" + std::string(1190 - Dir().size() - 1, 'a');
    int code = 0;
    try {
        object_->UpdatePeriodicGrids(ModelDate{2004, 1, 1, 0}, 1440);
    } catch (const ModelError& e) {
        code = e.code();
    }
    EXPECT_EQ(code, 17);
    EXPECT_NE(Console().find("longer than 1200 characters"), std::string::npos);
}

// --- code grids -----------------------------------------------------------------

TEST_F(StepOutput, ReReadAndRestoredSoilCodesBecomeTablePositions) {
    // The re-read codes last a single step, so the second update already restores the set-up
    // values.
    OneStandardGrid("soil_types", "periodicity = 1 M 1 persistent = 0 1", 30);
    WriteGrid("g.asc_2004010100", 5, 4, Cells(40));
    BuildOutput();
    // Set before StepThrough, so the first check turns code 30 into position 1 during the set-up.
    object_->positions = {{30, 1}, {40, 2}};
    ASSERT_EQ(StepThrough(), 0);
    EXPECT_EQ(pool_[3].matrix[2][1], 1);  // replaced at set-up
    object_->checks.clear();

    object_->UpdatePeriodicGrids(ModelDate{2004, 1, 1, 0}, 1440);
    // Code 40 of the dated file has become position 2, so the check ran on the new values.
    EXPECT_EQ(pool_[3].matrix[2][1], 2);
    object_->UpdatePeriodicGrids(ModelDate{2004, 1, 2, 0}, 1440);
    // The set-up copy holds the codes of the first reading.
    EXPECT_EQ(pool_[3].standard.setupCopy[2][1], 30);
    // The copy keeps raw codes, so the restored 30 has to go through the check again to become 1.
    // Without that second check the grid would hold a code where a position is expected.
    EXPECT_EQ(pool_[3].matrix[2][1], 1);
    EXPECT_EQ(object_->checks, (std::vector<std::pair<char, int>>{{'S', 3}, {'S', 3}}));
    // Each new set of values is counted, for the sub-models that derive
    // something from them.
    EXPECT_EQ(pool_[3].standard.renewals, 2);
}

TEST_F(StepOutput, ReReadLanduseGridIsCheckedUnderItsLayerName) {
    OneStandardGrid("landuse", "periodicity = 1 M 1", 10);
    WriteGrid("g.asc_2004010100", 5, 4, Cells(20));
    BuildOutput();
    object_->positions = {{10, 1}, {20, 2}};
    ASSERT_EQ(StepThrough(), 0);
    // The set-up gave the single landuse grid a layer number; the re-reading has to recognise the
    // grid under that name to check its codes.
    ASSERT_EQ(pool_[3].internalName, "landuse1");
    object_->checks.clear();
    object_->UpdatePeriodicGrids(ModelDate{2004, 1, 1, 0}, 1440);
    EXPECT_EQ(object_->checks, (std::vector<std::pair<char, int>>{{'L', 3}}));
    EXPECT_EQ(pool_[3].matrix[1][4], 2);
    // Compares the matrices themselves, not their cells: the re-reading fills the existing matrix,
    // so the layer list still refers to the grid in the pool.
    EXPECT_EQ(object_->landuseLayers_[1], pool_[3].matrix);
}

TEST_F(StepOutput, MultilayerLayerGridsFollowTheReReadLanduseGrid) {
    OneStandardGrid("landuse", "periodicity = 1 M 1", 10);
    WriteGrid("g.asc_2004010100", 5, 4,
              "-9999 10 5 20 -9999\n"
              "20 10 -9999 10 20\n"
              "1 1 1 1 1\n"
              "-9999 -9999 10 20 -9999\n");
    BuildOutput();
    ASSERT_EQ(StepThrough(), 0);

    // Two multilayer types: code 10 with two layers, code 20 with one.
    std::vector<multilayerlanduseclass> table(3);
    // Entry 0 carries the number of types that follow; the types themselves start at entry 1,
    // which is also the position written into the grid.
    table[0].Code = 2;
    table[1].Code = 10;
    table[1].LayerCount = 2;
    // Element 0 repeats the layer count and the layers start at element 1: code 10 has 1 in its
    // first layer and 3 in its second, code 20 has 4 in its first and none in its second.
    table[1].LayerCodes = {2, 1, 3};
    table[2].Code = 20;
    table[2].LayerCount = 1;
    table[2].LayerCodes = {1, 4};
    OutputSetup& s = *object_;
    // The name without a layer number marks the grid as the one that holds multilayer codes, from
    // which the layer grids are derived.
    pool_[3].internalName = "landuse";
    s.multilayerTable = table.data();
    // Rows 1 to 4, columns 0 to 5. The value 77 filled in below occurs in no table, so cells that
    // the update does not touch can be told from those it sets.
    Matrix layer1 = s.matrix(1, 4, 0, 5, 4);
    Matrix layer2 = s.matrix(1, 4, 0, 5, 4);
    for (int r = 1; r <= 4; ++r)
        for (int c = 0; c <= 5; ++c) layer1[r][c] = layer2[r][c] = 77;
    // Layer 0 is the multilayer grid itself; the derived layers follow from index 1.
    s.landuseLayers_ = {pool_[3].matrix, layer1, layer2};
    s.landuseLayerCount_ = 2;
    s.positions = {{10, 1}, {20, 2}};

    s.UpdatePeriodicGrids(ModelDate{2004, 1, 1, 0}, 1440);
    const double n = -9999;
    // Row 1, column 2 has code 10, which becomes position 1 and gives 1 here and 3 in the second
    // layer. Code 20 gives 4 here and nodata there, as it has no second layer. Cells outside the
    // active extent of a row keep 77; the cell in the middle of rows 1 and 2 lies inside the
    // extent but outside the zones and becomes nodata.
    const std::vector<std::vector<double>> expected1 = {
        {77, 1, n, 4, 77}, {4, 1, n, 1, 4}, {77, 77, 77, 77, 77}, {77, 77, 1, 4, 77}};
    const std::vector<std::vector<double>> expected2 = {
        {77, 3, n, -9999, 77}, {-9999, 3, n, 3, -9999}, {77, 77, 77, 77, 77}, {77, 77, 3, -9999, 77}};
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 5; ++c) {
            EXPECT_EQ(layer1[r][c], expected1[r - 1][c - 1]) << r << "," << c;
            EXPECT_EQ(layer2[r][c], expected2[r - 1][c - 1]) << r << "," << c;
        }
    // The layers and the table belong to this test. They are taken away from the set-up before the
    // table goes out of scope, as the set-up lives on until the fixture ends.
    s.free_matrix(layer1, 1, 4, 0, 5);
    s.free_matrix(layer2, 1, 4, 0, 5);
    s.landuseLayers_.clear();
    s.multilayerTable = nullptr;
}

// --- grid output ------------------------------------------------------------------

TEST_F(StepOutput, MadeStandardGridIsWrittenAtTheEndKeyOnly) {
    Section("[output_interval]", "1\n0\n0\n60\nWriteAsciiGrids = 1\nDefaultOutputDirectory = " + Dir() + "/\n");
    ASSERT_EQ(BuildOutputAndRun(), 0);
    const std::vector<Step> steps = Steps({2004, 1, 1, 0}, {2004, 1, 2, 23}, 60);
    ASSERT_EQ(steps.size(), 48u);
    for (const Step& s : steps) {
        // Tested before the step's own output, so the file may appear only through the last of the
        // 48 steps, 2 January 23h.
        EXPECT_FALSE(fs::exists(Path("five_out.asc"))) << DateText(s);
        object_->UpdatePeriodicGrids(s, 1440);
        object_->WriteStandardGrids(s);
        object_->WriteVariableGrids(s);
    }
    ASSERT_TRUE(fs::exists(Path("five_out.asc")));
    const auto cells = ReadAsciiCells(Path("five_out.asc"), 5, 4);
    // Matrices count rows and columns from 1, the cells read from the file from 0, hence the shift
    // below.
    const Matrix zone = object_->ZoneMatrix();
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 5; ++c)
            EXPECT_EQ(cells[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)],
                      zone[r][c] == -9999 ? -9999 : 5)
                << r << "," << c;
}

TEST_F(StepOutput, EveryGridIsHandedToTheOutputOncePerStep) {
    Section("[output_interval]", "1\n0\n0\n60\nWriteAsciiGrids = 1\nDefaultOutputDirectory = " + Dir() + "/\n");
    // Grid a, at index 3, is written at every step; grid b, at index 4, has a write code that
    // sums, which shows how often it was handed over.
    Section("[standard_grids]", "2\n" + Dir() + "/a.asc a fillcode = 0 readcode = 0 defaultValue = 2 writecode = 1\n" +
                                    Dir() + "/b.asc b fillcode = 0 readcode = 0 defaultValue = 3 writecode = 11\n");
    Section("[variable_grids]", "1\n" + Dir() + "/v.asc v 0 4\n11\n2\n");
    ASSERT_EQ(BuildOutputAndRun(), 0);
    const int variable = object_->FirstVariableGrid();
    ASSERT_EQ(pool_[variable].internalName, "v");
    for (int k = 1; k <= 3; ++k) {
        // Changed for each step, so a file left over from the step before would show a wrong
        // value.
        pool_[3].matrix[2][1] = 10 * k;
        object_->WriteStandardGrids(ModelDate{2004, 1, 1, static_cast<std::int64_t>(k)});
        object_->WriteVariableGrids(ModelDate{2004, 1, 1, static_cast<std::int64_t>(k)});
        // Write code 1: the grid's file every step, with this step's values.
        EXPECT_EQ(ReadAsciiCells(Path("a.asc"), 5, 4)[1][0], 10 * k);
    }
    // Three steps of value 3 make 9; a grid handed over twice per step would make 18. The variable
    // grid gives 3 times 4 in the same way.
    EXPECT_EQ(pool_[4].sumMatrix[2][1], 3 * 3);
    EXPECT_EQ(pool_[variable].sumMatrix[2][1], 3 * 4);
}

// --- zonal statistics ---------------------------------------------------------------

TEST_F(StepOutput, GridStatisticListsTheZonesInCodeOrder) {
    // Row 1 holds 1000 at a cell inside its active extent whose zone is nodata.
    Section("[standard_grids]", "1\n" + Dir() + "/vals.asc vals fillcode = 0 statfile = st.txt statcode = 2001\n");
    // Zone 3 has the cells 1, 2, 3 and 4, zone 7 has 10 and 20, zone 500 has 100 and 200. Zone 7
    // comes first when reading row by row, yet the columns are ordered by code.
    WriteGrid("vals.asc", 5, 4,
              "-9999 10 1000 20 -9999\n"
              "1 2 -9999 100 200\n"
              "-9999 -9999 -9999 -9999 -9999\n"
              "-9999 -9999 3 4 -9999\n");
    ASSERT_EQ(BuildOutputAndRun(), 0);
    object_->CreateGridStatistics();
    ASSERT_NE(pool_[3].standard.statistics, nullptr);
    EXPECT_EQ(pool_[3].standard.statFileName, Path("st.txt"));
    // The last header line gives the share of each zone in the active cells: 4, 2 and 2 of 8.
    const std::string header =
        "YY\tMM\tDD\tHH\t\"3\"\t\"7\"\t\"500\"\ttot_average\n"
        "vals_submodel:(default)\n"
        "--\t--\t--\t--\t0.5000000\t0.2500000\t0.2500000\t1.0000\n";
    // The header is in the file as soon as the statistics are created, before any step is stored.
    EXPECT_EQ(ReadText("st.txt"), header);
    ASSERT_FALSE(statistics_[0].IsFree());
    EXPECT_EQ(*statistics_[0].title, "vals_submodel:(default)");

    for (std::int64_t hour = 0; hour < 2; ++hour) {
        // Each step needs this order: clear the sums, add the cells, store the row.
        object_->ResetGridStatistics();
        object_->AddGridStatistics();
        object_->StoreGridStatistics(ModelDate{2004, 1, 1, hour});
        pool_[3].matrix[2][1] += 4;  // zone 3 of the second step: 3.5
    }
    object_->WriteGridStatistics();
    // First row: zone 3 has 10 / 4 = 2.5, and the total is 0.5 * 2.5 + 0.25 * 15 + 0.25 * 150 =
    // 42.5. With 4 added to one cell zone 3 has 14 / 4 = 3.5 and the total becomes 43. The 1000
    // outside the zones enters neither.
    const std::string rows =
        "2004\t 1\t 1\t 0\t2.50000\t15.00000\t150.00000\t42.50000\n"
        "2004\t 1\t 1\t 1\t3.50000\t15.00000\t150.00000\t43.00000\n";
    EXPECT_EQ(ReadText("st.txt"), header + rows);
    // Nothing is buffered any more: the release adds nothing.
    setup_->DeleteModule();
    setup_.reset();
    EXPECT_EQ(ReadText("st.txt"), header + rows);
    EXPECT_TRUE(statistics_[0].IsFree());
}

TEST_F(StepOutput, SetupDestroyedWithoutItsReleaseFreesItsGridsAndWritesNothing) {
    // The end of a run that failed: no release, so buffered rows stay unwritten.
    Section("[standard_grids]", "1\n" + Dir() + "/vals.asc vals fillcode = 0 statfile = st.txt statcode = 2001\n");
    WriteGrid("vals.asc", 5, 4, Cells(2));
    ASSERT_EQ(BuildOutputAndRun(), 0);
    object_->CreateGridStatistics();
    const std::string header = ReadText("st.txt");
    object_->ResetGridStatistics();
    object_->AddGridStatistics();
    object_->StoreGridStatistics(ModelDate{2004, 1, 1, 0});
    // Read while the set-up still exists; it is the highest pool index the set-up used.
    const int last = 2 + setup_->GridCount();
    ASSERT_GT(last, 3);
    // The destructor runs without DeleteModule, so it must free the grids and the list entry but
    // leave the stored row out of the file.
    setup_.reset();
    object_ = nullptr;
    EXPECT_EQ(ReadText("st.txt"), header);
    EXPECT_TRUE(statistics_[0].IsFree());
    for (int i = 1; i <= last; ++i) {
        EXPECT_EQ(pool_[i].matrix, nullptr) << i;
        EXPECT_FALSE(pool_[i].hasInternalName) << i;
    }
}

TEST_F(StepOutput, GridStatisticRowsFollowTheirCodeAndReachTheFileAtTheRelease) {
    // A statistics code, whether it makes a file at all, and how many rows the 48 hourly steps
    // leave in it.
    struct Case {
        int code;
        bool file;
        std::size_t rows;
    };
    for (const Case& k : std::vector<Case>{{2024, true, 2}, {4024, true, 2}, {1000, false, 0}, {1001, true, 48}}) {
        SCOPED_TRACE(k.code);
        if (setup_) setup_->DeleteModule();
        setup_.reset();
        pool_ = GridPool();
        // Without this the file of the case before would still be there when code 1000 is expected
        // to make none.
        fs::remove(Path("st.txt"));
        Section("[standard_grids]", "1\n" + Dir() + "/five.asc five fillcode = 0 readcode = 0 defaultValue = 5 " +
                                        "statfile = st.txt statcode = " + std::to_string(k.code) + "\n");
        ASSERT_EQ(BuildOutputAndRun(), 0);
        object_->CreateGridStatistics();
        for (const Step& s : Steps({2004, 1, 1, 0}, {2004, 1, 2, 23}, 60)) {
            object_->ResetGridStatistics();
            object_->AddGridStatistics();
            object_->StoreGridStatistics(s);
        }
        // WriteGridStatistics is not called here, so the release alone has to bring the stored
        // rows into the file.
        setup_->DeleteModule();
        setup_.reset();
        ASSERT_EQ(fs::exists(Path("st.txt")), k.file);
        if (!k.file) continue;
        std::istringstream in(ReadText("st.txt"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        // Three header lines come before the rows.
        ASSERT_EQ(lines.size(), 3 + k.rows);
        // Code 4024 sums the 24 hourly values of a day, 24 * 5 = 120, while 2024 averages them and
        // 1001 lists them singly, both giving 5.
        const std::string value = k.code == 4024 ? "120.00000" : "5.00000";
        EXPECT_EQ(lines[3].substr(lines[3].rfind('\t') + 1), value);
    }
}

// --- maximum of a grid ------------------------------------------------------------

TEST_F(StepOutput, MaximumOfAGridBelowTheNodataValueIsTheNodataValue) {
    Section("[standard_grids]", "1\n" + Dir() + "/low.asc low fillcode = 0 readcode = 0 defaultValue = -20000\n");
    ASSERT_EQ(BuildOutputAndRun(), 0);
    // The search does not go below the nodata value: a grid with -20000 in its active cells still
    // reports -9999. Index 0 gives the same result.
    EXPECT_EQ(object_->GetGridMaximum(3), -9999);
    EXPECT_EQ(object_->GetGridMaximum(0), -9999);
    EXPECT_EQ(object_->GetGridMaximum(2), 900);
}

}  // namespace
}  // namespace setup_test
