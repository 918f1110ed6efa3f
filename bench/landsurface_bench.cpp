// Cost of the radiation correction and of the potential evapotranspiration
// per cell and step on a 1000 x 1000 grid of rough terrain: hourly steps
// around noon, the correction with shading and four sub-steps, the
// evapotranspiration by Penman-Monteith for one layer. The thread count
// comes from OMP_NUM_THREADS.
#include <omp.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "diaglog.h"
#include "etpetr.h"
#include "expokorr.h"
#include "model_error.h"

namespace {

constexpr int kSize = 1000;
constexpr int kSteps = 6;

}  // namespace

int main() {
    // The process id gives each run its own folder, so the removal at the end cannot take away the
    // files of another run in progress.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("korva_landsurface_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    int status = 0;
    std::ostringstream console;
    try {
        DiagLog log(console, (dir / "diag.xml").string(), 1);
        GridPool pool;
        bench::OneZoneContext zone((dir / "run.ctl").string(), pool, kSize, 25);
        bench::RowGrids grids(kSize);
        int next = 1;
        // Grids go into consecutive pool slots from 1 on in the order of the calls, and slot 0 is
        // not filled here. The returned matrix shares its cells with the registered grid, which
        // lets the loop below overwrite the uniform values.
        auto add = [&](const std::string& name, double value) {
            Matrix m = grids.Make(value);
            bench::Register(pool[next++], name, m, kSize);
            return m;
        };
        add("[zone_grid]", 1);
        Matrix dem = add("[elevation_model]", 0);
        Matrix aspect = add("slope_aspect", 0);
        Matrix slope = add("slope_angle", 0);
        Matrix temperature = add("temperature", 15);
        add("sunshine_duration", 0.6);
        add("landuse1", 1);
        Matrix leafArea = add("leaf_area_index1", 3);
        add("root_depth1", 0.5);
        add("vegetation_coverage_degree1", 0.8);
        add("SurfaceCanopyResistance1", 60);
        add("SurfaceIntercepResistance1", 20);
        add("RoughnessLength1", 0.1);
        add("SurfaceEvaporationResistance", 200);
        add("albedo", 0.2);
        Matrix wind = add("wind_speed", 2);
        add("vapor_pressure", 9);
        std::mt19937 random(3);
        std::uniform_real_distribution<double> unit(0, 1);
        for (int r = 1; r <= kSize; ++r)
            for (int c = 1; c <= kSize; ++c) {
                // Waves of about 251 rows by 346 columns with up to 20 m of noise on top, so
                // elevations lie between 50 and 370 m. The divisors are doubles; with integers, r
                // / 40 would turn the slopes into steps.
                dem[r][c] = 200 + 150 * std::sin(r / 40.0) * std::cos(c / 55.0) + 20 * unit(random);
                // Aspect and slope are drawn on their own and not derived from the elevations, so
                // they vary from cell to cell over the full range of 0 to 360 and 0 to 35 degrees.
                aspect[r][c] = 360 * unit(random);
                slope[r][c] = 35 * unit(random);
                temperature[r][c] = 10 + 10 * unit(random);
                leafArea[r][c] = 5 * unit(random);
                wind[r][c] = 4 * unit(random);
            }

        ModelContext& context = zone.context;
        context.latitude = 47;
        context.start = ModelDate{2005, 1, 1, 0};
        context.end = ModelDate{2005, 12, 31, 24};
        // Holds one section for each model, named like the string its constructor gets. The
        // temporary stream closes the file at the end of the statement, in time for the
        // constructors to read it.
        std::ofstream(context.controlFileName)
            << "[radiation_correction]\n1\n60\n2\ntkorr.asc\n0\n2.0\nexkorr.asc\n0\nshape.asc\n0\n1\n4\n"
               "[evapotranspiration]\n1\n60\n1\n1 1 1 1 1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1 1 1 1 1\n1\n"
               "etp.grd\n0\netp.stat 0\netr.grd\n0\netr.stat 0\nevap.grd\n0\nevap.stat 0\nevar.grd\n0\nevar.stat 0\n"
               "snow.grd\n0\nsnow.stat 0\neip.grd\n0\neip.stat 0\nrgex.stat 0\n0.23 0.77 0 0\n"
               "0.072 -0.808 1.749 -0.239\n0.7 0.05\n1000\n0 0 0 0 0 0 0 0 0 0 0 0\n0.5 0\n\n";

        int error = 0;
        expokorrklasse radiation(error, log, "radiation_correction", context);
        verdunstungsmodellklasse evapotranspiration(error, log, "evapotranspiration", context);
        // This ties the two models together: the radiation model must exist first, because its
        // correction grid is handed over here once and not again in the step loop.
        evapotranspiration.SetExposureCorrectionGrid(radiation.GetCorrectionGrid());

        double radiationSeconds = 0;
        double evapotranspirationSeconds = 0;
        // The hours run from 10 to 15. Within an hour the radiation correction comes first, so
        // that the evapotranspiration finds the correction of the same hour in the grid they
        // share. Each model has its own timer.
        for (int step = 0; step < kSteps; ++step) {
            const int hour = 10 + step;
            radiationSeconds += bench::Seconds([&] { radiation.RunTimeStep(ModelDate{2005, 6, 21, hour}); });
            evapotranspirationSeconds += bench::Seconds([&] {
                evapotranspiration.RunPotentialEvapotranspiration(ModelDate{2005, 6, 21, hour});
            });
        }
        // 1000 * 1000 * 6 = 6 million cell steps. Both sums cover every step, the first included,
        // so 0.6 s in total prints as 100 ns.
        const double cellSteps = static_cast<double>(kSize) * kSize * kSteps;
        std::printf(
            "threads %2d  radiation correction %8.1f ns/cell/step  potential evapotranspiration %8.1f "
            "ns/cell/step\n",
            omp_get_max_threads(), radiationSeconds / cellSteps * 1e9, evapotranspirationSeconds / cellSteps * 1e9);
        // Goes before the radiation model, since it was given a grid that comes from there.
        evapotranspiration.DeleteModule();
        radiation.DeleteModule();
    } catch (const ModelError& e) {
        std::fprintf(stderr, "failed with code %d\n%s", e.code(), console.str().c_str());
        status = 1;
    }
    // Reached after success and failure alike. The log and the models live in the try block and
    // are destroyed by now, so the folder is no longer in use by them.
    std::filesystem::remove_all(dir);
    return status;
}
