// Cost of the snow point model per cell and call on a 1000 x 1000 grid, in
// an OpenMP row loop like the snow step's: the temperature index method and
// the energy balance, alternating warm and cold steps. Best of a few rounds;
// the thread count comes from OMP_NUM_THREADS.
#include <omp.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "snow_section.h"
#include "diaglog.h"
#include "snowmod.h"

namespace {

// Rows and columns count from 1 to kSize, so the state arrays further down carry an extra row 0
// and column 0.
constexpr int kSize = 1000;
constexpr int kSteps = 4;
constexpr int kRounds = 3;

// Builds a one-zone model for the given method, times its point-model calls over the whole grid
// and returns nanoseconds per cell and call. The folder name is the same for each call, and the
// folder is deleted at the end, so calls must follow one another.
double Run(int method, const char* label) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "snowpoint_bench";
    std::filesystem::create_directories(dir);
    const std::string control = (dir / "run.ctl").string();
    // The temporary stream closes at the end of this statement, so the section is complete on disk
    // before the model is constructed from it.
    std::ofstream(control) << bench::SnowSection(method);

    std::ostringstream console;
    DiagLog log(console, (dir / "diag.xml").string(), 4);
    bench::RowGrids g(kSize);
    auto pool = std::make_unique<GridPool>();
    Matrix zones = g.Make(1);
    bench::Add(*pool, "[zone_grid]", zones, kSize);
    bench::Add(*pool, "[elevation_model]", g.Make(1500), kSize);
    bench::Add(*pool, "zonegrid_soilmodel", zones, kSize);
    for (const char* name : {"albedo", "landuse1"}) bench::Add(*pool, name, g.Make(0.7), kSize);
    Matrix temperature = g.Make(0);
    bench::Add(*pool, "temperature", temperature, kSize);
    Matrix precipitation = g.Make(0.5);
    bench::Add(*pool, "precipitation", precipitation, kSize);
    bench::Add(*pool, "wind_speed", g.Make(2), kSize);
    bench::Add(*pool, "air_humidity", g.Make(0.7), kSize);
    bench::Add(*pool, "cloudiness", g.Make(0.4), kSize);
    bench::Add(*pool, "AspectCorrectedGlobalRadiation", g.Make(300), kSize);
    bench::Add(*pool, "snow_evaporation", g.Make(0), kSize);

    bench::OneZoneContext zone(control, *pool, kSize, 100);
    ModelContext& context = zone.context;
    const std::vector<RowExtent>& extents = zone.extents;
    context.start = ModelDate{2005, 1, 1, 0};
    context.end = ModelDate{2005, 12, 31, 24};

    int error = 0;
    schneemodellklasse snow(error, log, "snow_model", context);
    snow.SetPrecipitationSource(false);
    snow.SetRadiationMeltFactor(2.0);

    const std::size_t cells = static_cast<std::size_t>(kSize + 1) * (kSize + 1);
    // Declared outside the timed lambda, so the snow state carries on from round to round; a later
    // round starts with the pack the earlier one left.
    std::vector<double> S(cells, 20), L(cells, 1), Tot(cells, 21), Tsnow(cells, 270), Tsurf(cells, 268), E(cells, 0);
    const double best = bench::Best(kRounds, [&] {
        for (int step = 0; step < kSteps; ++step) {
            // Even steps are cold and odd ones warm; with kSteps = 4 a round holds two of each.
            const double T = step % 2 == 0 ? -6.0 : 3.0;
#pragma omp parallel for schedule(runtime)
            for (int r = 1; r <= kSize; ++r)
                for (int c = extents[static_cast<std::size_t>(r)].first; c <= extents[static_cast<std::size_t>(r)].last;
                     ++c) {
                    // Each cell has its own element, so the threads never write the same one; row
                    // 1, column 1 gives 1 * 1001 + 1 = 1002.
                    const std::size_t i = static_cast<std::size_t>(r) * (kSize + 1) + static_cast<std::size_t>(c);
                    double fs = 0;
                    E[i] = 0;
                    const double melt =
                        snow.SnowPointModel(T, 1, r, c, fs, S[i], L[i], Tot[i], Tsnow[i], Tsurf[i], E[i], false);
                    // No more than the stored S can melt: with S = 0.4 and a melt of 1.0 only 0.4
                    // moves to L, which keeps S from going negative and S + L unchanged by the
                    // transfer.
                    const double taken = melt < S[i] ? melt : S[i];
                    S[i] -= taken;
                    L[i] += taken;
                    // Set back to the starting value, so the next step sees the same input
                    // whatever the call did to the grid.
                    precipitation[r][c] = 0.5;
                }
        }
    });
    // A round makes 4 million calls, so a best round of 0.4 s gives 100 ns.
    const double ns = best / (static_cast<double>(kSize) * kSize * kSteps) * 1e9;
    std::printf("%-22s threads %2d  %8.1f ns per cell and call\n", label, omp_get_max_threads(), ns);
    snow.DeleteModule();
    std::filesystem::remove_all(dir);
    return ns;
}

}  // namespace

int main() {
    Run(1, "temperature index");
    Run(5, "energy balance");
    return 0;
}
