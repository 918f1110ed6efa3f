// The inner loop of inverse distance weighting against plain formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "idw_kernel.h"

namespace {

TEST(IdwKernel, PowerOfSquareIsThePowerToTheLastPlaces) {
    const std::vector<double> powers = {-0.75, -1.25, -0.5 * 1.9999, -2.5, 0.3};
    for (double q : powers)
        for (double d2 = 1e-6; d2 < 1e16; d2 *= 1.37) {
            const double inputs[8] = {d2, d2 * 1.1, d2 * 0.7, d2 * 3.3, d2 * 1.9, d2 * 0.3, d2 * 2.2, d2 * 1.01};
            idw::Vec in;
            for (int k = 0; k < 8; ++k) in[k] = inputs[k];
            const idw::Vec v = idw::PowerOfSquare(in, q);
            for (int k = 0; k < 8; ++k) {
                const double expected = std::pow(inputs[k], q);
                ASSERT_NEAR(v[k] / expected, 1.0, 5e-14) << "d2 " << inputs[k] << " q " << q;
            }
        }
    // The exponent is held within +-1000: +-50 log2 1e8 = +-1328.8 gives
    // 2^-1000 and 2^1000, not 1e-400 and 1e400, which no double holds.
    const idw::Vec far = idw::PowerOfSquare(idw::Splat(1e8), -50);
    const idw::Vec near = idw::PowerOfSquare(idw::Splat(1e8), 50);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(far[k], std::ldexp(1.0, -1000));
        EXPECT_EQ(near[k], std::ldexp(1.0, 1000));
    }
}

// The weighted mean by the formula, station by station.
double Plain(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& v, double p,
             double maxDistance, double px, double py) {
    double sw = 0, swv = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (v[i] < -9999) continue;
        double d = std::hypot(x[i] - px, y[i] - py);
        if (d == 0) d = 1;
        if (d > maxDistance) continue;
        const double w = std::pow(d, -p);
        sw += w;
        swv += w * v[i];
    }
    return sw == 0 ? -10000 : swv / sw;
}

TEST(IdwKernel, ValueIsTheWeightedMeanOfTheStationsInReach) {
    // 11 stations: a block of eight and a padded block of four; one without a
    // value, one at the point, one beyond the maximum distance.
    std::vector<double> x, y, v;
    for (int i = 0; i < 11; ++i) {
        x.push_back(100.0 * i);
        y.push_back(50.0 * (i % 3));
        v.push_back(i * 1.5 - 3);
    }
    v[4] = -10000;
    x[10] = 90000;
    std::vector<double> x1(1), y1(1), v1(1);
    x1.insert(x1.end(), x.begin(), x.end());
    y1.insert(y1.end(), y.begin(), y.end());
    v1.insert(v1.end(), v.begin(), v.end());
    idw::Stations stations;
    // Bound 3: the first station's -3 is exactly -bound and still a value.
    stations.Pack(11, x1.data(), y1.data(), v1.data(), 3);
    EXPECT_EQ(stations.padded, 12);
    EXPECT_EQ(stations.valid, 10);
    // Weights 2 and 1 take their own loops; any other weight the power.
    EXPECT_EQ(idw::ModeOf(2000), idw::Mode::InverseSquare);
    EXPECT_EQ(idw::ModeOf(1000), idw::Mode::Inverse);
    EXPECT_EQ(idw::ModeOf(1500), idw::Mode::Power);
    for (double p : {2.0, 1.0, 1.5, 2.5}) {
        const int mode = static_cast<int>(std::floor(1000 * p));
        const idw::Settings settings = idw::MakeSettings(mode, p, 1.0, 5000, -10000);
        for (const auto& point : {std::pair<double, double>{700, 50}, {123.4, -77}, {555, 4000}}) {
            std::vector<double> weights(13, -1);
            const double value = idw::Value<true>(stations, settings, point.first, point.second, weights.data());
            EXPECT_NEAR(value, Plain(x, y, v, p, 5000, point.first, point.second), 1e-12)
                << p << " at " << point.first << ", " << point.second;
            EXPECT_EQ(weights[5], 0.0);   // no value
            EXPECT_EQ(weights[11], 0.0);  // beyond the maximum distance
            EXPECT_GT(weights[1], 0.0);
        }
    }
    // No station in reach.
    const idw::Settings near = idw::MakeSettings(2000, 2, 1.0, 1, -10000);
    EXPECT_EQ(idw::Value<false>(stations, near, 50, 25, nullptr), -10000);
}

TEST(IdwKernel, RowsGiveTheValuesOfTheFullLoopBitForBit) {
    // The row loop leaves out the ratio, the maximum distance and the test
    // for a station at the point where they cannot matter; every value must
    // still be the one of the full loop (here built for the plain
    // instruction set), in the row loop built for every instruction set
    // the machine has and in the one Row takes.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> at(0, 5000);
    std::uniform_real_distribution<double> value(-20, 40);
    const int columns = 37;
    std::vector<double> x(columns + 1), y(columns + 1), out(columns + 1);
    int compared = 0;
    for (int stations : {1, 3, 4, 8, 11, 12, 21, 64}) {
        std::vector<double> xs(stations + 1), ys(stations + 1), vs(stations + 1);
        for (int i = 1; i <= stations; ++i) {
            xs[i] = at(random);
            ys[i] = at(random);
            vs[i] = i % 5 == 3 ? -10000 : value(random);  // some without a value
        }
        for (int c = 1; c <= columns; ++c) {
            x[c] = 100.0 * c;
            y[c] = 2500 + 10.0 * (c % 4);
        }
        // A station right at a cell, and one at the x of a cell and the y
        // of another (on the row, at no cell).
        xs[1] = x[5];
        ys[1] = y[5];
        if (stations > 1) {
            xs[2] = x[9];
            ys[2] = y[10];
        }
        idw::Stations packed;
        packed.Pack(stations, xs.data(), ys.data(), vs.data(), 9999);
        for (double p : {2.0, 1.0, 1.5, 2.5}) {
            const int mode = static_cast<int>(std::floor(1000 * p));
            for (double ratio : {1.0, 0.6})
                for (double reach : {1e9, 3000.0, -1.0}) {
                    const idw::Settings set = idw::MakeSettings(mode, p, ratio, reach, -10000);
                    // The whole row, and parts whose cells fill no vector
                    // of eight or leave a few over; cells outside stay.
                    for (const auto& [first, last] : {std::pair{1, columns}, {3, 5}, {6, 6}, {2, 18}})
                        for (int build = 0; build < 4; ++build) {
                            std::fill(out.begin(), out.end(), 7.0);
                            if (build == 3)
                                idw::Row(packed, set, x.data(), y.data(), first, last, out.data());
                            else if (!idw::RowBuiltFor(static_cast<idw::Build>(build), packed, set, x.data(), y.data(),
                                                       first, last, out.data()))
                                continue;
                            for (int c = 1; c <= columns; ++c) {
                                const double full =
                                    c >= first && c <= last ? idw::Value<false>(packed, set, x[c], y[c], nullptr) : 7.0;
                                ASSERT_EQ(std::memcmp(&out[c], &full, sizeof full), 0)
                                    << stations << " stations, p " << p << ", ratio " << ratio << ", reach " << reach
                                    << ", cells " << first << ".." << last << ", build " << build << ", cell " << c
                                    << ": " << out[c] << " against " << full;
                            }
                            if (build == 3) compared += columns;
                        }
                }
        }
    }
    EXPECT_EQ(compared, 8 * 4 * 2 * 3 * 4 * columns);
}

}  // namespace
