// The end of a run when one of its outputs cannot be written: every other
// table and the state file are written whole, each row once, and the run
// ends with the code of the failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "ctrlc.h"
#include "modappli.h"
#include "run_fixture.h"
#include "thrown_code.h"
#include "unwritable.h"
#include "watched_console.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The tables of the superposition, the evapotranspiration, the interception,
// the snow model, the infiltration and the grid statistics that the case
// writes beside those of the soil model and the routing.
const std::vector<std::string> kSubModelTables = {"temp_sup.sta",
                                                  "temp_sup2.sta",
                                                  "etp.stat",
                                                  "etr_Layer_1.stat",
                                                  "throughfall.stat",
                                                  "throughfall_Layer_1.stat",
                                                  "albedo.dat",
                                                  "outflow.dat",
                                                  "infex.stat",
                                                  "nfk.stat",
                                                  "p.stat"};

std::vector<std::string> Joined(std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Six hourly steps of the soil model and the routing on two sub-basins, with
// a zonal statistics table of the interpolated temperature and of the soil
// model, the routed discharge compared with an observation, a reservoir and
// an external abstraction with their tables, a special-output file and the
// state file: every kind of output the end of a run writes.
class EndOfRun : public fixture::RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        // The control file names its files relative to the working directory.
        home = fs::current_path();
        fs::current_path(dir);
    }
    void TearDown() override {
        fs::current_path(home);
        RunTest::TearDown();
    }

    void WriteCase() {
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename() != "diag.xml") fs::remove_all(entry.path());
        const fs::path cases = fs::path(KORVA_TEST_DATA) / ".." / "e2e" / "cases" / "routed";
        for (const char* name : {"dem.asc", "stations.dat", "zones.asc"}) fs::copy_file(cases / name, dir / name);
        std::string control = ReadText(cases / "run.ctl");
        const std::string channel = " OL 1 (km=1, kf=10, Bm=5, Bf=50, hb=100, Mm=25, Mf=15, I=0.001, L=400, A=0.05)\n";
        control = Replaced(control, channel,
                           channel +
                               " SP 1 (file = res1.txt, V0 = 500, C0 = 0 0 0 0 0 0 0 0 0)\n"
                               " AL 1 (=extern abstraction_1.txt 0.2 0.5 0.3 mm)\n");
        control = Replaced(control, "temperature.sta 0", "temperature.sta 2001");
        control = Replaced(control, "0             # column descriptors", "1             # column descriptors\n2 1");
        control = Replaced(control, "[special_output]\n0\n60\n",
                           "[special_output]\n1\n60\nnumfiles = 1;\n{\n  filename = points.txt; header = cells;\n"
                           "  entity = { ID = temperature; Symbol = T; Xcoords = 1150 1250; Ycoords = 2150 2150; }\n"
                           "}\n");
        control += "\n[abstraction_rule_reservoir_1]\n2\n0 0\n2000 2\n";
        // Tables of each sub-model that writes them: the superposition (two
        // entities), the evapotranspiration (its inputs as standard grids),
        // the snow model, the interception, the infiltration excess and the
        // statistics of two standard grids.
        std::string grids = "[standard_grids]\n19\n";
        for (const char* grid :
             {"landuse1 1", "leaf_area_index1 3", "vegetation_coverage_degree1 0.8", "SurfaceCanopyResistance1 60",
              "SurfaceIntercepResistance1 20", "RoughnessLength1 0.1", "SurfaceEvaporationResistance 200", "albedo 0.2",
              "wind_speed 2", "global_radiation 100", "vapor_pressure 8"}) {
            const std::string line(grid);
            const std::size_t space = line.find(' ');
            grids += "none " + line.substr(0, space) +
                     " fillcode = 0 readcode = 0 defaultValue =" + line.substr(space) + "\n";
        }
        control = Replaced(control, "[standard_grids]\n8\n", grids);
        control = Replaced(control, "nfk.asc available_soil_moisture fillcode = 0 readcode = 0 defaultValue = 100",
                           "nfk.asc available_soil_moisture fillcode = 0 readcode = 0 defaultValue = 100 "
                           "statfile = nfk.stat statcode = 2001");
        control = Replaced(control, "p.asc precipitation fillcode = 0 readcode = 0 defaultValue = 2",
                           "p.asc precipitation fillcode = 0 readcode = 0 defaultValue = 2 "
                           "statfile = p.stat statcode = 2001");
        control = Replaced(
            control, "[RegionalSuperposition]\n0     # flow control parameter\n60    # time interval, minutes\n",
            "[RegionalSuperposition]\n1\n60\nNumberOfEntities = 1;\ntemp_sup {\n"
            "entityinputgrid = temperature;\nregions = 1;\nweights = 1.0;\n"
            "outputgrid = temp_sup.asc; writecode = 0;\noutputtable = temp_sup.sta; statcode = 2001;\n}\n");
        control = Replaced(control, "NumberOfEntities = 1;", "NumberOfEntities = 2;");
        control = Replaced(control, "statcode = 2001;\n}\n",
                           "statcode = 2001;\n}\ntemp_sup2 {\nentityinputgrid = temperature;\nregions = 1;\n"
                           "weights = 1.0;\noutputgrid = temp_sup2.asc; writecode = 0;\noutputtable = temp_sup2.sta; "
                           "statcode = 2001;\n}\n");
        control = Replaced(control, "[evapotranspiration]\n0\n60\n",
                           "[evapotranspiration]\n1\n60\n1\n1 1 1 1 1 1 1 1 1 1 1 1\n"
                           "0.25 0.25 0.25 0.25 0.25 0.25 0.25 0.25 0.25 0.25 0.25 0.25\n1.0\n"
                           "etp.asc\n0\netp.stat 2001\netr.asc\n0\netr.stat 2001\nevap.asc\n0\nevap.stat 0\n"
                           "evar.asc\n0\nevar.stat 0\nsnowev.asc\n0\nsnowev.stat 0\neip.asc\n0\neip.stat 0\n"
                           "rgex.stat 0\n0.23 0.77 0 0\n0.072 -0.808 1.749 -0.239\n0.7 0.05\n1000\n"
                           "0 0 0 0 0 0 0 0 0 0 0 0\n0.5 0\ncloud.stat 0\n");
        control = Replaced(control, "[snow_model]\n0\n60\n",
                           "[snow_model]\n1\n60\n1\n0\n0\n0\n0.1\n1\n2.4\n2\n0\n0.01\n1.5\n3.5\n0.5\n0.9\n"
                           "rain.asc\n0\nrain.dat 0\nsnow.asc\n0\nsnow.dat 0\ndays.asc\n0\ndays.dat 0\nage.asc\n0\n"
                           "age.dat 0\nalbedo.dat 2001\noutflow.asc\n0\noutflow.dat 2001\nmeltonly.asc\n0\n"
                           "meltonly.dat 0\nsolid.asc\n0\nliquid.asc\n0\nstorage.dat 0\ntotal.asc\n0\n0\n");
        control =
            Replaced(control, "[interception_model]\n0\n60\n",
                     "[interception_model]\n1\n60\n1\nthroughfall.asc\n0\nthroughfall.stat 2001\n"
                     "icept_evap.asc\n0\nicept_evap.stat 0\nicept_storage.asc\n0\nicept_storage.stat 0\n0.2\n0\n");
        control = Replaced(control, "[infiltration_model]\n0\n60\n",
                           "[infiltration_model]\n1\n60\ninfex.asc\n0\ninfex.stat 2001\nsat.asc\n0\n0.25\n");
        if (twoPointFiles)
            control = Replaced(control, "numfiles = 1;\n{\n  filename = points.txt; header = cells;\n",
                               "numfiles = 2;\n{\n  filename = points.txt; header = cells;\n"
                               "  entity = { ID = temperature; Symbol = T; Xcoords = 1150; Ycoords = 2250; }\n"
                               "}\n{\n  filename = points2.txt; header = cells;\n");
        std::ofstream(controlFile) << control;
        std::string observed = "YY MM DD HH q\n";
        for (int h = 0; h < 20; ++h) observed += "2005 1 1 " + std::to_string(h) + " 0.01\n";
        std::ofstream(dir / "observed.txt") << observed;
    }

    // The outputs the end of a run writes, by name.
    std::map<std::string, std::string> Outputs() const {
        std::map<std::string, std::string> files;
        for (const std::string& name :
             Joined({"temperature.sta", "qd.stat", "qg.stat", "qstat.txt", "res1.txt", "abstraction_1.txt",
                     "points.txt", "points2.txt", "peak.asc", "state.txt"},
                    kSubModelTables))
            files[name] = fs::is_regular_file(dir / name) ? ReadText(dir / name) : std::string("(none)");
        return files;
    }

    fs::path home;
    bool twoPointFiles = false;
};

TEST_F(EndOfRun, OneOutputThatCannotBeWrittenLosesNothingOfTheOthers) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    WriteCase();
    ASSERT_EQ(Build().run(), 0) << Console();
    app->ClearMemory();
    const std::map<std::string, std::string> whole = Outputs();
    for (const auto& [name, text] : whole) {
        if (name != "points2.txt") {
            ASSERT_NE(text, "(none)") << name << "\n" << Console();
        }
    }
    // Every table holds its six steps, the goodness of fit as well.
    EXPECT_NE(whole.at("qstat.txt").find("LIN. R-SQUARE"), std::string::npos);
    EXPECT_NE(whole.at("points.txt").find("2005\t1\t1\t5\t"), std::string::npos) << whole.at("points.txt");
    for (const std::string& table : kSubModelTables)
        EXPECT_NE(whole.at(table).find("2005\t 1\t 1\t 5\t"), std::string::npos) << table << "\n" << whole.at(table);

    struct Case {
        const char* what;
        std::string file;
        bool folder;  // a folder in the file's place; else a full disk
        int code;
        std::string entry;
        // The state file's place holds a folder as well: the run still ends
        // with the first failure, and the state file is tried all the same.
        bool stateFolderToo = false;
        // A second file on a full disk: the run ends with the failure of
        // the one flushed first.
        std::string alsoFull = "";
    };
    const std::vector<Case> cases = {
        {"the first table the end flushes", "temperature.sta", false, 16, "cannot close temperature.sta"},
        {"a soil-model table", "qd.stat", false, 16, "cannot close qd.stat"},
        {"the routed discharge", "qstat.txt", false, 16, "cannot close qstat.txt"},
        {"the reservoir table", "res1.txt", false, 65, "error writing reservoir file res1.txt"},
        {"the abstraction table", "abstraction_1.txt", false, 65, "error writing abstraction file abstraction_1.txt"},
        {"the special output", "points.txt", false, 18, "write error points.txt ! (18)"},
        {"the special output's folder", "points.txt", true, 65, "error opening file points.txt"},
        {"a soil-model table's folder", "qd.stat", true, 15, "error opening \nqd.stat"},
        {"the routed discharge's folder: no goodness of fit is tried after its rows", "qstat.txt", true, 15,
         "error opening \nqstat.txt"},
        {"the reservoir table's folder", "res1.txt", true, 65, "error opening reservoir file res1.txt"},
        {"the abstraction table's folder", "abstraction_1.txt", true, 65,
         "error opening reservoir file abstraction_1.txt"},
        {"the peak-flow grid the soil model writes as it ends", "peak.asc", false, 18, "write error peak.asc ! (18)"},
        {"the state file", "state.txt", true, 72, "error writing the state file state.txt"},
        {"the superposition", "temp_sup.sta", false, 16, "cannot close temp_sup.sta"},
        {"the real evapotranspiration", "etr_Layer_1.stat", false, 16, "cannot close etr_Layer_1.stat"},
        {"a snow-model table", "outflow.dat", false, 16, "cannot close outflow.dat"},
        {"an interception table", "throughfall.stat", false, 16, "cannot close throughfall.stat"},
        {"the infiltration excess", "infex.stat", false, 16, "cannot close infex.stat"},
        {"a standard grid's statistics", "p.stat", false, 16, "cannot close p.stat"},
        {"a soil-model table and the state file", "qd.stat", false, 16, "cannot close qd.stat", true},
        {"the reservoir table, flushed before the superposition", "res1.txt", false, 65,
         "error writing reservoir file res1.txt", false, "temp_sup.sta"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        console.str("");
        WriteCase();
        ModellApplication& a = Build();
        ASSERT_EQ(a.run(), 0) << Console();
        unwritable::Put((dir / c.file).string(), c.folder);
        if (c.stateFolderToo) unwritable::Put((dir / "state.txt").string(), true);
        if (!c.alsoFull.empty()) unwritable::Put((dir / c.alsoFull).string(), false);
        EXPECT_EQ(ThrownCode([&] { a.ClearMemory(); }), c.code);
        // Once: a table that failed is not tried again as the run ends.
        EXPECT_EQ(Count(Console(), c.entry), 1u) << Console();
        if (c.stateFolderToo) {
            EXPECT_EQ(Count(Console(), "error writing the state file state.txt"), 1u) << Console();
        }
        if (!c.alsoFull.empty()) {
            EXPECT_EQ(Count(Console(), "cannot close " + c.alsoFull), 1u) << Console();
        }
        EXPECT_TRUE(Logged("Exception in Modellapplication::ClearMemory() caught!")) << Console();
        EXPECT_FALSE(Logged("the end.")) << "a failed end is no end";
        app.reset();
        fs::remove_all(dir / c.file);
        if (c.stateFolderToo) fs::remove_all(dir / "state.txt");
        if (!c.alsoFull.empty()) fs::remove(dir / c.alsoFull);
        const std::map<std::string, std::string> kept = Outputs();
        for (const auto& [name, text] : whole) {
            if (name == c.file || (c.stateFolderToo && name == "state.txt") || name == c.alsoFull) continue;
            EXPECT_EQ(kept.at(name), text) << name;
        }
    }
}

// A run that fails in its time loop writes the rows of the steps before
// into every table also when one table cannot be written, each once: within
// a sub-model the tables after the one that fails are written too. The step
// of 3 h fails after the routing (its grid of the step cannot be written),
// so the rows that the soil model, the routing, the reservoir and the
// abstraction stored in it are left out.
TEST_F(EndOfRun, FailedStepWritesTheOtherTablesWhenOneCannotBeWritten) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    twoPointFiles = true;
    const auto failingRun = [&](const std::string& broken) {
        console.str("");
        WriteCase();
        const std::string control = Replaced(ReadText(controlFile), "[standard_grids]\n19\n",
                                             "[standard_grids]\n20\nfive.asc five fillcode = 0 readcode = 0 "
                                             "defaultValue = 5 writecode = 2 outname = five.asc\n");
        std::ofstream(controlFile) << control;
        fs::create_symlink("/dev/full", dir / "five_20050101.003");
        ModellApplication& a = Build();
        // The headers are written at set-up; the rows go out at the end.
        if (!broken.empty()) {
            fs::remove(dir / broken);
            fs::create_symlink("/dev/full", dir / broken);
        }
        const int code = ThrownCode([&] { a.run(); });
        app.reset();
        if (!broken.empty()) fs::remove(dir / broken);
        return code;
    };
    ASSERT_EQ(failingRun(""), 18) << Console();
    const std::map<std::string, std::string> kept = Outputs();
    // The steps of 0 to 2 h, the last that every sub-model finished.
    for (const std::string& table :
         Joined({"temperature.sta", "qd.stat", "qg.stat", "qstat.txt", "res1.txt", "abstraction_1.txt"},
                kSubModelTables)) {
        EXPECT_NE(kept.at(table).find("\t 2\t"), std::string::npos) << table << "\n" << kept.at(table);
        EXPECT_EQ(kept.at(table).find("\t 3\t"), std::string::npos) << table << "\n" << kept.at(table);
    }
    for (const char* table : {"points.txt", "points2.txt"}) {
        EXPECT_NE(kept.at(table).find("2005\t1\t1\t2\t"), std::string::npos) << table << "\n" << kept.at(table);
        EXPECT_EQ(kept.at(table).find("2005\t1\t1\t3\t"), std::string::npos) << table << "\n" << kept.at(table);
    }
    EXPECT_EQ(kept.at("qstat.txt").find("R-SQUARE"), std::string::npos);

    struct Case {
        const char* what;
        std::string file;
        std::string entry;
    };
    const std::vector<Case> cases = {
        {"the soil model's first table", "qd.stat", "cannot close qd.stat"},
        {"the routed discharge before the reservoir and abstraction tables", "qstat.txt", "cannot close qstat.txt"},
        {"the abstraction table before the reservoir's", "abstraction_1.txt",
         "error writing abstraction file abstraction_1.txt"},
        {"the first special-output file", "points.txt", "write error points.txt ! (18)"},
        {"the superposition's first entity", "temp_sup.sta", "cannot close temp_sup.sta"},
        {"the evapotranspiration's first table", "etp.stat", "cannot close etp.stat"},
        {"the interception's first layer", "throughfall.stat", "cannot close throughfall.stat"},
        {"the snow model's table before the albedo's", "outflow.dat", "cannot close outflow.dat"},
        {"the infiltration excess before the soil model's tables", "infex.stat", "cannot close infex.stat"},
        {"the first standard grid's statistics", "nfk.stat", "cannot close nfk.stat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(failingRun(c.file), 18) << "the fault that stopped the run";
        EXPECT_EQ(Count(Console(), c.entry), 1u) << Console();
        const std::map<std::string, std::string> files = Outputs();
        for (const auto& [name, text] : kept) {
            if (name != c.file) {
                EXPECT_EQ(files.at(name), text) << name;
            }
        }
    }
}

// The Ctrl-C menu's "flush buffers and go on" writes every table, and one
// that cannot be written ends the run with its code: a Ctrl-C in the step
// of 2 h, answered at the start of the step of 3 h, with the direct-flow
// table on a full disk.
TEST_F(EndOfRun, MenuFlushThatCannotWriteATableEndsTheRun) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    struct Case {
        std::vector<std::string> full;
        int code;
        std::string entry;
    };
    // The menu flushes the superposition before the routing, as a failed
    // step does: its failure is the first.
    const std::vector<Case> cases = {{{"qd.stat"}, 16, "cannot close qd.stat"},
                                     {{"res1.txt", "temp_sup.sta"}, 16, "cannot close temp_sup.sta"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        WriteCase();
        ModellApplication* current = nullptr;
        fixture::WatchedConsole watched("temperature 1.1.2005 2. h", [&] { current->CtrlCState = 1; });
        std::ostream watchedStream(&watched);
        log.reset();  // one log of the diagnostics file at a time
        log = std::make_unique<DiagLog>(watchedStream, diagnosticsFile, 4);
        ModellApplication& a = Build();
        current = &a;
        std::istringstream answer("3");
        a.SetMenuInput(answer);
        for (const std::string& name : c.full) unwritable::Put((dir / name).string(), false);
        EXPECT_EQ(ThrownCode([&] { a.run(); }), c.code);
        EXPECT_EQ(Count(watched.Text(), c.entry), 1u) << watched.Text();
        EXPECT_EQ(watched.Text().find("temperature 1.1.2005 3. h"), std::string::npos) << watched.Text();
        app.reset();
        log.reset();
        ResetCtrlCHandler();
        for (const std::string& name : c.full) fs::remove(dir / name);
        // The other tables hold the rows of 0 to 2 h.
        const std::string routed = ReadText(dir / "qstat.txt");
        EXPECT_NE(routed.find("\t 2\t"), std::string::npos) << routed;
        EXPECT_EQ(routed.find("\t 3\t"), std::string::npos) << routed;
    }
}

}  // namespace
