// The snow point model: one store of one cell for one share of a step. The
// cell's values are read here; the arithmetic is in snowpoint_kernels.h.
#include "snowmod.h"
#include "snowpoint_kernels.h"

double schneemodellklasse::SurfaceTemperatureInput(int row, int col) const {
    // The surface temperature grid is optional: a null pointer yields nodata for each cell, and
    // the same marker is passed on for cells that have a grid.
    if (!in.surfaceTemperature) return nodata;
    return snowkernel::GivenSurfaceK(in.surfaceTemperature[row][col], nodata);
}

snowkernel::Settings schneemodellklasse::KernelSettings() const {
    snowkernel::Settings k;
    k.method = p.method;
    k.T0 = p.T0;
    k.C0 = p.C0;
    k.C1 = p.C1;
    k.C2 = p.C2;
    k.CRFR = p.CRFR;
    k.rmf = RMF;
    k.lwIn = p.LWINcorr;
    k.lwOut = p.LWOUTcorr;
    k.stepsPerDay = stepsPerDay;
    k.stepMinutes = timeStep;
    k.none = nodata;
    return k;
}

// Fills only the fields that the chosen method uses, so grids of other methods are not touched and
// the remaining fields keep their initial values. T, P, snowfall and rainfall are set by the
// caller.
void schneemodellklasse::ReadWeather(int row, int col, snowkernel::Weather& x) const {
    const int m = p.method;
    if (!IsTemperatureIndexMethod(m)) x.wind = in.wind[row][col];
    if (m == 4) x.vapour = in.vapourPressure[row][col];
    if (snowkernel::IsRainOnSnowMethod(m) && exposureCorrection)
        x.exposure = snowkernel::ExposureCorrection(exposureCorrection[row][col]);
    if (IsEnergyBalanceMethod(m)) {
        x.humidity = in.humidity[row][col];
        x.cloudiness = in.cloudiness[row][col];
        x.radiation = in.radiation[row][col];
        x.albedo = in.albedo[row][col];
        x.elevation = in.elevation[row][col];
        x.surfaceK = SurfaceTemperatureInput(row, col);
    }
}

double schneemodellklasse::SnowPointModel(double T, double w, int row, int col, double& fs, double& S, double& L,
                                          double& Tot, double& Tsnow, double& Tsurf, double& E, bool onGlacier) {
    const int m = p.method;
    double& waterCell = in.water[row][col];
    snowkernel::Weather x;
    x.T = T;

    // Rain and snow; a lake cell with ponded water gets rain only.
    fs = SnowShare(T);
    // Must precede the split, which takes fs as its snow share; fs is also a reference, so the
    // caller sees the 0.
    if (PondedLake(row, col)) fs = 0;
    if (!onGlacier) {
        snowkernel::Fall f;
        if (IsDepositionMethod(m)) {
            double d = in.depositionIndex[row][col];
            if (d == nodata) d = 0;  // no index: no extra snow
            f = snowkernel::SplitWithDeposition(fs, waterCell, d);
        } else {
            f = snowkernel::Split(fs, waterCell);
        }
        in.rainFraction[row][col] = f.rain;
        // waterCell refers to the input grid itself, so the changed amount stays there; another
        // off-glacier call on this cell would start from it.
        if (IsDepositionMethod(m)) waterCell = f.water;
        in.snowFraction[row][col] = f.snow;
        x.P = f.water;
        x.snowfall = f.snow;
        x.rainfall = f.rain;
    } else {
        // On a glacier nothing is split: the rain and snow grids must already hold this cell's
        // values, and fs does not affect them.
        x.P = waterCell;
        x.snowfall = in.snowFraction[row][col];
        x.rainfall = in.rainFraction[row][col];
    }
    ReadWeather(row, col, x);

    // The order of these six values matters: all are doubles, so a swap would still compile.
    snowkernel::Store s{S, L, Tot, Tsnow, Tsurf, E};
    const double M = snowkernel::Share(KernelSettings(), x, w, s);
    S = s.S;
    L = s.L;
    Tot = s.Tot;
    Tsnow = s.Tsnow;
    Tsurf = s.Tsurf;
    E = s.E;
    return M;
}
