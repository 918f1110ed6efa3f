// Throughput of the grid writers and readers on a 4000 x 4000 grid, in text
// and in binary doubles, for 1, 8 and 16 threads, beside what `cat` reads
// and `dd` writes of files of the same sizes; then a set-up run of the
// korva binary on 4000 x 4000 grids (zone grid, elevation and three
// standard grids that are read, written and summed per zone), in text and
// in binary, with its peak memory per cell. MB/s of file, best of a few
// rounds.
#include <omp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "diaglog.h"
#include "model_error.h"
#include "modelobject.h"

namespace {

constexpr int kColumns = 4000;
constexpr int kRows = 4000;
constexpr int kRounds = 3;
// Used for the direct reads and writes as well as for the korva runs, so the rows of both tables
// match.
const int kThreads[] = {1, 8, 16};

// Stands in for a model object after its set-up: the grid header and row range that the writers
// and readers work with are filled in by hand instead of being read from a control file.
class BenchObject : public modelobject {
public:
    explicit BenchObject(DiagLog& diagLog) : modelobject(diagLog, "", 0, false, true, "", "", nullptr, 0, nullptr) {
        objectName = "grid_io_bench";
        ncols = kColumns;
        nrows = kRows;
        xll = 600000;
        yll = 200000;
        cellsize = 25;
        // Must equal the value main puts into the inactive cells.
        nodata = -9999;
        firstRow = 1;
        lastRow = kRows;
    }
    // Only the pointers are kept. The zone matrix and the extents stay the caller's and must
    // outlive every grid call made on this object.
    void SetZones(Matrix zone, RowExtent* extents) {
        zoneGrid = zone;
        rowExtents = extents;
    }
};

// Wall time, not CPU time, so work spread over several threads shows up as a shorter result.
double Seconds(const std::function<void()>& body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

// Takes the minimum because disturbances from other processes can only lengthen a round.
double BestSeconds(const std::function<void()>& body) {
    double best = 1e30;
    for (int i = 0; i < kRounds; ++i) best = std::min(best, Seconds(body));
    return best;
}

// Counts in units of 1,000,000 bytes, not MiB. The file must exist, since file_size throws
// otherwise.
double Megabytes(const std::string& file) { return static_cast<double>(std::filesystem::file_size(file)) / 1.0e6; }

// A failing command is only reported on stderr and the benchmark goes on.
void Shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
}

// Best wall time and largest peak memory (bytes) of the korva binary run
// on `control` in `dir` with that many threads.
std::pair<double, double> RunKorva(const std::string& dir, const std::string& control, int threads) {
    double best = 1e30;
    long peakKb = 0;
    for (int i = 0; i < kRounds; ++i) {
        std::fflush(stdout);  // or the child writes it again
        const auto start = std::chrono::steady_clock::now();
        // Forking by hand, rather than calling system, lets wait4 return the resource usage of
        // exactly this run.
        const pid_t child = fork();
        if (child == 0) {
            // The child leaves through _exit so that it does not run the parent's exit handlers or
            // flush its copied buffers. Code 126 means the preparation failed, 127 that the binary
            // could not be started.
            if (chdir(dir.c_str()) != 0) _exit(126);
            // omp_set_num_threads acts only in the calling process, so the thread count goes to
            // the new program through its environment.
            setenv("OMP_NUM_THREADS", std::to_string(threads).c_str(), 1);
            // The redirected descriptor survives execl, which keeps korva's output out of the
            // result table.
            if (!std::freopen("/dev/null", "w", stdout)) _exit(126);
            execl(KORVA_BINARY, "korva", control.c_str(), "-diagfile:diag.xml", static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        struct rusage usage {};
        wait4(child, &status, 0, &usage);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        // The raw wait status is printed, not the exit code: on Linux a child that ended with 127
        // shows as 32512.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            std::fprintf(stderr, "korva %s ended with status %d\n", control.c_str(), status);
        best = std::min(best, took.count());
        peakKb = std::max(peakKb, usage.ru_maxrss);
    }
    // Linux gives ru_maxrss in KiB. A peak of 2,000,000 KiB becomes 2.048e9 bytes, which is 128
    // bytes per cell on this grid.
    return {best, static_cast<double>(peakKb) * 1024.0};
}

// The control file of a run of the set-up alone with three standard grids
// that are read, written at the step and summed per zone.
std::string SetupControl(bool text) {
    std::string grids = "[standard_grids]\n3\n";
    // The extension has to match the files main writes: zones, dem and grid1 to grid3, each in
    // both forms.
    const char* ext = text ? ".asc" : ".dbl";
    for (int i = 1; i <= 3; ++i) {
        const std::string n = std::to_string(i);
        grids += std::string("grid") + n + ext + " grid" + n +
                 " fillcode = 0 readcode = 1 writecode = 1 outname = out" + n + ext + " statfile = stat" + n +
                 ".txt statcode = 2001\n";
    }
    return std::string("[output_interval]\n1\n0\n0\n0\n") +
           (text ? "WriteAsciiGrids = 1\n" : "WriteDoubleGrids = 1\n") +
           "\n[output_list]\n0\n\n[coordinates]\n36.5\n-84.2\n-90\n0\n\n[meteo_data_count]\n0\n\n[meteo_names]\n\n"
           "[zone_grid]\nzones" +
           ext + "\n\n[elevation_model]\ndem" + ext + "\n\n" + grids +
           "\n[variable_grids]\n0\n\n[model_time]\n0\n1\n1\n2005\n24\n31\n12\n2005\n\n[landuse_table]\n0\n\n"
           "[soil_table]\n0\n\n[substance_transport]\n0\n\n[region_transition_distance]\n1\n\n"
           "[precipitation_correction]\n0\n0.5\n1.0\n0.0\n1.0\n0.0\n\n[RegionalSuperposition]\n0\n60\n\n"
           "[radiation_correction]\n0\n60\n\n[evapotranspiration]\n0\n60\n\n[snow_model]\n0\n60\n\n"
           "[interception_model]\n0\n60\n\n[soil_model]\n0\n60\n\n[infiltration_model]\n0\n60\n\n"
           "[routing_model]\n0\n60\n\n[special_output]\n0\n60\n";
}

}  // namespace

int main() {
    // The process id keeps the directories of simultaneous runs apart.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("korva_grid_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Declared outside the try block so that the handler can still print what was logged.
    std::ostringstream console;
    int status = 0;
    try {
        DiagLog log(console, (dir / "diag.xml").string(), kDiagError);
        BenchObject object(log);

        // Active cells everywhere but a border, values with a few digits;
        // seven zones in bands.
        Matrix zone = object.matrix(1, kRows, 1, kColumns, kRows);
        Matrix grid = object.matrix(1, kRows, 1, kColumns, kRows);
        // One entry more than there are rows, because rows count from 1; entry 0 stays unused.
        std::vector<RowExtent> extents(kRows + 1);
        // A fixed seed gives the same values on each run of the same build, so file sizes and
        // timings can be compared.
        std::mt19937 random(1);
        std::uniform_real_distribution<double> value(-50.0, 3000.0);
        for (int r = 1; r <= kRows; ++r) {
            // Columns 11 to 3990, both inclusive. This has to agree with the active test below, or
            // the extents and the nodata cells contradict each other.
            extents[static_cast<std::size_t>(r)] = RowExtent{11, kColumns - 10};
            for (int c = 1; c <= kColumns; ++c) {
                const bool active = c > 10 && c <= kColumns - 10;
                // Integer division cuts the rows into seven bands: row 572 gives 3997 / 4000 = 0
                // and zone 1, row 573 gives 4004 / 4000 = 1 and zone 2, and row 4000 ends in zone
                // 7.
                zone[r][c] = active ? 1 + (r - 1) * 7 / kRows : -9999;
                grid[r][c] = active ? value(random) : -9999;
            }
        }
        object.SetZones(zone, extents.data());

        const std::string text = (dir / "grid.asc").string();
        const std::string binary = (dir / "grid.dbl").string();
        std::printf("grid %d x %d, best of %d rounds, MB/s of file\n\n", kColumns, kRows, kRounds);
        std::printf("| threads | text write | text read | binary write | binary read |\n|---|---|---|---|---|\n");
        for (const int threads : kThreads) {
            omp_set_num_threads(threads);
            // The write comes before the read because the read needs the file it leaves behind.
            // The same holds for the binary pair.
            const double wt = BestSeconds([&] { object.WriteGrid(text, grid, true, false); });
            const double rt =
                BestSeconds([&] { object.ReadGrid(text, grid, 0, false, false, false, false, false, 0); });
            const double wb = BestSeconds([&] { object.WriteGrid(binary, grid, false, true); });
            const double rb =
                BestSeconds([&] { object.ReadGrid(binary, grid, 0, false, false, false, false, false, 0); });
            std::printf("| %d | %.0f (%.3f s) | %.0f (%.3f s) | %.0f (%.3f s) | %.0f (%.3f s) |\n", threads,
                        Megabytes(text) / wt, wt, Megabytes(text) / rt, rt, Megabytes(binary) / wb, wb,
                        Megabytes(binary) / rb, rb);
        }

        // The limit: reading the same files and writing as many bytes.
        const std::string sink = (dir / "dd.out").string();
        const double catText = BestSeconds([&] { Shell("cat '" + text + "' > /dev/null"); });
        const double catBinary = BestSeconds([&] { Shell("cat '" + binary + "' > /dev/null"); });
        // dd writes whole MiB blocks, so the time is scaled up to the true file size. A file of
        // 128,000,000 bytes gives 122 blocks or 127,926,272 bytes, a factor of about 1.0006. The
        // file must hold at least 1 MiB, or the divisor is zero.
        auto dd = [&](const std::string& like) {
            const long mib = static_cast<long>(std::filesystem::file_size(like) >> 20);
            return BestSeconds([&] {
                       Shell("dd if=/dev/zero of='" + sink + "' bs=1M count=" + std::to_string(mib) + " status=none");
                   }) *
                   static_cast<double>(std::filesystem::file_size(like)) / static_cast<double>(mib << 20);
        };
        const double ddText = dd(text);
        const double ddBinary = dd(binary);
        // The order follows the table head: dd stands under the write columns and cat under the
        // read columns.
        std::printf("| cat / dd | %.0f | %.0f | %.0f | %.0f |\n", Megabytes(text) / ddText, Megabytes(text) / catText,
                    Megabytes(binary) / ddBinary, Megabytes(binary) / catBinary);
        if (std::system("command -v gdal_translate > /dev/null 2>&1") == 0)
            std::printf("gdal_translate is installed; its figures are not measured by this program\n");
        else
            std::printf("gdal_translate: not installed, the peer is skipped\n");

        // Input grids of the set-up run.
        omp_set_num_threads(16);
        for (const bool asText : {true, false}) {
            const char* ext = asText ? ".asc" : ".dbl";
            object.WriteGrid((dir / (std::string("zones") + ext)).string(), zone, asText, true);
            object.WriteGrid((dir / (std::string("dem") + ext)).string(), grid, asText, true);
            for (int i = 1; i <= 3; ++i)
                object.WriteGrid((dir / ("grid" + std::to_string(i) + ext)).string(), grid, asText, true);
            // The temporary stream closes with this statement, so the control file is written out
            // before korva starts.
            std::ofstream((dir / (asText ? "text.ctl" : "binary.ctl")).string()) << SetupControl(asText);
        }
        // Freed before the korva runs, because on Linux the peak memory of a forked child carries
        // over execl and could include these grids. The object still holds the zone pointer, so it
        // must not write or read grids after this.
        object.free_matrix(grid, 1, kRows, 1, kColumns);
        object.free_matrix(zone, 1, kRows, 1, kColumns);

        const double cells = static_cast<double>(kColumns) * kRows;
        std::printf(
            "\nset-up run, %d x %d zone grid, elevation and 3 standard grids read, written and summed "
            "per zone\n\n| threads | text, s | binary, s | peak bytes per cell (text / binary) |\n"
            "|---|---|---|---|\n",
            kColumns, kRows);
        // Each row of the table costs kRounds runs in text and as many in binary.
        for (const int threads : kThreads) {
            const auto t = RunKorva(dir.string(), "text.ctl", threads);
            const auto b = RunKorva(dir.string(), "binary.ctl", threads);
            std::printf("| %d | %.2f | %.2f | %.1f / %.1f |\n", threads, t.first, b.first, t.second / cells,
                        b.second / cells);
        }
    } catch (const ModelError& e) {
        std::fprintf(stderr, "failed with code %d\n%s", e.code(), console.str().c_str());
        status = 1;
    }
    // Reached after success and after a ModelError alike. The log was destroyed at the end of the
    // try block, before its directory goes.
    std::filesystem::remove_all(dir);
    return status;
}
