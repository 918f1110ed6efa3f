// A tiny catchment for the state-block targets: 3 rows and 4 columns, two
// sub-basins, the grids the soil, snow and routing models look up, and a
// control file the target writes. A state block is read from the file
// "state.txt" of the fuzzer's own folder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "gridpool.h"
#include "model_context.h"
#include "model_error.h"
#include "soil_record.h"
#include "statistics_list.h"

namespace fuzz {

class Catchment {
public:
    static constexpr int kRows = 3;
    static constexpr int kColumns = 4;

    Catchment() {
        EnterOwnFolder();
        zones = Add("[zone_grid]", 1.0);
        zones[1][1] = zones[3][4] = -9999;
        zones[2][3] = zones[2][4] = zones[3][3] = 2;
        Matrix soilZones = Add("zonegrid_soilmodel", 1.0);
        soilZones[1][1] = soilZones[3][4] = -9999;
        soilZones[2][3] = soilZones[2][4] = soilZones[3][3] = 2;
        zoneIndex = {0, 1, 2};
        zoneTable.resize(3);
        zoneTable[0].share = 50;
        zoneTable[0].value = 1;
        zoneTable[1].value = 1;
        zoneTable[1].share = 0.6;
        zoneTable[2].value = 2;
        zoneTable[2].share = 0.4;
        extents = {{0, 0}, {2, 4}, {1, 4}, {1, 3}};
        soils.resize(2);
        soils[0].Code = soils[1].Code = 1;
        soils[1].DrainablePorosity = 0.1;
        context.controlFileName = "run.ctl";
        context.pool = &pool;
        context.zoneIndex = zoneIndex.data();
        context.zoneTable = zoneTable.data();
        context.rowExtents = extents.data();
        context.numberOfZones = 2;
        context.largestZoneCode = 2;
        context.ncols = kColumns;
        context.nrows = kRows;
        context.firstRow = 1;
        context.lastRow = kRows;
        context.cellsize = 100;
        context.nodata = -9999;
        context.start = ModelDate{2005, 1, 1, 0};
        context.end = ModelDate{2005, 12, 31, 24};
        context.statisticsList = &statistics;
        context.soilTable = soils.data();
    }
    // A grid of the value in the next free pool record.
    Matrix Add(const std::string& name, double value) {
        cells.push_back(std::vector<double>(static_cast<std::size_t>(kRows + 1) * (kColumns + 1), value));
        rows.push_back(std::vector<double*>(static_cast<std::size_t>(kRows + 1), nullptr));
        for (int r = 1; r <= kRows; ++r)
            rows.back()[static_cast<std::size_t>(r)] =
                cells.back().data() + static_cast<std::size_t>(r) * (kColumns + 1);
        const int index = pool.FirstFreeIndex();
        GridPoolRecord& record = pool[index];
        record.hasInternalName = true;
        record.internalName = name;
        record.hasFileName = true;
        record.fileName = name + ".asc";
        record.matrix = rows.back().data();
        record.firstRow = 1;
        record.lastRow = kRows;
        return record.matrix;
    }
    static void WriteControl(const std::string& text) { std::ofstream("run.ctl", std::ios::binary) << text; }
    static void WriteState(const std::uint8_t* data, std::size_t size) { WriteInput("state.txt", data, size); }
    // With KORVA_FUZZ_SEED set: coldRun builds the model, runs it and
    // writes its block; the state file is copied there (the seed of the
    // target's corpus) and the process ends.
    template <class ColdRun>
    void WriteSeed(ColdRun coldRun) {
        const char* seed = std::getenv("KORVA_FUZZ_SEED");
        if (!seed) return;
        try {
            coldRun();
        } catch (const ModelError& e) {
            std::fprintf(stderr, "no seed (%d):\n%s\n", e.code(), quiet.console.str().c_str());
            std::exit(1);
        }
        std::ifstream in("state.txt", std::ios::binary);
        std::ofstream(seed, std::ios::binary) << in.rdbuf();
        std::exit(0);
    }

    QuietLog quiet;
    GridPool pool;
    StatisticsList statistics;
    ModelContext context;
    Matrix zones = nullptr;

private:
    std::vector<std::vector<double>> cells;
    std::vector<std::vector<double*>> rows;
    std::vector<int> zoneIndex;
    std::vector<ZoneRecord> zoneTable;
    std::vector<RowExtent> extents;
    std::vector<soilclass> soils;
};

}  // namespace fuzz
