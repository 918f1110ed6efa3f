// Code checks of the set-up: the land-use, soil and irrigation grids are
// checked against their tables and end up holding table positions; with a
// multilayer table the land use is split into one grid per layer.
#include <algorithm>

#include "model_error.h"
#include "setup/setup_fixture.h"

namespace setup_test {
namespace {

// The messages are compared character by character, so the length of this rule is part of what is
// checked.
const std::string kRule(71, '-');

// One old-format land-use line per code (the values are a meadow's). The
// old format shifts its first and last fixpoint by altitude: days 20 and 350
// stay inside the year at every elevation of the test grid.
std::string LanduseTable(const std::vector<int>& codes) {
    // The first line is the number of entries, and the order of the codes is what counts: a code's
    // place in this list, from 1, is the position the grid ends up holding. Apart from code and
    // name all entries are equal.
    std::string text = std::to_string(codes.size()) + "\n";
    for (int code : codes)
        text += std::to_string(code) + " lu" + std::to_string(code) +
                " 0.2 80 80 70 60 50 50 50 50 60 70 80 80 20 120 240 350 1 3 3 1 "
                "0.02 0.05 0.05 0.02 0.5 0.9 0.9 0.5 0.2 0.4 0.4 0.2\n";
    return text;
}

std::string SoilTable(const std::vector<int>& codes) {
    // Built like the land-use table: the count first, then one line per code, whose place gives
    // the position.
    std::string text = std::to_string(codes.size()) + "\n";
    for (int code : codes) text += std::to_string(code) + " soil" + std::to_string(code) + " 20 40 2e-5 250\n";
    return text;
}

// Active cells of the zone grid: (1,2) (1,4) (2,1) (2,2) (2,4) (2,5) (4,3) (4,4).
class CodeChecks : public SetupTest {
protected:
    // A grid of the zone geometry, read as a standard grid.
    void CodeGrid(const std::string& identifier, const std::string& cells, const std::string& settings = "0") {
        WriteGrid(identifier + ".asc", 5, 4, cells);
        // The list grows with every call, so grids named earlier stay in the section. A test that
        // builds several set-ups has to clear it, or the same grid would be listed again.
        standardGrids_.push_back(Dir() + "/" + identifier + ".asc " + identifier + " " + settings);
        // The land-use parameter grids need the albedo grid.
        if (identifier == "landuse")
            standardGrids_.push_back(Dir() + "/albedo.asc albedo fillcode = 0 readcode = 0 defaultValue = 0.2");
        // The section starts with the number of grids, so it is composed anew from the whole list
        // each time. The albedo entry counts as a grid of its own.
        std::string body = std::to_string(standardGrids_.size()) + "\n";
        for (const std::string& line : standardGrids_) body += line + "\n";
        Section("[standard_grids]", body);
    }

    // Compares whole lines, so a line with text added before or behind does not count as logged.
    bool Logged(const std::string& line) const {
        const std::vector<std::string> lines = ConsoleLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    std::vector<std::string> ReplacementLines() const {
        std::vector<std::string> found;
        // Replacements of layer codes are worded "changed Layer-Code" and are not collected here.
        for (const std::string& line : ConsoleLines())
            if (line.find(" replaced by ") != std::string::npos) found.push_back(line);
        return found;
    }

    Matrix GridNamed(const std::string& name) {
        // The lookup gives 0 for a name that is not in the pool, so a null result means that there
        // is no such grid.
        const int index = setup_->GetGridIndex(name, false);
        return index > 0 ? pool_[index].matrix : nullptr;
    }

    std::vector<std::string> standardGrids_;
};

TEST_F(CodeChecks, LanduseCodesBecomeTablePositionsAndTheGridIsWrittenAsPositions) {
    // Sets the output directory that the written grid is expected in at the end of the test.
    Section("[output_interval]", "1\n0\n0\n60\nWriteAsciiGrids = 1\nDefaultOutputDirectory = " + Dir() + "/\n");
    Section("[landuse_table]", LanduseTable({10, 20, 30}));
    // Inactive cells: 20 is replaced like any other cell, 40 (in no table) and
    // 2.5 are not checked and stay.
    CodeGrid("landuse",
             "20 10 40 20 -9999\n"
             "30 30 2.5 10 20\n"
             "-9999 -9999 -9999 -9999 -9999\n"
             "-9999 -9999 30 10 -9999\n",
             "fillcode = 0 writecode = 3 outname = lu_pos.asc");
    ASSERT_EQ(BuildAndRun(), 0);

    const std::vector<std::string> replaced = ReplacementLines();
    // One line is logged per code, not per cell, in the order of the table.
    ASSERT_EQ(replaced.size(), 3u);
    EXPECT_EQ(replaced[0], "10 replaced by 1 ...");
    EXPECT_EQ(replaced[1], "20 replaced by 2 ...");
    EXPECT_EQ(replaced[2], "30 replaced by 3 ...");
    EXPECT_TRUE(Logged("1.: checking codes in land use grid"));
    EXPECT_TRUE(Logged("2.:replacing codes in land use grid " + Path("landuse.asc")));

    // Without a multilayer table the grid itself is layer 1.
    EXPECT_EQ(setup_->GetGridIndex("landuse", false), 0);
    const Matrix lu = GridNamed("landuse1");
    ASSERT_NE(lu, nullptr);
    // The codes 10, 20 and 30 stand at the positions 1, 2 and 3, so the first row "20 10 40 20"
    // becomes 2, 1, 40, 2. The values 40 and 2.5 stand in column 3, which is inactive in rows 1
    // and 2; at an active cell either would end the run.
    const std::vector<std::vector<double>> expected = {
        {2, 1, 40, 2, -9999}, {3, 3, 2.5, 1, 2}, {-9999, -9999, -9999, -9999, -9999}, {-9999, -9999, 3, 1, -9999}};
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 5; ++c) EXPECT_EQ(lu[r][c], expected[r - 1][c - 1]) << r << "," << c;

    // Write code 3: written once, at the end of the run.
    setup_->WriteStandardGrids(ModelDate{2004, 1, 1, 0});
    EXPECT_FALSE(fs::exists(Path("lu_pos.asc")));
    // Hour 23 of January 2 is the last step of the run here; the call for the first step must not
    // write the file.
    setup_->WriteStandardGrids(ModelDate{2004, 1, 2, 23});
    ASSERT_TRUE(fs::exists(Path("lu_pos.asc")));
    const auto written = ReadAsciiCells(Path("lu_pos.asc"), 5, 4);
    // The file is compared at active cells only, so what it holds elsewhere is left open by this
    // test.
    const Matrix zone = setup_->ZoneMatrix();
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 5; ++c)
            if (zone[r][c] != -9999) {
                EXPECT_EQ(written[r - 1][c - 1], expected[r - 1][c - 1]) << r << "," << c;
            }
}

TEST_F(CodeChecks, CodesInTableOrderChangeNothingAndSwappedCodesDoNotChain) {
    const std::string cells =
        "-9999 1 -9999 2 -9999\n"
        "2 1 -9999 3 3\n"
        "-9999 -9999 -9999 -9999 -9999\n"
        "-9999 -9999 1 2 -9999\n";
    // The grid is the same in all cases and only the order of the table changes. In the third case
    // code 3 is at position 1, code 1 at 2 and code 2 at 3, so row 2 turns from 2, 1, 3, 3 into 3,
    // 2, 1, 1. Replacing code by code in place would turn the former 3 into 1, then 2, then 3. A
    // code already equal to its position logs nothing.
    struct Case {
        std::vector<int> codes;
        std::vector<double> row2;  // row 2 after the check
        std::size_t replacements;
    };
    const Case cases[] = {
        {{1, 2, 3}, {2, 1, -9999, 3, 3}, 0},
        {{2, 1, 3}, {1, 2, -9999, 3, 3}, 2},  // 2 -> 1 and 1 -> 2, not 1 -> 2 -> 1
        {{3, 1, 2}, {3, 2, -9999, 1, 1}, 3},
    };
    for (const Case& test : cases) {
        // Each pass starts from nothing. The old set-up is released before the pool it worked on
        // is replaced, and the console is emptied because the replacement lines are counted.
        if (setup_) setup_->DeleteModule();
        setup_.reset();
        pool_ = GridPool();
        console_.str("");
        standardGrids_.clear();
        Section("[landuse_table]", LanduseTable(test.codes));
        CodeGrid("landuse", cells);
        ASSERT_EQ(BuildAndRun(), 0);
        EXPECT_EQ(ReplacementLines().size(), test.replacements) << test.codes[0];
        const Matrix lu = GridNamed("landuse1");
        for (int c = 1; c <= 5; ++c) EXPECT_EQ(lu[2][c], test.row2[static_cast<std::size_t>(c - 1)]) << c;
    }
}

TEST_F(CodeChecks, CodeGivenTwiceInTheTableTakesItsLastPosition) {
    // Code 10 stands at the positions 1 and 3 and ends up as 3; code 20 keeps position 2. A search
    // that stopped at the first match would give 1.
    Section("[landuse_table]", LanduseTable({10, 20, 10}));
    CodeGrid("landuse",
             "-9999 10 -9999 20 -9999\n"
             "10 20 -9999 10 10\n"
             "-9999 -9999 -9999 -9999 -9999\n"
             "-9999 -9999 20 10 -9999\n");
    ASSERT_EQ(BuildAndRun(), 0);
    const Matrix lu = GridNamed("landuse1");
    ASSERT_NE(lu, nullptr);
    const std::vector<double> row2 = {3, 2, -9999, 3, 3};
    for (int c = 1; c <= 5; ++c) EXPECT_EQ(lu[2][c], row2[static_cast<std::size_t>(c - 1)]) << c;
    EXPECT_EQ(lu[1][2], 3);
    EXPECT_EQ(lu[4][3], 2);
}

TEST_F(CodeChecks, MissingOrFractionalCodesAtActiveCellsEndTheRun) {
    // Each case puts one bad value at the same active cell. Both kinds of failure share an exit
    // code, 31 for land use and 32 for soil, so the message has to tell them apart.
    struct Case {
        const char* identifier;
        double value;  // at the active cell (2, 4)
        int code;
        std::string message;
    };
    const std::string lu = Path("landuse.asc");
    const std::string soil = Path("soil_types.asc");
    // The fractions are chosen so that cutting them off would hide the mistake: 3.7 would become 3
    // and 1.5 would become 1, both of which are in the tables. Only the message about a fraction
    // names row and column.
    const Case cases[] = {
        {"landuse", 40, 31,
         "\n" + kRule + "\nland use 40 in grid " + lu +
             " (landuse)\nis not present in the land use table in the control file \n" + kRule + "\n\n"},
        {"landuse", 3.7, 31,
         "\n" + kRule + "\nland use 3.7 in grid " + lu +
             " (landuse) at row 2, column 4\nis not a whole number: codes must be whole numbers \n" + kRule + "\n\n"},
        {"soil_types", 32, 32,
         "\n" + kRule + "\nsoil type 32 in grid " + soil + " (soil_types)\nis not present in the control file \n" +
             kRule + "\n\n"},
        {"soil_types", 1.5, 32,
         "\n" + kRule + "\nsoil type 1.5 in grid " + soil +
             " (soil_types) at row 2, column 4\nis not a whole number: codes must be whole numbers \n" + kRule +
             "\n\n"},
    };
    for (const Case& test : cases) {
        // Released and emptied as in the other loops, so that a failed set-up leaves nothing
        // behind for the next case.
        if (setup_) setup_->DeleteModule();
        setup_.reset();
        pool_ = GridPool();
        console_.str("");
        standardGrids_.clear();
        // Both tables are given in every case; which check can fail depends on the grid named by
        // the identifier.
        Section("[landuse_table]", LanduseTable({1, 3}));
        Section("[soil_table]", SoilTable({1, 3}));
        std::ostringstream row2;
        // The value is printed the way the message prints it, so 3.7 appears as "3.7" in the file
        // and in the expected text.
        row2 << "3 3 -9999 " << test.value << " 1\n";
        CodeGrid(test.identifier,
                 "-9999 1 -9999 1 -9999\n" + row2.str() + "-9999 -9999 -9999 -9999 -9999\n-9999 -9999 1 3 -9999\n");
        EXPECT_EQ(BuildAndRun(), test.code) << test.value;
        EXPECT_NE(Console().find(test.message), std::string::npos) << Console();
    }
}

TEST_F(CodeChecks, SoilCodesBecomePositionsAndAbsentGridsAreNotChecked) {
    // The codes are those of the zone grid in an order of their own, so neither sorting them nor
    // keeping them would give the expected positions.
    Section("[soil_table]", SoilTable({7, 3, 500}));
    CodeGrid("soil_types", kZoneRows);
    // Without land use the plant-available water is supplied.
    CodeGrid("available_soil_moisture", kZoneRows);
    ASSERT_EQ(BuildAndRun(), 0);
    const Matrix soil = GridNamed("soil_types");
    ASSERT_NE(soil, nullptr);
    const Matrix zone = setup_->ZoneMatrix();
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 5; ++c) {
            // The soil grid was written from the same rows as the zone grid, so the unchanged zone
            // matrix still tells which code a cell had.
            const double code = zone[r][c];
            const double position = code == 7 ? 1 : code == 3 ? 2 : code == 500 ? 3 : -9999;
            EXPECT_EQ(soil[r][c], position) << r << "," << c;
        }
    EXPECT_TRUE(Logged("1.: checking soil type codes"));
    EXPECT_TRUE(Logged("2.:replacing soil type codes " + Path("soil_types.asc")));
    EXPECT_TRUE(Logged("7 replaced by 1 ..."));
    EXPECT_TRUE(Logged("3 replaced by 2 ..."));
    EXPECT_TRUE(Logged("500 replaced by 3 ..."));
    // No land-use grid: no land-use check and no layers.
    EXPECT_FALSE(Logged("1.: checking codes in land use grid"));
    // Without land use there is not even the single layer that a plain land-use grid counts as.
    EXPECT_EQ(setup_->LanduseLayerCount(), 0);
}

TEST_F(CodeChecks, IrrigationValuesAboveZeroAreChecked) {
    CodeGrid("irrigation_codes",
             "-9999 0 -9999 5 -9999\n"
             "-2.5 9 -9999 5 9\n"
             "-9999 -9999 -9999 -9999 -9999\n"
             "-9999 -9999 0 9 -9999\n");
    ASSERT_EQ(BuildAndRun(), 0);
    // The table is filled by hand after the set-up has run, and the check is then called directly.
    // Index 0 is a filler, so 9 has position 1 and 5 has position 2.
    setup_->IrrigationCodes() = {0, 9, 5};
    const int index = setup_->GetGridIndex("irrigation_codes", false);
    ASSERT_GT(index, 0);
    setup_->check_irrig_Codes(index);
    const Matrix m = pool_[index].matrix;
    EXPECT_EQ(m[1][2], 0);  // 0 and below are no codes
    // This cell is active and its value is a fraction, yet it passes, because only values above 0
    // are taken as codes.
    EXPECT_EQ(m[2][1], -2.5);
    EXPECT_EQ(m[1][4], 2);
    EXPECT_EQ(m[2][2], 1);
    EXPECT_TRUE(Logged("1.: checking codes in irrigation grid"));
    EXPECT_TRUE(Logged("9 replaced by 1 ..."));

    // The grid now holds positions 1 and 2; a 4 is in no table.
    setup_->IrrigationCodes() = {0, 1, 2};
    m[2][5] = 4;
    try {
        setup_->check_irrig_Codes(index);
        ADD_FAILURE() << "no failure";
    } catch (const ModelError& e) {
        EXPECT_EQ(e.code(), 31);
    }
    EXPECT_NE(Console().find("\nirrigation type 4 in grid " + Path("irrigation_codes.asc") +
                             " (irrigation_codes)\nis not present in the irrigation table in the control file \n"),
              std::string::npos);
    // Index 0 stands for a grid that is not in the pool; the call has to return without an error.
    setup_->check_irrig_Codes(0);  // no grid: nothing to check
}

// Multilayer types 100 and 200 over the land-use codes 10, 20, 30.
class MultilayerCodes : public CodeChecks {
protected:
    // The tables and the grid are common to all tests of this class; a test still has to call
    // Multilayer before building. The base class goes first because the sections are added to what
    // it prepares.
    void SetUp() override {
        CodeChecks::SetUp();
        Section("[landuse_table]", LanduseTable({10, 20, 30}));
        CodeGrid("landuse",
                 "200 100 200 100 -9999\n"
                 "200 200 -9999 100 100\n"
                 "-9999 -9999 -9999 -9999 -9999\n"
                 "-9999 -9999 100 200 -9999\n");
    }
    void Multilayer(const std::string& first, const std::string& second) {
        // Type 100 always takes position 1 and type 200 position 2, as the entries are written in
        // this order.
        Section("[multilayer_landuse]", "2\n100 meadow_forest { Landuse_Layers = " + first +
                                            "; k_extinct = 0.5; }\n200 field_forest { Landuse_Layers = " + second +
                                            "; }\n");
    }
};

TEST_F(MultilayerCodes, LayerGridsHoldLandusePositionsPerLayer) {
    // Layer 3 of type 100 is empty: -9999, or any value below the nodata value.
    Multilayer("20, 30, -9999", "10, 20, -10000");
    ASSERT_EQ(BuildAndRun(), 0);

    // The land-use grid holds multilayer positions.
    const Matrix lu = GridNamed("landuse");
    ASSERT_NE(lu, nullptr);
    EXPECT_EQ(lu[1][2], 1);
    EXPECT_EQ(lu[2][1], 2);
    EXPECT_EQ(lu[1][1], 2);  // inactive cells too
    EXPECT_TRUE(Logged("100 replaced by 1 ..."));
    EXPECT_TRUE(Logged("200 replaced by 2 ..."));
    // The number behind "MultiLayer-Landuse" is the position of the type, so 2 is type 200. Its
    // first layer has code 10, which is position 1 of the land-use table.
    EXPECT_TRUE(Logged("Code replacement in MultiLayer-Landuse 2: changed Layer-Code #1 from 10 to 1"));
    EXPECT_TRUE(Logged("Code replacement in MultiLayer-Landuse 1: changed Layer-Code #1 from 20 to 2"));
    EXPECT_TRUE(Logged("Code replacement in MultiLayer-Landuse 2: changed Layer-Code #2 from 20 to 2"));
    EXPECT_TRUE(Logged("Code replacement in MultiLayer-Landuse 1: changed Layer-Code #2 from 30 to 3"));

    ASSERT_EQ(setup_->LanduseLayerCount(), 3);
    const int first = setup_->GetGridIndex("landuse1", false);
    ASSERT_GT(first, 0);
    // The three layers lie next to each other in the pool, so layer i is found at first + i - 1.
    for (int i = 1; i <= 3; ++i) {
        const GridPoolRecord& record = pool_[first + i - 1];
        EXPECT_EQ(record.internalName, "landuse" + std::to_string(i));
        EXPECT_EQ(record.fileName, "landuse" + std::to_string(i));
        EXPECT_EQ(record.whenCode, 0);
    }
    // The layer grids are set-up grids, registered right after the
    // coordinate grids.
    EXPECT_EQ(pool_[first - 1].internalName, "CoordY");
    EXPECT_EQ(pool_[first + 3].internalName, "SurfaceEvaporationResistance");

    // type 100 (position 1): layers 2, 3, empty; type 200: 1, 2, empty.
    const Matrix zone = setup_->ZoneMatrix();
    // Read as layers[layer][position]; the leading 0 is a filler, since positions start at 1. An
    // empty layer keeps the value of its own type, so -10000 is not turned into -9999.
    const double layers[3][3] = {{0, 2, 1}, {0, 3, 2}, {0, -9999, -10000}};
    for (int i = 1; i <= 3; ++i) {
        const Matrix layer = pool_[first + i - 1].matrix;
        for (int r = 1; r <= 4; ++r)
            for (int c = 1; c <= 5; ++c) {
                // The expected value comes from the position the land-use grid holds now: at (1,
                // 2) it is 1, so the layers hold 2, 3 and -9999. Inactive cells are -9999 in every
                // layer, although the land-use grid has positions there as well.
                const double expected = zone[r][c] == -9999 ? -9999 : layers[i - 1][static_cast<int>(lu[r][c])];
                EXPECT_EQ(layer[r][c], expected) << "layer " << i << " at " << r << "," << c;
            }
    }
}

TEST_F(MultilayerCodes, SwappedLanduseCodesChangeEachLayerCodeOnce) {
    // Land-use code 2 stands at position 1 and code 1 at position 2; the
    // layers 1, 2 of both types become 2, 1 (replacements do not chain).
    Section("[landuse_table]", LanduseTable({2, 1}));
    Multilayer("1, 2", "1, 2");
    ASSERT_EQ(BuildAndRun(), 0);
    std::vector<std::string> changes;
    for (const std::string& line : ConsoleLines())
        if (line.rfind("Code replacement in MultiLayer-Landuse 1:", 0) == 0) changes.push_back(line);
    // The changes come in the order of the land-use table, so code 2 in layer 2 is reported before
    // code 1 in layer 1. If the new 1 were taken for a code again, there would be a third line.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0], "Code replacement in MultiLayer-Landuse 1: changed Layer-Code #2 from 2 to 1");
    EXPECT_EQ(changes[1], "Code replacement in MultiLayer-Landuse 1: changed Layer-Code #1 from 1 to 2");
    const Matrix layer1 = GridNamed("landuse1");
    const Matrix layer2 = GridNamed("landuse2");
    ASSERT_NE(layer1, nullptr);
    ASSERT_NE(layer2, nullptr);
    EXPECT_EQ(layer1[1][2], 2);  // type 100: land-use code 1 at position 2
    EXPECT_EQ(layer2[1][2], 1);  // land-use code 2 at position 1
    EXPECT_EQ(layer1[2][1], 2);  // type 200 alike
    EXPECT_EQ(layer2[2][1], 1);
}

TEST_F(MultilayerCodes, CodesMissingFromEitherTableEndTheRun) {
    struct Case {
        const char* first;
        const char* second;
        const char* landuse1;  // first row of the land-use grid, if changed
        int code;
        std::string message;
    };
    // The first case fails on the grid, with 300 at the active cell (1, 2), and ends with 311. The
    // other two fail on the multilayer table itself and end with 312: type 200 has an empty first
    // layer, which only later layers may have, or names code 40, which the land-use table does not
    // hold.
    const Case cases[] = {
        {"20, 30", "10, 20", "-9999 300 -9999 100 -9999", 311,
         "\n" + kRule + "\nland use 300 in grid " + Path("landuse.asc") +
             " (landuse)\nis not present in the multilayer-landuse-table in the control file \n" + kRule + "\n\n"},
        {"20, 30", "-9999, 20", nullptr, 312,
         "\n\n" + kRule +
             "\nError: the first Layer code of each MultiLayer-Landuse Entry \nmust be a valid entry (not 9999 or "
             "larger):\nHere, line 2 contains -9999 as first layer code.\n" +
             kRule + "\n\n"},
        {"20, 30", "10, 40", nullptr, 312,
         "\n" + kRule +
             "\nError: not all layer codes from landuse 200 from MultiLayer_Landuse-Table\nare present in the "
             "landuse-table in the control file: Here, code 40 is missing.\n" +
             kRule + "\n\n"},
    };
    for (const Case& test : cases) {
        if (setup_) setup_->DeleteModule();
        setup_.reset();
        pool_ = GridPool();
        console_.str("");
        Multilayer(test.first, test.second);
        // SetUp has already listed the land-use grid, so the list is cleared even before the first
        // case.
        standardGrids_.clear();
        CodeGrid("landuse", std::string(test.landuse1 ? test.landuse1 : "200 100 200 100 -9999") +
                                "\n200 200 -9999 100 100\n-9999 -9999 -9999 -9999 -9999\n"
                                "-9999 -9999 100 200 -9999\n");
        EXPECT_EQ(BuildAndRun(), test.code) << test.second;
        EXPECT_NE(Console().find(test.message), std::string::npos) << Console();
    }
}

TEST_F(MultilayerCodes, LayerGridsOfAnUncheckedGridEndTheRunInsteadOfReadingOutsideTheTable) {
    Multilayer("20, 30", "10, 20");
    ASSERT_EQ(BuildAndRun(), 0);
    // The layers are made by using each cell as a position in the multilayer table, which has 2
    // entries, so a cell of 100 has to be refused before it is used as an index.
    GridNamed("landuse")[2][4] = 100;  // a code again, as in a grid read anew
    try {
        setup_->MakeMultiLayerLanduseGrids();
        ADD_FAILURE() << "no failure";
    } catch (const ModelError& e) {
        EXPECT_EQ(e.code(), 311);
    }
    EXPECT_NE(Console().find("the land use grid holds 100 at row 2, column 4, which is no position"),
              std::string::npos);
}

TEST_F(MultilayerCodes, NoRoomInThePoolForTheLayerGrids) {
    Multilayer("20, 30", "10, 20");
    Build();
    // The set-up is halted before the layer grids are registered, so that the pool can be filled
    // between the two calls.
    ASSERT_EQ(StepThrough(12), 0);
    // Only entry 999 stays free: no room for two layer grids.
    for (int i = pool_.FirstFreeIndex(); i < GridPool::kCapacity - 1; ++i) pool_[i].hasInternalName = true;
    // Here 12 is the exit code for a full pool, not the number of the step.
    EXPECT_EQ(StepThrough(13), 12);
    EXPECT_NE(Console().find("no free grid found in memory (at position 1000)\n"), std::string::npos);
    // The one free entry must stay unused: the failure comes before the first of the two layers
    // takes it.
    EXPECT_FALSE(pool_[GridPool::kCapacity - 1].hasInternalName);
}

}  // namespace
}  // namespace setup_test
