// What this machine gives a row loop with more threads, measured without the
// model: the speed of one core when many work at once, and the memory
// bandwidth. A loop of the model cannot scale beyond these.
//
// - compute: every thread evaluates the same number of exponentials of its
//   own data (in its first-level cache, nothing shared), so n threads do n
//   times the work of one; what they do more per second is the most a
//   compute-bound loop can gain from n threads.
// - bandwidth: a triad a = b + s * c over three arrays of 128 MB, split in
//   static blocks, the limit of a loop that streams grids through memory.
//
// One thread count after the other, then the same once more in the opposite
// order; best of both. Threads from the arguments (default 1 2 4 8 16).
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kValues = 1024;                          // per thread, 8 KB
constexpr int kComputeRounds = 20000;                  // 20 M exponentials per thread
constexpr std::size_t kStream = std::size_t{1} << 24;  // 16 M doubles = 128 MB
constexpr int kStreamRounds = 5;

volatile double sink;

double ComputeSeconds(int threads) {
    const double t0 = omp_get_wtime();
    double total = 0;
#pragma omp parallel num_threads(threads) reduction(+ : total)
    {
        std::vector<double> x(kValues);
        const int t = omp_get_thread_num();
        for (int i = 0; i < kValues; ++i) x[static_cast<std::size_t>(i)] = 1e-3 * (i + t);
        double s = 0;
        for (int round = 0; round < kComputeRounds; ++round)
            for (int i = 0; i < kValues; ++i) s += std::exp(x[static_cast<std::size_t>(i)] + 1e-9 * round);
        total += s;
    }
    sink = total;
    return omp_get_wtime() - t0;
}

double StreamGBs(int threads, std::vector<double>& a, const std::vector<double>& b, const std::vector<double>& c) {
    const long n = static_cast<long>(a.size());
    double best = 1e30;
    for (int round = 0; round < kStreamRounds; ++round) {
        const double t0 = omp_get_wtime();
#pragma omp parallel for schedule(static) num_threads(threads)
        for (long i = 0; i < n; ++i)
            a[static_cast<std::size_t>(i)] = b[static_cast<std::size_t>(i)] + 0.5 * c[static_cast<std::size_t>(i)];
        best = std::min(best, omp_get_wtime() - t0);
    }
    sink = a[12345];
    return 3.0 * sizeof(double) * static_cast<double>(n) / best * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> threads;
    for (int i = 1; i < argc; ++i) threads.push_back(std::atoi(argv[i]));
    if (threads.empty()) threads = {1, 2, 4, 8, 16};

    std::vector<double> a(kStream), b(kStream), c(kStream);
#pragma omp parallel for schedule(static)
    for (long i = 0; i < static_cast<long>(kStream); ++i) {
        a[static_cast<std::size_t>(i)] = 0;
        b[static_cast<std::size_t>(i)] = 1;
        c[static_cast<std::size_t>(i)] = 2;
    }

    std::vector<double> seconds(threads.size(), 1e30), bandwidth(threads.size(), 0);
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t k = 0; k < threads.size(); ++k) {
            const std::size_t i = pass == 0 ? k : threads.size() - 1 - k;
            seconds[i] = std::min(seconds[i], ComputeSeconds(threads[i]));
            bandwidth[i] = std::max(bandwidth[i], StreamGBs(threads[i], a, b, c));
        }

    // Work per thread is fixed, so n threads do n times the work of one.
    std::printf("threads  compute s  compute vs 1 thread  triad GB/s  bandwidth vs 1 thread\n");
    for (std::size_t i = 0; i < threads.size(); ++i)
        std::printf("%7d %10.3f %20.2f %11.1f %22.2f\n", threads[i], seconds[i], threads[i] * seconds[0] / seconds[i],
                    bandwidth[i], bandwidth[i] / bandwidth[0]);
    return 0;
}
