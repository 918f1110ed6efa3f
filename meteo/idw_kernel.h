// The inner loop of inverse distance weighting: one point against every
// station, branch-free over contiguous station arrays so that the compiler
// vectorises it. The sums are kept in kLanes partial sums, station i in lane
// i % kLanes, that are added in a fixed order at the end, so the result is
// the same whatever the vector width the code runs with.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace idw {

constexpr int kLanes = 8;

// Weight of a station at squared distance d2: 1/d2 (weight 2), 1/d (weight
// 1) or d^(-p) for any other weight p, taken as d2^(-p/2) (PowerOfSquare).
enum class Mode { InverseSquare, Inverse, Power };

inline Mode ModeOf(int weightMode) {
    if (weightMode == 2000) return Mode::InverseSquare;
    if (weightMode == 1000) return Mode::Inverse;
    return Mode::Power;
}

// Stations are padded to a multiple of four lanes; a block of kLanes
// stations is one vector, and a last block of four fills half of one.
constexpr int kVector = 4;

// The stations of one record, padded to a multiple of kVector: a station
// without a valid value, and a padding entry, has mask 0 and value 0.
struct Stations {
    std::vector<double> x, y, value, mask;
    int count = 0;   // stations 1..count of the file
    int padded = 0;  // entries, a multiple of kVector
    int valid = 0;   // stations with a valid value
    // The corners of the box around the valid stations (NaN coordinates
    // passed over, unless the first has one: then the box is NaN).
    double minX = 0, maxX = 0, minY = 0, maxY = 0;

    // From 1-based tables of n stations; values below -bound are not valid.
    void Pack(int n, const double* xs, const double* ys, const double* values, double bound) {
        count = n;
        padded = (n + kVector - 1) / kVector * kVector;
        const std::size_t size = static_cast<std::size_t>(padded);
        x.assign(size, 0.0);
        y.assign(size, 0.0);
        value.assign(size, 0.0);
        mask.assign(size, 0.0);
        for (int i = 0; i < n; ++i) {
            const std::size_t k = static_cast<std::size_t>(i);
            x[k] = xs[i + 1];
            y[k] = ys[i + 1];
            const bool present = values[i + 1] >= -bound;
            value[k] = present ? values[i + 1] : 0.0;
            mask[k] = present ? 1.0 : 0.0;
        }
        Box();
    }

private:
    void Box() {
        valid = 0;
        for (int i = 0; i < count; ++i) {
            const std::size_t k = static_cast<std::size_t>(i);
            if (mask[k] == 0) continue;
            if (valid++ == 0) {
                minX = maxX = x[k];
                minY = maxY = y[k];
            }
            minX = x[k] < minX ? x[k] : minX;
            maxX = x[k] > maxX ? x[k] : maxX;
            minY = y[k] < minY ? y[k] : minY;
            maxY = y[k] > maxY ? y[k] : maxY;
        }
    }
};

struct Settings {
    Mode mode = Mode::InverseSquare;
    double halfPower = 1;     // p / 2
    double ratio = 1;         // factor of every x difference (b/a; 1 without anisotropy)
    double maxDistance2 = 0;  // squared maximum distance; below 0 no station counts
    double missing = -10000;  // the result when no station counts
};

inline Settings MakeSettings(int weightMode, double weight, double ratio, double maxDistance, double missing) {
    Settings s;
    s.mode = ModeOf(weightMode);
    s.halfPower = weight / 2;
    s.ratio = ratio;
    s.maxDistance2 = maxDistance >= 0 ? maxDistance * maxDistance : -1.0;
    s.missing = missing;
    return s;
}

#define KORVA_IDW_INLINE inline __attribute__((always_inline))

// Eight doubles in one vector: the compiler maps them to the registers of
// the instruction set it builds for (four SSE2 registers, two AVX registers,
// one AVX-512 register); four for a last half block.
typedef double Vec __attribute__((vector_size(64)));
typedef std::uint64_t Bits __attribute__((vector_size(64)));
typedef std::int64_t Mask __attribute__((vector_size(64)));
typedef double Half __attribute__((vector_size(32)));
typedef std::uint64_t HalfBits __attribute__((vector_size(32)));
typedef std::int64_t HalfMask __attribute__((vector_size(32)));
typedef double Pair __attribute__((vector_size(16)));
typedef std::uint64_t PairBits __attribute__((vector_size(16)));
typedef std::int64_t PairMask __attribute__((vector_size(16)));

template <class V>
struct Lanes;
template <>
struct Lanes<Vec> {
    using Bits = idw::Bits;
    using Mask = idw::Mask;
    static constexpr int kCount = 8;
};
template <>
struct Lanes<Half> {
    using Bits = idw::HalfBits;
    using Mask = idw::HalfMask;
    static constexpr int kCount = 4;
};
template <>
struct Lanes<Pair> {
    using Bits = idw::PairBits;
    using Mask = idw::PairMask;
    static constexpr int kCount = 2;
};

// The widest vector of doubles a target compares and blends in one
// instruction: AVX-512, AVX2, SSE2. A comparison of a wider vector becomes a
// loop over its lanes, so it is made in parts of that width.
constexpr int kWidthAvx512 = 8;
constexpr int kWidthAvx2 = 4;
constexpr int kWidthPlain = 2;

template <class V = Vec>
KORVA_IDW_INLINE V Load(const double* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
// Lane 0 shuffled into every lane: one broadcast in every build of the
// loop (a vector built lane by lane, or from a scalar operand, becomes a
// chain of masked inserts once the loop is built for a wider target).
template <class V = Vec>
KORVA_IDW_INLINE V Splat(double x) {
    const V v = {x};
    if constexpr (Lanes<V>::kCount == 8)
        return __builtin_shufflevector(v, v, 0, 0, 0, 0, 0, 0, 0, 0);
    else if constexpr (Lanes<V>::kCount == 4)
        return __builtin_shufflevector(v, v, 0, 0, 0, 0);
    else
        return __builtin_shufflevector(v, v, 0, 0);
}
// A lane of a where m is set, of b elsewhere: a blend where the target has
// one for the whole vector (a blend of a wider vector becomes a loop over
// the lanes), otherwise in bit operations.
template <int kWidth = kWidthPlain, class V, class M>
KORVA_IDW_INLINE V Select(M m, V a, V b) {
    if constexpr (Lanes<V>::kCount <= kWidth) {
        return m ? a : b;
    } else {
        using B = typename Lanes<V>::Bits;
        return reinterpret_cast<V>((reinterpret_cast<B>(a) & reinterpret_cast<B>(m)) |
                                   (reinterpret_cast<B>(b) & ~reinterpret_cast<B>(m)));
    }
}

// The comparisons, lane by lane, as masks; a vector wider than kWidth is
// compared half by half.
struct IsLess {
    template <class V>
    KORVA_IDW_INLINE auto operator()(V a, V b) const {
        return a < b;
    }
};
struct IsGreater {
    template <class V>
    KORVA_IDW_INLINE auto operator()(V a, V b) const {
        return a > b;
    }
};
struct IsEqual {
    template <class V>
    KORVA_IDW_INLINE auto operator()(V a, V b) const {
        return a == b;
    }
};
template <int kWidth = kWidthPlain, class V, class Op>
KORVA_IDW_INLINE typename Lanes<V>::Mask Compare(V a, V b, Op op) {
    if constexpr (Lanes<V>::kCount <= kWidth) {
        return op(a, b);
    } else if constexpr (Lanes<V>::kCount == 8) {
        const Half alo = __builtin_shufflevector(a, a, 0, 1, 2, 3), ahi = __builtin_shufflevector(a, a, 4, 5, 6, 7);
        const Half blo = __builtin_shufflevector(b, b, 0, 1, 2, 3), bhi = __builtin_shufflevector(b, b, 4, 5, 6, 7);
        const HalfMask lo = Compare<kWidth>(alo, blo, op), hi = Compare<kWidth>(ahi, bhi, op);
        return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
    } else {
        static_assert(Lanes<V>::kCount == 4, "vectors of 8, 4 or 2 lanes");
        const Pair alo = __builtin_shufflevector(a, a, 0, 1), ahi = __builtin_shufflevector(a, a, 2, 3);
        const Pair blo = __builtin_shufflevector(b, b, 0, 1), bhi = __builtin_shufflevector(b, b, 2, 3);
        const PairMask lo = op(alo, blo), hi = op(ahi, bhi);
        return __builtin_shufflevector(lo, hi, 0, 1, 2, 3);
    }
}

template <class V>
KORVA_IDW_INLINE V Sqrt(V v) {
    for (int i = 0; i < Lanes<V>::kCount; ++i) v[i] = std::sqrt(v[i]);
    return v;
}

// d2^q for d2 > 0 as 2^(q log2 d2), with a logarithm and a power of two of
// its own, branch-free over the lanes, within a few units of the last
// place of a double. The exponent q log2 d2 is held within +-1000; without
// kClamp the caller knows |q| <= kUnclampedPower, for which it always is
// (|log2 d2| < 1026 for every double).
constexpr double kUnclampedPower = 0.97;
template <int kWidth = kWidthPlain, bool kClamp = true, class V>
KORVA_IDW_INLINE V PowerOfSquare(V d2, double q) {
    using B = typename Lanes<V>::Bits;
    using M = typename Lanes<V>::Mask;
    const B bits = reinterpret_cast<B>(d2);
    // The exponent field E as the double 2^52 + E (integer operations only).
    V e = reinterpret_cast<V>(((bits >> 52) & 0x7ff) | 0x4330000000000000ULL) - Splat<V>(4503599627370496.0 + 1023.0);
    V m = reinterpret_cast<V>((bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL);
    // m in [1, 2) moved to [sqrt(1/2), sqrt(2)), so that |t| < 0.1716.
    const M high = Compare<kWidth>(m, Splat<V>(1.4142135623730951), IsGreater());
    m = Select<kWidth>(high, m * Splat<V>(0.5), m);
    e = Select<kWidth>(high, e + Splat<V>(1.0), e);
    const V t = (m - Splat<V>(1.0)) / (m + Splat<V>(1.0));
    const V t2 = t * t;
    // ln m = 2 atanh t = 2 t (1 + t2/3 + t2^2/5 + ... + t2^9/19), the rest
    // below 1e-15; both polynomials are taken in pairs of terms (Estrin),
    // so that their parts are computed side by side.
    const V t4 = t2 * t2;
    const V t8 = t4 * t4;
    const V l01 = Splat<V>(1.0) + t2 * Splat<V>(1.0 / 3);
    const V l23 = Splat<V>(1.0 / 5) + t2 * Splat<V>(1.0 / 7);
    const V l45 = Splat<V>(1.0 / 9) + t2 * Splat<V>(1.0 / 11);
    const V l67 = Splat<V>(1.0 / 13) + t2 * Splat<V>(1.0 / 15);
    const V l89 = Splat<V>(1.0 / 17) + t2 * Splat<V>(1.0 / 19);
    const V series = (l01 + t4 * l23) + t8 * ((l45 + t4 * l67) + t8 * l89);
    V y = Splat<V>(q) * (e + Splat<V>(2.0 * 1.4426950408889634) * t * series);
    if constexpr (kClamp) {
        y = Select<kWidth>(Compare<kWidth>(y, Splat<V>(-1000.0), IsLess()), Splat<V>(-1000.0), y);
        y = Select<kWidth>(Compare<kWidth>(y, Splat<V>(1000.0), IsGreater()), Splat<V>(1000.0), y);
    }
    // 2^y = 2^k 2^f with k the nearest whole number and |f| <= 1/2, and
    // 2^f = e^(f ln 2) = sum of g^i/i! for i = 0..13, g = f ln 2.
    const V round = Splat<V>(6755399441055744.0);  // 1.5 x 2^52
    const V k = (y + round) - round;
    const V g = (y - k) * Splat<V>(0.6931471805599453);
    const V g2 = g * g;
    const V g4 = g2 * g2;
    const V g8 = g4 * g4;
    const V e01 = Splat<V>(1.0) + g;
    const V e23 = Splat<V>(1.0 / 2) + g * Splat<V>(1.0 / 6);
    const V e45 = Splat<V>(1.0 / 24) + g * Splat<V>(1.0 / 120);
    const V e67 = Splat<V>(1.0 / 720) + g * Splat<V>(1.0 / 5040);
    const V e89 = Splat<V>(1.0 / 40320) + g * Splat<V>(1.0 / 362880);
    const V e1011 = Splat<V>(1.0 / 3628800) + g * Splat<V>(1.0 / 39916800);
    const V e1213 = Splat<V>(1.0 / 479001600) + g * Splat<V>(1.0 / 6227020800);
    const V p = ((e01 + g2 * e23) + g4 * (e45 + g2 * e67)) + g8 * ((e89 + g2 * e1011) + g4 * e1213);
    // 2^k from the low bits of k + 2^52 + 1023, moved into the exponent.
    const B scale = reinterpret_cast<B>(k + Splat<V>(4503599627370496.0 + 1023.0)) << 52;
    return p * reinterpret_cast<V>(scale);
}

// The two sums of the weighted mean.
struct Sums {
    double w;
    double wv;
};

// What a block of the loop may leave out: the factor of the x differences
// when it is 1 (without anisotropy), the maximum distance when no station
// can lie beyond it, and the distance of 1 for a station at the point,
// when the caller checks that no weight became infinite (then the point is
// done again with the test).
struct Steps {
    bool ratio = true;
    bool limit = true;
    bool atPoint = true;
};

// The sums at (px, py); with kStore the weight of station i is left in
// weights[i] (1-based, at least padded + 1 entries).
template <Mode M, bool kStore, bool kRatio, bool kLimit, bool kAtPoint>
KORVA_IDW_INLINE Sums SumsAt(const Stations& s, const Settings& set, double px, double py, double* weights) {
    static_assert(kLanes == 8 && kVector == 4, "vectors of eight lanes, blocks of four");
    Vec sumW = Splat(0);
    Vec sumWV = Splat(0);
    const double* xs = s.x.data();
    const double* ys = s.y.data();
    const double* vs = s.value.data();
    const double* ms = s.mask.data();
    const double q = -set.halfPower;
    // The weights of the stations from `at` on, in the lanes of a V.
    auto weigh = [&](int at, auto lanes) __attribute__((always_inline)) {
        using V = decltype(lanes);
        V dx = Load<V>(xs + at) - Splat<V>(px);
        if constexpr (kRatio) dx *= Splat<V>(set.ratio);
        const V dy = Load<V>(ys + at) - Splat<V>(py);
        V d2 = dx * dx + dy * dy;
        // A station at the point counts as one at distance 1.
        if constexpr (kAtPoint) d2 = Select(Compare(d2, Splat<V>(0.0), IsEqual()), Splat<V>(1.0), d2);
        V w;
        if constexpr (M == Mode::InverseSquare)
            w = Splat<V>(1.0) / d2;
        else if constexpr (M == Mode::Inverse)
            w = Splat<V>(1.0) / Sqrt(d2);
        else
            w = PowerOfSquare(d2, q);
        if constexpr (kLimit) w = Select(Compare(d2, Splat<V>(set.maxDistance2), IsGreater()), Splat<V>(0.0), w);
        return w * Load<V>(ms + at);
    };
    auto add = [&](int at, Vec w) __attribute__((always_inline)) {
        if constexpr (kStore) std::memcpy(weights + at + 1, &w, sizeof w);
        sumW += w;
        sumWV += w * Load(vs + at);
    };
    int i = 0;
    for (; i + kLanes <= s.padded; i += kLanes) add(i, weigh(i, Vec{}));
    if (i < s.padded) {
        // Four stations in the lower half; the upper half adds nothing.
        const Half w = weigh(i, Half{});
        if constexpr (kStore) std::memcpy(weights + i + 1, &w, sizeof w);
        const Half zero = Splat<Half>(0.0);
        sumW += __builtin_shufflevector(w, zero, 0, 1, 2, 3, 4, 5, 6, 7);
        sumWV += __builtin_shufflevector(w * Load<Half>(vs + i), zero, 0, 1, 2, 3, 4, 5, 6, 7);
    }
    // The lanes are added in one fixed order (a tree), whatever the build.
    auto total = [](Vec v) __attribute__((always_inline)) {
        const Half pairs = __builtin_shufflevector(v, v, 0, 1, 2, 3) + __builtin_shufflevector(v, v, 4, 5, 6, 7);
        return (pairs[0] + pairs[1]) + (pairs[2] + pairs[3]);
    };
    const double w = total(sumW);
    const double wv = total(sumWV);
    return Sums{w, wv};
}

// The weighted mean at (px, py); with kStore the weight of station i is left
// in weights[i] (1-based, at least padded + 1 entries).
template <Mode M, bool kStore>
KORVA_IDW_INLINE double Value(const Stations& s, const Settings& set, double px, double py, double* weights) {
    const Sums sums = SumsAt<M, kStore, true, true, true>(s, set, px, py, weights);
    return sums.w == 0.0 ? set.missing : sums.wv / sums.w;
}

template <bool kStore>
inline double Value(const Stations& s, const Settings& set, double px, double py, double* weights) {
    switch (set.mode) {
        case Mode::InverseSquare:
            return Value<Mode::InverseSquare, kStore>(s, set, px, py, weights);
        case Mode::Inverse:
            return Value<Mode::Inverse, kStore>(s, set, px, py, weights);
        default:
            return Value<Mode::Power, kStore>(s, set, px, py, weights);
    }
}

}  // namespace idw

namespace idw {

// The box around the points first..last of a row (first <= last): a NaN
// coordinate is passed over, unless the first point has one.
struct Box {
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
};
Box BoxOf(const double* x, const double* y, int first, int last);

// The values of the cells first..last of one row at the coordinates
// x[c], y[c] into out[c] (no weights kept); `box` is BoxOf the row, which a
// caller that interpolates the same cells every step keeps.
void Row(const Stations& s, const Settings& set, const double* x, const double* y, int first, int last, double* out,
         const Box& box);
void Row(const Stations& s, const Settings& set, const double* x, const double* y, int first, int last, double* out);

// The row through the loop built for one instruction set, which Row takes
// where the processor has it; false (and nothing done) where it has not.
enum class Build { Avx512, Avx2, Plain };
bool RowBuiltFor(Build build, const Stations& s, const Settings& set, const double* x, const double* y, int first,
                 int last, double* out);

}  // namespace idw
