// Set-up of the soil model: the parameter table, the flow-time zones, the
// conversions made in place and the initial state.
#include <gtest/gtest.h>

#include <cmath>

#include "soil_fixture.h"

using soilfixture::Parameters;

namespace {

// The catchment is a grid of 3 rows and 4 columns, counted from 1, whose corners (1,1) and (3,4)
// are nodata. Unless a test changes the codes, sub-basin 2 has the cells (2,3), (2,4) and (3,3),
// and sub-basin 1 the other seven. Tests change grids and parameters first and then call Build,
// which converts some of the grids in place.
class SoilSetup : public soilfixture::SoilTest {
protected:
    // Sub-basin codes 1..8 over the ten cells of the catchment.
    void EightSubbasins() {
        // The columns have a leading 0 as a spare so that c can be used as it is, while the rows
        // start at 0 and need r - 1. Sub-basin 8 gets three cells, the others one each.
        const int codes[3][5] = {{0, -9999, 1, 2, 3}, {0, 4, 5, 6, 7}, {0, 8, 8, 8, -9999}};
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 4; ++c) soilZones[r][c] = codes[r - 1][c];
    }
};

TEST_F(SoilSetup, UnlistedSubbasinsInheritTheConvertedValuesOfTheCodeBelow) {
    EightSubbasins();
    Parameters first, last;
    first.m = 0.3;
    first.kQD = 0;  // below 0.001 h: one hour
    first.kQI = 0;
    first.alpha = 0.2;
    first.Pgrenz = 4;
    last.m = 0.05;
    last.kQD = 3;
    last.kQI = 2;
    last.alpha = 0.4;
    last.Pgrenz = 8;
    // Only the codes 1 and 8 are listed, and the time step is 30 minutes.
    auto& soil = Build(Control("1 8", {first, last}, 1, 30));
    ASSERT_EQ(soil.SubbasinCount(), 8);
    // Sub-basins 2 to 7 must hold the values of sub-basin 1 after exactly one conversion: m goes
    // from 0.3 to 300, and converting an inherited value again would give 300000.
    for (int i = 1; i <= 7; ++i) {
        const auto& p = soil.Parameters(i);
        EXPECT_DOUBLE_EQ(p.m, 300) << i;
        EXPECT_DOUBLE_EQ(p.kQD, 60) << i;
        // The interflow constant of 0 has also become one hour, so the factor for a step of 30
        // minutes is exp(-0.5), about 0.607.
        EXPECT_DOUBLE_EQ(p.eQI, std::exp(-30.0 / 60.0)) << i;
        EXPECT_DOUBLE_EQ(p.alpha, 0.2 * 30 / 60) << i;
        EXPECT_DOUBLE_EQ(p.Pgrenz, 4 * std::pow(0.5, 0.6)) << i;
    }
    const auto& p8 = soil.Parameters(8);
    EXPECT_DOUBLE_EQ(p8.m, 50);
    EXPECT_DOUBLE_EQ(p8.kQD, 180);
    EXPECT_DOUBLE_EQ(p8.eQI, std::exp(-30.0 / 120.0));
    EXPECT_DOUBLE_EQ(p8.alpha, 0.4 * 30 / 60);
    EXPECT_DOUBLE_EQ(p8.Pgrenz, 8 * std::pow(0.5, 0.6));
    EXPECT_EQ(soil.State(8).code, 8);
}

// A recession constant of 0.001 h is the shortest taken as it is; below it
// the constant is one hour, with a WARNING naming the value. The same bound
// for the direct flow, the interflow and (method 2) the delayed base flow.
TEST_F(SoilSetup, RecessionConstantsBelowAThousandthOfAnHourAreOneHour) {
    const struct {
        double hours;
        double minutes;
        bool warned;
    } cases[] = {{0.001, 0.06, false}, {0.000999, 60, true}, {0.002, 0.12, false}};
    for (const auto& c : cases) {
        // The first case uses the set-up made by the test framework; the later ones start afresh.
        // The third case expects no warning and would fail on a log that still held the one of the
        // second.
        if (&c != &cases[0]) {
            TearDown();
            SetUp();
        }
        Parameters p;
        p.kQD = p.kQI = p.kQBB = c.hours;
        const auto& q = Build(Control("1 2", {p, p}, 2)).Parameters(1);
        EXPECT_NEAR(q.kQD, c.minutes, 1e-12) << c.hours;
        // All three constants were given the same hours, so the expected interflow factor can be
        // worked out from kQD.
        EXPECT_DOUBLE_EQ(q.eQI, std::exp(-60 / q.kQD)) << c.hours;
        EXPECT_NEAR(q.kQBB, c.minutes, 1e-12) << c.hours;
        for (const char* name : {"k_ELS_QD", "k_ELS_QI", "k_ELS_QBB"})
            EXPECT_EQ(Logged(std::string(name) + " of subbasin 1 in [soil_model] (line "), c.warned)
                << name << " " << c.hours << "\n"
                << Console();
        if (c.warned) {
            EXPECT_TRUE(Logged(": 0.000999 is below 0.001 hours; the recession constant is taken as 1 hour"));
        }
    }
}

TEST_F(SoilSetup, FaultsOfTheParameterTable) {
    // A recession parameter m of exactly 0 is refused, not only a negative one.
    Parameters good, zeroM, negativeTkorr;
    zeroM.m = 0;
    negativeTkorr.Tkorr = -0.5;
    struct Case {
        std::string codes;
        std::vector<Parameters> sets;
        std::string from, to;  // a change of the written section
        int code;
        std::string entry;
    };
    // The cases cover codes that the catchment does not have, a code or value that is not a
    // number, parameters out of range, a list starting at 2, which leaves sub-basin 1 with nothing
    // to inherit, and a list that goes back from 5 to 3.
    const std::vector<Case> cases = {
        {"1 9", {good, good}, "", "", 10, "error! there is no code 9 (from "},
        {"0 8", {good, good}, "", "", 10, "error! there is no code 0 (from "},
        {"x 8", {good, good}, "", "", 10, "error reading code[0] for soil_model\npossible error by using the same"},
        {"1 8", {good, zeroM}, "", "", 1, "recession parameter m for subbasin 8 is negative! (0)"},
        {"1 8", {negativeTkorr, good}, "", "", 1, "transmissivity parameter Tkorr for subbasin 1 is negative! (-0.5)"},
        {"1 8", {good, good}, "1e-06 1e-06 ", "1e-06 abc", 10, "error reading Tkorr[8] for soil_model"},
        {"2 8", {good, good}, "", "", 10, "error! the code 2 (from "},
        {"1 5 3 8", {good, good, good, good}, "", "", 10, "error! the code 3 (from "},
    };
    for (const Case& c : cases) {
        if (&c != &cases.front()) {
            TearDown();
            SetUp();
        }
        // Called in every round and after SetUp, so that the codes are in the grids that this
        // round's Build reads.
        EightSubbasins();
        std::string text = Control(c.codes, c.sets);
        // Only the first place that matches is changed. The text must occur in the section:
        // replacing at a position that was not found throws an exception.
        if (!c.from.empty()) text.replace(text.find(c.from), c.from.size(), c.to);
        EXPECT_EQ(BuildCode(text), c.code) << c.codes;
        EXPECT_TRUE(Logged(c.entry)) << c.codes << "\n" << Console();
    }
}

TEST_F(SoilSetup, WithoutFlowTimesEverySubbasinHasOneZone) {
    auto& soil = Build(Control("1 2", {Parameters{}, Parameters{}}));
    EXPECT_EQ(ModelLog(), "Fliesszeitverteilung wird nicht berechnet (kein FZT-Grid eingelesen)\n");
    EXPECT_TRUE(Logged("Warning! There was no flow travel time grid for surface runoff read in\n"));
    for (int i = 1; i <= 2; ++i) {
        // Zone 0 is a spare, so a single zone means a size of 2; that zone holds all the cells
        // (rel is 1).
        ASSERT_EQ(soil.FlowTimeZones(i).size(), 2u);
        EXPECT_EQ(soil.FlowTimeZones(i)[1].rel, 1);
        EXPECT_EQ(soil.State(i).maxzeit, 1);
    }
}

TEST_F(SoilSetup, FlowTimeZonesCountFromTheTop) {
    // Sub-basin 1: the four cells of row 1 and (2,1) with 1, 1, 2 and 3
    // steps of 60 minutes; sub-basin 2: all others.
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 4; ++c)
            if (soilZones[r][c] != -9999) soilZones[r][c] = 2;
    // Cell (1,1) is nodata, so sub-basin 1 has four cells: three in row 1 and (2,1).
    soilZones[1][2] = soilZones[1][3] = soilZones[1][4] = soilZones[2][1] = 1;
    // Times are in seconds and a step is 3600 of them. The 600 seconds of the other cells are less
    // than a step and count as one, which gives sub-basin 2 a single zone.
    Matrix times = AddGrid("flow_times", 600.0);
    times[1][2] = 3600;   // 1 step
    times[1][3] = 10;     // a fraction of a step: 1
    times[1][4] = 3601;   // 2 steps
    times[2][1] = 10800;  // 3 steps
    auto& soil = Build(Control("1 2", {Parameters{}, Parameters{}}));
    EXPECT_EQ(ModelLog(),
              "Fliesszeitverteilung:\nTG\t   1\t(  3\tZonen):\t0.500\t0.250\t0.250\n"
              "TG\t   2\t(  1\tZonen):\t1.000\n");
    const auto& q = soil.FlowTimeZones(1);
    ASSERT_EQ(q.size(), 4u);
    // n is the number of cells that need at least this many steps: all 4 need one, 2 need two and
    // 1 needs three. The shares in the log are those of each step alone: 2, 1 and 1 of 4 cells.
    EXPECT_EQ(q[1].n, 4);
    EXPECT_EQ(q[2].n, 2);
    EXPECT_EQ(q[3].n, 1);
    EXPECT_EQ(q[3].RelCellSum, 1);
    EXPECT_EQ(q[2].zonenwert, 2);
    // the grid holds whole steps now
    EXPECT_EQ(times[1][4], 2);
    EXPECT_EQ(times[2][1], 3);
    EXPECT_EQ(soil.RepairedFlowTimeCells(), 0);
    EXPECT_FALSE(Logged("WARNING"));
}

TEST_F(SoilSetup, NodataNegativeAndZeroFlowTimesReachTheOutletInOneStep) {
    Matrix times = AddGrid("flow_times", 7200.0);  // 2 steps
    times[1][2] = -9999;
    times[2][2] = -30;
    // A time of 0 is raised to one step like the other two but is not counted as repaired, hence 2
    // repaired cells below and not 3.
    times[2][1] = 0;
    times[2][3] = 3600;
    auto& soil = Build(Control("1 2", {Parameters{}, Parameters{}}));
    EXPECT_EQ(times[1][2], 1);
    EXPECT_EQ(times[2][2], 1);
    EXPECT_EQ(times[2][1], 1);
    EXPECT_EQ(soil.RepairedFlowTimeCells(), 2);
    EXPECT_TRUE(
        Logged("2 cells of the flow travel time grid flow_times.asc hold nodata or a negative time; their "
               "direct flow reaches the outlet of the sub-basin in one time step"))
        << Console();
    // sub-basin 1 has 7 cells, 3 of them now at one step
    EXPECT_EQ(ModelLog(),
              "Fliesszeitverteilung:\nTG\t   1\t(  2\tZonen):\t0.429\t0.571\n"
              "TG\t   2\t(  2\tZonen):\t0.333\t0.667\n");
}

TEST_F(SoilSetup, SubbasinWithoutCellsAtTheOutletIsFatal) {
    // Every cell of sub-basin 2 needs two steps: its first zone is empty.
    Matrix times = AddGrid("flow_times", 3600.0);
    // These are all the cells of sub-basin 2. At 7200 seconds they fill its second zone and leave
    // the first empty, while sub-basin 1 keeps its cells at one step.
    times[2][3] = times[2][4] = times[3][3] = 7200;
    EXPECT_EQ(BuildCode(Control("1 2", {Parameters{}, Parameters{}})), 61);
    EXPECT_TRUE(Logged("Error in flow-travel-time grid: the first time zone of subbasin 2 has no cells!"));
}

TEST_F(SoilSetup, ConversionsInPlaceAndTheInitialState) {
    // Relative cell areas that differ, so that weighted and unweighted
    // means of the topographic index differ.
    Matrix areas = AddGrid("RelCellArea", 1.0);
    areas[2][3] = 3.0;  // sub-basin 2: cells (2,3) w 3, (2,4) w 1, (3,3) w 1
    topographic[2][3] = 4;
    topographic[2][4] = 9;
    topographic[3][3] = 9;
    nfk[2][3] = 200;
    Parameters p;
    p.SUZini = 6;
    p.kQI = 1;
    p.SDini = 0.25;
    auto& soil = Build(Control("1 2", {p, p}));

    // 1e-6 metres per second over 60 minutes come to 3.6 mm per step.
    EXPECT_DOUBLE_EQ(conductivity[2][2], 1e-6 * 60 * 60000);  // mm per step
    // The unweighted mean would be 22 / 3 = 7.33, so a mean taken without the areas would show.
    const double lambda2 = (3 * 4 + 9 + 9) / 5.0;             // weighted mean: 6
    EXPECT_DOUBLE_EQ(soil.State(2).lambdaMean, lambda2);
    EXPECT_DOUBLE_EQ(soil.State(1).lambdaMean, 5);
    // The grid of the index is overwritten with its distance from the mean times m in mm: (4 - 6)
    // * 20 = -40. The original index of 4 must therefore be written out in the checks.
    EXPECT_DOUBLE_EQ(topographic[2][3], (4 - lambda2) * 20);
    const double q0 = std::exp(std::log(60 * 60000000.0 * 1e-6) - lambda2);
    EXPECT_DOUBLE_EQ(soil.State(2).Q0, q0);
    // SD̄ = weighted mean of SDini * nFK: (3 * 50 + 25 + 25) / 5
    const double sd2 = (3 * 50.0 + 25 + 25) / 5;
    EXPECT_DOUBLE_EQ(soil.State(2).SDmean, sd2);
    // The mean deficit less the converted index: 40 - (-40) = 80.
    EXPECT_DOUBLE_EQ(Grid("saturation_deficite")[2][3], sd2 - (4 - lambda2) * 20);
    EXPECT_DOUBLE_EQ(Grid("saturation_deficite")[1][1], -9999);
    // Q0 is 3600 * exp(-6), about 8.92, and a mean deficit of twice m leaves exp(-2) of it, about
    // 1.21.
    const double qb2 = q0 * std::exp(-sd2 / 20);
    EXPECT_DOUBLE_EQ(soil.State(2).QB, qb2);
    // the first runoff: QB + the interflow of the initial SIF
    EXPECT_DOUBLE_EQ(soil.GetSubbasinRunoff()[0][2], qb2 + (1 - std::exp(-1.0)) * 6);
    EXPECT_EQ(Grid("interflow_storage")[2][3], 6);
    EXPECT_EQ(Grid("inaktive_soil_moisture")[2][3], 1);
    EXPECT_EQ(Grid("soil_storage_old")[2][3], 0.5);
    EXPECT_EQ(Grid("directflow")[1][1], -9999);
}

TEST_F(SoilSetup, GridsAreRegisteredInOrder) {
    // Taken before Build, which puts its grids into the pool from this place on. The checks go by
    // position, so a grid added in between would shift all those after it.
    const int first = pool.FirstFreeIndex();
    Build(Control("1 2", {Parameters{}, Parameters{}}));
    const char* names[] = {"saturation_deficite",
                           "unsaturated_zone_storage",
                           "interflow_storage",
                           "inaktive_soil_moisture",
                           "inaktive_field_capacity",
                           "saturated_soil_partition",
                           "soil_storage_old",
                           "directflow",
                           "interflow",
                           "peakflow"};
    for (int k = 0; k < 10; ++k) EXPECT_EQ(pool[first + k].internalName, names[k]);
    EXPECT_EQ(pool[first].fileName, "sd.asc");
    EXPECT_EQ(pool[first + 6].fileName, "$$sbold_grid$$");
    EXPECT_EQ(pool[first + 9].whenCode, 3);
}

TEST_F(SoilSetup, RunoffTableOnlyForFlowControlOne) {
    std::string text = Control("1 2", {Parameters{}, Parameters{}});
    // The 15 characters are the section name, the flow control 1 and the two line ends. With 2 in
    // its place there is no runoff table, and GetSubbasinRunoff returns null.
    text.replace(text.find("[soil_model]\n1\n"), 15, "[soil_model]\n2\n");
    auto& soil = Build(text);
    EXPECT_EQ(soil.GetSubbasinRunoff(), nullptr);
    EXPECT_EQ(soil.GetStorageFileName(), "state.txt");
}

TEST_F(SoilSetup, MissingInputGridIsNamed) {
    // Renames the grid registered last, so that the search for it by name finds nothing.
    pool[pool.FirstFreeIndex() - 1].internalName = "not_the_precipitation";
    WriteControl(Control("1 2", {Parameters{}, Parameters{}}));
    int error = 0;
    model = std::make_unique<infiltrationsmodellklasse>(error, *log, "infiltration_model", context);
    // The search is made here and not in the constructor, so the test builds the model itself and
    // catches the code of this call alone.
    EXPECT_EQ(CodeOf([&] { model->SetPrecipitationSource(false); }), 33);
    EXPECT_TRUE(Logged("throughfall0")) << Console();
}

}  // namespace

namespace {

TEST_F(SoilSetup, ModelLogThatCannotBeWrittenEndsTheRun) {
    struct Case {
        bool directory;  // otherwise a link to a full device
        const char* entry;
    };
    // Two ways for the log to fail: a directory of that name cannot be opened for writing, while
    // /dev/full on Linux opens normally and refuses the data written to it. Both must end the run
    // with code 5.
    const Case cases[] = {
        {true, "logdatei laesst sich nicht oeffnen"},
        {false, "error writing the log file modell.log"},
    };
    for (const Case& c : cases) {
        if (&c != &cases[0]) {
            TearDown();
            SetUp();
        }
        // The obstacle must be in place before Build, which is when the model writes its log.
        if (c.directory)
            std::filesystem::create_directory(dir / "modell.log");
        else
            std::filesystem::create_symlink("/dev/full", dir / "modell.log");
        EXPECT_EQ(BuildCode(Control("1 2", {Parameters{}, Parameters{}})), 5) << c.entry;
        EXPECT_TRUE(Logged(c.entry)) << Console();
    }
}

}  // namespace
