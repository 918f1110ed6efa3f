// The IDW values of a row of cells. The loop is built for AVX-512, for AVX2
// and for the plain instruction set and the best one is chosen when the
// program starts; all compute every lane alike and without fused
// multiply-adds, so they give the same values.
//
// A row leaves out of the loop what cannot change its values: the factor of
// the x differences when it is 1, the maximum distance when the box around
// the row and the stations lies within it, and, for the weights 1 and 2, the
// test for a station at the point, whose weight would then be infinite: a
// cell whose sum of weights is not finite is done again with every test, so
// every value is the one the full loop gives.
#include <algorithm>
#include <cmath>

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

template <Mode M, bool kRatio, bool kLimit>
KORVA_IDW_INLINE void RowOf(const Stations& s, const Settings& set, const double* x, const double* y, int first,
                            int last, double* out) {
    // The power of any other weight stays finite at distance 0, so that
    // loop keeps the test.
    constexpr bool kAtPoint = M == Mode::Power;
    for (int c = first; c <= last; ++c) {
        Sums sums = SumsAt<M, false, kRatio, kLimit, kAtPoint>(s, set, x[c], y[c], nullptr);
        if (!std::isfinite(sums.w)) sums = SumsAt<M, false, kRatio, true, true>(s, set, x[c], y[c], nullptr);
        out[c] = sums.w == 0.0 ? set.missing : sums.wv / sums.w;
    }
}

template <Mode M>
KORVA_IDW_INLINE void RowOf(const Stations& s, const Settings& set, const double* x, const double* y, int first,
                            int last, double* out, const Box& box) {
    const bool ratio = set.ratio != 1.0;
    const bool limit = !AllWithinReach(s, set, box);
    if (ratio) {
        if (limit)
            RowOf<M, true, true>(s, set, x, y, first, last, out);
        else
            RowOf<M, true, false>(s, set, x, y, first, last, out);
    } else if (limit) {
        RowOf<M, false, true>(s, set, x, y, first, last, out);
    } else {
        RowOf<M, false, false>(s, set, x, y, first, last, out);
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

__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void Row(const Stations& s, const Settings& set,
                                                                              const double* x, const double* y,
                                                                              int first, int last, double* out,
                                                                              const Box& box) {
    if (first > last) return;
    switch (set.mode) {
    case Mode::InverseSquare:
        RowOf<Mode::InverseSquare>(s, set, x, y, first, last, out, box);
        break;
    case Mode::Inverse:
        RowOf<Mode::Inverse>(s, set, x, y, first, last, out, box);
        break;
    default:
        RowOf<Mode::Power>(s, set, x, y, first, last, out, box);
        break;
    }
}

void Row(const Stations& s, const Settings& set, const double* x, const double* y, int first, int last, double* out) {
    if (first > last) return;
    Row(s, set, x, y, first, last, out, BoxOf(x, y, first, last));
}

}  // namespace idw
