// Whole runs with dynamic glaciers: the checks of the glacier grids and of
// "[ice_firn]" that end the construction, seen through exit codes and log
// entries.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e_support.h"

using namespace e2e;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The grid of the minimal case (3 x 4, zones 1 and 2) with given values.
std::string Grid(const std::vector<std::string>& rows) {
    std::string text = "ncols 4\nnrows 3\nxllcorner 1000\nyllcorner 2000\ncellsize 100\nnodata_value -9999\n";
    for (const std::string& r : rows) text += r + "\n";
    return text;
}

// Lines 1 to 52 of "[ice_firn]" for glacier method 11 (index 1..52).
std::vector<std::string> IceFirnLines() {
    std::vector<std::string> l = {"",     "11",  "3",  "2",   "1",   "0.5", "0.1", "0.3", "0.2", "0.6", "100",
                                  "50",   "5",   "0",  "0",   "0",   "firn.asc", "0", "qfirn.dat 0", "ice.asc",
                                  "0",    "qice.dat 0", "qglac.dat 0", "qsnowglac.dat 0", "0", "3 2500 0.2",
                                  "9 30", "28.5 1.36 2 1", "stack.asc", "0", "firnwe.dat 0", "gmb.asc", "0",
                                  "gmbold.asc", "0", "gmb1.dat 0", "gmb2.dat 0", "1", "nonglac.dat 0"};
    for (int i = 0; i < 7; ++i) l.insert(l.end(), {"og" + std::to_string(i) + ".asc", "0"});
    return l;
}

class GlacierRun : public ::testing::Test {
protected:
    void SetUp() override { CopyCase("minimal", dir->path()); }

    // run.ctl with the snow model (method 1, no tables), the glacier grids
    // of the two files and "[ice_firn]".
    void Control(const std::vector<std::string>& cells, const std::vector<std::string>& codes,
                 const std::vector<std::string>& iceFirn) {
        WriteFile(*dir / "cells.asc", Grid(cells));
        WriteFile(*dir / "codes.asc", Grid(codes));
        std::string snow = "[snow_model]\n1\n60\n1\n0\n0\n0\n0.1\n1\n2.4\n2\n0\n0.01\n1.5\n3.5\n0.5\n0.9\n";
        for (const char* g : {"rain", "snow", "days", "age"}) snow += std::string(g) + ".asc\n0\n" + g + ".dat 0\n";
        snow += "albedo.dat 0\n";
        for (const char* g : {"outflow", "meltonly"}) snow += std::string(g) + ".asc\n0\n" + g + ".dat 0\n";
        snow += "solid.asc\n0\nliquid.asc\n0\nstorage.dat 0\ntotal.asc\n0\n0\n";
        std::string text = ReadFile(*dir / "run.ctl");
        text = Replaced(text, "[snow_model]\n0\n60\n", snow);
        text = Replaced(text, "[standard_grids]\n0\n",
                        "[standard_grids]\n7\n"
                        "zones.asc zonegrid_soilmodel fillcode = 0\n"
                        "a.asc albedo fillcode = 0 readcode = 0 defaultValue = 0.7\n"
                        "l.asc landuse1 fillcode = 0 readcode = 0 defaultValue = 1\n"
                        "t.asc temperature fillcode = 0 readcode = 0 defaultValue = -5\n"
                        "p.asc precipitation fillcode = 0 readcode = 0 defaultValue = 0\n"
                        "cells.asc GlacierizedCells fillcode = 0\n"
                        "codes.asc GlacierCodes fillcode = 0\n");
        text += "\n[ice_firn]\n";
        for (std::size_t i = 1; i < iceFirn.size(); ++i) text += iceFirn[i] + "\n";
        WriteFile(*dir / "run.ctl", text);
    }

    RunResult Run() { return RunKorva(dir->path(), {"run.ctl", "-diagfile:diag.xml"}); }

    std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
};

TEST_F(GlacierRun, FaultsOfTheGlacierGridsAndSectionEndTheConstruction) {
    const std::vector<std::string> cells = {"-9999 0 0 0", "1 0.5 0 0", "-9999 0 0 -9999"};
    const std::vector<std::string> codes = {"-9999 -9999 -9999 -9999", "1 1 -9999 -9999", "-9999 -9999 -9999 -9999"};
    struct Case {
        const char* name;
        std::vector<std::string> cells, codes;
        int line;
        const char* value;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"no glacierized cell", {"-9999 0 0 0", "0 0 0 0", "-9999 -9999 0 -9999"}, codes, 0, "", 80,
         "There are no glacierized cells in GlacierizedCells-grid (all nodata or equal to 0)!"},
        {"a glacierized cell without code", cells, {"-9999 -9999 -9999 -9999", "-9999 1 -9999 -9999",
                                                    "-9999 -9999 -9999 -9999"},
         0, "", 80,
         "There is a cell in the GlacierizedCells-grid having no valid value in \nGlacierCodes (must be an integer "
         "ID for each separate glacier) at row 2 and col 1"},
        {"one glacier in two sub-basins", {"-9999 0 0 0", "1 0.5 0.2 0", "-9999 0 0 -9999"},
         {"-9999 -9999 -9999 -9999", "1 1 1.4 -9999", "-9999 -9999 -9999 -9999"}, 0, "", 84,
         "glacier 1 is located in more than one subbasin:\nFirst cell was found in subbasin 1,\nwhereas the cell "
         "in row 2 and col 3 belongs to subbasin 2."},
        {"two firn values", cells, codes, 25, "3 2500", 80,
         "Could not read the three parameters firn_levels (int),\nfirn_base (double), and deltafirnper100m"},
        {"no firn level", cells, codes, 25, "0 2500 0.2", 80, "firn_levels must be at least 1. Here: 0"},
        {"exponent 0", cells, codes, 27, "28.5 0 2 1", 80, "VAexponent of [ice_firn] must not be 0. Here: 0"},
    };
    for (const Case& c : cases) {
        dir = std::make_unique<TempDir>();
        SetUp();
        auto lines = IceFirnLines();
        if (c.line) lines[static_cast<std::size_t>(c.line)] = c.value;
        Control(c.cells, c.codes, lines);
        const RunResult r = Run();
        EXPECT_EQ(r.exitCode, c.code) << c.name << "\n" << r.output;
        EXPECT_TRUE(Contains(r.output, c.message)) << c.name << "\n" << r.output;
        EXPECT_TRUE(Contains(r.output, "Program aborted with exit code " + std::to_string(c.code))) << c.name;
    }
}

}  // namespace
