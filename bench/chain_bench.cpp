// The whole chain on a synthetic catchment: interpolation of precipitation
// and temperature from stations, the snow model, the soil model and the
// discharge routing,
// run by the korva binary for 1 to 16 threads (OMP_NUM_THREADS).
//
// Each configuration runs twice, over the whole period and over its first
// two steps, so that the set-up (reading and making the grids) drops out:
// cost per cell and step = (T(period) - T(2 steps)) / ((steps - 2) x cells).
// The share of a sub-model is the growth of that cost when it is switched
// on: interpolation alone, then with the snow model, the soil model and the
// routing.
//
//   chain_bench [size] [stations] [sub-basins] [days] [threads...]
//
// Defaults: 2000 x 2000 cells of 100 m, 50 stations, 50 sub-basins (a chain,
// each draining into the next), 10 days of hourly steps, threads 1 2 4 8 16;
// every time is the best of KORVA_BENCH_REPEATS runs (3).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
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

void Replace(std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos) {
        std::cerr << "the example's control file has no \"" << from << "\"\n";
        std::exit(2);
    }
    text.replace(at, from.size(), to);
}

// Replaces the section `name` up to the next section header.
void ReplaceSection(std::string& text, const std::string& name, const std::string& section) {
    const std::size_t at = text.find("\n[" + name + "]\n");
    if (at == std::string::npos) {
        std::cerr << "the example's control file has no section [" << name << "]\n";
        std::exit(2);
    }
    const std::size_t end = text.find("\n[", at + 1);
    text.replace(at + 1, (end == std::string::npos ? text.size() : end + 1) - at - 1, section);
}

// The first value of a section, its flow control parameter.
void SetFlowControl(std::string& text, const std::string& name, bool on) {
    const std::string header = "\n[" + name + "]\n";
    const std::size_t at = text.find(header);
    if (at == std::string::npos) {
        std::cerr << "the example's control file has no section [" << name << "]\n";
        std::exit(2);
    }
    const std::size_t value = at + header.size();
    text.replace(value, text.find_first_of(" \t\n", value) - value, on ? "1" : "0");
}

struct Catchment {
    int size = 2000;
    int stations = 50;
    int subbasins = 50;
    int days = 10;
    int blockColumns = 0, blockRows = 0;  // sub-basins as blocks of the grid
};

int ZoneOf(const Catchment& c, int row, int column) {
    const int r = row * c.blockRows / c.size;
    const int k = column * c.blockColumns / c.size;
    return r * c.blockColumns + k + 1;
}

template <class Value>
void WriteGrid(const fs::path& path, const Catchment& c, Value value) {
    std::FILE* f = std::fopen(path.string().c_str(), "w");
    std::fprintf(f, "ncols %d\nnrows %d\nxllcorner 0\nyllcorner 0\ncellsize 100\nnodata_value -9999\n", c.size,
                 c.size);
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

void WriteStations(const fs::path& dir, const Catchment& c) {
    std::mt19937 random(42);
    std::uniform_real_distribution<double> position(0, c.size * 100.0);
    std::vector<double> x, y;
    for (int s = 0; s < c.stations; ++s) {
        x.push_back(position(random));
        y.push_back(position(random));
    }
    const int steps = c.days * 24;
    for (const bool precipitation : {true, false}) {
        std::ofstream out(dir / (precipitation ? "precipitation.dat" : "temperature.dat"));
        out << (precipitation ? "synthetic hourly precipitation, mm\n" : "synthetic hourly temperature, C\n");
        out << "altitude - - -";
        for (int s = 0; s < c.stations; ++s) out << ' ' << 300 + 10 * s;
        out << "\nx - - -";
        for (double v : x) out << ' ' << static_cast<long>(v);
        out << "\ny - - -";
        for (double v : y) out << ' ' << static_cast<long>(v);
        out << "\nYY MM DD HH";
        for (int s = 0; s < c.stations; ++s) out << " s" << s + 1;
        out << '\n';
        std::uniform_real_distribution<double> shower(0, 1);
        for (int t = 1; t <= steps; ++t) {
            const int day = 1 + (t - 1) / 24, hour = 1 + (t - 1) % 24;
            out << "2005 1 " << day << ' ' << hour;
            for (int s = 0; s < c.stations; ++s) {
                char v[32];
                if (precipitation) {
                    const double p = shower(random);
                    std::snprintf(v, sizeof v, " %.1f", p > 0.7 ? (p - 0.7) * 10 : 0.0);
                } else {
                    std::snprintf(v, sizeof v, " %.1f", 5 + 4 * std::sin(t * 0.26) - 0.005 * (300 + 10 * s));
                }
                out << v;
            }
            out << '\n';
        }
    }
}

// The example's control file on the synthetic catchment, with the snow
// model, the soil model and the routing switched on or off.
std::string Control(const std::string& example, const Catchment& c, int steps, bool snow, bool soil,
                    bool routing) {
    std::string text = example;
    ReplaceSection(text, "standard_grids",
                   "[standard_grids]\n13\n"
                   "landuse.asc landuse fillcode = 0 readcode = 0 defaultValue = 1\n"
                   "soils.asc soil_types fillcode = 0 readcode = 0 defaultValue = 2\n"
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
                   "albedo.asc albedo fillcode = 0 readcode = 0 defaultValue = 0.2\n\n");
    const int last = steps;  // hourly steps from 1.1.2005 1h
    ReplaceSection(text, "model_time",
                   "[model_time]\n1\n1\n1\n2005\n" + std::to_string(1 + (last - 1) % 24) + "\n" +
                       std::to_string(1 + (last - 1) / 24) + "\n1\n2005\n\n");
    // Every cell finds stations.
    for (int i = 0; i < 2; ++i) Replace(text, "30000                    # maximum distance", "400000 # maximum distance");
    SetFlowControl(text, "snow_model", snow);
    SetFlowControl(text, "soil_model", soil);
    Replace(text, "1 7      # sub-basin codes", "1 " + std::to_string(c.subbasins) + "      # sub-basin codes");

    std::ostringstream r;
    r << "[routing_model]\n" << (routing ? 1 : 0) << "\n60\n1 2000 20 1\nrouted_discharge.stat 2001\nqobs.dat\n0\n0\n";
    const double cellsPerZone = static_cast<double>(c.size) * c.size / c.subbasins;
    for (int i = 1; i < c.subbasins; ++i) {
        char line[256];
        std::snprintf(line, sizeof line,
                      "TG %d (AE=%.2f, AG=1)\n OL %d (km=3, kf=30, Bm=20, Bf=100, hb=2, Mm=30, Mf=15, I=0.001, "
                      "L=20000, A=%.2f)\n",
                      i + 1, (i + 1) * cellsPerZone * 0.01, i, i * cellsPerZone * 0.01);
        r << line;
    }
    r << "\n";
    ReplaceSection(text, "routing_model", r.str());
    return text;
}

double RunSeconds(const fs::path& dir, const std::string& control, int threads) {
    {
        std::ofstream(dir / "bench.ctl") << control;
    }
    const std::string command = "cd '" + dir.string() + "' && OMP_NUM_THREADS=" + std::to_string(threads) + " '" +
                                KORVA_BINARY + "' bench.ctl -diagfile:diag.xml > out.txt 2>&1";
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0) {
        std::cerr << "the run in " << dir << " failed (" << status << "); see out.txt there\n";
        std::exit(1);
    }
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    Catchment c;
    if (argc > 1) c.size = std::atoi(argv[1]);
    if (argc > 2) c.stations = std::atoi(argv[2]);
    if (argc > 3) c.subbasins = std::atoi(argv[3]);
    if (argc > 4) c.days = std::atoi(argv[4]);
    std::vector<int> threads;
    for (int i = 5; i < argc; ++i) threads.push_back(std::atoi(argv[i]));
    if (threads.empty()) threads = {1, 2, 4, 8, 16};
    c.blockColumns = 10;
    while (c.subbasins % c.blockColumns) --c.blockColumns;
    c.blockRows = c.subbasins / c.blockColumns;
    const int steps = c.days * 24;
    const char* repeatText = std::getenv("KORVA_BENCH_REPEATS");
    const int repeats = repeatText ? std::max(1, std::atoi(repeatText)) : 3;
    if (c.size < 10 || steps < 3 || c.stations < 1 || c.subbasins < 2) {
        std::cerr << "size >= 10, days >= 1, stations >= 1 and sub-basins >= 2, please\n";
        return 2;
    }

    const fs::path dir = fs::temp_directory_path() / "korva_chain_bench";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string example = ReadFile(fs::path(KORVA_EXAMPLES) / "jacksboro.ctl");
    WriteGrid(dir / "zones.asc", c, [&](int r, int k) { return ZoneOf(c, r, k); });
    WriteGrid(dir / "dem.asc", c, [&](int r, int k) { return 300.0 + 0.05 * (r + k); });
    WriteGrid(dir / "coordx.asc", c, [](int, int k) { return 100.0 * k; });
    WriteGrid(dir / "coordy.asc", c, [&](int r, int) { return 100.0 * (c.size - 1 - r); });
    WriteStations(dir, c);

    const double cells = static_cast<double>(c.size) * c.size;
    std::printf("whole chain: %d x %d cells, %d stations, %d sub-basins, %d hourly steps\n", c.size, c.size,
                c.stations, c.subbasins, steps);
    std::printf("threads  ns/cell-step: interpolation  +snow  +soil  +routing   share: interpolation snow soil "
                "routing   cell-steps/s\n");
    for (int n : threads) {
        double cost[4];
        for (int config = 0; config < 4; ++config) {
            const bool snow = config >= 1, soil = config >= 2, routing = config >= 3;
            // The best of some runs: other work on the machine only adds.
            double whole = 1e300, start = 1e300;
            for (int i = 0; i < repeats; ++i) {
                whole = std::min(whole, RunSeconds(dir, Control(example, c, steps, snow, soil, routing), n));
                start = std::min(start, RunSeconds(dir, Control(example, c, 2, snow, soil, routing), n));
            }
            cost[config] = (whole - start) / ((steps - 2) * cells) * 1e9;
        }
        const double total = cost[3];
        std::printf("%7d  %27.1f %6.1f %6.1f %9.1f   %18.0f%% %4.0f%% %4.0f%% %7.0f%%   %12.3g\n", n, cost[0],
                    cost[1], cost[2], cost[3], 100 * cost[0] / total, 100 * (cost[1] - cost[0]) / total,
                    100 * (cost[2] - cost[1]) / total, 100 * (cost[3] - cost[2]) / total, 1e9 / total);
        std::fflush(stdout);
    }
    fs::remove_all(dir);
    return 0;
}
