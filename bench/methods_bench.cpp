// One interpolation step of the elevation regression (method 2), the
// bilinear mesh (method 5) and the splines (method 7) on a 2000 x 2000 grid
// of 100 m cells, every cell active, with regular station meshes of 5 x 5
// and 15 x 15: nanoseconds per cell of one step, best of a few steps.
//
//     for t in 1 2 4 8 16; do OMP_NUM_THREADS=$t ./methods_bench; done
#include <omp.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "diaglog.h"
#include "gridbuffer.h"
#include "gridpool.h"
#include "meteoint.h"
#include "model_context.h"
#include "statistics_list.h"

namespace {

constexpr int kSize = 2000;
constexpr double kCell = 100;
constexpr int kRounds = 3;

struct Run {
    std::filesystem::path dir;
    GridPool pool;
    std::vector<GridBuffer> grids;
    std::vector<RowExtent> extents;
    std::vector<int> zoneIndex{0, 1};
    std::vector<ZoneRecord> zoneTable{ZoneRecord{}, ZoneRecord{1, 1, 1, 1, 1}};
    StatisticsList statistics;
    ModelContext context;

    Matrix Add(const std::string& name, double value) {
        grids.emplace_back();
        grids.back().Allocate(1, kSize, kSize, kSize, value);
        const int index = pool.FirstFreeIndex();
        GridPoolRecord& record = pool[index];
        record.hasInternalName = record.hasFileName = true;
        record.internalName = name;
        record.fileName = name + ".asc";
        record.matrix = grids.back().get();
        record.firstRow = 1;
        record.lastRow = kSize;
        return record.matrix;
    }

    explicit Run(const std::filesystem::path& folder) : dir(folder) {
        grids.reserve(8);
        Add("[zone_grid]", 1);
        Add("[elevation_model]", 500);
        Add("RelCellArea", 1);
        Matrix x = Add("CoordX", 0);
        Matrix y = Add("CoordY", 0);
        extents.assign(kSize + 1, RowExtent{1, kSize});
        for (int r = 1; r <= kSize; ++r)
            for (int c = 1; c <= kSize; ++c) {
                x[r][c] = (c - 1) * kCell;
                y[r][c] = (kSize - r) * kCell;
            }
        context.controlFileName = (dir / "bench.ctl").string();
        context.pool = &pool;
        context.zoneIndex = zoneIndex.data();
        context.zoneTable = zoneTable.data();
        context.rowExtents = extents.data();
        context.numberOfZones = 1;
        context.largestZoneCode = 1;
        context.ncols = context.nrows = kSize;
        context.firstRow = 1;
        context.lastRow = kSize;
        context.cellsize = kCell;
        context.start = ModelDate{2000, 1, 1, 1};
        context.end = ModelDate{2000, 1, 2, 24};
        context.statisticsList = &statistics;
    }

    // A regular mesh of k x k stations over the grid (methods 5 and 7), or
    // the same stations with a regression file (method 2).
    void Write(int method, int k) {
        const double spacing = kSize * kCell / (k - 1);
        std::mt19937 random(static_cast<unsigned>(k));
        std::uniform_real_distribution<double> value(-10, 30);
        std::ofstream file(dir / "stations.dat");
        std::string h = "H - - -", xs = "X - - -", ys = "Y - - -", record = "2000 1 1 1";
        for (int j = 0; j < k; ++j)
            for (int i = 0; i < k; ++i) {
                h += " 500";
                xs += " " + std::to_string(i * spacing);
                ys += " " + std::to_string(j * spacing);
                record += " " + std::to_string(value(random));
            }
        file << "bench\n" << h << "\n" << xs << "\n" << ys << "\nnames\n" << record << "\n";
        std::ofstream(dir / "regress.txt") << "jr mo\n2000 1 1 1 10 -0.006 500 12 -0.01 1500 2 -0.0035 5 0.0001 0.0002\n";
        std::ofstream control(context.controlFileName);
        control << "[bench]\n" << method << "\n" << (dir / "stations.dat").string() << "\n"
                << (dir / "regress.txt").string() << "\nbench.asc\n0\n1\nbench.sta 0\n9999\n2"
                << "\n1e9\n0\n1\n-1000\n-1000\n1000\n1000\n0\n";
    }
};

}  // namespace

int main() {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "korva_methods_bench";
    std::filesystem::create_directories(dir);
    std::ostringstream console;
    DiagLog log(console, (dir / "diag.xml").string(), kDiagError);
    Run run(dir);
    std::printf("interpolation step, %d x %d cells, %d threads, best of %d steps\n", kSize, kSize,
                omp_get_max_threads(), kRounds);
    std::printf("%-7s %-9s %12s %14s\n", "method", "stations", "ms/step", "ns/cell");
    int status = 0;
    for (int method : {2, 5, 7})
        for (int k : {5, 15}) {
            run.Write(method, k);
            try {
                int error = 0;
                meteointerpol interpolator(error, log, run.context, "bench", 1, run.pool.FirstFreeIndex());
                double best = 1e30;
                for (int round = 0; round < kRounds; ++round) {
                    const auto start = std::chrono::steady_clock::now();
                    interpolator.Interpolate(1, 1, 1, 2000);
                    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                    if (s < best) best = s;
                }
                const double cells = static_cast<double>(kSize) * kSize;
                std::printf("%-7d %-9d %12.2f %14.3f\n", method, k * k, best * 1e3, best * 1e9 / cells);
                interpolator.DeleteModule();
            } catch (int code) {
                std::fprintf(stderr, "failed with code %d\n%s", code, console.str().c_str());
                status = 1;
            }
        }
    std::filesystem::remove_all(dir);
    return status;
}
