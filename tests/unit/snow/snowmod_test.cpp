// The snow model as the driver builds and links it.
#include "snowmod.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>

#include "snow_fixture.h"
#include "zonalstatistic.h"

using fixture::Section;
using snowtest::SnowLines;
using snowtest::SnowSection;

namespace {

// Adds nothing to the base fixture but the name of the suite, so helpers and state such as the
// pool, the console and the weather grids are set up there.
class SnowModel : public snowtest::SnowTest {};

// The text after the switch 0 cannot be read as a method number. That the build succeeds shows
// that a switched-off model leaves the rest of its section alone, and the later calls must then be
// harmless in the driver's order.
TEST_F(SnowModel, SwitchedOffModelHandsOverNothing) {
    auto snow = Build(Section("snow_model", 0) + "not a method\n");
    EXPECT_EQ(snow->SetExposureCorrectionGrid(nullptr), 0);
    EXPECT_EQ(snow->GetSolidSnowStorageGrid(), nullptr);
    EXPECT_EQ(snow->GetSnowMethod(), 0);
    // Find yields 0 for a name that is not in the pool, so 0 means that no grid was registered.
    EXPECT_EQ(Find("snowstorage_solid"), 0);
    snow->SetPrecipitationSource(false);  // off: no "precipitation" needed
    // Starts at -1 so that the 0 expected below must have been written by InitTracers.
    int error = -1;
    snow->InitTracers(error, 0, nullptr, &statistics, 200);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(snow->SetSubbasinGlacierOutflowTarget(nullptr), 0);
    snow->RunTimeStep(ModelDate{2005, 1, 1, 24});
    EXPECT_FALSE(Logged("(time of meteo data)"));
    snow->DeleteTracers();
    snow->DeleteModule();
    EXPECT_TRUE(Logged("deleting module snow_model\n"));
}

TEST_F(SnowModel, SwitchedOnModelIsBuiltStepsAndIsReleased) {
    auto snow = Build(SnowSection(SnowLines(1)));
    EXPECT_TRUE(Logged("file snowmod, compiled at "));
    EXPECT_EQ(snow->GetSnowMethod(), 1);
    EXPECT_EQ(snow->GetSolidSnowStorageGrid(), Grid("snowstorage_solid"));
    // CodeOf turns a fatal end into its exit code, such as 33 or 28 in the tests below. 0 means
    // that the step ran through.
    EXPECT_EQ(CodeOf([&] { snow->RunTimeStep(ModelDate{2005, 1, 1, 24}); }), 0);
    EXPECT_FALSE(Logged("not available yet"));
    snow->DeleteModule();
    EXPECT_EQ(Find("snowstorage_solid"), 0);  // the pool entries are given back
}

// A flow control of -1 lies between off and on: the grids are made, but the method reads 0 as if
// the model were off. Handing over a null exposure grid tells the two apart, with -1 here and 0
// from a switched-off model.
TEST_F(SnowModel, NegativeFlowControlBuildsButHandsNoMethod) {
    auto snow = Build(SnowSection(SnowLines(1), -1));
    EXPECT_EQ(snow->GetSnowMethod(), 0);
    EXPECT_NE(snow->GetSolidSnowStorageGrid(), nullptr);
    EXPECT_EQ(snow->SetExposureCorrectionGrid(nullptr), -1);
}

// The section is read by position, so an index into lines stands for one setting. The values set
// here all differ, so two settings read in the wrong order would show. C0 and C1 are not set and
// keep what SnowLines gives.
TEST_F(SnowModel, SectionValuesAreReadInOrder) {
    AddWeather();
    AddSlideGrids();
    auto lines = SnowLines(7);
    lines[2] = "1.5";
    lines[3] = "2";
    lines[4] = "-0.5";
    // Entries 11 and 12 are the smallest and largest melt factor of the year: the mean is (1 + 4)
    // / 2 = 2.5 and the amplitude (4 - 1) / 2 = 1.5.
    lines[11] = "1";
    lines[12] = "4";
    lines[57] = "45";
    lines[58] = "80";
    lines[59] = "35";
    lines[60] = "0.25";
    lines[61] = "1.2";
    lines[62] = "0.8";
    auto snow = Build(SnowSection(lines));
    const auto& s = snow->Settings();
    EXPECT_EQ(s.method, 7);
    EXPECT_EQ(s.transzone, 1.5);
    EXPECT_EQ(s.T0R, 2);
    EXPECT_EQ(s.T0, -0.5);
    EXPECT_EQ(s.C0, 2.4);
    EXPECT_EQ(s.C1, 2);
    EXPECT_EQ(s.maxDepositionSlope, 45);
    EXPECT_EQ(s.maxDepositionFactor, 80);
    EXPECT_EQ(s.minSlideSlope, 35);
    EXPECT_EQ(s.slideMassFrac, 0.25);
    EXPECT_EQ(s.LWINcorr, 1.2);
    EXPECT_EQ(s.LWOUTcorr, 0.8);
    // RMF mean 2.5 and amplitude 1.5 at N = 80 and N = 171.25 (no whole day:
    // checked through June 20, N = 20 + 5 * 30 = 170).
    EXPECT_DOUBLE_EQ(snow->SeasonalMeltFactor(21, 3), 2.5 + 1.5 * std::sin(3 * 0.017214206));
    // N = 170 is 90 days past 80, where the sine is about 0.9998, so the factor is just under the
    // maximum of 4.
    EXPECT_DOUBLE_EQ(snow->SeasonalMeltFactor(20, 6), 2.5 + 1.5 * std::sin(90 * 0.017214206));
}

// Reading has to stop before the block of the energy balance, or the garbage line would end the
// build. 55 and 0.01 are therefore the values that Settings holds by itself; for method 9
// SnowLines gives a slope limit of 60 instead.
TEST_F(SnowModel, MethodsOneToFourDoNotReadTheEnergyBalanceBlock) {
    AddWeather();
    auto lines = SnowLines(4);
    auto snow = Build(SnowSection(lines) + "garbage that is never read\n");
    EXPECT_EQ(snow->Settings().maxDepositionSlope, 55);
    EXPECT_EQ(snow->Settings().slideMassFrac, 0.01);
    EXPECT_EQ(Find("snowtemp"), 0);
    EXPECT_EQ(Find("max_deposition"), 0);
}

// One value at a time is moved to or past a limit, which pins down the open and closed ends: a
// slope of 0 or 90 is accepted, but a factor or mass fraction of 0 is refused, while a fraction of
// 1 is still accepted. A failed construction must also take back the grids it has registered.
TEST_F(SnowModel, ValuesOutOfRangeEndTheConstruction) {
    AddWeather();
    AddSlideGrids();
    struct Case {
        int method;
        // Index into the vector of SnowLines, not a line of the control file.
        int line;
        const char* value;
        // Exit code of the construction, 0 if it succeeds. Code 408 is shared by the mass fraction
        // and both long wave corrections, so the message is needed to tell them apart.
        int code;
        const char* message;  // empty: accepted
    };
    // For entry 42, a file name, the empty text and a single character are refused with 404, while
    // two characters pass. A method outside 1 to 14 ends with 17, the code of a control file
    // error.
    const Case cases[] = {
        {7, 57, "95", 405, "maxDepositionSlope not within parameter bounds of [0...90] Here: 95\n"},
        {7, 57, "-1", 405, "maxDepositionSlope not within parameter bounds of [0...90] Here: -1\n"},
        {7, 57, "0", 0, ""},
        {7, 57, "90", 0, ""},
        {7, 58, "0", 406, "maxDepositionFactor not within parameter bounds of (0...inf). Here: 0\n"},
        {7, 59, "90.5", 407, "minSlideSlope not within parameter bounds of [0...90]. Here: 90.5\n"},
        {7, 59, "0", 0, ""},
        {7, 60, "0", 408, "slideMassFrac not within parameter bounds of (0...1.0]. Here: 0\n"},
        {7, 60, "1.01", 408, "slideMassFrac not within parameter bounds of (0...1.0]. Here: 1.01\n"},
        {7, 60, "1", 0, ""},
        {7, 61, "3", 0, ""},
        {7, 61, "3.5", 408,
         "incoming long wave radiation correction factor LWINcorr not within parameter bounds of "
         "(0...3.0]. Here: 3.5\n"},
        {7, 62, "0", 408,
         "outgoing long wave radiation correction factor LWOUTcorr not within parameter bounds of "
         "(0...3.0]. Here: 0\n"},
        {8, 61, "0", 408, "LWINcorr not within parameter bounds"},
        {5, 42, "x", 404, "cannot read additional parameters for snow model methods 5 to 11 from "},
        {5, 42, "", 404, "cannot read additional parameters for snow model methods 5 to 11 from "},
        {5, 42, "ab", 0, ""},
        {7, 1, "15", 17, "the snow method of snow_model must be 1 to 14, not 15"},
        {7, 1, "0", 17, "the snow method of snow_model must be 1 to 14, not 0"},
    };
    for (const Case& c : cases) {
        // Built anew for every row, so that the value under test is the one thing that differs
        // from a valid section.
        auto lines = SnowLines(c.method);
        lines[static_cast<std::size_t>(c.line)] = c.value;
        // Without this the message of an earlier row could satisfy the check of this one.
        console.str("");
        EXPECT_EQ(BuildCode(SnowSection(lines)), c.code) << c.line << " " << c.value;
        if (*c.message) {
            EXPECT_TRUE(Logged(c.message)) << c.message << "\n" << Console();
        }
        // Checked for the accepted rows too, so BuildCode has to release a model that was built
        // successfully. A grid left behind would also be found by the next row.
        EXPECT_EQ(Find("snowstorage_solid"), 0) << "a failed construction left its grids in the pool: " << c.line;
    }
}

TEST_F(SnowModel, MissingValueIsAControlFileError) {
    auto lines = SnowLines(1);
    // Keeps entries 0 to 29, so the first value that cannot be read is entry 30, the snow outflow
    // statistics. The message has to name that item.
    lines.resize(30);
    EXPECT_EQ(BuildCode(SnowSection(lines)), 17);
    EXPECT_TRUE(Logged("Name of the snow outflow statistics for ; snow_model"));
}

// Each row takes away one grid that its method or interval needs and expects code 33 with both the
// grid and the model named in the log. The night temperature is needed at 721 minutes; the next
// test shows that 720 minutes do without it.
TEST_F(SnowModel, RequiredGridsByMethod) {
    struct Case {
        int method;
        int interval;
        const char* missing;
    };
    const Case cases[] = {{2, 60, "wind_speed"},
                          {4, 60, "vapor_pressure"},
                          {5, 60, "cloudiness"},
                          {5, 60, "air_humidity"},
                          {11, 60, "AspectCorrectedGlobalRadiation"},
                          {10, 60, "deposition_index"},
                          {8, 60, "slope_angle"},
                          {12, 60, "slidefraction3"},
                          {1, 721, "temperature_night"},
                          {1, 60, "albedo"},
                          {1, 60, "landuse1"},
                          {1, 60, "zonegrid_soilmodel"}};
    for (const Case& c : cases) {
        AddWeather();
        AddSlideGrids();
        // Renaming hides the grid from the search by name but leaves the order of the pool as it
        // is. A row must name a grid that the set-up or the two calls above add: for an unknown
        // name Find yields 0, and entry 0 would be renamed instead.
        pool[Find(c.missing)].internalName = "renamed";
        console.str("");
        EXPECT_EQ(BuildCode(SnowSection(SnowLines(c.method), 1, c.interval)), 33) << c.missing;
        EXPECT_TRUE(Logged(c.missing)) << c.missing;
        EXPECT_TRUE(Logged("snow_model")) << c.missing;
        // The framework calls SetUp once per test, not per row. Without a new pool the renamed
        // grid would stay hidden and AddWeather would add its grids a second time.
        pool = GridPool();
        SetUp();
    }
}

// Air temperature is looked for under several names, and water input depends on whether
// interception is computed before snow: if so, throughfall0 is preferred and precipitation is the
// fallback; if not, precipitation is taken.
TEST_F(SnowModel, AirTemperatureAndWaterInputTakeTheFirstNamePresent) {
    // 720 minutes: the air temperature serves as night temperature.
    pool[Find("temperature")].internalName = "temperature_14";
    // With "temperature" renamed, the build can succeed only if temperature_14 is accepted as air
    // temperature.
    auto snow = Build(SnowSection(SnowLines(1), 1, 720));

    snow->SetPrecipitationSource(true);
    EXPECT_EQ(snow->WaterInput(), precipitation);  // no "throughfall0"
    Matrix throughfall = AddGrid("throughfall0", 0.0);
    auto before = Build(SnowSection(SnowLines(1)));
    before->SetPrecipitationSource(true);
    EXPECT_TRUE(before->InterceptionBeforeSnow());
    EXPECT_EQ(before->WaterInput(), throughfall);
    auto after = Build(SnowSection(SnowLines(1)));
    // throughfall0 is still in the pool here, so the result shows that the flag decides and not
    // the mere presence of the grid.
    after->SetPrecipitationSource(false);
    EXPECT_EQ(after->WaterInput(), precipitation);

    // With both names gone there is no fallback left, and either value of the flag ends with 33.
    pool[Find("precipitation")].internalName = "renamed";
    pool[Find("throughfall0")].internalName = "renamed";
    auto none = Build(SnowSection(SnowLines(1)));
    EXPECT_EQ(CodeOf([&] { none->SetPrecipitationSource(false); }), 33);
    EXPECT_EQ(CodeOf([&] { none->SetPrecipitationSource(true); }), 33);
}

TEST_F(SnowModel, NoAirTemperatureIsFatal) {
    pool[Find("temperature")].internalName = "renamed";
    EXPECT_EQ(BuildCode(SnowSection(SnowLines(1))), 33);
    EXPECT_TRUE(Logged("corr_temperature, temperature or temperature_14"));
}

// Names registered from entry `first` on, in pool order.
std::vector<std::string> NamesFrom(const GridPool& pool, int first) {
    std::vector<std::string> names;
    // Stops at the first entry without an internal name, so it relies on the pool being filled
    // without gaps. The bound on the capacity keeps a full pool from being read past its end.
    for (int i = first; i < GridPool::kCapacity && pool[i].hasInternalName; ++i) names.push_back(pool[i].internalName);
    return names;
}

TEST_F(SnowModel, GridsAreRegisteredInOrderAndStartCold) {
    // Taken before the build, so that the list compared below holds the grids of the model and not
    // those of the fixture.
    const int first = pool.FirstFreeIndex();
    auto lines = SnowLines(1);
    // Entries 34 and 35 are the file name and the write code of the solid storage; both must
    // arrive in its pool record.
    lines[34] = "solid_out.asc";
    lines[35] = "2";
    auto snow = Build(SnowSection(lines));
    EXPECT_EQ(NamesFrom(pool, first),
              (std::vector<std::string>{"snowstorage_solid", "snowstorage_liquid", "snow_storage_total", "days_snow",
                                        "snow_age", "snow_fraction", "rain_fraction", "snowcover_outflow",
                                        "melt_from_snowcover"}));
    const GridPoolRecord& solid = pool[first];
    EXPECT_EQ(solid.fileName, "solid_out.asc");
    EXPECT_EQ(solid.whenCode, 2);
    for (const char* name : {"snowstorage_solid", "snow_age", "melt_from_snowcover"}) {
        Matrix m = Grid(name);
        // Cells (1,1) and (3,4) belong to no zone and stay nodata; cells inside the zones start at
        // 0, which means no snow.
        EXPECT_EQ(m[1][1], -9999) << name;
        EXPECT_EQ(m[3][4], -9999) << name;
        EXPECT_EQ(m[2][2], 0) << name;
        EXPECT_EQ(m[1][4], 0) << name;
    }
}

TEST_F(SnowModel, StorageGridsAreReadWithTheReadGridFlag) {
    AddWeather();
    auto lines = SnowLines(5);
    // line is the entry that holds the file name, internal the name in the pool, and value the
    // base to which the column number is added.
    const struct {
        int line;
        const char* name;
        const char* internal;
        double value;
    } files[] = {{34, "solid_in.asc", "snowstorage_solid", 12},
                 {36, "liquid_in.asc", "snowstorage_liquid", 1.5},
                 {39, "total_in.asc", "snow_storage_total", 13.5},
                 {21, "days_in.asc", "days_snow", 3},
                 {24, "age_in.asc", "snow_age", 4},
                 {42, "snowtemp_in.asc", "snowtemp", 270},
                 {45, "surftemp_in.asc", "surftemp", 268}};
    for (const auto& f : files) {
        const std::string path = (dir / f.name).string();
        std::ofstream out(path);
        out << "ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 100\nnodata_value -9999\n";
        for (int r = 1; r <= 3; ++r) {
            // The values grow with the column, so a shifted column would show: the solid storage
            // has 12 + 3 = 15 in column 3. Cell (2,2) lies inside the zones and is written as a
            // hole.
            for (int c = 1; c <= 4; ++c) out << (r == 2 && c == 2 ? -9999.0 : f.value + c) << " ";
            out << "\n";
        }
        lines[static_cast<std::size_t>(f.line)] = path;
    }
    // Entry 41 is the flag that makes the model read these grids instead of starting them cold.
    lines[41] = "1";
    auto snow = Build(SnowSection(lines));
    for (const auto& f : files) {
        Matrix m = Grid(f.internal);
        ASSERT_NE(m, nullptr) << f.internal;
        EXPECT_EQ(m[1][3], f.value + 3) << f.internal;
        EXPECT_EQ(m[3][1], f.value + 1) << f.internal;
        // A nodata value inside a zone must not survive reading, since the step would take -9999
        // for an amount of snow or a temperature.
        EXPECT_NE(m[2][2], -9999) << f.internal << ": holes are filled";
        EXPECT_EQ(pool[Find(f.internal)].fileName, (dir / f.name).string());
    }
    // snow_age lies between the two, so the pool order is the same when the grids come from files.
    EXPECT_EQ(Find("snowtemp"), Find("days_snow") + 2);
}

TEST_F(SnowModel, EnergyBalanceWithSlidesRegistersItsGridsInOrder) {
    AddWeather();
    AddSlideGrids();
    const int first = pool.FirstFreeIndex();
    auto snow = Build(SnowSection(SnowLines(7)));
    EXPECT_EQ(NamesFrom(pool, first),
              (std::vector<std::string>{"snowstorage_solid", "snowstorage_liquid", "snow_storage_total", "days_snow",
                                        "snow_age", "snowtemp", "surftemp", "max_deposition", "elev_order_row",
                                        "elev_order_col", "input_mass", "mobile_mass", "deposition", "snow_fraction",
                                        "rain_fraction", "snowcover_outflow", "melt_from_snowcover"}));
    // For a temperature 0 would be a real value, so nodata marks "no snow yet" even inside the
    // zones, where the mass grids start at 0.
    EXPECT_EQ(Grid("snowtemp")[2][2], -9999);  // temperatures start as nodata everywhere
    EXPECT_EQ(Grid("surftemp")[1][2], -9999);
    EXPECT_EQ(Grid("deposition")[2][2], 0);
    EXPECT_EQ(pool[Find("max_deposition")].fileName, "");
    EXPECT_EQ(pool[Find("max_deposition")].whenCode, 0);
}

TEST_F(SnowModel, MaximumDepositionFallsWithSlopeAndIsNeverNegative) {
    AddWeather();
    AddSlideGrids();
    // maxDepositionFactor 100 and maxDepositionSlope 60: 100 * (1 - s / 60).
    slope[1][2] = 0;
    slope[1][3] = 30;
    slope[1][4] = 60;
    slope[2][1] = 75;  // steeper than the limit: 0, not -25
    slope[2][2] = 15;
    slope[2][3] = -9999;  // unknown slope: no deposit
    // The slopes have to be set before this line, because the maximum is computed during
    // construction. A slope of 30 gives 100 * (1 - 30 / 60) = 50, and 75 would give -25, which is
    // raised to 0.
    auto snow = Build(SnowSection(SnowLines(9)));
    Matrix m = Grid("max_deposition");
    EXPECT_DOUBLE_EQ(m[1][2], 100);
    EXPECT_DOUBLE_EQ(m[1][3], 50);
    EXPECT_DOUBLE_EQ(m[1][4], 0);
    EXPECT_DOUBLE_EQ(m[2][1], 0);
    EXPECT_DOUBLE_EQ(m[2][2], 75);
    EXPECT_DOUBLE_EQ(m[2][3], 0);
    EXPECT_EQ(m[1][1], -9999);  // no zone
    EXPECT_EQ(m[3][4], -9999);
}

// A slope or a given maximum that the set-up reads anew (its renewal count
// moves) reaches the maximum deposition at the next step; without a renewal
// the maximum stays as it was made.
TEST_F(SnowModel, MaximumDepositionFollowsARenewedSlopeOrGivenMaximum) {
    for (const bool given : {false, true}) {
        SCOPED_TRACE(given ? "given maximum" : "maximum from the slope");
        // Called by hand so that the second pass starts with a fresh pool and does not find the
        // max_deposition grid of the first as a given one.
        TearDown();
        SetUp();
        AddWeather();
        AddSlideGrids();
        Matrix maximum = given ? AddGrid("max_deposition", 20.0) : nullptr;
        auto snow = Build(SnowSection(SnowLines(9)));
        snow->SetPrecipitationSource(false);
        Matrix m = Grid("max_deposition");
        // maxDepositionFactor 100 and maxDepositionSlope 60: 100 * (1 - s / 60).
        const double before = given ? 20 : 100 * (1 - 10.0 / 60);
        // The slope grid of the fixture is 10 degrees, which gives 100 * (1 - 10 / 60) = 83.33.
        ASSERT_DOUBLE_EQ(m[2][2], before);
        // New values without a renewal are not taken up.
        if (given)
            maximum[2][2] = -5;
        else
            slope[2][2] = 45;
        ASSERT_EQ(CodeOf([&] { snow->RunTimeStep(ModelDate{2005, 1, 1, 24}); }), 0);
        // A given maximum is used in place, so m and maximum are the same matrix and the -5 is
        // seen at once. That it is still -5 after the step shows that no clamping took place; the
        // maximum from the slope keeps its old 83.33.
        EXPECT_DOUBLE_EQ(m[2][2], given ? -5 : before);
        // The count tells the model that the values were read anew. It belongs to the source grid:
        // the given maximum itself or, without one, the slope.
        ++pool[Find(given ? "max_deposition" : "slope_angle")].standard.renewals;
        ASSERT_EQ(CodeOf([&] { snow->RunTimeStep(ModelDate{2005, 1, 2, 24}); }), 0);
        // After the renewal -5 is clamped to 0, and a slope of 45 gives 100 * (1 - 45 / 60) = 25.
        EXPECT_DOUBLE_EQ(m[2][2], given ? 0 : 25);
        // The neighbour was not changed, so recomputing the whole grid must give it the same value
        // again.
        EXPECT_DOUBLE_EQ(m[1][2], given ? 20 : before);
        snow->DeleteModule();
    }
}

// A max_deposition grid that is already in the pool takes precedence over the one made from the
// slope. The clamp works on the given matrix itself, so its owner sees the change, and nodata must
// be left out of it although -9999 is below zero.
TEST_F(SnowModel, MaximumDepositionOfThePoolIsUsedAndClampedAtZero) {
    AddWeather();
    AddSlideGrids();
    Matrix given = AddGrid("max_deposition", 20.0);
    given[2][2] = -5;
    given[1][1] = -9999;
    // Taken after the given grid was added, so a count of 0 below means that the model did not
    // register a second grid of that name.
    const int first = pool.FirstFreeIndex();
    auto snow = Build(SnowSection(SnowLines(6)));
    EXPECT_EQ(given[2][2], 0);
    EXPECT_EQ(given[1][1], -9999);
    EXPECT_EQ(given[1][2], 20);
    const auto names = NamesFrom(pool, first);
    EXPECT_EQ(std::count(names.begin(), names.end(), "max_deposition"), 0);
}

// The order is stored in two grids: the k-th active cell in row-major order holds the row and
// column of the k-th cell to visit. So (1,2), the first active cell, holds (2,3), the highest one.
TEST_F(SnowModel, SlideOrderVisitsTheHighestCellFirstAndLaterCellsFirstOnTies) {
    AddWeather();
    AddSlideGrids();
    // Active cells in row-major order with their elevations:
    // (1,2) 500  (1,3) 700  (1,4) 600
    // (2,1) 700  (2,2) 400  (2,3) 900  (2,4) 400
    // (3,1) 800  (3,2) 500  (3,3) 700
    const double e[4][5] = {{}, {0, 0, 500, 700, 600}, {0, 700, 400, 900, 400}, {0, 800, 500, 700, 0}};
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 4; ++c) elevation[r][c] = e[r][c];
    // If cells without a zone were sorted too, this one would come first and shift all the others.
    elevation[1][1] = 5000;  // outside the zones: never visited
    auto snow = Build(SnowSection(SnowLines(8)));
    // Descending, ties later-first: (2,3) 900, (3,1) 800, (3,3) 700, (2,1) 700,
    // (1,3) 700, (1,4) 600, (3,2) 500, (1,2) 500, (2,4) 400, (2,2) 400.
    const int expected[][2] = {{2, 3}, {3, 1}, {3, 3}, {2, 1}, {1, 3}, {1, 4}, {3, 2}, {1, 2}, {2, 4}, {2, 2}};
    Matrix rows = Grid("elev_order_row");
    Matrix cols = Grid("elev_order_col");
    int k = 0;
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 4; ++c) {
            // Entry 1 of the pool marks the cells without a zone by nodata. They hold no place in
            // the order, so k must not move on.
            if (pool[1].matrix[r][c] == -9999) {
                EXPECT_EQ(rows[r][c], -9999);
                EXPECT_EQ(cols[r][c], -9999);
                continue;
            }
            EXPECT_EQ(rows[r][c], expected[k][0]) << k;
            EXPECT_EQ(cols[r][c], expected[k][1]) << k;
            ++k;
        }
    // Shows that all ten active cells were compared and that none was skipped as nodata.
    EXPECT_EQ(k, 10);
}

TEST_F(SnowModel, ContradictingThresholdsSetT0RToT0) {
    auto lines = SnowLines(1);
    lines[3] = "0";  // T0R
    lines[4] = "1";  // T0
    auto snow = Build(SnowSection(lines));
    EXPECT_EQ(snow->Settings().T0R, 1);
    EXPECT_TRUE(
        Logged("-----------------------------------------------------------------------\n"
               "   T0R (threshold temperature rain/snow) < T0 (threshold temperature snow melt)  \n"
               "   because these thresholds are contradicting each other, T0R was set to T0!"));
    console.str("");
    // Now T0R equals T0 = 1. The correction applies to T0R below T0, so equal thresholds must pass
    // without the message.
    lines[3] = "1";
    auto same = Build(SnowSection(lines));
    EXPECT_FALSE(Logged("T0R was set to T0!"));
}

TEST_F(SnowModel, StatisticsTablesOfTheSnowPartInOrder) {
    AddWeather();
    AddSlideGrids();
    // Method 6 has both the energy balance and the slides, so the temperature and slide tables are
    // present along with the common ones.
    auto lines = SnowLines(6);
    // The file name carries the number of its entry, which lets the loop below check which entry
    // fed which table.
    for (int line : {17, 20, 23, 26, 27, 30, 33, 38, 44, 47, 50, 53, 56})
        lines[static_cast<std::size_t>(line)] = (dir / ("t" + std::to_string(line) + ".dat")).string() + " 2001";
    auto snow = Build(SnowSection(lines));
    const struct {
        int line;
        const char* title;
    } expected[] = {{30, "snow_melt_(effective_outflow_from_snow_cover)___"},
                    {33, "snow_melt_only(effective_outflow_from_snow_cover)___"},
                    {38, "snow_storage_in_mm___"},
                    {23, "snow_days____"},
                    {26, "snow_age____"},
                    {20, "p_snow____"},
                    {17, "p_rain____"},
                    {27, "albedo____"},
                    {44, "snowtemp____"},
                    {47, "surftemp____"},
                    {50, "input_mass____"},
                    {53, "mobile_mass____"},
                    {56, "deposition____"}};
    // Fatal for the test on purpose, since the loop asks for tables 0 to 12. Their order is not
    // that of the section: entry 30 feeds table 0 and entry 17 table 5.
    ASSERT_EQ(snow->StatisticsTables(), 13);
    for (int i = 0; i < 13; ++i) {
        EXPECT_TRUE(snow->Table(i).IsOn());
        EXPECT_EQ(snow->Table(i).FileName(), (dir / ("t" + std::to_string(expected[i].line) + ".dat")).string());
        // rfind with position 0 tests for a prefix; whatever follows in the title is left open.
        EXPECT_EQ(snow->Table(i).Title().rfind(expected[i].title, 0), 0u) << snow->Table(i).Title();
    }
    snow->DeleteModule();
}

TEST_F(SnowModel, StateFileNameIsKeptExceptForStartModesTwoAndFour) {
    const struct {
        int mode;
        const char* kept;
    } cases[] = {{0, "a.ftz"}, {2, ""}, {4, ""}, {1, "a.ftz"}, {3, "a.ftz"}};
    for (const auto& c : cases) {
        // A new model for every mode, so a name kept by one row cannot pass for the result of the
        // next.
        auto snow = Build(Section("snow_model", 0));
        snow->ReadStorageContent("a.ftz", c.mode);
        EXPECT_EQ(snow->StorageFileName(), c.kept) << c.mode;
    }
    auto snow = Build(Section("snow_model", 0));
    snow->ReadStorageContent("", 1);
    EXPECT_EQ(snow->StorageFileName(), "");
}

TEST_F(SnowModel, LinkedFlagIsSetByTheHandOverOnly) {
    auto snow = Build(SnowSection(SnowLines(1)));
    int table = 0;
    // This is the address of an int, not a matrix: the hand-over may store or compare the pointer
    // but must not read through it.
    Matrix target = reinterpret_cast<Matrix>(&table);
    EXPECT_EQ(snow->SetSubbasinGlacierOutflowTarget(target), 1);
}

TEST_F(SnowModel, LakeCouplingWithoutLakeGrid) {
    // The control text has no [lake_model] section. Without a lake grid the coupling is switched
    // off, with a message but no fatal error.
    auto snow = Build(Section("snow_model", 0));
    snow->InitLakeCoupling("[lake_model]");
    EXPECT_EQ(snow->LakeFlag(), 0);
    EXPECT_TRUE(Logged("no LAKE-grid was found in snow_model\nLake modelling is switched off for snow_model.\n"));
    // The message must end with a single line break.
    EXPECT_FALSE(Logged("snow_model.\n\n"));
}

// The coupling is independent of the snow switch: the model is off here, yet it binds the lake
// codes and the very pond matrix that is in the pool.
TEST_F(SnowModel, LakeCouplingBindsLakeAndPondGrids) {
    AddGrid("lake_codes", 1.0);
    Matrix top = AddGrid("ponding_storage_top", 0.0);
    auto snow = Build(Section("snow_model", 0) + "[lake_model]\n1\n1\n0.08\n0.001\n0\n");
    snow->InitLakeCoupling("[lake_model]");
    EXPECT_EQ(snow->LakeFlag(), 1);
    EXPECT_NE(snow->LakeCodes(), nullptr);
    EXPECT_EQ(snow->PondStorage(), top);
}

// A lake grid switches the coupling on, and from then on the pond grid is required. Its absence
// ends with code 28, whereas an absent lake grid merely switches the lakes off.
TEST_F(SnowModel, LakesWithoutPondGridAreFatal) {
    AddGrid("lake_codes", 1.0);
    auto snow = Build(Section("snow_model", 0) + "[lake_model]\n1\n");
    EXPECT_EQ(CodeOf([&] { snow->InitLakeCoupling("[lake_model]"); }), 28);
    EXPECT_TRUE(
        Logged("\n\n=======================================\n!!!! ERROR !!!! \n\n\nLAKE-grid was found, "
               "but no POND-Grid."));
}

}  // namespace
