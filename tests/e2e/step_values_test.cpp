// The net behind the checks of the input: a step whose sub-basin sums or
// table values are no finite numbers, or lie beyond 1e15, ends the run with
// code 68 before the value reaches an output.
#include <gtest/gtest.h>

#include <string>

#include "e2e_support.h"

using namespace e2e;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const char* const kNet = ": a step must give a finite number of at most 1e15 in magnitude";

TEST(StepValues, RunoffOfTheSoilModelBeyondTheBound) {
    TempDir dir;
    CopyCase("soil", dir.path());
    WriteFile(dir / "run.ctl",
              Replaced(ReadFile(dir / "run.ctl"), "precipitation fillcode = 0 readcode = 0 defaultValue = 2",
                       "precipitation fillcode = 0 readcode = 0 defaultValue = 1e300"));
    const RunResult r = RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
    EXPECT_EQ(r.exitCode, 68) << r.output;
    // Nearly all of the 1e300 mm runs off directly; the storage of the
    // direct flow (k 2 h, steps of 1 h) passes 1 - e^-0.5 of it at once.
    // The case has no interpolator: its one pass is dated -9999.
    EXPECT_TRUE(Contains(r.output, std::string("QD (table qd.stat) holds 3.93469e+299 for sub-basin 1 at "
                                               "-9999.-9999.-9999, hour -9999 in the sub-model soil_model") +
                                       kNet))
        << r.output;
    EXPECT_TRUE(Contains(ReadFile(dir / "diag.xml"), "Program aborted with exit code 68"));
    // The table keeps its header and no row of the step.
    EXPECT_EQ(ReadLines(dir / "qd.stat").size(), 3u);
}

TEST(StepValues, MeanDeficitOfTheSoilModelBeyondTheBound) {
    // A deficit of 1e20 times the available soil moisture of 100 mm: the
    // mean deficit of 1e22 mm lets no water run off, every flow stays
    // finite, and the deficit itself ends the run.
    TempDir dir;
    CopyCase("soil", dir.path());
    WriteFile(dir / "run.ctl", Replaced(ReadFile(dir / "run.ctl"), "0.5 0.5     # SDini", "1e20 1e20   # SDini"));
    const RunResult r = RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
    EXPECT_EQ(r.exitCode, 68) << r.output;
    EXPECT_TRUE(Contains(r.output, std::string("SD (table sd.stat) holds 1e+22 for sub-basin 1 at "
                                               "-9999.-9999.-9999, hour -9999 in the sub-model soil_model") +
                                       kNet))
        << r.output;
    EXPECT_EQ(ReadLines(dir / "qd.stat").size(), 3u);
}

TEST(StepValues, RoutedDischargeBeyondTheBound) {
    const std::string channel = " (km=1, kf=10, Bm=5, Bf=50, hb=100, Mm=25, Mf=15, I=0.001, L=400, A=0.05)";
    const std::string description = "TG 2 (AE=0.09, AG=1)\n OL 1" + channel + "\n";
    struct Case {
        const char* inflow;  // m³/s, added to the outlet of sub-basin 2
        int exitCode;
    };
    for (const Case& c : {Case{"1e14", 0}, Case{"2e15", 68}}) {
        SCOPED_TRACE(c.inflow);
        TempDir dir;
        CopyCase("routed", dir.path());
        WriteFile(dir / "run.ctl", Replaced(ReadFile(dir / "run.ctl"), description,
                                            description + " ZL 1 (=constant " + c.inflow + ")" + channel + "\n"));
        const RunResult r = RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        if (c.exitCode == 0) continue;
        EXPECT_TRUE(Contains(r.output, std::string("the routed discharge (table qstat.txt) holds 2e+15 for sub-basin 2 "
                                                   "at 1.1.2005, hour 0 in the sub-model routing_model") +
                                           kNet))
            << r.output;
        EXPECT_EQ(ReadLines(dir / "qstat.txt").size(), 3u);
    }
}

}  // namespace
