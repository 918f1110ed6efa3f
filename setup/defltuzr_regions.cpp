// Partition of the grid into the regions of cooperating processes. A run is
// one process: every active cell belongs to region 0.
#include <cmath>
#include <vector>

#include "defltuzr.h"
#include "diaglog.h"
#include "grid_catalogue.h"
#include "model_error.h"

void defaultini::CreateMPIRegions(std::vector<long>& cellsPerProcess, std::vector<int>& exchangeList1,
                                  std::vector<int>& exchangeList2, int& first, int& last) {
    first = 1;
    last = nrows;
    exchangeList1.clear();
    exchangeList2.clear();
    cellsPerProcess.assign(static_cast<std::size_t>(processCount), 0);
    if (processNumber != 0) return;

    const int entry = pool->FirstFreeIndex();
    if (entry + 2 >= GridPool::kCapacity) {
        *log << "FATAL: when trying to create MPI-Regions: no free grid found in memory (at position "
             << GridPool::kCapacity << ")"
             << "[end-entry]";
        throw ModelError(12);
    }
    // A row of the helper holds the leading nodata count and a value and a
    // length for every further run; a row whose cells alternate has ncols
    // runs, so it needs 2 * ncols + 1 elements.
    helperLastColumn_ = 2 * ncols;
    Matrix regions = matrix(1, nrows, 0, ncols, nrows);
    Matrix helper = matrix(1, nrows, 0, helperLastColumn_, nrows);
    Matrix halo = matrix(1, nrows, 0, ncols, nrows);
    const int threads = LoopThreads();
    // Set-up loops give each thread one block of rows: a new grid's pages
    // are then first touched in separate page tables, where rows handed out
    // as threads become free make them wait on each other's page-table lock.
#pragma omp parallel for schedule(static) num_threads(threads)
    for (int r = 1; r <= nrows; ++r)
        for (int c = 0; c <= ncols; ++c) {
            regions[r][c] = nodata;
            halo[r][c] = nodata;
        }
    regionsEntry_ = entry;
    helperEntry_ = entry + 1;
    haloEntry_ = entry + 2;
    RegisterGrid(regionsEntry_, "", regions, nullptr, 0, grids::kRegions, 0, 1, nrows);
    RegisterGrid(helperEntry_, "", helper, nullptr, 0, grids::kRegionHelper, 0, 1, nrows);
    RegisterGrid(haloEntry_, "", halo, nullptr, 0, grids::kRegionHalo, 0, 1, nrows);
    haloGrid_ = halo;
    gridCount_ += 3;

    const Matrix links = riverLinksEntry_ > 0 ? (*pool)[riverLinksEntry_].matrix : nullptr;
    long regular = 0;
    long river = 0;
#pragma omp parallel for schedule(static) reduction(+ : regular, river) num_threads(threads)
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c) {
            if (!(zoneGrid[r][c] > nodata)) continue;
            if (links && links[r][c] > 0)
                ++river;
            else
                ++regular;
        }
    *log << "MPI regular cells: " << regular << "\nMPI river cells: " << river << "[end-entry]";

    // Every process but the last gets its share; the last the rest.
    const long total = regular + river;
    std::vector<long> cellsLeft(static_cast<std::size_t>(processCount), 0);
    const double share = 1.0 / processCount;
    long given = 0;
    for (int i = 0; i < processCount - 1; ++i) {
        cellsLeft[static_cast<std::size_t>(i)] = static_cast<long>(std::floor(total * share + 0.4999));
        given += cellsLeft[static_cast<std::size_t>(i)];
    }
    cellsLeft[static_cast<std::size_t>(processCount) - 1] = total - given;
    for (int i = 0; i < processCount; ++i)
        *log << "MPI num cells: " << cellsLeft[static_cast<std::size_t>(i)] << " for instance: " << i << "[end-entry]";

    if (processCount == 1) {
        // One process computes every cell.
#pragma omp parallel for schedule(static) num_threads(threads)
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c)
                if (zoneGrid[r][c] > nodata) regions[r][c] = 0;
    } else {
        int current = processCount - 1;
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c) {
                if (!(zoneGrid[r][c] > nodata)) continue;
                const bool isRiver = links && links[r][c] > 0;
                regions[r][c] = isRiver ? 0 : current;
                long& left = cellsLeft[static_cast<std::size_t>(current)];
                if (--left <= 0 && current > 0) --current;
            }
    }

#pragma omp parallel for schedule(static) num_threads(threads)
    for (int r = 1; r <= nrows; ++r) {
        const double* row = regions[r];
        double* out = helper[r];
        int c = 1;
        int leading = 0;
        while (c <= ncols && row[c] == nodata) {
            ++leading;
            ++c;
        }
        out[0] = leading;
        int j = 1;
        while (c <= ncols) {
            const double value = row[c];
            int length = 0;
            while (c <= ncols && row[c] == value) {
                ++length;
                ++c;
            }
            out[2 * j - 1] = value;
            out[2 * j] = length;
            ++j;
        }
    }

    // One process has no neighbour regions: its halo stays all nodata.
    for (int r = first; processCount > 1 && r <= last; ++r)
        for (int c = 1; c <= ncols; ++c) {
            if (regions[r][c] != processNumber) continue;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    const int nr = r + dr, nc = c + dc;
                    if ((dr == 0 && dc == 0) || nr < 1 || nr > nrows || nc < 1 || nc > ncols) continue;
                    const double neighbour = regions[nr][nc];
                    if (neighbour != processNumber && neighbour != nodata) halo[nr][nc] = neighbour;
                }
        }

    if (processCount == 1) {
        cellsPerProcess[0] = total;
        return;
    }
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c) {
            if (!(zoneGrid[r][c] > nodata)) continue;
            const int region = static_cast<int>(regions[r][c]);
            if (region >= 0 && region < processCount) ++cellsPerProcess[static_cast<std::size_t>(region)];
        }
}
