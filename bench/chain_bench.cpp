// The whole chain of the example (examples/jacksboro.ctl) on a synthetic
// catchment, run by the korva binary for 1 to 16 threads (OMP_NUM_THREADS):
// five interpolated variables, the radiation correction, Penman-Monteith,
// the snow evaporation, the interception, the snow model, the infiltration,
// the soil model, the real evapotranspiration and the routing through the
// channels and a reservoir.
//
// The driver times its sub-models (KORVA_TIMES=1): the bench reads the time
// loop and every part from the run's console output, so the set-up does not
// count, and the peak resident memory of each run from the kernel (wait4).
//
//   chain_bench [hourly|daily] [size] [days] [threads...]
//
// Defaults: hourly steps, 1000 x 1000 cells of 100 m, 10 days (60 with daily
// steps), threads 1 2 4 8 16. The catchment has the example's seven
// sub-basins (strips from west to east as wide as their areas ask), its
// channels and the reservoir below sub-basin 4 (the routing section of the
// example with its areas scaled). The stations are placed
// at random, as many per variable as the example has (8 rain gauges, 6
// thermometers, 4 humidity, 3 wind and 3 radiation stations). Every time is
// the best of KORVA_BENCH_REPEATS runs (1); KORVA_BENCH_KEEP=1 keeps the
// catchment's folder (bench.ctl and its inputs) for a profiler, and
// KORVA_BENCH_BINARY=<korva> runs another build (one that times its loop).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

[[noreturn]] void Fail(const std::string& what) {
    std::cerr << what << "\n";
    std::exit(2);
}

// Replaces every occurrence (at least one).
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    std::size_t at = text.find(from);
    if (at == std::string::npos) Fail("the example's control file has no \"" + from + "\"");
    for (; at != std::string::npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
}

// Replaces the section `name` up to the next section header.
void ReplaceSection(std::string& text, const std::string& name, const std::string& section) {
    const std::size_t at = text.find("\n[" + name + "]\n");
    if (at == std::string::npos) Fail("the example's control file has no section [" + name + "]");
    const std::size_t end = text.find("\n[", at + 1);
    text.replace(at + 1, (end == std::string::npos ? text.size() : end + 1) - at - 1, section);
}

// The example's seven sub-basins, as strips of the grid from west to east
// whose widths follow their areas (km² of the example's routing section).
constexpr double kExampleArea = 157.59;
const double kSubbasinArea[7] = {12.08,          33.71 - 12.08,   23.59,          85.30 - 33.71 - 23.59,
                                 107.68 - 85.30, 120.29 - 107.68, 157.59 - 120.29};

struct Catchment {
    int size = 1000;
    int days = 10;
    bool daily = false;
    int Steps() const { return daily ? days : days * 24; }
};

int ZoneOf(const Catchment& c, int, int column) {
    double east = 0;
    for (int i = 0; i < 7; ++i) {
        east += kSubbasinArea[i] / kExampleArea * c.size;
        if (column < east) return i + 1;
    }
    return 7;
}

template <class Value>
void WriteGrid(const fs::path& path, const Catchment& c, Value value) {
    std::FILE* f = std::fopen(path.string().c_str(), "w");
    if (!f) Fail("cannot write " + path.string());
    std::fprintf(f, "ncols %d\nnrows %d\nxllcorner 0\nyllcorner 0\ncellsize 100\nnodata_value -9999\n", c.size, c.size);
    std::string line;
    char number[32];
    for (int r = 0; r < c.size; ++r) {
        line.clear();
        for (int k = 0; k < c.size; ++k) {
            std::snprintf(number, sizeof number, k ? " %g" : "%g", static_cast<double>(value(r, k)));
            line += number;
        }
        line += '\n';
        std::fputs(line.c_str(), f);
    }
    std::fclose(f);
}

// Day and month of the n-th day (1-based) of 2005.
void DateOfDay(int n, int& day, int& month) {
    static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    month = 1;
    while (n > lengths[month - 1]) n -= lengths[month++ - 1];
    day = n;
}

// The station file of one variable: `count` stations at random places, a
// value per step from `value(step, hour of day or 0, station altitude)`.
template <class Value>
void WriteStations(const fs::path& file, const Catchment& c, int count, unsigned seed, const char* title, Value value) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> position(0, c.size * 100.0);
    std::vector<double> x, y, z;
    for (int s = 0; s < count; ++s) {
        x.push_back(position(random));
        y.push_back(position(random));
        z.push_back(300 + 60 * s);
    }
    std::ofstream out(file);
    out << title << "\naltitude - - -";
    for (double v : z) out << ' ' << v;
    out << "\nx - - -";
    for (double v : x) out << ' ' << static_cast<long>(v);
    out << "\ny - - -";
    for (double v : y) out << ' ' << static_cast<long>(v);
    out << "\nYY MM DD HH";
    for (int s = 0; s < count; ++s) out << " s" << s + 1;
    out << '\n';
    for (int t = 1; t <= c.Steps(); ++t) {
        const int n = c.daily ? t : 1 + (t - 1) / 24;
        const int hour = c.daily ? 24 : 1 + (t - 1) % 24;
        int day = 0, month = 0;
        DateOfDay(n, day, month);
        out << "2005 " << month << ' ' << day << ' ' << hour;
        for (int s = 0; s < count; ++s) {
            char v[32];
            std::snprintf(v, sizeof v, " %.2f", value(random, n, c.daily ? 0 : hour, z[static_cast<std::size_t>(s)]));
            out << v;
        }
        out << '\n';
    }
}

void WriteAllStations(const fs::path& dir, const Catchment& c) {
    const double pi = 3.14159265358979;
    std::uniform_real_distribution<double> uniform(0, 1);
    // Showers: 30 % of the hours (or days) are wet.
    WriteStations(dir / "precipitation.dat", c, 8, 1, "synthetic precipitation, mm",
                  [&](std::mt19937& r, int, int hour, double) {
                      const double p = uniform(r);
                      return p > 0.7 ? (p - 0.7) * (hour ? 10 : 60) : 0.0;
                  });
    // A cold start that warms by 0.2 degrees a day, a daily course of +-4
    // degrees, 6.5 degrees less per 1000 m.
    WriteStations(dir / "temperature.dat", c, 6, 2, "synthetic air temperature, C",
                  [&](std::mt19937& r, int day, int hour, double z) {
                      const double daily = hour ? 4 * std::sin(2 * pi * (hour - 9) / 24.0) : 0.0;
                      return -3 + 0.2 * day + daily - 0.0065 * (z - 300) + uniform(r) - 0.5;
                  });
    WriteStations(dir / "air_humidity.dat", c, 4, 3, "synthetic relative humidity, fraction",
                  [&](std::mt19937& r, int, int hour, double) {
                      return 0.75 + (hour ? 0.12 * std::cos(2 * pi * (hour - 6) / 24.0) : 0.0) + 0.05 * uniform(r);
                  });
    WriteStations(dir / "wind_speed.dat", c, 3, 4, "synthetic wind speed, m/s",
                  [&](std::mt19937& r, int, int hour, double) {
                      return 2.5 + (hour ? std::sin(2 * pi * (hour - 9) / 24.0) : 0.0) + uniform(r);
                  });
    // Global radiation of a winter day, Wh/m2 in the step.
    WriteStations(dir / "global_radiation.dat", c, 3, 5, "synthetic global radiation, Wh/m2",
                  [&](std::mt19937& r, int, int hour, double) {
                      const double cloud = 0.3 + 0.7 * uniform(r);
                      if (!hour) return 2500 * cloud;
                      return hour > 7 && hour < 17 ? 500 * std::sin(pi * (hour - 7) / 10.0) * cloud : 0.0;
                  });
}

// The example's control file on the synthetic catchment.
std::string Control(const std::string& example, const Catchment& c) {
    std::string text = example;
    if (c.daily) ReplaceAll(text, "$set $time = 60 ", "$set $time = 1440 ");
    ReplaceSection(text, "standard_grids",
                   "[standard_grids]\n13\n"
                   "landuse.asc landuse fillcode = 0\n"
                   "soils.asc soil_types fillcode = 0\n"
                   "zones.asc zonegrid_soilmodel fillcode = 0\n"
                   "topo_index.asc topographic_faktor fillcode = 0 readcode = 0 defaultValue = 7\n"
                   "ksat.asc hydraulic_conductivity fillcode = 0 readcode = 0 defaultValue = 1e-5\n"
                   "nfk.asc available_soil_moisture fillcode = 0 readcode = 0 defaultValue = 150\n"
                   "root_depth.asc root_depth1 fillcode = 0 readcode = 0 defaultValue = 1\n"
                   "flow_times.asc flow_times fillcode = 0 readcode = 0 defaultValue = 3600\n"
                   "sb.asc soil_storage fillcode = 0 readcode = 0 defaultValue = 0.6\n"
                   "coordx.asc CoordX fillcode = 0\n"
                   "coordy.asc CoordY fillcode = 0\n"
                   "relcellarea.asc RelCellArea fillcode = 0 readcode = 0 defaultValue = 1\n"
                   "albedo.asc albedo fillcode = 0 readcode = 0 defaultValue = 0.2 writecode = 3 "
                   "outname = albedo_end.asc\n\n");
    int day = 0, month = 0;
    DateOfDay(c.daily ? c.days : (c.Steps() - 1) / 24 + 1, day, month);
    const int lastHour = c.daily ? 24 : (c.Steps() - 1) % 24 + 1;
    ReplaceSection(text, "model_time",
                   "[model_time]\n" + std::to_string(c.daily ? 24 : 1) + "\n1\n1\n2005\n" + std::to_string(lastHour) +
                       "\n" + std::to_string(day) + "\n" + std::to_string(month) + "\n2005\n\n");
    // Every cell finds stations.
    ReplaceAll(text, "30000                    # maximum distance", "400000 # maximum distance");
    // The radiation correction with shading and the corrected temperature.
    ReplaceSection(text, "radiation_correction",
                   "[radiation_correction]\n1\n$time\n2\ncorr_temperature.asc\n0\n1\nradiation_correction.asc\n0\n"
                   "shadow.asc\n0\n1\n1\n\n");
    // The example's routing, its areas scaled to the synthetic catchment.
    const double scale = static_cast<double>(c.size) * c.size * 0.01 / kExampleArea;
    const std::size_t routing = text.find("\n[routing_model]\n");
    const std::size_t routingEnd = text.find("\n[", routing + 1);
    if (routing == std::string::npos || routingEnd == std::string::npos) Fail("no [routing_model] in the example");
    std::string section = text.substr(routing, routingEnd - routing);
    for (const std::string key : {"AE=", "A="}) {
        for (std::size_t at = section.find(key); at != std::string::npos; at = section.find(key, at + 1)) {
            if (section[at - 1] != '(' && section[at - 1] != ' ') continue;
            const std::size_t value = at + key.size();
            const std::size_t end = section.find_first_of(",)", value);
            char scaled[32];
            std::snprintf(scaled, sizeof scaled, "%.2f", std::atof(section.c_str() + value) * scale);
            section.replace(value, end - value, scaled);
        }
    }
    text.replace(routing, routingEnd - routing, section);
    return text;
}

struct Run {
    double loopSeconds = 0;
    double peakBytes = 0;
    double wallSeconds = 0;
    std::vector<std::pair<std::string, double>> parts;  // seconds
};

// Runs the binary in dir with `threads` threads; the console goes to out.txt.
Run RunOnce(const fs::path& dir, int threads) {
    struct timespec start {
    }, end{};
    std::fflush(stdout);
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t child = fork();
    if (child < 0) Fail("fork failed");
    if (child == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        std::FILE* out = std::freopen("out.txt", "w", stdout);
        if (!out || dup2(fileno(stdout), 2) < 0) _exit(127);
        setenv("OMP_NUM_THREADS", std::to_string(threads).c_str(), 1);
        setenv("KORVA_TIMES", "1", 1);
        const char* other = std::getenv("KORVA_BENCH_BINARY");
        const char* binary = other && *other ? other : KORVA_BINARY;
        execl(binary, binary, "bench.ctl", "-diagfile:diag.xml", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << "the run in " << dir << " failed (status " << status << "); see out.txt there\n";
        std::exit(1);
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    Run run;
    run.wallSeconds =
        static_cast<double>(end.tv_sec - start.tv_sec) + 1e-9 * static_cast<double>(end.tv_nsec - start.tv_nsec);
    run.peakBytes = static_cast<double>(usage.ru_maxrss) * 1024.0;
    std::istringstream out(ReadFile(dir / "out.txt"));
    std::string line;
    while (std::getline(out, line)) {
        if (line.rfind("time loop: ", 0) == 0) {
            run.loopSeconds = std::atof(line.c_str() + 11);
        } else if (line.rfind("time of ", 0) == 0) {
            const std::size_t colon = line.find(": ");
            if (colon == std::string::npos) continue;
            run.parts.emplace_back(line.substr(8, colon - 8), std::atof(line.c_str() + colon + 2));
        }
    }
    if (run.loopSeconds <= 0) Fail("no \"time loop\" entry in " + (dir / "out.txt").string());
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    Catchment c;
    int a = 1;
    if (a < argc && (std::strcmp(argv[a], "hourly") == 0 || std::strcmp(argv[a], "daily") == 0)) {
        c.daily = std::strcmp(argv[a], "daily") == 0;
        ++a;
    }
    c.days = c.daily ? 60 : 10;
    if (a < argc) c.size = std::atoi(argv[a++]);
    if (a < argc) c.days = std::atoi(argv[a++]);
    std::vector<int> threads;
    for (; a < argc; ++a) threads.push_back(std::atoi(argv[a]));
    if (threads.empty()) threads = {1, 2, 4, 8, 16};
    const char* repeatText = std::getenv("KORVA_BENCH_REPEATS");
    const int repeats = repeatText ? std::max(1, std::atoi(repeatText)) : 1;
    if (c.size < 100 || c.days < 1 || c.days > 365) Fail("size >= 100 and 1 <= days <= 365, please");

    const fs::path dir = fs::temp_directory_path() / ("korva_chain_bench_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    WriteGrid(dir / "zones.asc", c, [&](int r, int k) { return ZoneOf(c, r, k); });
    // A tilted plane with hills of +-100 m.
    WriteGrid(dir / "dem.asc", c, [&](int r, int k) {
        return std::round(10 * (400.0 + 0.05 * (r + k) + 100 * std::sin(r / 60.0) * std::cos(k / 80.0))) / 10;
    });
    WriteGrid(dir / "coordx.asc", c, [](int, int k) { return 100.0 * k; });
    WriteGrid(dir / "coordy.asc", c, [&](int r, int) { return 100.0 * (c.size - 1 - r); });
    // Patches of the example's four land uses and three soil types.
    WriteGrid(dir / "landuse.asc", c, [](int r, int k) { return (7 * (r / 25) + 3 * (k / 25)) % 4 + 1; });
    WriteGrid(dir / "soils.asc", c, [](int r, int k) { return (r / 40 + k / 40) % 3 + 1; });
    WriteAllStations(dir, c);
    { std::ofstream(dir / "bench.ctl") << Control(ReadFile(fs::path(KORVA_EXAMPLES) / "jacksboro.ctl"), c); }

    const double cells = static_cast<double>(c.size) * c.size;
    const double cellSteps = cells * c.Steps();
    std::printf("whole chain of the example: %d x %d cells, 7 sub-basins, %d %s steps\n", c.size, c.size, c.Steps(),
                c.daily ? "daily" : "hourly");
    std::printf("threads  loop s  M cell-steps/s  speed-up  run s  peak bytes/cell\n");
    std::vector<Run> runs;
    for (int n : threads) {
        Run best;
        for (int i = 0; i < repeats; ++i) {
            const Run run = RunOnce(dir, n);
            if (i == 0 || run.loopSeconds < best.loopSeconds) best = run;
        }
        runs.push_back(best);
        std::printf("%7d %7.2f %15.2f %9.2f %6.1f %16.0f\n", n, best.loopSeconds, cellSteps / best.loopSeconds * 1e-6,
                    runs.front().loopSeconds / best.loopSeconds, best.wallSeconds, best.peakBytes / cells);
        std::fflush(stdout);
    }
    // Every part that takes time: ns per cell and step for each thread count.
    std::printf("\nns per cell and step%*s", 26, "");
    for (int n : threads) std::printf(" %7d", n);
    std::printf("  speed-up at the most threads\n");
    for (std::size_t p = 0; p < runs.front().parts.size(); ++p) {
        const std::string& name = runs.front().parts[p].first;
        if (runs.front().parts[p].second / cellSteps * 1e9 < 0.05) continue;
        std::printf("%-46s", name.c_str());
        double last = 0;
        for (const Run& run : runs) {
            double seconds = 0;
            for (const auto& part : run.parts)
                if (part.first == name) seconds = part.second;
            last = seconds / cellSteps * 1e9;
            std::printf(" %7.1f", last);
        }
        std::printf("  %.1f\n", last > 0 ? runs.front().parts[p].second / cellSteps * 1e9 / last : 0.0);
    }
    // KORVA_BENCH_KEEP keeps the catchment for a profiler.
    if (std::getenv("KORVA_BENCH_KEEP"))
        std::printf("\nthe catchment is kept in %s\n", dir.c_str());
    else
        fs::remove_all(dir);
    return 0;
}
