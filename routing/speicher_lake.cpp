// A lake's level and volume through its level-volume table, and its water
// in the ponding storage of its cells.
#include <cstddef>

#include "speicher.h"

namespace {

// Linear interpolation in a table descending in `from` (entry 0 the full
// level): pair 0/1 at or above entry 1 (also above the top), else the pair
// whose lower entry is the first from 2 on at or below x; the last pair
// below the bottom.
double Interpolate(const std::vector<double>& from, const std::vector<double>& to, double x) {
    const std::size_t n = from.size();
    std::size_t i = 0;
    if (n >= 3 && x < from[1]) {
        i = n - 2;
        for (std::size_t k = 2; k < n; ++k)
            if (from[k] <= x) {
                i = k - 1;
                break;
            }
    }
    return ((from[i] - x) * to[i + 1] + (x - from[i + 1]) * to[i]) / (from[i] - from[i + 1]);
}

}  // namespace

double SP_class::LevelFromVolume(double V) {
    if (!lakeFlag || volumes.size() < 2) return 0;
    return Interpolate(volumes, levels, V);
}

double SP_class::VolumeFromLevel(double level) {
    if (!lakeFlag || levels.size() < 2) return 0;
    return Interpolate(levels, volumes, level);
}

void SP_class::VolumeFromGrid(std::vector<double>& out) {
    out.assign(static_cast<std::size_t>(tracerCount) + 1, 0.0);
    if (!lakeFlag) return;
    const double cell = geometry.cellsize * geometry.cellsize;
    for (int r = boxFirstRow; r <= boxLastRow; ++r)
        for (int c = boxFirstCol; c <= boxLastCol; ++c) {
            if (!IsLakeCell(r, c) || !(lake.ponding[r][c] > 0)) continue;
            const double v = lake.ponding[r][c] / 1000 * cell;
            out[0] += v;
            for (int t = 1; t <= tracerCount; ++t)
                out[static_cast<std::size_t>(t)] += v * lake.tracers[static_cast<std::size_t>(t)][r][c];
        }
    for (int t = 1; t <= tracerCount; ++t)
        out[static_cast<std::size_t>(t)] = out[0] > 0 ? out[static_cast<std::size_t>(t)] / out[0] : 0.0;
}

double SP_class::LevelToGrid(double V) {
    const double level = LevelFromVolume(V);
    if (!lakeFlag) return level;
    for (int r = boxFirstRow; r <= boxLastRow; ++r)
        for (int c = boxFirstCol; c <= boxLastCol; ++c) {
            if (!IsLakeCell(r, c)) continue;
            const double z = lake.elevation[r][c];
            const bool wet = z < level;
            lake.ponding[r][c] = wet ? (level - z) * 1000 : 0.0;
            for (int t = 1; t <= tracerCount; ++t)
                lake.tracers[static_cast<std::size_t>(t)][r][c] = wet ? volume[static_cast<std::size_t>(t)] : 0.0;
        }
    return level;
}

void SP_class::InitFromGrid() {
    if (!lakeFlag) return;
    for (int r = boxFirstRow; r <= boxLastRow; ++r)
        for (int c = boxFirstCol; c <= boxLastCol; ++c) {
            if (!IsLakeCell(r, c) || !(lake.ponding[r][c] > 0)) continue;
            volume[0] = VolumeFromLevel(lake.elevation[r][c] + lake.ponding[r][c] / 1000);
            for (int t = 1; t <= tracerCount; ++t)
                volume[static_cast<std::size_t>(t)] = lake.tracers[static_cast<std::size_t>(t)][r][c];
            return;
        }
    for (double& v : volume) v = 0;
}
