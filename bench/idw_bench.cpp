// The cell loop of an interpolator with inverse distance weighting (method
// 1) on a 2000 x 2000 grid of 100 m cells, every cell active, for 10, 50 and
// 200 stations and the weights 2 and 1.5: nanoseconds per cell-station pair
// of one interpolation step, best of a few steps. The number of threads
// comes from the OpenMP environment (OMP_NUM_THREADS), as in a run.
//
//     for t in 1 2 4 8 16; do OMP_NUM_THREADS=$t ./idw_bench; done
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

    void Write(int stations, const std::string& weight) {
        std::mt19937 random(static_cast<unsigned>(stations));
        std::uniform_real_distribution<double> at(0, kSize * kCell);
        std::uniform_real_distribution<double> value(-10, 30);
        std::ofstream file(dir / "stations.dat");
        std::string h = "H - - -", xs = "X - - -", ys = "Y - - -", record = "2000 1 1 1";
        for (int s = 0; s < stations; ++s) {
            h += " 500";
            xs += " " + std::to_string(at(random));
            ys += " " + std::to_string(at(random));
            record += " " + std::to_string(value(random));
        }
        file << "bench\n" << h << "\n" << xs << "\n" << ys << "\nnames\n" << record << "\n";
        std::ofstream control(context.controlFileName);
        control << "[bench]\n1\n" << (dir / "stations.dat").string()
                << "\nnone\nbench.asc\n0\n1\nbench.sta 0\n9999\n" << weight
                << "\n1e9\n0\n1\n-1000\n-1000\n1000\n1000\n0\n";
    }
};

}  // namespace

int main() {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "korva_idw_bench";
    std::filesystem::create_directories(dir);
    std::ostringstream console;
    DiagLog log(console, (dir / "diag.xml").string(), kDiagError);
    Run run(dir);
    std::printf("IDW cell loop, %d x %d cells, %d threads, best of %d steps\n", kSize, kSize, omp_get_max_threads(),
                kRounds);
    std::printf("%-9s %-7s %12s %16s\n", "stations", "weight", "ms/step", "ns/pair");
    int status = 0;
    for (const char* weight : {"2", "1.5"})
        for (int stations : {10, 50, 200}) {
            run.Write(stations, weight);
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
                const double pairs = static_cast<double>(kSize) * kSize * stations;
                std::printf("%-9d %-7s %12.2f %16.3f\n", stations, weight, best * 1e3, best * 1e9 / pairs);
                interpolator.DeleteModule();
            } catch (int code) {
                std::fprintf(stderr, "failed with code %d\n%s", code, console.str().c_str());
                status = 1;
            }
        }
    std::filesystem::remove_all(dir);
    return status;
}
