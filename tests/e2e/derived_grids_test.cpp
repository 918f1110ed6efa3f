// The grids the set-up derives from the zone grid, the elevation model and
// the soil table, seen in the files a whole run writes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

using namespace e2e;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A 3 x 3 grid at (100, 200) with cells of 10.
std::string Grid3(const std::string& rows) {
    return "ncols 3\nnrows 3\nxllcorner 100\nyllcorner 200\ncellsize 10\nnodata_value -9999\n" + rows;
}

// The cells of an ASCII grid file, row by row.
std::vector<std::vector<double>> Cells(const std::string& path) {
    std::istringstream in(ReadFile(path));
    std::string word;
    double value = 0;
    int columns = 0, rows = 0;
    for (int i = 0; i < 6; ++i) {
        in >> word >> value;
        if (word == "ncols") columns = static_cast<int>(value);
        if (word == "nrows") rows = static_cast<int>(value);
    }
    std::vector<std::vector<double>> cells(static_cast<std::size_t>(rows), std::vector<double>(columns));
    for (auto& row : cells)
        for (double& cell : row) in >> cell;
    return cells;
}

class DerivedGrids : public ::testing::Test {
protected:
    void SetUp() override {
        CopyCase("minimal", dir.path());
        // Row 1, column 3 lies outside the catchment.
        WriteFile(dir / "zones.asc", Grid3("1 1 -9999\n1 2 2\n1 2 2\n"));
        WriteFile(dir / "dem.asc", Grid3("500 500 500\n500 500 500\n500 500 500\n"));
        std::string text = ReadFile(dir / "run.ctl");
        text = Replaced(text, "0     # minutes from the hour stamp of the data to the end of a step\n",
                        "0     # minutes from the hour stamp of the data to the end of a step\nWriteAsciiGrids = 1\n");
        WriteFile(dir / "run.ctl", text);
    }

    void Section(const std::string& header, const std::string& body) {
        std::string text = ReadFile(dir / "run.ctl");
        const std::size_t at = text.find(header + "\n");
        ASSERT_NE(at, std::string::npos) << header;
        const std::size_t next = text.find("\n[", at + 1);
        text.replace(at, next - at, header + "\n" + body);
        WriteFile(dir / "run.ctl", text);
    }

    RunResult Run() { return RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"}); }

    TempDir dir;
};

TEST_F(DerivedGrids, CellSizesAreaAndCoordinatesOfAPlainGrid) {
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(Contains(r.output, "Checking cell sizes for variable Cells...")) << r.output;
    const double n = -9999;
    struct Case {
        const char* file;
        std::vector<std::vector<double>> cells;
    };
    const Case cases[] = {
        {"zones.$csx", {{10, 10, n}, {10, 10, 10}, {10, 10, 10}}},
        {"zones.$csy", {{10, 10, n}, {10, 10, 10}, {10, 10, 10}}},
        {"zones.$rca", {{1, 1, n}, {1, 1, 1}, {1, 1, 1}}},
        // The lower-left corner of each cell.
        {"zones.$cx", {{100, 110, n}, {100, 110, 120}, {100, 110, 120}}},
        {"zones.$cy", {{220, 220, n}, {210, 210, 210}, {200, 200, 200}}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(FileExists(dir / c.file)) << c.file;
        EXPECT_EQ(Cells(dir / c.file), c.cells) << c.file;
    }
    EXPECT_TRUE(Contains(r.output, "ice-grid not found in memory (at position ")) << r.output;
}

TEST_F(DerivedGrids, SlopeAndAspectOfPlanes) {
    struct Case {
        const char* dem;
        double slope;
        double aspect;
    };
    // arctan(0.1) in degrees: 1 m over the 10 m of a cell.
    const double tenth = std::atan(0.1) * 180 / M_PI;
    const Case cases[] = {
        {"502 501 500\n502 501 500\n502 501 500\n", tenth, 90},   // rising towards the west: facing east
        {"502 502 502\n501 501 501\n500 500 500\n", tenth, 180},  // rising towards the north: facing south
        {"500 501 502\n500 501 502\n500 501 502\n", tenth, 270},
        {"500 500 500\n500 500 500\n500 500 500\n", 0, 0},
    };
    for (const Case& c : cases) {
        WriteFile(dir / "dem.asc", Grid3(c.dem));
        const RunResult r = Run();
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_TRUE(Contains(r.output, "calculating the lokal topography (aspect, slope ...).. ")) << r.output;
        // The edge cells take the mean of their neighbours, here all alike.
        for (const auto& row : Cells(dir / "dem.$sl"))
            for (double cell : row) EXPECT_NEAR(cell, c.slope, 1e-4) << c.dem;
        for (const auto& row : Cells(dir / "dem.$ex"))
            for (double cell : row) EXPECT_NEAR(cell, c.aspect, 1e-9) << c.dem;
    }
    EXPECT_NEAR(tenth, 5.7106, 5e-5);
}

TEST_F(DerivedGrids, WithAnOutputDirectoryTheyAreWrittenThereByFileName) {
    // The input grids lie in a folder of their own; the outputs go to out/.
    std::filesystem::create_directories(dir / "data/grids");
    std::filesystem::create_directories(dir / "out");
    std::filesystem::rename(dir / "zones.asc", dir / "data/grids/zones.asc");
    std::filesystem::rename(dir / "dem.asc", dir / "data/grids/dem.asc");
    std::string text = ReadFile(dir / "run.ctl");
    text = Replaced(text, "[zone_grid]\nzones.asc\n", "[zone_grid]\ndata/grids/zones.asc\n");
    text = Replaced(text, "[elevation_model]\ndem.asc\n", "[elevation_model]\ndata/grids/../grids/dem.asc\n");
    text = Replaced(text, "WriteAsciiGrids = 1\n", "WriteAsciiGrids = 1\nDefaultOutputDirectory = out/\n");
    WriteFile(dir / "run.ctl", text);
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const char* name :
         {"zones.$csx", "zones.$csy", "zones.$rca", "zones.$cx", "zones.$cy", "dem.$sl", "dem.$ex"}) {
        EXPECT_TRUE(FileExists(dir / "out/" + name)) << name;
        EXPECT_FALSE(FileExists(dir / "data/grids/" + name)) << name;
    }
    EXPECT_EQ(Cells(dir / "out/zones.$cx"),
              (std::vector<std::vector<double>>{{100, 110, -9999}, {100, 110, 120}, {100, 110, 120}}));
    EXPECT_FALSE(std::filesystem::exists(dir / "out/data"));
}

TEST_F(DerivedGrids, AGridThatCannotBeWrittenIsAWarningAndTheRunGoesOn) {
    // Without an output directory the grids lie beside their input grids;
    // here one of them cannot be created (as in a folder without write
    // rights), another one not written in full (a full disk).
    std::filesystem::create_directory(dir / "zones.$csx");
    if (std::filesystem::exists("/dev/full")) std::filesystem::create_symlink("/dev/full", dir / "dem.$sl");
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string diag = ReadFile(dir / "diag.xml");
    EXPECT_TRUE(Contains(diag,
                         "<line level=\"2\" description= \"derived grid CellSizeX: zones.$csx cannot be "
                         "created (check user rights or disk space); the run goes on with the grid in memory\"/>"))
        << diag;
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_TRUE(Contains(diag, "derived grid slope_angle: dem.$sl cannot be closed")) << diag;
    }
    EXPECT_FALSE(Contains(diag, "<line level=\"0\"")) << diag;
    // The grid is in memory: the grids made from it are as without the failure.
    EXPECT_EQ(Cells(dir / "zones.$cx"),
              (std::vector<std::vector<double>>{{100, 110, -9999}, {100, 110, 120}, {100, 110, 120}}));
    EXPECT_EQ(Cells(dir / "zones.$rca"), (std::vector<std::vector<double>>{{1, 1, -9999}, {1, 1, 1}, {1, 1, 1}}));
}

TEST_F(DerivedGrids, EdgeCellsNextToAGapTakeTheMeanOfTheirNeighbours) {
    // A 4 x 3 model rising 1 m per cell towards the west, and 3 m per cell
    // towards the north in its right half; the corner (1, 4) has no elevation.
    WriteFile(dir / "zones.asc",
              "ncols 4\nnrows 3\nxllcorner 100\nyllcorner 200\ncellsize 10\nnodata_value -9999\n"
              "1 1 1 1\n1 1 1 1\n1 1 1 1\n");
    WriteFile(dir / "dem.asc",
              "ncols 4\nnrows 3\nxllcorner 100\nyllcorner 200\ncellsize 10\nnodata_value -9999\n"
              "503 502 507 -9999\n503 502 504 500\n503 502 501 500\n");
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::vector<std::vector<double>> slope = Cells(dir / "dem.$sl");
    // (2,2): dx = (504 - 503) / 20, dy = (502 - 502) / 20: arctan 0.05.
    const double s22 = std::atan(0.05) * 180 / M_PI;
    EXPECT_NEAR(slope[1][1], s22, 1e-4);
    // (2,3): its eastern neighbour is 500, dx = (500 - 502) / 20, dy = (507 - 501) / 20.
    const double s23 = std::atan(std::sqrt(0.1 * 0.1 + 0.3 * 0.3)) * 180 / M_PI;
    EXPECT_NEAR(slope[1][2], s23, 1e-4);
    // The first sweep fills (1,1) from (2,2) alone, (1,2) from (1,1), (2,2)
    // and (2,3), and so on; a cell without elevation stays without.
    const double s11 = s22;
    const double s12 = (s11 + s22 + s23) / 3;
    const double s13 = (s12 + s22 + s23) / 3;
    EXPECT_NEAR(slope[0][0], s11, 1e-4);
    EXPECT_NEAR(slope[0][1], s12, 1e-4);
    EXPECT_NEAR(slope[0][2], s13, 1e-4);
    EXPECT_EQ(slope[0][3], -9999);
    const std::vector<std::vector<double>> aspect = Cells(dir / "dem.$ex");
    // (2,3): 180 - arctan(0.3 / -0.1) + 90 x (-1)
    EXPECT_NEAR(aspect[1][2], 90 - std::atan(-3.0) * 180 / M_PI, 1e-4);
    EXPECT_NEAR(aspect[1][1], 270, 1e-9);
}

TEST_F(DerivedGrids, SuppliedCellSizes) {
    struct Case {
        const char* grids;
        int exitCode;
        const char* text;
    };
    const Case cases[] = {
        // A zero width at an active cell cannot be a cell.
        {"1\ncsx.asc CellSizeX fillcode = 0\n", 66,
         "cell size in x direction is zero at row 2, column 1,\nread from file csx.asc\n"},
        {"2\ncsx.asc CellSizeX fillcode = 0\nrca.asc RelCellArea fillcode = 0\n", 66,
         "cell size in x direction is zero at row 2, column 1"},
    };
    WriteFile(dir / "csx.asc", Grid3("10 10 0\n0 10 10\n10 10 10\n"));  // the 0 at (1,3) lies outside
    WriteFile(dir / "rca.asc", Grid3("1 1 1\n1 1 1\n1 1 1\n"));
    for (const Case& c : cases) {
        Section("[standard_grids]", c.grids);
        const RunResult r = Run();
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        EXPECT_TRUE(Contains(r.output, c.text)) << r.output;
    }
}

TEST_F(DerivedGrids, OneGivenCellSizeMakesTheAreaWithTheCellSize) {
    WriteFile(dir / "csx.asc", Grid3("12 12 0\n8 10 10\n10 10 10\n"));
    Section("[standard_grids]", "1\ncsx.asc CellSizeX fillcode = 0\n");
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(Contains(r.output, "only CellSizeX is given: CellSizeY is taken as the cell size of the grid"))
        << r.output;
    const double n = -9999;
    EXPECT_EQ(Cells(dir / "zones.$csy"), (std::vector<std::vector<double>>{{10, 10, n}, {10, 10, 10}, {10, 10, 10}}));
    const std::vector<std::vector<double>> area = Cells(dir / "zones.$rca");
    EXPECT_NEAR(area[0][0], 1.2, 1e-12);
    EXPECT_NEAR(area[1][0], 0.8, 1e-12);
    EXPECT_EQ(area[0][2], n);
    EXPECT_EQ(area[2][2], 1);
    // The true widths move the corners of the cells to their right.
    const std::vector<std::vector<double>> x = Cells(dir / "zones.$cx");
    EXPECT_EQ(x[0][1], 112);
    EXPECT_EQ(x[1][2], 118);
    EXPECT_FALSE(FileExists(dir / "zones.$csx"));  // a supplied grid is not written
}

TEST_F(DerivedGrids, AllThreeSizesMustAgree) {
    WriteFile(dir / "csx.asc", Grid3("10 10 10\n10 10 10\n10 10 10\n"));
    WriteFile(dir / "csy.asc", Grid3("10 10 10\n10 10 10\n10 10 10\n"));
    WriteFile(dir / "rca.asc", Grid3("1 1 1\n1 1 1\n1 1.5 1\n"));
    Section("[standard_grids]",
            "3\ncsx.asc CellSizeX fillcode = 0\ncsy.asc CellSizeY fillcode = 0\nrca.asc RelCellArea fillcode = 0\n");
    RunResult r = Run();
    EXPECT_EQ(r.exitCode, 66) << r.output;
    EXPECT_TRUE(Contains(r.output,
                         "Cell size Y (10, from csy.asc) times\ncell size X (10, from csx.asc) \n"
                         "divided by the mean cell area is 1 and differs from \nthe relative grid cell "
                         "size 1.5 (from rca.asc) by more than 0.001%%\n"))
        << r.output;
    WriteFile(dir / "rca.asc", Grid3("1 1 1\n1 1 1\n1 1.000005 1\n"));
    r = Run();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_FALSE(FileExists(dir / "zones.$rca"));
}

// --- threads ---------------------------------------------------------------------

// A catchment large enough for the set-up's row loops to run in threads:
// 150 x 140 cells of 100 m, a ragged outline, an elevation model with a gap
// and cells next to it, and true cell heights that vary along the columns.
class DerivedGridsThreads : public ::testing::Test {
protected:
    static constexpr int kColumns = 150, kRows = 140;

    static std::string Grid(const std::function<std::string(int, int)>& cell) {
        std::string text = "ncols " + std::to_string(kColumns) + "\nnrows " + std::to_string(kRows) +
                           "\nxllcorner 600000\nyllcorner 200000\ncellsize 100\nnodata_value -9999\n";
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kColumns; ++c) text += cell(r, c) + (c == kColumns ? "\n" : " ");
        return text;
    }
    static bool Inside(int r, int c) { return c > (r * 13) % 9 && c <= kColumns - (r * 7) % 11; }

    // Runs the set-up in a fresh copy of the case with `threads` threads.
    RunResult RunIn(const TempDir& dir, const std::string& standardGrids, const char* threads) {
        CopyCase("minimal", dir.path());
        WriteFile(dir / "zones.asc",
                  Grid([](int r, int c) { return Inside(r, c) ? std::to_string(1 + r / 50) : "-9999"; }));
        WriteFile(dir / "dem.asc", Grid([](int r, int c) {
                      if (r > 60 && r < 64 && c > 70 && c < 75) return std::string("-9999");
                      return std::to_string(500 + (r * r) % 37 + (c * 3) % 17) + "." + std::to_string(c % 10);
                  }));
        WriteFile(dir / "csy.asc", Grid([](int r, int c) { return std::to_string(90 + (r + 2 * c) % 21); }));
        WriteFile(dir / "csx.asc", Grid([](int r, int c) {
                      // Zero widths in rows 90 and 20 (both inside), met in this order by the rows.
                      return (r == 90 && c == 20) || (r == 20 && c == 120) ? std::string("0") : std::string("100");
                  }));
        std::string text = ReadFile(dir / "run.ctl");
        text = Replaced(text, "0     # minutes from the hour stamp of the data to the end of a step\n",
                        "0     # minutes from the hour stamp of the data to the end of a step\nWriteAsciiGrids = 1\n");
        text = Replaced(text, "[standard_grids]\n0\n", "[standard_grids]\n" + standardGrids);
        WriteFile(dir / "run.ctl", text);
        setenv("OMP_NUM_THREADS", threads, 1);
        RunResult r = RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
        unsetenv("OMP_NUM_THREADS");
        return r;
    }
};

TEST_F(DerivedGridsThreads, OneAndSixteenThreadsWriteIdenticalGrids) {
    for (const char* grids : {"0\n", "1\ncsy.asc CellSizeY fillcode = 0\n"}) {
        SCOPED_TRACE(grids);
        TempDir one, sixteen;
        const RunResult a = RunIn(one, grids, "1");
        const RunResult b = RunIn(sixteen, grids, "16");
        ASSERT_EQ(a.exitCode, 0) << a.output;
        ASSERT_EQ(b.exitCode, 0) << b.output;
        EXPECT_EQ(a.output, b.output);
        int compared = 0;
        for (const auto& entry : std::filesystem::directory_iterator(one.path())) {
            const std::string name = entry.path().filename().string();
            // The derived grids; not the preprocessed control file (".$$$").
            if (name.find(".$") == std::string::npos || name.find("$$$") != std::string::npos) continue;
            ASSERT_TRUE(FileExists(sixteen / name)) << name;
            EXPECT_TRUE(ReadFile(one / name) == ReadFile(sixteen / name)) << name;
            ++compared;
        }
        // Cell sizes, area, coordinates, slope and aspect, less a supplied one.
        EXPECT_EQ(compared, grids[0] == '0' ? 7 : 6);
    }
}

TEST_F(DerivedGridsThreads, TheFirstFaultInRowOrderEndsTheRun) {
    for (const char* threads : {"1", "16"}) {
        TempDir dir;
        const RunResult r = RunIn(dir, "1\ncsx.asc CellSizeX fillcode = 0\n", threads);
        EXPECT_EQ(r.exitCode, 66) << r.output;
        EXPECT_TRUE(Contains(r.output, "cell size in x direction is zero at row 20, column 120,"))
            << threads << r.output;
    }
}

// --- soil grids ------------------------------------------------------------------

TEST_F(DerivedGrids, SoilTypesWithoutLandUseNameTheMissingRootDepth) {
    WriteFile(dir / "soil.asc", Grid3("1 1 1\n1 1 1\n1 1 1\n"));
    Section("[standard_grids]", "1\nsoil.asc soil_types fillcode = 0\n");
    Section("[soil_table]", "1\n1 loam 25 40 1e-5 110\n");
    const RunResult r = Run();
    EXPECT_EQ(r.exitCode, 33) << r.output;
    EXPECT_TRUE(Contains(r.output, "could not find grid with label \"root_depth1\"")) << r.output;
    EXPECT_TRUE(Contains(r.output, "\"available_soil_moisture\" is made from the root depth")) << r.output;
}

}  // namespace

namespace {

// The example catchment writes every grid its README names in the table of
// written grids, and its grassland follows the dynamic phenology.
TEST(ExampleGrids, EveryGridTheReadmeNamesIsWritten) {
    TempDir dir;
    std::filesystem::copy(KORVA_EXAMPLES, dir.path(), std::filesystem::copy_options::recursive);
    const RunResult r = RunKorva(dir.path(), {"jacksboro.ctl", "-diagfile:example_diag.xml"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string control = ReadFile(dir / "jacksboro.ctl");
    EXPECT_TRUE(Contains(control, "method = DynamicPhenology_1;"));
    // The interpolated temperature drives the phenology: one entry per day end.
    EXPECT_TRUE(Contains(control, "[meteo_names]\nprecipitation\ntemperature\n"));
    std::size_t days = 0;
    for (std::size_t at = r.output.find("actual parameters"); at != std::string::npos;
         at = r.output.find("actual parameters", at + 1))
        ++days;
    EXPECT_EQ(days, 90u);

    std::istringstream readme(ReadFile(dir / "README.md"));
    std::vector<std::string> named;
    bool inTable = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.rfind("| Grid file |", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        if (line.rfind("|", 0) != 0) break;
        // The first column holds one or two names in backticks.
        const std::size_t end = line.find('|', 1);
        for (std::size_t at = line.find('`'); at != std::string::npos && at < end; at = line.find('`', at + 1)) {
            const std::size_t close = line.find('`', at + 1);
            named.push_back(line.substr(at + 1, close - at - 1));
            at = close;
        }
    }
    EXPECT_EQ(named.size(), 8u);
    for (const std::string& name : named) EXPECT_TRUE(FileExists(dir / name)) << name;
    // The slope of a real valley: between 0 and 90 degrees wherever the DEM is valid.
    const std::vector<std::vector<double>> slope = Cells(dir / "dem.$sl");
    for (const auto& row : slope)
        for (double v : row) EXPECT_TRUE(v == -9999 || (v >= 0 && v < 90)) << v;
}

}  // namespace
