// The inner loop of inverse distance weighting: one point against every
// station, branch-free over contiguous station arrays so that the compiler
// vectorises it. The sums are kept in kLanes partial sums that are added in
// a fixed order at the end, so the result is the same whatever the vector
// width the code runs with.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace idw {

constexpr int kLanes = 8;

// Weight of a station at squared distance d2: 1/d2 (weight 2), 1/d (weight
// 1) or d^(-p) for any other weight p, taken as 2^(-p/2 * log2 d2).
enum class Mode { InverseSquare, Inverse, Power };

inline Mode ModeOf(int weightMode) {
    if (weightMode == 2000) return Mode::InverseSquare;
    if (weightMode == 1000) return Mode::Inverse;
    return Mode::Power;
}

// The stations of one record, padded to a multiple of kLanes: a station
// without a valid value, and a padding entry, has mask 0 and value 0.
struct Stations {
    std::vector<double> x, y, value, mask;
    int count = 0;   // stations 1..count of the file
    int padded = 0;  // entries, a multiple of kLanes

    // From 1-based tables of n stations; values below -bound are not valid.
    void Pack(int n, const double* xs, const double* ys, const double* values, double bound) {
        count = n;
        padded = (n + kLanes - 1) / kLanes * kLanes;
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

// The weighted mean at (px, py); with kStore the weight of station i is left
// in weights[i] (1-based, at least padded + 1 entries).
template <Mode M, bool kStore>
inline double Value(const Stations& s, const Settings& set, double px, double py, double* weights) {
    double sumW[kLanes] = {};
    double sumWV[kLanes] = {};
    const double* xs = s.x.data();
    const double* ys = s.y.data();
    const double* vs = s.value.data();
    const double* ms = s.mask.data();
    const double ratio = set.ratio;
    const double max2 = set.maxDistance2;
    const double q = -set.halfPower;
    for (int i = 0; i < s.padded; i += kLanes) {
        for (int j = 0; j < kLanes; ++j) {
            const double dx = (xs[i + j] - px) * ratio;
            const double dy = ys[i + j] - py;
            double d2 = dx * dx + dy * dy;
            // A station at the point counts as one at distance 1.
            d2 = d2 == 0.0 ? 1.0 : d2;
            double w;
            if constexpr (M == Mode::InverseSquare)
                w = 1.0 / d2;
            else if constexpr (M == Mode::Inverse)
                w = 1.0 / std::sqrt(d2);
            else
                w = std::exp2(q * std::log2(d2));
            w = d2 > max2 ? 0.0 : w;
            w *= ms[i + j];
            if constexpr (kStore) weights[i + j + 1] = w;
            sumW[j] += w;
            sumWV[j] += w * vs[i + j];
        }
    }
    double w = 0, wv = 0;
    for (int j = 0; j < kLanes; ++j) {
        w += sumW[j];
        wv += sumWV[j];
    }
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
