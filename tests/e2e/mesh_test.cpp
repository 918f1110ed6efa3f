// The mesh methods seen from outside: 3 x 3 cells of 1 km (centres at 500,
// 1500, 2500 m, one zone each, zones 1..9 from the top left) over a mesh of
// 3 x 3 stations 1 km apart at 0, 1000 and 2000 m whose values lie on the
// plane 10 + 0.002 x + 0.001 y (case "mesh").
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_support.h"

using namespace e2e;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

double Plane(double x, double y) { return 10 + 0.002 * x + 0.001 * y; }

// Inverse distance weighting with weight 2 over the nine stations, without
// the one at `missing` (0 for none; stations numbered row by row from the
// bottom left).
double Idw(double x, double y, double shift, int missing = 0) {
    double sum = 0, weights = 0;
    int station = 0;
    for (double sy : {0.0, 1000.0, 2000.0})
        for (double sx : {0.0, 1000.0, 2000.0}) {
            if (++station == missing) continue;
            const double d2 = (sx - x) * (sx - x) + (sy - y) * (sy - y);
            const double w = 1 / (d2 > 0 ? d2 : 1);
            sum += w * (Plane(sx, sy) + shift);
            weights += w;
        }
    return sum / weights;
}

// The statistics row of an hour: date, zones 1..9, the mean.
std::string ExpectedRow(int hour, const std::vector<double>& zones) {
    std::string row = "2000\t 1\t 1\t " + std::to_string(hour);
    double mean = 0;
    char text[32];
    for (double v : zones) {
        std::snprintf(text, sizeof text, "\t%.3f", v);
        row += text;
        mean += v / 9;
    }
    std::snprintf(text, sizeof text, "\t%.3f", mean);
    return row + text;
}

class Mesh : public ::testing::Test {
protected:
    void SetUp() override {
        CopyCase("mesh", dir.path());
        control = ReadFile(dir / "run.ctl");
    }
    RunResult Run() {
        WriteFile(dir / "run.ctl", control);
        return RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
    }
    std::vector<std::string> Rows() {
        std::vector<std::string> lines = ReadLines(dir / "temperature.sta");
        if (lines.size() < 3) return {};
        return std::vector<std::string>(lines.begin() + 3, lines.end());
    }
    // Cells inside the mesh on the plane, the others by IDW.
    std::vector<double> PlaneInsideIdwOutside(double shift) {
        std::vector<double> zones;
        for (double y : {2500.0, 1500.0, 500.0})
            for (double x : {500.0, 1500.0, 2500.0})
                zones.push_back(x < 2000 && y < 2000 ? Plane(x, y) + shift : Idw(x, y, shift));
        return zones;
    }

    TempDir dir;
    std::string control;
};

TEST_F(Mesh, BilinearInsideTheMeshAndIdwOutside) {
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(Contains(r.output, "calculating average horizontal and vertical distance to the next station..."));
    EXPECT_TRUE(Contains(r.output, "avg. horizontal distance: 1000 m"));
    EXPECT_TRUE(Contains(r.output, "avg. vertical   distance: 1000 m"));
    EXPECT_TRUE(Contains(r.output, "choosing look-up-stations...")) << r.output;
    // The mesh is aligned with the axes: the slope of 30 degrees and b/a
    // 0.5 of the block are replaced by 0 and 1 (IDW outside is isotropic).
    const std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], ExpectedRow(0, PlaneInsideIdwOutside(0)));
    EXPECT_EQ(rows[1], ExpectedRow(1, PlaneInsideIdwOutside(1)));
}

TEST_F(Mesh, MethodSixAddsTheSecondFileTimesTheElevation) {
    // The same file twice: v + v x 500 inside the mesh.
    control = Replaced(control, "5                    # method", "6");
    control = Replaced(control, "stations.dat         # station file", "stations.dat\nstations.dat");
    control = Replaced(control, "1000                 # upper limit", "100000");
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    char text[32];
    std::snprintf(text, sizeof text, "\t%.3f\t", Plane(1500, 500) * 501);  // zone 8
    EXPECT_TRUE(Contains(rows[0], text)) << rows[0] << " / " << text;
}

// Cells on spline row i and column j take the plane at x_j = (j - 1) 1000,
// y_i = (3 - i) 1000 (the column by truncation, the row by rounding): the
// cell at (500, 1500) takes (0, 1000), (1500, 500) takes (1000, 0). The top
// row and the right column lie on the last nodes, where the splines stop:
// IDW there.
TEST_F(Mesh, SplinesReproduceThePlaneAtTheirNodesAndSkipAMissingNode) {
    control = Replaced(control, "5                    # method", "7");
    control = Replaced(control, "1     # end hour", "2     # end hour");
    // Hour 1: the middle station (5) is missing; hour 2 it is back.
    WriteFile(dir / "stations.dat",
              "mesh\nH - - - 500 500 500 500 500 500 500 500 500\nX - - - 0 1000 2000 0 1000 2000 0 1000 2000\n"
              "Y - - - 0 0 0 1000 1000 1000 2000 2000 2000\nnames\n"
              "2000 1 1 0 10 12 14 11 13 15 12 14 16\n2000 1 1 1 11 13 15 12 -99999 16 13 15 17\n"
              "2000 1 1 2 12 14 16 13 15 17 14 16 18\n");
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    auto expected = [](double shift) {
        std::vector<double> zones;
        for (double y : {2500.0, 1500.0, 500.0})
            for (double x : {500.0, 1500.0, 2500.0})
                zones.push_back(x < 2000 && y < 2000 ? Plane(x - 500, y - 500) + shift : Idw(x, y, shift));
        return zones;
    };
    EXPECT_EQ(rows[0], ExpectedRow(0, expected(0)));
    // Every spline interval of the inner cells touches station 5.
    std::vector<double> missing;
    for (double y : {2500.0, 1500.0, 500.0})
        for (double x : {500.0, 1500.0, 2500.0}) missing.push_back(Idw(x, y, 1, 5));
    EXPECT_EQ(rows[1], ExpectedRow(1, missing));
    EXPECT_EQ(rows[2], ExpectedRow(2, expected(2)));

    // With a nodata bound of 1000 the missing value is kept as -1001: it
    // is no node value either.
    control = Replaced(control, "9999                 # nodata bound", "1000");
    control = Replaced(control, "-1000                # lower limit\n-1000", "-100000\n-100000");
    const RunResult bound = Run();
    ASSERT_EQ(bound.exitCode, 0) << bound.output;
    ASSERT_EQ(Rows().size(), 3u);
    EXPECT_EQ(Rows()[1], ExpectedRow(1, missing));
}

TEST_F(Mesh, SplinesNeedColumnsOfEquallyManyStations) {
    control = Replaced(control, "5                    # method", "7");
    // Without the top right station the columns hold 3, 3 and 2.
    WriteFile(dir / "stations.dat",
              "mesh\nH - - - 500 500 500 500 500 500 500 500\nX - - - 0 1000 2000 0 1000 2000 0 1000\n"
              "Y - - - 0 0 0 1000 1000 1000 2000 2000\nnames\n2000 1 1 0 10 12 14 11 13 15 12 14\n"
              "2000 1 1 1 10 12 14 11 13 15 12 14\n");
    const RunResult r = Run();
    EXPECT_EQ(r.exitCode, 70) << r.output;
    EXPECT_TRUE(Contains(r.output,
                         "Error converting the station coordinates into a grid:\nThe actual version of "
                         "Korva-QTZ accepts only station meshs\n"));
}

TEST_F(Mesh, OneAndSixteenThreadsGiveTheSameTables) {
    for (const char* method : {"5", "7"}) {
        control = Replaced(ReadFile(dir / "run.ctl"), "5                    # method", method);
        std::vector<std::vector<std::string>> tables;
        for (const char* threads : {"1", "16"}) {
            const char* before = std::getenv("OMP_NUM_THREADS");
            const std::string saved = before ? before : "";
            setenv("OMP_NUM_THREADS", threads, 1);
            WriteFile(dir / "threads.ctl", control);
            const RunResult r = RunKorva(dir.path(), {"threads.ctl", "-diagfile:diag.xml"});
            if (before)
                setenv("OMP_NUM_THREADS", saved.c_str(), 1);
            else
                unsetenv("OMP_NUM_THREADS");
            ASSERT_EQ(r.exitCode, 0) << r.output;
            tables.push_back(Rows());
        }
        EXPECT_EQ(tables[0], tables[1]) << method;
        EXPECT_EQ(tables[0].size(), 2u);
    }
}

}  // namespace
