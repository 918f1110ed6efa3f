// The glacier and permafrost parts of the snow model's construction.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "glacier_fixture.h"
#include "snow_fixture.h"
#include "zonalstatistic.h"

using snowtest::Block;
using snowtest::IceFirnLines;
using snowtest::SnowLines;
using snowtest::SnowSection;

namespace {

// Marks cells without a sub-basin or a glacier code, in the inputs as well as in the grids the
// model creates.
constexpr double kNodata = -9999;

class SnowGlacier : public snowtest::SnowTest {
protected:
    // The snow section stays at method 1 with its standard lines, so a different result between
    // two cases comes from the [ice_firn] lines or the grids.
    std::string Control(const std::vector<std::string>& iceFirn) {
        return SnowSection(SnowLines(1)) + Block("[ice_firn]", iceFirn);
    }
    // Cells (r, c) of zone 1: (1,2) (1,3) (1,4) (2,1) (2,2) (3,1) (3,2); of
    // zone 2: (2,3) (2,4) (3,3).
    Matrix StaticGlaciers() {
        // Registering "ice_firn" is what turns the glacier part on for the static methods. Without
        // the grid the section is not even read.
        Matrix ice = AddGrid("ice_firn", 0.0);
        ice[1][1] = 1;    // outside the zones
        ice[1][2] = 1;    // ice
        ice[1][3] = 2;    // firn: a whole glacierized cell
        ice[2][1] = 0.5;  // a fraction counts as it is
        ice[2][2] = -3;   // below 0 counts as 0
        ice[3][2] = 1;    // no sub-basin here: not counted
        ice[2][4] = kNodata;
        // Zone 1 has seven cells; this leaves sub-basin 1 with six. The ice of 1 on this cell must
        // then appear neither in the glacier sum nor in the cell count.
        subbasins[3][2] = kNodata;
        return ice;
    }
};

TEST_F(SnowGlacier, StaticGlaciersSumTheirAreaPerSubbasin) {
    StaticGlaciers();
    auto snow = Build(Control(IceFirnLines(1)));
    ASSERT_TRUE(snow->GlacierOn());
    const auto& a = snow->SubbasinGlacierArea();
    // Two sub-basins give three entries because the sub-basin number is the index; entry 0 belongs
    // to none of them.
    ASSERT_EQ(a.glacierizedCells.size(), 3u);
    // Sub-basin 1: 1 + 1 + 0.5 + 0 + 0 + 0 over six cells.
    EXPECT_DOUBLE_EQ(a.glacierizedCells[1], 2.5);
    // The rest of the six cells, 6 - 2.5. Both sums are in cells, not in km².
    EXPECT_DOUBLE_EQ(a.complementCells[1], 3.5);
    EXPECT_EQ(a.hasGlacier[1], 1);
    EXPECT_DOUBLE_EQ(a.glacierizedCells[2], 0);
    // The nodata value in (2,4) counts as no ice, but its cell still belongs to the sub-basin, so
    // the complement is all three cells.
    EXPECT_DOUBLE_EQ(a.complementCells[2], 3);
    EXPECT_EQ(a.hasGlacier[2], 0);
    // One initial outflow for every sub-basin.
    for (int s = 1; s <= 2; ++s) {
        EXPECT_EQ(snow->QiceSlr()[static_cast<std::size_t>(s)], 0.3);
        EXPECT_EQ(snow->QfirnSlr()[static_cast<std::size_t>(s)], 0.2);
        EXPECT_EQ(snow->QsnowSlr()[static_cast<std::size_t>(s)], 0.1);
    }
    const auto& g = snow->GlacierSettings();
    EXPECT_EQ(g.DDFice, 3);
    EXPECT_EQ(g.MF, 0.5);
    EXPECT_EQ(g.ksnow, 5);
    EXPECT_EQ(g.debrisFactor, 1);
    // Radiation coefficients: ice 0.1..0.3, snow 0.2..0.6.
    EXPECT_DOUBLE_EQ(snow->SeasonalIceRadiationFactor(10, 1), 0.2 + 0.1 * std::sin(-70 * 0.017214206));
    // Each factor swings around the middle of its range by half the width: 0.2 and 0.1 for ice,
    // 0.4 and 0.2 for snow. The sine of -70 x 0.0172 is about -0.934, which gives roughly 0.107
    // for ice and 0.213 for snow.
    EXPECT_DOUBLE_EQ(snow->SeasonalSnowRadiationFactor(10, 1), 0.4 + 0.2 * std::sin(-70 * 0.017214206));
    // The melt grids follow the sub-basins.
    Matrix firn = Grid("melt_from_firn");
    ASSERT_NE(firn, nullptr);
    EXPECT_EQ(firn[2][2], 0);
    // This cell lost its sub-basin in StaticGlaciers, so the melt grid has nodata there and not 0.
    EXPECT_EQ(firn[3][2], kNodata);
    EXPECT_NE(Find("melt_from_ice"), 0);
    // The three melt grids take neighbouring pool entries in the order snow cover, firn, ice. A
    // grid registered between them would break these checks.
    EXPECT_EQ(Find("melt_from_ice"), Find("melt_from_firn") + 1);
    EXPECT_EQ(Find("melt_from_firn"), Find("melt_from_snowcover") + 1);
}

TEST_F(SnowGlacier, GlacierTablesAndTheDerivedNameOfTheSnowOnIce) {
    StaticGlaciers();
    // The total melt table gets q.dat. The name for the snow melt on ice is not given anywhere in
    // the section: the model makes it by putting "_qsgl_" before the dot, so q.dat becomes
    // q_qsgl_.dat.
    auto lines = IceFirnLines(2, (dir / "q.dat").string() + " 2001");
    lines[18] = (dir / "firn.dat").string() + " 2001";
    lines[21] = (dir / "ice.dat").string() + " 2001";
    // Method 2 corrects by radiation and ends with code 33 when it finds no radiation grid.
    AddGrid("Ieff_max", 10.0);
    auto snow = Build(Control(lines));
    ASSERT_EQ(snow->StatisticsTables(), 12);
    const struct {
        const char* file;
        const char* title;
    } expected[] = {{"firn.dat", "glacier_melt_from_firn_areas__"},
                    {"ice.dat", "glacier_melt_from_ice_areas__"},
                    {"q_qsgl_.dat", "snow_melt_from_ice_areas__"},
                    {"q.dat", "glacier_melt_total(firn+ice)__"}};
    // The glacier tables are the last four of the twelve, at 8 to 11, in the order of the array
    // above.
    for (int i = 0; i < 4; ++i) {
        const zonalstatistic& t = snow->Table(8 + i);
        EXPECT_TRUE(t.IsOn()) << i;
        EXPECT_EQ(t.FileName(), (dir / expected[i].file).string());
        // rfind from position 0 can match at the start only, so this tests the beginning of the
        // title and leaves its ending open.
        EXPECT_EQ(t.Title().rfind(expected[i].title, 0), 0u) << t.Title();
    }
    snow->DeleteModule();
}

TEST_F(SnowGlacier, SectionFaults) {
    struct Case {
        const char* name;
        int method;
        int line;
        const char* value;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"glacier method 3", 3, 0, "", 80,
         "-----------Fatal Error:----------\nMethod for glacier melt must be 1(resp 11 for dynamic model; t-index)\n "
         "or 2 (resp. 12 for dynamic model; t-index with correction by radiation) or 13 (dynamic glaciers with "
         "T-Index for ice and firn and the melt method used for snow as in the snow model)"},
        {"qglac name without a dot", 1, 22, "qglac 2001", 103, "has no '.'"},
        {"missing initial outflow", 1, 14, "x", 17, "initial Qfirn_els "},
        {"method 2 without radiation", 2, 0, "", 33, "global_radiation or Ieff_max"},
    };
    for (const Case& c : cases) {
        StaticGlaciers();
        auto lines = IceFirnLines(c.method);
        if (c.line) lines[static_cast<std::size_t>(c.line)] = c.value;
        // Emptied for each case, so that a message from the case before cannot satisfy the check.
        console.str("");
        EXPECT_EQ(BuildCode(Control(lines)), c.code) << c.name;
        EXPECT_TRUE(Logged(c.message)) << c.name << "\n" << Console();
        // A construction that ends with an error must not leave a snow storage grid in the pool.
        EXPECT_EQ(Find("snowstorage_solid"), 0) << c.name;
        // StaticGlaciers registers "ice_firn" and changes the sub-basins, so each case starts from
        // an empty pool. SetUp has to follow, as it registers the inputs anew and renews the
        // fixture's pointers to them.
        pool = GridPool();
        SetUp();
    }
}

TEST_F(SnowGlacier, SectionIsReadOnlyWithAGlacierGrid) {
    // The text below the header would be an invalid method, so a construction that succeeds shows
    // that the section was skipped.
    auto snow = Build(SnowSection(SnowLines(1)) + "[ice_firn]\nnot a method\n");
    EXPECT_FALSE(snow->GlacierOn());
    EXPECT_EQ(Find("melt_from_firn"), 0);
    // A static method needs "ice_firn" even when the dynamic grid is there.
    AddGrid("GlacierizedCells", 1.0);
    // Now the section is read because of the dynamic grid, but method 1 looks for "ice_firn" and
    // ends with the code for an absent grid.
    EXPECT_EQ(BuildCode(Control(IceFirnLines(1))), 33);
    EXPECT_TRUE(Logged("ice_firn"));
}

TEST_F(SnowGlacier, DynamicSectionFaults) {
    Matrix cells = AddGrid("GlacierizedCells", 0.0);
    Matrix codes = AddGrid("GlacierCodes", kNodata);
    // One glacierized cell with a code is enough to pass the grid checks, so the cases below fail
    // on their section line alone.
    cells[2][2] = 0.6;
    codes[2][2] = 4;
    struct Case {
        const char* name;
        int line;
        const char* value;
        int code;
        const char* message;
    };
    const char* const firn =
        "------------- Fatal Error: -------------\nCould not read the three parameters firn_levels (int),\n"
        "firn_base (double), and deltafirnper100m (double)  \nfor dynamic glacier modelling ";
    // The limits follow from the volume-area scaling: the area comes from (V / VAscaling) to the
    // power 1 / VAexponent, so the factor must be above 0 and the exponent must not be 0. The
    // levels start at 1, while the band 0 weight and the recession values are refused below 0.
    const Case cases[] = {
        {"complete section", 0, "", 0, ""},
        {"firn values with a word", 25, "10 2000 x", 80, firn},
        // A short line does not borrow the next line's numbers.
        {"two firn values", 25, "10 2000", 80, firn},
        {"firn values on two lines", 25, "10\n2000 0.5", 80, firn},
        {"firn values with a comment", 25, "3 2000 0.5 # levels, base, per metre", 0, ""},
        {"one date value", 26, "9", 80, "Could not read the two parameters GMBEvalDay"},
        {"three scaling values", 27, "0.03 1.36 10", 80, "Could not read the four parameters VAscaling"},
        {"no firn level", 25, "0 2000 0.5", 80, "firn_levels must be at least 1. Here: 0"},
        {"negative firn levels", 25, "-2 2000 0.5", 80, "firn_levels must be at least 1. Here: -2"},
        {"date with a word", 26, "9 x", 80,
         "Could not read the two parameters GMBEvalDay (int 1...31)\nand GMBEvalMonth (int 1..12) for dynamic "
         "glacier modelling "},
        {"scaling values with a word", 27, "0.03 1.36 10 x", 80,
         "Could not read the four parameters VAscaling, VAexponent, numElevBands and extraWeightFactorBand0\n"
         "for Volume-Area-Relation in dynamic glacier modelling "},
        {"scaling factor 0", 27, "0 1.36 10 2", 80, "VAscaling of [ice_firn] must be above 0. Here: 0"},
        {"negative scaling factor", 27, "-0.5 1.36 10 2", 80, "VAscaling of [ice_firn] must be above 0. Here: -0.5"},
        {"exponent 0", 27, "0.03 0 10 2", 80, "VAexponent of [ice_firn] must not be 0. Here: 0"},
        {"negative band 0 weight", 27, "0.03 1.36 10 -1", 80,
         "extraWeightFactorBand0 of [ice_firn] must not be negative. Here: -1"},
        {"negative ice recession", 10, "-1", 80, "kice_els of [ice_firn] must not be negative. Here: -1"},
        {"negative firn recession", 11, "-2", 80, "kfirn_els of [ice_firn] must not be negative. Here: -2"},
        {"negative snow recession", 12, "-0.5", 80, "ksnow_els of [ice_firn] must not be negative. Here: -0.5"},
        {"missing debris factor", 37, "none", 17, "global debris scaling factor"},
    };
    for (const Case& c : cases) {
        // Fresh lines for every case keep it to one fault. The pool is not reset here, since the
        // input grids stay unchanged and BuildCode removes a model that was built.
        auto lines = IceFirnLines(11);
        if (c.line) lines[static_cast<std::size_t>(c.line)] = c.value;
        console.str("");
        EXPECT_EQ(BuildCode(Control(lines)), c.code) << c.name << "\n" << Console();
        EXPECT_TRUE(Logged(c.message)) << c.name << "\n" << Console();
    }
}

TEST_F(SnowGlacier, DynamicGlacierGridsAreChecked) {
    Matrix cells = AddGrid("GlacierizedCells", 0.0);
    Matrix codes = AddGrid("GlacierCodes", kNodata);
    EXPECT_EQ(BuildCode(Control(IceFirnLines(12))), 80);
    EXPECT_TRUE(Logged("There are no glacierized cells in GlacierizedCells-grid (all nodata or equal to 0)!"));

    // Both cells lack a code. The message names (2,3), the first one in row order.
    cells[2][3] = 0.5;
    cells[3][1] = 0.5;
    console.str("");
    EXPECT_EQ(BuildCode(Control(IceFirnLines(12))), 80);
    EXPECT_TRUE(
        Logged("There is a cell in the GlacierizedCells-grid having no valid value in \nGlacierCodes (must be "
               "an integer ID for each separate glacier) at row 2 and col 3"));

    // A code of 0 passes the check of the single cell but names no glacier, so the construction
    // still ends, now with the message about the whole grid.
    codes[2][3] = codes[3][1] = 0;
    console.str("");
    EXPECT_EQ(BuildCode(Control(IceFirnLines(13))), 80);
    EXPECT_TRUE(
        Logged("----------- Fatal Error: ----------\nThe GlacierCodes grid (GlacierCodes.asc)contains nodata "
               "values only. \nDynamic glacier modelling will not be possible without \ndistinct glacier "
               "codes for each glacier"));
}

// --- permafrost ------------------------------------------------------------------

class SnowPermafrost : public snowtest::SnowTest {
protected:
    void SetUp() override {
        SnowTest::SetUp();
        // The first two grids turn the permafrost part on; "root_depth1" is then required as well.
        AddGrid("ThawCoeffPermaFrost", 0.01);
        AddGrid("PermafrostThawDepth", 0.0);
        AddGrid("root_depth1", 0.5);
    }
    // The lines are the method, the minimum snow age for refreezing, the largest snow water
    // equivalent that counts as snow-free, the statistics file and the reduced conductivity.
    std::string Control(const std::string& method = "1", const std::string& statisticsLine = "thaw.dat 0") {
        return SnowSection(SnowLines(1)) + "[permafrost]\n" + method + "\n30\n5\n" + statisticsLine + "\n1e-7\n";
    }
};

TEST_F(SnowPermafrost, SectionIsReadAndTheDayCountsAreCreated) {
    const int first = pool.FirstFreeIndex();
    auto snow = Build(Control("1", (dir / "thaw.dat").string() + " 2001"));
    ASSERT_TRUE(snow->PermafrostOn());
    EXPECT_EQ(snow->PermafrostSettings().minSnowAgeRefreeze, 30);
    EXPECT_EQ(snow->PermafrostSettings().maxSWESnowFree, 5);
    EXPECT_EQ(snow->PermafrostSettings().reducedKsat, 1e-7);
    // The snow model registers nine grids of its own before the two day counts, so a new grid in
    // the model moves these offsets.
    EXPECT_EQ(Find("SnowFreeDaysGrid"), first + 9);
    EXPECT_EQ(Find("SnowCoverDaysGrid"), first + 10);
    EXPECT_EQ(Grid("SnowCoverDaysGrid")[2][2], 0);
    EXPECT_EQ(Grid("SnowCoverDaysGrid")[1][1], kNodata);
    // The thaw depth table is added last, so it is found from the end whatever the number of
    // tables before it.
    const zonalstatistic& t = snow->Table(snow->StatisticsTables() - 1);
    EXPECT_TRUE(t.IsOn());
    EXPECT_EQ(t.Title().rfind("thaw_depth_in_m_", 0), 0u);
    snow->DeleteModule();
}

TEST_F(SnowPermafrost, GivenDayCountsAreUsedAndNotRegisteredAgain) {
    AddGrid("SnowFreeDaysGrid", 3.0);
    AddGrid("SnowCoverDaysGrid", 4.0);
    // Taken after both day counts were added. Find returns the last entry of a name, so an index
    // below this one shows that the model added no second grid.
    const int first = pool.FirstFreeIndex();
    auto snow = Build(Control());
    EXPECT_LT(Find("SnowFreeDaysGrid"), first);
    EXPECT_LT(Find("SnowCoverDaysGrid"), first);
}

TEST_F(SnowPermafrost, FaultsAndAbsentGrids) {
    EXPECT_EQ(BuildCode(Control("2")), 80);
    EXPECT_TRUE(Logged("method for permafrost melt must be 1 (alpha*sqrt(time))"));
    // Renaming hides the grid from a search by name while its entry stays in the pool.
    pool[Find("root_depth1")].internalName = "renamed";
    EXPECT_EQ(BuildCode(Control()), 33);
    // Without both permafrost grids the section is not read.
    pool[Find("PermafrostThawDepth")].internalName = "renamed";
    // Only the thaw depth is hidden, the coefficient grid is still there: one absent grid is
    // enough to leave the section unread, and "broken" does no harm.
    auto snow = Build(SnowSection(SnowLines(1)) + "[permafrost]\nbroken\n");
    EXPECT_FALSE(snow->PermafrostOn());
    EXPECT_EQ(Find("SnowFreeDaysGrid"), 0);
}

}  // namespace
