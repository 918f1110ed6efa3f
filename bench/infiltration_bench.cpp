// Cost of the infiltration cell loop (Green-Ampt with ponding time, the
// saturation flag and the excess table) on 2000 x 2000 active cells of 50
// sub-basins: ns per active cell and step, best of a few rounds. The water
// input is refilled before each step (one parallel copy per cell, included), so that
// every step takes the ponding path in most cells. With OMP_NUM_THREADS set
// it runs that many threads only, otherwise 1, 2, 4, 8 and 16 in turn.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "diaglog.h"
#include "infilt.h"
#include "soil_record.h"

namespace {

constexpr int kSize = 2000;
constexpr int kBandsY = 5;
constexpr int kBandsX = 10;  // 50 sub-basins of 400 x 200 cells
constexpr int kSteps = 8;
constexpr int kRounds = 3;

std::string Control() {
    return bench::SoilModelSection(1, "0", "1\n60\ninfex.asc\n0\ninfex.stat 2001\nsat.asc\n0\n0.2\n");
}

class Probe : public infiltrationsmodellklasse {
public:
    using infiltrationsmodellklasse::infiltrationsmodellklasse;
    void Infiltrate(int hour) { RunInfiltration(ModelDate{2005, 1, 1, hour}); }
};

}  // namespace

int main() {
    const auto dir = std::filesystem::temp_directory_path() / "korva_infiltration_bench";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    std::ofstream("run.ctl") << Control();

    std::ostringstream console;
    DiagLog log(console, (dir / "diag.xml").string(), 0);
    GridPool pool;
    StatisticsList statistics;
    bench::RowGrids store(kSize);

    Matrix zones = store.Make(0);
    Matrix lambda = store.Make(0);
    Matrix sb = store.Make(0);
    Matrix rainfall = store.Make(0);  // the input each step starts from
    for (int r = 1; r <= kSize; ++r)
        for (int c = 1; c <= kSize; ++c) {
            zones[r][c] = 1 + ((r - 1) * kBandsY / kSize) * kBandsX + (c - 1) * kBandsX / kSize;
            lambda[r][c] = 4 + 3 * std::sin(r * 0.01) * std::cos(c * 0.013);
            sb[r][c] = 0.3 + 0.4 * ((r * 7 + c * 3) % 11) / 10.0;
            rainfall[r][c] = 2 + 10.0 * ((r * 5 + c * 11) % 13) / 12.0;  // 2 to 12 mm, K = 3.6 mm
        }
    bench::Add(pool, "[zone_grid]", zones, kSize);
    bench::Add(pool, "zonegrid_soilmodel", zones, kSize);
    bench::Add(pool, "topographic_faktor", lambda, kSize);
    bench::Add(pool, "soil_storage", sb, kSize);
    bench::AddUniformSoilGrids(pool, store, kSize);
    bench::Add(pool, "fillable_porosity", store.Make(0), kSize);
    Matrix rain = store.Make(0);
    bench::Add(pool, "precipitation", rain, kSize);

    std::vector<int> zoneIndex = bench::IdentityZoneIndex(50);
    std::vector<ZoneRecord> zoneTable(51);
    std::vector<RowExtent> extents(kSize + 1, RowExtent{1, kSize});
    std::vector<soilclass> soils(2);
    soils[0].Code = 1;
    soils[1].DrainablePorosity = 0.12;
    soils[1].suction = 150;

    ModelContext context;
    bench::SetUpContext(context, (dir / "run.ctl").string(), pool, zoneIndex, zoneTable, extents, statistics, 50, kSize,
                        100);
    context.soilTable = soils.data();

    int error = 0;
    Probe soil(error, log, "infiltration_model", context);
    if (error) {
        std::fprintf(stderr, "set-up failed with code %d\n%s", error, console.str().c_str());
        return 1;
    }
    soil.SetPrecipitationSource(false);
    soil.SetInitialized(1);

    std::vector<int> threadCounts = {1, 2, 4, 8, 16};
    if (const char* env = std::getenv("OMP_NUM_THREADS")) threadCounts = {std::atoi(env)};
    const double cells = static_cast<double>(kSize) * kSize;
    const auto step = [&](int hour) {
#pragma omp parallel for
        for (int r = 1; r <= kSize; ++r) std::copy(rainfall[r] + 1, rainfall[r] + kSize + 1, rain[r] + 1);
        soil.Infiltrate(hour);
    };
    std::printf("infiltration, %d x %d cells, 50 sub-basins, excess table on\n", kSize, kSize);
    int hour = 0;
    for (int threads : threadCounts) {
        omp_set_num_threads(threads);
        step(++hour % 24 + 1);  // warm-up
        const double best = bench::Best(kRounds, [&] {
            for (int s = 0; s < kSteps; ++s) step(++hour % 24 + 1);
        });
        std::printf("threads %2d: %7.2f ns per cell and step\n", threads, best / kSteps / cells * 1e9);
    }
    double ponded = 0;
    for (int r = 1; r <= kSize; ++r)
        for (int c = 1; c <= kSize; ++c) ponded += soil.SaturationFlag()[r][c];
    std::printf("ponded cells after the last step: %.1f %%\n", 100.0 * ponded / cells);
    soil.DeleteModule();
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);
    return 0;
}
