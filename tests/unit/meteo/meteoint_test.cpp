// An interpolator as the driver builds it: its control block, its grids in
// the pool and the cell values of inverse distance weighting.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "meteoint.h"
#include "submodel_fixture.h"

namespace {

// The 3 x 4 grid of the fixture has cells of 100 m with the lower-left
// corner at (0, 0): cell (r, c) has its lower-left corner at
// ((c - 1) * 100, (3 - r) * 100).
class Interpolator : public fixture::SubmodelTest {
protected:
    void SetUp() override {
        SubmodelTest::SetUp();
        AddGrid("[elevation_model]", 500.0);
        relCellArea = AddGrid("RelCellArea", 1.0);
        coordX = AddGrid("CoordX", 0.0);
        coordY = AddGrid("CoordY", 0.0);
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kColumns; ++c) {
                coordX[r][c] = (c - 1) * 100.0;
                coordY[r][c] = (kRows - r) * 100.0;
            }
        stations = (dir / "stations.dat").string();
        // A at (0, 0), B at (300, 200).
        WriteStations("2005 1 1 0 10 20\n2005 1 1 1 30 -99999\n");
    }

    void WriteStations(const std::string& records) {
        std::ofstream(stations, std::ios::binary) << "t\nH - - - 100 200\nX - - - 0 300\nY - - - 0 200\nnames\n"
                                                  << records;
    }

    // The control block of "temperature" with its lines in order.
    struct Block {
        std::string method = "1";
        std::string stationLine;  // empty: the station file
        std::string methodLine = "none";
        std::string scaling = "1";
        std::string bound = "9999";
        std::string weight = "2";
        std::string fraction = "0";
        std::string distance = "10000";
        std::string slope = "0";
        std::string ratio = "1";
        std::string limits = "-1000\n-1000\n1000\n1000";
        std::string scenarios = "0";
        std::string statistics = "stat.txt 0";
    };
    std::string Text(const Block& b) const {
        return "[temperature]\n" + b.method + "\n" + (b.stationLine.empty() ? stations : b.stationLine) + "\n" +
               b.methodLine + "\nout.asc\n0\n" + b.scaling + "\n" + b.statistics + "\n" + b.bound + "\n" + b.weight +
               "\n" + b.fraction + "\n" + b.distance + "\n" + b.slope + "\n" + b.ratio + "\n" + b.limits + "\n" +
               b.scenarios + "\n\n[next]\n";
    }

    std::unique_ptr<meteointerpol> Build(const Block& b, int& error) {
        WriteControl(Text(b));
        return std::make_unique<meteointerpol>(error, *log, context, "temperature", 1, pool.FirstFreeIndex());
    }
    int CodeOfBuilding(const Block& b) {
        WriteControl(Text(b));
        int error = 0;
        const int code = CodeOf([&] { meteointerpol(error, *log, context, "temperature", 1, pool.FirstFreeIndex()); });
        EXPECT_EQ(error, code);
        return code;
    }

    Matrix relCellArea = nullptr;
    Matrix coordX = nullptr;
    Matrix coordY = nullptr;
    std::string stations;
};

TEST_F(Interpolator, ControlBlockFaults) {
    struct Case {
        std::string what;
        Block block;
        int code;
        std::string entry;
    };
    auto with = [](auto change) {
        Block b;
        change(b);
        return b;
    };
    const std::vector<Case> cases = {
        {"regression file line empty", with([](Block& b) { b.methodLine = ""; }), 17,
         "error in control file, name of the regression file in ; temperaturenot found!"},
        {"method 9 with four mapping values", with([](Block& b) {
             b.method = "9";
             b.methodLine = "1 2 3 4";
         }),
         49, "error reading the required 5 GIF-Mapping parameters"},
        {"method 9 with five", with([](Block& b) {
             b.method = "9";
             b.methodLine = "1 2 3 4 5";
         }),
         0, "looking for starting date 1.1.2005 for temperature in "},
        {"method 10 with four values", with([](Block& b) {
             b.method = "10";
             b.methodLine = "1 2 3 4";
         }),
         49, "error reading the required 5 or 6 regression parameters"},
        {"method 12 with two values", with([](Block& b) {
             b.method = "12";
             b.methodLine = "-0.0065 800";
         }),
         49, "error reading the required parameter \"lapse rate\""},
        {"method 6 reads both files", with([&](Block& b) {
             b.method = "6";
             b.stationLine = stations + "\n" + stations;
         }),
         0, "choosing look-up-stations..."},
        {"method 0", with([](Block& b) { b.method = "0"; }), 53,
         "interpolation method has to range from 1..12 (here: 0)\n"},
        {"ratio above 1", with([](Block& b) { b.ratio = "1.2"; }), 54,
         "ratio of anisotropy has to range from +1 to >0 liegen"},
        {"ratio 0", with([](Block& b) { b.ratio = "0"; }), 54, "ratio of anisotropy has to range from +1 to >0 liegen"},
        {"slope of 95 degrees", with([](Block& b) { b.slope = "95"; }), 54,
         "anisotropy slope has to range from -90 to +90 degree \n"},
        {"scenario grid of a month missing", with([](Block& b) { b.scenarios = "1\n5\njan.asc\nfeb.asc"; }), 17,
         "scenario grid for month 3 in temperature not found!"},
        {"scenario row unreadable", with([](Block& b) { b.scenarios = "1\n0\n1\n0 0 1 2 3 x"; }), 48,
         "error! scenario-data row 1, column 6 in temperature: read error!"},
        // Values turned into an integer must fit it.
        {"nodata bound 1e308", with([](Block& b) { b.bound = "1e308"; }), 17,
         "nodata value in [temperature] (line 8 of the section): 1e+308 is out of range; it must be above 0 and at "
         "most 2147483647"},
        {"nodata bound -5", with([](Block& b) { b.bound = "-5"; }), 17,
         "nodata value in [temperature] (line 8 of the section): -5 is out of range"},
        {"idw weight 1e300", with([](Block& b) { b.weight = "1e300"; }), 17,
         "idw-weight in [temperature] (line 9 of the section): 1e+300 is out of range"},
        {"idw weight at the largest", with([](Block& b) { b.weight = "2147483"; }), 0, "looking for starting date"},
        {"GIF mapping not finite", with([](Block& b) {
             b.method = "9";
             b.methodLine = "1 nan 3 4 5";
         }),
         49, "the GIF-Mapping parameters f1, x1, f2 and x2 for interpolation of temperature must be finite numbers"},
        // Values are positional but blank lines are skipped: the lines shift.
        {"a limit missing", with([](Block& b) { b.limits = "-1000\n\n"; }), 17,
         "upper limit of results in ; temperaturenot found!"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodeOfBuilding(c.block), c.code) << c.what << "\n" << Console();
        EXPECT_TRUE(Logged(c.entry)) << c.what << "\n" << Console();
    }
}

TEST_F(Interpolator, ControlBlockValuesThatNoRunCanUseEndIt) {
    struct Case {
        std::string what;
        std::string method, methodLine, fraction, limits;
        int code;
        std::string entry;
    };
    const std::vector<Case> cases = {
        {"limits out of order", "1", "none", "0", "10\n10\n5\n5", 17,
         "error in control file, upper limit of results in [temperature] (line 16 of the section): 5 is out of range; "
         "it must be at least the lower limit of line 14\n"},
        {"IDW fraction of method 3 above 1", "3", "none", "1.5", "-1000\n-1000\n1000\n1000", 17,
         "error in control file, fraction of idw on weighted interpolation (method 3) in [temperature] (line 10 of the "
         "section): 1.5 is out of range; it must be from 0 to 1\n"},
        {"regression parameters not finite", "10", "0 1000 inf 2 500", "0", "-1000\n-1000\n1000\n1000", 49,
         "the regression parameters of line 3 for interpolation of temperature must be finite numbers\n"},
        {"lapse rate not finite", "12", "nan", "0", "-1000\n-1000\n1000\n1000", 49,
         "the lapse rate, the inversion height and the upper lapse rate of line 3 for interpolation of temperature "
         "must be finite numbers\n"},
    };
    for (const Case& c : cases) {
        console.str("");
        Block b;
        b.method = c.method;
        b.methodLine = c.methodLine;
        b.fraction = c.fraction;
        b.limits = c.limits;
        EXPECT_EQ(CodeOfBuilding(b), c.code) << c.what << "\n" << Console();
        EXPECT_TRUE(Logged(c.entry)) << c.what << "\n" << Console();
    }
    // Equal limits and an unused IDW fraction of method 1 are a block.
    Block b;
    b.fraction = "7";
    b.limits = "0\n0\n0\n0";
    EXPECT_EQ(CodeOfBuilding(b), 0) << Console();
}

// A maximum distance of 0 or less leaves inverse distance weighting without
// any station: refused where the weighting is the method itself (1); the
// methods that use it beside a regression (3, 11) or as a fallback (5 to 8)
// run.
TEST_F(Interpolator, MaximumDistanceNotAbove0IsRefusedOnlyForTheWeightingItself) {
    std::ofstream(dir / "regress.txt", std::ios::binary)
        << "jr mo\n2005 1 1 0 10 -0.006 500 12 -0.01 1500 2 -0.0035 -99999 0 0\n";
    const std::string regression = (dir / "regress.txt").string();
    struct Case {
        const char* method;
        std::string methodLine;
        const char* distance;
        int code;
    };
    const std::vector<Case> cases = {
        {"1", "none", "0", 17},        {"1", "none", "-1", 17},
        {"1", "none", "1e-9", 0},      {"3", regression, "0", 0},
        {"3", regression, "-5000", 0}, {"5", "none", "0", 0},
        {"7", "none", "-1", 0},        {"11", "1000 1500 100 0 100", "0", 0},
    };
    for (const Case& c : cases) {
        console.str("");
        Block b;
        b.method = c.method;
        b.methodLine = c.methodLine;
        b.distance = c.distance;
        EXPECT_EQ(CodeOfBuilding(b), c.code) << "method " << c.method << ", " << c.distance << "\n" << Console();
        if (c.code != 0) {
            EXPECT_TRUE(Logged(std::string("error in control file, maximum distance in [temperature] (line 11 of the "
                                           "section): ") +
                               c.distance + " is out of range; it must be above 0 (map units)\n"))
                << Console();
        }
    }
}

// Lines 4 to 18 stand in one order for every method: line 10, the IDW
// fraction, is read even where the method does not use it.
TEST_F(Interpolator, EveryMethodReadsTheLinesAfterTheMethodLineInOneOrder) {
    std::ofstream(dir / "regress.txt", std::ios::binary)
        << "jr mo\n2005 1 1 0 10 -0.006 500 12 -0.01 1500 2 -0.0035 -99999 0 0\n";
    struct Case {
        const char* method;
        std::string methodLine;
        bool stationMethod;  // uses the slope, in radians
    };
    const std::vector<Case> cases = {
        {"1", "none", true},       {"2", (dir / "regress.txt").string(), false}, {"4", "none", true},
        {"9", "1 2 3 4 5", false}, {"10", "1000 1500 100 0 100", true},          {"12", "-0.0065", true},
    };
    for (const Case& c : cases) {
        Block b;
        b.method = c.method;
        b.methodLine = c.methodLine;
        b.fraction = "0.25";
        b.distance = "4321";
        b.slope = "30";
        b.ratio = "0.5";
        b.limits = "-5\n-6\n50\n60";
        b.scenarios = "7";  // any value but 1: no scenario lines follow
        int error = -1;
        auto interpolator = Build(b, error);
        ASSERT_EQ(error, 0) << "method " << c.method << "\n" << Console();
        EXPECT_EQ(interpolator->InterpolationMethod(), std::stoi(c.method));
        EXPECT_EQ(interpolator->IdwFraction(), 0.25) << c.method;
        EXPECT_EQ(interpolator->MaximumDistance(), 4321) << c.method;
        if (c.stationMethod) {
            EXPECT_DOUBLE_EQ(interpolator->AnisotropySlope(), 30 * 0.017453292519944444) << c.method;
        }
        EXPECT_EQ(interpolator->AnisotropyRatio(), 0.5) << c.method;
        EXPECT_EQ(interpolator->ResultLimits(), (std::array<double, 4>{-5, -6, 50, 60})) << c.method;
        interpolator->DeleteModule();
    }
}

TEST_F(Interpolator, GridsItNeedsMustBeInThePool) {
    pool[3].internalName = "relative area";  // "RelCellArea" gone
    EXPECT_EQ(CodeOfBuilding(Block{}), 74);
    EXPECT_TRUE(
        Logged("Korva-QTZ no longer works without a RelCellArea-Grid.\nIf this message appears, then "
               "something is wrong with the code,\nso please contact the author.\n"
               "-----------------------------------------------------------\n\n"));
    pool[3].internalName = "RelCellArea";
    pool[5].internalName = "coordinates y";
    EXPECT_EQ(CodeOfBuilding(Block{}), 33);
    EXPECT_TRUE(Logged("CoordY not found in memory,\nThese data are needed within temperature"));
}

TEST_F(Interpolator, ResultGridIsRegisteredUnderTheVariableName) {
    Block b;
    b.statistics = (dir / "stat.txt").string() + " 2001";
    int error = -1;
    auto interpolator = Build(b, error);
    EXPECT_EQ(error, 0);
    const int index = interpolator->ResultIndex();
    EXPECT_EQ(pool[index].internalName, "temperature");
    EXPECT_EQ(pool[index].fileName, "out.asc");
    EXPECT_EQ(pool[index].matrix, interpolator->ResultGrid());
    EXPECT_EQ(interpolator->ResultGrid()[2][2], -9999);
    // The data date is the start record's; the statistics title names the settings.
    EXPECT_EQ(interpolator->DataDate().year, 2005);
    EXPECT_EQ(interpolator->DataDate().hour, 0);
    EXPECT_EQ(interpolator->StatisticsTitle(),
              "temperature interpolated with idw from " + stations +
                  ", zones from [zone_grid].asc, weighting =  2.0,  maxentf =    10000, control file " +
                  context.controlFileName + ", additional columns: 0");
    // The table is entered in the run's list under its title.
    ASSERT_FALSE(statistics[0].IsFree());
    EXPECT_EQ(*statistics[0].title, interpolator->StatisticsTitle() + "_submodel:temperature");
    interpolator->DeleteModule();
    EXPECT_FALSE(pool[index].hasInternalName);
    EXPECT_TRUE(statistics[0].IsFree());
    EXPECT_TRUE(Logged("deleting interpolator for temperature\n"));
}

TEST_F(Interpolator, ScenarioSettingsAreReadAsTheMethodSays) {
    // Scenario method 3 turns percentages into factors; rows may span lines.
    Block b;
    b.scenarios = "1\n3\n2\n0 0 20 10 0 0 0 0\n0 0 0 0 0 0\n500 500 -50 0 0 0 0 0 0 0 0 0 0 0 # rest\n";
    int error = -1;
    auto interpolator = Build(b, error);
    ASSERT_EQ(error, 0) << Console();
    interpolator->Interpolate(ModelDate{2005, 1, 1, 0});
    // January 1st: v(January) x (31 - 16 + 1)/31 + v(December) x (16 - 1)/31,
    // from the nearest row.
    EXPECT_DOUBLE_EQ(interpolator->ScenarioValue(0, 0, 1, 1), 1.2 * 16 / 31 + 1.0 * 15 / 31);
    EXPECT_DOUBLE_EQ(interpolator->ScenarioValue(500, 400, 1, 1), 0.5 * 16 / 31 + 1.0 * 15 / 31);
}

TEST_F(Interpolator, ScenarioRowsMoveLinearlyBetweenTheMonths) {
    // Monthly values v(k) = k^2. Up to the 15th the row leans towards the
    // month before, from the 16th on towards the month after, reaching the
    // neighbour's value at the turn of the month. February has 28 days.
    const struct {
        int month, day;
        double expected;
    } cases[] = {{3, 15, 9.0 * 27 / 28 + 4.0 * 1 / 28},     {3, 16, 16.0 * 1 / 31 + 9.0 * 30 / 31},
                 {3, 1, 9.0 * 13 / 28 + 4.0 * 15 / 28},     {3, 17, 16.0 * 2 / 31 + 9.0 * 29 / 31},
                 {3, 31, 16.0 * 16 / 31 + 9.0 * 15 / 31},   {1, 15, 1.0 * 30 / 31 + 144.0 * 1 / 31},
                 {12, 31, 1.0 * 16 / 31 + 144.0 * 15 / 31}, {2, 28, 9.0 * 13 / 28 + 4.0 * 15 / 28}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.day) + "." + std::to_string(c.month));
        const ModelDate date{2005, c.month, c.day, 0};
        WriteStations("2005 " + std::to_string(c.month) + " " + std::to_string(c.day) + " 0 10 20\n");
        context.start = date;
        Block b;
        b.scenarios = "1\n1\n1\n0 0 1 4 9 16 25 36 49 64 81 100 121 144\n";
        int error = -1;
        auto interpolator = Build(b, error);
        ASSERT_EQ(error, 0) << Console();
        interpolator->Interpolate(date);
        EXPECT_NEAR(interpolator->ScenarioValue(0, 0, 1, 1), c.expected, 1e-12);
        interpolator->DeleteModule();
    }
}

TEST_F(Interpolator, CellsOfTheRegionGetTheWeightedMeanAndTheRestNodata) {
    int error = -1;
    auto interpolator = Build(Block{}, error);
    ASSERT_EQ(error, 0) << Console();
    interpolator->Interpolate(ModelDate{2005, 1, 1, 0});
    const Matrix grid = interpolator->ResultGrid();
    // Cell (3, 1) holds A's corner (0, 0): A counts as 1 away, B at
    // 300^2 + 200^2 = 130000: (10 + 20/130000) / (1 + 1/130000).
    EXPECT_DOUBLE_EQ(grid[3][1], (10 + 20 / 130000.0) / (1 + 1 / 130000.0));
    // Cell (1, 2) at (100, 200): 1/50000 and 1/40000.
    EXPECT_DOUBLE_EQ(grid[1][2], (10 / 50000.0 + 20 / 40000.0) / (1 / 50000.0 + 1 / 40000.0));
    EXPECT_EQ(grid[1][1], -9999);  // outside the zones
    EXPECT_EQ(grid[3][4], -9999);
    // The point operation agrees with the cell at its corner.
    std::vector<double> work(3);
    EXPECT_DOUBLE_EQ(interpolator->InterpolateAtPoint(100, 200, 500, work.data()), grid[1][2]);
    EXPECT_DOUBLE_EQ(work[1] / work[2], 40000.0 / 50000.0);
}

TEST_F(Interpolator, MaximumDistanceHoldsForTheFarCellsOfEveryStep) {
    // Two stations 200 m west of the grid, 450 m of reach: in row 2 (y =
    // 100) the cell at x = 200 has both at 412 m, the one at x = 300 both at
    // 509 m, while the row's first cell has them within reach.
    std::ofstream(stations, std::ios::binary) << "t\nH - - - 100 200\nX - - - -200 -200\nY - - - 0 200\nnames\n"
                                              << "2005 1 1 0 10 20\n2005 1 1 1 30 50\n";
    Block b;
    b.distance = "450";
    int error = -1;
    auto interpolator = Build(b, error);
    ASSERT_EQ(error, 0) << Console();
    const Matrix grid = interpolator->ResultGrid();
    for (const auto& [hour, a, bValue] : {std::tuple{0, 10.0, 20.0}, std::tuple{1, 30.0, 50.0}}) {
        SCOPED_TRACE(hour);
        if (hour > 0) interpolator->ReadNextDataSet();
        interpolator->Interpolate(ModelDate{2005, 1, 1, hour});
        EXPECT_DOUBLE_EQ(grid[2][3], (a + bValue) / 2);
        EXPECT_LT(grid[2][4], -999.0);  // no station within reach
        // Cell (2, 1) at (0, 100): both at sqrt(200^2 + 100^2).
        EXPECT_DOUBLE_EQ(grid[2][1], (a + bValue) / 2);
    }
}

TEST_F(Interpolator, ScaledValuesBeyondTheLimitsAreReplacedAndOtherRegionsGetNodata) {
    Matrix regions = AddGrid("MPIRegions", 0.0);
    regions[2][2] = 1;  // another process's cell
    Block b;
    b.scaling = "2";
    b.limits = "30\n-1\n35\n99";
    int error = -1;
    auto interpolator = Build(b, error);
    ASSERT_EQ(error, 0) << Console();
    interpolator->Interpolate(ModelDate{2005, 1, 1, 0});
    const Matrix grid = interpolator->ResultGrid();
    // Twice the weighted mean of cell (1, 2) lies within the limits.
    EXPECT_DOUBLE_EQ(grid[1][2], 2 * (10 / 50000.0 + 20 / 40000.0) / (1 / 50000.0 + 1 / 40000.0));
    EXPECT_EQ(grid[3][1], -1);  // at A: about 2 x 10, below 30
    EXPECT_EQ(grid[1][4], 99);  // at B: about 2 x 20, above 35
    EXPECT_EQ(grid[2][2], -9999);
    EXPECT_EQ(grid[1][1], -9999);
}

TEST_F(Interpolator, AnisotropyRotatesCellsAndStationsAboutTheCorner) {
    Block b;
    b.ratio = "0.5";
    b.slope = "90";
    int error = -1;
    auto interpolator = Build(b, error);
    ASSERT_EQ(error, 0) << Console();
    const int x = pool.FirstFreeIndex() - 2;
    ASSERT_EQ(pool[x].internalName, "CoordXRot_temperature");
    ASSERT_EQ(pool[x + 1].internalName, "CoordYRot_temperature");
    // (100, 200) turned by -90 degrees about (0, 0) is (200, -100).
    EXPECT_NEAR(pool[x].matrix[1][2], 200, 1e-9);
    EXPECT_NEAR(pool[x + 1].matrix[1][2], -100, 1e-9);
    interpolator->Interpolate(ModelDate{2005, 1, 1, 0});
    // Cell (1, 2) and B (300, 200 -> 200, -300) in the turned frame:
    // dx = 0, dy = 200 (B); A stays at the corner: dx = 200 x 0.5, dy = 100.
    const double wa = 1 / (100.0 * 100 + 100.0 * 100), wb = 1 / (200.0 * 200);
    EXPECT_NEAR(interpolator->ResultGrid()[1][2], (10 * wa + 20 * wb) / (wa + wb), 1e-9);
    interpolator->DeleteModule();
    EXPECT_FALSE(pool[x].hasInternalName);
}

TEST_F(Interpolator, StepMessageComesAtTheHoursOfItsInterval) {
    // Interval 24 and a time offset of 6 hours: the message belongs to
    // hour 18 (6 + 18 = 24), not to hour 17.
    WriteStations("2005 1 1 17 10 20\n2005 1 1 18 10 30\n");
    context.messageInterval = 24;
    context.start = ModelDate{2005, 1, 1, 17};
    int error = -1;
    auto interpolator = Build(Block{}, error);
    ASSERT_EQ(error, 0) << Console();
    interpolator->SetTimeOffset(6);
    interpolator->Interpolate(ModelDate{2005, 1, 1, 17});
    EXPECT_FALSE(Logged("temperature 1.1.2005 17. h"));
    interpolator->ReadNextDataSet();
    EXPECT_FALSE(interpolator->IsEndOfData());
    interpolator->Interpolate(ModelDate{2005, 1, 1, 18});
    EXPECT_TRUE(Logged("         temperature 1.1.2005 18. h \n")) << Console();
    // The step after the last record: the data have ended.
    interpolator->ReadNextDataSet();
    EXPECT_TRUE(interpolator->IsEndOfData());
    EXPECT_EQ(interpolator->DataDate().hour, 18);
    // A step whose date is not the data date ends the run.
    EXPECT_EQ(CodeOf([&] { interpolator->Interpolate(ModelDate{2005, 1, 1, 19}); }), 52);
}

}  // namespace
