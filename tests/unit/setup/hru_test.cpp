// Response units for a spin-up: "[SpinUp]", the keys of the classes, the
// list of units and the two grids.
#include <algorithm>

#include "setup/setup_fixture.h"

namespace setup_test {
namespace {

// Creates response units from small grids of 5 columns and 4 rows and checks the unit list, the
// keys, the grids made for them and the error codes. A test first registers its grids and the
// "[SpinUp]" section, then builds and runs the set-up, and only then calls Create, which fills the
// switches and the unit list of the fixture. Results are checked in that list, in the grid pool
// and in the ASCII files read back from the test directory. N marks a cell without a value in the
// expected tables.
const double N = -9999;

// Active cells of the zone grid: (1,2) (1,4) (2,1) (2,2) (2,4) (2,5) (4,3) (4,4);
// (1,3) and (2,3) are inactive cells inside the row extents.
class ResponseUnits : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        // ASCII output is switched on and sent to the test directory because Cells and
        // ReadAsciiText read the written grids back from there.
        Section("[output_interval]", "1\n0\n0\n60\nWriteAsciiGrids = 1\nDefaultOutputDirectory = " + Dir() + "/\n");
        Section("[standard_grids]", "0\n");
    }
    // Registrations add up: the section is rewritten from the whole list on each call, with the
    // new count in front. After "elev" and "lu" it reads 2 and then both lines. It must be called
    // before the set-up is built, and a test that wants a fresh list has to clear grids_ itself.
    void StandardGrid(const std::string& identifier, const std::string& cells) {
        WriteGrid(identifier + ".asc", 5, 4, cells);
        grids_.push_back(Dir() + "/" + identifier + ".asc " + identifier + " fillcode = 0");
        std::string body = std::to_string(grids_.size()) + "\n";
        for (const std::string& line : grids_) body += line + "\n";
        Section("[standard_grids]", body);
    }
    // Needs a set-up that BuildAndRun has already made. The result is the code thrown by
    // CreateHRUs, and 0 stands for a run that threw nothing; the four outputs are passed by
    // reference and land in the fixture.
    int Create() {
        return ThrownCode([&] { setup_->CreateHRUs(spinUp_, preSpinUp_, repeat_, units_); });
    }
    // The rows and columns of the result count from 0, while unit positions and the matrices of
    // the pool count from 1: cell (2,4) is [1][3] here.
    std::vector<std::vector<double>> Cells(const std::string& name) const { return ReadAsciiCells(Path(name), 5, 4); }
    std::string ReadAsciiText(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::vector<std::string> Keys() const {
        std::vector<std::string> keys;
        for (const ResponseUnit& u : units_) keys.push_back(u.key);
        return keys;
    }

    std::vector<std::string> grids_;
    // The start value -1 differs from what the tests expect, so a switch that was not written
    // shows up.
    int spinUp_ = -1, preSpinUp_ = -1, repeat_ = -1;
    std::vector<ResponseUnit> units_;
};

TEST_F(ResponseUnits, WithoutTheSectionOrSwitchedOffNothingIsMade) {
    // The first pass writes no section, so it has to come before the pass that adds one. In the
    // second pass the switch is 0 while the values behind it are not, and the outputs must be 0
    // all the same.
    for (const char* section : {"", "0\n1\n2\n1\n"}) {
        if (*section) Section("[SpinUp]", section);
        ASSERT_EQ(BuildAndRun(), 0) << Console();
        // Three stale units are put in beforehand, to show that the list is replaced and not
        // appended to: exactly one unit with id 0 and an empty key may remain.
        units_.assign(3, ResponseUnit{});
        ASSERT_EQ(Create(), 0) << Console();
        EXPECT_EQ(spinUp_, 0);
        EXPECT_EQ(preSpinUp_, 0);
        EXPECT_EQ(repeat_, 0);
        ASSERT_EQ(units_.size(), 1u);
        EXPECT_EQ(units_[0].id, 0u);
        EXPECT_EQ(units_[0].key, "");
        // Index 0 is the answer for a grid that is not there, so no unit grid was made.
        EXPECT_EQ(setup_->GetGridIndex("HydrologicResponseUnits", true), 0);
        EXPECT_NE(Console().find("Creating HRUs"), std::string::npos);
        setup_->DeleteModule();
        setup_.reset();
    }
}

TEST_F(ResponseUnits, CellsOfTheSameClassesShareAUnitWhoseMasterIsTheirFirstCell) {
    StandardGrid("elev",
                 "-9999 1250 1250 1299 -9999\n"
                 "1250 50 -9999 1250 -9999\n"
                 "-9999 -9999 -9999 -9999 -9999\n"
                 "-9999 -9999 1250 250 -9999\n");
    StandardGrid("lu",
                 "-9999 3 3 3 -9999\n"
                 "4 3 -9999 -9999 3\n"
                 "-9999 -9999 -9999 -9999 -9999\n"
                 "-9999 -9999 3 3 -9999\n");
    // After the switch, the pre-spin-up flag and the repeat count comes the number of definition
    // lines, here 3. A line gives grid, class width and spacing, and the order of the lines is the
    // order of the parts in a key.
    Section("[SpinUp]", "1\n1\n3\n3\nelev 100 none\nlu 1 linear\nzone_grid 1000 none\n");
    ASSERT_EQ(BuildAndRun(), 0) << Console();
    // Taken before the units are made, so that the two added grids can be counted at the end.
    const int count = setup_->GridCount();
    ASSERT_EQ(Create(), 0) << Console();
    EXPECT_EQ(spinUp_, 1);
    EXPECT_EQ(preSpinUp_, 1);
    EXPECT_EQ(repeat_, 3);
    // 1250 / 100 gives class 12, 1299 too, 50 class 0; the zone codes are
    // class 0; a cell without land use is keyed by the elevation alone (the
    // grids after a nodata are not looked at), one without elevation not at all
    EXPECT_EQ(Keys(), (std::vector<std::string>{"", "0012'0003'0000'", "0012'0004'0000'", "0000'0003'0000'", "0012'",
                                                "0002'0003'0000'"}));
    // Unit 0 is the entry with the empty key, so an id can be used directly as an index into the
    // list.
    for (std::size_t i = 0; i < units_.size(); ++i) EXPECT_EQ(units_[i].id, i);
    // A unit keeps the position of its master. Scanning row by row, unit 1 is met at (1,2) before
    // (1,4) and (4,3), and unit 5 at (4,4).
    EXPECT_EQ(units_[1].row, 1);
    EXPECT_EQ(units_[1].column, 2);
    EXPECT_EQ(units_[5].row, 4);
    EXPECT_EQ(units_[5].column, 4);

    // (2,5) stays empty although it has a land use, because its elevation is missing.
    const std::vector<std::vector<double>> unit = {{N, 1, N, 1, N}, {2, 3, N, 4, N}, {N, N, N, N, N}, {N, N, 1, 5, N}};
    const std::vector<std::vector<double>> master = {
        {N, 1, N, N, N}, {2, 3, N, 4, N}, {N, N, N, N, N}, {N, N, N, 5, N}};
    EXPECT_EQ(Cells("All_HydrologicResponseUnits"), unit);
    EXPECT_EQ(Cells("Master_HydrologicResponseUnits"), master);
    const int unitEntry = setup_->GetGridIndex("HydrologicResponseUnits", false);
    const int masterEntry = setup_->GetGridIndex("MasterHydrologicResponseUnits", false);
    ASSERT_GT(unitEntry, 0);
    EXPECT_EQ(masterEntry, unitEntry + 1);
    // Cell (2,4) is the single cell of unit 4 and therefore its own master.
    EXPECT_DOUBLE_EQ(pool_[masterEntry].matrix[2][4], 4);
    EXPECT_EQ(setup_->GridCount(), count + 2);  // both are set-up grids
}

TEST_F(ResponseUnits, SquareRootClassesAndTheirLimit) {
    StandardGrid("depth",
                 "-9999 16 -9999 -16 -9999\n"
                 "15.9 24.9 -9999 25 -9999\n"
                 "-9999 -9999 -9999 -9999 -9999\n"
                 "-9999 -9999 -9999 -9999 -9999\n");
    // the zone grid is found under its name in square brackets; its codes
    // 3, 7 and 500 are all class 0 of a width of 1000
    Section("[SpinUp]", "1\n0\n1\n2\ndepth 1 sqrt\nzone_grid 1000 none\n");
    ASSERT_EQ(BuildAndRun(), 0) << Console();
    ASSERT_EQ(Create(), 0) << Console();
    // sqrt(16) = sqrt(-(-16)) = 4, sqrt(15.9) = 3.99, sqrt(24.9) = 4.99, sqrt(25) = 5
    EXPECT_EQ(Keys(), (std::vector<std::string>{"", "0004'0000'", "0003'0000'", "0005'0000'"}));
    // The old set-up has to go before the next one is built from the changed sections.
    setup_->DeleteModule();
    setup_.reset();

    // 5000.5 / 0.5 is class 10001
    StandardGrid("high",
                 "-9999 1 -9999 5000.5 -9999\n"
                 "1 1 -9999 1 1\n"
                 "-9999 -9999 -9999 -9999 -9999\n"
                 "-9999 -9999 1 1 -9999\n");
    Section("[SpinUp]", "1\n0\n1\n1\nhigh 0.5 none\n");
    ASSERT_EQ(BuildAndRun(), 0) << Console();
    // The value 1 in the cells around gives class 2, which is allowed; the one cell at (1,4) is
    // enough to end the run.
    EXPECT_EQ(Create(), 1031);
    EXPECT_NE(Console().find("Creating HRUs resulted in a re-classify result of 10001 for grid high at row=1 and "
                             "col=4. Only 10'000 Classes are allowed for each grid. Choose a larger class width or use "
                             "lg2 spacing to reduce the amount of HRUs."),
              std::string::npos);
}

TEST_F(ResponseUnits, AGivenUnitGridIsRenumberedAndWrittenUnderItsOwnName) {
    StandardGrid("HydrologicResponseUnits",
                 "-9999 70 99 30 -9999\n"
                 "70 30.4 99 12 -9999\n"
                 "-9999 -9999 -9999 -9999 -9999\n"
                 "-9999 -9999 70 12 -9999\n");
    // Read before the units are made, to be compared with the file afterwards.
    const std::string input = ReadAsciiText("HydrologicResponseUnits.asc");
    // With a count of 0 grids no classes are formed, and the units come from the grid named
    // HydrologicResponseUnits.
    Section("[SpinUp]", "1\n0\n2\n0\n");
    ASSERT_EQ(BuildAndRun(), 0) << Console();
    ASSERT_EQ(Create(), 0) << Console();
    // 70, 30 and 12 become 1, 2 and 3 in the order they are first met; the
    // hole at (2,5) and the inactive cells are no unit
    EXPECT_EQ(Keys(), (std::vector<std::string>{"", "70", "30", "12"}));
    // The inactive cells (1,3) and (2,3) keep their 99 in the unit grid, while the master grid has
    // no value there.
    const std::vector<std::vector<double>> unit = {
        {N, 1, 99, 2, N}, {1, 2, 99, 3, N}, {N, N, N, N, N}, {N, N, 1, 3, N}};
    const std::vector<std::vector<double>> master = {
        {N, 1, N, 2, N}, {N, N, N, 3, N}, {N, N, N, N, N}, {N, N, N, N, N}};
    EXPECT_EQ(Cells("All_HydrologicResponseUnits"), unit);
    // The master file has no underscore in this mode, unlike the one written when classes are
    // formed.
    EXPECT_EQ(Cells("MasterHydrologicResponseUnits"), master);
    EXPECT_EQ(ReadAsciiText("HydrologicResponseUnits.asc"), input);
}

TEST_F(ResponseUnits, AUnitGridReadFromTheOutputNameIsNotWrittenOver) {
    const std::string cells =
        "-9999 70 99 30 -9999\n70 30 99 12 -9999\n-9999 -9999 -9999 -9999 -9999\n"
        "-9999 -9999 70 12 -9999\n";
    // The input is given the very name the unit grid would be written to. StandardGrid cannot be
    // used for this, since it appends ".asc" to the file name.
    WriteGrid("All_HydrologicResponseUnits", 5, 4, cells);
    const std::string input = ReadAsciiText("All_HydrologicResponseUnits");
    Section("[standard_grids]", "1\n" + Dir() + "/All_HydrologicResponseUnits HydrologicResponseUnits fillcode = 0\n");
    Section("[SpinUp]", "1\n0\n2\n0\n");
    ASSERT_EQ(BuildAndRun(), 0) << Console();
    EXPECT_EQ(Create(), 18);
    EXPECT_NE(Console().find("would overwrite its input grid"), std::string::npos);
    // The refusal must come before the file is opened for writing, so the content has to be
    // unchanged.
    EXPECT_EQ(ReadAsciiText("All_HydrologicResponseUnits"), input);
}

TEST_F(ResponseUnits, MissingGridsAndDefinitionsEndTheRun) {
    struct Case {
        const char* section;
        int code;
        const char* entry;
    };
    // The cases run from a missing unit grid, a class width of 0, a line without width and spacing
    // and an unknown grid to a section that ends early and a switch that is not a number.
    const Case cases[] = {
        {"1\n0\n2\n0\n", 1030,
         "standard grid with identifier HydrologicResponseUnits not found (Hydrologic Respond Units, HRU; used for "
         "SpinUp mode)"},
        {"1\n0\n2\n1\nfive 0 none\n", 17, "error in control file,  error reading HRU defintions ; defaultsnot found!"},
        {"1\n0\n2\n1\nfive\n", 17, "error in control file,  error reading HRU defintions ; defaultsnot found!"},
        {"1\n0\n2\n1\nsix 1 none\n", 33, "six, [six] or six"},
        {"1\n0\n", 17, "error in control file, repeatCnt not found; defaultsnot found!"},
        {"one\n", 17, "error in control file, SpinUp-switch not found; defaultsnot found!"},
    };
    for (const Case& c : cases) {
        // Without clearing, a message from an earlier case could satisfy the search below.
        console_.str("");
        // Keeps the list at one grid; otherwise "five" would be registered once more with each
        // case.
        grids_.clear();
        StandardGrid("five", "5 5 5 5 5\n5 5 5 5 5\n5 5 5 5 5\n5 5 5 5 5\n");
        Section("[SpinUp]", c.section);
        // The set-up itself still succeeds with these sections; the error appears when the units
        // are created.
        ASSERT_EQ(BuildAndRun(), 0) << Console();
        EXPECT_EQ(Create(), c.code) << c.section;
        EXPECT_NE(Console().find(c.entry), std::string::npos) << Console();
        setup_->DeleteModule();
        setup_.reset();
    }
}

}  // namespace
}  // namespace setup_test
