// The series files of the routing model, read step by step as a run reads
// them: an inflow (ZL "=extern"), an abstraction ("from_file") and the
// observed discharge of sub-basin 2. The first byte picks the file that
// gets the input; the other two hold 24 good hourly records.
#include <memory>
#include <vector>

#include "abfluss.h"
#include "fuzz_support.h"
#include "gridpool.h"
#include "model_context.h"
#include "model_error.h"
#include "statistics_list.h"

namespace {

const char* const kFiles[3] = {"inflow.txt", "take.txt", "observed.txt"};

std::string GoodSeries() {
    std::string text = "YY MM DD HH q\n";
    for (int h = 0; h < 24; ++h) text += "2000 1 1 " + std::to_string(h) + " 1.5\n";
    return text;
}

const std::string kChannel = " (km=1, kf=10, Bm=5, Bf=50, hb=1.5, Mm=25, Mf=15, I=0.001, L=400, A=20)";

// Zones 1 and 2 on a grid of 3 x 4 cells, the routing section with the three series.
struct Run {
    Run() {
        cells.assign(4 * 5, 1.0);
        for (int r = 1; r <= 3; ++r) rows[static_cast<std::size_t>(r)] = cells.data() + r * 5;
        rows[2][3] = rows[2][4] = rows[3][3] = 2;
        GridPoolRecord& zones = pool[pool.FirstFreeIndex()];
        zones.hasInternalName = zones.hasFileName = true;
        zones.internalName = "[zone_grid]";
        zones.fileName = "zones.asc";
        zones.matrix = rows.data();
        zones.firstRow = 1;
        zones.lastRow = 3;
        zoneTable[0].share = 50;
        zoneTable[0].value = 1;
        zoneTable[1] = ZoneRecord{0, 0, 1, 0.6, 0};
        zoneTable[2] = ZoneRecord{0, 0, 2, 0.4, 0};
        extents = {RowExtent{}, RowExtent{1, 4}, RowExtent{1, 4}, RowExtent{1, 4}};
        context.controlFileName = "run.ctl";
        context.pool = &pool;
        context.zoneIndex = zoneIndex;
        context.zoneTable = zoneTable;
        context.rowExtents = extents.data();
        context.numberOfZones = 2;
        context.largestZoneCode = 2;
        context.ncols = 4;
        context.nrows = 3;
        context.lastRow = 3;
        context.cellsize = 100;
        context.start = fuzz::kStart;
        context.end = fuzz::kEnd;
        context.statisticsList = &statistics;
    }

    std::vector<double> cells;
    std::vector<double*> rows = std::vector<double*>(4, nullptr);
    GridPool pool;
    StatisticsList statistics;
    int zoneIndex[3] = {0, 1, 2};
    ZoneRecord zoneTable[3];
    std::vector<RowExtent> extents;
    ModelContext context;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    fuzz::EnterOwnFolder();
    const int chosen = data[0] % 3;
    for (int f = 0; f < 3; ++f) {
        const std::string good = GoodSeries();
        if (f == chosen)
            fuzz::WriteInput(kFiles[f], data + 1, size - 1);
        else
            fuzz::WriteInput(kFiles[f], reinterpret_cast<const std::uint8_t*>(good.data()), good.size());
    }
    const std::string control =
        "[output_interval]\n1\n0\n1\n0\n\n[routing_model]\n1\n60\n1 2000 20 1\n"
        "qstat.txt 2001\nobserved.txt\n1\n2 1\n0\nTG 2 (AE=20, AG=1)\n OL 1" +
        kChannel + "\n ZL 1 (=extern inflow.txt 1 5)" + kChannel +
        "\n AL 1 (=from_file input_file = take.txt column = 0 output = taken.txt)\n\n";
    fuzz::WriteInput("run.ctl", reinterpret_cast<const std::uint8_t*>(control.data()), control.size());
    fuzz::QuietLog quiet;
    Run run;
    std::vector<double> runoff = {0, 2, 2, 0};
    double* runoffRows[1] = {runoff.data()};
    try {
        int error = 0;
        abflussmodellklasse routing(error, quiet.log, "routing_model", run.context, 0, nullptr, 0);
        routing.AllocRoutedDischarge(runoffRows);
        routing.InitRouting();
        routing.SetInitialized(1);
        // A fault ends a run without the release (state and fit blocks).
        for (int h = 0; h < 24; ++h) routing.RunTimeStep(ModelDate{2000, 1, 1, h});
        routing.FlushStatistics();
        routing.DeleteModule();
    } catch (const ModelError&) {
    }
    return 0;
}
