// The cell loop of an interpolator with inverse distance weighting (method
// 1) on a 2000 x 2000 grid of 100 m cells, every cell active, for 10, 50 and
// 200 stations and the weights 2 and 1.5: nanoseconds per cell-station pair
// of one interpolation step, best of a few steps. The number of threads
// comes from the OpenMP environment (OMP_NUM_THREADS), as in a run.
//
//     for t in 1 2 4 8 16; do OMP_NUM_THREADS=$t ./idw_bench; done
//
// `idw_bench rows` times the row loop alone (idw::Row over a row of 2000
// cells) in the CPU time of its thread, which a busy machine disturbs less,
// in each build of the loop the processor can run (AVX-512, AVX2, plain).
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <vector>

#include "idw_kernel.h"
#include "interpolation_grid.h"

namespace {

constexpr int kSize = 2000;
constexpr double kCell = 100;
constexpr int kRounds = 3;

struct Run : bench::InterpolationGrid {
    Run() : InterpolationGrid("korva_idw_bench", kSize, kCell) {}

    void Write(int stations, const std::string& weight) {
        std::mt19937 random(static_cast<unsigned>(stations));
        std::uniform_real_distribution<double> at(0, kSize * kCell);
        std::uniform_real_distribution<double> value(-10, 30);
        std::string h = "H - - -", xs = "X - - -", ys = "Y - - -", record = "2000 1 1 1";
        for (int s = 0; s < stations; ++s) {
            h += " 500";
            xs += " " + std::to_string(at(random));
            ys += " " + std::to_string(at(random));
            record += " " + std::to_string(value(random));
        }
        WriteStations(h, xs, ys, record);
        WriteControl(1, "none", weight);
    }
};

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

int RowLoop() {
    std::vector<double> x(kSize + 1), y(kSize + 1), out(kSize + 1);
    for (int c = 1; c <= kSize; ++c) {
        x[c] = (c - 1) * kCell;
        y[c] = kSize * kCell / 2;
    }
    std::printf("IDW row loop, %d cells, CPU time of the thread, best of 30 rounds of 20 rows\n", kSize);
    std::printf("%-9s %-7s %-8s %12s\n", "stations", "weight", "build", "ns/pair");
    for (int stations : {10, 50, 200}) {
        std::mt19937 random(static_cast<unsigned>(stations));
        std::uniform_real_distribution<double> at(0, kSize * kCell);
        std::uniform_real_distribution<double> value(-10, 30);
        std::vector<double> xs(stations + 1), ys(stations + 1), vs(stations + 1);
        for (int i = 1; i <= stations; ++i) {
            xs[i] = at(random);
            ys[i] = at(random);
            vs[i] = value(random);
        }
        idw::Stations packed;
        packed.Pack(stations, xs.data(), ys.data(), vs.data(), 9999);
        for (double weight : {2.0, 1.5}) {
            const idw::Settings set =
                idw::MakeSettings(static_cast<int>(std::floor(1000 * weight)), weight, 1.0, 1e9, -10000);
            const struct {
                idw::Build build;
                const char* name;
            } builds[] = {{idw::Build::Avx512, "avx512"}, {idw::Build::Avx2, "avx2"}, {idw::Build::Plain, "plain"}};
            for (const auto& b : builds) {
                double best = 1e30;
                bool runs = true;
                for (int round = 0; round < 30 && runs; ++round) {
                    const double start = ThreadSeconds();
                    for (int row = 0; row < 20 && runs; ++row)
                        runs = idw::RowBuiltFor(b.build, packed, set, x.data(), y.data(), 1, kSize, out.data());
                    best = std::min(best, ThreadSeconds() - start);
                }
                if (runs)
                    std::printf("%-9d %-7g %-8s %12.3f\n", stations, weight, b.name,
                                best * 1e9 / (20.0 * kSize * stations));
            }
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "rows") == 0) return RowLoop();
    Run run;
    std::printf("IDW cell loop, %d x %d cells, %d threads, best of %d steps\n", kSize, kSize, omp_get_max_threads(),
                kRounds);
    std::printf("%-9s %-7s %12s %16s\n", "stations", "weight", "ms/step", "ns/pair");
    int status = 0;
    for (const char* weight : {"2", "1.5"})
        for (int stations : {10, 50, 200}) {
            run.Write(stations, weight);
            const double best = run.TimeInterpolation(kRounds);
            if (best < 0) {
                status = 1;
                continue;
            }
            const double pairs = static_cast<double>(kSize) * kSize * stations;
            std::printf("%-9d %-7s %12.2f %16.3f\n", stations, weight, best * 1e3, best * 1e9 / pairs);
        }
    std::filesystem::remove_all(run.dir);
    return status;
}
