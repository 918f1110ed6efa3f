// Grid values that no process can use, in one run of the soil model each:
// a value that is no finite number at a catchment cell ends the run with the
// grid reader's code, a value outside the range of the process that takes it
// with that process's; inactive cells hold what they like.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "e2e_support.h"

using namespace e2e;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The geometry of the soil case: row 1 column 1 lies outside the catchment.
std::string Grid(const std::string& rows) {
    return "ncols 4\nnrows 3\nxllcorner 1000\nyllcorner 2000\ncellsize 100\nnodata_value -9999\n" + rows;
}

// The same geometry as a binary grid of doubles.
std::string DoubleGrid(const std::vector<double>& cells) {
    std::vector<double> values = {4, 3, 1000, 2000, 100, -9999, 0, 0, 0, 0, 0, 0};
    values.insert(values.end(), cells.begin(), cells.end());
    return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(double));
}

struct Case {
    const char* what;
    const char* from;  // a line of the soil case's control file ...
    const char* to;    // ... and what stands there instead
    const char* file;  // a grid file the case writes (none: "")
    std::string content;
    int exitCode;
    const char* text;  // in the output (none: "")
};

class GridValues : public ::testing::Test {
protected:
    void SetUp() override {
        CopyCase("soil", dir.path());
        control = ReadFile(dir / "run.ctl");
    }
    RunResult Run(const std::string& text) {
        WriteFile(dir / "run.ctl", text);
        return RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
    }
    void RunCases(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            if (*c.file) WriteFile(dir / c.file, c.content);
            const RunResult r = Run(Replaced(control, c.from, c.to));
            EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
            EXPECT_TRUE(Contains(r.output, c.text)) << c.text << "\n" << r.output;
            if (c.exitCode != 0) {
                EXPECT_TRUE(Contains(r.output, "Program aborted with exit code " + std::to_string(c.exitCode)))
                    << r.output;
            }
        }
    }
    TempDir dir;
    std::string control;
};

const char* const kConductivity = "k.asc hydraulic_conductivity fillcode = 0 readcode = 0 defaultValue = 1e-6";
const char* const kConductivityFile = "k.asc hydraulic_conductivity fillcode = 0";
const char* const kMoisture = "nfk.asc available_soil_moisture fillcode = 0 readcode = 0 defaultValue = 100";
const char* const kMoistureFile = "nfk.asc available_soil_moisture fillcode = 0";

TEST_F(GridValues, ValuesThatAreNoFiniteNumbersEndTheRunWithTheReadersCode) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double n = -9999;
    RunCases({
        {"nan at an active cell", kConductivity, kConductivityFile, "k.asc",
         Grid("-9999 1e-6 1e-6 1e-6\n1e-6 1e-6 nan 1e-6\n-9999 1e-6 1e-6 -9999\n"), 22,
         "error reading grid k.asc: the value nan in row 2, col 3 is no finite number"},
        {"the first of two in row order", kConductivity, kConductivityFile, "k.asc",
         Grid("-9999 1e-6 1e-6 1e-6\n1e-6 1e-6 1e-6 inf\n-9999 -inf 1e-6 -9999\n"), 22,
         "the value inf in row 2, col 4 is no finite number"},
        {"nan outside the catchment is no value of the run", kConductivity, kConductivityFile, "k.asc",
         Grid("nan 1e-6 1e-6 1e-6\n1e-6 1e-6 1e-6 1e-6\n-9999 1e-6 1e-6 inf\n"), 0, ""},
        {"a binary grid of doubles", kConductivity, kConductivityFile, "k.asc",
         DoubleGrid({n, 1e-6, 1e-6, 1e-6, 1e-6, 1e-6, 1e-6, 1e-6, n, nan, 1e-6, n}), 22,
         "error reading grid k.asc: the value nan in row 3, col 2 is no finite number"},
        {"a hole filled by neighbours stays finite", kConductivity, "k.asc hydraulic_conductivity fillcode = 1",
         "k.asc", Grid("-9999 1e-6 1e-6 1e-6\n1e-6 1e-6 -9999 1e-6\n-9999 1e-6 1e-6 -9999\n"), 0, ""},
        {"the zone grid: every cell is its own", "[zone_grid]\nzones.asc", "[zone_grid]\nz.asc", "z.asc",
         Grid("nan 1 1 2\n1 1 2 2\n-9999 1 2 -9999\n"), 22,
         "error reading grid z.asc: the value nan in row 1, col 1 is no finite number"},
    });
}

TEST_F(GridValues, TheElevationModelIsCheckedAtItsActiveCellsOnly) {
    // The elevation model is read before the zones are ranked, but checked
    // against the zone grid: (3,4) lies outside the catchment.
    WriteFile(dir / "d.asc", Grid("1 1 1 1\n1 1 nan 1\n1 1 1 1\n"));
    const RunResult r = Run(Replaced(control, "[elevation_model]\ndem.asc", "[elevation_model]\nd.asc"));
    EXPECT_EQ(r.exitCode, 22) << r.output;
    EXPECT_TRUE(Contains(r.output, "error reading grid d.asc: the value nan in row 2, col 3")) << r.output;
    WriteFile(dir / "d.asc", Grid("1 1 1 1\n1 1 1 1\n1 1 1 -inf\n"));
    EXPECT_EQ(Run(Replaced(control, "[elevation_model]\ndem.asc", "[elevation_model]\nd.asc")).exitCode, 0);
}

TEST_F(GridValues, SoilModelGridsOutsideTheirRanges) {
    const std::string tail = ", which the soil model (soil_model) cannot use; its values must be ";
    RunCases({
        // Impermeable rock or sealed ground: no infiltration excess, no
        // percolation.
        {"a conductivity of 0", kConductivity,
         "k.asc hydraulic_conductivity fillcode = 0 readcode = 0 defaultValue = 0", "", "", 0, ""},
        {"a negative conductivity at one cell", kConductivity, kConductivityFile, "k.asc",
         Grid("-9999 1e-6 1e-6 1e-6\n1e-6 1e-6 1e-6 1e-6\n-9999 1e-6 -1e-6 -9999\n"), 69,
         ("the grid hydraulic_conductivity holds -1e-06 at row 3, column 3" + tail + "at least 0 (m/s)").c_str()},
        {"a negative conductivity outside the catchment", kConductivity, kConductivityFile, "k.asc",
         Grid("-1 1e-6 1e-6 1e-6\n1e-6 1e-6 1e-6 1e-6\n-9999 1e-6 1e-6 -1\n"), 0, ""},
        {"1e300 mm of available soil moisture", kMoisture, kMoistureFile, "nfk.asc",
         Grid("-9999 100 100 100\n100 1e300 100 100\n-9999 100 100 -9999\n"), 69,
         ("the grid available_soil_moisture holds 1e+300 at row 2, column 2" + tail + "above 0 and at most 100000 (mm)")
             .c_str()},
        {"no available soil moisture", kMoisture,
         "nfk.asc available_soil_moisture fillcode = 0 readcode = 0 defaultValue = 0", "", "", 69,
         "the grid available_soil_moisture holds 0 at row 1, column 2"},
        {"the most available soil moisture", kMoisture,
         "nfk.asc available_soil_moisture fillcode = 0 readcode = 0 defaultValue = 100000", "", "", 0, ""},
        {"a soil storage above 1", "sb.asc soil_storage fillcode = 0 readcode = 0 defaultValue = 0.5",
         "sb.asc soil_storage fillcode = 0 readcode = 0 defaultValue = 1.5", "", "", 69,
         ("the grid soil_storage holds 1.5 at row 1, column 2" + tail +
          "from 0 to 1 (a fraction of the available soil moisture)")
             .c_str()},
        {"an empty and a full soil storage", "sb.asc soil_storage fillcode = 0 readcode = 0 defaultValue = 0.5",
         "sb.asc soil_storage fillcode = 0", "sb.asc", Grid("-9999 0 1 0\n1 0 1 0\n-9999 1 0 -9999\n"), 0, ""},
        {"a negative root depth", "rd.asc root_depth1 fillcode = 0 readcode = 0 defaultValue = 1",
         "rd.asc root_depth1 fillcode = 0 readcode = 0 defaultValue = -1", "", "", 69,
         ("the grid root_depth1 holds -1 at row 1, column 2" + tail + "at least 0 (m)").c_str()},
        // Nodata marks a missing layer below the first; the first is always there.
        {"no root depth of layer 1 at one cell", "rd.asc root_depth1 fillcode = 0 readcode = 0 defaultValue = 1",
         "rd.asc root_depth1 fillcode = 0", "rd.asc", Grid("-9999 1 1 1\n1 1 -9999 1\n-9999 1 1 -9999\n"), 69,
         ("the grid root_depth1 holds -9999 at row 2, column 3" + tail + "at least 0 (m)").c_str()},
        {"a root depth of 0", "rd.asc root_depth1 fillcode = 0 readcode = 0 defaultValue = 1",
         "rd.asc root_depth1 fillcode = 0 readcode = 0 defaultValue = 0", "", "", 0, ""},
    });
}

// A cell of area 0 (a sliver) runs and adds nothing; a negative area, or a
// sub-basin or a first flow-time zone of no area at all, ends the run.
// Sub-basin 2 holds (1,4), (2,3), (2,4) and (3,3); its flow times are one
// step at (1,4) and (3,3) and two steps at (2,3) and (2,4).
TEST_F(GridValues, CellsOfNoAreaEndTheRunWithTheirCodes) {
    const char* const none = "[standard_grids]\n8\n";
    const char* const withArea = "[standard_grids]\n9\nrca.asc RelCellArea fillcode = 0\n";
    const char* const withFlowTimes =
        "[standard_grids]\n10\nrca.asc RelCellArea fillcode = 0\nft.asc flow_times fillcode = 0\n";
    WriteFile(dir / "ft.asc", Grid("-9999 3600 3600 3600\n3600 3600 7200 7200\n-9999 3600 3600 -9999\n"));
    const std::string subbasin = "soil_model: every cell of ";
    const std::string noArea =
        " has the relative area 0 (RelCellArea, from rca.asc): it has no area for the means of its cells";
    RunCases({
        {"RelCellArea of nodata", none,
         "[standard_grids]\n9\nrca.asc RelCellArea fillcode = 0 readcode = 0 defaultValue = -9999\n", "", "", 66,
         "the cell at row 1, column 2 has the relative area -9999 (RelCellArea, from rca.asc), the width "
         "-nan (CellSizeX, derived) and the height -nan (CellSizeY, derived); each must be at least 0"},
        {"RelCellArea of 0 at one cell", none, withArea, "rca.asc", Grid("-9999 1 1 1\n1 1 1 0\n-9999 1 1 -9999\n"), 0,
         ""},
        {"a negative RelCellArea at one cell", none, withArea, "rca.asc",
         Grid("-9999 1 1 1\n1 1 1 -0.5\n-9999 1 1 -9999\n"), 66,
         "the cell at row 2, column 4 has the relative area -0.5 (RelCellArea, from rca.asc), the width -nan"},
        // The codes of flow-time zones without cells: 6 for the sub-basin,
        // with flow times or without, 61 for its first zone.
        {"a sub-basin whose cells all have the area 0", none, withArea, "rca.asc",
         Grid("-9999 1 1 0\n1 1 0 0\n-9999 1 0 -9999\n"), 6, (subbasin + "subbasin 2" + noArea).c_str()},
        {"a sub-basin with flow times whose cells all have the area 0", none, withFlowTimes, "rca.asc",
         Grid("-9999 1 1 0\n1 1 0 0\n-9999 1 0 -9999\n"), 6, (subbasin + "subbasin 2" + noArea).c_str()},
        {"a first flow-time zone whose cells all have the area 0", none, withFlowTimes, "rca.asc",
         Grid("-9999 1 1 0\n1 1 1 1\n-9999 1 0 -9999\n"), 61,
         (subbasin + "flow time zone 1 of subbasin 2" + noArea).c_str()},
        {"a later flow-time zone whose cells all have the area 0", none, withFlowTimes, "rca.asc",
         Grid("-9999 1 1 1\n1 1 0 0\n-9999 1 1 -9999\n"), 0, ""},
        {"a negative width", none, "[standard_grids]\n9\ncsx.asc CellSizeX fillcode = 0\n", "csx.asc",
         Grid("-9999 100 100 100\n100 -100 100 100\n-9999 100 100 -9999\n"), 66,
         "the cell at row 2, column 2 has the relative area -1 (RelCellArea, derived), the width -100 "
         "(CellSizeX, from csx.asc) and the height 100 (CellSizeY, derived); each must be at least 0"},
        {"half cells", none, "[standard_grids]\n9\nrca.asc RelCellArea fillcode = 0 readcode = 0 defaultValue = 0.5\n",
         "", "", 0, ""},
    });
}

}  // namespace
