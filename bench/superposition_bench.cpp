// The two grid loops that follow the interpolation: an entity of the
// regional superposition (two inputs, three region layers) and the
// grid-level precipitation correction, on a 2000 x 2000 grid, every cell
// active: nanoseconds per cell of one step, best of a few steps. The number
// of threads comes from OMP_NUM_THREADS, as in a run.
//
//     for t in 1 2 4 8 16; do OMP_NUM_THREADS=$t ./superposition_bench; done
#include <omp.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "diaglog.h"
#include "meteoint.h"
#include "model_error.h"
#include "pooled_grids.h"
#include "precicorr.h"
#include "superposition.h"

namespace {

constexpr int kSize = 2000;
constexpr int kRounds = 5;

// Holds the grids, tables and context that both modules work on, so it must outlive them.
struct Run {
    // The constructor adds 13 grids. Beyond 16 the vector would reallocate, and matrices already
    // handed out could no longer be relied on to stay in place.
    bench::PooledGrids grids{kSize, 16};
    std::vector<RowExtent> extents;
    // Zone 1 maps to entry 1 of the zone table; entry 0 is a placeholder, as zones count from 1.
    std::vector<int> zoneIndex{0, 1};
    std::vector<ZoneRecord> zoneTable{ZoneRecord{}, ZoneRecord{1, 1, 1, 1, 1}};
    StatisticsList statistics;
    ModelContext context;

    Matrix Add(const std::string& name, double value) { return grids.Add(name, value); }

    // Fills the pool first, then the context, then the control file. The three layer weights 0.6,
    // 0.3 and 0.1 add up to 1.
    explicit Run(const std::filesystem::path& dir) {
        Add("[zone_grid]", 1);
        Add("RelCellArea", 1);
        Add("a", 10);
        Add("b", 20);
        Matrix r1 = Add("regression_regions", 1);
        Add("regression_weights1", 0.6);
        Matrix r2 = Add("regression_regions2", 2);
        Add("regression_weights2", 0.3);
        Add("regression_regions3", 3);
        Add("regression_weights3", 0.1);
        Add("precipitation", 2);
        Matrix t = Add("temperature", 1);
        Add("wind_speed", 3);
        for (int r = 1; r <= kSize; ++r)
            for (int c = 1; c <= kSize; ++c) {
                // Neighbouring cells differ in region, cycling through 1 to 3, so the lookup
                // changes from cell to cell; cell (1, 1) gets 1 + 2 % 3 = 3.
                r1[r][c] = 1 + (r + c) % 3;
                // Runs from 0 to 3, so some cells, such as (2, 2), have a region that the entity
                // below does not list.
                r2[r][c] = (r * c) % 4;
                // Whole degrees from -3 to 3, so the correction meets temperatures on both sides
                // of zero.
                t[r][c] = (c % 7) - 3;
            }
        extents.assign(kSize + 1, RowExtent{1, kSize});
        // Must come before the control file is written, because the stream below takes its name
        // from the context.
        bench::SetUpContext(context, (dir / "bench.ctl").string(), grids.pool, zoneIndex, zoneTable, extents,
                            statistics, 1, kSize, 100);
        context.start = ModelDate{2000, 1, 1, 1};
        context.end = ModelDate{2000, 1, 2, 24};
        // In each region the weights of the two inputs add up to 1, for example 0.2 and 0.8 in
        // region 1. The stream closes with the statement, before a module is constructed.
        std::ofstream(context.controlFileName)
            << "[RegionalSuperposition]\n1\n60\nNumberOfEntities = 1;\n"
               "mix { entityinputgrid = a; regions = 1,2,3; weights = 0.2, 0.5, 0.9;\n"
               "entityinputgrid = b; regions = 1,2,3; weights = 0.8, 0.5, 0.1;\n"
               "outputgrid = mix.asc; writecode = 0; outputtable = mix.sta; statcode = 0; }\n"
               "[precipitation_correction]\n1\n0\n1.1\n0.05\n1.5\n0.1\n";
    }
};

}  // namespace

int main() {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "korva_superposition_bench";
    std::filesystem::create_directories(dir);
    std::ostringstream console;
    DiagLog log(console, (dir / "diag.xml").string(), kDiagError);
    Run run(dir);
    const double cells = static_cast<double>(kSize) * kSize;
    int status = 0;
    try {
        int error = 0;
        // Regions 1 to 3 map to themselves; entry 0 pads the array.
        int regionIndex[4] = {0, 1, 2, 3};
        RegionalSuperposition superposition(error, log, "RegionalSuperposition", run.context, 3, 3, regionIndex);
        precicorrclass::Interpolators none(1);
        std::vector<std::string> names{""};
        precicorrclass correction(error, log, none, names, 0, run.context);
        // Every round repeats the same hour, so the rounds are comparable.
        const double s = bench::Best(kRounds, [&] { superposition.RunTimeStep(ModelDate{2000, 1, 1, 1}); });
        const double p = bench::Best(kRounds, [&] { correction.CorrectGrid(); });
        std::printf("%d x %d cells, %d threads, best of %d steps\n", kSize, kSize, omp_get_max_threads(), kRounds);
        // A step of 0.02 s prints as 20 ms and, over 4 million cells, 5 ns per cell.
        std::printf("superposition (2 inputs, 3 layers): %8.2f ms/step %8.3f ns/cell\n", s * 1e3, s * 1e9 / cells);
        std::printf("grid precipitation correction:      %8.2f ms/step %8.3f ns/cell\n", p * 1e3, p * 1e9 / cells);
        superposition.DeleteModule();
    } catch (const ModelError& e) {
        // The captured console text is printed only here, on failure.
        std::fprintf(stderr, "failed with code %d\n%s", e.code(), console.str().c_str());
        status = 1;
    }
    // Reached after success and after a ModelError alike, so the folder is removed either way.
    std::filesystem::remove_all(dir);
    return status;
}
