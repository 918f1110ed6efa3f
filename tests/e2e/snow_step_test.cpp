// Whole runs of the snow step: a static glacier on sub-basin 1 at 5 degrees
// over three hourly steps, its linear storage seen in the snow model's and
// the soil model's tables and in the state file; faults of the glacier and
// permafrost sections.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

using namespace e2e;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class SnowGlacierRun : public ::testing::Test {
protected:
    void SetUp() override {
        CopyCase("snowglacier", dir.path());
        control = ReadFile(dir / "run.ctl");
    }
    void Replace(const std::string& from, const std::string& to) {
        const std::size_t at = control.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        control.replace(at, from.size(), to);
    }
    RunResult Run() {
        WriteFile(dir / "run.ctl", control);
        return RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
    }
    // The values of the data rows of a table.
    std::vector<std::vector<double>> Table(const std::string& name) {
        std::vector<std::vector<double>> rows;
        const auto lines = ReadLines(dir / name);
        for (std::size_t k = 3; k < lines.size(); ++k) {
            std::istringstream in(lines[k]);
            std::vector<double> values;
            for (double v; in >> v;) values.push_back(v);
            rows.push_back(values);
        }
        return rows;
    }
    TempDir dir;
    std::string control;
};

TEST_F(SnowGlacierRun, IceMeltRunsThroughTheLinearStorageIntoTheSoilRunoff) {
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // DDFice 24 at 5 degrees in an hour melts 5 mm; kice_els 1 step from 0.
    const double e = std::exp(-1.0);
    double q = 0;
    const auto ice = Table("qice.dat");
    const auto total = Table("qglac.dat");
    const auto soil = Table("qg.stat");
    ASSERT_EQ(total.size(), 3u);
    ASSERT_EQ(soil.size(), 3u);
    for (std::size_t t = 0; t < 3; ++t) {
        q = q * e + (1 - e) * 5;
        EXPECT_NEAR(ice[t][4], 5, 5e-6) << t;
        EXPECT_NEAR(total[t][4], q, 5e-6) << t;
        EXPECT_EQ(total[t][5], 0) << t;  // sub-basin 2 has no glacier
        EXPECT_NEAR(soil[t][4], q, 5e-6) << t;
        EXPECT_GT(soil[t][5], 0) << t;  // the soil model's own runoff
    }
    // Every table of the snow model has a row per step.
    for (const char* name : {"rain.dat", "snow.dat", "days.dat", "age.dat", "albedo.dat", "outflow.dat",
                             "meltonly.dat", "storage.dat", "qfirn.dat", "qglac_qsgl_.dat"})
        EXPECT_EQ(Table(name).size(), 3u) << name;
    // The soil model wrote no block: the snow block is the file's end.
    const std::string state = ReadFile(dir / "state.txt");
    char line[80];
    std::snprintf(line, sizeof line, "1\t%lf(TG code and Qice_slr value)\n", q);
    const std::string block = std::string("[snow_model]\n2 (number of subasins)\n") + line;
    EXPECT_TRUE(Contains(state, block)) << state;
    EXPECT_EQ(state.substr(state.size() - 3), ")\n\n") << state;
}

TEST_F(SnowGlacierRun, GlacierAndPermafrostMethodsOutsideTheirRangeEndTheRun) {
    struct Case {
        const char* from;
        const char* to;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"1     # glacier method: temperature index, static", "3", "Method for glacier melt must be 1"},
        {"[standard_grids]\n13\n",
         "[standard_grids]\n15\ntc.asc ThawCoeffPermaFrost fillcode = 0 readcode = 0 defaultValue = 0.1\n"
         "td.asc PermafrostThawDepth fillcode = 0 readcode = 0 defaultValue = 0\n",
         "method for permafrost melt must be 1 (alpha*sqrt(time))"},
    };
    for (const Case& c : cases) {
        SetUp();
        Replace(c.from, c.to);
        control += "\n[permafrost]\n2\n30\n5\nthaw.dat 0\n1e-7\n";
        const RunResult r = Run();
        EXPECT_EQ(r.exitCode, 80) << c.message << "\n" << r.output;
        EXPECT_TRUE(Contains(r.output, c.message)) << r.output;
    }
}

}  // namespace
