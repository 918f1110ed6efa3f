// The grid of the interpolation benchmarks: size x size active cells of one
// zone with their coordinates and a flat elevation of 500 m, and the context
// of a two-day run over it.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "diaglog.h"
#include "meteoint.h"
#include "model_error.h"
#include "pooled_grids.h"

namespace bench {

struct InterpolationGrid {
    std::filesystem::path dir;  // under the temporary folder, made on construction
    std::ostringstream console;
    DiagLog log;
    PooledGrids grids;
    std::vector<RowExtent> extents;
    std::vector<int> zoneIndex{0, 1};
    std::vector<ZoneRecord> zoneTable{ZoneRecord{}, ZoneRecord{1, 1, 1, 1, 1}};
    StatisticsList statistics;
    ModelContext context;

    InterpolationGrid(const std::string& folder, int size, double cell)
        : dir(Made(std::filesystem::temp_directory_path() / folder)),
          log(console, (dir / "diag.xml").string(), kDiagError),
          grids(size, 8),
          extents(static_cast<std::size_t>(size) + 1, RowExtent{1, size}) {
        grids.Add("[zone_grid]", 1);
        grids.Add("[elevation_model]", 500);
        grids.Add("RelCellArea", 1);
        Matrix x = grids.Add("CoordX", 0);
        Matrix y = grids.Add("CoordY", 0);
        for (int r = 1; r <= size; ++r)
            for (int c = 1; c <= size; ++c) {
                x[r][c] = (c - 1) * cell;
                y[r][c] = (size - r) * cell;
            }
        SetUpContext(context, (dir / "bench.ctl").string(), grids.pool, zoneIndex, zoneTable, extents, statistics, 1,
                     size, cell);
        context.start = ModelDate{2000, 1, 1, 1};
        context.end = ModelDate{2000, 1, 2, 24};
    }

    static std::filesystem::path Made(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        return folder;
    }

    // The station file: the header lines of elevations and coordinates and
    // one record of values.
    void WriteStations(const std::string& h, const std::string& xs, const std::string& ys, const std::string& record) {
        std::ofstream(dir / "stations.dat") << "bench\n"
                                            << h << "\n"
                                            << xs << "\n"
                                            << ys << "\nnames\n"
                                            << record << "\n";
    }

    // The control section of one interpolation of the station file.
    void WriteControl(int method, const std::string& regression, const std::string& weight) {
        std::ofstream(context.controlFileName) << "[bench]\n"
                                               << method << "\n"
                                               << (dir / "stations.dat").string() << "\n"
                                               << regression << "\nbench.asc\n0\n1\nbench.sta 0\n9999\n"
                                               << weight << "\n0\n1e9\n0\n1\n-1000\n-1000\n1000\n1000\n0\n";
    }

    // Best seconds of rounds interpolation steps with the control file as
    // written, or a negative value when the set-up fails (its log goes to stderr).
    double TimeInterpolation(int rounds) {
        try {
            int error = 0;
            meteointerpol interpolator(error, log, context, "bench", 1, grids.pool.FirstFreeIndex());
            const double best = Best(rounds, [&] { interpolator.Interpolate(ModelDate{2000, 1, 1, 1}); });
            interpolator.DeleteModule();
            return best;
        } catch (const ModelError& e) {
            std::fprintf(stderr, "failed with code %d\n%s", e.code(), console.str().c_str());
            return -1;
        }
    }
};

}  // namespace bench
