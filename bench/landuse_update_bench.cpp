// Cost of the per-step land-use update on a 2000 x 2000 grid with dynamic
// phenology: ns per cell for an ordinary hourly step (the daily mean
// temperature and the vegetation-period count) and for the step that ends a
// day (phenology, every parameter grid, the root zone). The thread count
// comes from OMP_NUM_THREADS.
#include <omp.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "defltuzr.h"
#include "diaglog.h"
#include "gridpool.h"
#include "model_error.h"

namespace {

constexpr int kSize = 2000;

// Writes an ASCII grid with its six header lines. The value comes through a plain function
// pointer, so only lambdas without captures fit.
void WriteGrid(const std::filesystem::path& path, double (*value)(int r, int c)) {
    std::ofstream out(path);
    out << "ncols " << kSize << "\nnrows " << kSize << "\nxllcorner 0\nyllcorner 0\ncellsize 100\n"
        << "nodata_value -9999\n";
    std::string line;
    char cell[32];
    for (int r = 1; r <= kSize; ++r) {
        line.clear();
        for (int c = 1; c <= kSize; ++c) {
            // The two outermost rows and columns on each side are nodata, which leaves rows and
            // columns 3 to 1998, or 1996 * 1996 active cells. The divisor of the timings below
            // uses the same margin and has to change with it.
            const bool inside = r > 2 && r < kSize - 1 && c > 2 && c < kSize - 1;
            std::snprintf(cell, sizeof cell, "%g ", inside ? value(r, c) : -9999.0);
            line += cell;
        }
        out << line << '\n';
    }
}

// The first line is the number of entries, and their codes 1 and 2 are the values written to
// lu.asc. Each parameter list has one value per entry of JulDays, four for the meadow and five for
// the beech; a day added there needs a value in every list.
const char* kTable =
    "2\n"
    "1 meadow { method = VariableDayCount; RootDist = 1; TReduWet = 0.9; HReduDry = 3; JulDays = 1 120 240 366; "
    "Albedo = 0.2 0.25 0.25 0.2; rsc = 80 50 50 80; LAI = 1 3 3 1; Z0 = 0.02 0.05 0.05 0.02; "
    "VCF = 0.5 0.9 0.9 0.5; RootDepth = 0.2 0.4 0.4 0.2; AltDep = 0 0.01 -0.01 0; }\n"
    "2 beech { method = DynamicPhenology_1; RootDist = 1; TReduWet = 0.9; HReduDry = 3; F* = 100; "
    "DP1_t1_dorm = 30; DP1_T_Bf = 5; JDReset_TStart = 300; maxStartJDforDP1 = 140; JulDays = 1 -1 30 280 366; "
    "Albedo = 0.15 0.15 0.18 0.18 0.15; rsc = 120 120 70 70 120; LAI = 0.5 0.5 5 5 0.5; "
    "Z0 = 1.5 1.5 2 2 1.5; VCF = 0.8 0.8 0.95 0.95 0.8; RootDepth = 1 1 1.2 1.2 1; AltDep = 0 0 0 0 0; }\n";

}  // namespace

int main() {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("korva_landuse_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    int status = 0;
    try {
        // Integer division makes 16 zones of up to 500 x 500 cells: row 1200, column 700 gives 1 +
        // 2 * 4 + 1 = 10. Index 2000 would start a fifth band, but it lies in the nodata margin.
        WriteGrid(dir / "zone.asc", [](int r, int c) { return 1.0 + (r / 500) * 4 + c / 500; });
        WriteGrid(dir / "dem.asc", [](int r, int c) { return 300.0 + (r * 7 + c * 3) % 900; });
        // A checkerboard: direct neighbours alternate between meadow and beech, so both phenology
        // methods run on half of the cells.
        WriteGrid(dir / "lu.asc", [](int r, int c) { return 1.0 + (r + c) % 2; });
        WriteGrid(dir / "soil.asc", [](int, int) { return 1.0; });
        const std::string d = dir.string() + "/";
        // The number under a grid section has to match the lines that follow it. No file is
        // written for albedo and temperature, whose lines carry readcode = 0. The model time,
        // March to December 2004, encloses the April days timed below.
        std::ofstream(dir / "bench.ctl")
            << "[output_interval]\n1\n0\n0\n0\n[output_list]\n0\n[coordinates]\n47\n8\n15\n0\n"
            << "[meteo_data_count]\n0\n[meteo_names]\n[zone_grid]\n"
            << d << "zone.asc\n[elevation_model]\n"
            << d << "dem.asc\n[standard_grids]\n4\n"
            << d << "lu.asc landuse fillcode = 0\n"
            << d << "soil.asc soil_types fillcode = 0\n"
            << d << "albedo.asc albedo fillcode = 0 readcode = 0\n"
            << d << "t.asc temperature fillcode = 0 readcode = 0 defaultValue = 12\n"
            << "[variable_grids]\n1\n"
            << d << "store.asc soil_storage 0 0.5\n0\n2\n"
            << "[model_time]\n0\n1\n3\n2004\n24\n31\n12\n2004\n[landuse_table]\n"
            << kTable
            << "[soil_table]\n1\n1 loam 25 40 1e-5 "
               "110\n[radiation_correction]\n0\n[region_transition_distance]\n1000\n";

        std::ostringstream console;
        DiagLog log(console, (dir / "diag.xml").string(), kDiagError);
        GridPool pool;
        int error = 0;
        defaultini setup(error, log, (dir / "bench.ctl").string(), nullptr, 200, 1, &pool);
        // The set-up is split into steps, and InitStep reports the end through its argument. The
        // loop has to finish before the update below can rely on the grids and the land-use table.
        bool done = false;
        while (!done) setup.InitStep(done);

        // Four uniform grids for the soil arguments of the update, allocated through the set-up
        // object. The reference in the loop is needed to store the new matrix in the array.
        Matrix soil[4];
        for (Matrix& m : soil) {
            m = setup.matrix(1, kSize, 0, kSize, kSize);
            for (int r = 1; r <= kSize; ++r)
                for (int c = 0; c <= kSize; ++c) m[r][c] = 0.5;
        }
        const double cells = static_cast<double>(kSize - 4) * (kSize - 4);
        double stepSeconds = 0, daySeconds = 0;
        int steps = 0, days = 0;
        // Hours run in order and without gaps because the update builds a daily mean that the last
        // hour of the day completes. This gives 6 * 23 = 138 ordinary steps and 6 ends of day.
        for (int day = 1; day <= 6; ++day)
            for (int hour = 1; hour <= 24; ++hour) {
                const auto start = std::chrono::steady_clock::now();
                setup.UpdateLanduseParameters(ModelDate{2004, 4, day, hour}, 60, soil[0], soil[1], soil[2], soil[3]);
                const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
                if (hour == 24) {
                    daySeconds += took.count();
                    ++days;
                } else {
                    stepSeconds += took.count();
                    ++steps;
                }
            }
        // The last figure weights both kinds of step by their number: 2 ns for an hourly step and
        // 50 ns for the end of a day give (23 * 2 + 50) / 24 = 4 ns.
        std::printf(
            "threads %2d  hourly step %7.2f ns/cell  end of day %8.1f ns/cell  mean over a day %7.2f "
            "ns/cell and step\n",
            omp_get_max_threads(), stepSeconds / steps / cells * 1e9, daySeconds / days / cells * 1e9,
            (stepSeconds + daySeconds) / (steps + days) / cells * 1e9);
        // The bounds repeat those of the allocation, and the matrices are freed while the set-up
        // object that made them is still in use.
        for (Matrix m : soil) setup.free_matrix(m, 1, kSize, 0, kSize);
        setup.DeleteModule();
    } catch (const ModelError& e) {
        std::fprintf(stderr, "failed with code %d\n", e.code());
        status = 1;
    }
    std::filesystem::remove_all(dir);
    return status;
}
