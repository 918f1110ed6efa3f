// A whole run for the unit tests of the driver: a 4 x 3 catchment of two
// zones and a control file with every sub-model switched off, in a folder of
// the test's own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "diaglog.h"
#include "modappli.h"

namespace fixture {

// Gives a driver test a small model input in a folder named after the test, and an application
// that runs on it. SetUp writes the two grids and the control file that points to them, then opens
// a log whose console is a string stream. Build works from what is there when it is called, so a
// test can rewrite the control file or swap the log first.
inline std::string MinimalControlFile(const std::string& dir) {
    // Outputs (and the lock of the output folder) in the test's own folder.
    return "[output_interval]\n1\n0\n0\n0\nDefaultOutputDirectory = " + dir +
           "/\n\n"
           "[output_list]\n0\n\n"
           "[coordinates]\n36.5\n-84.2\n-75\n0\n\n"
           "[meteo_data_count]\n0\n\n[meteo_names]\n\n"
           "[zone_grid]\n" +
           dir +
           "/zones.asc\n\n"
           "[elevation_model]\n" +
           dir +
           "/dem.asc\n\n"
           "[standard_grids]\n0\n\n[variable_grids]\n0\n\n"
           "[model_time]\n0\n1\n1\n2005\n24\n31\n12\n2005\n\n"
           "[landuse_table]\n0\n\n[soil_table]\n0\n\n[substance_transport]\n0\n\n"
           "[region_transition_distance]\n1000\n\n"
           "[precipitation_correction]\n0\n0.5\n1\n0\n1\n0\n\n"
           "[RegionalSuperposition]\n0\n60\n\n[radiation_correction]\n0\n60\n\n"
           "[evapotranspiration]\n0\n60\n\n[snow_model]\n0\n60\n\n[interception_model]\n0\n60\n\n"
           "[soil_model]\n0\n60\n\n[infiltration_model]\n0\n60\n\n[routing_model]\n0\n60\n\n"
           "[special_output]\n0\n60\n";
}

class RunTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::path(::testing::TempDir()) /
              (std::string("driver_") + info->test_suite_name() + "_" + info->name());
        // Leftovers of a run that ended before its TearDown would otherwise be read as output of
        // this one.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        const std::string header =
            "ncols 4\nnrows 3\nxllcorner 1000\nyllcorner 2000\ncellsize 100\nnodata_value -9999\n";
        // Three of the twelve cells hold the nodata value, which leaves five cells in zone 1 and
        // four in zone 2.
        std::ofstream(dir / "zones.asc") << header << "-9999 1 1 2\n1 1 2 2\n-9999 1 2 -9999\n";
        std::ofstream(dir / "dem.asc") << header << "510 500 490 480\n505 495 485 470\n500 490 480 460\n";
        controlFile = (dir / "run.ctl").string();
        std::ofstream(controlFile) << MinimalControlFile(dir.string());
        diagnosticsFile = (dir / "diag.xml").string();
        log = std::make_unique<DiagLog>(console, diagnosticsFile, 4);
    }

    void TearDown() override {
        // The application was built on *log, so it goes before the log; the folder goes last.
        app.reset();
        log.reset();
        std::filesystem::remove_all(dir);
    }

    ModellApplication& Build() {
        args = {std::string("korva"), controlFile};
        // The pointers lead into the strings of args, so args must be filled first and stay
        // unchanged while argv is in use. The closing null is not in the count of 2.
        argv = {args[0].data(), args[1].data(), nullptr};
        // Without the reset, make_unique would construct the new application while the old one
        // still exists.
        app.reset();  // as the driver does: one run after the other
        app = std::make_unique<ModellApplication>(*log, 2, argv.data(), 1);
        return *app;
    }

    std::string Console() const { return console.str(); }
    std::string Diagnostics() const {
        std::ifstream in(diagnosticsFile);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool Logged(const std::string& text) const { return Console().find(text) != std::string::npos; }

    std::filesystem::path dir;
    std::string controlFile;
    std::string diagnosticsFile;
    // Members are destroyed in reverse order, so the console outlives the log and the log outlives
    // the application.
    std::ostringstream console;
    std::unique_ptr<DiagLog> log;
    std::vector<std::string> args;
    std::vector<char*> argv;
    std::unique_ptr<ModellApplication> app;
};

}  // namespace fixture
