// Look-ups in the hydraulic tables of a layered soil profile: one bisection
// over 30 rows or one indexed step of a 1000-row table per call instead of
// evaluating powers per cell and step.
#include <algorithm>
#include <cmath>

#include "soil_record.h"

namespace {

// Relative saturation of van Genuchten.
inline double Saturation(double x, double n, double m) { return std::pow(1.0 + std::pow(x, n), -m); }

// The largest k in first..last with aboveAt(k); aboveAt(first) holds and the
// predicate turns false at most once from first on.
template <typename Pred>
int LargestWhere(int first, int last, Pred aboveAt) {
    // Invariant: aboveAt(lo) holds and hi is failing or past the range. Neither end is evaluated
    // here, so the caller must make sure that the predicate holds at first. When it holds
    // throughout, the result is last.
    int lo = first;     // holds
    int hi = last + 1;  // past the range (treated as failing)
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (aboveAt(mid))
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

inline std::size_t At(int i) { return static_cast<std::size_t>(i); }

}  // namespace

// Fills the saturation and capacity tables first, since the shifted heads are found by searching
// the finished capacity curve for its peak and for a given height. Heads are negative: with the
// default -10 and 1000 steps, dh is -0.01 and entry 250 belongs to head -2.5.
void soilclass::BuildStepTables(int layer, double scale) {
    const std::size_t l = At(layer);
    const int steps = StepCount;
    const double dh = StepTableMinHead / steps;
    const double a = alpha[l];
    const double n = Par_n[l];
    const double m = Par_m[l];
    std::vector<double>& sat = SaturationStepTable[l];
    std::vector<double>& cap = CapacityStepTable[l];
    std::vector<double>& shifted = ShiftedHeadStepTable[l];
    sat.assign(At(steps) + 1, 0.0);
    cap.assign(At(steps) + 1, 0.0);
    shifted.assign(At(steps) + 1, 0.0);

    sat[0] = 1.0;
    cap[0] = 0.0;
    double capMax = 0;
    double headAtMax = 0;
    for (int k = 1; k <= steps; ++k) {
        const double h = k * dh;
        const double x = a * std::fabs(scale * h);
        sat[At(k)] = Saturation(x, n, m);
        // This is the slope of the saturation curve over the head, still without the factor
        // theta_sat - theta_res.
        cap[At(k)] = m * n * a * scale * std::pow(x, n - 1.0) * std::pow(1.0 + std::pow(x, n), -m - 1.0);
        if (cap[At(k)] > capMax) {
            capMax = cap[At(k)];
            headAtMax = h;
        }
    }

    // The three branches of the shift join continuously at 1.3 h*.
    constexpr double c2 = 1.15 + 0.15;
    constexpr double c3 = 1.15 - 1.0;
    constexpr double c4 = c2 - 1.0;
    // For each fraction j / steps of the peak capacity, x0 is the driest head at which the curve
    // still reaches that height.
    for (int j = 0; j <= steps; ++j) {
        const double target = j * (1.0 / steps) * capMax;
        double x0 = 0;
        // If even the driest entry reaches the target, as for j = 0 with target 0, there is no
        // crossing to search for and the end of the table is taken.
        if (cap[At(steps)] >= target) {
            x0 = steps * dh;
        } else {
            int k = 0;
            // Scanning from the dry end finds the crossing beyond the peak first; a scan from the
            // wet end could stop on the rising side.
            for (int i = steps - 1; i >= 1; --i)
                if (cap[At(i)] >= target) {
                    k = i;
                    break;
                }
            // cap[k] >= target > cap[k + 1], so the difference is positive.
            const double w = (target - cap[At(k) + 1]) / (cap[At(k)] - cap[At(k) + 1]);
            x0 = k * w * dh + (1.0 - w) * (k + 1) * dh;
        }
        // Heads are negative, so >= means at or wetter than the peak. With h* = -0.5 the limit 1.3
        // h* is -0.65, where both lower branches give -0.65 + 0.575 = -0.075; at h* itself the
        // blended branch gives 0, like the first one.
        if (x0 >= headAtMax)
            shifted[At(j)] = 0.0;
        else if (x0 < c2 * headAtMax)
            shifted[At(j)] = x0 - 1.15 * headAtMax;
        else
            shifted[At(j)] = x0 - (1.0 + c3 * (x0 - headAtMax) / (c4 * headAtMax)) * headAtMax;
    }
}

// Content falls and suction rises with the row number, so the wet end is row 1 and the dry end row
// s. Contents outside the table are clamped to 0 or to the last suction.
double soilclass::ContentToSuction(int layer, double content) const {
    const std::vector<double>& c = RetentionTableContent[At(layer)];
    const std::vector<double>& psi = RetentionTableSuction[At(layer)];
    const int s = RetentionTableRows;
    if (content <= c[At(s)]) return psi[At(s)];
    if (content >= c[1]) return 0.0;
    // The strict comparison gives c[k] > content >= c[k + 1], so the divisor below stays positive
    // even where neighbouring rows hold equal contents.
    const std::size_t k = At(LargestWhere(1, s - 1, [&](int i) { return c[At(i)] > content; }));
    const double w = (content - c[k + 1]) / (c[k] - c[k + 1]);
    return psi[k] * w + psi[k + 1] * (1.0 - w);
}

// Inverse direction of ContentToSuction on the same two tables, here bisecting over the rising
// suctions. A head at or below 0 counts as saturated and gives row 0.
double soilclass::SuctionToContent(int layer, double suctionHead) const {
    const std::vector<double>& c = RetentionTableContent[At(layer)];
    const std::vector<double>& psi = RetentionTableSuction[At(layer)];
    const int s = RetentionTableRows;
    if (suctionHead >= psi[At(s)]) return c[At(s)];
    if (suctionHead <= 0) return c[0];
    const std::size_t k = At(LargestWhere(1, s - 1, [&](int i) { return psi[At(i)] < suctionHead; }));
    const double d = psi[k + 1] - psi[k];
    // Rows with nearly equal suctions would make the weight a division by almost zero, so the
    // wetter row's content is taken as it is.
    if (d < 0.001) return c[k];
    const double w = (suctionHead - psi[k]) / d;
    return w * c[k + 1] + (1.0 - w) * c[k];
}

// The drier of the two contents limits the result. From row 1 upwards the relative conductivity is
// 1, and below the last row it stays at the last value.
double soilclass::RelativeConductivity(int layer, double contentA, double contentB) const {
    const std::vector<double>& c = ConductivityTableContent[At(layer)];
    const std::vector<double>& r = ConductivityTableValue[At(layer)];
    const int kRows = ConductivityTableRows;
    const double x = std::min(contentA, contentB);
    if (x < c[At(kRows)]) return r[At(kRows)];
    if (x >= c[1]) return 1.0;
    const std::size_t k = At(LargestWhere(1, kRows - 1, [&](int i) { return c[At(i)] > x; }));
    const double w = (x - c[k + 1]) / (c[k] - c[k + 1]);
    return r[k] * w + r[k + 1] * (1.0 - w);
}

// Interpolates between ln(k) and LogKMinFrozenSoil. The weight of the latter is (1 - fraction) *
// rho, so a fraction of 1 leaves k unchanged and a fraction of 0 at rho = 1 gives
// exp(LogKMinFrozenSoil).
void soilclass::FrozenSoilConductivity(Row& result, const Row* fraction, const Row& content, const Row& divisor) const {
    if (result.size() < At(LayerCount) + 1) result.resize(At(LayerCount) + 1, 0.0);
    for (int layer = 1; layer <= LayerCount; ++layer) {
        const std::size_t l = At(layer);
        if (!fraction) {
            result[l] = ksat[l];
            continue;
        }
        double rho = content[l] / divisor[l];
        // Also catches 0 / 0, which would otherwise carry NaN into the result.
        if (!(rho > 0)) rho = 0.001;
        if (rho > 1) rho = 1;
        const double x = std::min(content[l], 1.0);
        double k = RelativeConductivity(layer, x, x) * ksat[l];
        // The logarithm of 0 is minus infinity, which would turn into NaN when multiplied by a
        // weight of 0.
        if (k <= 0) k = 1e-23;
        const double g = std::log(k);
        const double liquid = (1.0 - (*fraction)[l]) * rho;
        // For k = 1e-5, fraction 0.5 and rho 0.8 the weight is 0.4: -11.513 * 0.6 - 20 * 0.4 =
        // -14.91, so the result is about 3.4e-7.
        result[l] = std::exp(g * (1.0 - liquid) + liquid * LogKMinFrozenSoil);
    }
}

// Returns the size of the shift without its sign, interpolated between two entries: fraction
// 0.2504 with 1000 steps gives p = 250.4, hence 0.6 of entry 250 and 0.4 of entry 251. NaN, as
// from equal theta_sat and theta_res, ends at entry 0.
double soilclass::LookupByRelativeSaturation(int layer, double fraction) const {
    const std::vector<double>& t = ShiftedHeadStepTable[At(layer)];
    const int steps = StepCount;
    const double p = steps * fraction;
    // Truncation toward zero: only p <= -1 gives an index below 0. The
    // comparisons come first so that no out-of-range value is converted.
    if (!(p > -1.0)) return std::fabs(t[0]);
    if (p >= steps) return std::fabs(t[At(steps)]);
    const int j = static_cast<int>(p);
    const double f = p - j;
    return std::fabs(t[At(j) + 1] * f + t[At(j)] * (1.0 - f));
}

namespace {

// Interpolation in a step table at the shifted head y (< 0).
double StepTableAt(const std::vector<double>& table, int steps, double minHead, double y) {
    // Both y and minHead are negative, so q counts steps from the wet end: y = -0.256 with minHead
    // -10 and 1000 steps gives q = 25.6, that is 0.4 of entry 25 and 0.6 of entry 26.
    const double q = y * steps / minHead;
    const double k = std::trunc(q);
    const double f = q - k;
    std::size_t hi = 0;
    std::size_t lo = 0;
    if (k >= steps) {
        hi = At(steps);
        lo = At(steps - 1);
    } else if (k < 0) {
        hi = 1;
        lo = 0;
    } else {
        lo = static_cast<std::size_t>(k);
        hi = lo + 1;
    }
    return table[hi] * f + table[lo] * (1.0 - f);
}

}  // namespace

// The table is read at the head plus the shift that belongs to the layer's relative saturation.
// Heads outside the table's range give 0. Entry 0 of the result is not written.
void soilclass::CapacityFromContent(Row& result, const Row* head, const Row& content) const {
    if (!head) return;
    if (result.size() < At(LayerCount) + 1) result.resize(At(LayerCount) + 1, 0.0);
    for (int layer = 1; layer <= LayerCount; ++layer) {
        const std::size_t l = At(layer);
        const double h = (*head)[l];
        if (h > 0 || h < StepTableMinHead) {
            result[l] = 0.0;
            continue;
        }
        const double s = LookupByRelativeSaturation(layer, (content[l] - theta_res[l]) / (theta_sat[l] - theta_res[l]));
        // The shift is positive and h is not, so y lies nearer to saturation than h; at 0 or above
        // the soil counts as full and its capacity is 0.
        const double y = h + s;
        result[l] = y >= 0 ? 0.0 : StepTableAt(CapacityStepTable[l], StepCount, StepTableMinHead, y);
    }
}

// Same path as CapacityFromContent, but on the saturation table, so the ends differ: positive
// heads give 1, and heads at or beyond the dry end give 0.
void soilclass::SaturationFromContent(Row& result, const Row* head, const Row& content) const {
    if (!head) return;
    if (result.size() < At(LayerCount) + 1) result.resize(At(LayerCount) + 1, 0.0);
    for (int layer = 1; layer <= LayerCount; ++layer) {
        const std::size_t l = At(layer);
        const double h = (*head)[l];
        if (h > 0) {
            result[l] = 1.0;
            continue;
        }
        if (h <= StepTableMinHead) {
            result[l] = 0.0;
            continue;
        }
        const double s = LookupByRelativeSaturation(layer, (content[l] - theta_res[l]) / (theta_sat[l] - theta_res[l]));
        const double y = h + s;
        result[l] = y >= 0 ? 1.0 : StepTableAt(SaturationStepTable[l], StepCount, StepTableMinHead, y);
    }
}

// Sums water, dry soil and the added term per layer. The water part mixes the liquid and the
// frozen heat capacity by the liquid fraction.
void soilclass::LayerHeatCapacity(const Row& temperature, Row& result, const Row& fraction, const Row& added,
                                  const Row& content, double waterFactor, double liquidHeatCapacity,
                                  double frozenHeatCapacity0, double frozenHeatCapacity20) const {
    if (result.size() < At(LayerCount) + 1) result.resize(At(LayerCount) + 1, 0.0);
    for (int layer = 1; layer <= LayerCount; ++layer) {
        const std::size_t l = At(layer);
        const double t = temperature[l];
        double frozen = 0;
        // The frozen value is linear between its values at -20 and 0 and constant outside: t = -5
        // takes 0.25 of the former and 0.75 of the latter.
        if (t < -20)
            frozen = frozenHeatCapacity20;
        else if (t >= 0)
            frozen = frozenHeatCapacity0;
        else
            frozen = (t / -20.0) * frozenHeatCapacity20 + (t / 20.0 + 1.0) * frozenHeatCapacity0;
        result[l] = content[l] * waterFactor * (fraction[l] * liquidHeatCapacity + (1.0 - fraction[l]) * frozen) +
                    DryDensity[l] * DryHeatCapacity[l] + added[l];
    }
}
