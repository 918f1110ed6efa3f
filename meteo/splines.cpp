/*
 * Interpolates node values of a mesh onto target cells in two passes, along the mesh columns and
 * then along the rows of a regular grid laid over the mesh. The constructor fixes that grid and
 * the window of it that target cells fall in, so one object can serve several sets of node values.
 * Spline2D must run first for a set, because Splint2D needs its second derivatives. Splint2D works
 * in member arrays, so calls on one object must not overlap. The mesh matrices are kept by
 * reference and must outlive the object.
 */
#include "splines.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "model_error.h"
#include "thread_count.h"

namespace {
constexpr int kCodeEqualAbscissae = 82;
constexpr double kHalfPi = 1.570796326795;
}  // namespace

TSplines::TSplines(const Nodes& meshX, const Nodes& meshY, Matrix cellX, Matrix cellY, int m, int k, int firstRow,
                   int lastRow, int ncols, double nodata, double theta, Matrix zones, double x0, double y0, double h,
                   double v, double mark, double xll, double yll, double cellsize)
    : meshX_(meshX),
      meshY_(meshY),
      cellX_(cellX),
      cellY_(cellY),
      zones_(zones),
      m_(m),
      k_(k),
      firstRow_(firstRow),
      lastRow_(lastRow),
      ncols_(ncols),
      nodata_(nodata),
      theta_(theta),
      h_(h),
      v_(v),
      mark_(mark),
      cellsize_(cellsize) {
    double xMin = x0, xMax = x0, yMin = y0, yMax = y0;
    for (int r = 1; r <= m_; ++r) {
        xMin = std::min(xMin, meshX_[r][1]);
        xMax = std::max(xMax, meshX_[r][k_]);
    }
    for (int c = 1; c <= k_; ++c) {
        yMin = std::min(yMin, meshY_[m_][c]);
        yMax = std::max(yMax, meshY_[1][c]);
    }
    xMin_ = xMin;
    yMin_ = yMin;
    // The 0.49999 rounds to the nearest step and the 1 counts both ends: an extent of 1000 with
    // cells of 100 gives 10 steps and 11 rows.
    rows_ = static_cast<int>((yMax - yMin) / cellsize_ + 0.49999) + 1;
    columns_ = static_cast<int>((xMax - xMin) / cellsize_ + 0.49999) + 1;
    // Both calls read xMin_, yMin_, rows_ and columns_, so they must come after the extent is set.
    ComputeWindow();
    MarkWindowCells();
    const double dx = x0 - xll, dy = y0 - yll;
    const double r = std::sqrt(dx * dx + dy * dy);
    const double phi = dx == 0 ? (dy > 0 ? kHalfPi : -kHalfPi) : std::atan2(dy, dx);
    x0r_ = xll + r * std::cos(phi - theta_);
    y0r_ = yll + r * std::sin(phi - theta_);
    const std::size_t R = static_cast<std::size_t>(rows_) + 2, K = static_cast<std::size_t>(k_) + 2;
    a_.assign(R, std::vector<double>(K, nodata_));
    xr_.assign(R, std::vector<double>(K, nodata_));
    const std::size_t M = static_cast<std::size_t>(m_) + 2;
    cx_.assign(M, 0.0);
    cy_.assign(M, 0.0);
    c2_.assign(M, 0.0);
}

bool TSplines::Active(int r, int c) const {
    if (zones_) return zones_[r][c] > nodata_ + 0.01;
    return cellX_[r][c] > nodata_ + 0.01 && cellY_[r][c] > nodata_ + 0.01;
}

// Grid rows count from the top, so the rounded step of y is taken from rows_, while x is cut down
// to its step. With 11 rows, cells of 100 and both minima 0, the point (250, 260) gives row 11 - 3
// = 8 and column 2 + 1 = 3. The result may lie outside the grid, so callers test it.
void TSplines::CellOf(int r, int c, int& i, int& j) const {
    i = rows_ - static_cast<int>((cellY_[r][c] - yMin_) / cellsize_ + 0.4999);
    j = static_cast<int>((cellX_[r][c] - xMin_) / cellsize_) + 1;
}

// Starts from an inverted, empty window and widens it by the cells found. If none falls in the
// grid, rHi_ stays below rLo_, Splint2D evaluates no row and the target gets nodata_.
void TSplines::ComputeWindow() {
    rLo_ = rows_ + 1;
    rHi_ = 0;
    cLo_ = columns_ + 1;
    cHi_ = 0;
    for (int r = firstRow_; r <= lastRow_; ++r)
        for (int c = 1; c <= ncols_; ++c) {
            if (!(cellX_[r][c] > nodata_ + 0.01 && cellY_[r][c] > nodata_ + 0.01)) continue;
            if (zones_ && !(zones_[r][c] > nodata_ + 0.01)) continue;
            int i, j;
            CellOf(r, c, i, j);
            if (i < 1 || i > rows_ || j < 1 || j > columns_) continue;
            rLo_ = std::min(rLo_, i);
            rHi_ = std::max(rHi_, i);
            cLo_ = std::min(cLo_, j);
            cHi_ = std::max(cHi_, j);
        }
    if (rHi_ < rLo_) return;  // no cell in the spline grid
    if (rLo_ >= 2) --rLo_;
    if (rHi_ < rows_) ++rHi_;
    if (cLo_ >= 2) --cLo_;
    if (cHi_ < columns_) ++cHi_;
}

void TSplines::MarkWindowCells() {
    flags_.assign(static_cast<std::size_t>(rows_) + 1, std::vector<char>(static_cast<std::size_t>(columns_) + 1, 0));
    window_.assign(static_cast<std::size_t>(rows_) + 1,
                   std::vector<double>(static_cast<std::size_t>(columns_) + 1, nodata_));
    for (int r = firstRow_; r <= lastRow_; ++r)
        for (int c = 1; c <= ncols_; ++c) {
            if (!(cellX_[r][c] > nodata_ + 0.01 && cellY_[r][c] > nodata_ + 0.01)) continue;
            if (zones_ && !(zones_[r][c] > nodata_ + 0.01)) continue;
            int i, j;
            CellOf(r, c, i, j);
            if (i < 1 || i > rows_ || j < 1 || j > columns_) continue;
            flags_[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = 1;
        }
}

// Solves the tridiagonal system by a forward sweep into e and u and a backward sweep into y2.
// Zeros at both ends make the spline natural, and two nodes give a straight line. For x = 0, 1, 2
// and y = 0, 1, 0 the middle step has sig 0.5 and p 2, so u is -3 and the middle second derivative
// is -3. Descending x gives the same result, which Spline2D relies on.
void TSplines::Spline(const double* x, const double* y, int lo, int hi, double* y2) {
    if (hi <= lo) {
        if (hi == lo) y2[lo] = 0;
        return;
    }
    std::vector<double> e(static_cast<std::size_t>(hi) + 1, 0.0), u(static_cast<std::size_t>(hi) + 1, 0.0);
    for (int i = lo + 1; i < hi; ++i) {
        const std::size_t s = static_cast<std::size_t>(i);
        const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const double p = sig * e[s - 1] + 2;
        e[s] = (sig - 1) / p;
        u[s] = (6 * ((y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1])) /
                    (x[i + 1] - x[i - 1]) -
                sig * u[s - 1]) /
               p;
    }
    y2[hi] = 0;
    y2[lo] = 0;
    for (int i = hi - 1; i > lo; --i)
        y2[i] = e[static_cast<std::size_t>(i)] * y2[i + 1] + u[static_cast<std::size_t>(i)];
}

// Moves klo from its last place to the last abscissa not above t, so xa must ascend and the caller
// must start klo within 0..n. From the last node on, khi is n + 1, so the arrays need that extra
// entry.
void TSplines::Splint(const double* xa, const double* ya, int& klo, int& khi, const double* y2a, int n, double& result,
                      double t, double mark, double fallback) {
    while (klo > 0 && xa[klo] > t) --klo;
    while (klo < n && xa[klo + 1] <= t) ++klo;
    khi = klo + 1;
    while (khi <= n && t > xa[khi]) ++khi;
    const double valid = mark + 0.01;
    // klo is 0 when t lies below the first node. A gap between runs of valid nodes is caught by
    // its marked entries, so nothing is interpolated across it.
    if (klo < 1 || klo > n || khi < 2 || khi > n + 1 || ya[klo] < valid || ya[khi] < valid || y2a[klo] < valid ||
        y2a[khi] < valid) {
        result = fallback;
        return;
    }
    const double h = xa[khi] - xa[klo];
    if (h == 0) {
        std::cout << "The two input coordinates " << xa[klo] << " (index " << klo << ") \n"
                  << "and " << xa[khi] << " (index " << khi << ") for the 1-D-Splineevaluation are the same!"
                  << std::endl;
        throw ModelError(kCodeEqualAbscissae);
    }
    const double a = (xa[khi] - t) / h, b = (t - xa[klo]) / h;
    result = a * ya[klo] + b * ya[khi] + ((a * a * a - a) * y2a[klo] + (b * b * b - b) * y2a[khi]) * h * h / 6;
}

// Cuts a column at its missing nodes and splines the runs between them apart, so a gap does not
// bend the curve on either side. A run of one node gets the second derivative 0.
void TSplines::Spline2D(const Nodes& values, Nodes& y2) const {
    const double valid = mark_ + 0.01;
    std::vector<double> x(static_cast<std::size_t>(m_) + 2), y(static_cast<std::size_t>(m_) + 2),
        d(static_cast<std::size_t>(m_) + 2);
    for (int c = 1; c <= k_; ++c) {
        for (int r = 1; r <= m_; ++r) {
            x[static_cast<std::size_t>(r)] = meshY_[r][c];
            y[static_cast<std::size_t>(r)] = values[r][c];
        }
        int r = 1;
        while (r <= m_) {
            if (!(values[r][c] >= valid)) {
                y2[r][c] = nodata_;
                ++r;
                continue;
            }
            const int lo = r;
            while (r + 1 <= m_ && values[r + 1][c] >= valid) ++r;
            Spline(x.data(), y.data(), lo, r, d.data());
            for (int q = lo; q <= r; ++q) y2[q][c] = d[static_cast<std::size_t>(q)];
            ++r;
        }
    }
}

void TSplines::Splint2D(const Nodes& values, const Nodes& y2, Matrix target) {
    const double valid = mark_ + 0.01;
    for (int c = 1; c <= k_; ++c) {
        for (int p = 1; p <= m_; ++p) {
            // Reverses the column, because mesh rows run from the top while Splint needs ascending
            // abscissae; second derivatives do not change with the direction.
            const int r = m_ - p + 1;
            const double y = meshY_[r][c];
            // A node without a coordinate gets one from the regular spacing, the third from the
            // bottom y0r_ + 2 * v_, because the mark itself would break the ascending order.
            cx_[static_cast<std::size_t>(p)] = y <= mark_ ? y0r_ + (p - 1) * v_ : y;
            cy_[static_cast<std::size_t>(p)] = values[r][c];
            c2_[static_cast<std::size_t>(p)] = y2[r][c];
        }
        cx_[static_cast<std::size_t>(m_) + 1] = cy_[static_cast<std::size_t>(m_) + 1] =
            c2_[static_cast<std::size_t>(m_) + 1] = nodata_;
        int klo = 1, khi = 1;
        int q = 2;
        for (int i = 1; i <= rows_; ++i) {
            const double yi = yMin_ + (rows_ - i) * cellsize_;
            // q is the lower end of the mesh segment used for yi. It starts at 2, so the mesh
            // needs two rows, and moves down by at most one row per grid row.
            if (yi < meshY_[q][c] && q < m_) ++q;
            const double x1 = meshX_[q - 1][c], y1 = meshY_[q - 1][c], x2 = meshX_[q][c], y2v = meshY_[q][c];
            const std::size_t si = static_cast<std::size_t>(i), sc = static_cast<std::size_t>(c);
            // Finds where a slanting mesh column crosses the grid row: between (100, 400) and
            // (120, 300) the height 350 gives 100 + (-50) * 20 / (-100) = 110. These become the
            // abscissae of the row pass.
            xr_[si][sc] = y2v != y1 ? x1 + (yi - y1) * (x2 - x1) / (y2v - y1) : x1;
            Splint(cx_.data(), cy_.data(), klo, khi, c2_.data(), m_, a_[si][sc], yi, mark_, nodata_);
        }
    }
    // Window rows are independent: each thread splines its rows in its own
    // row arrays, so the values do not depend on the number of threads.
#pragma omp parallel num_threads(MostThreads())
    {
        const std::size_t K = static_cast<std::size_t>(k_) + 2;
        std::vector<double> rx(K), ry(K), r2(K);
#pragma omp for schedule(static)
        for (int i = rLo_; i <= rHi_; ++i) {
            const std::size_t si = static_cast<std::size_t>(i);
            for (int c = 1; c <= k_; ++c) {
                rx[static_cast<std::size_t>(c)] = xr_[si][static_cast<std::size_t>(c)];
                ry[static_cast<std::size_t>(c)] = a_[si][static_cast<std::size_t>(c)];
            }
            int c = 1;
            while (c <= k_) {
                if (!(ry[static_cast<std::size_t>(c)] >= valid)) {
                    r2[static_cast<std::size_t>(c)] = nodata_;
                    ++c;
                    continue;
                }
                const int lo = c;
                while (c + 1 <= k_ && ry[static_cast<std::size_t>(c) + 1] >= valid) ++c;
                Spline(rx.data(), ry.data(), lo, c, r2.data());
                ++c;
            }
            const std::size_t end = static_cast<std::size_t>(k_) + 1;
            rx[end] = ry[end] = r2[end] = nodata_;
            int klo = 1, khi = 1;
            for (int j = cLo_; j <= cHi_; ++j) {
                if (!flags_[si][static_cast<std::size_t>(j)]) continue;
                const double xj = xMin_ + (j - 1) * cellsize_;
                // The marks swap places here: nodata_ identifies gaps in r2 and the end entry,
                // while a flagged cell without a value gets mark_, which CopyWindowToGrid passes
                // on to the target.
                Splint(rx.data(), ry.data(), klo, khi, r2.data(), k_, window_[si][static_cast<std::size_t>(j)], xj,
                       nodata_, mark_);
            }
        }
    }
    CopyWindowToGrid(target);
}

// Several target cells can share one window value. Threads write separate target rows, so they
// need no lock.
void TSplines::CopyWindowToGrid(Matrix target) const {
#pragma omp parallel for schedule(static) num_threads(MostThreads())
    for (int r = firstRow_; r <= lastRow_; ++r)
        for (int c = 1; c <= ncols_; ++c) {
            double v = nodata_;
            if (Active(r, c)) {
                int i, j;
                CellOf(r, c, i, j);
                if (i >= rLo_ && i <= rHi_ && j >= cLo_ && j <= cHi_)
                    v = window_[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
            }
            target[r][c] = v;
        }
}
