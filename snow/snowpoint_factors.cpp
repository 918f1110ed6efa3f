// Seasonal factors and the saturation vapour pressure of the snow model.
#include <cmath>

#include "snowmod.h"

double schneemodellklasse::Seasonal(double mean, double amplitude, int day, int month) const {
    // N is the day plus (month - 1) lengths of that same month, not the day
    // of the year; a date outside the calendar counts as January.
    const int N = (month >= 2 && month <= 12) ? day + (month - 1) * daysPerMonth[month] : day;
    return mean + amplitude * std::sin((N + kPhase) * kAngularFrequency);
}

double schneemodellklasse::SeasonalMeltFactor(int day, int month) {
    return Seasonal(rmfMean, rmfAmplitude, day, month);
}

double schneemodellklasse::SeasonalIceRadiationFactor(int day, int month) {
    return Seasonal(aiceMean, aiceAmplitude, day, month);
}

double schneemodellklasse::SeasonalSnowRadiationFactor(int day, int month) {
    return Seasonal(asnowMean, asnowAmplitude, day, month);
}

double schneemodellklasse::SaturationVapourPressure(double T) { return snowkernel::SaturationVapourPressure(T); }
