// One interpolation step of the elevation regression (method 2), the
// bilinear mesh (method 5) and the splines (method 7) on a 2000 x 2000 grid
// of 100 m cells, every cell active, with regular station meshes of 5 x 5
// and 15 x 15: nanoseconds per cell of one step, best of a few steps.
//
//     for t in 1 2 4 8 16; do OMP_NUM_THREADS=$t ./methods_bench; done
#include <omp.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "interpolation_grid.h"

namespace {

constexpr int kSize = 2000;
constexpr double kCell = 100;
constexpr int kRounds = 3;

struct Run : bench::InterpolationGrid {
    Run() : InterpolationGrid("korva_methods_bench", kSize, kCell) {}

    // A regular mesh of k x k stations over the grid (methods 5 and 7), or
    // the same stations with a regression file (method 2).
    void Write(int method, int k) {
        const double spacing = kSize * kCell / (k - 1);
        std::mt19937 random(static_cast<unsigned>(k));
        std::uniform_real_distribution<double> value(-10, 30);
        std::string h = "H - - -", xs = "X - - -", ys = "Y - - -", record = "2000 1 1 1";
        for (int j = 0; j < k; ++j)
            for (int i = 0; i < k; ++i) {
                h += " 500";
                xs += " " + std::to_string(i * spacing);
                ys += " " + std::to_string(j * spacing);
                record += " " + std::to_string(value(random));
            }
        WriteStations(h, xs, ys, record);
        std::ofstream(dir / "regress.txt")
            << "jr mo\n2000 1 1 1 10 -0.006 500 12 -0.01 1500 2 -0.0035 5 0.0001 0.0002\n";
        WriteControl(method, (dir / "regress.txt").string(), "2");
    }
};

}  // namespace

int main() {
    Run run;
    std::printf("interpolation step, %d x %d cells, %d threads, best of %d steps\n", kSize, kSize,
                omp_get_max_threads(), kRounds);
    std::printf("%-7s %-9s %12s %14s\n", "method", "stations", "ms/step", "ns/cell");
    int status = 0;
    for (int method : {2, 5, 7})
        for (int k : {5, 15}) {
            run.Write(method, k);
            const double best = run.TimeInterpolation(kRounds);
            if (best < 0) {
                status = 1;
                continue;
            }
            const double cells = static_cast<double>(kSize) * kSize;
            std::printf("%-7d %-9d %12.2f %14.3f\n", method, k * k, best * 1e3, best * 1e9 / cells);
        }
    std::filesystem::remove_all(run.dir);
    return status;
}
