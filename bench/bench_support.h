// Set-up and timing shared by the benchmark programs: square grids with rows
// 1..size, their pool records, the model context over them and best-of timing.
#pragma once

#include <chrono>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "gridpool.h"
#include "model_context.h"
#include "statistics_list.h"

namespace bench {

// Wall seconds of one call of body.
template <class Body>
double Seconds(Body body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Fastest of rounds calls of step, in seconds.
template <class Step>
double Best(int rounds, Step step) {
    double best = 1e30;
    for (int round = 0; round < rounds; ++round) {
        const double s = Seconds(step);
        if (s < best) best = s;
    }
    return best;
}

// Square grids of size x size cells, rows 1..size and columns 0..size.
class RowGrids {
public:
    explicit RowGrids(int size) : size_(size) {}

    Matrix Make(double value) {
        const std::size_t width = static_cast<std::size_t>(size_ + 1);
        cells_.emplace_back(width * width, value);
        rows_.emplace_back(width, nullptr);
        for (int r = 1; r <= size_; ++r) rows_.back()[static_cast<std::size_t>(r)] = cells_.back().data() + r * width;
        return rows_.back().data();
    }

private:
    int size_;
    std::vector<std::vector<double>> cells_;
    std::vector<std::vector<double*>> rows_;
};

// Names m in the pool record as the grid "name" (file "name.asc") over rows 1..lastRow.
inline void Register(GridPoolRecord& record, const std::string& name, Matrix m, int lastRow) {
    record.hasInternalName = record.hasFileName = true;
    record.internalName = name;
    record.fileName = name + ".asc";
    record.matrix = m;
    record.firstRow = 1;
    record.lastRow = lastRow;
}

inline void Add(GridPool& pool, const std::string& name, Matrix m, int lastRow) {
    Register(pool[pool.FirstFreeIndex()], name, m, lastRow);
}

// The soil grids with one value over the whole grid: conductivity, usable
// field capacity, root depth and soil type 1.
inline void AddUniformSoilGrids(GridPool& pool, RowGrids& store, int size) {
    Add(pool, "hydraulic_conductivity", store.Make(1e-6), size);
    Add(pool, "available_soil_moisture", store.Make(120), size);
    Add(pool, "root_depth1", store.Make(0.8), size);
    Add(pool, "soil_types", store.Make(1), size);
}

// Zone codes 0..zones standing for themselves.
inline std::vector<int> IdentityZoneIndex(int zones) {
    std::vector<int> index(static_cast<std::size_t>(zones) + 1);
    for (int i = 0; i <= zones; ++i) index[static_cast<std::size_t>(i)] = i;
    return index;
}

// The context of a square grid of size x size cells in the given zones.
inline void SetUpContext(ModelContext& context, const std::string& controlFile, GridPool& pool,
                         std::vector<int>& zoneIndex, std::vector<ZoneRecord>& zoneTable,
                         std::vector<RowExtent>& extents, StatisticsList& statistics, int zones, int size,
                         double cellsize) {
    context.controlFileName = controlFile;
    context.pool = &pool;
    context.zoneIndex = zoneIndex.data();
    context.zoneTable = zoneTable.data();
    context.rowExtents = extents.data();
    context.numberOfZones = zones;
    context.largestZoneCode = zones;
    context.ncols = context.nrows = context.lastRow = size;
    context.cellsize = cellsize;
    context.statisticsList = &statistics;
}

// A context of one zone over a square grid of size x size cells, together
// with the tables it points into (hence neither copied nor moved).
struct OneZoneContext {
    OneZoneContext(const std::string& controlFile, GridPool& pool, int size, double cellsize)
        : extents(static_cast<std::size_t>(size) + 1, RowExtent{1, size}) {
        SetUpContext(context, controlFile, pool, zoneIndex, zoneTable, extents, statistics, 1, size, cellsize);
    }
    OneZoneContext(const OneZoneContext&) = delete;
    OneZoneContext& operator=(const OneZoneContext&) = delete;

    std::vector<int> zoneIndex = {0, 1};
    std::vector<ZoneRecord> zoneTable = std::vector<ZoneRecord>(2);
    std::vector<RowExtent> extents;
    StatisticsList statistics;
    ModelContext context;
};

// "[soil_model]" of the soil benchmarks: every state grid and table named
// (tables by their code), typical parameters for 50 sub-basins, then the
// given "[infiltration_model]" lines.
inline std::string SoilModelSection(int method, const char* tableCode, const char* infiltration) {
    std::ostringstream s;
    s << "[soil_model]\n1\n60\n" << method << "\n";
    for (const char* g : {"sd", "suz", "sif", "sbia", "nfkia", "ssp", "qd", "qi"}) s << g << ".asc\n0\n";
    s << "peak.asc\n";
    for (const char* t : {"qd", "qi", "qb", "qbb", "qg", "sb", "suz", "sif", "sd"})
        s << t << ".stat " << tableCode << "\n";
    s << "1 50\n";
    const char* values[14] = {"0.03", "2e-7", "0.5", "3",   "8", "12",  "100",
                              "0.05", "0.02", "3",   "0.3", "2", "0.4", "0.3"};
    for (const char* v : values) s << v << " " << v << "\n";
    s << "0\nstate.txt\n[infiltration_model]\n" << infiltration;
    return s.str();
}

}  // namespace bench
