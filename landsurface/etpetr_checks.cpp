// The threshold of the sunshine polynomial: the relative radiation below
// which no sunshine is modelled.
#include <cmath>

#include "diaglog.h"
#include "etpetr.h"
#include "model_error.h"

namespace {

constexpr int kCodeValues = 10;

// Both ends count as inside; a NaN fails the comparisons and so counts as outside.
bool InUnitRange(double x) { return x >= 0.0 && x <= 1.0; }

}  // namespace

int verdunstungsmodellklasse::SolveQuadratic(double p, double q, double& x1, double& x2) {
    const double d = p * p / 4.0 - q;
    if (d > 0.0) {
        x1 = -p / 2.0 - std::sqrt(d);
        x2 = -p / 2.0 + std::sqrt(d);
        return 2;
    }
    if (d == 0.0) {
        x1 = x2 = -p / 2.0;
        return 1;
    }
    x1 = x2 = 0.0;
    return 0;
}

void verdunstungsmodellklasse::FindSunshineThreshold() {
    auto coefficients = [&]() -> DiagLog& {
        return *log << "CS[0]=" << cs[0] << ", CS[1]=" << cs[1] << ", CS[2]=" << cs[2] << ", CS[3]=" << cs[3];
    };
    bool found = false;
    if (cs[3] == 0.0 && cs[2] == 0.0) {
        if (cs[1] == 0.0) {
            *log << "FATAL: The coefficients for sunshine duration modelling are wrong!\nThere must be at minimum a "
                    "linear relationship\nbetween radiation and sunshine duration\n";
            coefficients() << "\n\n[end-entry]";
            throw ModelError(kCodeValues);
        }
        // The zero of the straight line: CS[0] = -0.2 and CS[1] = 0.8 give 0.25.
        sunshineThreshold = -cs[0] / cs[1];
        found = InUnitRange(sunshineThreshold);
    } else {
        // Without a cubic term the roots of the parabola, with one the
        // turning points of the cubic.
        const bool cubic = cs[3] != 0.0;
        // The cubic's derivative CS[1] + 2 CS[2] x + 3 CS[3] x² is divided by 3 CS[3] to fit x² +
        // p x + q. The coefficients suggested in the message below give p = -4.879 and q = 1.127,
        // so x1 = 0.243 and x2 = 4.636. Without a cubic term CS[2] is not 0 here, as the linear
        // case was taken above.
        const double p = cubic ? 2.0 * cs[2] / (3.0 * cs[3]) : cs[1] / cs[2];
        const double q = cubic ? cs[1] / (3.0 * cs[3]) : cs[0] / cs[2];
        double x1 = 0;
        double x2 = 0;
        if (SolveQuadratic(p, q, x1, x2) > 0) {
            // The larger root has precedence when both lie in range; in the example above x2 is
            // outside, so x1 becomes the threshold.
            if (InUnitRange(x2)) {
                sunshineThreshold = x2;
                found = true;
            } else if (InUnitRange(x1)) {
                sunshineThreshold = x1;
                found = true;
            }
        }
    }
    if (found) return;
    *log << "FATAL: \n----------------------------!! Error !! -----------------------\nThe coefficients for "
            "sunshine duration modelling are wrong!\nNo null point (root) was found between 0 and 1!\n";
    coefficients() << "\n\nuse e.g.: CS[0]=0.072, CS[1]=-0.808, CS[2]=1.749, CS[3]=-0.239\n"
                   << "-----------------------------------------------------------------------\n[end-entry]";
    throw ModelError(kCodeValues);
}
