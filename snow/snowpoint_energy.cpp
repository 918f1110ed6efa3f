// The energy balance of the snow point model: warm snow (melt or
// sublimation of the heat above the melting point) and cold snow (search for
// the surface temperature of a balanced surface, sublimation, refreezing).
#include <algorithm>
#include <cmath>

#include "snowmod.h"

namespace {

constexpr double kMeltingPoint = 273.16;      // K
constexpr double kHeatCapacityIce = 2100;     // J/(kg K)
constexpr double kHeatCapacityWater = 4180;   // J/(kg K)
constexpr double kFusion = 337500;            // J/kg
constexpr double kSublimation = 2835500;      // J/kg
constexpr double kStefanBoltzmann = 5.67e-8;  // W/(m² K⁴)

double OverWater(double t) { return schneemodellklasse::SaturationOverWater(t); }
double OverIce(double t) { return schneemodellklasse::SaturationOverIce(t); }

// What the balance of one cell needs besides the surface temperature.
struct Climate {
    double TairK;
    double ea;     // air vapour pressure, hPa
    double f;      // wind function
    double k;      // cloud coefficient
    double c;      // cloudiness
    double alpha;  // albedo
    double R;      // radiation of the step, Wh/m²
    double rain, snow;
};

double LatentHeat(const Climate& x, double esSurface) { return 32.82 * x.f * (x.ea - esSurface); }

// The energy balance (W/m²) at surface temperature Ts with latent heat LE.
double Balance(const Climate& x, double Ts, double LE, double dt, double lwIn, double lwOut) {
    const double seconds = dt * 60;
    return (1 - x.alpha) * x.R * 60 / dt +
           (0.61 + 0.05 * std::sqrt(x.ea)) * lwIn * kStefanBoltzmann * std::pow(x.TairK, 4) * (1 + x.k * x.c * x.c) -
           lwOut * kStefanBoltzmann * std::pow(Ts, 4) + 18.85 * x.f * (x.TairK - Ts) + LE +
           (x.TairK - kMeltingPoint) * kHeatCapacityWater * x.rain / seconds +
           (x.TairK - kMeltingPoint) * kHeatCapacityIce * x.snow / seconds + 1.0;
}

}  // namespace

double schneemodellklasse::SaturationOverWater(double t) { return 6.1078 * std::exp(17.08085 * t / (t + 234.175)); }

double schneemodellklasse::SaturationOverIce(double t) { return 6.1071 * std::exp(22.4429 * t / (t + 272.44)); }

double schneemodellklasse::WetBulbTemperature(double T, double ea, double z) {
    // Dry air has no dew point; a trace of vapour stands in for it.
    const double e = std::max(ea, 1e-3);
    const double p = 1013.25 * std::pow(1 - 0.0065 * z / 288.15, 5.255);
    const double r = 0.622 * e / (p - e);
    const double x = std::log(p * r / ((r + 0.622) * 6.112));
    const double Td = 272.62 * x / (22.46 - x);
    double Tw = (Td + 2 * T) / 3;
    double step = (T + Tw) / 2;
    for (int pass = 1; pass <= 15; ++pass) {
        const double g =
            6.1115 * std::exp(22.46 * Tw / (Tw + 272.62)) - 0.00066 * p * (T - Tw) * (1 + 0.00115 * Tw);
        step = g > e ? -step : std::fabs(step) / 2;
        Tw += step;
        if (std::fabs(step) <= 0.025) break;
    }
    return Tw;
}

double schneemodellklasse::WarmEnergyBalance(double T, double w, int row, int col, double P, double& S, double& L,
                                             double& Tot, double TsGiven, double Tsnow0, double& Tsnow,
                                             double& Tsurf, double& E) const {
    const double dt = timeStep;
    const double Ts = TsGiven != nodata ? TsGiven : kMeltingPoint;
    const double TairK = T + kMeltingPoint;
    const double h = in.humidity[row][col];
    const double c = in.cloudiness[row][col];
    Climate x{TairK, h * (TairK > kMeltingPoint ? OverWater(T) : OverIce(T)), 0.18 + 0.098 * in.wind[row][col], 0,
              c, in.albedo[row][col], in.radiation[row][col], in.rainFraction[row][col], in.snowFraction[row][col]};
    x.k = P != 0 ? 0.24 : c <= 0.2 ? 0.08 : c < 0.6 ? 0.17 : 0.2;

    const double LE = LatentHeat(x, 6.1071);
    double evaporation = LE * dt * 60 * w / kSublimation;  // negative: mass leaves the snow
    const double Q = Balance(x, Ts, LE, dt, p.LWINcorr, p.LWOUTcorr);
    if (Q > 0) {
        const double X = dt * 60 * w;
        if (L <= 0)
            Tsnow0 += Q * X / (kHeatCapacityIce * S);
        else
            Tsnow0 += (L / Tot) * Q * X / (kHeatCapacityWater * L) + (S / Tot) * Q * X / (kHeatCapacityIce * S);
    }
    const double Tw = WetBulbTemperature(T, x.ea, in.elevation[row][col]);

    double M = 0;
    if (Tsnow0 > kMeltingPoint) {
        const double H = (Tsnow0 - kMeltingPoint) * kHeatCapacityIce * S;
        Tsnow0 = kMeltingPoint;
        if (Tw <= 0)
            evaporation = (evaporation - H / kSublimation) * w;
        else
            M = H / kFusion;
    }
    if (evaporation < 0) {
        S += evaporation;
        if (S < 0) {
            L += S;
            S = 0;
        }
        if (L < 0) {
            evaporation -= L;  // only what was there can leave
            L = 0;
        }
        Tot = S + L;
        E -= evaporation;  // the shares of a step add up
    }
    Tsurf = Ts;
    Tsnow = Tsnow0;
    if (Tot <= 0) {
        Tsurf = nodata;
        Tsnow = nodata;
    }
    return M;
}

void schneemodellklasse::ColdEnergyBalance(double T, double w, int row, int col, double P, double& S, double& L,
                                           double& Tot, double TsGiven, double Tsnow0, double& Tsnow,
                                           double& Tsurf, double& E) const {
    const double dt = timeStep;
    const double TairK = T + kMeltingPoint;
    const double h = in.humidity[row][col];
    const double c = in.cloudiness[row][col];
    Climate x{TairK, h * (TairK > kMeltingPoint ? OverWater(T) : OverIce(T)), 0.18 + 0.098 * in.wind[row][col], 0,
              c, in.albedo[row][col], in.radiation[row][col], in.rainFraction[row][col], in.snowFraction[row][col]};
    x.k = P != 0 ? 0.24 : c <= 0.2 ? 0.08 : c < 0.6 ? 0.17 : 0.2;
    const bool given = TsGiven != nodata;
    const auto latentAt = [&](double Ts) { return LatentHeat(x, OverIce(Ts - kMeltingPoint)); };

    const double Ts0 = (L > 0 || TairK > kMeltingPoint + 2) ? kMeltingPoint : given ? TsGiven : TairK - 2;
    double Ts = Ts0;
    double step = -10;
    double Qprev = 0;
    bool halving = false;
    double LE = 0;
    double Q = 0;
    for (int n = 1;; ++n) {
        LE = latentAt(Ts);
        Q = Balance(x, Ts, LE, dt, p.LWINcorr, p.LWOUTcorr);
        if (std::fabs(Q) <= 0.25 || n == 151 || L > 0 || given) break;
        double factor = 1;
        if (n == 1) {
            factor = Q < 0 ? 1 : -1;
        } else if ((Q < 0 && Qprev <= 0) || (Q > 0 && Qprev > 0)) {
            factor = halving ? 0.5 : 1;
        } else {
            const double ratio = std::fabs(Q / (Q - Qprev));
            factor = ratio < 1 ? -ratio : -0.5;
            halving = true;
        }
        step *= factor;
        Ts += step;
        Qprev = Q;
    }
    if (!given) {
        if (TairK - Ts > 13) {
            Ts = TairK - 13;
            LE = latentAt(Ts);
        }
        if (Ts > kMeltingPoint) {
            LE = LatentHeat(x, 6.1071);
            Ts = kMeltingPoint;
        }
    }

    double Tsnow1 = Tsnow0 + 0.3 * (Ts - Tsnow0) * (0.6 * w * dt * 60 * 1000) / (kHeatCapacityIce * Tot * Tot);
    Tsnow1 = Tsnow0 < Ts ? std::min(Tsnow1, Ts) : std::max(Tsnow1, Ts);
    Tsnow1 = std::min(Tsnow1, kMeltingPoint);

    double V = -LE * dt * 60 * w / kSublimation;  // leaves the snow; negative: deposits on it
    S -= V;
    if (S < 0) {
        L += S;
        S = 0;
    }
    bool emptied = false;
    if (L < 0) {
        V += L;
        L = 0;
        emptied = true;
    }
    if (!emptied) {
        const double F = -w * dt * 60 * Q / kFusion;
        if (F > 0 && L > 0) {
            if (F <= L) {
                L -= F;
                S += F;
            } else {
                const double before = L;
                S += L;
                L = 0;
                Tsnow1 -= (F - before) * kFusion / (kHeatCapacityIce * S);
                Tsnow1 = std::max(Tsnow1, Ts - 3);
            }
        }
    }
    Tot = S + L;
    E += V;  // the shares of a step add up
    Tsurf = Ts;
    Tsnow = Tsnow1;
    if (Tot <= 0) {
        Tsurf = nodata;
        Tsnow = nodata;
    }
}
