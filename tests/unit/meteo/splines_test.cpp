// Natural cubic splines in one and two dimensions.
#include <gtest/gtest.h>

#include <vector>

#include "splines.h"

namespace {

TEST(Splines, NaturalSplineThroughThreePoints) {
    // y = x^2 at 0, 1, 2: sigma = 1/2, p = 2, u = 6 (3 - 1)/2/2 = 3, so
    // y2 = 0, 3, 0; at 0.5: 0.5 + (0.125 - 0.5) 3/6 = 0.3125.
    const double x[] = {0, 0, 1, 2, -9999}, y[] = {0, 0, 1, 4, -9999};
    double y2[5] = {0, 9, 9, 9, -9999};
    TSplines::Spline(x, y, 1, 3, y2);
    EXPECT_DOUBLE_EQ(y2[1], 0);
    EXPECT_DOUBLE_EQ(y2[2], 3);
    EXPECT_DOUBLE_EQ(y2[3], 0);
    struct Case {
        double t, expected;
    };
    const std::vector<Case> cases = {
        {0.5, 0.5 - 0.375 * 3 / 6},
        {1.5, 2.5 - 0.375 * 3 / 6},
        {0, 0},
        {1, 1},
        {-0.1, -1},
        {2, -1},
        {2.5, -1},  // no extrapolation, not at the last node either
    };
    for (const Case& c : cases) {
        int klo = 1, khi = 1;
        double result = 0;
        TSplines::Splint(x, y, klo, khi, y2, 3, result, c.t, -9999, -1);
        EXPECT_DOUBLE_EQ(result, c.expected) << c.t;
    }
    // A missing value next to the interval: the fallback.
    const double holes[] = {0, 0, -9999, 4, -9999};
    int klo = 1, khi = 1;
    double result = 0;
    TSplines::Splint(x, holes, klo, khi, y2, 3, result, 1.5, -9999, -1);
    EXPECT_EQ(result, -1);
    // The bracket carried from a later call still finds the interval.
    klo = 3;
    khi = 4;
    TSplines::Splint(x, y, klo, khi, y2, 3, result, 0.5, -9999, -1);
    EXPECT_DOUBLE_EQ(result, 0.3125);
    EXPECT_EQ(klo, 1);
}

TEST(Splines, MeshOfAPlaneGivesThePlaneBetweenItsNodes) {
    // 3 x 3 nodes 1000 apart, a spline grid of 500: the cell at (750, 750)
    // falls on spline row 4 (y = 500) and column 2 (x = 500).
    const int M = 3, K = 3;
    TSplines::Nodes mx(M + 1, std::vector<double>(K + 1)), my = mx, v = mx, y2 = mx;
    for (int r = 1; r <= M; ++r)
        for (int k = 1; k <= K; ++k) {
            mx[r][k] = (k - 1) * 1000.0;
            my[r][k] = (M - r) * 1000.0;
            v[r][k] = 10 + 0.002 * mx[r][k] + 0.001 * my[r][k];
        }
    std::vector<double> xs = {0, -9999, 750, 1900}, ys = {0, -9999, 750, 1400}, out = {0, 0, 0, 0};
    double* xRows[] = {nullptr, xs.data()};
    double* yRows[] = {nullptr, ys.data()};
    double* outRows[] = {nullptr, out.data()};
    TSplines s(mx, my, xRows, yRows, M, K, 1, 1, 3, -9999, 0, nullptr, 0, 0, 1000, 1000, -9999, 0, 0, 500);
    EXPECT_EQ(s.Rows(), 5);
    EXPECT_EQ(s.Columns(), 5);
    s.Spline2D(v, y2);
    s.Splint2D(v, y2, outRows);
    EXPECT_NEAR(out[2], 10 + 0.002 * 500 + 0.001 * 500, 1e-12);
    // (1900, 1400): column 4 (x = 1500), row 2 (y = 1500).
    EXPECT_NEAR(out[3], 10 + 0.002 * 1500 + 0.001 * 1500, 1e-12);
    EXPECT_EQ(out[1], -9999);  // a cell without coordinates
}

}  // namespace
