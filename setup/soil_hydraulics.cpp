// Per-layer hydraulic tables of a layered soil profile: water content over
// suction (retention) and relative conductivity over water content, so that
// per-cell look-ups bisect 30 rows instead of evaluating powers.
#include <cmath>

#include "soil_record.h"

namespace {

// Suction column of every retention table (unit 1/alpha), rows 1..30.
constexpr double kSuctions[30] = {0,    0.0005, 0.001, 0.002, 0.005, 0.007, 0.01, 0.02, 0.03, 0.05,
                                  0.07, 0.1,    0.15,  0.2,   0.3,   0.4,   0.6,  0.8,  1.2,  1.6,
                                  2.6,  3.45,   6.9,   20,    35,    50,    75,   100,  125,  150};

// Relative saturation of van Genuchten.
inline double Saturation(double x, double n, double m) { return std::pow(1.0 + std::pow(x, n), -m); }

}  // namespace

void soilclass::BuildRetentionTables(int layer) {
    const std::size_t l = static_cast<std::size_t>(layer);
    const int s = RetentionTableRows;
    const int k = ConductivityTableRows;
    const double thetaS = theta_sat[l];
    const double thetaR = theta_res[l];
    const double a = alpha[l];
    const double n = Par_n[l];
    const double m = Par_m[l];
    const double tau = Par_tau[l];

    std::vector<double>& retentionContent = RetentionTableContent[l];
    std::vector<double>& retentionSuction = RetentionTableSuction[l];
    std::vector<double>& conductivityContent = ConductivityTableContent[l];
    std::vector<double>& conductivityValue = ConductivityTableValue[l];
    retentionContent.assign(static_cast<std::size_t>(s) + 1, 0.0);
    retentionSuction.assign(static_cast<std::size_t>(s) + 1, 0.0);
    conductivityContent.assign(static_cast<std::size_t>(k) + 1, 0.0);
    conductivityValue.assign(static_cast<std::size_t>(k) + 1, 0.0);

    retentionContent[0] = thetaS;
    conductivityContent[0] = thetaS;
    conductivityContent[1] = thetaS;
    retentionContent[static_cast<std::size_t>(s)] = thetaR;
    conductivityContent[static_cast<std::size_t>(k)] = thetaR;
    for (int row = 1; row <= s && row <= 30; ++row)
        retentionSuction[static_cast<std::size_t>(row)] = kSuctions[row - 1];

    for (int row = 1; row <= s - 1; ++row) {
        const std::size_t r = static_cast<std::size_t>(row);
        const double se = Saturation(a * retentionSuction[r], n, m);
        const double content = thetaR + (thetaS - thetaR) * se;
        retentionContent[r] = content;
        if (row < k) {
            conductivityContent[r] = content;
            const double inner = 1.0 - std::pow(1.0 - std::pow(se, 1.0 / m), m);
            conductivityValue[r] = std::pow(se, tau) * inner * inner;
        }
    }
    // The driest row has no conductivity (not the van Genuchten value at the
    // last suction).
    conductivityValue[static_cast<std::size_t>(k)] = 0.0;
}
