// The radiation correction: its section, the exposition factor on flat and
// inclined cells, the terrain's shadows, the corrected temperature and the
// steps between two computations.
#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "expokorr.h"
#include "exposure_kernels.h"
#include "landsurface_fixture.h"
#include "own_sun.h"
#include "sungeometry.h"

namespace {

constexpr double kPi = 3.141592653;

struct RadiationSettings {
    int flow = 1;
    int interval = 60;
    int method = 1;
    int temperatureCode = 0;
    double scaling = 2.0;
    int correctionCode = 0;
    int shadowCode = 0;
    int repeat = 1;
    int splittings = 1;
};

std::string RadiationSection(const RadiationSettings& s) {
    return "[radiation_correction]\n" + std::to_string(s.flow) + "\n" + std::to_string(s.interval) + "\n" +
           std::to_string(s.method) + " # method\ntkorr.asc\n" + std::to_string(s.temperatureCode) + "\n" +
           std::to_string(s.scaling) + "\nexkorr.asc\n" + std::to_string(s.correctionCode) + "\nshape.asc\n" +
           std::to_string(s.shadowCode) + "\n" + std::to_string(s.repeat) + "\n" + std::to_string(s.splittings) + "\n";
}

class RadiationCorrection : public fixture::LandSurfaceRun {
protected:
    // Flat terrain of the current geometry with slope and aspect 0.
    void FlatTerrain(double height = 500) {
        dem = Grid("[elevation_model]", height);
        aspect = Grid("slope_aspect", 0);
        slope = Grid("slope_angle", 0);
    }

    std::unique_ptr<expokorrklasse> Build(const RadiationSettings& s) {
        WriteControl(RadiationSection(s));
        int error = 0;
        auto model = std::make_unique<expokorrklasse>(error, *log, "radiation_correction", context);
        EXPECT_EQ(error, 0);
        return model;
    }

    Matrix dem = nullptr;
    Matrix aspect = nullptr;
    Matrix slope = nullptr;
};

TEST_F(RadiationCorrection, FlatTerrainHasFactorOneByDayAndZeroByNight) {
    context.latitude = 47;
    FlatTerrain();
    Grid("temperature", 10);
    auto model = Build({.flow = 1, .interval = 60, .method = 2, .splittings = 4});
    const Matrix factor = Find("radiation_correction");
    const Matrix corrected = Find("corr_temperature");
    ASSERT_NE(factor, nullptr);
    ASSERT_NE(corrected, nullptr);
    EXPECT_EQ(model->GetCorrectionGrid(), factor);

    model->RunTimeStep(ModelDate{2005, 6, 21, 13});  // 12 to 13 h, sun high
    EXPECT_GT(model->HorizontalSum(), 0.0);
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= columns; ++c) {
            if (pool[1].matrix[r][c] == -9999) continue;
            EXPECT_EQ(factor[r][c], 1.0) << r << "," << c;
            EXPECT_DOUBLE_EQ(Find("Ieff_max")[r][c], model->HorizontalSum());
            // ln 1 = 0: the temperature stays.
            EXPECT_DOUBLE_EQ(corrected[r][c], 10.0);
            EXPECT_EQ(model->ShadowGrid()[r][c], 0.0);
        }
    EXPECT_EQ(factor[1][1], -9999);
    EXPECT_EQ(corrected[1][1], -9999);

    model->RunTimeStep(ModelDate{2005, 6, 21, 2});  // 1 to 2 h: night
    EXPECT_EQ(model->HorizontalSum(), 0.0);
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= columns; ++c)
            if (pool[1].matrix[r][c] != -9999) {
                EXPECT_EQ(factor[r][c], 0.0);
                EXPECT_EQ(corrected[r][c], 10.0);  // H = 0: the air temperature
            }
    model->DeleteModule();
}

TEST_F(RadiationCorrection, SlopesFacingAndAvertedFromTheWinterSun) {
    // One sub-step around noon in December at 47 N, on a meridian of its own
    // time zone; method 4 corrects the temperature without shading.
    context.latitude = 47;
    FlatTerrain();
    Matrix temperature = Grid("temperature", 0);
    struct Cell {
        double aspectDegrees;
        double slopeDegrees;
    };
    const Cell cells[] = {{180, 30}, {0, 30}, {0, 80}, {90, 20}};
    for (int i = 0; i < 4; ++i) {
        aspect[2][i + 1] = cells[i].aspectDegrees;
        slope[2][i + 1] = cells[i].slopeDegrees;
    }
    auto model = Build({.flow = 1, .interval = 60, .method = 4, .scaling = 2.0, .splittings = 1});
    model->RunTimeStep(ModelDate{2005, 12, 21, 13});

    double azimuth = 0;
    double elevation = 0;
    sungeometry::SunPosition(21, 12, azimuth, elevation, 47, 0, 0, 12.5);
    const double zenith = kPi / 2 - elevation;
    const Matrix factor = Find("radiation_correction");
    const Matrix corrected = Find("corr_temperature");
    for (int i = 0; i < 4; ++i) {
        const double s = cells[i].slopeDegrees * kPi / 180;
        const double a = cells[i].aspectDegrees * kPi / 180;
        const double cosIncidence =
            std::cos(s) * std::cos(zenith) + std::sin(s) * std::sin(zenith) * std::cos(azimuth - a);
        const double expected = std::max(0.0, std::min(cosIncidence, 5 * std::cos(zenith))) / std::cos(zenith);
        EXPECT_NEAR(factor[2][i + 1], expected, 1e-12) << i;
        // u = 0.5 without sunshine grid; factors at or below 0.2 take ln 0.2.
        const double tk = expected > 0.2 ? 2.0 * 0.5 * std::log(expected) : -1.6094 * 2.0 * 0.5;
        EXPECT_NEAR(corrected[2][i + 1], tk, 1e-12) << i;
    }
    EXPECT_GT(factor[2][1], 1.0);  // south-facing
    EXPECT_LT(factor[2][2], 1.0);  // north-facing
    EXPECT_EQ(factor[2][3], 0.0);  // the sun behind the slope
    EXPECT_EQ(temperature[2][3], 0.0);
    model->DeleteModule();
}

TEST_F(RadiationCorrection, WallCastsShadowOfItsHeightOverTheTangentOfTheSun) {
    // A 100 m wall of one cell on flat ground, the sun from each of the four
    // directions at an elevation with tan e = 0.3: 100 / (0.3 x 100) = 3.3
    // cells behind the wall lie in its shadow.
    struct Case {
        double azimuth;
        int wallRow;     // 0: the wall is a column
        int wallColumn;  // 0: the wall is a row
        int dr;          // steps from the wall away from the sun
        int dc;
    };
    const Case cases[] = {
        {kPi, 10, 0, -1, 0},        // sun in the south: shadow to the north (lower rows)
        {0.0, 3, 0, 1, 0},          // sun in the north
        {kPi / 2, 0, 10, 0, -1},    // sun in the east: shadow to the west
        {3 * kPi / 2, 0, 3, 0, 1},  // sun in the west
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.azimuth);
        Geometry(12, 12, 100);
        FlatTerrain(0);
        for (int i = 1; i <= 12; ++i) {
            if (c.wallRow) dem[c.wallRow][i] = 100;
            if (c.wallColumn) dem[i][c.wallColumn] = 100;
        }
        auto model = Build({.method = 1});
        model->ShadingSweep(c.azimuth, std::atan(0.3));
        const Matrix shadow = model->ShadowGrid();
        const int wall = c.wallRow ? c.wallRow : c.wallColumn;
        for (int step = 1; wall + step * (c.dr + c.dc) >= 1 && wall + step * (c.dr + c.dc) <= 12; ++step) {
            const int at = wall + step * (c.dr + c.dc);
            for (int i = 2; i <= 11; ++i) {
                const double v = c.wallRow ? shadow[at][i] : shadow[i][at];
                EXPECT_EQ(v, step <= 3 ? 1.0 : 0.0) << "step " << step << " line " << i;
            }
        }
        model->DeleteModule();
    }
}

// The shadows as rays cast one after another: from each cell of the two
// edges nearest the sun, the far end of the edge column first and the corner
// last, each ray marking the cells it passes, a later ray overwriting an
// earlier one's mark.
void RaysOneAfterAnother(Matrix dem, Matrix zones, int rows, int columns, double cellSize, double azimuth,
                         double sunElevation, std::vector<std::vector<double>>& shadow) {
    shadow.assign(rows + 1, std::vector<double>(columns + 1, 0.0));
    const int dr = (azimuth <= 1.570796326795 || azimuth > 4.7123889803850005) ? 1 : -1;
    const int dc = azimuth <= 3.14159265359 ? -1 : 1;
    const bool byRows = std::fabs(std::cos(azimuth)) > 0.707106781;
    const long n = byRows ? rows : columns;
    const long k = byRows ? static_cast<long>(std::fabs(n * std::tan(azimuth)))
                          : static_cast<long>(std::fabs(n * std::cos(azimuth) / std::sin(azimuth)));
    const double drop = std::fabs(cellSize / (byRows ? std::cos(azimuth) : std::sin(azimuth))) * std::tan(sunElevation);
    auto ray = [&](int r, int c) {
        double height = dem[r][c];
        long error = -(n / 2);
        for (;;) {
            height -= drop;
            (byRows ? r : c) += byRows ? dr : dc;
            if ((error += k) >= 0) {
                (byRows ? c : r) += byRows ? dc : dr;
                error -= n;
            }
            if (r < 1 || r > rows || c < 1 || c > columns) return;
            if (zones[r][c] == -9999) continue;
            shadow[r][c] = height > dem[r][c] ? 1.0 : 0.0;
            height = std::max(height, dem[r][c]);
        }
    };
    const int nearRow = dr == 1 ? 1 : rows;
    const int nearColumn = dc == -1 ? columns : 1;
    for (int r = dr == 1 ? rows : 1; r != nearRow; r -= dr) ray(r, nearColumn);
    for (int c = dc == -1 ? 1 : columns;; c -= dc) {
        ray(nearRow, c);
        if (c == nearColumn) break;
    }
}

TEST_F(RadiationCorrection, ShadowsInParallelAreThoseOfRaysCastOneAfterAnother) {
    // Rough terrain with cells outside the catchment, taller and wider than
    // the thread rule's share, the sun from every side and along the
    // diagonals; 16 threads.
    omp_set_num_threads(16);
    for (const auto& [rowCount, columnCount] : {std::pair{241, 173}, std::pair{157, 263}}) {
        Geometry(rowCount, columnCount, 25);
        FlatTerrain();
        const Matrix zones = pool[1].matrix;
        std::mt19937 random(11);
        std::uniform_real_distribution<double> unit(0, 1);
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= columns; ++c) {
                dem[r][c] = 100 * std::sin(r / 9.0) * std::cos(c / 13.0) + 30 * unit(random);
                if (unit(random) < 0.05) zones[r][c] = -9999;
            }
        auto model = Build({.method = 1});
        std::vector<std::vector<double>> expected;
        for (int step = 0; step < 48; ++step) {
            const double azimuth = step * kPi / 24 + (step % 3) * 0.01;
            const double elevation = 0.05 + 0.02 * (step % 5);
            SCOPED_TRACE(testing::Message() << rows << " x " << columns << " azimuth " << azimuth);
            const Matrix shadow = model->ShadowGrid();
            for (int r = 1; r <= rows; ++r)
                for (int c = 1; c <= columns; ++c) shadow[r][c] = 0.0;
            model->ShadingSweep(azimuth, elevation);
            RaysOneAfterAnother(dem, zones, rows, columns, 25, azimuth, elevation, expected);
            int shaded = 0;
            int differing = 0;
            for (int r = 1; r <= rows; ++r)
                for (int c = 1; c <= columns; ++c) {
                    shaded += expected[r][c] == 1.0;
                    differing += shadow[r][c] != expected[r][c];
                }
            EXPECT_EQ(differing, 0);
            EXPECT_GT(shaded, rows * columns / 50);
        }
        model->DeleteModule();
    }
}

TEST_F(RadiationCorrection, ShadedCellsGetNoBeamAndTheShadowGridIsWritten) {
    // Winter noon at 47 N: the sun stands about 20 degrees high in the
    // south, so a 100 m wall shades about 100 / (tan 20 x 100) = 2.7 cells.
    context.latitude = 47;
    context.defaultOutputDirectory = dir.string() + "/";
    Geometry(12, 3, 100);
    FlatTerrain(0);
    for (int c = 1; c <= 3; ++c) dem[10][c] = 100;
    auto model = Build({.method = 1, .shadowCode = 1, .splittings = 1});
    model->RunTimeStep(ModelDate{2005, 12, 21, 13});
    const Matrix factor = Find("radiation_correction");
    const Matrix shadow = model->ShadowGrid();
    for (int r = 1; r <= 12; ++r) {
        const bool shaded = r == 9 || r == 8;
        EXPECT_EQ(shadow[r][2], shaded ? 1.0 : 0.0) << r;
        if (r != 10) {
            EXPECT_EQ(factor[r][2], shaded ? 0.0 : 1.0) << r;
        }
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "shape.asc"));
    model->DeleteModule();
}

TEST_F(RadiationCorrection, RecomputesEveryRepeatIntervalOnly) {
    context.latitude = 47;
    FlatTerrain();
    aspect[2][2] = 180;
    slope[2][2] = 30;
    Matrix temperature = Grid("temperature", 0);
    auto model = Build({.method = 2, .temperatureCode = 0, .repeat = 3, .splittings = 2});
    const Matrix corrected = Find("corr_temperature");
    // A computing step gives temperature + delta; the others keep the value.
    double delta = 0;
    int last = 0;
    std::vector<int> computed;
    for (int step = 1; step <= 7; ++step) {
        temperature[2][2] = step;
        model->RunTimeStep(ModelDate{2005, 6, 21, 12});
        if (step == 1) delta = corrected[2][2] - 1;
        if (std::fabs(corrected[2][2] - (step + delta)) < 1e-12) {
            computed.push_back(step);
            last = step;
        }
        EXPECT_NEAR(corrected[2][2], last + delta, 1e-12) << step;
    }
    EXPECT_GT(delta, 0.05);  // the sunny slope is warmer
    EXPECT_EQ(computed, (std::vector<int>{1, 4, 7}));
    model->DeleteModule();
}

TEST_F(RadiationCorrection, DatedGridsOnlyForComputingSteps) {
    context.latitude = 47;
    context.defaultOutputDirectory = dir.string() + "/";
    context.writeAsciiGrids = true;
    FlatTerrain();
    auto model = Build({.method = 3, .correctionCode = 2, .repeat = 3});
    for (int hour = 8; hour <= 14; ++hour) model->RunTimeStep(ModelDate{2005, 6, 21, hour});
    model->DeleteModule();
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("exkorr", 0) == 0) written.push_back(name);
    }
    // Steps 1, 4 and 7: 8, 11 and 14 h.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"exkorr_20050621.008", "exkorr_20050621.011", "exkorr_20050621.014"}));
}

TEST_F(RadiationCorrection, MethodsOutsideOneToFourBecomeTwo) {
    FlatTerrain();
    Grid("temperature", 5);
    for (const int method : {0, 7}) {
        auto model = Build({.method = method});
        EXPECT_EQ(model->CorrectionMethod(), 2) << method;
        model->DeleteModule();
    }
}

TEST_F(RadiationCorrection, SplittingsBelowOneAreRejected) {
    FlatTerrain();
    for (const int splittings : {0, -2}) {
        WriteControl(RadiationSection({.splittings = splittings}));
        int error = 0;
        EXPECT_EQ(CodeOf([&] { expokorrklasse(error, *log, "radiation_correction", context); }), 17);
        EXPECT_EQ(error, 17);
        EXPECT_TRUE(Logged("number of splittings for radiation_correction must be at least 1; read: " +
                           std::to_string(splittings)))
            << Console();
    }
}

TEST_F(RadiationCorrection, MissingTerrainGridIsFatal) {
    Grid("[elevation_model]", 0);
    Grid("slope_aspect", 0);
    WriteControl(RadiationSection({}));
    int error = 0;
    EXPECT_EQ(CodeOf([&] { expokorrklasse(error, *log, "radiation_correction", context); }), 33);
    EXPECT_TRUE(Logged("slope_angle not found in memory"));
}

TEST_F(RadiationCorrection, NightTemperatureOfLongStepsAlsoWhenOff) {
    Matrix temperature = Grid("temperature", 3);
    auto model = Build({.flow = 0, .interval = 1440});
    const Matrix night = Find("temperature_night");
    ASSERT_NE(night, nullptr);
    EXPECT_EQ(Find("radiation_correction"), nullptr);
    EXPECT_EQ(model->GetCorrectionGrid(), nullptr);
    temperature[2][2] = 7;
    model->RunTimeStep(ModelDate{2005, 1, 1, 24});
    EXPECT_EQ(night[2][2], 7.0);
    EXPECT_EQ(night[1][2], 3.0);
    EXPECT_EQ(night[1][1], -9999);
    model->DeleteModule();
    EXPECT_EQ(IndexOf("temperature_night"), 0);

    auto shortSteps = Build({.flow = 0, .interval = 720});
    EXPECT_EQ(Find("temperature_night"), nullptr);
    shortSteps->DeleteModule();
}

TEST_F(RadiationCorrection, FlowControlTwoComputesButHandsNoMatrix) {
    context.latitude = 47;
    FlatTerrain();
    auto model = Build({.flow = 2});
    EXPECT_EQ(model->GetCorrectionGrid(), nullptr);
    model->RunTimeStep(ModelDate{2005, 6, 21, 13});
    EXPECT_EQ(Find("radiation_correction")[2][2], 1.0);
    model->DeleteModule();
    EXPECT_EQ(IndexOf("radiation_correction"), 0);
    EXPECT_EQ(IndexOf("Shadow"), 0);
}

TEST_F(RadiationCorrection, PolarDayCountsEverySubStepAsDay) {
    // 70 N in June: the sun stays above the horizon all day. The data time
    // lies half an hour behind local time, so that one sub-step spans
    // midnight; every hour still adds its beam to the horizontal sum.
    context.latitude = 70;
    context.timeShiftToLocal = -0.5;
    FlatTerrain();
    auto model = Build({.interval = 1440, .method = 3, .splittings = 24});
    model->RunTimeStep(ModelDate{2005, 6, 21, 24});
    double expected = 0;
    for (int k = 0; k < 24; ++k) {
        double azimuth = 0;
        double elevation = 0;
        sungeometry::SunPosition(21, 6, azimuth, elevation, 70, 0, 0, k);  // midpoints -0.5 + k + 0.5
        ASSERT_GT(elevation, 0.017);
        const double cosZ = std::cos(kPi / 2 - elevation);
        expected += 1367 * std::pow(0.86, 0.9 / cosZ) * 1.0 * cosZ;
    }
    EXPECT_NEAR(model->HorizontalSum(), expected, 1e-9 * expected);
    EXPECT_EQ(Find("radiation_correction")[2][2], 1.0);
    model->DeleteModule();
}

TEST_F(RadiationCorrection, SubStepsOfAStepAddUpAsHourlyStepsDo) {
    // A step of n hours in n sub-steps is held bit for bit to n hourly steps
    // of one sub-step each: the same suns, the same shadows, and each cell's
    // beam summed in the order of the hours. Rough terrain at 47 N; rows 5
    // and 7 are partly and wholly outside the catchment.
    struct Case {
        int method;
        int subSteps;
        int month;
        int hour;  // the end of the step
    };
    const Case cases[] = {
        {2, 3, 12, 13},  // all sub-steps lit, shadows in each
        {1, 6, 12, 10},  // sunrise: dark sub-steps, then lit ones
        {2, 5, 12, 18},  // sunset: lit sub-steps, then dark ones
        {3, 4, 6, 9},    // no shading, several lit sub-steps in one pass
        {4, 6, 12, 10},  // no shading, dark and lit sub-steps
        {2, 1, 12, 12},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "method " << k.method << ", " << k.subSteps << " sub-steps");
        context.latitude = 47;
        Geometry(24, 30, 50, true);
        const Matrix zones = pool[1].matrix;
        for (int c = 1; c <= 3; ++c) zones[5][c] = -9999;
        for (int c = 1; c <= columns; ++c) zones[7][c] = -9999;
        extents[5] = {4, columns};
        extents[7] = {};
        FlatTerrain();
        Matrix sunshine = Grid("sunshine_duration", 0.5);
        Matrix temperature = Grid("temperature", 4);
        std::mt19937 random(11);
        std::uniform_real_distribution<double> height(0, 400), degrees(0, 360), angle(0, 50), share(0, 1);
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= columns; ++c) {
                dem[r][c] = height(random);
                aspect[r][c] = degrees(random);
                slope[r][c] = angle(random);
                sunshine[r][c] = share(random) < 0.2 ? 0.05 : share(random);  // some overcast
                temperature[r][c] = 10 * share(random);
            }
        const int cells = (rows + 1) * (columns + 1);
        auto copy = [&](Matrix m) {
            std::vector<double> out(static_cast<std::size_t>(cells));
            for (int r = 1; r <= rows; ++r)
                for (int c = 1; c <= columns; ++c) out[static_cast<std::size_t>(r * (columns + 1) + c)] = m[r][c];
            return out;
        };

        std::vector<double> sum(static_cast<std::size_t>(cells), 0.0);
        std::vector<double> lastShadow;
        double horizontal = 0;
        auto hourly = Build({.interval = 60, .method = k.method, .splittings = 1});
        for (int h = k.hour - k.subSteps + 1; h <= k.hour; ++h) {
            hourly->RunTimeStep(ModelDate{2005, k.month, 21, h});
            horizontal += hourly->HorizontalSum();
            const std::vector<double> beam = copy(Find("Ieff_max"));
            for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += beam[i];
            lastShadow = copy(hourly->ShadowGrid());
        }
        hourly->DeleteModule();
        ASSERT_GT(horizontal, 0.0);

        auto model = Build({.interval = 60 * k.subSteps, .method = k.method, .splittings = k.subSteps});
        Matrix corrected = Find("corr_temperature");
        // The cells outside the catchment are marked nodata again each step.
        if (corrected) corrected[1][1] = corrected[5][2] = corrected[7][9] = 123;
        model->RunTimeStep(ModelDate{2005, k.month, 21, k.hour});
        EXPECT_EQ(model->HorizontalSum(), horizontal);
        const Matrix factor = Find("radiation_correction");
        const Matrix beamSum = Find("Ieff_max");
        const Matrix shadow = model->ShadowGrid();
        int differing = 0;
        int shaded = 0;
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= columns; ++c) {
                const std::size_t i = static_cast<std::size_t>(r * (columns + 1) + c);
                if (zones[r][c] == -9999) {
                    if (corrected) differing += corrected[r][c] != -9999;
                    continue;
                }
                const double f = exposurekernel::CorrectionFactor(sum[i], horizontal);
                differing += beamSum[r][c] != sum[i];
                differing += factor[r][c] != f;
                differing += shadow[r][c] != lastShadow[i];
                shaded += shadow[r][c] == 1.0;
                if (corrected)
                    differing += corrected[r][c] != exposurekernel::CorrectedTemperature(
                                                        temperature[r][c], f, horizontal, 2.0, sunshine[r][c]);
            }
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(corrected != nullptr, k.method == 2 || k.method == 4);
        if (k.method <= 2 && k.hour <= 13) {
            EXPECT_GT(shaded, 0);
        }
        model->DeleteModule();
    }
}

// The horizontal sum of a step on flat ground from the sun's own hours:
// each sub-step of L hours adds 1367 x 0.86^(0.9 / cos Z) x L x q x cos Z,
// q its sunlit share, with the sun in the middle of its (longer) sunlit
// part, when q is 0.05 or more and the sun stands above 0.017 rad. `lit`
// counts the sub-steps that add.
double ExpectedHorizontalSum(const ownsun::Sun& sun, double end, double hours, int splittings, int& lit) {
    const double length = hours / splittings;
    double expected = 0;
    lit = 0;
    for (int k = 0; k < splittings; ++k) {
        const double lo = end - hours + k * length;
        const auto parts = sun.Parts(lo, lo + length);
        double sunlit = 0;
        std::pair<double, double> longer{0, 0};
        for (const auto& p : parts) {
            sunlit += p.second - p.first;
            if (p.second - p.first > longer.second - longer.first) longer = p;
        }
        const double q = sunlit / length;
        if (q < 0.05) continue;
        const double cosZ = sun.SinElevation((longer.first + longer.second) / 2);
        if (std::asin(cosZ) <= 0.017) continue;
        expected += 1367 * std::pow(0.86, 0.9 / cosZ) * length * q * cosZ;
        ++lit;
    }
    return expected;
}

TEST_F(RadiationCorrection, SubStepsAcrossMidnightTakeTheSunsOwnHours) {
    // Day steps in sub-steps on flat ground. 1 January at 47 N on the
    // meridian: the step ending at 7 h holds the day before (sunrise
    // 7.857 h lies after the step's end), the one ending at 12 h the end of
    // one day and the start of the next. 35 N 139 E on meridian 0: the day
    // runs from -2.062 to 7.635 h clock time. 21 June at 65 N, 9 h behind
    // the sun: the sub-step from -12 to 0 h is sunlit before and after a
    // night from -10.434 to -7.516 h.
    struct Case {
        double latitude, longitude;
        int day, month, end, splittings;
    };
    const Case cases[] = {{47, 0, 1, 1, 7, 24}, {47, 0, 1, 1, 12, 8}, {35, 139, 1, 1, 12, 24},
                          {35, 139, 1, 1, 7, 5},  {65, 135, 21, 6, 12, 2}};
    for (const Case& x : cases) {
        SCOPED_TRACE(::testing::Message() << x.latitude << " N, " << x.longitude << " E, " << x.splittings
                                          << " sub-steps ending at " << x.end);
        context.latitude = x.latitude;
        context.longitude = x.longitude;
        context.referenceMeridian = 0;
        Geometry(3, 3);
        FlatTerrain();
        auto model = Build({.interval = 1440, .method = 3, .splittings = x.splittings});
        model->RunTimeStep(ModelDate{2005, x.month, x.day, x.end});

        int lit = 0;
        const double expected = ExpectedHorizontalSum(ownsun::Sun{x.latitude, x.longitude, 0, x.day, x.month}, x.end,
                                                      24, x.splittings, lit);
        ASSERT_GT(lit, 0);
        EXPECT_NEAR(model->HorizontalSum(), expected, 1e-7 * expected);
        EXPECT_EQ(Find("radiation_correction")[2][2], 1.0);
        model->DeleteModule();
    }
}

TEST_F(RadiationCorrection, SubStepsOnSunriseOrSunsetAndUnderFarClocksFollowTheSun) {
    // Flat ground with shading, which casts no shadow from a sun above the
    // horizon and is not swept in a dark sub-step. On the equator on
    // 19 April (equation of time (12 x -4.2 + 18 x 2.8) / 30 = 0) the sun
    // is up from 6 to 18 h at 0 E on meridian 0, from 18 to 6 h at 180 E:
    // the 12 hours from 6 to 18 h are sunlit to the sunset on their end, or
    // dark to the sunrise on their end. 359 E on meridian -360 and 360 E on
    // -360 keep the clocks of 1 W and 0 E on meridian 0. On 7 January near
    // 67.59 S the sun touches the horizon at midnight only (a day of 24 h),
    // near 67.59 N at noon only (no day): sunrise and sunset a hair apart.
    const double noonOnly = 67.59484660933883;
    const double midnightOnly = -67.59484660933883;
    double rise = 0, set = 0;
    sungeometry::SunriseSunset(7, 1, rise, set, midnightOnly, 0, 0);
    ASSERT_EQ(set - rise, 24.0);
    struct Case {
        double latitude, longitude, meridian;
        int day, month, end, interval, splittings, lit;
    };
    const Case cases[] = {
        {0, 0, 0, 19, 4, 18, 720, 1, 1},
        {0, 0, 0, 19, 4, 18, 720, 12, 12},
        {0, 180, 0, 19, 4, 18, 720, 1, 0},
        {0, 180, 0, 19, 4, 18, 720, 12, 0},
        {47, 359, -360, 21, 6, 24, 1440, 24, 16},
        {47, 360, -360, 21, 12, 24, 1440, 8, 4},
        {midnightOnly, 0, 0, 7, 1, 24, 1440, 4, 4},
        {noonOnly, 0, 0, 7, 1, 24, 1440, 4, 0},
    };
    for (const Case& x : cases) {
        SCOPED_TRACE(::testing::Message() << x.latitude << " N, " << x.longitude << " E on meridian " << x.meridian
                                          << ", " << x.splittings << " sub-steps ending at " << x.end);
        context.latitude = x.latitude;
        context.longitude = x.longitude;
        context.referenceMeridian = x.meridian;
        Geometry(3, 3);
        FlatTerrain();
        auto model = Build({.interval = x.interval, .method = 1, .splittings = x.splittings});
        model->RunTimeStep(ModelDate{2005, x.month, x.day, x.end});

        int lit = 0;
        const double expected = ExpectedHorizontalSum(ownsun::Sun{x.latitude, x.longitude, x.meridian, x.day, x.month},
                                                      x.end, x.interval / 60.0, x.splittings, lit);
        EXPECT_EQ(lit, x.lit);
        EXPECT_NEAR(model->HorizontalSum(), expected, 1e-7 * expected);
        int shaded = 0;
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= columns; ++c) shaded += model->ShadowGrid()[r][c] != 0.0;
        EXPECT_EQ(shaded, 0);
        model->DeleteModule();
    }
}

TEST_F(RadiationCorrection, LitCellsTakeTheBeamOfTheirOwnSlope) {
    // Rough terrain at 47 N, the hour from 12 to 13 h on 21 December in one
    // sub-step, with shading: every cell against the plain formula, cos i =
    // cos(slope) cos Z + sin(slope) sin Z cos(azimuth - aspect), the beam
    // min(cos i, 5 cos Z) x I0 of a lit cell facing the sun (cos Z x I0 under
    // an overcast sky, sunshine below 0.1), 0 in shadow or facing away.
    context.latitude = 47;
    Geometry(30, 40, 50, true);
    FlatTerrain();
    Matrix sunshine = Grid("sunshine_duration", 0.5);
    std::mt19937 random(5);
    std::uniform_real_distribution<double> height(0, 300), degrees(0, 360), angle(0, 45), share(0, 1);
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= columns; ++c) {
            dem[r][c] = height(random);
            aspect[r][c] = degrees(random);
            slope[r][c] = angle(random);
            sunshine[r][c] = share(random) < 0.2 ? 0.05 : 0.6;
        }
    auto model = Build({.interval = 60, .method = 1, .splittings = 1});
    model->RunTimeStep(ModelDate{2005, 12, 21, 13});

    double azimuth = 0, elevation = 0;
    sungeometry::SunPosition(21, 12, azimuth, elevation, 47, 0, 0, 12.5);
    const double z = kPi / 2 - elevation;
    const double beam = 1367 * std::pow(0.86, 0.9 / std::cos(z));
    const Matrix zones = pool[1].matrix;
    const Matrix shadow = model->ShadowGrid();
    const Matrix received = Find("Ieff_max");
    int litCells = 0, shadedCells = 0;
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= columns; ++c) {
            if (zones[r][c] == -9999) continue;
            double expected = 0;
            if (shadow[r][c] < 0.5) {
                ++litCells;
                const double s = slope[r][c] * kPi / 180, a = aspect[r][c] * kPi / 180;
                const double cosI = std::cos(s) * std::cos(z) + std::sin(s) * std::sin(z) * std::cos(azimuth - a);
                if (cosI > 0) expected = std::min(sunshine[r][c] < 0.1 ? std::cos(z) : cosI, 5 * std::cos(z)) * beam;
            } else {
                ++shadedCells;
            }
            EXPECT_NEAR(received[r][c], expected, 1e-9 * beam) << r << "," << c;
        }
    // Shaded cells between the lit ones, so that a lit cell's place in the
    // row differs from its place among the lit ones.
    EXPECT_GT(shadedCells, 100);
    EXPECT_GT(litCells, 100);
    model->DeleteModule();
}

TEST_F(RadiationCorrection, NightTemperatureFollowsEveryDayBetweenComputations) {
    // Daily steps with the correction every 2nd or 3rd step: the night grid
    // takes the air temperature of every day, 1, 2, 3, 4, also on the days
    // without a computation.
    for (const int repeat : {2, 3}) {
        SCOPED_TRACE(repeat);
        context.latitude = 47;
        Geometry(3, 3, 100, true);
        FlatTerrain();
        Matrix temperature = Grid("temperature", 0);
        auto model = Build({.interval = 1440, .method = 2, .repeat = repeat, .splittings = 4});
        const Matrix night = Find("temperature_night");
        ASSERT_NE(night, nullptr);
        for (int day = 1; day <= 4; ++day) {
            for (int r = 1; r <= rows; ++r)
                for (int c = 1; c <= columns; ++c)
                    if (pool[1].matrix[r][c] != -9999) temperature[r][c] = day;
            model->RunTimeStep(ModelDate{2005, 3, day, 24});
            EXPECT_EQ(night[2][2], day) << day;
            EXPECT_EQ(night[3][1], day) << day;
        }
        model->DeleteModule();
    }
}

TEST_F(RadiationCorrection, ThreadCountDoesNotChangeTheResult) {
    // Rough terrain with shadows, 47 N in December, four sub-steps.
    context.latitude = 47;
    Geometry(40, 30, 50, true);
    FlatTerrain();
    Matrix sunshine = Grid("sunshine_duration", 0.5);
    Grid("temperature", 4);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> height(0, 300), degrees(0, 360), angle(0, 40), share(0, 1);
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= columns; ++c) {
            dem[r][c] = height(random);
            aspect[r][c] = degrees(random);
            slope[r][c] = angle(random);
            sunshine[r][c] = share(random);
        }
    auto model = Build({.interval = 180, .method = 2, .splittings = 4});
    auto runWith = [&](int threads) {
        omp_set_num_threads(threads);
        model->RunTimeStep(ModelDate{2005, 12, 21, 13});
        std::vector<double> out;
        for (const char* name : {"radiation_correction", "corr_temperature", "Ieff_max", "Shadow"})
            for (int r = 1; r <= rows; ++r)
                for (int c = 1; c <= columns; ++c) out.push_back(Find(name)[r][c]);
        return out;
    };
    const std::vector<double> one = runWith(1);
    const std::vector<double> many = runWith(16);
    EXPECT_EQ(one, many);
    model->DeleteModule();
}

}  // namespace
