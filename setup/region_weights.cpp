#include "region_weights.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "thread_count.h"

namespace regionweights {

namespace {

// A run of equal region codes along a row; cells without a region end it.
struct Run {
    int first;
    int last;
    double value;
};

struct Cell {
    int row = 0;
    int column = 0;
};

// What the scan of one cell's disk has found so far: distances in whole
// cells (the transition distance until a region is met).
struct Search {
    double weight1 = 0, weight2 = 0, weight3 = 0;
    double region2 = 0, region3 = 0;
    Cell near2, near3;
};

// The cells a..b (a <= b) of row `row` along the scan, all of code v, seen
// from column c at row distance dr.
class Stretch {
public:
    Stretch(int row, int a, int b, int c, double dr) : row_(row), a_(a), b_(b), c_(c), dr2_(dr * dr) {}

    double Distance(int cc) const {
        const double dc = c_ - cc;
        return std::floor(std::sqrt(dc * dc + dr2_));
    }

    // The scan's "if (best >= dist) { best = dist; near = cell }" over the
    // cells from..b: the distance falls towards column c and rises behind
    // it, so the nearest cell gives the least distance, and the last cell
    // of equal distance is the one the scan keeps. False when no cell
    // comes as near as best.
    bool Nearest(int from, double& best, Cell& near) const {
        if (from > b_) return false;
        int x = std::min(std::max(c_, from), b_);
        const double least = Distance(x);
        if (least > best) return false;
        while (x < b_ && Distance(x + 1) == least) ++x;
        best = least;
        near = {row_, x};
        return true;
    }

    // The first cell of the scan nearer than limit; b + 1 when none is.
    int FirstNearer(double limit) const {
        if (a_ > c_) return Distance(a_) < limit ? a_ : b_ + 1;
        // Falling distances up to column c (or the end of the stretch).
        int high = std::min(b_, c_);
        if (!(Distance(high) < limit)) return b_ + 1;
        int low = a_;
        while (low < high) {
            const int mid = low + (high - low) / 2;
            if (Distance(mid) < limit)
                high = mid;
            else
                low = mid + 1;
        }
        return low;
    }

    int First() const { return a_; }
    int Last() const { return b_; }
    int Row() const { return row_; }

private:
    int row_, a_, b_, c_;
    double dr2_;
};

// The scan's steps for every cell of a stretch of another region's code v.
void Visit(Search& s, double v, const Stretch& stretch) {
    if (s.region2 == 0) s.region2 = v;
    if (v == s.region2) {
        if (stretch.Nearest(stretch.First(), s.weight1, s.near2)) s.weight2 = s.weight1;
        return;
    }
    if (s.region3 == 0) s.region3 = v;
    if (v == s.region3) {
        stretch.Nearest(stretch.First(), s.weight3, s.near3);
        return;
    }
    // A fourth region replaces the farther of the two others at its first
    // nearer cell; the rest of the stretch then belongs to the replaced one.
    const bool third = s.weight3 > s.weight2;
    const int at = stretch.FirstNearer(third ? s.weight3 : s.weight2);
    if (at > stretch.Last()) return;
    const Cell cell{stretch.Row(), at};
    if (third) {
        s.region3 = v;
        s.weight3 = stretch.Distance(at);
        s.near3 = cell;
        stretch.Nearest(at + 1, s.weight3, s.near3);
    } else {
        // The replacing cell sets weight2 alone; the cells behind it are of
        // region 2 now and move weight1 and weight2 together.
        s.region2 = v;
        s.weight2 = stretch.Distance(at);
        s.near2 = cell;
        if (stretch.Nearest(at + 1, s.weight1, s.near2)) s.weight2 = s.weight1;
    }
}

// The weights of the regions found around (r, c).
void Weigh(const Search& s, int r, int c, double d, int regionCount, double& weight1, double& weight2,
           double& weight3) {
    weight1 = s.weight1;
    weight2 = s.weight2;
    weight3 = s.weight3;
    const double x = weight1 / (2 * d) + 0.5;
    if (regionCount <= 1) {
        weight1 = 1;
    } else if (regionCount == 2) {
        if (x > 1) {
            weight1 = 1;
            weight2 = 0;
        } else if (x < 0.5) {
            weight1 = weight2 = 0.5;
        } else {
            weight1 = x;
            weight2 = 1 - x;
        }
    } else {
        weight1 = x > 1 ? 1.0 : std::max(x, 0.5);
        if (s.region3 == 0) {
            weight3 = 0;
            weight2 = s.region2 > 0 ? 1 - weight1 : 0;
        } else {
            const double d2 = std::hypot(r - s.near2.row, c - s.near2.column);
            const double d3 = std::hypot(r - s.near3.row, c - s.near3.column);
            auto atLeastOne = [](double v) { return v <= 0 ? 1.0 : v; };
            const double a = atLeastOne(d - std::min(d2, d3));
            const double b = atLeastOne(d + d2);
            const double e = atLeastOne(d + d3);
            const double m = std::min({a, b, e});
            const double sh = (0.9 - 0.5 * std::cos(1.5707963 * m / d)) / (2 * d);
            const double wa = std::max(0.0, 1 / a - sh);
            const double wb = std::max(0.0, 1 / b - sh);
            const double we = std::max(0.0, 1 / e - sh);
            const double sum = wa + wb + we;
            weight1 = sum > 0 ? wa / sum : 1.0;
            weight2 = sum > 0 ? wb / sum : 0.0;
            if (weight1 + weight2 > 1) weight2 = 1 - weight1;
            weight3 = 1 - weight1 - weight2;
        }
    }
}

// The weights of (r, c) into the grids.
void Store(const Grids& grids, const Search& s, int r, int c, double d, int regionCount) {
    double w1 = 0, w2 = 0, w3 = 0;
    Weigh(s, r, c, d, regionCount, w1, w2, w3);
    grids.weights1[r][c] = w1;
    if (grids.regions2) {
        grids.regions2[r][c] = s.region2;
        grids.weights2[r][c] = w2;
    }
    if (grids.regions3) {
        grids.regions3[r][c] = s.region3;
        grids.weights3[r][c] = w3;
    }
}

// A cell outside the catchment: nodata in every grid.
void Outside(const Grids& grids, double nodata, int r, int c) {
    for (Matrix m : {grids.regions, grids.weights1, grids.regions2, grids.weights2, grids.regions3, grids.weights3})
        if (m) m[r][c] = nodata;
}

std::vector<Run> RunsOf(const double* row, int ncols, double nodata) {
    std::vector<Run> runs;
    for (int c = 1; c <= ncols;) {
        const double v = row[c];
        if (v <= nodata) {
            ++c;
            continue;
        }
        const int first = c;
        while (c + 1 <= ncols && row[c + 1] == v) ++c;
        runs.push_back(Run{first, c, v});
        ++c;
    }
    return runs;
}

}  // namespace

void ComputeByScan(const Layout& g, double d, int regionCount, const Grids& grids) {
    const Matrix regions = grids.regions;
    for (int r = 1; r <= g.nrows; ++r)
        for (int c = 1; c <= g.ncols; ++c)
            if (g.zone[r][c] <= g.nodata) regions[r][c] = g.nodata;
    const double reach = std::floor(d);
    for (int r = 1; r <= g.nrows; ++r)
        for (int c = g.extents[r].first; c <= g.extents[r].last; ++c) {
            if (g.zone[r][c] <= g.nodata) {
                Outside(grids, g.nodata, r, c);
                continue;
            }
            const double own = regions[r][c];
            Search s;
            s.weight1 = s.weight2 = s.weight3 = d;
            for (int rr = static_cast<int>(std::max(1.0, r - reach)); rr <= std::min<double>(g.nrows, r + reach);
                 ++rr) {
                const double dr = r - rr;
                const double half = std::floor(std::sqrt(d * d - dr * dr));
                for (int cc = static_cast<int>(std::max(1.0, c - half)); cc <= std::min<double>(g.ncols, c + half);
                     ++cc) {
                    const double v = regions[rr][cc];
                    if (v == own || v <= g.nodata) continue;
                    const double dc = c - cc;
                    const double dist = std::floor(std::sqrt(dc * dc + dr * dr));
                    if (s.region2 == 0) s.region2 = v;
                    if (v == s.region2) {
                        if (s.weight1 >= dist) {
                            s.weight1 = s.weight2 = dist;
                            s.near2 = {rr, cc};
                        }
                        continue;
                    }
                    if (s.region3 == 0) s.region3 = v;
                    if (v == s.region3) {
                        if (s.weight3 >= dist) {
                            s.weight3 = dist;
                            s.near3 = {rr, cc};
                        }
                        continue;
                    }
                    if (s.weight3 > s.weight2) {
                        if (s.weight3 > dist) {
                            s.region3 = v;
                            s.weight3 = dist;
                            s.near3 = {rr, cc};
                        }
                    } else if (s.weight2 > dist) {
                        s.region2 = v;
                        s.weight2 = dist;
                        s.near2 = {rr, cc};
                    }
                }
            }
            Store(grids, s, r, c, d, regionCount);
        }
}

void Compute(const Layout& g, double d, int regionCount, const Grids& grids) {
    const Matrix regions = grids.regions;
    const int threads = ThreadsFor(static_cast<double>(g.nrows) * g.ncols, 2048);
    // One block of rows per thread where every row costs alike (and new
    // grids are first touched): the threads fault pages of their own page
    // tables.
#pragma omp parallel for schedule(static) num_threads(threads)
    for (int r = 1; r <= g.nrows; ++r)
        for (int c = 1; c <= g.ncols; ++c)
            if (g.zone[r][c] <= g.nodata) regions[r][c] = g.nodata;

    if (regionCount <= 1) {
        // One region has no border: every weight is 1.
#pragma omp parallel for schedule(static) num_threads(threads)
        for (int r = 1; r <= g.nrows; ++r)
            for (int c = g.extents[r].first; c <= g.extents[r].last; ++c) {
                if (g.zone[r][c] <= g.nodata)
                    Outside(grids, g.nodata, r, c);
                else
                    grids.weights1[r][c] = 1;
            }
        return;
    }

    std::vector<std::vector<Run>> runs(static_cast<std::size_t>(g.nrows) + 1);
#pragma omp parallel for schedule(runtime) num_threads(threads)
    for (int r = 1; r <= g.nrows; ++r) runs[static_cast<std::size_t>(r)] = RunsOf(regions[r], g.ncols, g.nodata);

    // The disk: rows up to `reach` away, and in a row dr away the columns
    // up to half[|dr|] away, as the scan of the disk bounds them.
    const double reach = std::floor(d);
    const int rowsAway = static_cast<int>(std::min<double>(reach, g.nrows - 1));
    std::vector<double> half(static_cast<std::size_t>(rowsAway) + 1);
    for (int k = 0; k <= rowsAway; ++k) {
        const double dr = k;
        half[static_cast<std::size_t>(k)] = std::floor(std::sqrt(d * d - dr * dr));
    }

#pragma omp parallel num_threads(threads)
    {
        // Per row of the disk the first run that may still reach the window,
        // which only moves right as the cell does.
        std::vector<std::size_t> cursor(2 * static_cast<std::size_t>(rowsAway) + 1);
#pragma omp for schedule(runtime)
        for (int r = 1; r <= g.nrows; ++r) {
            std::fill(cursor.begin(), cursor.end(), 0);
            const int firstSearchRow = static_cast<int>(std::max(1.0, r - reach));
            const int lastSearchRow = static_cast<int>(std::min<double>(g.nrows, r + reach));
            for (int c = g.extents[r].first; c <= g.extents[r].last; ++c) {
                if (g.zone[r][c] <= g.nodata) {
                    Outside(grids, g.nodata, r, c);
                    continue;
                }
                const double own = regions[r][c];
                Search s;
                s.weight1 = s.weight2 = s.weight3 = d;
                for (int rr = firstSearchRow; rr <= lastSearchRow; ++rr) {
                    const double dr = r - rr;
                    const double h = half[static_cast<std::size_t>(std::abs(r - rr))];
                    const int lo = static_cast<int>(std::max(1.0, c - h));
                    const int hi = static_cast<int>(std::min<double>(g.ncols, c + h));
                    const std::vector<Run>& row = runs[static_cast<std::size_t>(rr)];
                    std::size_t& j = cursor[static_cast<std::size_t>(rr - r + rowsAway)];
                    while (j < row.size() && row[j].last < lo) ++j;
                    for (std::size_t k = j; k < row.size() && row[k].first <= hi; ++k) {
                        if (row[k].value == own) continue;
                        Visit(s, row[k].value,
                              Stretch(rr, std::max(row[k].first, lo), std::min(row[k].last, hi), c, dr));
                    }
                }
                Store(grids, s, r, c, d, regionCount);
            }
        }
    }
}

}  // namespace regionweights
