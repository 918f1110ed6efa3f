// Cost of the yearly glacier update on a 500 x 500 grid holding 100 square
// glaciers of 20 x 20 cells: a shrinking year (every glacier done in one
// sweep) and a growing year of fully glacierized glaciers (every glacier
// rebuilds its bands 31 times). The update runs on one thread.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "snow_section.h"
#include "diaglog.h"
#include "snowmod.h"

namespace {

constexpr int kSize = 500;
constexpr int kBlock = 20;    // cells per glacier side
// With kSize 500 this leaves 30 free cells between neighbouring glaciers. The glacier codes below
// count on 10 glaciers per row, so a change of kSize or kSpacing must keep that or change the code
// formula too.
constexpr int kSpacing = 50;  // 10 x 10 glaciers

std::string Control() {
    std::ostringstream s;
    s << bench::SnowSection(1);
    s << "[ice_firn]\n11\n3\n2\n1\n0.5\n0.1\n0.3\n0.2\n0.6\n1\n1\n1\n0\n0\n0\nf.asc\n0\ns.dat 0\ni.asc\n0\ns.dat 0\n"
         "q.dat 0\ns.dat 0\n0\n3 2500 0.2\n9 30\n28.5 1.36 5 1\nst.asc\n0\ns.dat 0\nb.asc\n0\nbo.asc\n0\ns.dat 0\n"
         "s.dat 0\n1\ns.dat 0\n";
    for (int i = 0; i < 7; ++i) s << "o" << i << ".asc\n0\n";
    return s.str();
}

// Builds a fresh model for each call, so the growing year does not start from the grids the
// shrinking year changed. Every glacier cell gets the same mass balance and glacierized fraction.
// Returns the seconds of the update alone, or 0 after printing the log if the construction reports
// an error.
double Year(double balance, double fraction) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "glacier_update_bench";
    std::filesystem::create_directories(dir);
    const std::string control = (dir / "run.ctl").string();
    std::ofstream(control) << Control();

    std::ostringstream console;
    DiagLog log(console, (dir / "diag.xml").string(), 2);
    bench::RowGrids g(kSize);
    auto pool = std::make_unique<GridPool>();
    Matrix zones = g.Make(1);
    bench::Add(*pool, "[zone_grid]", zones, kSize);
    Matrix elevation = g.Make(2000);
    bench::Add(*pool, "[elevation_model]", elevation, kSize);
    bench::Add(*pool, "zonegrid_soilmodel", zones, kSize);
    for (const char* name : {"albedo", "landuse1"}) bench::Add(*pool, name, g.Make(0.7), kSize);
    bench::Add(*pool, "temperature", g.Make(0), kSize);
    bench::Add(*pool, "precipitation", g.Make(0), kSize);
    Matrix cells = g.Make(0);
    Matrix codes = g.Make(-9999);
    for (int r = 1; r <= kSize; ++r)
        for (int c = 1; c <= kSize; ++c) {
            // Cell (51, 101) has br 1 and bc 2, so its code is 13. Codes run from 1 to 100 without
            // repeats. Within a glacier the elevation rises by 10 per row, from 2000 in row 51 to
            // 2190 in row 70; row 71 is already outside.
            const int br = (r - 1) / kSpacing, bc = (c - 1) / kSpacing;
            if ((r - 1) % kSpacing >= kBlock || (c - 1) % kSpacing >= kBlock) continue;
            cells[r][c] = fraction;
            codes[r][c] = 1 + br * 10 + bc;
            elevation[r][c] = 2000 + (r - 1) % kSpacing * 10;
        }
    bench::Add(*pool, "GlacierizedCells", cells, kSize);
    bench::Add(*pool, "GlacierCodes", codes, kSize);

    bench::OneZoneContext zone(control, *pool, kSize, 100);
    ModelContext& context = zone.context;
    context.start = ModelDate{2005, 1, 1, 1};
    context.end = ModelDate{2005, 12, 31, 24};

    int error = 0;
    schneemodellklasse snow(error, log, "snow_model", context);
    if (error != 0) {
        std::printf("construction failed: %d\n%s\n", error, console.str().c_str());
        return 0;
    }
    const auto& gl = snow.GlacierGrids();
    for (int r = 1; r <= kSize; ++r)
        for (int c = 1; c <= kSize; ++c) {
            // The old grids start equal to the current ones, so the update begins from an
            // unchanged glacier extent. These values go in after the construction and before the
            // timed call.
            gl.cellsOld[r][c] = cells[r][c];
            gl.codesOld[r][c] = codes[r][c];
            if (cells[r][c] > 0) gl.massBalance[r][c] = balance;
        }
    const double seconds = bench::Seconds([&] { snow.UpdateDynamicGlaciers(); });
    snow.DeleteModule();
    return seconds;
}

}  // namespace

int main() {
    // The divisor is all 250,000 grid cells, not the 40,000 glacier cells, so 0.01 s is printed as
    // 40 ns.
    const double cells = static_cast<double>(kSize) * kSize;
    const double shrink = Year(-1000, 1.0);
    std::printf("shrinking year: %.3f s, %.1f ns per grid cell\n", shrink, shrink * 1e9 / cells);
    // With a fraction of 1.0 the glacier cells have no room left for a gain.
    const double grow = Year(2000, 1.0);
    std::printf("growing year, all cells full: %.3f s, %.1f ns per grid cell\n", grow, grow * 1e9 / cells);
    return 0;
}
