// The snow point model: one store of one cell for one share of a step.
#include <algorithm>
#include <cmath>

#include "snowmod.h"

namespace {

constexpr double kMeltingPoint = 273.16;  // K

}  // namespace

double schneemodellklasse::SurfaceTemperatureInput(int row, int col) const {
    if (!in.surfaceTemperature) return nodata;
    const double v = in.surfaceTemperature[row][col];
    if (v == nodata) return nodata;  // no input at this cell
    return v < 100 ? v + kMeltingPoint : v;
}

double schneemodellklasse::SnowPointModel(double T, double w, int row, int col, double& fs, double& S, double& L,
                                          double& Tot, double& Tsnow, double& Tsurf, double& E, bool onGlacier) {
    const int m = p.method;
    double& waterCell = in.water[row][col];
    double P = waterCell;

    // Rain and snow.
    fs = SnowShare(T);
    if (lakeFlag != 0 && lakeCodes && pondStorage && lakeCodes[row][col] > 0 && pondStorage[row][col] > 0) fs = 0;

    double snowfall = 0, rainfall = 0;
    if (!onGlacier) {
        snowfall = fs * P;
        rainfall = (1 - fs) * P;
        in.rainFraction[row][col] = rainfall;
        if (IsDepositionMethod(m)) {
            double d = in.depositionIndex[row][col];
            if (d == nodata) d = 0;  // no index: no extra snow
            P += d * snowfall;
            waterCell = P;
            snowfall *= 1 + d;
        }
        in.snowFraction[row][col] = snowfall;
    } else {
        snowfall = in.snowFraction[row][col];
        rainfall = in.rainFraction[row][col];
    }
    S += w * snowfall;
    L += w * rainfall;
    Tot = S + L;

    // Temperatures of the energy balance.
    const bool eb = IsEnergyBalanceMethod(m);
    double TsGiven = nodata;
    double Tsnow0 = 0;
    if (eb) {
        // The surface temperature carried from the last step enters no
        // balance: warm snow melts at 273.16 K and the cold search starts
        // afresh; only a given surface temperature replaces them.
        const double TairK = T + kMeltingPoint;
        TsGiven = SurfaceTemperatureInput(row, col);
        if (TsGiven != nodata) TsGiven = std::min(TsGiven, kMeltingPoint);
        Tsnow0 = (Tsnow == nodata || Tsnow == 0) ? std::min(TairK, kMeltingPoint) : Tsnow;
    }

    if (T > p.T0) {
        if (S <= 0) {
            Tsurf = nodata;
            Tsnow = nodata;
            return 0;
        }
        double M = 0;
        if (IsTemperatureIndexMethod(m)) {
            M = p.C0 * (T - p.T0) / stepsPerDay;
        } else if (IsTemperatureWindMethod(m)) {
            M = (p.C1 + p.C2 * in.wind[row][col]) * (T - p.T0) / stepsPerDay;
        } else if (m == 3 || m == 4) {
            if (P > 2.4 / stepsPerDay) {
                const double e = m == 3 ? SaturationVapourPressure(T) : in.vapourPressure[row][col];
                const double f = p.C1 + p.C2 * in.wind[row][col];
                M = 0.6 * T / stepsPerDay + f * T / stepsPerDay + (e - 6.11) * f / (0.662 * stepsPerDay) +
                    0.006 * P * T;
            } else {
                const double r = exposureCorrection ? (1 + exposureCorrection[row][col]) / 2 : 1.0;
                M = (T - p.T0) * r * RMF / stepsPerDay;
            }
        } else {
            M = WarmEnergyBalance(T, w, row, col, P, S, L, Tot, TsGiven, Tsnow0, Tsnow, Tsurf, E);
        }
        return M * w;
    }

    if (m == 3 || m == 4) {
        const double R = std::fabs(p.CRFR * RMF * (T - p.T0) / stepsPerDay) * w;
        if (L >= R) {
            L -= R;
            S += R;
        } else {
            S += L;
            L = 0;
        }
        return 0;
    }
    if (!eb) return 0;
    if (S <= 0) {
        Tsurf = nodata;
        Tsnow = nodata;
        return 0;
    }
    ColdEnergyBalance(T, w, row, col, P, S, L, Tot, TsGiven, Tsnow0, Tsnow, Tsurf, E);
    return 0;
}
