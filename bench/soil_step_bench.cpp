// Cost of the soil water balance step on a 2000 x 2000 catchment of 50
// sub-basins with flow times of up to about 30 steps: ns per active cell and
// step, best of a few rounds. With OMP_NUM_THREADS set it runs that many
// threads only, otherwise 1, 2, 4, 8 and 16 in turn.
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "diaglog.h"
#include "infilt.h"
#include "soil_record.h"

namespace {

// kSize must stay divisible by kBandsY and kBandsX: the zone formula and the offsets within a
// sub-basin agree only when the bands are equally wide.
constexpr int kSize = 2000;
constexpr int kBandsY = 5;
constexpr int kBandsX = 10;  // 50 sub-basins of 400 x 200 cells
constexpr int kSteps = 8;
constexpr int kRounds = 3;

std::string Control() { return bench::SoilModelSection(2, "2001", "0\n60\n"); }

}  // namespace

int main() {
    const auto dir = std::filesystem::temp_directory_path() / "korva_soil_bench";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    std::ofstream("run.ctl") << Control();

    std::ostringstream console;
    DiagLog log(console, (dir / "diag.xml").string(), 0);
    GridPool pool;
    StatisticsList statistics;
    bench::RowGrids store(kSize);

    Matrix zones = store.Make(0);
    // Integer division numbers the sub-basins row by row from 1: cell (401, 201) gives 1 + 1 * 10
    // + 1 = 12, and the last cell (2000, 2000) gives 1 + 4 * 10 + 9 = 50.
    for (int r = 1; r <= kSize; ++r)
        for (int c = 1; c <= kSize; ++c)
            zones[r][c] = 1 + ((r - 1) * kBandsY / kSize) * kBandsX + (c - 1) * kBandsX / kSize;
    bench::Add(pool, "[zone_grid]", zones, kSize);
    bench::Add(pool, "zonegrid_soilmodel", zones, kSize);
    Matrix times = store.Make(0);
    Matrix lambda = store.Make(0);
    Matrix sb = store.Make(0);
    for (int r = 1; r <= kSize; ++r)
        for (int c = 1; c <= kSize; ++c) {
            // Offsets from the sub-basin's first row and column, 0 to 399 and 0 to 199, so the
            // flow times start again at zero in each sub-basin.
            const int dr = (r - 1) % (kSize / kBandsY), dc = (c - 1) % (kSize / kBandsX);
            // In seconds: the farthest cell, at offsets 399 and 199, is about 445.9 cells away,
            // which gives some 89,170 s or 24.8 hours.
            times[r][c] = std::hypot(dr, dc) * 100.0 / 0.5;  // 100 m cells, 0.5 m/s
            // Varies smoothly between 1 and 7.
            lambda[r][c] = 4 + 3 * std::sin(r * 0.01) * std::cos(c * 0.013);
            // The remainder runs from 0 to 10, which spreads the values over 0.3 to 0.7 in steps
            // of 0.04.
            sb[r][c] = 0.3 + 0.4 * ((r * 7 + c * 3) % 11) / 10.0;
        }
    bench::Add(pool, "flow_times", times, kSize);
    bench::Add(pool, "topographic_faktor", lambda, kSize);
    bench::Add(pool, "soil_storage", sb, kSize);
    bench::AddUniformSoilGrids(pool, store, kSize);
    Matrix rain = store.Make(1.5);
    bench::Add(pool, "precipitation", rain, kSize);

    std::vector<int> zoneIndex = bench::IdentityZoneIndex(50);
    // Sub-basins count from 1, so the table has 51 entries for 50 of them.
    std::vector<ZoneRecord> zoneTable(51);
    std::vector<RowExtent> extents(kSize + 1, RowExtent{1, kSize});
    std::vector<soilclass> soils(2);
    soils[0].Code = 1;
    soils[1].DrainablePorosity = 0.12;

    ModelContext context;
    bench::SetUpContext(context, (dir / "run.ctl").string(), pool, zoneIndex, zoneTable, extents, statistics, 50, kSize,
                        100);
    context.soilTable = soils.data();

    int error = 0;
    infiltrationsmodellklasse soil(error, log, "infiltration_model", context);
    soil.SetPrecipitationSource(false);
    soil.SetInitialized(1);

    std::vector<int> threadCounts = {1, 2, 4, 8, 16};
    if (const char* env = std::getenv("OMP_NUM_THREADS")) threadCounts = {std::atoi(env)};
    const double cells = static_cast<double>(kSize) * kSize;
    std::printf("soil step, %d x %d cells, 50 sub-basins, method 2, flow times up to %g steps\n", kSize, kSize,
                soil.State(50).maxzeit);
    // Counts on through all thread counts, as does the model state. The hour passed runs 2 to 24
    // and then 1 again, while the date stays at 1 January.
    int hour = 0;
    for (int threads : threadCounts) {
        omp_set_num_threads(threads);
        // Left out of the timing, so that one-off costs of the new thread count don't fall on the
        // first round.
        soil.RunTimeStep(ModelDate{2005, 1, 1, ++hour % 24 + 1});  // warm-up
        const double best = bench::Best(kRounds, [&] {
            for (int s = 0; s < kSteps; ++s) soil.RunTimeStep(ModelDate{2005, 1, 1, ++hour % 24 + 1});
        });
        // A round of 0.32 s is 0.04 s per step, or 10 ns for each of the 4 million cells.
        std::printf("threads %2d: %7.2f ns per cell and step\n", threads, best / kSteps / cells * 1e9);
    }
    soil.DeleteModule();
    // Step out of the folder first, since some platforms refuse to remove the current one.
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);
    return 0;
}
