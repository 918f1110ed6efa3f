// The inner loop of inverse distance weighting: one point against every
// station, branch-free over contiguous station arrays so that the compiler
// vectorises it. The sums are kept in kLanes partial sums that are added in
// a fixed order at the end, so the result is the same whatever the vector
// width the code runs with.
#pragma once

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

// Stations are padded to a multiple of a vector's four lanes.
constexpr int kVector = 4;

// The stations of one record, padded to a multiple of kVector: a station
// without a valid value, and a padding entry, has mask 0 and value 0.
struct Stations {
    std::vector<double> x, y, value, mask;
    int count = 0;   // stations 1..count of the file
    int padded = 0;  // entries, a multiple of kVector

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
            const bool valid = values[i + 1] >= -bound;
            value[k] = valid ? values[i + 1] : 0.0;
            mask[k] = valid ? 1.0 : 0.0;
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

// Four doubles in one vector: the compiler maps them to the registers of
// the instruction set it builds for (two SSE2 registers, one AVX register).
typedef double Vec __attribute__((vector_size(32)));
typedef std::uint64_t Bits __attribute__((vector_size(32)));
typedef std::int64_t Mask __attribute__((vector_size(32)));

KORVA_IDW_INLINE Vec Load(const double* p) {
    Vec v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
KORVA_IDW_INLINE Vec Splat(double x) { return Vec{x, x, x, x}; }
KORVA_IDW_INLINE Vec Select(Mask m, Vec a, Vec b) {
    return reinterpret_cast<Vec>((reinterpret_cast<Bits>(a) & reinterpret_cast<Bits>(m)) |
                                 (reinterpret_cast<Bits>(b) & ~reinterpret_cast<Bits>(m)));
}
KORVA_IDW_INLINE Vec Sqrt(Vec v) {
    return Vec{std::sqrt(v[0]), std::sqrt(v[1]), std::sqrt(v[2]), std::sqrt(v[3])};
}

// d2^q for d2 > 0 as 2^(q log2 d2), with a logarithm and a power of two of
// its own, branch-free over the four lanes, within a few units of the last
// place of a double.
KORVA_IDW_INLINE Vec PowerOfSquare(Vec d2, double q) {
    const Bits bits = reinterpret_cast<Bits>(d2);
    // The exponent field E as the double 2^52 + E (integer operations only).
    Vec e = reinterpret_cast<Vec>(((bits >> 52) & 0x7ff) | 0x4330000000000000ULL) - Splat(4503599627370496.0 + 1023.0);
    Vec m = reinterpret_cast<Vec>((bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL);
    // m in [1, 2) moved to [sqrt(1/2), sqrt(2)), so that |t| < 0.1716.
    const Mask high = m > Splat(1.4142135623730951);
    m = Select(high, m * Splat(0.5), m);
    e = Select(high, e + Splat(1.0), e);
    const Vec t = (m - Splat(1.0)) / (m + Splat(1.0));
    const Vec t2 = t * t;
    // ln m = 2 atanh t = 2 t (1 + t2/3 + t2^2/5 + ... + t2^9/19), the rest
    // below 1e-15; both polynomials are taken in pairs of terms (Estrin),
    // so that their parts are computed side by side.
    const Vec t4 = t2 * t2;
    const Vec t8 = t4 * t4;
    const Vec l01 = Splat(1.0) + t2 * Splat(1.0 / 3);
    const Vec l23 = Splat(1.0 / 5) + t2 * Splat(1.0 / 7);
    const Vec l45 = Splat(1.0 / 9) + t2 * Splat(1.0 / 11);
    const Vec l67 = Splat(1.0 / 13) + t2 * Splat(1.0 / 15);
    const Vec l89 = Splat(1.0 / 17) + t2 * Splat(1.0 / 19);
    const Vec series = (l01 + t4 * l23) + t8 * ((l45 + t4 * l67) + t8 * l89);
    Vec y = Splat(q) * (e + Splat(2.0 * 1.4426950408889634) * t * series);
    y = Select(y < Splat(-1000.0), Splat(-1000.0), y);
    y = Select(y > Splat(1000.0), Splat(1000.0), y);
    // 2^y = 2^k 2^f with k the nearest whole number and |f| <= 1/2, and
    // 2^f = e^(f ln 2) = sum of g^i/i! for i = 0..13, g = f ln 2.
    const Vec round = Splat(6755399441055744.0);  // 1.5 x 2^52
    const Vec k = (y + round) - round;
    const Vec g = (y - k) * Splat(0.6931471805599453);
    const Vec g2 = g * g;
    const Vec g4 = g2 * g2;
    const Vec g8 = g4 * g4;
    const Vec e01 = Splat(1.0) + g;
    const Vec e23 = Splat(1.0 / 2) + g * Splat(1.0 / 6);
    const Vec e45 = Splat(1.0 / 24) + g * Splat(1.0 / 120);
    const Vec e67 = Splat(1.0 / 720) + g * Splat(1.0 / 5040);
    const Vec e89 = Splat(1.0 / 40320) + g * Splat(1.0 / 362880);
    const Vec e1011 = Splat(1.0 / 3628800) + g * Splat(1.0 / 39916800);
    const Vec e1213 = Splat(1.0 / 479001600) + g * Splat(1.0 / 6227020800);
    const Vec p = ((e01 + g2 * e23) + g4 * (e45 + g2 * e67)) + g8 * ((e89 + g2 * e1011) + g4 * e1213);
    // 2^k from the low bits of k + 2^52 + 1023, moved into the exponent.
    const Bits scale = reinterpret_cast<Bits>(k + Splat(4503599627370496.0 + 1023.0)) << 52;
    return p * reinterpret_cast<Vec>(scale);
}

// The weighted mean at (px, py); with kStore the weight of station i is left
// in weights[i] (1-based, at least padded + 1 entries).
template <Mode M, bool kStore>
KORVA_IDW_INLINE double Value(const Stations& s, const Settings& set, double px, double py, double* weights) {
    static_assert(kLanes == 8, "two vectors of four lanes");
    Vec sumW[2] = {Splat(0), Splat(0)};
    Vec sumWV[2] = {Splat(0), Splat(0)};
    const double* xs = s.x.data();
    const double* ys = s.y.data();
    const double* vs = s.value.data();
    const double* ms = s.mask.data();
    const Vec ratio = Splat(set.ratio);
    const Vec max2 = Splat(set.maxDistance2);
    const Vec x0 = Splat(px);
    const Vec y0 = Splat(py);
    const Vec zero = Splat(0.0);
    const Vec one = Splat(1.0);
    const double q = -set.halfPower;
    // One block of four stations into the lanes of accumulator h.
    auto block = [&](int at, int h) __attribute__((always_inline)) {
        const Vec dx = (Load(xs + at) - x0) * ratio;
        const Vec dy = Load(ys + at) - y0;
        Vec d2 = dx * dx + dy * dy;
        // A station at the point counts as one at distance 1.
        d2 = Select(d2 == zero, one, d2);
        Vec w;
        if constexpr (M == Mode::InverseSquare)
            w = one / d2;
        else if constexpr (M == Mode::Inverse)
            w = one / Sqrt(d2);
        else
            w = PowerOfSquare(d2, q);
        w = Select(d2 > max2, zero, w) * Load(ms + at);
        if constexpr (kStore) std::memcpy(weights + at + 1, &w, sizeof w);
        sumW[h] += w;
        sumWV[h] += w * Load(vs + at);
    };
    int i = 0;
    for (; i + kLanes <= s.padded; i += kLanes) {
        block(i, 0);
        block(i + kVector, 1);
    }
    if (i < s.padded) block(i, 0);
    // The lanes are added in one fixed order (a tree), whatever the build.
    const Vec sw = sumW[0] + sumW[1];
    const Vec swv = sumWV[0] + sumWV[1];
    const double w = (sw[0] + sw[1]) + (sw[2] + sw[3]);
    const double wv = (swv[0] + swv[1]) + (swv[2] + swv[3]);
    return w == 0.0 ? set.missing : wv / w;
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

// The values of the cells first..last of one row at the coordinates
// x[c], y[c] into out[c] (no weights kept).
void Row(const Stations& s, const Settings& set, const double* x, const double* y, int first, int last, double* out);

}  // namespace idw
