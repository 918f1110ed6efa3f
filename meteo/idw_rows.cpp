// The IDW values of a row of cells. The loop is built for AVX-512, for AVX2
// and for the plain instruction set, each comparing and blending in vectors
// of its own width, and the best one is chosen when the program starts; all
// compute every lane alike and without fused multiply-adds, so they give the
// same values.
//
// A row leaves out of the loop what cannot change its values: the factor of
// the x differences when it is 1, the maximum distance when the box around
// the row and the stations lies within it, and the test for a station at the
// point: for the weights 1 and 2 that weight would be infinite, and a cell
// whose sum of weights is not finite is done again with every test; for any
// other weight only where no station lies at a cell of the row. So every
// value is the one the full loop gives.
//
// The cells of a row go through the loop eight (or four, see CellVector) at
// a time, one cell in each lane of a vector, station after station: with a
// few stations the work per cell (adding the lanes of the sums, the division
// of the mean) would otherwise outweigh the work per station. Each cell's
// sums take the same terms in the same order as the loop of one point
// (station i into partial sum i % kLanes, the partial sums added as a tree),
// so its value is the same.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "idw_kernel.h"

namespace idw {

namespace {

// True when no station with a value lies farther than the maximum distance
// from any cell of the row's box: the differences of the corners of the two
// boxes bound every difference the loop computes (rounding keeps the order
// of values), so their squares bound every squared distance.
bool AllWithinReach(const Stations& s, const Settings& set, const Box& box) {
    if (s.valid == 0) return false;
    const double dx = std::max(s.maxX - box.minX, box.maxX - s.minX) * std::fabs(set.ratio);
    const double dy = std::max(s.maxY - box.minY, box.maxY - s.minY);
    const double bound = dx * dx + dy * dy;
    // A NaN bound fails the comparison.
    return bound <= set.maxDistance2;
}

// The cells that go through the loop side by side, one in each lane: eight,
// or as many as one AVX2 register holds for the short loops of the weights 1
// and 2 (its code for eight keeps their sums in memory); the long chain of
// the power gains from eight at a time on every target.
template <Mode M, int kWidth>
using CellVector = std::conditional_t<kWidth == kWidthAvx2 && M != Mode::Power, Half, Vec>;

// The values of the cells at x[0..], y[0..] into out[0..], one cell in each
// lane of a CellVector; comparisons and blends as wide as the target's.
template <Mode M, bool kRatio, bool kLimit, bool kAtPoint, int kWidth, bool kClamp>
KORVA_IDW_INLINE void Cells(const Stations& s, const Settings& set, const double* x, const double* y, double* out) {
    using C = CellVector<M, kWidth>;
    constexpr int kCells = Lanes<C>::kCount;
    static_assert(kLanes == 8, "eight partial sums");
    const C px = Load<C>(x), py = Load<C>(y);
    const double q = -set.halfPower;
    const double* xs = s.x.data();
    const double* ys = s.y.data();
    const double* vs = s.value.data();
    const double* ms = s.mask.data();
    // Partial sum `lane` of every cell: the stations lane, lane + kLanes, ...
    C partW[kLanes], partWV[kLanes];
    for (int lane = 0; lane < kLanes; ++lane) {
        C sumW = Splat<C>(0.0);
        C sumWV = Splat<C>(0.0);
        for (int i = lane; i < s.padded; i += kLanes) {
            C dx = Splat<C>(xs[i]) - px;
            if constexpr (kRatio) dx *= Splat<C>(set.ratio);
            const C dy = Splat<C>(ys[i]) - py;
            C d2 = dx * dx + dy * dy;
            if constexpr (kAtPoint)
                d2 = Select<kWidth>(Compare<kWidth>(d2, Splat<C>(0.0), IsEqual()), Splat<C>(1.0), d2);
            C w;
            if constexpr (M == Mode::InverseSquare)
                w = Splat<C>(1.0) / d2;
            else if constexpr (M == Mode::Inverse)
                w = Splat<C>(1.0) / Sqrt(d2);
            else
                w = PowerOfSquare<kWidth, kClamp>(d2, q);
            if constexpr (kLimit)
                w = Select<kWidth>(Compare<kWidth>(d2, Splat<C>(set.maxDistance2), IsGreater()), Splat<C>(0.0), w);
            w = w * Splat<C>(ms[i]);
            sumW += w;
            sumWV += w * Splat<C>(vs[i]);
        }
        partW[lane] = sumW;
        partWV[lane] = sumWV;
    }
    // The tree of SumsAt: lanes k and k + 4 first, then the pairs.
    const C w = ((partW[0] + partW[4]) + (partW[1] + partW[5])) + ((partW[2] + partW[6]) + (partW[3] + partW[7]));
    const C wv =
        ((partWV[0] + partWV[4]) + (partWV[1] + partWV[5])) + ((partWV[2] + partWV[6]) + (partWV[3] + partWV[7]));
    const C mean = Select<kWidth>(Compare<kWidth>(w, Splat<C>(0.0), IsEqual()), Splat<C>(set.missing), wv / w);
    std::memcpy(out, &mean, sizeof mean);
    // w - w is 0 for a finite w and NaN otherwise.
    const C finite = w - w;
    double none = 0;
    for (int k = 0; k < kCells; ++k) none += finite[k];
    if (none == 0.0) return;
    for (int k = 0; k < kCells; ++k) {
        if (std::isfinite(w[k])) continue;
        // A weight became infinite where a test was left out: the cell again
        // with every test.
        const Sums sums = SumsAt<M, false, kRatio, true, true>(s, set, x[k], y[k], nullptr);
        out[k] = sums.w == 0.0 ? set.missing : sums.wv / sums.w;
    }
}

// True when no station with a value lies at a cell of the row first..last
// (a squared distance of 0 as the loop computes it), so that the loop of
// any other weight may leave out its test for one. Stations farther than
// kApart in y from the row's box cannot (their squared y difference alone
// is a normal number); the others, as rare as a station on a row of a
// regular grid, are tried against every cell of the row, unless there are
// so many that keeping the test costs less.
bool NoStationAtACell(const Stations& s, const Settings& set, const double* x, const double* y, int first, int last,
                      const Box& box, bool ratio) {
    constexpr double kApart = 1e-150;
    auto near = [&](int i) {
        const std::size_t k = static_cast<std::size_t>(i);
        return s.mask[k] != 0 && !(s.y[k] - box.maxY > kApart || box.minY - s.y[k] > kApart);
    };
    int count = 0;
    for (int i = 0; i < s.padded; ++i)
        if (near(i) && 8 * ++count > s.padded) return false;
    for (int i = 0; i < s.padded && count > 0; ++i) {
        if (!near(i)) continue;
        const double sx = s.x[static_cast<std::size_t>(i)], sy = s.y[static_cast<std::size_t>(i)];
        for (int c = first; c <= last; ++c) {
            double dx = sx - x[c];
            if (ratio) dx *= set.ratio;
            const double dy = sy - y[c];
            if (dx * dx + dy * dy == 0.0) return false;
        }
    }
    return true;
}

template <Mode M, bool kRatio, bool kLimit, bool kAtPoint, int kWidth, bool kClamp>
KORVA_IDW_INLINE void RowOf(const Stations& s, const Settings& set, const double* x, const double* y, int first,
                            int last, double* out) {
    constexpr int kCells = Lanes<CellVector<M, kWidth>>::kCount;
    int c = first;
    for (; c + kCells - 1 <= last; c += kCells)
        Cells<M, kRatio, kLimit, kAtPoint, kWidth, kClamp>(s, set, x + c, y + c, out + c);
    if (c > last) return;
    // The last cells in the lanes of a vector, the unused lanes at the last
    // cell.
    double tx[kCells], ty[kCells], tout[kCells];
    for (int k = 0; k < kCells; ++k) {
        tx[k] = x[std::min(c + k, last)];
        ty[k] = y[std::min(c + k, last)];
    }
    Cells<M, kRatio, kLimit, kAtPoint, kWidth, kClamp>(s, set, tx, ty, tout);
    for (int k = 0; c + k <= last; ++k) out[c + k] = tout[k];
}

// The weights 1 and 2 leave out the test for a station at the point (a
// weight that became infinite makes the cell be done again with it); the
// power of any other weight stays finite at distance 0, so that loop keeps
// the test, unless no station lies at a cell of the row, and keeps the
// limits of its exponent unless the weight is small enough.
template <Mode M, bool kRatio, bool kLimit, int kWidth>
KORVA_IDW_INLINE void RowOf(const Stations& s, const Settings& set, const double* x, const double* y, int first,
                            int last, double* out, const Box& box) {
    if constexpr (M != Mode::Power) {
        RowOf<M, kRatio, kLimit, false, kWidth, true>(s, set, x, y, first, last, out);
    } else if (std::fabs(set.halfPower) <= kUnclampedPower &&
               NoStationAtACell(s, set, x, y, first, last, box, kRatio)) {
        RowOf<M, kRatio, kLimit, false, kWidth, false>(s, set, x, y, first, last, out);
    } else {
        RowOf<M, kRatio, kLimit, true, kWidth, true>(s, set, x, y, first, last, out);
    }
}

template <Mode M, int kWidth>
KORVA_IDW_INLINE void RowOf(const Stations& s, const Settings& set, const double* x, const double* y, int first,
                            int last, double* out, const Box& box) {
    const bool ratio = set.ratio != 1.0;
    const bool limit = !AllWithinReach(s, set, box);
    if (ratio) {
        if (limit)
            RowOf<M, true, true, kWidth>(s, set, x, y, first, last, out, box);
        else
            RowOf<M, true, false, kWidth>(s, set, x, y, first, last, out, box);
    } else if (limit) {
        RowOf<M, false, true, kWidth>(s, set, x, y, first, last, out, box);
    } else {
        RowOf<M, false, false, kWidth>(s, set, x, y, first, last, out, box);
    }
}

template <int kWidth>
KORVA_IDW_INLINE void AnyRow(const Stations& s, const Settings& set, const double* x, const double* y, int first,
                             int last, double* out, const Box& box) {
    if (first > last) return;
    switch (set.mode) {
        case Mode::InverseSquare:
            RowOf<Mode::InverseSquare, kWidth>(s, set, x, y, first, last, out, box);
            break;
        case Mode::Inverse:
            RowOf<Mode::Inverse, kWidth>(s, set, x, y, first, last, out, box);
            break;
        default:
            RowOf<Mode::Power, kWidth>(s, set, x, y, first, last, out, box);
            break;
    }
}

}  // namespace

Box BoxOf(const double* x, const double* y, int first, int last) {
    // A NaN coordinate is passed over here; its cell's weights are NaN, and
    // the cell is done again.
    Box b{x[first], x[first], y[first], y[first]};
    for (int c = first + 1; c <= last; ++c) {
        b.minX = x[c] < b.minX ? x[c] : b.minX;
        b.maxX = x[c] > b.maxX ? x[c] : b.maxX;
        b.minY = y[c] < b.minY ? y[c] : b.minY;
        b.maxY = y[c] > b.maxY ? y[c] : b.maxY;
    }
    return b;
}

namespace {

// One build of the loop per instruction set; Row takes the best the
// processor has.
__attribute__((target("arch=x86-64-v4"))) void RowAvx512(const Stations& s, const Settings& set, const double* x,
                                                         const double* y, int first, int last, double* out,
                                                         const Box& box) {
    AnyRow<kWidthAvx512>(s, set, x, y, first, last, out, box);
}
__attribute__((target("avx2"))) void RowAvx2(const Stations& s, const Settings& set, const double* x, const double* y,
                                             int first, int last, double* out, const Box& box) {
    AnyRow<kWidthAvx2>(s, set, x, y, first, last, out, box);
}
void RowPlain(const Stations& s, const Settings& set, const double* x, const double* y, int first, int last,
              double* out, const Box& box) {
    AnyRow<kWidthPlain>(s, set, x, y, first, last, out, box);
}

using RowFunction = void (*)(const Stations&, const Settings&, const double*, const double*, int, int, double*,
                             const Box&);

// True when the processor has the level x86-64-v4 of the AVX-512 build.
bool HasLevelV4() {
#if defined(__clang__)
    // clang (14) takes no level names here: the features of the level that
    // the build can use, one by one.
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
           __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt") &&
           __builtin_cpu_supports("sse4.2");
#else
    return __builtin_cpu_supports("x86-64-v4");
#endif
}

// The loop of one build; null where the processor cannot run it.
RowFunction RowOfBuild(Build build) {
    __builtin_cpu_init();
    switch (build) {
        case Build::Avx512:
            return HasLevelV4() ? RowAvx512 : nullptr;
        case Build::Avx2:
            return __builtin_cpu_supports("avx2") ? RowAvx2 : nullptr;
        case Build::Plain:
            break;
    }
    return RowPlain;
}

RowFunction BestRow() {
    for (const Build build : {Build::Avx512, Build::Avx2})
        if (const RowFunction row = RowOfBuild(build)) return row;
    return RowPlain;
}

}  // namespace

void Row(const Stations& s, const Settings& set, const double* x, const double* y, int first, int last, double* out,
         const Box& box) {
    static const RowFunction best = BestRow();
    best(s, set, x, y, first, last, out, box);
}

bool RowBuiltFor(Build build, const Stations& s, const Settings& set, const double* x, const double* y, int first,
                 int last, double* out) {
    const RowFunction row = RowOfBuild(build);
    if (!row) return false;
    if (first <= last) row(s, set, x, y, first, last, out, BoxOf(x, y, first, last));
    return true;
}

void Row(const Stations& s, const Settings& set, const double* x, const double* y, int first, int last, double* out) {
    if (first > last) return;
    Row(s, set, x, y, first, last, out, BoxOf(x, y, first, last));
}

}  // namespace idw
