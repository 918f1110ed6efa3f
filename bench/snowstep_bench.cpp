// Cost of the whole snow step per cell and step on a 1000 x 1000 grid: the
// parallel cell loop with its point-model calls, then on one thread the
// statistics (and the slides, the glacier linear storages). Temperature
// index without and with slides, and with a static glacier on half of the
// cells; warm and cold steps alternate. Best of a few rounds; the thread
// count comes from OMP_NUM_THREADS.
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

constexpr int kSize = 1000;
constexpr int kSteps = 4;
constexpr int kRounds = 3;

std::string Section(int method, bool glacier) {
    std::ostringstream s;
    s << bench::SnowSection(method);
    if (glacier)
        s << "[ice_firn]\n1\n6\n4\n3\n0.5\n0.1\n0.3\n0.2\n0.6\n10\n50\n5\n0\n0\n0\n"
             "f.asc\n0\nq1.dat 0\ni.asc\n0\nq2.dat 0\nq3.dat 0\n";
    return s.str();
}

void Run(int method, bool glacier, const char* label) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "snowstep_bench";
    std::filesystem::create_directories(dir);
    const std::string control = (dir / "run.ctl").string();
    std::ofstream(control) << Section(method, glacier);

    std::ostringstream console;
    DiagLog log(console, (dir / "diag.xml").string(), 4);
    bench::RowGrids g(kSize);
    auto pool = std::make_unique<GridPool>();
    Matrix zones = g.Make(1);
    bench::Add(*pool, "[zone_grid]", zones, kSize);
    Matrix dem = g.Make(0);
    for (int r = 1; r <= kSize; ++r)
        for (int c = 1; c <= kSize; ++c) dem[r][c] = 3000 - r - c;
    bench::Add(*pool, "[elevation_model]", dem, kSize);
    bench::Add(*pool, "zonegrid_soilmodel", zones, kSize);
    for (const char* name : {"albedo", "landuse1"}) bench::Add(*pool, name, g.Make(0.7), kSize);
    Matrix temperature = g.Make(0);
    bench::Add(*pool, "temperature", temperature, kSize);
    Matrix precipitation = g.Make(0.5);
    bench::Add(*pool, "precipitation", precipitation, kSize);
    for (int n = 1; n <= 4; ++n) bench::Add(*pool, "slidefraction" + std::to_string(n), g.Make(0.25), kSize);
    bench::Add(*pool, "slope_angle", g.Make(35), kSize);
    if (glacier) {
        Matrix ice = g.Make(-9999);
        for (int r = 1; r <= kSize / 2; ++r)
            for (int c = 1; c <= kSize; ++c) ice[r][c] = c % 2 ? 1 : 2;
        bench::Add(*pool, "ice_firn", ice, kSize);
    }

    bench::OneZoneContext zone(control, *pool, kSize, 100);
    ModelContext& context = zone.context;
    context.start = ModelDate{2005, 1, 1, 0};
    context.end = ModelDate{2005, 12, 31, 24};

    int error = 0;
    schneemodellklasse snow(error, log, "snow_model", context);
    if (error != 0) {
        std::printf("%s: construction failed (%d)\n%s", label, error, console.str().c_str());
        return;
    }
    snow.SetPrecipitationSource(false);
    Matrix runoff = g.Make(0);
    runoff[0] = runoff[1];  // the runoff table uses row 0
    snow.SetSubbasinGlacierOutflowTarget(runoff);
    int step = 0;
    const double best = bench::Best(kRounds, [&] {
        for (int k = 0; k < kSteps; ++k, ++step) {
            const double T = step % 2 == 0 ? -6.0 : 3.0;
            for (int r = 1; r <= kSize; ++r)
                for (int c = 1; c <= kSize; ++c) {
                    temperature[r][c] = T;
                    precipitation[r][c] = 0.5;
                }
            snow.RunTimeStep(ModelDate{2005, 1, 1 + step / 24, step % 24 + 1});
        }
    });
    // The refill of the two inputs is timed too; it is a small part.
    const double ns = best / (static_cast<double>(kSize) * kSize * kSteps) * 1e9;
    std::printf("%-34s threads %2d  %8.1f ns per cell and step\n", label, omp_get_max_threads(), ns);
    snow.DeleteModule();
    std::filesystem::remove_all(dir);
}

}  // namespace

int main() {
    Run(1, false, "temperature index");
    Run(8, false, "temperature index with slides");
    Run(1, true, "temperature index, static glacier");
    return 0;
}
