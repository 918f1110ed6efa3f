// The albedo and age of a snow cover, as functions of plain values. Ages
// are in days; the cell loop keeps the albedo of the ages a cell reaches
// in a table filled before the loop.
#pragma once

#include <cmath>

namespace snowalbedo {

// Decay of the albedo per day of snow age, in cold (T <= 0 degrees C) and
// in warm air.
constexpr double kColdAgeing = -0.12;
constexpr double kWarmAgeing = -0.05;

inline double AgeingRate(bool cold) { return cold ? kColdAgeing : kWarmAgeing; }

// Albedo (0..1) of snow of an age: the maximum of fresh snow decays
// towards the minimum of old snow.
inline double OfAge(double minimum, double maximum, double rate, double age) {
    return minimum + (maximum - minimum) * std::exp(rate * age);
}

// Snow water equivalent (mm) above which a cell is snow-covered: a snow
// day, an ageing pack and the snow albedo.
constexpr double kSnowCover = 5.0;

// Age (days) after a step of 1 / stepsPerDay days: fresh snow on a snow
// cover starts it again; rain, a thin cover or a dry step age it.
inline double NextAge(double age, double t, double snowLimit, double precipitation, double swe, double stepsPerDay) {
    if (t <= snowLimit && precipitation > 1.0 && swe > kSnowCover) return 0;
    return age + 1 / stepsPerDay;
}

}  // namespace snowalbedo
