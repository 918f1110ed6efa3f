// A small catchment for tests of the set-up object: a zone grid, an
// elevation model and a control file in a fresh folder per test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "defltuzr.h"
#include "diaglog.h"
#include "gridpool.h"
#include "thrown_code.h"

namespace setup_test {

namespace fs = std::filesystem;

// Opens the protected parts that the tests look at.
class TestSetup : public defaultini {
public:
    using defaultini::defaultini;
    using defaultini::regionCodeGrid_;
    // These readers expose protected members of the base class by name, so a member renamed there
    // has to be followed here and the tests stay as they are.
    Matrix ZoneMatrix() const { return zoneGrid; }
    bool AsciiGrids() const { return writeAsciiGrids; }
    bool DoubleGrids() const { return writeDoubleGrids; }
    const std::string& InputDirectory() const { return initialStateDirectory; }
    double OffsetMinutes() const { return timeOffsetMinutes; }
    double OffsetHours() const { return timeOffsetHours; }
    const std::string& ControlFile() const { return controlFileName; }
    Matrix RelativeCellArea() const { return relCellArea; }
    Matrix Regions() const { return regionGrid; }
    Matrix Helper() const { return regionHelper; }
    // Returns a non-const reference, unlike its neighbours, so a test can change the list in place
    // and not only read it.
    std::vector<int>& IrrigationCodes() { return irrigationCodes_; }
    // Entries count from 0. The cast does not check the range: a negative entry turns into a huge
    // index.
    int WriteCodeOf(int entry) const { return writeCodes_[static_cast<std::size_t>(entry)]; }
};

// The zone grid of most tests: 5 columns, 4 rows, 8 active cells in ragged
// rows (row 3 empty), zone codes 7, 3 and 500.
inline const char* kZoneRows =
    "-9999 7 -9999 7 -9999\n"
    "3 3 -9999 500 500\n"
    "-9999 -9999 -9999 -9999 -9999\n"
    "-9999 -9999 3 3 -9999\n";

// Elevations: the largest value inside the active extents (900) stands at
// an inactive cell; 5000 lies outside every extent.
inline const char* kElevationRows =
    "5000 110 900 130 5000\n"
    "200 210 220 230 240\n"
    "5000 5000 5000 5000 5000\n"
    "5000 5000 320 330 5000\n";

// Keeps the control file as an ordered list of headers and bodies in memory. A test edits that
// list first and calls Build afterwards, because Build writes the text to disk at that moment and
// later edits no longer reach the object.
class SetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Suite and test name together make the folder name, so two tests do not share files.
        dir_ = fs::path(::testing::TempDir()) /
               (std::string("setupobj_") + ::testing::UnitTest::GetInstance()->current_test_suite()->name() + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that ended before TearDown leaves its folder behind, and old files in it could
        // satisfy a later test.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        pool_ = GridPool();
        // Reports of filled holes go to the working directory.
        previousDir_ = fs::current_path();
        fs::current_path(dir_);
        // The log needs the folder to exist, since its second output is a file there; the first is
        // console_, which Console and ConsoleLines read back.
        log_ = std::make_unique<DiagLog>(console_, (dir_ / "diag.xml").string(), 4);
        WriteGrid("zone.asc", 5, 4, kZoneRows);
        WriteGrid("dem.asc", 5, 4, kElevationRows);
        // ControlText writes the sections in the order of this list. The paths are built from
        // Dir(), so the two grids written above must keep their names.
        sections_ = {
            {"[output_interval]", "1\n0\n0\n60\nDefaultOutputDirectory = " + Dir() + "/\n"},
            {"[output_list]", "0\n"},
            {"[coordinates]", "47.5\n8.25\n15\n1\n"},
            {"[meteo_data_count]", "2\n"},
            {"[meteo_names]", "temperature\nprecipitation\n"},
            {"[zone_grid]", Dir() + "/zone.asc\n"},
            {"[elevation_model]", Dir() + "/dem.asc\n"},
            {"[standard_grids]", "1\n" + Dir() +
                                     "/five.asc five fillcode = 0 readcode = 0 defaultValue = 5 writecode = 3 "
                                     "outname = five_out.asc\n"},
            {"[variable_grids]", "1\n" + Dir() + "/store.asc soil_storage 0 2.5\n0\n2\n"},
            {"[model_time]", "0\n1\n1\n2004\n23\n2\n1\n2004\n"},
            {"[landuse_table]", "0\n"},
            {"[soil_table]", "0\n"},
            {"[radiation_correction]", "1\n"},
            {"[region_transition_distance]", "1000\n"},
        };
    }

    void TearDown() override {
        // Null when the test never called Build. The set-up was given the log and the pool, so it
        // goes first.
        if (setup_) setup_->DeleteModule();
        setup_.reset();
        log_.reset();
        // Leave the folder before deleting it: some platforms refuse to remove the current
        // directory.
        fs::current_path(previousDir_);
        fs::remove_all(dir_);
    }

    std::string Dir() const { return dir_.string(); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    void WriteFile(const std::string& name, const std::string& content) {
        // Binary mode keeps each "\n" as one byte on every platform. The temporary stream closes
        // at the end of the statement, so the file is complete when the method returns.
        std::ofstream(Path(name), std::ios::binary) << content;
    }

    void WriteGrid(const std::string& name, int columns, int rows, const std::string& cells, double nodata = -9999) {
        std::ostringstream text;
        // Six header lines of a word and a number. ReadAsciiCells skips the same count. The cells
        // are written as given and not compared with columns and rows.
        text << "ncols " << columns << "\nnrows " << rows << "\nxllcorner 1000\nyllcorner 2000\ncellsize 100\n"
             << "nodata_value " << nodata << "\n"
             << cells;
        WriteFile(name, text.str());
    }

    // Replaces the body of a section, or adds the section at the end.
    void Section(const std::string& header, const std::string& body) {
        for (auto& s : sections_)
            if (s.first == header) {
                // The section keeps its place, so the order of the control file does not change.
                s.second = body;
                return;
            }
        sections_.emplace_back(header, body);
    }
    // Removes the first section with this header; an unknown header changes nothing.
    void DropSection(const std::string& header) {
        for (auto it = sections_.begin(); it != sections_.end(); ++it)
            if (it->first == header) {
                sections_.erase(it);
                return;
            }
    }

    std::string ControlText() const {
        std::string text;
        // Bodies end with their own newline, so the added one leaves a blank line between
        // sections: "0\n" becomes "[soil_table]\n0\n\n".
        for (const auto& s : sections_) text += s.first + "\n" + s.second + "\n";
        return text;
    }

    // Builds the set-up for the control file of the sections, or for the
    // given text.
    TestSetup& Build() { return Build(ControlText()); }
    TestSetup& Build(const std::string& text) {
        WriteFile("basin.ctl", text);
        const std::string control = Path("basin.ctl");
        // Starts at -1 so that the check for 0 also shows that the constructor has set it.
        int error = -1;
        setup_ = std::make_unique<TestSetup>(error, *log_, control, nullptr, 200, 1, &pool_);
        EXPECT_EQ(error, 0);
        return *setup_;
    }

    // Runs steps up to and including `last`; returns the code thrown, 0 if none.
    int StepThrough(int last = defaultini::kLastInitStep) {
        bool done = false;
        // Needs a built set-up. The loop ends when the counter passes `last`, when a step reports
        // done, or when a step throws. A later call goes on from the current counter, so a test
        // can stop, look and continue.
        return ThrownCode([&] {
            while (setup_->InitStepCounter() <= last && !done) setup_->InitStep(done);
        });
    }

    int BuildAndRun(int last = defaultini::kLastInitStep) {
        Build();
        return StepThrough(last);
    }

    std::string Console() const { return console_.str(); }

    // Lines of the console (one per log entry line).
    std::vector<std::string> ConsoleLines() const {
        std::vector<std::string> lines;
        std::istringstream in(console_.str());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    static std::vector<std::vector<double>> ReadAsciiCells(const std::string& path, int columns, int rows) {
        std::ifstream in(path);
        std::string word;
        double value = 0;
        // Skips the six header pairs, whatever their names.
        for (int i = 0; i < 6; ++i) in >> word >> value;
        std::vector<std::vector<double>> cells(static_cast<std::size_t>(rows),
                                               std::vector<double>(static_cast<std::size_t>(columns)));
        // Cells are read row by row. Where the file is short or absent, the remaining cells are 0,
        // so compare with values other than 0 to notice it.
        for (auto& row : cells)
            for (double& v : row) in >> v;
        return cells;
    }

    fs::path dir_;
    fs::path previousDir_;
    // Declared before log_ and setup_: members are destroyed in reverse order, so the stream
    // outlives the log, and the log and pool outlive the set-up.
    std::ostringstream console_;
    std::unique_ptr<DiagLog> log_;
    GridPool pool_;
    std::unique_ptr<TestSetup> setup_;
    std::vector<std::pair<std::string, std::string>> sections_;
};

}  // namespace setup_test
