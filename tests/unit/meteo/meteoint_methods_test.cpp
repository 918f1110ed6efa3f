// The methods beside inverse distance weighting: nearest station, lapse
// rates and the elevation regression fitted to the stations of a step.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "meteoint.h"
#include "submodel_fixture.h"

namespace {

struct Station {
    double z, x, y;
};

// The 3 x 4 grid of the fixture has cells of 100 m with the lower-left
// corner at (0, 0): cell (r, c) has its lower-left corner at
// ((c - 1) * 100, (3 - r) * 100); every cell lies at 500 m.
class Methods : public fixture::SubmodelTest {
protected:
    void SetUp() override {
        SubmodelTest::SetUp();
        elevation = AddGrid("[elevation_model]", 500.0);
        AddGrid("RelCellArea", 1.0);
        Matrix x = AddGrid("CoordX", 0.0);
        Matrix y = AddGrid("CoordY", 0.0);
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kColumns; ++c) {
                x[r][c] = (c - 1) * 100.0;
                y[r][c] = (kRows - r) * 100.0;
            }
        stations = (dir / "stations.dat").string();
    }

    // One record per entry of `records` (hours 0, 1, ...).
    void WriteStations(const std::vector<Station>& s, const std::vector<std::vector<double>>& records) {
        std::ofstream out(stations, std::ios::binary);
        out << "t\nH - - -";
        for (const Station& st : s) out << " " << st.z;
        out << "\nX - - -";
        for (const Station& st : s) out << " " << st.x;
        out << "\nY - - -";
        for (const Station& st : s) out << " " << st.y;
        out << "\nnames\n";
        for (std::size_t h = 0; h < records.size(); ++h) {
            out << "2005 1 1 " << h;
            for (double v : records[h]) out << " " << v;
            out << "\n";
        }
    }

    std::unique_ptr<meteointerpol> Build(const std::string& method, const std::string& methodLine,
                                         const std::string& weight = "2", const std::string& fraction = "0") {
        WriteControl("[temperature]\n" + method + "\n" + stations + "\n" + methodLine +
                     "\nout.asc\n0\n1\nstat.txt 0\n9999\n" + weight + "\n" + fraction +
                     "\n100000\n0\n1\n-1000\n-1000\n1000\n1000\n0\n\n[next]\n");
        int error = -1;
        auto interpolator =
            std::make_unique<meteointerpol>(error, *log, context, "temperature", 1, pool.FirstFreeIndex());
        EXPECT_EQ(error, 0) << Console();
        return interpolator;
    }
    // The fit of the first record and the grid of its step.
    Matrix Step(meteointerpol& m, int hour = 0) {
        m.ComputeElevationRegression(0);
        m.Interpolate(ModelDate{2005, 1, 1, hour});
        return m.ResultGrid();
    }

    Matrix elevation = nullptr;
    std::string stations;
};

TEST_F(Methods, ThiessenTakesTheLaterOfEquallyNearStationsAndLapseRateTheEarlier) {
    // A at (0, 0) and B at (200, 0): column 2 (x = 100) is as near to both.
    WriteStations({{100, 0, 0}, {200, 200, 0}}, {{10, 20}});
    auto thiessen = Build("4", "none");
    const Matrix grid = Step(*thiessen);
    EXPECT_EQ(grid[3][1], 10);
    EXPECT_EQ(grid[3][2], 20);
    EXPECT_EQ(grid[2][2], 20);
    EXPECT_EQ(grid[2][3], 20);
    EXPECT_EQ(grid[1][1], -9999);  // outside the zones
    thiessen->DeleteModule();

    auto lapse = Build("12", "-0.0065");
    const Matrix lapsed = Step(*lapse);
    // A at 100 m moved to 500 m: 10 + 400 x (-0.0065).
    EXPECT_DOUBLE_EQ(lapsed[3][2], 10 - 2.6);
    EXPECT_DOUBLE_EQ(lapsed[3][3], 20 - 1.95);
    // The point agrees with its cell.
    std::vector<double> work(3);
    EXPECT_DOUBLE_EQ(lapse->InterpolateAtPoint(100, 0, 500, work.data()), 10 - 2.6);
}

TEST_F(Methods, LapseRateAboveAndBelowTheInversion) {
    struct Case {
        std::string what;
        double h, v, z;
        std::string line;
        double expected;
    };
    const std::vector<Case> cases = {
        {"no inversion", 500, 10, 1500, "-0.0065", 10 + 1000 * -0.0065},
        {"station below, cell above", 500, 2, 1500, "-0.0065 1000 0.002", 2 + 500 * -0.0065 + 500 * 0.002},
        {"station below, cell below", 500, 2, 800, "-0.0065 1000 0.002", 2 + 300 * -0.0065},
        {"station above, cell below", 1200, 2, 800, "-0.0065 1000 0.002", 2 - 200 * 0.002 - 200 * -0.0065},
        {"station above, cell above", 1200, 2, 1500, "-0.0065 1000 0.002", 2 + 300 * 0.002},
        {"station at the inversion", 1000, 2, 1500, "-0.0065 1000 0.002", 2 + 500 * 0.002},
        {"P-type, no precipitation", 500, 0, 1500, "-0.0065 1000 0.002 P-type", 0},
        {"P-type with precipitation", 500, 1, 1500, "0.001 1000 0.002 P-type", 1 + 0.5 + 1},
    };
    for (const Case& c : cases) {
        WriteStations({{c.h, 0, 0}}, {{c.v}});
        elevation[3][1] = c.z;
        auto lapse = Build("12", c.line);
        EXPECT_NEAR(Step(*lapse)[3][1], c.expected, 1e-12) << c.what;
        lapse->DeleteModule();
    }
}

// Four stations on the line y = x (no trend plane), two below the lower
// inversion at 1000 m on v = 10 - 0.01 z and two above it on
// v = -22 - 0.002 z: the lines meet at 4000 m, far above 1500 + 100.
TEST_F(Methods, RegressionJoinsTheLinesBetweenTheInversions) {
    const std::vector<Station> s = {{200, 0, 0}, {600, 100, 100}, {1200, 200, 200}, {1800, 300, 300}};
    WriteStations(s, {{8, 4, -24.4, -25.6}});
    auto edr = Build("10", "1000 1500 100 0 100");
    Step(*edr);
    const meteointerpol::RegressionSet& r = edr->Regression();
    EXPECT_DOUBLE_EQ(r.h1, 1000);
    EXPECT_DOUBLE_EQ(r.h2, 1500);
    EXPECT_NEAR(r.a[1], 10, 1e-9);
    EXPECT_NEAR(r.b[1], -0.01, 1e-12);
    EXPECT_NEAR(r.a[3], -22, 1e-9);
    EXPECT_NEAR(r.b[3], -0.002, 1e-12);
    // The middle joins line L at 1000 m (0) with line U at 1500 m (-25).
    EXPECT_NEAR(r.b[2], -25.0 / 500, 1e-12);
    EXPECT_NEAR(r.a[2], 50, 1e-9);
    EXPECT_LT(r.c0, -9999);  // collinear stations: no trend
    EXPECT_NEAR(edr->RegressionValue(0, 0, 200, 1, 1), 8, 1e-9);
    EXPECT_NEAR(edr->RegressionValue(0, 0, 1250, 1, 1), -12.5, 1e-9);
    EXPECT_NEAR(edr->RegressionValue(0, 0, 2000, 1, 1), -26, 1e-9);
    EXPECT_NEAR(edr->ResultGrid()[2][2], 5, 1e-9);  // 500 m on line L
    edr->DeleteModule();

    // A fixed gradient above the upper inversion keeps the value there.
    auto fixed = Build("10", "1000 1500 100 0 100 -0.0065");
    Step(*fixed);
    EXPECT_NEAR(fixed->Regression().b[3], -0.0065, 1e-15);
    EXPECT_NEAR(fixed->RegressionValue(0, 0, 2000, 1, 1), -25 - 500 * 0.0065, 1e-9);
    fixed->DeleteModule();

    // Equal inversion heights leave no middle segment to join the lines:
    // the two-segment form, line L up to 1000 m and line U above.
    auto equal = Build("10", "1000 1000 100 0 100");
    Step(*equal);
    EXPECT_NEAR(equal->RegressionValue(0, 0, 500, 1, 1), 5, 1e-9);
    EXPECT_NEAR(equal->RegressionValue(0, 0, 2000, 1, 1), -26, 1e-9);
    EXPECT_TRUE(std::isfinite(equal->ResultGrid()[2][2]));
}

TEST_F(Methods, RegressionLinesMeetBetweenTheInversions) {
    // Line L through (0 m, 11) and (800 m, 7): 11 - 0.005 z; line U through
    // (1500 m, 2.9) and (2000 m, -0.6): 13.4 - 0.007 z. They meet at
    // (13.4 - 11) / (-0.005 + 0.007) = 1200 m, within 1000 - 100 .. 1500 +
    // 100: line L up to 1200 m, line U above, 5.5 at 1100 m and 4.3 at
    // 1300 m. Every station lies on its line: the trend plane is flat.
    const std::vector<Station> s = {{0, 0, 0}, {800, 300, 0}, {1500, 0, 200}, {2000, 300, 300}};
    WriteStations(s, {{11, 7, 2.9, -0.6}});
    elevation[2][2] = 1100;
    elevation[2][3] = 1300;
    auto edr = Build("10", "1000 1500 100 0 100");
    const Matrix grid = Step(*edr);
    const meteointerpol::RegressionSet& r = edr->Regression();
    EXPECT_NEAR(r.h2, 1200, 1e-9);
    EXPECT_EQ(r.h1, 0);
    EXPECT_NEAR(r.a[2], 11, 1e-9);
    EXPECT_NEAR(r.b[2], -0.005, 1e-12);
    EXPECT_NEAR(r.a[3], 13.4, 1e-9);
    EXPECT_NEAR(r.b[3], -0.007, 1e-12);
    EXPECT_NEAR(r.c0, 11, 1e-9);
    EXPECT_NEAR(grid[2][2], 5.5, 1e-9);
    EXPECT_NEAR(grid[2][3], 4.3, 1e-9);
    EXPECT_NEAR(grid[3][2], 8.5, 1e-9);  // 500 m
    edr->DeleteModule();
}

TEST_F(Methods, RegressionBelowTheInversionOnlyAndItsTrendPlane) {
    // v = 10 - 0.005 z + 0.001 x: the line in z alone is 10.5 - 0.005 z
    // (both heights hold x = 0 and 1000); the lines of both groups are the
    // same, so they meet nowhere and the two-segment form holds at 1000 m.
    // Residuals a1 + v - s(z) = 10 + 0.001 x make the plane.
    const std::vector<Station> s = {{100, 0, 0}, {100, 1000, 0}, {300, 0, 1000}, {300, 1000, 1000}};
    WriteStations(s, {{9.5, 10.5, 8.5, 9.5}, {-99999, -99999, -99999, -99999}});
    auto edr = Build("10", "1000 1500 100 0 50");
    const Matrix grid = Step(*edr);
    const meteointerpol::RegressionSet& r = edr->Regression();
    EXPECT_DOUBLE_EQ(r.h1, 0);
    EXPECT_DOUBLE_EQ(r.h2, 1000);
    EXPECT_NEAR(r.a[1], 10.5, 1e-9);
    EXPECT_EQ(r.b[1], 0);
    EXPECT_NEAR(r.b[2], -0.005, 1e-12);
    EXPECT_NEAR(r.b[3], -0.005, 1e-12);
    EXPECT_NEAR(r.c0, 10, 1e-9);
    EXPECT_NEAR(r.cx, 0.001, 1e-12);
    EXPECT_NEAR(r.cy, 0, 1e-12);
    // 10 - 0.005 x 500 + 0.001 x
    EXPECT_NEAR(grid[3][1], 7.5, 1e-9);
    EXPECT_NEAR(grid[1][2], 7.6, 1e-9);
    // The point of an elevation only has no trend.
    std::vector<double> work(5);
    EXPECT_NEAR(edr->InterpolateAtPoint(-9999, -9999, 500, work.data()), 8, 1e-9);

    // A record without any value: no regression, the grid stays.
    edr->ReadNextDataSet();
    Step(*edr, 1);
    EXPECT_LT(edr->Regression().a[1], -9999);
    EXPECT_NEAR(grid[1][2], 7.6, 1e-9);
}

TEST_F(Methods, RegressionOfTwoNearStationsAcrossTheInversionIsTheirMean) {
    // 850 m and 1150 m, cluster range 500: each joins the other's group
    // (the other group holds one station), both groups are clusters at
    // 1000 m, and the two points are nearer than the range: one value.
    WriteStations({{850, 0, 0}, {1150, 300, 200}}, {{4, 2}});
    auto edr = Build("10", "1000 1500 100 0 500");
    const Matrix grid = Step(*edr);
    EXPECT_DOUBLE_EQ(grid[3][1], 3);
    EXPECT_DOUBLE_EQ(edr->RegressionValue(0, 0, 3000, 1, 1), 3);
}

TEST_F(Methods, RegressionWithAnUpperClusterAtTheInversionStaysFinite) {
    // With overlap, 600 m joins the upper group and 1400 m the lower; the
    // upper pair is a cluster at 1000 m, the inversion itself: no line
    // runs from there to line L's value at 1000 m, line L serves for both.
    // Line L through (200, 8), (600, 4), (1400, -2): b = -23/2800,
    // a = (10 - 2200 b)/3; at 500 m 5.25.
    WriteStations({{200, 0, 0}, {600, 100, 0}, {1400, 200, 0}}, {{8, 4, -2}});
    auto edr = Build("10", "1000 1500 100 1 850");
    const Matrix grid = Step(*edr);
    EXPECT_NEAR(grid[3][1], 5.25, 1e-9);
    EXPECT_NEAR(edr->RegressionValue(0, 0, 2000, 1, 1), (10 + 2200 * 23 / 2800.0) / 3 - 2000 * 23 / 2800.0, 1e-9);
}

TEST_F(Methods, RegressionWithIdwWeighsBothByTheFraction) {
    const std::vector<Station> s = {{100, 0, 0}, {300, 300, 100}, {500, 100, 200}};
    WriteStations(s, {{9.5, 8.5, 7.5}});
    auto idw = Build("1", "none");
    const Matrix plain = Step(*idw);
    const double i = plain[2][2];
    idw->DeleteModule();
    // The lines of v = 10 - 0.005 z give 7.5 at 500 m everywhere.
    auto both = Build("11", "1000 1500 100 0 50", "2", "0.25");
    const Matrix mixed = Step(*both);
    EXPECT_NEAR(mixed[2][2], 0.75 * 7.5 + 0.25 * i, 1e-9);
    EXPECT_NE(i, 7.5);
}

TEST_F(Methods, TurnedMeshIsFoundAndItsCellsAreBilinear) {
    // 3 x 3 stations 1 km apart, turned by 30 degrees about (150, 100),
    // with values on the plane 10 + 0.002 x + 0.001 y: every cell lies
    // within the central mesh cells, where the bilinear value is the plane.
    const double pi = 3.14159265358979323846, c = std::cos(pi / 6), sn = std::sin(pi / 6);
    std::vector<Station> s;
    std::vector<double> values;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            const double x = 150 + 1000 * (i * c - j * sn), y = 100 + 1000 * (i * sn + j * c);
            s.push_back({500, x, y});
            values.push_back(10 + 0.002 * x + 0.001 * y);
        }
    WriteStations(s, {values});
    auto bilinear = Build("5", "none");
    // Degrees and radians are converted with pi to 12 digits: the frame is
    // turned by 30 degrees to about 1e-6 rad.
    EXPECT_NEAR(bilinear->AnisotropySlope(), pi / 6, 1e-5);
    EXPECT_EQ(bilinear->AnisotropyRatio(), 0.995);
    EXPECT_NEAR(bilinear->StationSpacingH(), 1000, 0.01);
    EXPECT_NEAR(bilinear->StationSpacingV(), 1000, 0.01);
    const Matrix grid = Step(*bilinear);
    for (int r = 1; r <= kRows; ++r)
        for (int col = 1; col <= kColumns; ++col) {
            if (grid[r][col] == -9999) continue;
            const double x = (col - 1) * 100.0, y = (kRows - r) * 100.0;
            EXPECT_NEAR(grid[r][col], 10 + 0.002 * x + 0.001 * y, 1e-4) << r << " " << col;
        }
    // The point takes the look-up stations of its cell.
    std::vector<double> work(10);
    EXPECT_NEAR(bilinear->InterpolateAtPoint(100, 200, 500, work.data()), 10 + 0.2 + 0.2, 1e-4);
}

TEST_F(Methods, SplinesOfAMeshOfOneRowLeaveEveryCellToIdw) {
    // Three stations side by side: three columns of one station each.
    const std::vector<Station> s = {{500, 0, 0}, {500, 150, 0}, {500, 300, 0}};
    WriteStations(s, {{10, 20, 40}});
    auto idw = Build("1", "none");
    const Matrix plain = Step(*idw);
    std::vector<double> expected(plain[2], plain[2] + kColumns + 1);
    idw->DeleteModule();
    auto spline = Build("7", "none");
    const Matrix grid = Step(*spline);
    for (int c = 1; c <= kColumns; ++c) EXPECT_DOUBLE_EQ(grid[2][c], expected[static_cast<std::size_t>(c)]) << c;
}

}  // namespace
