// An elevation band of a glacier: the cells whose glacierized fraction the
// yearly update may change, and the spreading of a change over them.
#include <cmath>
#include <iostream>

#include "glacierclass.h"

namespace {

// An amount still to be spread that is no larger than this counts as fully applied.
constexpr double kTolerance = 1e-5;  // cells
constexpr int kPasses = 5;
constexpr double kLeftGlacier = -9999;

}  // namespace

// The three vectors run in parallel: index i means the same cell in each, so they must grow and be
// cleared together. The band stores pointers and owns none of the values.
void elevationbandclass::AddCell(double* fraction, double* code) {
    ++cellCount;
    fractions.push_back(fraction);
    codes.push_back(code);
    flags.push_back(0);
}

void elevationbandclass::Reset() {
    cellCount = 0;
    fractions.clear();
    codes.clear();
    flags.clear();
}

double elevationbandclass::CountChangeableCells(double d) {
    if (d == 0 || cellCount == 0) return 0;
    double n = 0;
    for (std::size_t i = 0; i < fractions.size(); ++i) {
        const double f = *fractions[i];
        const bool changeable = d > 0 ? f < 1 : f > 0;
        // Growth needs a fraction below 1, shrinkage one above 0. Flags are set here but not taken
        // back, so a call for the opposite direction needs a Reset and a new filling first.
        if (changeable)
            n += 1;
        else
            flags[i] = 1;
    }
    return n;
}

// Cells hitting 0 or 1 take only part of their share, and the remainder goes to the others in the
// next pass. With p = -0.5 and fractions 0.3 and 0.9, pass 1 leaves 0 and 0.4 with -0.2 over; pass
// 2 brings the second cell to 0.2.
double elevationbandclass::ChangeCells(double p) {
    long n = 0;
    for (int flag : flags)
        if (flag == 0) ++n;
    double total = p * static_cast<double>(n);
    long full = n;  // cells that took their full share in the last pass
    double rest = total;
    for (int pass = 1; pass <= kPasses; ++pass) {
        const double share = full > 0 ? total / static_cast<double>(full) : 0;
        rest = total;
        full = 0;
        for (std::size_t i = 0; i < fractions.size(); ++i) {
            if (flags[i] != 0 || *codes[i] < 0) continue;
            double& f = *fractions[i];
            const double v = f + share;
            if (v < 0) {
                f = 0;
                *codes[i] = kLeftGlacier;
                rest -= share - v;
            } else if (v > 1) {
                f = 1;
                rest -= share - (v - 1);
            } else {
                f = v;
                rest -= share;
                ++full;
            }
        }
        // The second test ends the loop when a pass changed nothing.
        const bool settled = std::fabs(rest) <= kTolerance || std::fabs(total - rest) <= kTolerance;
        if (pass == kPasses) {
            std::cerr << "error: could not remove or add the required number of cells for the glacier" << std::endl;
            break;
        }
        if (settled) break;
        total = rest;
    }
    return rest;
}
