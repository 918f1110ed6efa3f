// Shadows of the terrain: rays cast over the elevation model away from the
// sun, integer-stepped like a line drawing, mark every cell below them.
//
// The rays start on the two edges nearest the sun, one after another; where
// two rays pass the same cell the later one's verdict stands. Every ray takes
// the same sequence of steps, so that whether a later ray passes a cell again
// follows from that sequence alone: the rays that start one after another
// along one edge are one cell apart, and the next of them passes the cell one
// step later exactly when that step does not go sideways. A ray therefore
// writes only the cells no later ray passes, no two rays write the same cell,
// and the rays run in parallel with the result of the serial order.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "expokorr.h"
#include "exposure_kernels.h"
#include "thread_count.h"

namespace {
constexpr int kBlock = 32;  // rays side by side
}  // namespace

void expokorrklasse::ShadingSweep(double azimuth, double sunElevation) {
    if (!zoneGrid) return;  // no cell is active
    const int dr = (azimuth <= 1.570796326795 || azimuth > 4.7123889803850005) ? 1 : -1;
    const int dc = azimuth <= 3.14159265359 ? -1 : 1;
    const bool rowMajor = std::fabs(std::cos(azimuth)) > 0.707106781;
    const long n = rowMajor ? nrows : ncols;
    const long k = rowMajor ? static_cast<long>(std::fabs(n * std::tan(azimuth)))
                            : static_cast<long>(std::fabs(n * std::cos(azimuth) / std::sin(azimuth)));
    const double drop = rowMajor ? std::fabs(cellsize / std::cos(azimuth)) * std::tan(sunElevation)
                                 : std::fabs(cellsize / std::sin(azimuth)) * std::tan(sunElevation);

    // sideways[i]: step i of every ray also moves one cell across its main
    // direction. A ray stays at most n - 1 steps inside the grid.
    sweepSideways.assign(static_cast<std::size_t>(n) + 2, 0);
    long error = -(n / 2);
    for (long i = 1; i <= n + 1; ++i) {
        error += k;
        if (error >= 0) {
            sweepSideways[static_cast<std::size_t>(i)] = 1;
            error -= n;
        }
    }
    const unsigned char* sideways = sweepSideways.data();

    // `chained`: the next ray starts one cell behind this one along its main
    // direction, so it passes this ray's cell one step later unless that
    // step goes sideways.
    auto march = [&](auto major, int r, int c, bool chained) {
        constexpr bool byRows = decltype(major)::value;
        double height = elevation[r][c];
        for (long i = 1;; ++i) {
            height -= drop;
            if (byRows)
                r += dr;
            else
                c += dc;
            if (sideways[i]) {
                if (byRows)
                    c += dc;
                else
                    r += dr;
            }
            if (r < 1 || r > nrows || c < 1 || c > ncols) return;
            if (!IsActive(r, c)) continue;
            const bool shaded = exposurekernel::RayShades(height, elevation[r][c]);
            // Only the last ray to pass the cell has the say.
            if (!chained || sideways[i + 1]) shadow[r][c] = shaded ? 1.0 : 0.0;
        }
    };

    const int nearRow = dr == 1 ? 1 : nrows;
    const int farRow = dr == 1 ? nrows : 1;
    const int nearColumn = dc == -1 ? ncols : 1;
    const int farColumn = dc == -1 ? 1 : ncols;

    // The rays from the near edge row of a sun from north or south go down
    // the rows side by side and pass every cell at most once: a block of
    // them is one run of cells per row, walked in memory order.
    auto rowBlock = [&](int first, int last) {
        double heights[kBlock];
        for (int c = first; c <= last; ++c) heights[c - first] = elevation[nearRow][c];
        int shift = 0;
        for (long i = 1, r = nearRow + dr; r >= 1 && r <= nrows; ++i, r += dr) {
            if (sideways[i]) shift += dc;
            // Rays that left the grid sideways stay out.
            const int from = std::max(first, 1 - shift);
            const int to = std::min(last, ncols - shift);
            if (from > to) return;
            const double* z = zoneGrid[r];
            const double* e = elevation[r];
            double* out = shadow[r];
            for (int c = from; c <= to; ++c) {
                double& height = heights[c - first];
                height -= drop;
                const int at = c + shift;
                if (z[at] == nodata) continue;
                out[at] = exposurekernel::RayShades(height, e[at]) ? 1.0 : 0.0;
            }
        }
    };

    // In serial order: from the far edge row towards the sun along the near
    // edge column, then along the near edge row ending in the corner.
    const int edgeColumnRays = nrows - 1;
    const int threads = ThreadsFor(ExtentCells(), 8192);
    if (rowMajor) {
        const int blocks = (ncols + kBlock - 1) / kBlock;
#pragma omp parallel for schedule(dynamic) num_threads(threads)
        for (int task = 0; task < blocks + edgeColumnRays; ++task) {
            if (task < blocks)
                rowBlock(1 + task * kBlock, std::min(ncols, (task + 1) * kBlock));
            else
                march(std::true_type{}, farRow - (task - blocks) * dr, nearColumn, true);
        }
        return;
    }
    const int rays = edgeColumnRays + ncols;
#pragma omp parallel for schedule(dynamic, 16) num_threads(threads)
    for (int ray = 0; ray < rays; ++ray) {
        const bool onEdgeColumn = ray < edgeColumnRays;
        const int r = onEdgeColumn ? farRow - ray * dr : nearRow;
        const int c = onEdgeColumn ? nearColumn : farColumn - (ray - edgeColumnRays) * dc;
        march(std::false_type{}, r, c, !onEdgeColumn && c != nearColumn);
    }
}
