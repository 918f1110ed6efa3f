// The staged initialisation of the set-up object on a small catchment: the
// pool it builds, the settings it hands over, its log and its release.
#include <algorithm>
#include <filesystem>

#include "setup/setup_fixture.h"

namespace setup_test {
namespace {

using StagedSetup = SetupTest;

// Looks for a whole line equal to the text, from the given index on, and returns npos when there
// is none, also when the start lies past the end. Feeding a hit back in as the next start checks
// an order.
std::size_t Find(const std::vector<std::string>& lines, const std::string& text, std::size_t from = 0) {
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i] == text) return i;
    return std::string::npos;
}

// Calls InitStep directly instead of through BuildAndRun, because the done flag itself is under
// test.
TEST_F(StagedSetup, StepsRunInOrderAndReportDoneAfterTheLast) {
    Build();
    bool done = false;
    int calls = 0;
    while (!done) {
        // Ends the test if the flag is never set; otherwise the loop would not stop.
        ASSERT_LT(calls, 30);
        EXPECT_EQ(setup_->InitStep(done), 0);
        ++calls;
    }
    // The flag comes with the call that runs the last step: 24 calls for a counter of 24, with no
    // extra call to report the end.
    EXPECT_EQ(calls, 24);
    EXPECT_EQ(setup_->InitStepCounter(), 24);
    EXPECT_EQ(setup_->ObjectName(), "defaults");
    EXPECT_EQ(setup_->GetMessageInterval(), 1);
}

TEST_F(StagedSetup, PoolHoldsTheSetupGridsInTheirOrder) {
    // Without a land-use grid the plant-available water cannot be derived:
    // it is supplied.
    Section("[standard_grids]", "3\n" + Dir() + "/soil.asc soil_types 0 writecode = 0\n" + Dir() +
                                    "/five.asc five fillcode = 0 readcode = 0 defaultValue = 5\n" + Dir() +
                                    "/fk.asc available_soil_moisture fillcode = 0 readcode = 0 defaultValue = 80\n");
    // The soil grid reuses the zone rows, so its codes are 3, 7 and 500, the three codes of the
    // soil table below.
    WriteGrid("soil.asc", 5, 4, kZoneRows);
    Section("[soil_table]", "3\n3 loam 20 40 2e-5 250\n7 sand 10 30 1e-4 100\n500 clay 30 45 1e-6 400\n");
    ASSERT_EQ(BuildAndRun(), 0);
    const std::vector<std::string> expected = {"[zone_grid]",
                                               "[elevation_model]",
                                               "soil_types",
                                               "five",
                                               "available_soil_moisture",
                                               "MPIRegions",
                                               "MPIHelper",
                                               "MPIHalo",
                                               "soil_storage",
                                               "CellSizeX",
                                               "CellSizeY",
                                               "RelCellArea",
                                               "CoordX",
                                               "CoordY",
                                               "hydraulic_conductivity",
                                               "fillable_porosity",
                                               "slope_angle",
                                               "slope_aspect",
                                               "regression_regions",
                                               "regression_weights1"};
    // Pool entries count from 1, the list from 0. The check after the loop that entry 21 is free
    // shows that nothing follows the twenty names.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const GridPoolRecord& record = pool_[static_cast<int>(i) + 1];
        EXPECT_EQ(record.internalName, expected[i]) << "entry " << i + 1;
        EXPECT_NE(record.matrix, nullptr) << "entry " << i + 1;
    }
    EXPECT_FALSE(pool_[21].hasInternalName);
    EXPECT_EQ(pool_[1].fileName, Path("zone.asc"));
    EXPECT_EQ(pool_[6].fileName, "");
    EXPECT_TRUE(pool_[6].hasFileName);
    // Derived grids go to the output directory under their own names.
    EXPECT_EQ(pool_[10].fileName, "zone.$csx");
    // A derived name keeps the stem of the grid it comes from and changes the ending: soil.asc
    // gives soil.$k, dem.asc gives dem.$sl. The pool holds it without a directory, unlike the
    // region and weight grids below, which carry the full path.
    EXPECT_EQ(pool_[15].fileName, "soil.$k");
    EXPECT_EQ(pool_[17].fileName, "dem.$sl");
    EXPECT_TRUE(std::filesystem::exists(Path("dem.$sl")));
    // Without a region grid of its own the run has one region, made from
    // the zone grid's name; its weight grid is named after it.
    EXPECT_EQ(pool_[19].fileName, Path("zone.$r1"));
    EXPECT_EQ(pool_[20].fileName, Path("zone.$w1"));
    // Three standard grids, three region grids, one variable grid, nine
    // derived grids, the regression region and its weights.
    EXPECT_EQ(setup_->GridCount(), 18);
    // The count of 18 leaves out the zone grid and the elevation model. With them, the 3 standard
    // and the 3 region grids fill entries 1 to 8, so the variable grid is entry 9.
    EXPECT_EQ(setup_->FirstVariableGrid(), 9);
    EXPECT_EQ(setup_->VariableGridCount(), 1);
    EXPECT_EQ(pool_[9].matrix[2][1], 2.5);  // made from its default value
    EXPECT_EQ(pool_[9].matrix[3][1], -9999);
    EXPECT_EQ(pool_[3].matrix[2][4], 3);  // read from its file: code 500, soil-table position 3
    // The derived soil grids follow each cell's soil type: code 500 is clay.
    EXPECT_DOUBLE_EQ(pool_[15].matrix[2][4], 1e-6);
    // The soil table gives the porosity in percent: 45 for clay becomes 0.45.
    EXPECT_DOUBLE_EQ(pool_[16].matrix[2][4], 0.45);
    EXPECT_EQ(pool_[15].matrix[3][1], -9999);
}

TEST_F(StagedSetup, SettingsHandedOver) {
    Section("[output_list]", "2\n3\n500\n");
    // The words after the count are ignored; the number alone says how many records follow.
    Section("[soil_table]", "2 soil types\n3 sandy 20 40 2e-5 250\n7 clay 30 45 1e-6 400\n");
    ASSERT_EQ(BuildAndRun(), 0);
    ModelContext context;
    DefaultSettings settings;
    setup_->GetSettings(context, settings);

    EXPECT_EQ(context.controlFileName, Path("basin.ctl") + "_0.$$$");
    EXPECT_TRUE(fs::exists(context.controlFileName));
    EXPECT_EQ(context.messageInterval, 1);
    EXPECT_EQ(context.timeOffsetMinutes, 60);
    EXPECT_EQ(setup_->OffsetHours(), 1);
    EXPECT_EQ(context.latitude, 47.5);
    EXPECT_EQ(context.longitude, 8.25);
    EXPECT_EQ(context.referenceMeridian, 15);
    EXPECT_EQ(context.timeShiftToLocal, 1);
    EXPECT_EQ(settings.meteoCount, 2);
    // One more than the count, since the names are numbered from 1.
    ASSERT_EQ(settings.meteoNames.size(), 3u);
    EXPECT_EQ(settings.meteoNames[1], "temperature");
    EXPECT_EQ(settings.meteoNames[2], "precipitation");
    EXPECT_EQ(settings.warningSwitch, 0);
    EXPECT_EQ(settings.thirdOutputSwitch, 0);
    // The list size leaves out the leading element, which repeats the count: 2, then the codes 3
    // and 500 at indices 1 and 2. A loop over the codes has to start at 1.
    ASSERT_EQ(context.outputListSize, 2);
    EXPECT_EQ(context.outputList[0], 2);
    EXPECT_EQ(context.outputList[1], 3);
    EXPECT_EQ(context.outputList[2], 500);
    // One standard grid, three region grids, one variable grid, seven
    // derived grids (cell sizes, relative area, coordinates, slope, aspect),
    // the regression region and its weights.
    EXPECT_EQ(settings.gridCount, 14);

    EXPECT_EQ(context.ncols, 5);
    EXPECT_EQ(context.nrows, 4);
    EXPECT_EQ(context.firstRow, 1);
    EXPECT_EQ(context.lastRow, 4);
    EXPECT_EQ(context.xll, 1000);
    EXPECT_EQ(context.yll, 2000);
    EXPECT_EQ(context.cellsize, 100);
    EXPECT_EQ(context.nodata, -9999);

    EXPECT_EQ(context.numberOfZones, 3);
    EXPECT_EQ(context.largestZoneCode, 500);
    ASSERT_NE(context.zoneTable, nullptr);
    EXPECT_EQ(context.zoneTable[1].value, 3);
    EXPECT_EQ(context.zoneTable[2].value, 7);
    EXPECT_EQ(context.zoneTable[3].value, 500);
    // The index is the inverse of the table: it takes a zone code and gives its record, so code
    // 500 leads to record 3. It has to reach up to largestZoneCode, while the table has just one
    // record per zone, in ascending order of code.
    EXPECT_EQ(context.zoneIndex[500], 3);
    ASSERT_NE(context.rowExtents, nullptr);
    EXPECT_EQ(context.rowExtents[4].first, 3);
    // The context points to the fixture's pool rather than to a copy, so the pool has to outlive
    // it.
    EXPECT_EQ(context.pool, &pool_);

    EXPECT_EQ(context.start.year, 2004);
    EXPECT_EQ(context.start.month, 1);
    EXPECT_EQ(context.start.day, 1);
    EXPECT_EQ(context.start.hour, 0);
    EXPECT_EQ(context.end.year, 2004);
    EXPECT_EQ(context.end.month, 1);
    EXPECT_EQ(context.end.day, 2);
    EXPECT_EQ(context.end.hour, 23);
    EXPECT_EQ(setup_->EndKey(), DateKey(ModelDate{2004, 1, 2, 23}));

    // The tables of the control file, each with its count in record 0.
    ASSERT_NE(context.landuseTable, nullptr);
    EXPECT_EQ(context.landuseTable[0].GetCode(), 0);
    ASSERT_NE(context.soilTable, nullptr);
    EXPECT_EQ(context.soilTable[0].Code, 2);
    EXPECT_EQ(context.soilTable[2].Name, "clay");
    // Unlike the land-use table, which exists with a count of 0, these two are null here, so code
    // using them must test the pointer before reading record 0.
    EXPECT_EQ(context.multilayerTable, nullptr);
    EXPECT_EQ(context.irrigationTable, nullptr);
    EXPECT_FALSE(context.writeAsciiGrids);
    EXPECT_EQ(context.defaultOutputDirectory, Dir() + "/");
    EXPECT_EQ(context.initialStateDirectory, "");
    ASSERT_NE(context.regionPartition, nullptr);
    ASSERT_EQ(context.regionPartition->cellsPerProcess.size(), 1u);
    // The catchment has eight cells with a zone. A single process has no neighbour to exchange
    // cells with, so the list below is empty.
    EXPECT_EQ(context.regionPartition->cellsPerProcess[0], 8);
    EXPECT_TRUE(context.regionPartition->exchangeList1.empty());
    EXPECT_EQ(settings.regionCount, 1);
}

TEST_F(StagedSetup, StepEntriesAreLoggedInOrder) {
    ASSERT_EQ(BuildAndRun(), 0);
    const std::vector<std::string> lines = ConsoleLines();
    ASSERT_FALSE(lines.empty());
    // rfind with position 0 tests for a prefix; the rest of the line is the compile time, which
    // changes from build to build.
    EXPECT_EQ(lines[0].rfind("file defltuzr, compiled at ", 0), 0u) << lines[0];
    const std::vector<std::string> sequence = {
        "ranking zones from " + Path("zone.asc") + " for defaults",
        "before reading variable grids0",
        "check_SOIL_Codes...",
        "...ok",
        "make_nFK_kWert_and_Na...",
        "...ok",
        "make_Slope_and_Aspect...",
        "...ok",
        "check_ice_firn_grid...",
        "...ok",
        "MakeRegionWeightGrids...",
        "...ok",
        "GetCouplingParameters...",
        "...ok",
    };
    std::size_t at = 0;
    for (const std::string& text : sequence) {
        // The search starts one line after the last hit, so each repeated "...ok" needs a line of
        // its own in the right place. Other lines may stand between the expected ones.
        at = Find(lines, text, at);
        ASSERT_NE(at, std::string::npos) << "missing or out of order: " << text;
        ++at;
    }
    // Without a grid "landuse" no land-use parameter grids are made.
    EXPECT_EQ(Find(lines, "generateMultiLayerParameterGrids..."), std::string::npos);
}

TEST_F(StagedSetup, MadeStandardGridHoldsItsDefaultAtZoneCellsAndIsWrittenAtTheEnd) {
    ASSERT_EQ(BuildAndRun(), 0);
    const Matrix five = pool_[3].matrix;
    const Matrix zone = setup_->ZoneMatrix();
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 5; ++c) EXPECT_EQ(five[r][c], zone[r][c] == -9999 ? -9999 : 5) << r << "," << c;
    // Made, not read: there is no file five.asc.
    EXPECT_FALSE(fs::exists(Path("five.asc")));

    // The grid is due at the end of the run, 2 January 2004, hour 23, so a call for hour 0 of that
    // day must leave no file.
    setup_->WriteStandardGrids(ModelDate{2004, 1, 2, 0});
    EXPECT_FALSE(fs::exists(Path("five_out.asc")));
    setup_->WriteVariableGrids(ModelDate{2004, 1, 2, 0});
    setup_->WriteStandardGrids(ModelDate{2004, 1, 2, 23});
    ASSERT_TRUE(fs::exists(Path("five_out.asc")));
    // Binary floats (neither WriteAsciiGrids nor WriteDoubleGrids): 12 header
    // values, then the cells row by row.
    std::ifstream in(Path("five_out.asc"), std::ios::binary);
    // Room for the header and 4 x 5 = 20 cells. A shorter file makes the read fail, which the
    // check on the stream catches.
    float values[12 + 20] = {};
    in.read(reinterpret_cast<char*>(values), sizeof values);
    ASSERT_TRUE(in);
    EXPECT_EQ(values[5], -9999.0f);
    // Matrix indices count from 1, the array from 0 behind the header: cell (2, 3) is at 12 + 5 +
    // 2 = 19.
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 5; ++c)
            EXPECT_EQ(values[12 + (r - 1) * 5 + (c - 1)], zone[r][c] == -9999 ? -9999.0f : 5.0f) << r << "," << c;
}

TEST_F(StagedSetup, MaximumElevationTakesTheActiveExtentsOnly) {
    ASSERT_EQ(BuildAndRun(), 0);
    EXPECT_EQ(setup_->GetMaxElevation(), 900);
}

TEST_F(StagedSetup, StandardGridLandusebecomesTheFirstLayer) {
    Section("[standard_grids]", "2\n" + Dir() + "/lu.asc landuse 0\n" + Dir() +
                                    "/albedo.asc albedo fillcode = 0 readcode = 0 defaultValue = 0.2\n");
    WriteGrid("lu.asc", 5, 4, kZoneRows);
    // Days 20 and 350: the old format's altitude shift keeps them inside the year.
    const std::string values =
        " 0.2 80 80 70 60 50 50 50 50 60 70 80 80 20 120 240 350 1 3 3 1 "
        "0.02 0.05 0.05 0.02 0.5 0.9 0.9 0.5 0.2 0.4 0.4 0.2\n";
    // The shared text starts with a blank and ends with a line break, so a code and a name in
    // front of it make a complete record.
    Section("[landuse_table]", "3\n3 grass" + values + "7 maize" + values + "500 forest" + values);
    ASSERT_EQ(BuildAndRun(), 0);
    // The plain name landuse is changed to landuse1: the grid is treated as layer 1 of a stack
    // with one layer.
    EXPECT_EQ(pool_[3].internalName, "landuse1");
    EXPECT_EQ(setup_->LanduseLayerCount(), 1);
    const std::vector<std::string> lines = ConsoleLines();
    const std::size_t at = Find(lines, "generateMultiLayerParameterGrids...");
    ASSERT_NE(at, std::string::npos);
    // These entries are found by their distance from the heading, so no other line may be logged
    // between the three.
    EXPECT_EQ(lines[at + 1], "1");  // the parameter grids' own entry
    EXPECT_EQ(lines[at + 2], "...ok");
}

TEST_F(StagedSetup, StandardGridRelCellAreaBecomesTheWeights) {
    Section("[standard_grids]", "1\n" + Dir() + "/rca.asc RelCellArea 0\n");
    WriteGrid("rca.asc", 5, 4, kZoneRows);
    ASSERT_EQ(BuildAndRun(9), 0);
    // Compares addresses: the supplied grid itself serves as the weights, with no copy and no
    // derived grid in its place.
    EXPECT_EQ(setup_->RelativeCellArea(), pool_[3].matrix);
}

TEST_F(StagedSetup, RiverLinksAreReadBeforeTheZonesAreRanked) {
    Section("[standard_grids]", "1\n" + Dir() + "/links.asc river_links 0\n");
    WriteGrid("links.asc", 5, 4,
              "0 1 0 0 0\n"
              "0 0 0 1 1\n"
              "0 0 0 0 0\n"
              "0 0 0 0 0\n");
    // The run halts here to look at the early state; StepThrough below then takes the same set-up
    // object further.
    ASSERT_EQ(BuildAndRun(6), 0);
    ASSERT_NE(pool_[3].matrix, nullptr);
    // The three cells marked 1 in the links grid are river cells; the other 5 of the 8 zone cells
    // are regular.
    EXPECT_NE(Console().find("MPI regular cells: 5\nMPI river cells: 3\n"), std::string::npos);
    const Matrix links = pool_[3].matrix;
    ASSERT_EQ(StepThrough(), 0);
    EXPECT_EQ(pool_[3].matrix, links);  // not read again
    // The log names the file once, at step 6.
    const std::string reading = "reading " + Path("links.asc");
    const std::string text = Console();
    EXPECT_EQ(text.find(reading, text.find(reading) + 1), std::string::npos);
}

TEST_F(StagedSetup, ReleaseFreesThePoolEntries) {
    ASSERT_EQ(BuildAndRun(), 0);
    setup_->DeleteModule();
    // With the fixture's one standard grid, entries 1 to 8 cover the zone grid, the elevation
    // model, the standard, region and variable grids and the first derived one.
    for (int i = 1; i <= 8; ++i) {
        EXPECT_FALSE(pool_[i].hasInternalName) << i;
        EXPECT_EQ(pool_[i].matrix, nullptr) << i;
    }
    EXPECT_NE(Console().find("deleting module defaults\n"), std::string::npos);
    setup_.reset();  // released already
}

TEST_F(StagedSetup, SubstepCountFromItsOptionalSection) {
    // After the first step, with the copy in place as the application puts it.
    ASSERT_EQ(BuildAndRun(0), 0);
    setup_->PlaceControlCopy();
    // Without the section the count falls back to 1 and the run goes on, unlike the required
    // sections tested below.
    EXPECT_EQ(setup_->ReadSubstepCount(), 1);
    TearDown();
    SetUp();
    Section("[soil_surface_groundwater_substeps]", "4  sub steps\n");
    ASSERT_EQ(BuildAndRun(0), 0);
    setup_->PlaceControlCopy();
    EXPECT_EQ(setup_->ReadSubstepCount(), 4);
}

// --- failures -----------------------------------------------------------

TEST_F(StagedSetup, MissingModelTimeEndsTheRunWithCode17) {
    DropSection("[model_time]");
    EXPECT_EQ(BuildAndRun(), 17);
    // The counter stays where the run failed: 1 for the standard grids, 2 here, 6 for the zone
    // grid file. This pins the order in which the sections are used.
    EXPECT_EQ(setup_->InitStepCounter(), 2);
    EXPECT_NE(Console().find("error in control file, [model_time]; (EOF)not found!"), std::string::npos);
}

TEST_F(StagedSetup, MissingZoneGridFileEndsTheRunWithCode21AtOnce) {
    Section("[zone_grid]", Dir() + "/nozone.asc\n");
    EXPECT_EQ(BuildAndRun(), 21);
    EXPECT_EQ(setup_->InitStepCounter(), 6);
    const std::string console = Console();
    const std::string entry = "error opening " + Path("nozone.asc");
    const std::size_t first = console.find(entry);
    ASSERT_NE(first, std::string::npos) << console;
    // The search goes on one character past the first hit, so a second entry anywhere later in the
    // log would be found.
    EXPECT_EQ(console.find(entry, first + 1), std::string::npos) << console;  // one attempt, one entry
    // Comparing one character more than the entry takes in the line break, so nothing may follow
    // the path.
    EXPECT_EQ(console.compare(first, entry.size() + 1, entry + "\n"), 0);
}

TEST_F(StagedSetup, NewFormStandardGridWithoutFillcodeEndsTheRunWithCode17) {
    // The line has neither a bare number after the identifier nor a fillcode key, and no default
    // takes their place.
    Section("[standard_grids]", "1\n" + Dir() + "/five.asc five readcode = 0 defaultValue = 5\n");
    EXPECT_EQ(BuildAndRun(), 17);
    EXPECT_EQ(setup_->InitStepCounter(), 1);
    EXPECT_NE(Console().find("error reading the fillcode for standard grid 1"), std::string::npos);
}

TEST_F(StagedSetup, UnreadableStandardGridLineNamesItsNumber) {
    // The first line is valid, so the 2 in the message is the place of the incomplete line,
    // counted from 1.
    Section("[standard_grids]", "2\n" + Dir() + "/five.asc five fillcode = 0 readcode = 0\nonlyoneword\n");
    EXPECT_EQ(BuildAndRun(), 17);
    EXPECT_NE(Console().find("error reading a grid name or identifier 2 in"), std::string::npos);
}

TEST_F(StagedSetup, FailuresOfLaterSections) {
    struct Case {
        const char* section;
        std::string body;  // empty: the section is dropped
        int code;
        const char* text;
    };
    // The output list must ascend, so 7 before 3 fails. The coordinates stop after latitude and
    // longitude. The line for soil_storage lacks the default value after its first number. The
    // last identifier has 101 characters, one over the limit.
    const std::vector<Case> cases = {
        {"[output_list]", "2\n7\n3\n", 97, "order of subbasin codes in output_list!"},
        {"[coordinates]", "47\n8\n", 17, "error in control file, reference meridian; not found!"},
        {"[meteo_data_count]", "", 17, "error in control file, [meteo_data_count]; (EOF)not found!"},
        {"[radiation_correction]", "", 17, "error in control file, [radiation_correction]; (EOF)not found!"},
        {"[variable_grids]", "", 17, "error in control file, [variable_grids]; (EOF)not found!"},
        {"[variable_grids]", "1\nstore.asc soil_storage 0\n0\n0\n", 17, "file for vargrid 1 or the identifier"},
        {"[standard_grids]", "1\nx.asc " + std::string(101, 'n') + " fillcode = 0\n", 17, "longer than 100"},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        if (c.body.empty())
            DropSection(c.section);
        else
            Section(c.section, c.body);
        EXPECT_EQ(BuildAndRun(), c.code) << c.section << " " << c.body;
        EXPECT_NE(Console().find(c.text), std::string::npos) << c.section << ": " << Console();
    }
}

}  // namespace
}  // namespace setup_test
