// The sun's own hours for the tests, written out apart from the model's
// code: declination -23.4 cos((N + 10) / 58.09155423), the equation of time
// between the table values of the first of this month and the next, solar
// time = clock - (meridian - longitude) / 15 + EoT, and the elevation from
// sin e = sin(phi) sin(delta) + cos(phi) cos(delta) cos(hour angle).
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace ownsun {

constexpr double kRad = 3.14159265358979323846 / 180.0;

struct Sun {
    double latitude = 0, longitude = 0, meridian = 0;
    int day = 1, month = 1;

    double Delta() const {
        const int before[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
        return -23.4 * std::cos((day + before[month] + 10) / 58.09155423);
    }
    double EquationOfTimeHours() const {
        const double table[14] = {11.3, -3.2, -13.6, -12.6, -4.2, 2.8, 2.5, -3.5, -6.3, -0.3, 10.0, 16.4, 11.3, -3.2};
        const int length[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const double n = length[month];
        return ((n - day + 1) / n * table[month] + (day - 1) / n * table[month + 1]) / 60.0;
    }
    // sin of the elevation at a clock hour.
    double SinElevation(double clock) const {
        const double solar = clock - (meridian - longitude) / 15.0 + EquationOfTimeHours();
        const double w = (12.0 - solar) * 15.0 * kRad;
        const double phi = latitude * kRad, delta = Delta() * kRad;
        return std::sin(phi) * std::sin(delta) + std::cos(phi) * std::cos(delta) * std::cos(w);
    }
    bool Up(double clock) const { return SinElevation(clock) > 0.0; }
    // Day length, 2 / 15 acos(-tan(phi) tan(delta)) hours (24 or none for a
    // sun that only touches the horizon), and the clock hour of sunrise.
    double DayLength() const {
        const double x = -std::tan(latitude * kRad) * std::tan(Delta() * kRad);
        return 2.0 / 15.0 * std::acos(std::clamp(x, -1.0, 1.0)) / kRad;
    }
    double Rise() const {
        return 12.0 - DayLength() / 2.0 + (meridian - longitude) / 15.0 - EquationOfTimeHours();
    }
    // The sunlit parts (from, to) of the clock hours lo..hi, earliest first;
    // the days of a sun that never sets make one part (a hair of rounding
    // apart).
    std::vector<std::pair<double, double>> Parts(double lo, double hi) const {
        std::vector<std::pair<double, double>> parts;
        for (int k = -3; k <= 3; ++k) {
            const double from = std::max(lo, Rise() + 24.0 * k);
            const double to = std::min(hi, Rise() + DayLength() + 24.0 * k);
            if (to <= from) continue;
            if (!parts.empty() && from <= parts.back().second + 1e-9)
                parts.back().second = to;
            else
                parts.emplace_back(from, to);
        }
        return parts;
    }
};

}  // namespace ownsun
