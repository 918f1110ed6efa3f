// Reading a long station file: 10 years of hourly values for 50 stations
// (87,600 records, 4.4 million values), from the header through the last
// record, as an interpolator reads it (blocks of 2 MiB). Prints MB/s and
// values per second, best of a few rounds.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>

#include "diaglog.h"
#include "model_types.h"
#include "stationfile.h"

namespace {

constexpr int kStations = 50;
constexpr int kYears = 10;
constexpr int kRounds = 3;

// Writes the header lines and one line per hour, each with four leading columns before the station
// values, and hands the number of lines with values back through records.
std::string MakeFile(const std::string& path, long& records) {
    // Binary mode keeps line ends as a single byte on every platform, so the file size behind the
    // MB/s is comparable.
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fprintf(out, "bench stations\nH - - -");
    for (int s = 0; s < kStations; ++s) std::fprintf(out, " %d", 300 + 10 * s);
    std::fprintf(out, "\nX - - -");
    for (int s = 0; s < kStations; ++s) std::fprintf(out, " %d", 600000 + 1000 * s);
    std::fprintf(out, "\nY - - -");
    for (int s = 0; s < kStations; ++s) std::fprintf(out, " %d", 200000 + 700 * s);
    std::fprintf(out, "\nYY MM DD HH names\n");
    // Indexed by month from 1. February has 28 days in leap years too, so each year gives 365 * 24
    // = 8,760 records.
    const int days[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The fixed seed repeats the same values from run to run.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-15.0, 30.0);
    records = 0;
    for (int y = 2000; y < 2000 + kYears; ++y)
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= days[m]; ++d)
                for (int h = 1; h <= 24; ++h) {
                    std::fprintf(out, "%d %d %d %d", y, m, d, h);
                    for (int s = 0; s < kStations; ++s) std::fprintf(out, " %.1f", value(random));
                    std::fputc('\n', out);
                    ++records;
                }
    // Closing flushes the buffered tail; the size and the reading that follow depend on it.
    std::fclose(out);
    return path;
}

}  // namespace

int main() {
    const std::string path = (std::filesystem::temp_directory_path() / "korva_stationfile_bench.dat").string();
    long records = 0;
    MakeFile(path, records);
    const double megabytes = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    std::ostringstream console;
    DiagLog log(console, (std::filesystem::temp_directory_path() / "korva_stationfile_bench.xml").string(), 0);

    double best = 1e30;
    long read = 0;
    // Makes use of the values read, so the work can't be dropped as having no effect. It is not
    // reset between rounds and therefore sums over all of them.
    double checksum = 0;
    for (int round = 0; round < kRounds; ++round) {
        // The clock covers opening the file and its header as well as the records.
        const auto start = std::chrono::steady_clock::now();
        StationFile file(log, path, 0, 9999);
        file.ReadDescription("bench");
        file.FindStartDate("bench", ModelDate{2000, 1, 1, 1});
        // The start date is that of the first record written, which counts as read here; the loop
        // adds the others.
        read = 1;
        // The date lies far beyond the last year written, 2009.
        while (file.NextRecord(DateKey(ModelDate{2100, 1, 1, 1}))) {
            ++read;
            checksum += file.Values()[kStations];
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds < best) best = seconds;
    }
    std::printf("station file: %ld records x %d stations (%.1f MB), %ld records read (checksum %.1f)\n", records,
                kStations, megabytes, read, checksum);
    std::printf("best of %d: %.3f s, %.1f MB/s, %.1f M values/s\n", kRounds, best, megabytes / best,
                static_cast<double>(records) * kStations / best / 1e6);
    std::filesystem::remove(path);
    // A count in the last round that differs from the number written makes the benchmark fail.
    return read == records ? 0 : 1;
}
