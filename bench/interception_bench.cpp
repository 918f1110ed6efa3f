// Cost of the interception step and of the snow evaporation and real
// evapotranspiration per cell and step on a 1000 x 1000 grid of one
// vegetation layer, with the zone statistics of every output on. The
// potential rates come from one Penman-Monteith step; each timed step
// starts from them again. The thread count comes from OMP_NUM_THREADS.
#include <omp.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "diaglog.h"
#include "etpetr.h"
#include "interzep.h"
#include "model_error.h"

namespace {

constexpr int kSize = 1000;
constexpr int kSteps = 6;

// Both matrices need rows 1 to kSize and columns 0 to kSize, since column 0 is copied along with
// the cells. A Matrix is passed by value yet writes reach the caller's cells, so it acts as a
// handle on them. The loop is serial, but it runs outside the timed calls and so does not enter
// the figures.
void Copy(Matrix to, Matrix from) {
    for (int r = 1; r <= kSize; ++r)
        for (int c = 0; c <= kSize; ++c) to[r][c] = from[r][c];
}

}  // namespace

int main() {
    // The process id in the name keeps two runs at the same time, say with different thread
    // counts, from sharing or deleting each other's files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("korva_interception_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    int status = 0;
    // Declared outside the try block because the handler prints the collected log after the
    // block's own objects are gone.
    std::ostringstream console;
    try {
        DiagLog log(console, (dir / "diag.xml").string(), 1);
        GridPool pool;
        bench::OneZoneContext zone((dir / "run.ctl").string(), pool, kSize, 25);
        bench::RowGrids grids(kSize);
        zone.zoneTable[1].value = 1;
        zone.zoneTable[1].share = 1;
        // The matrix is registered first and returned afterwards, so the loop below can replace
        // the uniform value in the same cells that the pool knows by name.
        auto add = [&](const std::string& name, double value) {
            Matrix m = grids.Make(value);
            bench::Add(pool, name, m, kSize);
            return m;
        };
        add("[zone_grid]", 1);
        add("[elevation_model]", 300);
        Matrix temperature = add("temperature", 15);
        add("sunshine_duration", 0.6);
        add("landuse1", 1);
        Matrix leafArea = add("leaf_area_index1", 3);
        add("root_depth1", 0.5);
        Matrix coverage = add("vegetation_coverage_degree1", 0.8);
        add("SurfaceCanopyResistance1", 60);
        add("SurfaceIntercepResistance1", 20);
        add("RoughnessLength1", 0.1);
        add("SurfaceEvaporationResistance", 200);
        add("albedo", 0.2);
        add("wind_speed", 2);
        add("vapor_pressure", 9);
        Matrix precipitation = add("precipitation", 0);
        Matrix soil = add("soil_storage", 0.5);
        Matrix nfk = add("available_soil_moisture", 150);
        Matrix snow = add("snowstorage_solid", 0);
        // The fixed seed repeats the same grids in every run of a build. One generator serves all
        // cells in turn, so changing the loop order, or adding a draw, changes every value after
        // it.
        std::mt19937 random(5);
        std::uniform_real_distribution<double> unit(0, 1);
        for (int r = 1; r <= kSize; ++r)
            for (int c = 1; c <= kSize; ++c) {
                temperature[r][c] = 10 + 10 * unit(random);
                leafArea[r][c] = 5 * unit(random);
                coverage[r][c] = unit(random);
                // Half the cells stay dry on average. A draw of 0.3 gives 0, while 0.7 followed by
                // 0.25 gives 4 * 0.25 = 1, so a wet cell uses two draws and a dry one only one.
                precipitation[r][c] = unit(random) < 0.5 ? 0 : 4 * unit(random);
                soil[r][c] = unit(random);
                nfk[r][c] = 50 + 150 * unit(random);
                snow[r][c] = unit(random) < 0.2 ? 3 * unit(random) : 0;
            }

        ModelContext& context = zone.context;
        context.latitude = 47;
        context.start = ModelDate{2005, 1, 1, 0};
        context.end = ModelDate{2005, 12, 31, 24};
        context.defaultOutputDirectory = dir.string() + "/";
        // The section names are the strings handed to the two constructors below. The stream is a
        // temporary, so the file is flushed and closed at the end of this statement, before either
        // model is built.
        std::ofstream(context.controlFileName)
            << "[evapotranspiration]\n1\n60\n1\n1 1 1 1 1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1 1 1 1 1\n1\n"
               "etp.grd\n0\netp.stat 0\netr.grd\n0\netr.stat 2001\nevap.grd\n0\nevap.stat 0\nevar.grd\n0\n"
               "evar.stat 2001\nsnow.grd\n0\nsnow.stat 2001\neip.grd\n0\neip.stat 0\nrgex.stat 0\n0.23 0.77 0 0\n"
               "0.072 -0.808 1.749 -0.239\n0.7 0.05\n1000\n0 0 0 0 0 0 0 0 0 0 0 0\n0.5 0\n\n"
               "[interception_model]\n1\n60\n1\ntf.grd\n0\ntf.stat 2001\nie.grd\n0\nie.stat 2001\nis.grd\n0\n"
               "is.stat 2001\n0.3\n0\n";

        int error = 0;
        verdunstungsmodellklasse evapotranspiration(error, log, "evapotranspiration", context);
        evapotranspiration.BindSoilGrids();
        evapotranspiration.SetSolidSnowStorageGrid(snow);
        evapotranspiration.SetSnowMethod(1);
        interzeptionsmodellklasse interception(error, log, "interception_model", context);

        // Untimed, and it has to come before the snapshot below, which saves the rates this call
        // leaves in the grids.
        evapotranspiration.RunPotentialEvapotranspiration(ModelDate{2005, 6, 21, 12});
        // The potential rates of that step, restored before each timed one.
        std::vector<std::pair<Matrix, Matrix>> saved;
        // Besides the rates, the list holds the snow and soil storages, so that no step starts
        // from storages reduced by the one before. State of the two models outside these grids
        // carries over between steps.
        for (const char* name :
             {"pot_transpiration0", "pot_transpiration1", "potential_InterceptionEvap0", "potential_InterceptionEvap1",
              "potential_evaporation", "snowstorage_solid", "soil_storage"}) {
            const int index = evapotranspiration.GetGridIndex(name, false);
            saved.emplace_back(pool[index].matrix, grids.Make(0));
            // Copy takes its destination first: here the pool's grid goes into the new matrix, and
            // in the step loop the same pair is used the other way round.
            Copy(saved.back().second, saved.back().first);
        }

        double snowSeconds = 0, interceptionSeconds = 0, realSeconds = 0;
        for (int step = 0; step < kSteps; ++step) {
            // The restore happens once per step, so the interception and the real
            // evapotranspiration start from the grids as the calls before them left them. The
            // hours run from 12 to 17 and stay within one day.
            for (auto& [grid, copy] : saved) Copy(grid, copy);
            const int hour = 12 + step;
            snowSeconds += bench::Seconds([&] { evapotranspiration.SnowEvaporation(ModelDate{2005, 6, 21, hour}); });
            interceptionSeconds += bench::Seconds([&] { interception.RunTimeStep(ModelDate{2005, 6, 21, hour}); });
            realSeconds += bench::Seconds([&] {
                evapotranspiration.RunRealEvapotranspiration(ModelDate{2005, 6, 21, hour});
            });
        }
        // That is 6 million cell steps. The seconds are summed over all steps, so the output is a
        // mean and not a best: 0.06 s in total gives 10 ns.
        const double cellSteps = static_cast<double>(kSize) * kSize * kSteps;
        std::printf(
            "threads %2d  snow evaporation %6.1f  interception %6.1f  real evapotranspiration %6.1f "
            "ns/cell/step\n",
            omp_get_max_threads(), snowSeconds / cellSteps * 1e9, interceptionSeconds / cellSteps * 1e9,
            realSeconds / cellSteps * 1e9);
        interception.DeleteModule();
        evapotranspiration.DeleteModule();
    } catch (const ModelError& e) {
        std::fprintf(stderr, "failed with code %d\n%s", e.code(), console.str().c_str());
        status = 1;
    }
    std::filesystem::remove_all(dir);
    return status;
}
