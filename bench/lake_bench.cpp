// The step of a lake: its balance terms, its volume taken from the ponding
// grid and its level spread back over its cells, every step. The lake
// covers the whole square grid; the step is serial, so the cost per lake
// cell is the same for every thread count.
//
//   lake_bench [cells per side] [steps]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "bench_support.h"
#include "diaglog.h"
#include "speicher.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const int size = argc > 1 ? std::max(10, std::atoi(argv[1])) : 1000;
    const int steps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    const fs::path dir = fs::temp_directory_path() / "korva_lake_bench";
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);  // the level-volume table goes to the working folder

    bench::RowGrids grids(size);
    LakeGrids lake;
    lake.lakeCodes = grids.Make(1);
    lake.zones = grids.Make(1);
    lake.elevation = grids.Make(0);
    lake.maxPonding = grids.Make(0);
    lake.ponding = grids.Make(0);
    lake.realTranspiration = grids.Make(0.1);
    lake.precOnLakes = grids.Make(0.5);
    // A bowl 20 m deep, full at 120 m.
    for (int r = 1; r <= size; ++r)
        for (int c = 1; c <= size; ++c) {
            const double x = (c - size / 2.0) / size, y = (r - size / 2.0) / size;
            lake.elevation[r][c] = 100 + 80 * (x * x + y * y);
            lake.maxPonding[r][c] = std::max(0.0, (120 - lake.elevation[r][c]) * 1000);
            if (lake.maxPonding[r][c] == 0) lake.lakeCodes[r][c] = -9999;
        }
    std::vector<RowExtent> extents(static_cast<std::size_t>(size) + 1, RowExtent{1, size});
    std::vector<int> zoneIndex{0, 1};
    ReservoirGeometry g;
    g.ncols = g.nrows = size;
    g.cellsize = 100;
    g.rows = extents.data();
    g.zoneIndex = zoneIndex.data();
    g.largestZoneCode = 1;

    std::ostringstream console;
    DiagLog log(console, (dir / "diag.xml").string(), 1);
    std::ofstream(dir / "rules.ctl") << "[abstraction_rule_reservoir_1]\n2\n0 0\n1e12 100\n\n";
    std::FILE* rules = std::fopen((dir / "rules.ctl").c_str(), "r");
    SP_class sp;
    sp.Setup(log, nullptr, 0, 1, g, 1, "");
    sp.SetLakeGrids(lake);
    sp.ReadParams(1, " (file = lake.txt V0 = 1e8 C0 = 0 dTmin = 3600)", 0);
    sp.InitLake();
    sp.CreateOutputFile();
    sp.LevelToGrid(sp.Volume());
    sp.ReadRules(rules);
    std::fclose(rules);

    long cells = 0;
    for (int r = 1; r <= size; ++r)
        for (int c = 1; c <= size; ++c) cells += lake.lakeCodes[r][c] == 1;
    std::vector<double> amounts;
    int hour = 0;
    const double best = bench::Best(3, [&] {
        for (int k = 0; k < steps; ++k) sp.Step({50.0}, {}, amounts, 60, 0, 0, ModelDate{2005, 6, 1, ++hour % 24 + 1});
    });
    std::printf("lake of %ld cells (box %d x %d), %d steps: %.2f ns per lake cell and step, volume %.6g m3\n", cells,
                size, size, steps, best / steps / static_cast<double>(cells) * 1e9, sp.Volume());
    return 0;
}
