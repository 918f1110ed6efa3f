// The station mesh of the mesh methods: its direction, the spacing of its
// stations, the four look-up stations around every cell and the bilinear
// value between them.
#include <cmath>

#include "diaglog.h"
#include "grid_catalogue.h"
#include "meteoint.h"

namespace {
constexpr double kPi = 3.14159265359;
constexpr double kHalfPi = 1.570796326795;
constexpr double kTolerance = 0.25;  // of a station spacing, for the box searches
}  // namespace

// Links stations of the first file to a near neighbour, sorts the directions of these links into
// 18 classes of 10 degrees and averages those in the fullest class. The result goes into the
// anisotropy slope and ratio, so it has to run before InitAnisotropy uses them.
void meteointerpol::AnalyseStationMesh() {
    const StationFile& file = *files[0];
    const int n = file.StationCount();
    const double* xs = file.X();
    const double* ys = file.Y();
    // Each station's nearest neighbour, so that pairs of mutual neighbours
    // are counted once.
    std::vector<int> neighbour(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 1; i <= n; ++i) {
        int accepted = 0, last = 0;
        double dAccepted = 0, dLast = 0;
        for (int j = 1; j <= n; ++j) {
            if (j == i) continue;
            const double d = (xs[j] - xs[i]) * (xs[j] - xs[i]) + (ys[j] - ys[i]) * (ys[j] - ys[i]);
            if (accepted != 0 && !(d < dAccepted)) continue;
            last = j;
            dLast = d;
            // If j has already chosen i, the pair is known and j is not accepted; it is only
            // remembered in last. Stations after i still hold 0 here, so only earlier ones can be
            // passed over.
            if (neighbour[static_cast<std::size_t>(j)] != i) {
                accepted = j;
                dAccepted = d;
            }
        }
        // A passed-over partner is taken after all if it is clearly nearer than the accepted
        // station. The distances are squared: with 100 for the partner and 400 for the accepted
        // one, 101 < 400 holds and the partner wins.
        if (accepted != 0 && dLast * 1.01 < dAccepted) accepted = last;
        neighbour[static_cast<std::size_t>(i)] = accepted;
    }
    std::vector<double> direction(static_cast<std::size_t>(n) + 1, 0.0);
    int histogram[18] = {};
    for (int i = 1; i <= n; ++i) {
        const int j = neighbour[static_cast<std::size_t>(i)];
        if (j == 0) continue;
        double a = std::atan2(ys[j] - ys[i], xs[j] - xs[i]);
        // A link and its reverse have the same direction, so angles are folded into -90 to +90
        // degrees: 170 becomes -10.
        if (a > kHalfPi) a -= kPi;
        if (a < -kHalfPi) a += kPi;
        a = a * 180 / kPi;
        direction[static_cast<std::size_t>(i)] = a;
        // The 365 is a full turn plus half a class, which centres class k on 10 * k degrees. An
        // angle of -3 gives 362, then 2 and class 0; -20 gives 345, then 34 and, modulo 18, class
        // 16, the one around 160 degrees.
        const int k = static_cast<int>(std::floor(std::fmod(a + 365, 360.0) / 10)) % 18;
        ++histogram[k];
    }
    int k = 0;
    for (int c = 1; c < 18; ++c)
        if (histogram[c] > histogram[k]) k = c;
    double sum = 0;
    int count = 0;
    for (int i = 1; i <= n; ++i) {
        if (neighbour[static_cast<std::size_t>(i)] == 0) continue;
        double a = std::fmod(direction[static_cast<std::size_t>(i)], 180.0);
        if (a < 0) a += 180;
        // Class 0 lies on both sides of the fold. Without this step 178 degrees would fall outside
        // the class instead of counting as -2.
        if (k == 0 && a > 5) a -= 180;
        if (a < 10.0 * k - 5 || a > 10.0 * k + 5) continue;
        sum += a;
        ++count;
    }
    double mesh = count > 0 ? sum / count : 0;
    // The two axes of a mesh are at right angles, so a direction of 80 is expressed by the other
    // axis as -10.
    if (mesh > 45) mesh -= 90;
    if (count > 0 && std::fabs(mesh) > 0.001) {
        anisotropySlope = mesh;
        // Any ratio below 1 makes InitAnisotropy rotate the stations; this one is so close to 1
        // that it hardly stretches distances.
        anisotropyRatio = 0.995;
    } else {
        anisotropySlope = 0;
        anisotropyRatio = 1;
    }
}

// Averages, over the stations of the first file, the distance to the nearest station on the right
// and to the nearest one above. It reads stationX and stationY, so InitAnisotropy has to come
// first.
void meteointerpol::ComputeStationSpacing(int /*f*/) {
    *log << "calculating average horizontal and vertical distance to the next station...[end-entry]";
    const int n = files[0]->StationCount();
    const std::vector<double>& xs = stationX[0];
    const std::vector<double>& ys = stationY[0];
    double sumH = 0, sumV = 0;
    int countH = 0, countV = 0;
    for (int i = 1; i <= n; ++i) {
        double right = -9999, up = -9999;
        for (int j = 1; j <= n; ++j) {
            if (j == i) continue;
            const double dx = xs[static_cast<std::size_t>(j)] - xs[static_cast<std::size_t>(i)];
            const double dy = ys[static_cast<std::size_t>(j)] - ys[static_cast<std::size_t>(i)];
            const double d = std::sqrt(dx * dx + dy * dy);
            // Right and above are sectors of 45 degrees to either side of the axis. A station 1000
            // m across and 50 m up counts as right, with a distance of about 1001 m; an exact
            // diagonal to the upper right also goes to the right. Left and below are not searched,
            // as those links are seen from the other station.
            if (std::fabs(dy) <= std::fabs(dx) && dx > 0 && (right < 0 || d < right)) right = d;
            if (std::fabs(dy) > std::fabs(dx) && dy > 0 && (up < 0 || d < up)) up = d;
        }
        if (right >= 0) {
            sumH += right;
            ++countH;
        }
        if (up >= 0) {
            sumV += up;
            ++countV;
        }
    }
    // If no station has such a neighbour the spacing is -9999. The limits of the boxes in
    // ChooseLookUpStations then change places, no station fits between them and Bilinear goes to
    // its fallback.
    meshSpacingH = countH > 0 ? sumH / countH : -9999;
    meshSpacingV = countV > 0 ? sumV / countV : -9999;
    *log << "avg. horizontal distance: " << meshSpacingH << " m[end-entry]";
    *log << "avg. vertical   distance: " << meshSpacingV << " m[end-entry]";
}

// The four limits are offsets from (x, y) and are themselves excluded. The first match in station
// order is returned, not the nearest; 0 means none, which is free because stations count from 1.
int meteointerpol::FindStationInBox(double x, double y, double dxLo, double dxHi, double dyLo, double dyHi) const {
    const int n = files[0]->StationCount();
    const std::vector<double>& xs = stationX[0];
    const std::vector<double>& ys = stationY[0];
    for (int i = 1; i <= n; ++i) {
        const double X = xs[static_cast<std::size_t>(i)], Y = ys[static_cast<std::size_t>(i)];
        if (x + dxLo < X && X < x + dxHi && y + dyLo < Y && Y < y + dyHi) return i;
    }
    return 0;
}

// Finds the nearest station of each cell, decides from its position which corner of the mesh box
// it is, and steps one spacing at a time to the other three. It needs the spacings of
// ComputeStationSpacing and the cell positions in methodX and methodY.
void meteointerpol::ChooseLookUpStations(int fileTotal) {
    if (!regionLooked) {
        regionLooked = true;
        const int index = GetGridIndex(grids::kRegions, false);
        processRegions = index > 0 ? (*pool)[index].matrix : nullptr;
    }
    // Columns count from 1, so a row takes ncols + 1 places.
    lookUpStride = ncols + 1;
    // Each file has four tables, in the order ne, nw, sw, se. Table 0 stays empty, so the first
    // file uses 1 to 4.
    lookUp.assign(static_cast<std::size_t>(4 * fileTotal) + 1, {});
    for (std::size_t t = 1; t < lookUp.size(); ++t)
        lookUp[t].assign(static_cast<std::size_t>(lastRow - firstRow + 1) * static_cast<std::size_t>(lookUpStride), 0);
    *log << "choosing look-up-stations...";
    const double t = kTolerance, H = meshSpacingH, V = meshSpacingV;
    for (int f = 0; f < fileTotal; ++f) {
        const std::size_t fi = static_cast<std::size_t>(f);
        const int n = files[fi]->StationCount();
        const std::vector<double>& xs = stationX[fi];
        const std::vector<double>& ys = stationY[fi];
        auto X = [&](int i) { return xs[static_cast<std::size_t>(i)]; };
        auto Y = [&](int i) { return ys[static_cast<std::size_t>(i)]; };
        // With H = 1000 and a tolerance of 0.25 a left neighbour may lie 750 to 1250 m away in x.
        // A station number of 0 is passed on as 0, so a gap met on the way also leaves the corners
        // behind it empty.
        auto left = [&](int s) {
            return s ? FindStationInBox(X(s), Y(s), -(1 + t) * H, -(1 - t) * H, -t * V, t * V) : 0;
        };
        auto right = [&](int s) {
            return s ? FindStationInBox(X(s), Y(s), (1 - t) * H, (1 + t) * H, -t * V, t * V) : 0;
        };
        auto above = [&](int s) {
            return s ? FindStationInBox(X(s), Y(s), -t * H, t * H, (1 - t) * V, (1 + t) * V) : 0;
        };
        auto below = [&](int s) {
            return s ? FindStationInBox(X(s), Y(s), -t * H, t * H, -(1 + t) * V, -(1 - t) * V) : 0;
        };
        for (int r = firstRow; r <= lastRow; ++r) {
            for (int c = rowExtents[r].first; c <= rowExtents[r].last && n >= 1; ++c) {
                // Cells skipped here keep 0 in their tables, which Bilinear reads as no station.
                if (zoneGrid[r][c] == nodata || (processRegions && processRegions[r][c] != processNumber)) continue;
                const double x = methodX[r][c], y = methodY[r][c];
                int s = 1;
                double best = (X(1) - x) * (X(1) - x) + (Y(1) - y) * (Y(1) - y);
                for (int i = 2; i <= n; ++i) {
                    const double d = (X(i) - x) * (X(i) - x) + (Y(i) - y) * (Y(i) - y);
                    if (d < best) {
                        best = d;
                        s = i;
                    }
                }
                const double dx = X(s) - x, dy = Y(s) - y;
                int ne = 0, nw = 0, sw = 0, se = 0;
                // A station exactly above or below the cell (dx = 0) counts as west and one at the
                // same height (dy = 0) as south, so the four branches cover every position.
                if (dx > 0 && dy > 0) {
                    ne = s;
                    nw = left(ne);
                    sw = below(nw);
                    se = below(ne);
                } else if (dx > 0) {
                    se = s;
                    sw = left(se);
                    nw = above(sw);
                    ne = above(se);
                } else if (dy <= 0) {
                    sw = s;
                    nw = above(sw);
                    ne = right(nw);
                    se = right(sw);
                } else {
                    nw = s;
                    sw = below(nw);
                    se = right(sw);
                    ne = right(nw);
                }
                const std::size_t at = LookUpAt(r, c);
                lookUp[4 * fi + 1][at] = ne;
                lookUp[4 * fi + 2][at] = nw;
                lookUp[4 * fi + 3][at] = sw;
                lookUp[4 * fi + 4][at] = se;
            }
            *log << ".";
        }
        *log << "[end-entry]";
    }
}

// The position has to be in the frame of stationX and stationY. The scratch array receives weights
// only when the fallback runs; a bilinear result leaves it as it was.
double meteointerpol::Bilinear(int f, double x, double y, int r, int c, double* scratch) const {
    auto fallback = [&] {
        if (scratch) return IdwValueAnisotropic(f, scratch, x, y);
        return idw::Value<false>(f == 0 ? packed : packedSecond, idwSettings, x, y, nullptr);
    };
    // Fewer than five tables means that ChooseLookUpStations has not been run. The cell limits are
    // tested before LookUpAt is used as an index.
    if (lookUp.size() < 5 || r < firstRow || r > lastRow || c < 1 || c > ncols) return fallback();
    const std::size_t at = LookUpAt(r, c);
    const double* v = files[static_cast<std::size_t>(f)]->Values();
    int k[5];
    for (int i = 1; i <= 4; ++i) {
        k[i] = lookUp[static_cast<std::size_t>(i)][at];
        // A station without a valid value in this step is treated like an absent one.
        if (k[i] != 0 && v[k[i]] < -bound) k[i] = 0;
    }
    // Four equal numbers are either one station, whose value is used directly, or four zeros,
    // which lead to the fallback.
    if (k[1] == k[2] && k[2] == k[3] && k[3] == k[4]) return k[1] != 0 ? v[k[1]] : fallback();
    if (k[1] == 0 || k[2] == 0 || k[3] == 0 || k[4] == 0) return fallback();
    const std::vector<double>& xs = stationX[static_cast<std::size_t>(f)];
    const std::vector<double>& ys = stationY[static_cast<std::size_t>(f)];
    auto X = [&](int i) { return xs[static_cast<std::size_t>(i)]; };
    auto Y = [&](int i) { return ys[static_cast<std::size_t>(i)]; };
    const int ne = k[1], nw = k[2], sw = k[3], se = k[4];
    // Either equality would make a divisor below zero.
    if (X(ne) == X(nw) || Y(sw) == Y(nw)) return fallback();
    // Both fractions start at nw: tx grows towards ne and ty towards sw. With tx = 0.25 and ty =
    // 0.5 the weights are 0.375 for nw and sw and 0.125 for ne and se, which add up to 1.
    const double tx = (x - X(nw)) / (X(ne) - X(nw));
    const double ty = (y - Y(nw)) / (Y(sw) - Y(nw));
    return (1 - tx) * (1 - ty) * v[nw] + tx * (1 - ty) * v[ne] + (1 - tx) * ty * v[sw] + tx * ty * v[se];
}

double meteointerpol::BilinearValue(double x, double y, int f, int row, int column, double* scratch) const {
    return Bilinear(f, x, y, row, column, scratch);
}
