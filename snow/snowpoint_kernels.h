// The snow point model of one store of one cell, as functions of plain
// values: the rain/snow split, the accumulation, the index melts, the
// refreezing of methods 3 and 4, and the energy balance of warm and of cold
// snow. Water in mm, air temperatures in degrees C, snow and surface
// temperatures in K, the step in minutes.
//
// They take plain values and the store; the cell loop reads the grids,
// calls them and writes the results back. The expressions are written in
// the order the model has always evaluated them: a regrouped sum would
// change the last bits of the results.
#pragma once

#include <algorithm>
#include <cmath>

namespace snowkernel {

constexpr double kMeltingPointK = 273.16;
constexpr double kHeatCapacityIce = 2100;     // J/(kg K)
constexpr double kHeatCapacityWater = 4180;   // J/(kg K)
constexpr double kFusion = 337500;            // J/kg
constexpr double kSublimation = 2835500;      // J/kg
constexpr double kStefanBoltzmann = 5.67e-8;  // W/(m² K⁴)

inline bool IsEnergyBalanceMethod(int m) { return m == 5 || m == 6 || m == 7 || m == 11; }
inline bool IsTemperatureIndexMethod(int m) { return m == 1 || m == 8 || m == 9 || m == 10; }
inline bool IsTemperatureWindMethod(int m) { return m == 2 || m == 12 || m == 13 || m == 14; }
// Methods 3 and 4: rain on snow or a radiation index, and refreezing.
inline bool IsRainOnSnowMethod(int m) { return m == 3 || m == 4; }

// The store of one snow cover: solid S, liquid L and total Tot (mm), the
// pack and surface temperatures (K, or `none`), and the evaporation E (mm),
// added to by every share of a step.
struct Store {
    double S = 0, L = 0, Tot = 0;
    double Tsnow = 0, Tsurf = 0;
    double E = 0;
};

// The settings a share needs.
struct Settings {
    int method = 0;
    double T0 = 0;               // melt threshold, degrees C
    double C0 = 0;               // degree-day factor, mm/(degree C day)
    double C1 = 0, C2 = 0;       // wind function C1 + C2 u, mm/(degree C day)
    double CRFR = 0;             // refreezing coefficient
    double rmf = 0;              // radiation melt factor of the date, mm/(degree C day)
    double lwIn = 1, lwOut = 1;  // corrections of the long-wave radiation in and out
    double stepsPerDay = 24;
    double stepMinutes = 60;
    double none = -9999;  // the marker of no value
};

// What a share reads at its cell; a method leaves what it does not use.
struct Weather {
    double T = 0;             // air, degrees C
    double P = 0;             // water input, mm (raised by the deposition)
    double snowfall = 0;      // mm, of the whole step
    double rainfall = 0;      // mm, of the whole step
    double wind = 0;          // m/s
    double vapour = 0;        // hPa, method 4
    double exposure = 1;      // radiation-index correction r, methods 3 and 4
    double humidity = 0;      // relative, 0..1
    double cloudiness = 0;    // 0..1
    double radiation = 0;     // Wh/m² of the step
    double albedo = 0;        // 0..1
    double elevation = 0;     // m
    double surfaceK = -9999;  // a given surface temperature, K, or Settings::none
};

// Saturation vapour pressure (hPa) at t (degrees C): methods 3 and 4 over
// ice, and the two forms of the energy balance over water and, of Sonntag
// (1990), over ice.
inline double SaturationVapourPressure(double t) { return 6.1078 * std::exp(21.874 * t / (t + 265.5)); }
inline double SaturationOverWater(double t) { return 6.1078 * std::exp(17.08085 * t / (t + 234.175)); }
inline double SaturationOverIce(double t) { return 6.1071 * std::exp(22.4429 * t / (t + 272.44)); }

// Wet-bulb temperature (degrees C) of air at T (degrees C) with vapour
// pressure ea (hPa) at elevation z (m).
inline double WetBulbTemperature(double T, double ea, double z) {
    // Dry air has no dew point; a trace of vapour stands in for it.
    const double e = std::max(ea, 1e-3);
    const double p = 1013.25 * std::pow(1 - 0.0065 * z / 288.15, 5.255);
    const double r = 0.622 * e / (p - e);
    const double x = std::log(p * r / ((r + 0.622) * 6.112));
    const double Td = 272.62 * x / (22.46 - x);
    double Tw = (Td + 2 * T) / 3;
    double step = (T + Tw) / 2;
    for (int pass = 1; pass <= 15; ++pass) {
        const double g = 6.1115 * std::exp(22.46 * Tw / (Tw + 272.62)) - 0.00066 * p * (T - Tw) * (1 + 0.00115 * Tw);
        step = g > e ? -step : std::fabs(step) / 2;
        Tw += step;
        if (std::fabs(step) <= 0.025) break;
    }
    return Tw;
}

// Snow share (0..1) of the precipitation at air temperature T: all snow up
// to T0R - transzone, all rain above T0R + transzone, linear between.
inline double SnowShare(double T, double T0R, double transzone) {
    if (T <= T0R - transzone) return 1;
    if (T > T0R + transzone) return 0;
    return (T0R + transzone - T) / (2 * transzone);
}

// The water input P split by the snow share fs; the deposition index d
// raises the snowfall and the input by d times the snowfall.
struct Fall {
    double snow = 0, rain = 0, water = 0;  // mm
};
inline Fall Split(double fs, double P) { return {fs * P, (1 - fs) * P, P}; }
inline Fall SplitWithDeposition(double fs, double P, double d) {
    Fall f = Split(fs, P);
    f.water += d * f.snow;
    f.snow *= 1 + d;
    return f;
}

// The radiation-index correction of an exposure factor f.
inline double ExposureCorrection(double f) { return (1 + f) / 2; }

// Potential melt (mm) of a step above T0: degree-day, wind-dependent,
// rain-on-snow (methods 3 and 4 with more than 2.4 mm a day of input, e the
// vapour pressure in hPa, f the wind function) and radiation index (r the
// exposure correction).
inline double DegreeDayMelt(double C0, double T, double T0, double stepsPerDay) { return C0 * (T - T0) / stepsPerDay; }
inline double WindFunction(double C1, double C2, double u) { return C1 + C2 * u; }
inline double TemperatureWindMelt(double f, double T, double T0, double stepsPerDay) {
    return f * (T - T0) / stepsPerDay;
}
inline bool IsRainOnSnow(double P, double stepsPerDay) { return P > 2.4 / stepsPerDay; }
inline double RainOnSnowMelt(double T, double P, double e, double f, double stepsPerDay) {
    return 0.6 * T / stepsPerDay + f * T / stepsPerDay + (e - 6.11) * f / (0.662 * stepsPerDay) + 0.006 * P * T;
}
inline double RadiationIndexMelt(double T, double T0, double r, double rmf, double stepsPerDay) {
    return (T - T0) * r * rmf / stepsPerDay;
}

// One share (weight w) of a step on a store by the temperature index: the
// snowfall and rainfall of the step enter by the weight, and solid snow
// above T0 melts by the degree-day factor C0. What Share gives for the
// temperature index methods, without their settings and weather records.
// Returns the potential melt of the share (mm).
inline double IndexShare(double T, double w, double snowfall, double rainfall, double T0, double C0,
                         double stepsPerDay, double& S, double& L) {
    S += w * snowfall;
    L += w * rainfall;
    if (T > T0) {
        if (S <= 0) return 0;
        return DegreeDayMelt(C0, T, T0, stepsPerDay) * w;
    }
    return 0;
}

// Refreezing of methods 3 and 4 at or below T0: R (mm) of the liquid water
// turns solid, all of it when there is less.
inline double RefreezingMm(double CRFR, double rmf, double T, double T0, double stepsPerDay, double w) {
    return std::fabs(CRFR * rmf * (T - T0) / stepsPerDay) * w;
}
inline void Refreeze(Store& s, double R) {
    if (s.L >= R) {
        s.L -= R;
        s.S += R;
    } else {
        s.S += s.L;
        s.L = 0;
    }
}

// A store without solid snow has no temperatures.
inline void ForgetTemperatures(Store& s, double none) {
    s.Tsurf = none;
    s.Tsnow = none;
}

// A given surface temperature (degrees C below 100, else K) in K, at most
// the melting point; `none` stays.
inline double GivenSurfaceK(double v, double none) {
    if (v == none) return none;
    return std::min(v < 100 ? v + kMeltingPointK : v, kMeltingPointK);
}

// The pack temperature the balance starts from (K): the carried one, or,
// without one, the air at most at the melting point.
inline double StartPackTemperature(double T, double Tsnow, double none) {
    return (Tsnow == none || Tsnow == 0) ? std::min(T + kMeltingPointK, kMeltingPointK) : Tsnow;
}

// What the balance of one cell needs besides the surface temperature.
struct Climate {
    double TairK = 0;
    double ea = 0;              // air vapour pressure, hPa
    double f = 0;               // wind function
    double k = 0;               // cloud coefficient
    double c = 0;               // cloudiness
    double alpha = 0;           // albedo
    double R = 0;               // radiation of the step, Wh/m²
    double rain = 0, snow = 0;  // mm of the step
};

// The climate of the balance: vapour pressure over water above the melting
// point, over ice below; the cloud coefficient 0.24 with precipitation.
inline Climate ClimateOf(const Weather& x) {
    const double TairK = x.T + kMeltingPointK;
    const double c = x.cloudiness;
    Climate k{TairK,
              x.humidity * (TairK > kMeltingPointK ? SaturationOverWater(x.T) : SaturationOverIce(x.T)),
              0.18 + 0.098 * x.wind,
              0,
              c,
              x.albedo,
              x.radiation,
              x.rainfall,
              x.snowfall};
    k.k = x.P != 0 ? 0.24 : c <= 0.2 ? 0.08 : c < 0.6 ? 0.17 : 0.2;
    return k;
}

// Latent heat flux (W/m²) towards a surface of vapour pressure esSurface.
inline double LatentHeat(const Climate& x, double esSurface) { return 32.82 * x.f * (x.ea - esSurface); }

// The energy balance (W/m²) at surface temperature Ts (K) with latent heat
// LE over a step of dt minutes: short-wave, long-wave in and out, sensible
// heat, latent heat, the heat of rain and of snow, and 1 W/m² from the
// ground.
inline double Balance(const Climate& x, double Ts, double LE, double dt, double lwIn, double lwOut) {
    const double seconds = dt * 60;
    return (1 - x.alpha) * x.R * 60 / dt +
           (0.61 + 0.05 * std::sqrt(x.ea)) * lwIn * kStefanBoltzmann * std::pow(x.TairK, 4) * (1 + x.k * x.c * x.c) -
           lwOut * kStefanBoltzmann * std::pow(Ts, 4) + 18.85 * x.f * (x.TairK - Ts) + LE +
           (x.TairK - kMeltingPointK) * kHeatCapacityWater * x.rain / seconds +
           (x.TairK - kMeltingPointK) * kHeatCapacityIce * x.snow / seconds + 1.0;
}

// The pack temperature (K) after the heat Q (W/m²) of a share of X = dt 60 w
// seconds warmed the store, its solid and liquid parts by their shares.
inline double WarmedPack(double Tsnow0, double Q, double X, const Store& s) {
    if (!(Q > 0)) return Tsnow0;
    if (s.L <= 0) return Tsnow0 + Q * X / (kHeatCapacityIce * s.S);
    return Tsnow0 + (s.L / s.Tot) * Q * X / (kHeatCapacityWater * s.L) +
           (s.S / s.Tot) * Q * X / (kHeatCapacityIce * s.S);
}

// Sublimation (evaporation < 0, mm) takes the solid snow first, then the
// liquid water, and only what was there; E adds what left.
inline void Sublimate(Store& s, double evaporation) {
    if (!(evaporation < 0)) return;
    s.S += evaporation;
    if (s.S < 0) {
        s.L += s.S;
        s.S = 0;
    }
    if (s.L < 0) {
        evaporation -= s.L;
        s.L = 0;
    }
    s.Tot = s.S + s.L;
    s.E -= evaporation;
}

// Warm snow (T above T0, solid snow in the store): the surface at the
// melting point (or the given temperature), the balance heats the pack and
// the heat above the melting point melts it, or sublimates it when the wet
// bulb is at most 0 degrees C. Returns the melt of the share (mm): the heat
// is that of the share's own seconds, so the melt and the sublimation hold
// its weight w already.
inline double WarmBalance(const Settings& p, const Weather& in, double w, double Tsnow0, Store& s) {
    const double dt = p.stepMinutes;
    const double Ts = in.surfaceK != p.none ? in.surfaceK : kMeltingPointK;
    const Climate x = ClimateOf(in);
    const double LE = LatentHeat(x, 6.1071);
    double evaporation = LE * dt * 60 * w / kSublimation;  // negative: mass leaves the snow
    const double Q = Balance(x, Ts, LE, dt, p.lwIn, p.lwOut);
    Tsnow0 = WarmedPack(Tsnow0, Q, dt * 60 * w, s);
    const double Tw = WetBulbTemperature(in.T, x.ea, in.elevation);

    double M = 0;
    if (Tsnow0 > kMeltingPointK) {
        const double H = (Tsnow0 - kMeltingPointK) * kHeatCapacityIce * s.S;
        Tsnow0 = kMeltingPointK;
        if (Tw <= 0)
            evaporation -= H / kSublimation;
        else
            M = H / kFusion;
    }
    Sublimate(s, evaporation);
    s.Tsurf = Ts;
    s.Tsnow = Tsnow0;
    if (s.Tot <= 0) ForgetTemperatures(s, p.none);
    return M;
}

// The surface temperature (K) of a balanced cold surface, its latent heat
// and balance (W/m²).
struct Surface {
    double Ts = 0, LE = 0, Q = 0;
};

// The search for the surface temperature of a balance within 0.25 W/m²:
// steps of 10 K that halve once the sign changes, at most 150 of them. A
// wet store or a warm air (above 275.16 K) keeps the melting point, a given
// temperature is taken as it is; at most 13 K below the air and at most the
// melting point.
inline Surface SurfaceSearch(const Climate& x, double TsGiven, double L, const Settings& p) {
    const bool given = TsGiven != p.none;
    const auto latentAt = [&](double Ts) { return LatentHeat(x, SaturationOverIce(Ts - kMeltingPointK)); };
    Surface f;
    f.Ts = (L > 0 || x.TairK > kMeltingPointK + 2) ? kMeltingPointK : given ? TsGiven : x.TairK - 2;
    double step = -10;
    double Qprev = 0;
    bool halving = false;
    for (int n = 1;; ++n) {
        f.LE = latentAt(f.Ts);
        f.Q = Balance(x, f.Ts, f.LE, p.stepMinutes, p.lwIn, p.lwOut);
        if (std::fabs(f.Q) <= 0.25 || n == 151 || L > 0 || given) break;
        double factor = 1;
        if (n == 1) {
            factor = f.Q < 0 ? 1 : -1;
        } else if ((f.Q < 0 && Qprev <= 0) || (f.Q > 0 && Qprev > 0)) {
            factor = halving ? 0.5 : 1;
        } else {
            const double ratio = std::fabs(f.Q / (f.Q - Qprev));
            factor = ratio < 1 ? -ratio : -0.5;
            halving = true;
        }
        step *= factor;
        f.Ts += step;
        Qprev = f.Q;
    }
    if (!given) {
        if (x.TairK - f.Ts > 13) {
            f.Ts = x.TairK - 13;
            f.LE = latentAt(f.Ts);
        }
        if (f.Ts > kMeltingPointK) {
            f.LE = LatentHeat(x, 6.1071);
            f.Ts = kMeltingPointK;
        }
    }
    return f;
}

// The pack temperature (K) moves 0.3 of the way towards the surface,
// scaled by the heat a pack of Tot mm takes in a share w of a step of dt
// minutes, never past the surface nor above the melting point.
inline double CooledPack(double Tsnow0, double Ts, double w, double dt, double Tot) {
    double Tsnow1 = Tsnow0 + 0.3 * (Ts - Tsnow0) * (0.6 * w * dt * 60 * 1000) / (kHeatCapacityIce * Tot * Tot);
    Tsnow1 = Tsnow0 < Ts ? std::min(Tsnow1, Ts) : std::max(Tsnow1, Ts);
    return std::min(Tsnow1, kMeltingPointK);
}

// Cold snow in a share w of a step of dt minutes: sublimation V (mm,
// negative a deposit) by the latent heat LE, then the deficit -Q refreezes F
// of the liquid water; more than there is cools the pack, at most 3 K below
// the surface. E adds V. Returns the pack temperature.
inline double SublimateAndRefreeze(const Surface& f, double w, double dt, double Tsnow1, Store& s) {
    double V = -f.LE * dt * 60 * w / kSublimation;  // leaves the snow; negative: deposits on it
    s.S -= V;
    if (s.S < 0) {
        s.L += s.S;
        s.S = 0;
    }
    bool emptied = false;
    if (s.L < 0) {
        V += s.L;
        s.L = 0;
        emptied = true;
    }
    if (!emptied) {
        const double F = -w * dt * 60 * f.Q / kFusion;
        if (F > 0 && s.L > 0) {
            if (F <= s.L) {
                s.L -= F;
                s.S += F;
            } else {
                const double before = s.L;
                s.S += s.L;
                s.L = 0;
                Tsnow1 -= (F - before) * kFusion / (kHeatCapacityIce * s.S);
                Tsnow1 = std::max(Tsnow1, f.Ts - 3);
            }
        }
    }
    s.Tot = s.S + s.L;
    s.E += V;
    return Tsnow1;
}

// Cold snow (T at most T0, solid snow in the store): the balanced surface,
// the pack temperature, sublimation and refreezing.
inline void ColdBalance(const Settings& p, const Weather& in, double w, double Tsnow0, Store& s) {
    const Climate x = ClimateOf(in);
    const Surface f = SurfaceSearch(x, in.surfaceK, s.L, p);
    const double Tsnow1 = CooledPack(Tsnow0, f.Ts, w, p.stepMinutes, s.Tot);
    s.Tsnow = SublimateAndRefreeze(f, w, p.stepMinutes, Tsnow1, s);
    s.Tsurf = f.Ts;
    if (s.Tot <= 0) ForgetTemperatures(s, p.none);
}

// Potential melt (mm) of a warm share by the method: the index melts of the
// whole step, before the weight; the energy balance's of the share itself.
inline double WarmMelt(const Settings& p, const Weather& x, double w, double Tsnow0, Store& s) {
    const int m = p.method;
    if (IsTemperatureIndexMethod(m)) return DegreeDayMelt(p.C0, x.T, p.T0, p.stepsPerDay);
    if (IsTemperatureWindMethod(m))
        return TemperatureWindMelt(WindFunction(p.C1, p.C2, x.wind), x.T, p.T0, p.stepsPerDay);
    if (IsRainOnSnowMethod(m)) {
        if (!IsRainOnSnow(x.P, p.stepsPerDay)) return RadiationIndexMelt(x.T, p.T0, x.exposure, p.rmf, p.stepsPerDay);
        const double e = m == 3 ? SaturationVapourPressure(x.T) : x.vapour;
        return RainOnSnowMelt(x.T, x.P, e, WindFunction(p.C1, p.C2, x.wind), p.stepsPerDay);
    }
    return WarmBalance(p, x, w, Tsnow0, s);
}

// One share of a step (weight w): the snowfall and rainfall of the step
// enter the store by the weight, then the melt or the cold processes of
// the method. Returns the potential melt of the share (mm); the caller
// limits and applies it.
inline double Share(const Settings& p, const Weather& x, double w, Store& s) {
    s.S += w * x.snowfall;
    s.L += w * x.rainfall;
    s.Tot = s.S + s.L;
    const bool eb = IsEnergyBalanceMethod(p.method);
    // The surface temperature carried from the last step enters no balance:
    // warm snow melts at 273.16 K and the cold search starts afresh.
    const double Tsnow0 = eb ? StartPackTemperature(x.T, s.Tsnow, p.none) : 0;
    if (x.T > p.T0) {
        if (s.S <= 0) {
            ForgetTemperatures(s, p.none);
            return 0;
        }
        const double M = WarmMelt(p, x, w, Tsnow0, s);
        return eb ? M : M * w;
    }
    if (IsRainOnSnowMethod(p.method)) {
        Refreeze(s, RefreezingMm(p.CRFR, p.rmf, x.T, p.T0, p.stepsPerDay, w));
        return 0;
    }
    if (!eb) return 0;
    if (s.S <= 0) {
        ForgetTemperatures(s, p.none);
        return 0;
    }
    ColdBalance(p, x, w, Tsnow0, s);
    return 0;
}

// Melt m = min(M, S) (at least 0) turns solid into liquid; what the pack
// cannot hold (cwh of the solid) leaves. Returns the outflow (mm).
inline double MeltAndHold(double M, double cwh, double& S, double& L, double& m) {
    m = std::min(M, S);
    if (m < 0) m = 0;
    L += m;
    S -= m;
    const double hold = cwh * S;
    if (L > hold) {
        const double excess = L - hold;
        L = hold;
        return excess;
    }
    return 0;
}

}  // namespace snowkernel
