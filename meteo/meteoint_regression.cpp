// The elevation regression: the profile of three linear segments between
// two inversion heights with a horizontal trend plane, and its fit to the
// station values of a step (methods 10 and 11).
#include <algorithm>
#include <cmath>

#include "meteoint.h"

double meteointerpol::Determinant3(const double* p, const double* q, const double* r) {
    return p[1] * q[2] * r[3] + q[1] * r[2] * p[3] + r[1] * p[2] * q[3] - p[3] * q[2] * r[1] - q[3] * r[2] * p[1] -
           p[2] * r[3] * q[1];
}

double meteointerpol::RegressionValue(double x, double y, double z, int /*row*/, int /*column*/) const {
    const RegressionSet& s = regression;
    if (s.a[1] < -bound) return missing;
    double v;
    if (z > s.h2)
        v = s.a[3] + s.b[3] * z;
    else if (z < s.h1)
        v = s.a[1] + s.b[1] * z;
    else
        v = s.a[2] + s.b[2] * z;
    // The trend plane takes the place of the lower intercept.
    if (s.c0 >= -bound && x != nodata && y != nodata) v += s.c0 + s.cx * x + s.cy * y - s.a[1];
    return v;
}

namespace {

// Sums of one station group.
struct Group {
    int n = 0;
    double sz = 0, sv = 0, szz = 0, svz = 0;
    double low = 1e20, high = -1e20;

    void Add(double z, double v) {
        ++n;
        sz += z;
        sv += v;
        szz += z * z;
        svz += v * z;
        low = std::min(low, z);
        high = std::max(high, z);
    }
    double MeanZ() const { return sz / n; }
    double MeanV() const { return sv / n; }
    // Replaced by the one point of its means.
    void Collapse() {
        const double z = MeanZ(), v = MeanV();
        n = 1;
        sz = z;
        sv = v;
        szz = z * z;
        svz = v * z;
    }
    // Least-squares line; false when there is none.
    bool Line(double& a, double& b) const {
        if (n < 2) return false;
        const double d = szz - sz * sz / n;
        if (d == 0) return false;
        b = (svz - sz * sv / n) / d;
        a = (sv - sz * b) / n;
        return true;
    }
};

// A height difference this small (in m) counts as none: a line through a
// point and a value at the same height has no gradient.
constexpr double kSameHeight = 1e-6;

}  // namespace

void meteointerpol::ComputeElevationRegression(int f) {
    if (f < 0 || f >= fileCount || !files[static_cast<std::size_t>(f)]) return;
    const StationFile& file = *files[static_cast<std::size_t>(f)];
    const int n = file.StationCount();
    const double* z = file.Altitude();
    const double* v = file.Values();
    const double* xs = file.X();
    const double* ys = file.Y();
    const double hlo = lowerInversion;
    RegressionSet& s = regression;

    // 1. Groups below (and at) and above the lower inversion.
    Group L, U;
    for (int i = 1; i <= n; ++i) {
        if (!(v[i] > -bound)) continue;
        (z[i] <= hlo ? L : U).Add(z[i], v[i]);
    }
    // 2. The altitudes next to the lower inversion, over all stations.
    double zA = 1e9, zB = -1e8;
    for (int i = 1; i <= n; ++i) {
        if (z[i] > hlo) zA = std::min(zA, z[i]);
        if (z[i] < hlo) zB = std::max(zB, z[i]);
    }
    // 3. Stations next to the inversion may serve both groups.
    for (int i = 1; i <= n; ++i) {
        if (!(v[i] > -bound)) continue;
        if (z[i] == zB && (overlap > 0 || U.n == 1)) U.Add(z[i], v[i]);
        if (z[i] == zA && (overlap > 0 || L.n == 1)) L.Add(z[i], v[i]);
    }
    // 4. A group within the cluster range is one point.
    if (L.n > 1 && L.high - L.low < clusterRange) {
        L.Collapse();
        L.low = L.sz;
    }
    if (U.n > 1 && U.high - U.low < clusterRange) {
        U.Collapse();
        U.high = U.sz;
    }
    // 5. Two single points: one if close, else a line through both.
    if (L.n == 1 && U.n == 1) {
        if (U.high - L.low < clusterRange) {
            U.n = 0;
        } else {
            Group both = L;
            both.Add(U.sz, U.sv);
            L = both;
            U = both;
        }
    }

    bool twoSegments = false;
    if (L.n == 0 && U.n == 0) {
        // 6. No station: no regression this step.
        s.a[1] = s.a[2] = s.b[1] = s.b[2] = s.h1 = s.h2 = missing;
        twoSegments = true;
    } else {
        // 7. Lines of the groups, completed from each other.
        double a1 = missing, b1 = missing, a2 = missing, b2 = missing;
        const bool hasL = L.Line(a1, b1);
        const bool hasU = U.Line(a2, b2);
        (void)hasL;
        (void)hasU;
        if (L.n == 0) {
            if (U.n == 1) {
                a1 = a2 = U.MeanV();
                b1 = b2 = 0;
            } else {
                a1 = a2;
                b1 = b2;
            }
        } else if (L.n == 1) {
            const double zl = L.MeanZ(), vl = L.MeanV();
            if (U.n == 0) {
                a1 = a2 = vl;
                b1 = b2 = 0;
            } else if (std::fabs(hlo - zl) > kSameHeight) {
                b1 = (hlo * b2 + a2 - vl) / (hlo - zl);
                a1 = hlo * (b2 - b1) + a2;
            } else {
                // The point lies at the inversion: no line through it and
                // the upper line's value there; the upper line serves.
                a1 = a2;
                b1 = b2;
            }
        } else {
            if (U.n == 0) {
                a2 = a1;
                b2 = b1;
            } else if (U.n == 1) {
                const double zu = U.MeanZ(), vu = U.MeanV();
                if (std::fabs(hlo - zu) > kSameHeight) {
                    b2 = (hlo * b1 + a1 - vu) / (hlo - zu);
                    a2 = (b1 - b2) * hlo + a1;
                } else {
                    a2 = a1;
                    b2 = b1;
                }
            }
        }
        s.a[1] = a1;
        s.b[1] = b1;
        s.a[2] = a2;
        s.b[2] = b2;
        // 8. Where the lines meet.
        if (a2 <= -bound || b2 == b1)
            s.h2 = hlo;
        else
            s.h2 = (a2 - a1) / (b1 - b2);
        s.h1 = 0;
        twoSegments = s.h2 >= hlo - tolerance && s.h2 <= upperInversion + tolerance;
    }

    // 9. Arrangement of the segments.
    auto useTwoSegments = [&] {
        s.a[3] = s.a[2];
        s.b[3] = s.b[2];
        s.a[2] = s.a[1];
        s.b[2] = s.b[1];
        s.b[1] = 0;
        s.h1 = 0;
    };
    if (twoSegments) {
        useTwoSegments();
    } else {
        s.h2 = upperInversion;
        s.h1 = hlo;
        // Inversion heights that do not enclose a middle segment (the upper
        // at or below the lower) cannot join the lines in between.
        if (s.h1 <= 0 || s.h2 - s.h1 <= kSameHeight) {
            useTwoSegments();
        } else {
            s.a[3] = s.a[2];
            s.b[3] = s.b[2];
            s.b[2] = ((s.b[3] * s.h2 + s.a[3]) - s.a[1] - s.h1 * s.b[1]) / (s.h2 - s.h1);
            s.a[2] = s.h1 * (s.b[1] - s.b[2]) + s.a[1];
        }
    }
    // 10. A fixed gradient above the upper inversion.
    if (upperLapseRate > -9998) {
        s.a[3] = s.b[3] * s.h2 + s.a[3] - upperLapseRate * s.h2;
        s.b[3] = upperLapseRate;
    }

    // 11. Trend plane of the residuals.
    s.c0 = s.cx = s.cy = missing;
    if (s.a[1] < -bound) return;
    double sn = 0, sx = 0, sy = 0, sr = 0;
    for (int i = 1; i <= n; ++i) {
        if (!(v[i] > -bound)) continue;
        sn += 1;
        sx += xs[i];
        sy += ys[i];
    }
    if (sn <= 3) return;
    // Sums about the mean position: the same plane as the plain normal
    // equations, without losing the digits of large map coordinates.
    const double mx = sx / sn, my = sy / sn;
    double sxx = 0, syy = 0, sxy = 0, sxr = 0, syr = 0;
    for (int i = 1; i <= n; ++i) {
        if (!(v[i] > -bound)) continue;
        const double zi = z[i];
        const double seg = zi > s.h2 ? s.a[3] + s.b[3] * zi : (zi < s.h1 ? s.a[1] + s.b[1] * zi : s.a[2] + s.b[2] * zi);
        const double r = s.a[1] + v[i] - seg;
        const double dx = xs[i] - mx, dy = ys[i] - my;
        sr += r;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
        sxr += dx * r;
        syr += dy * r;
    }
    // Stations on one line span no plane: no trend.
    const double spread = sxx * syy;
    const double d2 = sxx * syy - sxy * sxy;
    if (!(spread > 0) || !(d2 > 1e-9 * spread)) return;
    const double p[4] = {0, sn, 0, 0};
    const double q[4] = {0, 0, sxx, sxy};
    const double t[4] = {0, 0, sxy, syy};
    const double rhs[4] = {0, sr, sxr, syr};
    const double D = Determinant3(p, q, t);
    const double cx = Determinant3(p, rhs, t) / D;
    const double cy = Determinant3(p, q, rhs) / D;
    s.cx = cx;
    s.cy = cy;
    s.c0 = sr / sn - mx * cx - my * cy;
}
