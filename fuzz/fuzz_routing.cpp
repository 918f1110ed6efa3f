// Routing descriptions with their channel (OL, SUMTRIB), inflow (ZL),
// abstraction (AL) and reservoir (SP) items and the rule sections behind
// them, on three sub-basins. The input follows the fixed head of
// "[routing_model]"; the first byte picks the number of sub-intervals. A
// model that could be built is started from a state (no initialisation
// passes) and routes a few steps when its channels are short.
#include <cstring>
#include <memory>
#include <vector>

#include "abfluss.h"
#include "fuzz_support.h"
#include "gridpool.h"
#include "model_context.h"
#include "model_error.h"
#include "statistics_list.h"

namespace {

constexpr int kRows = 3;
constexpr int kColumns = 3;

// The series that items may name, written once into the fuzzer's folder.
void WriteSeries() {
    static bool written = false;
    if (written) return;
    written = true;
    std::string series = "a series\nYY MM DD HH q\n";
    for (int h = 0; h <= 6; ++h) series += "2005 1 1 " + std::to_string(h) + " 1.5 0.5\n";
    for (const char* file : {"inflow.txt", "taken.txt"})
        fuzz::WriteInput(file, reinterpret_cast<const std::uint8_t*>(series.data()), series.size());
}

// Zones 1, 2 and 3, one row each; the grid pool is new for every input.
struct Catchment {
    Catchment() {
        for (int r = 1; r <= kRows; ++r) {
            rows[static_cast<std::size_t>(r)] = cells.data() + r * (kColumns + 1);
            for (int c = 0; c <= kColumns; ++c) rows[static_cast<std::size_t>(r)][c] = r;
            extents[static_cast<std::size_t>(r)] = {1, kColumns};
        }
        GridPoolRecord& record = pool[1];
        record.hasInternalName = record.hasFileName = true;
        record.internalName = "[zone_grid]";
        record.fileName = "zones.asc";
        record.matrix = rows.data();
        record.firstRow = 1;
        record.lastRow = kRows;
        zoneTable[0].value = 1;
        zoneTable[0].share = 30;
        for (int z = 1; z <= 3; ++z) {
            zoneTable[static_cast<std::size_t>(z)].value = z;
            zoneTable[static_cast<std::size_t>(z)].share = 1.0 / 3;
        }
        context.pool = &pool;
        context.zoneIndex = zoneIndex.data();
        context.zoneTable = zoneTable.data();
        context.rowExtents = extents.data();
        context.numberOfZones = 3;
        context.largestZoneCode = 3;
        context.ncols = kColumns;
        context.nrows = kRows;
        context.lastRow = kRows;
        context.cellsize = 100;
        context.start = ModelDate{2005, 1, 1, 0};
        context.end = ModelDate{2005, 1, 1, 6};
        context.statisticsList = &statistics;
    }

    std::vector<double> cells = std::vector<double>((kRows + 1) * (kColumns + 1), 0.0);
    std::vector<double*> rows = std::vector<double*>(kRows + 1, nullptr);
    std::vector<RowExtent> extents = std::vector<RowExtent>(kRows + 1);
    std::vector<int> zoneIndex{0, 1, 2, 3};
    std::vector<ZoneRecord> zoneTable = std::vector<ZoneRecord>(4);
    GridPool pool;
    StatisticsList statistics;
    ModelContext context;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // Every file an item names stays in the fuzzer's own folder.
    if (std::memchr(data, '/', size)) return 0;
    fuzz::EnterOwnFolder();
    WriteSeries();
    Catchment catchment;
    const int subintervals = 1 + data[0] % 4;
    std::string text = "[output_interval]\n1\n0\n1\n0\n\n[routing_model]\n1\n60\n1 2000 20 " +
                       std::to_string(subintervals) + "\nqstat.txt 0\nobserved.txt\n0\n0\n";
    text.append(reinterpret_cast<const char*>(data) + 1, size - 1);
    ModelContext& context = catchment.context;
    context.controlFileName =
        fuzz::WriteInput("run.ctl", reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    fuzz::QuietLog quiet;
    int error = 0;
    try {
        abflussmodellklasse routing(error, quiet.log, "routing_model", context, 0, nullptr, 1);
        double elements = 0;
        for (int d = 1; d <= routing.Descriptions(); ++d)
            for (int k = 1; k <= routing.Description(d).Channels(); ++k) elements += routing.Description(d).Table(k).ne;
        if (elements < 100000) {
            std::vector<double> runoff{0, 0.2, 0.3, 0.4};
            double* table[1] = {runoff.data()};
            routing.AllocRoutedDischarge(table);
            routing.InitRouting();
            for (int hour = 0; hour < 3; ++hour) routing.RunTimeStep(ModelDate{2005, 1, 1, hour});
        }
        routing.DeleteModule();
    } catch (const ModelError&) {
    }
    return 0;
}
