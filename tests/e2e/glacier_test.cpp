// Whole runs with dynamic glaciers: the checks of the glacier grids and of
// "[ice_firn]" that end the construction, seen through exit codes and log
// entries.
#include <gtest/gtest.h>

#include <filesystem>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "e2e_support.h"

using namespace e2e;

namespace {

// Builds control files that switch on the snow model and the glacier section, runs the program and
// compares exit codes, log entries, table columns and grid bytes. The first fixture works on a
// grid of 3 x 4 cells and replaces single grids or section lines to see which inputs end the run
// and which are accepted. The second reduces the area to one glacierized cell with chosen hourly
// temperatures, so melt and balance can be worked out by hand. In both, Control writes the input
// files and has to come after the case is copied and before Run.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The grid of the minimal case (3 x 4, zones 1 and 2) with given values.
std::string Grid(const std::vector<std::string>& rows) {
    // The header is fixed, so callers have to pass three rows of four values. Values are text,
    // which lets a case write nan or a very large negative number exactly as it should stand in
    // the file.
    std::string text = "ncols 4\nnrows 3\nxllcorner 1000\nyllcorner 2000\ncellsize 100\nnodata_value -9999\n";
    for (const std::string& r : rows) text += r + "\n";
    return text;
}

// Lines 1 to 52 of "[ice_firn]" for glacier method 11 (index 1..52).
std::vector<std::string> IceFirnLines() {
    // The empty first entry makes the index equal to the line number in the section: l[25] is the
    // line with the three firn values and l[27] the one with the exponent. An entry inserted
    // further up would shift the line numbers that the cases use.
    std::vector<std::string> l = {"",
                                  "11",
                                  "3",
                                  "2",
                                  "1",
                                  "0.5",
                                  "0.1",
                                  "0.3",
                                  "0.2",
                                  "0.6",
                                  "100",
                                  "50",
                                  "5",
                                  "0",
                                  "0",
                                  "0",
                                  "firn.asc",
                                  "0",
                                  "qfirn.dat 0",
                                  "ice.asc",
                                  "0",
                                  "qice.dat 0",
                                  "qglac.dat 0",
                                  "qsnowglac.dat 0",
                                  "0",
                                  "3 2500 0.2",
                                  "9 30",
                                  "28.5 1.36 2 1",
                                  "stack.asc",
                                  "0",
                                  "firnwe.dat 0",
                                  "gmb.asc",
                                  "0",
                                  "gmbold.asc",
                                  "0",
                                  "gmb1.dat 0",
                                  "gmb2.dat 0",
                                  "1",
                                  "nonglac.dat 0"};
    for (int i = 0; i < 7; ++i) l.insert(l.end(), {"og" + std::to_string(i) + ".asc", "0"});
    return l;
}

// Holds the directory through a pointer, so a test with several cases can exchange it for a fresh
// one and no case finds the output of the one before.
class GlacierRun : public ::testing::Test {
protected:
    // Also called by the tests themselves after they exchange the directory, because the new one
    // starts without the case files.
    void SetUp() override { CopyCase("minimal", dir->path()); }

    // run.ctl with the snow model (method 1, no tables), the glacier grids
    // of the two files and "[ice_firn]".
    void Control(const std::vector<std::string>& cells, const std::vector<std::string>& codes,
                 const std::vector<std::string>& iceFirn) {
        // These names are the ones the standard-grid list below refers to, so the files have to be
        // in place before the run.
        WriteFile(*dir / "cells.asc", Grid(cells));
        WriteFile(*dir / "codes.asc", Grid(codes));
        std::string snow = "[snow_model]\n1\n60\n1\n0\n0\n0\n0.1\n1\n2.4\n2\n0\n0.01\n1.5\n3.5\n0.5\n0.9\n";
        // Expands to three lines per name: the grid file, a 0 and a table file with a 0. The two
        // loops and the lines between them keep the order of the section.
        for (const char* g : {"rain", "snow", "days", "age"}) snow += std::string(g) + ".asc\n0\n" + g + ".dat 0\n";
        snow += "albedo.dat 0\n";
        for (const char* g : {"outflow", "meltonly"}) snow += std::string(g) + ".asc\n0\n" + g + ".dat 0\n";
        snow += "solid.asc\n0\nliquid.asc\n0\nstorage.dat 0\ntotal.asc\n0\n0\n";
        std::string text = ReadFile(*dir / "run.ctl");
        text = Replaced(text, "[snow_model]\n0\n60\n", snow);
        // The count 7 is written by hand and has to match the seven grid lines below it. Albedo,
        // land use, temperature and precipitation carry default values, while the glacier grids
        // come from the two files written above.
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
        // Starts at 1 to leave out the empty placeholder, which would otherwise put a blank line
        // ahead of the first value.
        for (std::size_t i = 1; i < iceFirn.size(); ++i) text += iceFirn[i] + "\n";
        WriteFile(*dir / "run.ctl", text);
    }

    RunResult Run() { return RunKorva(dir->path(), {"run.ctl", "-diagfile:diag.xml"}); }

    std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
};

TEST_F(GlacierRun, FaultsOfTheGlacierGridsAndSectionEndTheConstruction) {
    // The valid base of the cases: row 2 has glacier 1 in columns 1 and 2, with fractions 1 and
    // 0.5. A case replaces one of the grids or one section line, so the fault it names is the one
    // that ends the run.
    const std::vector<std::string> cells = {"-9999 0 0 0", "1 0.5 0 0", "-9999 0 0 -9999"};
    const std::vector<std::string> codes = {"-9999 -9999 -9999 -9999", "1 1 -9999 -9999", "-9999 -9999 -9999 -9999"};
    struct Case {
        const char* name;
        std::vector<std::string> cells, codes;
        // Index into the section lines to replace by the value; 0 means the section stays as it
        // is.
        int line;
        const char* value;
        int code;
        const char* message;
    };
    // In the case of two sub-basins the code 1.4 in column 3 is expected to count as glacier 1.
    // That cell lies in zone 2 while the glacier was first met in zone 1, hence code 84. The nan
    // is rejected with code 22, a different code from the 80 of the other glacier checks.
    const Case cases[] = {
        {"no glacierized cell",
         {"-9999 0 0 0", "0 0 0 0", "-9999 -9999 0 -9999"},
         codes,
         0,
         "",
         80,
         "There are no glacierized cells in GlacierizedCells-grid (all nodata or equal to 0)!"},
        {"a glacierized cell without code",
         cells,
         {"-9999 -9999 -9999 -9999", "-9999 1 -9999 -9999", "-9999 -9999 -9999 -9999"},
         0,
         "",
         80,
         "There is a cell in the GlacierizedCells-grid having no valid value in \nGlacierCodes (must be an integer "
         "ID for each separate glacier) at row 2 and col 1"},
        {"one glacier in two sub-basins",
         {"-9999 0 0 0", "1 0.5 0.2 0", "-9999 0 0 -9999"},
         {"-9999 -9999 -9999 -9999", "1 1 1.4 -9999", "-9999 -9999 -9999 -9999"},
         0,
         "",
         84,
         "glacier 1 is located in more than one subbasin:\nFirst cell was found in subbasin 1,\nwhereas the cell "
         "in row 2 and col 3 belongs to subbasin 2."},
        {"a glacierized fraction that is no number",
         {"-9999 0 0 0", "1 nan 0 0", "-9999 0 0 -9999"},
         codes,
         0,
         "",
         22,
         "the value nan in row 2, col 2 is no finite number"},
        {"two firn values", cells, codes, 25, "3 2500", 80,
         "Could not read the three parameters firn_levels (int),\nfirn_base (double), and deltafirnper100m"},
        {"no firn level", cells, codes, 25, "0 2500 0.2", 80, "firn_levels must be at least 1. Here: 0"},
        {"exponent 0", cells, codes, 27, "28.5 0 2 1", 80, "VAexponent of [ice_firn] must not be 0. Here: 0"},
    };
    for (const Case& c : cases) {
        // The new directory has to exist before SetUp is called, since SetUp copies the case into
        // it.
        dir = std::make_unique<TempDir>();
        SetUp();
        // Built anew for each case, so a replaced line does not carry over into the next one.
        auto lines = IceFirnLines();
        if (c.line) lines[static_cast<std::size_t>(c.line)] = c.value;
        Control(c.cells, c.codes, lines);
        const RunResult r = Run();
        // EXPECT instead of ASSERT lets the remaining cases run after one has failed; the name in
        // the message tells which it was.
        EXPECT_EQ(r.exitCode, c.code) << c.name << "\n" << r.output;
        EXPECT_TRUE(Contains(r.output, c.message)) << c.name << "\n" << r.output;
        EXPECT_TRUE(Contains(r.output, "Program aborted with exit code " + std::to_string(c.code))) << c.name;
    }
}

// 0, a negative value and nodata are cells without glacier, a GIS export's
// own nodata value (the lowest 4-byte float) among them.
TEST_F(GlacierRun, ValuesThatSayNoGlacierRun) {
    const std::vector<std::string> codes = {"-9999 -9999 -9999 -9999", "1 1 -9999 -9999", "-9999 -9999 -9999 -9999"};
    // Kept as text so that the cells and the header carry the same digits, without a conversion
    // through a number that could round them differently.
    const std::string gis = "-3.4028235e+38";
    const struct {
        const char* name;
        std::vector<std::string> cells;
        std::string nodata;  // of the file's header
    } cases[] = {
        {"a negative value at a cell without glacier", {"-9999 0 0 0", "1 0.5 0 0", "-9999 -0.5 -1 -9999"}, "-9999"},
        {"the nodata value of a GIS export",
         {gis + " " + gis + " " + gis + " " + gis, "1 0.5 " + gis + " " + gis, gis + " " + gis + " " + gis + " " + gis},
         gis},
    };
    for (const auto& c : cases) {
        dir = std::make_unique<TempDir>();
        SetUp();
        Control(c.cells, codes, IceFirnLines());
        // Control writes the header with -9999, so the no-data value is exchanged afterwards in
        // the finished file. In the first case the replacement puts the same text back.
        std::string grid = ReadFile(*dir / "cells.asc");
        WriteFile(*dir / "cells.asc", Replaced(grid, "nodata_value -9999\n", "nodata_value " + c.nodata + "\n"));
        const RunResult r = Run();
        EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << r.output;
        EXPECT_TRUE(Contains(r.output, "end of simulation reached successfully")) << c.name << "\n" << r.output;
    }
}

}  // namespace

namespace {

// One cell of 1 km at 3000 m, fully glacierized by glacier 1, with hourly
// temperatures of the two stations of the "interp" case and no
// precipitation; the firn stack starts cold with 3 levels of
// (3000 - 2500) x 0.2 = 100 mm. DDFfirn is 24 mm per degree and day.
class GlacierCell : public ::testing::Test {
protected:
    void SetUp() override { CopyCase("interp", dir.path()); }

    // Hours of 1 January 2000 with their temperature; the evaluation date.
    void Control(const std::vector<std::pair<int, double>>& hours, const std::string& date) {
        // The head of the station table has two columns, A and B, and the rows added below have to
        // supply one value for each.
        std::string stations =
            "temperature at two stations\nH  -  -  -  100   200\nX  -  -  -  3000  0\n"
            "Y  -  -  -  0     4000\nYY MM DD HH A     B\n";
        // Both stations get the same temperature, so the value at the cell does not depend on how
        // the two are weighted.
        for (const auto& h : hours)
            stations += "2000 1 1 " + std::to_string(h.first) + " " + std::to_string(h.second) + " " +
                        std::to_string(h.second) + "\n";
        WriteFile(dir / "stations.dat", stations);
        WriteFile(dir / "dem.asc",
                  "ncols 1\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1000\nnodata_value -9999\n3000\n");
        std::string snow = "[snow_model]\n1\n60\n1\n0\n0\n0\n0.1\n1\n2.4\n2\n0\n0.01\n1.5\n3.5\n0.5\n0.9\n";
        for (const char* g : {"rain", "snow", "days", "age"}) snow += std::string(g) + ".asc\n0\n" + g + ".dat 0\n";
        snow += "albedo.dat 0\n";
        for (const char* g : {"outflow", "meltonly"}) snow += std::string(g) + ".asc\n0\n" + g + ".dat 0\n";
        snow += "solid.asc\n0\nliquid.asc\n0\nstorage.dat 0\ntotal.asc\n0\n0\n";
        std::string text = ReadFile(dir / "run.ctl");
        text = Replaced(text, "[snow_model]\n0\n60\n", snow);
        // The case already lists three grids. Six are put in front of them, so the count becomes
        // 9; it has to be raised with each further line.
        text = Replaced(text, "[standard_grids]\n3\n",
                        "[standard_grids]\n9\n"
                        "zones.asc zonegrid_soilmodel fillcode = 0\n"
                        "a.asc albedo fillcode = 0 readcode = 0 defaultValue = 0.7\n"
                        "l.asc landuse1 fillcode = 0 readcode = 0 defaultValue = 1\n"
                        "p.asc precipitation fillcode = 0 readcode = 0 defaultValue = 0\n"
                        "c.asc GlacierizedCells fillcode = 0 readcode = 0 defaultValue = 1\n"
                        "g.asc GlacierCodes fillcode = 0 readcode = 0 defaultValue = 1\n");
        // The run spans the first to the last hour given, so the list must not be empty and has to
        // be in ascending order. Hours 23 and 24, for example, give a run of two steps.
        text = Replaced(text, "0     # start hour\n", std::to_string(hours.front().first) + " # start hour\n");
        text = Replaced(text, "2     # end hour\n", std::to_string(hours.back().first) + " # end hour\n");
        // Follows the same line order as IceFirnLines, with 24 in place of 2 as the firn melt
        // factor and the evaluation date filled in. The tables that Column reads, such as
        // firnwe.dat and gmb1.dat, have 2001 here instead of 0.
        text +=
            "\n[ice_firn]\n11\n3\n24\n1\n0.5\n0.1\n0.3\n0.2\n0.6\n1\n1\n1\n0\n0\n0\nfirn.asc\n0\nqfirn.dat 2001\n"
            "ice.asc\n0\nqice.dat 2001\nqglac.dat 2001\nqsnowglac.dat 0\n0\n3 2500 0.2\n" +
            date +
            "\n28.5 1.36 2 1\nstack.asc\n0\nfirnwe.dat 2001\ngmb.asc\n0\ngmbold.asc\n0\ngmb1.dat 2001\n"
            "gmb2.dat 0\n1\nnonglac.dat 0\n";
        for (int i = 0; i < 7; ++i) text += "og" + std::to_string(i) + ".asc\n0\n";
        WriteFile(dir / "run.ctl", text);
    }

    RunResult Run() { return RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"}); }

    // The value of the one sub-basin in each data row of a table (the last
    // field of each line that starts with the year).
    std::vector<double> Column(const std::string& file) {
        // Keeps the order of the rows, one value per time step. A row that ends in 295 after its
        // last blank or tab gives 295; heads are skipped because they do not start with the year.
        // A file without data rows gives an empty list, which then fails the comparison.
        std::vector<double> values;
        for (const std::string& line : ReadLines(dir / file)) {
            if (line.rfind("2000", 0) != 0) continue;
            values.push_back(std::stod(line.substr(line.find_last_of(" \t") + 1)));
        }
        return values;
    }

    TempDir dir;
};

TEST_F(GlacierCell, ColdFirnMeltsLevelByLevelAndTheBalanceFollows) {
    // A frozen hour, then two of 5 °C: 24 x 5 / 24 = 5 mm of firn an hour.
    Control({{0, -5}, {1, 5}, {2, 5}}, "9 30");
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The stack starts with 3 x 100 = 300 mm. The frozen hour takes nothing, the two warm ones 5
    // mm each. The melt column holds the amount of the single hour, while the balance adds up: 0,
    // -5, then -10.
    EXPECT_EQ(Column("firnwe.dat"), (std::vector<double>{300, 295, 290}));
    EXPECT_EQ(Column("qfirn.dat"), (std::vector<double>{0, 5, 5}));
    EXPECT_EQ(Column("qice.dat"), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(Column("gmb1.dat"), (std::vector<double>{0, -5, -10}));
    // Hourly steps stamped from hour 0 never reach hour 24 of a date.
    EXPECT_TRUE(Contains(r.output, "that step never comes, so the dynamic glaciers never change")) << r.output;
    // With no step at the evaluation date the balance entry must be missing, the opposite of what
    // the run over hours 23 and 24 expects.
    EXPECT_FALSE(Contains(r.output, "Glacierbalance"));
}

// A glacierized fraction above 1 is a fully glacierized cell: melt, tables,
// the glacier's area and the volume its balance gives are those of 1, while
// the grid itself keeps the value.
TEST_F(GlacierCell, AFractionAbove1CountsAsAFullCell) {
    // Returns the run and hands the volume and area text back through the second parameter. The
    // checks inside are EXPECT because ASSERT needs a function that returns nothing.
    const auto run = [this](const std::string& fraction, std::string& areas) {
        // Each run in a fresh copy of the case.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            std::filesystem::remove_all(entry.path());
        CopyCase("interp", dir.path());
        // Two warm hours melt 5 mm of firn each; hour 24 evaluates.
        Control({{23, 5}, {24, 5}}, "1 1");
        // Done after Control, which writes the line with fraction 1. The added writecode makes the
        // run write the grid, which is read back below to see that the fraction was kept.
        WriteFile(dir / "run.ctl",
                  Replaced(ReadFile(dir / "run.ctl"),
                           "c.asc GlacierizedCells fillcode = 0 readcode = 0 defaultValue = 1\n",
                           "c.asc GlacierizedCells fillcode = 0 readcode = 0 defaultValue = " + fraction +
                               " writecode = 3\n"));
        const RunResult r = Run();
        EXPECT_EQ(r.exitCode, 0) << r.output;
        const std::string diag = ReadFile(dir / "diag.xml");
        // Cuts the entry from the old volume up to the semicolon after the new area, so old and
        // new values are compared as one piece of text. If a label is missing the result is empty,
        // and the check of the old area in the first run then fails instead of letting two empty
        // texts agree.
        const std::size_t from = diag.find("Old Volume:");
        const std::size_t to = diag.find(";", diag.find("New Area:", from));
        areas = from == std::string::npos || to == std::string::npos ? "" : diag.substr(from, to - from);
        return r;
    };
    std::string full;
    const RunResult one = run("1", full);
    ASSERT_EQ(one.exitCode, 0) << one.output;
    // 1 km² of cell area.
    EXPECT_TRUE(Contains(full, "Old Area:\t1;")) << full;
    // Read before the next run, which empties the directory and with it these tables.
    const std::vector<double> firn = Column("firnwe.dat"), melt = Column("qfirn.dat"), balance = Column("gmb1.dat");
    EXPECT_EQ(melt, (std::vector<double>{5, 5}));
    EXPECT_FALSE(Contains(one.output, "glacierized fraction above 1"));
    // One fraction just above 1 and one far above it. Both have to give the text and columns of
    // the full cell, so neither 1.5 nor 7 may scale melt, area or volume.
    for (const char* fraction : {"1.5", "7"}) {
        SCOPED_TRACE(fraction);
        std::string areas;
        const RunResult r = run(fraction, areas);
        EXPECT_EQ(areas, full);
        EXPECT_EQ(Column("firnwe.dat"), firn);
        EXPECT_EQ(Column("qfirn.dat"), melt);
        EXPECT_EQ(Column("gmb1.dat"), balance);
        EXPECT_TRUE(Contains(r.output, "the grid GlacierizedCells holds a glacierized fraction above 1 at 1 "
                                       "cell; the snow model (snow_model) takes each of them as fully glacierized (1)"))
            << r.output;
        const std::string cells = ReadFile(dir / "c.asc");
        // Guards the subtraction below: sizes are unsigned, and a file shorter than four bytes
        // would give a huge offset.
        ASSERT_GE(cells.size(), sizeof(float));
        float f = 0;
        // Copies the last four bytes into a float, which avoids reading the text buffer through a
        // pointer of another type. The value is taken in the byte order of the machine that runs
        // the test.
        std::memcpy(&f, cells.data() + cells.size() - sizeof(float), sizeof(float));
        // Exact comparison works because 1.5 and 7 have exact float values; a fraction such as 1.1
        // would first be rounded, by stof as well.
        EXPECT_EQ(f, std::stof(fraction));
    }
}

TEST_F(GlacierCell, EvaluationWithoutBalanceChangeKeepsTheGlacier) {
    // Stamped 23 and 24: the step of hour 24 of 1 January evaluates.
    Control({{23, -5}, {24, -5}}, "1 1");
    // The grid line is changed in the finished control file, because Control itself gives no way
    // to have the glacier fraction written.
    std::string text = ReadFile(dir / "run.ctl");
    text = Replaced(text, "c.asc GlacierizedCells fillcode = 0 readcode = 0 defaultValue = 1\n",
                    "c.asc GlacierizedCells fillcode = 0 readcode = 0 defaultValue = 1 writecode = 3\n");
    WriteFile(dir / "run.ctl", text);
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_FALSE(Contains(r.output, "that step never comes"));
    const std::string diag = ReadFile(dir / "diag.xml");
    EXPECT_TRUE(Contains(diag, "Glacierbalance")) << r.output;
    // The text is matched letter by letter as the program logs it, spelling included. The entry is
    // expected even though the balance is 0, so it shows that the evaluation ran, not that the
    // area changed.
    EXPECT_TRUE(Contains(diag, "glaciers changed, updating glaicerlist now...")) << r.output;
    // Both hours are at -5 °C, so the 300 mm of firn stay and the balance remains 0 in both rows.
    // The fraction read back below must therefore still be 1.
    EXPECT_EQ(Column("firnwe.dat"), (std::vector<double>{300, 300}));
    EXPECT_EQ(Column("gmb1.dat"), (std::vector<double>{0, 0}));
    // The grid is written as floats; its one cell comes last.
    const std::string cells = ReadFile(dir / "c.asc");
    ASSERT_GE(cells.size(), sizeof(float));
    float f = 0;
    std::memcpy(&f, cells.data() + cells.size() - sizeof(float), sizeof(float));
    EXPECT_EQ(f, 1.0f);
}

}  // namespace
