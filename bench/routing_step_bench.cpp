// The routing step alone: 50 sub-basins in a chain (each drains through a
// channel into the next), runoff that changes every step, one routed-
// discharge row per step. It has no per-cell loop; its cost per step, set
// against the cost of a whole-chain step (chain_bench), is the routing's
// share of a run.
//
//   routing_step_bench [sub-basins] [sub-intervals] [steps]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "abfluss.h"
#include "bench_support.h"
#include "diaglog.h"
#include "model_error.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::max(2, std::atoi(argv[1])) : 50;
    const int subintervals = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    const int steps = argc > 3 ? std::max(1, std::atoi(argv[3])) : 20000;

    const fs::path dir = fs::temp_directory_path() / "korva_routing_bench";
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);  // the w-q tables go to the working folder

    // Sub-basins of 800 km² each.
    std::vector<ZoneRecord> zones(static_cast<std::size_t>(n) + 1);
    std::vector<int> index(static_cast<std::size_t>(n) + 1);
    zones[0].share = 800.0 * n;
    zones[0].value = 1;
    for (int i = 1; i <= n; ++i) {
        zones[static_cast<std::size_t>(i)].value = i;
        zones[static_cast<std::size_t>(i)].share = 1.0 / n;
        index[static_cast<std::size_t>(i)] = i;
    }
    std::ostringstream control;
    control << "[output_interval]\n24\n0\n1\n0\n\n[routing_model]\n1\n60\n1 2000 20 " << subintervals
            << "\nqstat.txt 2001\nqobs.dat\n0\n0\n";
    for (int i = 1; i < n; ++i)
        control << "TG " << i + 1 << " (AE=" << 800.0 * (i + 1) << ", AG=1)\n OL " << i
                << " (km=3, kf=30, Bm=20, Bf=100, hb=2, Mm=30, Mf=15, I=0.001, L=20000, A=" << 800.0 * i << ")\n";
    control << "\n";
    std::ofstream("bench.ctl") << control.str();

    std::ostringstream console;
    DiagLog log(console, (dir / "diag.xml").string(), 0);
    GridPool pool;
    StatisticsList statistics;
    std::vector<double> cells(2 * 3, 1);
    std::vector<double*> rows = {nullptr, cells.data()};
    GridPoolRecord& record = pool[pool.FirstFreeIndex()];
    bench::Register(record, "[zone_grid]", rows.data(), 1);
    record.fileName = "zones.asc";
    std::vector<RowExtent> extents(2);
    extents[1] = {1, 2};
    ModelContext context;
    // One row of two cells.
    bench::SetUpContext(context, (dir / "bench.ctl").string(), pool, index, zones, extents, statistics, n, 1, 100);
    context.ncols = 2;
    context.nodata = -9999;
    context.start = ModelDate{2005, 1, 1, 0};
    context.end = context.start;

    int error = 0;
    std::unique_ptr<abflussmodellklasse> routing;
    try {
        routing = std::make_unique<abflussmodellklasse>(error, log, "routing_model", context, 0, nullptr, 0);
    } catch (const ModelError& e) {
        std::fprintf(stderr, "set-up failed with code %d:\n%s\n", e.code(), console.str().c_str());
        return 1;
    }
    std::vector<double> runoff(static_cast<std::size_t>(n) + 1, 0.2);
    std::vector<double*> table = {runoff.data()};
    routing->AllocRoutedDischarge(table.data());
    routing->InitRouting();
    routing->SetInitialized(1);

    const double seconds = bench::Seconds([&] {
        for (int k = 1; k <= steps; ++k) {
            for (int i = 1; i <= n; ++i)
                runoff[static_cast<std::size_t>(i)] = 0.2 + 0.15 * std::sin(0.05 * k + i);  // storms that pass
            routing->RunTimeStep(ModelDate{2005 + k / 8064, 1 + (k / 672) % 12, 1 + (k / 24) % 28, k % 24});
        }
    });
    routing->FlushStatistics();
    routing->DeleteModule();
    std::printf("routing step: %d sub-basins in a chain, %d sub-interval(s): %.2f us per step (%d steps)\n", n,
                subintervals, seconds / steps * 1e6, steps);
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(dir);
    return 0;
}
