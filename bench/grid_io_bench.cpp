// Throughput of the grid writers and readers on a 4000 x 4000 grid, in text
// and in binary doubles: MB/s of file and cells/s, best of a few rounds.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "diaglog.h"
#include "modelobject.h"

namespace {

constexpr int kColumns = 4000;
constexpr int kRows = 4000;
constexpr int kRounds = 3;

class BenchObject : public modelobject {
public:
    explicit BenchObject(DiagLog& log) : modelobject(log, "", 0, false, true, "", "", nullptr, 0, nullptr) {
        objectName = "grid_io_bench";
        ncols = kColumns;
        nrows = kRows;
        xll = 600000;
        yll = 200000;
        cellsize = 25;
        nodata = -9999;
        firstRow = 1;
        lastRow = kRows;
    }
    void SetZones(Matrix zone, RowExtent* extents) {
        zoneGrid = zone;
        rowExtents = extents;
    }
};

double BestSeconds(const std::function<void()>& body) {
    double best = 1e30;
    for (int i = 0; i < kRounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        body();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (took.count() < best) best = took.count();
    }
    return best;
}

void Report(const char* what, double seconds, const std::string& file) {
    const double megabytes = static_cast<double>(std::filesystem::file_size(file)) / 1.0e6;
    const double cells = static_cast<double>(kColumns) * kRows;
    std::printf("%-22s %8.3f s %10.1f MB/s %12.1f Mcells/s  (%.0f MB)\n", what, seconds, megabytes / seconds,
                cells / seconds / 1.0e6, megabytes);
}

}  // namespace

int main() {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("korva_grid_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ostringstream console;
    int status = 0;
    try {
        DiagLog log(console, (dir / "diag.xml").string(), kDiagError);
        BenchObject object(log);

        // Active cells everywhere but a border, values with a few digits.
        Matrix zone = object.matrix(1, kRows, 1, kColumns, kRows);
        Matrix grid = object.matrix(1, kRows, 1, kColumns, kRows);
        std::vector<RowExtent> extents(kRows + 1);
        std::mt19937 random(1);
        std::uniform_real_distribution<double> value(-50.0, 3000.0);
        for (int r = 1; r <= kRows; ++r) {
            extents[static_cast<std::size_t>(r)] = RowExtent{11, kColumns - 10};
            for (int c = 1; c <= kColumns; ++c) {
                const bool active = c > 10 && c <= kColumns - 10;
                zone[r][c] = active ? 1 : -9999;
                grid[r][c] = active ? value(random) : -9999;
            }
        }
        object.SetZones(zone, extents.data());

        const std::string text = (dir / "grid.asc").string();
        const std::string binary = (dir / "grid.dbl").string();
        std::printf("grid %d x %d, best of %d rounds\n", kColumns, kRows, kRounds);
        Report("write text", BestSeconds([&] { object.WriteGrid(text, grid, true, false); }), text);
        Report("read text", BestSeconds([&] {
                   object.ReadGrid(text, grid, 0, false, false, false, false, false, 0);
               }),
               text);
        Report("write binary double", BestSeconds([&] { object.WriteGrid(binary, grid, false, true); }), binary);
        Report("read binary double", BestSeconds([&] {
                   object.ReadGrid(binary, grid, 0, false, false, false, false, false, 0);
               }),
               binary);

        object.free_matrix(grid, 1, kRows, 1, kColumns);
        object.free_matrix(zone, 1, kRows, 1, kColumns);
    } catch (int code) {
        std::fprintf(stderr, "failed with code %d\n%s", code, console.str().c_str());
        status = 1;
    }
    std::filesystem::remove_all(dir);
    return status;
}
