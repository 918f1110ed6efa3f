// The spline methods: the station mesh of columns of equally many stations
// and its node values at every step.
#include "diaglog.h"
#include "meteoint.h"
#include "model_error.h"
#include "one_based.h"
#include "splines.h"

namespace {
constexpr int kCodeNoMesh = 70;
// Fraction of the station spacing by which a neighbour may miss its expected place. With a spacing
// of 1000, the next station of a column may lie 750 to 1250 away.
constexpr double kTolerance = 0.25;
}  // namespace

// Slot 0 is not looked at, because stations are numbered from 1.
int meteointerpol::AnyFlagSet(const int* flags, int n) {
    for (int i = 1; i <= n; ++i)
        if (flags[i] != 0) return 1;
    return 0;
}

// Sorts the stations into columns from left to right, each ordered from the largest y to the
// smallest, and copies them into tables indexed [row][column] from 1. Each pass starts at the
// leftmost free station, which it always marks as used, so the loop ends.
void meteointerpol::BuildSplineMesh(int /*f*/) {
    const int n = files[0]->StationCount();
    const std::vector<double>& xs = stationX[0];
    const std::vector<double>& ys = stationY[0];
    const double t = kTolerance, H = meshSpacingH, V = meshSpacingV;
    auto X = [&](int i) { return xs[static_cast<std::size_t>(i)]; };
    auto Y = [&](int i) { return ys[static_cast<std::size_t>(i)]; };
    std::vector<int> free(static_cast<std::size_t>(n) + 1, 1);
    free[0] = 0;
    // Writes through isFree have to reach free itself, since AnyFlagSet reads that vector to
    // decide whether stations are left.
    const OneBased<int> isFree = PastSlotZero(free);
    std::vector<std::vector<int>> columns;
    while (n >= 1 && AnyFlagSet(free.data(), n)) {
        int s = 0;
        for (int i = 1; i <= n; ++i)
            if (isFree[i] && (s == 0 || X(i) < X(s))) s = i;
        std::vector<int> column;
        // Walks down the column in steps of about one V. The walk stops where no station is found,
        // given as 0, or at a station already used.
        for (int at = s; at != 0 && isFree[at];) {
            isFree[at] = 0;
            column.push_back(at);
            at = FindStationInBox(X(at), Y(at), -t * H, t * H, -(1 + t) * V, -(1 - t) * V);
        }
        // The leftmost station may sit in the middle of its column, so a second walk goes up from
        // it. Each find is put in front, which keeps the order from top to bottom.
        for (int at = FindStationInBox(X(s), Y(s), -t * H, t * H, (1 - t) * V, (1 + t) * V); at != 0 && isFree[at];
             at = FindStationInBox(X(at), Y(at), -t * H, t * H, (1 - t) * V, (1 + t) * V)) {
            isFree[at] = 0;
            column.insert(column.begin(), at);
        }
        columns.push_back(std::move(column));
    }
    // Twelve stations in columns of 4, 4 and 4 pass; eleven in columns of 4, 4 and 3 end the run.
    // Without stations there are no columns and nothing is compared.
    for (const std::vector<int>& column : columns)
        if (column.size() != columns.front().size()) {
            *log << "FATAL: Error converting the station coordinates into a grid:\nThe actual version of Korva-QTZ "
                    "accepts only station meshs\nwith an equal number of more or less equally spaced stations\nin "
                    "each column, whereas the total number of both, rows \nand columns, are each virtually "
                    "unlimited\n[end-entry]";
            throw ModelError(kCodeNoMesh);
        }
    meshRows = columns.empty() ? 0 : static_cast<int>(columns.front().size());
    meshColumns = static_cast<int>(columns.size());
    const std::size_t M = static_cast<std::size_t>(meshRows) + 1, K = static_cast<std::size_t>(meshColumns) + 1;
    meshStation.assign(M, std::vector<int>(K, 0));
    meshX.assign(M, std::vector<double>(K, 0.0));
    meshY.assign(M, std::vector<double>(K, 0.0));
    meshValues.assign(M, std::vector<double>(K, nodata));
    meshSecond.assign(M, std::vector<double>(K, 0.0));
    for (int k = 1; k <= meshColumns; ++k)
        for (int r = 1; r <= meshRows; ++r) {
            const int s = Numbered(Numbered(columns)[k])[r];
            meshStation[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] = s;
            meshX[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] = X(s);
            meshY[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] = Y(s);
        }
    if (method == 8) {
        // Allocated before the early return below, because SplineOnto fills it with nodata even
        // when there are no splines.
        secondGrid.Allocate(firstRow, lastRow, ncols, nrows, nodata);
        second = secondGrid.get();
    }
    // A mesh of fewer than two rows spans no column spline: every cell
    // takes the IDW value.
    if (meshRows < 2 || meshColumns < 1) return;
    // The origin is the lowest station of the first column. With 4 rows M is 5, so this reads row
    // 4.
    const double x0 = meshX[M - 1][1], y0 = meshY[M - 1][1];
    splines =
        std::make_unique<TSplines>(meshX, meshY, methodX, methodY, meshRows, meshColumns, firstRow, lastRow, ncols,
                                   nodata, anisotropySlope, zoneGrid, x0, y0, H, V, nodata, xll, yll, cellsize);
}

// Writes the spline surface of station file f to target. Cells left at nodata are the signal for
// CellValue to use IDW there, which is why a missing mesh fills the whole target with it.
void meteointerpol::SplineOnto(int f, Matrix target) {
    if (!splines) {
        for (int r = firstRow; r <= lastRow; ++r)
            for (int c = 1; c <= ncols; ++c) target[r][c] = nodata;
        return;
    }
    // Values below -N are no values: they split the splines like the
    // grid's nodata value, so that the cells next to them take IDW.
    const double* v = files[static_cast<std::size_t>(f)]->Values();
    for (int r = 1; r <= meshRows; ++r)
        for (int k = 1; k <= meshColumns; ++k) {
            const double value = v[meshStation[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)]];
            meshValues[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] = value >= -bound ? value : nodata;
        }
    // Spline2D has to run first in every step, as Splint2D evaluates the surface from the
    // meshSecond table it is given.
    splines->Spline2D(meshValues, meshSecond);
    splines->Splint2D(meshValues, meshSecond, target);
}
