// Grid definitions, the grid geometry of the zone grid and the standard and
// variable grids made or read at set-up.
#include <cstdio>

#include "setup/setup_fixture.h"
#include "sigint_probe.h"

namespace setup_test {
namespace {

using GridDefinitions = SetupTest;
using GridGeometry = SetupTest;
using SetupGrids = SetupTest;

// The results are read from pool entry 3, because the zone grid and the elevation model hold
// entries 1 and 2.
TEST_F(GridDefinitions, KeysOfAStandardGridLine) {
    struct Expect {
        const char* line;
        int fill, read;
        double defaultValue;
        int write;
        const char* outname;  // null: none given
        const char* statfile;
        int statcode, periodicity;
        const char* unit;
        int position, persistent, duration;
    };
    // A bare number after the identifier is the fill code of the short form, and a fillcode key
    // overrides it: "a.asc a 1" gives 1, "a.asc a 1 fillcode = 2" gives 2. An unknown word such as
    // "more" is passed over, blanks around the equals sign are optional, and persistent takes
    // effect only with a periodicity: "persistent = 0 3" without one leaves 1 and 0.
    const Expect cases[] = {
        {"soil.asc soil_types 0 writecode = 1", 0, 1, 0, 1, nullptr, "", 0, -1, "", -1, 1, 0},
        {"soil.asc soil_types fillcode = 0 writecode = 1", 0, 1, 0, 1, nullptr, "", 0, -1, "", -1, 1, 0},
        {"a.asc a 1 fillcode = 2", 2, 1, 0, 0, nullptr, "", 0, -1, "", -1, 1, 0},
        {"a.asc a 1", 1, 1, 0, 0, nullptr, "", 0, -1, "", -1, 1, 0},
        {"a.asc a fillcode = 2 readcode = 0 defaultValue = -2.5 writecode = 13 outname = o.asc more "
         "statfile = st.txt statcode = 2001 periodicity = 3 M 1 persistent = 0 3",
         2, 0, -2.5, 13, "o.asc", "st.txt", 2001, 3, "M", 1, 0, 3},
        {"a.asc a fillcode=1 periodicity= 1 Y 7", 1, 1, 0, 0, nullptr, "", 0, 1, "Y", 7, 1, 0},
        {"a.asc a fillcode = 1 persistent = 0 3", 1, 1, 0, 0, nullptr, "", 0, -1, "", -1, 1, 0},
    };
    for (const Expect& e : cases) {
        // The framework calls these two once per test, so the loop calls them itself to give each
        // line a fresh fixture.
        TearDown();
        SetUp();
        Section("[standard_grids]", std::string("1\n") + e.line + "  \n");
        ASSERT_EQ(BuildAndRun(1), 0) << e.line;
        const GridPoolRecord& record = pool_[3];
        const StandardGridSettings& s = record.standard;
        EXPECT_EQ(record.fileName, e.line[0] == 's' ? "soil.asc" : "a.asc");
        EXPECT_EQ(record.internalName, e.line[0] == 's' ? "soil_types" : "a");
        EXPECT_EQ(s.fillCode, e.fill) << e.line;
        EXPECT_EQ(s.readCode, e.read) << e.line;
        EXPECT_EQ(s.defaultValue, e.defaultValue) << e.line;
        EXPECT_EQ(setup_->WriteCodeOf(3), e.write) << e.line;
        EXPECT_EQ(record.hasOutputName, e.outname != nullptr) << e.line;
        if (e.outname) {
            EXPECT_EQ(record.outputName, e.outname);
        }
        EXPECT_EQ(s.statFileName, e.statfile) << e.line;
        EXPECT_EQ(s.statCode, e.statcode) << e.line;
        EXPECT_EQ(s.periodicity, e.periodicity) << e.line;
        EXPECT_EQ(s.periodicityUnit, e.unit) << e.line;
        EXPECT_EQ(s.periodicityPosition, e.position) << e.line;
        EXPECT_EQ(s.persistent, e.persistent) << e.line;
        EXPECT_EQ(s.persistenceDuration, e.duration) << e.line;
        // These start values do not depend on the line: they are the same with and without a
        // periodicity.
        EXPECT_EQ(s.periodsCounted, 0);
        EXPECT_EQ(s.positionCounter, 0);
        EXPECT_EQ(s.lastDatePart, 9999);
    }
    // The elevation model keeps the empty state of its entry.
    EXPECT_EQ(pool_[2].standard.readCode, 1);
    EXPECT_EQ(pool_[2].standard.periodicity, -1);
    EXPECT_EQ(pool_[2].internalName, "[elevation_model]");
}

TEST_F(GridDefinitions, RepeatedIdentifierEndsTheRunAndAnyUnitWordIsTaken) {
    struct Case {
        const char* grids;
        const char* message;
    };
    // An identifier is compared with the earlier ones, not just with its neighbour: in the first
    // case lai clashes across grid 2. The message counts grids from 1 within the section, not by
    // pool entry.
    const Case cases[] = {
        {"3\na.asc lai fillcode = 1\nb.asc soil_types 0\nc.asc lai 0\n",
         "error in control file, [standard_grids]: standard grid 1 (a.asc) and standard grid 3 (c.asc) have the "
         "same identifier lai"},
        {"3\na.asc lai fillcode = 1\nb.asc soil_types 0\nc.asc soil_types 0\n",
         "error in control file, [standard_grids]: standard grid 2 (b.asc) and standard grid 3 (c.asc) have "
         "the same identifier soil_types"},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        Section("[standard_grids]", c.grids);
        EXPECT_EQ(BuildAndRun(1), 17) << c.grids;
        EXPECT_NE(Console().find(c.message), std::string::npos) << Console();
    }
    // Each of the letters names a period, also inside a longer word; a word
    // without any of them names none and is kept as it stands (the grid is
    // then never read anew), also on a grid the model builds structures from.
    for (const char* unit : {"H", "D", "M", "Y", "Month", "X", "week"}) {
        for (const char* identifier : {"a", "flow_times"}) {
            TearDown();
            SetUp();
            Section("[standard_grids]", std::string("2\na.asc ") + identifier + " fillcode = 1 periodicity = 1 " +
                                            unit + " 1\nb.asc b fillcode = 1\n");
            // The search is case-sensitive, which decides the sample words: Month counts through
            // its M, while week has none of the four capitals.
            const bool period = std::string(unit).find_first_of("HDMY") != std::string::npos;
            const int code = BuildAndRun(1);
            // A grid that structures are built from may not be read anew, so flow_times ends the
            // run with the five units that name a period; the other nine of the fourteen pairs go
            // through. Wrapping one side in std::string compares text instead of pointers.
            if (period && identifier != std::string("a")) {
                EXPECT_EQ(code, 17) << unit << " " << identifier;
                continue;
            }
            ASSERT_EQ(code, 0) << unit << " " << identifier << Console();
            EXPECT_EQ(pool_[3].standard.periodicityUnit, unit);
            EXPECT_EQ(pool_[3].standard.periodicity, 1);
        }
    }
}

// A key with several values needs them all: periodicity lacks its position after M in the first
// line, persistent its duration in the second. In the third the fill code is not a number.
TEST_F(GridDefinitions, MalformedKeysEndTheRun) {
    for (const char* line : {"a.asc a fillcode = 1 periodicity = 1 M",
                             "a.asc a fillcode = 1 periodicity = 1 M 1 "
                             "persistent = 0",
                             "a.asc a fillcode = x"}) {
        TearDown();
        SetUp();
        Section("[standard_grids]", std::string("1\n") + line + "\n");
        EXPECT_EQ(BuildAndRun(1), 17) << line;
    }
}

// Binary zone-grid headers; the cells are not needed for the geometry.
class BinaryHeader : public SetupTest {
protected:
    // The element type sets the width of the values, which are written raw. The name still ends in
    // .asc, so the reader has to tell the formats apart by content.
    template <class T>
    void WriteHeader(const std::string& name, std::vector<T> values) {
        std::FILE* f = std::fopen(Path(name).c_str(), "wb");
        std::fwrite(values.data(), sizeof(T), values.size(), f);
        std::fclose(f);
    }
    // Returns -1 when the run itself fails, so that this cannot be taken for a code from the
    // geometry reader. The header has to be written before the call.
    int Geometry(int& columns, int& rows, double& x, double& y, double& cs, double& nodata) {
        if (BuildAndRun(1) != 0) return -1;
        return ThrownCode([&] { setup_->ReadGridGeometry(columns, rows, x, y, cs, nodata); });
    }
};

TEST_F(BinaryHeader, GeometryFromEachFormat) {
    int columns = 0, rows = 0;
    double x = 0, y = 0, cs = 0, nodata = 0;
    // The header begins with columns, rows, x, y, cell size and nodata value. The counts are cut,
    // not rounded: 100.7 gives 100 columns. The fractions .5 and .25 are exact in a float, so x
    // and y can be compared exactly with doubles.
    WriteHeader<float>("zone.asc", {100.7f, 3.2f, 1000.5f, 2000.25f, 50, -9999, 0, 0, 0, 0, 0, 0, 1, 2, 3});
    ASSERT_EQ(Geometry(columns, rows, x, y, cs, nodata), 0);
    EXPECT_EQ(columns, 100);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(x, 1000.5);
    EXPECT_EQ(y, 2000.25);
    EXPECT_EQ(cs, 50);
    EXPECT_EQ(nodata, -9999);

    TearDown();
    SetUp();
    WriteHeader<double>("zone.asc", {7, 2, 10, 20, 25, -9999, 0, 0, 0, 0, 0, 0, 1, 2});
    ASSERT_EQ(Geometry(columns, rows, x, y, cs, nodata), 0);
    EXPECT_EQ(columns, 7);
    EXPECT_EQ(cs, 25);
}

// The first header stops after eight floats, so value 9 is the first one missing. The second has
// -9998 as its sixth value where -9999 is needed, so neither width is recognised. The third is
// complete but has 0 columns.
TEST_F(BinaryHeader, UnreadableHeadersEndTheRunWithCode22) {
    struct Case {
        std::vector<float> floats;
        const char* text;
    };
    // Six floats mark the format; a header of fewer than twelve is cut short.
    const Case cases[] = {
        {{5, 4, 0, 0, 100, -9999, 0, 0}, "error reading double value #9 from the header of "},
        {{5, 4, 0, 0, 100, -9998, 0, 0, 0, 0, 0, 0, 0},
         "could not recognise file format (ascii, double or double) for "},
        {{0, 4, 0, 0, 100, -9999, 0, 0, 0, 0, 0, 0, 0}, "the header gives no cells"},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        WriteHeader<float>("zone.asc", c.floats);
        int columns = 0, rows = 0;
        double x = 0, y = 0, cs = 0, nodata = 0;
        // Must stand before the call: the check further down looks at how SIGINT is handled after
        // the failure, and it has to be back at the default action.
        const sigintprobe::Armed armed;
        EXPECT_EQ(Geometry(columns, rows, x, y, cs, nodata), 22) << c.text;
        // As after a grid read in full.
        EXPECT_EQ(sigintprobe::Now(), SIG_DFL) << c.text;
        EXPECT_NE(Console().find(std::string(c.text)), std::string::npos) << Console();
    }
    TearDown();
    SetUp();
    WriteFile("zone.asc", "ncols 5\nnrows x\n");
    int columns = 0, rows = 0;
    double x = 0, y = 0, cs = 0, nodata = 0;
    EXPECT_EQ(Geometry(columns, rows, x, y, cs, nodata), 22);
    EXPECT_NE(Console().find("error reading " + Path("zone.asc") + "\n"), std::string::npos);
}

// The two sections give bare file names and the pool keeps them bare; the directory, with its own
// closing slash, is added only to open the file. The elevation 240 in row 2, column 5 shows that
// the file was found.
TEST_F(GridGeometry, InitialStateDirectoryIsPutInFrontOfTheGridsRead) {
    Section("[output_interval]", "1\n0\n0\n0\nInitialStateDirectory = " + Dir() + "/\n");
    Section("[zone_grid]", "zone.asc\n");
    Section("[elevation_model]", "dem.asc\n");
    ASSERT_EQ(BuildAndRun(8), 0);
    EXPECT_EQ(setup_->Columns(), 5);
    EXPECT_EQ(setup_->Rows(), 4);
    EXPECT_EQ(setup_->GridHeader()[0], 5);
    EXPECT_EQ(pool_[1].fileName, "zone.asc");
    EXPECT_EQ(pool_[2].matrix[2][5], 240);
}

TEST_F(SetupGrids, HolesAndMadeGridsOfStandardAndVariableGrids) {
    // The cell (2, 2) of zone 3 is a hole in both files.
    const char* withHole =
        "1 1 1 1 1\n"
        "1 -9999 1 1 1\n"
        "1 1 1 1 1\n"
        "1 1 1 1 1\n";
    WriteGrid("s.asc", 5, 4, withHole);
    WriteGrid("v.asc", 5, 4, withHole);
    Section("[standard_grids]", "2\n" + Dir() + "/s.asc sg fillcode = 2 defaultValue = 7\n" + Dir() +
                                    "/r2.asc r2 fillcode = 0 readcode = 2\n");
    WriteGrid("r2.asc", 5, 4, kElevationRows);
    // A variable grid takes three lines. The first ends with the fill code and the default value:
    // 2 and 7 for vg, 0 and 4 for made.
    Section("[variable_grids]", "2\n" + Dir() + "/v.asc vg 2 7\n0\n1\n" + Dir() + "/m.asc made 0 4\n0\n2\n");
    ASSERT_EQ(BuildAndRun(8), 0);
    ASSERT_EQ(pool_[3].internalName, "sg");
    EXPECT_EQ(pool_[3].matrix[2][2], 7);  // standard grid: its default value
    // The file has 1 here, but the cell belongs to no zone, so the value is replaced by nodata.
    EXPECT_EQ(pool_[3].matrix[1][1], -9999);
    EXPECT_EQ(pool_[4].matrix[2][5], 240);  // read code 2 reads a standard grid
    ASSERT_EQ(pool_[8].internalName, "vg");
    EXPECT_EQ(pool_[8].matrix[2][2], 0);  // variable grid: 0, not its default
    ASSERT_EQ(pool_[9].internalName, "made");
    EXPECT_FALSE(fs::exists(Path("m.asc")));
    EXPECT_EQ(pool_[9].matrix[1][2], 4);
    EXPECT_EQ(pool_[9].matrix[1][1], -9999);
    // Two standard, three region and two variable grids make 7; the zone grid and the elevation
    // model are not counted. They do occupy entries, so the variable grids start at 2 + 2 + 3 + 1
    // = 8.
    EXPECT_EQ(setup_->GridCount(), 7);
    EXPECT_EQ(setup_->FirstVariableGrid(), 8);
}

TEST_F(SetupGrids, NonPersistentGridKeepsASetupCopy) {
    Section(
        "[standard_grids]",
        "1\n" + Dir() + "/p.asc p fillcode = 0 readcode = 0 defaultValue = 3 periodicity = 1 M 1 persistent = 0 2\n");
    ASSERT_EQ(BuildAndRun(8), 0);
    const StandardGridSettings& s = pool_[3].standard;
    ASSERT_NE(s.setupCopy, nullptr);
    // The copy needs its own memory: in a shared matrix, changes during the run would also change
    // the saved state.
    EXPECT_NE(s.setupCopy, pool_[3].matrix);
    EXPECT_EQ(s.setupCopy[2][1], 3);
    EXPECT_EQ(pool_[2].standard.setupCopy, nullptr);
}

TEST_F(SetupGrids, VariableGridsBeyondThePoolEndTheRunWithCode12) {
    std::string body = "995\n";
    // The identifiers differ, so the run cannot end on a repeated one. With six entries taken
    // before them, 995 grids would reach entry 1001.
    for (int k = 1; k <= 995; ++k) body += "v.asc v" + std::to_string(k) + " 0 1\n0\n0\n";
    Section("[variable_grids]", body);
    EXPECT_EQ(BuildAndRun(8), 12);
    EXPECT_NE(Console().find("no free grid found in memory (an Position 1000)\n"), std::string::npos);
}

}  // namespace
}  // namespace setup_test
