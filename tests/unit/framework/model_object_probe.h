// A model object for the unit tests of the base: its log goes to a string
// and to a diagnostics file of its own, its protected parts are reachable,
// and the grid output is recorded instead of written.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "diaglog.h"
#include "modelobject.h"
#include "thrown_code.h"

namespace probe {

// A name unique to the running test, for temporary files.
inline std::string TestFile(const std::string& suffix) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return ::testing::TempDir() + "korva_" + info->test_suite_name() + "_" + info->name() + suffix;
}

inline std::vector<std::string> FileLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

class ProbeObject : public modelobject {
public:
    explicit ProbeObject(DiagLog& diagLog, const std::string& controlFilePath = "")
        : modelobject(diagLog, controlFilePath, 0, false, false, "", "", nullptr, 0, nullptr) {
        objectName = "probe_model";
    }

    bool OpenControl(const std::string& path) { return controlFile.Open(path); }
    ControlFileStream& Control() { return controlFile; }
    bool Active(int r, int c) const { return IsActive(r, c); }
    Matrix ZoneGrid() const { return zoneGrid; }
    Matrix RelativeCellArea() const { return relCellArea; }
    const std::string& ControlFileName() const { return controlFileName; }
    void SetGeometry(int columns, int rows) {
        ncols = columns;
        nrows = rows;
    }

    void HandleGridOutput(int index, int regionFlag, bool suppress) override {
        handled.push_back(index);
        handledRegionFlag = regionFlag;
        handledSuppress = suppress;
    }
    std::vector<int> handled;
    int handledRegionFlag = -1;
    bool handledSuppress = true;
};

// A probe with its own log; entries are read back from the console text and
// from the diagnostics file.
class ProbeTest : public ::testing::Test {
protected:
    ProbeTest() : logFile(TestFile(".xml")), log(console, logFile, 4), object(log) {}
    ~ProbeTest() override { std::remove(logFile.c_str()); }

    // The <line> elements written so far, behind the start line.
    std::vector<std::string> Elements() const {
        std::vector<std::string> lines = FileLines(logFile);
        if (lines.size() <= 5) return {};
        return std::vector<std::string>(lines.begin() + 5, lines.end());
    }

    // Writes a control file for this test and opens it in the probe.
    void UseControlFile(const std::string& text) {
        controlPath = TestFile(".ctl");
        std::ofstream(controlPath, std::ios::binary) << text;
        ASSERT_TRUE(object.OpenControl(controlPath));
    }
    void TearDown() override {
        object.Control().Close();
        if (!controlPath.empty()) std::remove(controlPath.c_str());
    }

    // Runs body, which must throw a model fault, and returns the code (-1 if nothing was thrown).
    template <class Body>
    static int CodeOf(Body body) {
        return ThrownCode(body, -1);
    }

    std::string logFile;
    std::ostringstream console;
    DiagLog log;
    ProbeObject object;
    std::string controlPath;
};

}  // namespace probe
