// Inverse distance weighting, isotropic and in the frame of an anisotropy
// ellipse, and the rotation of stations and cells into that frame.
#include <cmath>

#include "diaglog.h"
#include "grid_catalogue.h"
#include "idw_kernel.h"
#include "meteoint.h"
#include "model_error.h"
#include "one_based.h"

namespace {
// Serves only the range check of the slope in InitAnisotropy, which is done in radians.
constexpr double kHalfPi = 1.570796326795;
constexpr double kPi = 3.14159265358979323846;
constexpr int kCodeAnisotropy = 54;
}  // namespace

// Goes through polar coordinates about the corner (xll, yll): the distance r stays as it is and
// the angle is turned back by anisotropySlope. With a slope of pi/2, a point 10 m straight above
// the corner has a = pi/2 - pi/2 = 0 and lands at (xll + 10, yll).
void meteointerpol::Rotate(double x, double y, double& xr, double& yr) const {
    const double dx = x - xll;
    const double dy = y - yll;
    const double r = std::sqrt(dx * dx + dy * dy);
    double a;
    // The corner itself also takes this branch, with -pi/2, but its r is 0 and so it maps onto
    // itself.
    if (dx == 0)
        a = dy > 0 ? kPi / 2 : -kPi / 2;
    else
        a = std::atan2(dy, dx);
    a -= anisotropySlope;
    xr = xll + r * std::cos(a);
    yr = yll + r * std::sin(a);
}

// Has to run before anything that reads stationX and stationY, since they are filled here. Both
// limits are tested inside the file loop, ahead of the copying, so a bad slope or ratio throws
// before any coordinates are replaced.
void meteointerpol::InitAnisotropy() {
    // An integer key of the exponent, to three decimals: 2 gives 2000 and 1.5 gives 1500.
    weightMode = static_cast<int>(std::floor(1000 * idwWeight));
    for (int f = 0; f < fileCount; ++f) {
        if (anisotropySlope < -kHalfPi || anisotropySlope > kHalfPi) {
            *log << "FATAL: anisotropy slope has to range from -90 to +90 degree \n[end-entry]";
            throw ModelError(kCodeAnisotropy);
        }
        // Put as a negation so that a NaN ratio is refused as well.
        if (!(anisotropyRatio > 0 && anisotropyRatio <= 1)) {
            *log << "FATAL: ratio of anisotropy has to range from +1 to >0 liegen[end-entry]";
            throw ModelError(kCodeAnisotropy);
        }
        const StationFile& file = *files[static_cast<std::size_t>(f)];
        const int n = file.StationCount();
        std::vector<double>& xs = stationX[static_cast<std::size_t>(f)];
        std::vector<double>& ys = stationY[static_cast<std::size_t>(f)];
        // Stations count from 1, so n + 1 elements are copied to keep slot zero and the numbering
        // of the file.
        xs.assign(file.X(), file.X() + n + 1);
        ys.assign(file.Y(), file.Y() + n + 1);
        // A ratio of 1 is the isotropic case and leaves the plain copies in place. The rotation
        // reads from the file and not from the copies, so a second call does not turn the stations
        // twice.
        if (anisotropyRatio < 1) {
            const OneBased<double> rotatedX = PastSlotZero(xs), rotatedY = PastSlotZero(ys);
            for (int i = 1; i <= n; ++i) Rotate(file.X()[i], file.Y()[i], rotatedX[i], rotatedY[i]);
        }
    }
}

// Takes the first pool entry without a file name for the x grid and the one after it for the y
// grid, then fills both with the cell positions in the rotated frame.
void meteointerpol::CreateRotatedCoordinateGrids() {
    int index = 1;
    while (index < GridPool::kCapacity && (*pool)[index].hasFileName) ++index;
    // Two neighbouring entries are needed, so index + 1 has to lie inside the pool too; a hit on
    // the very last entry is refused.
    if (index + 1 >= GridPool::kCapacity) {
        *log << "FATAL: no more free grids in memeory, (max. " << GridPool::kCapacity << ")![end-entry]";
        throw ModelError(12);
    }
    rotatedIndex = index;
    rotatedXGrid.Allocate(firstRow, lastRow, ncols, nrows, 0.0);
    rotatedYGrid.Allocate(firstRow, lastRow, ncols, nrows, 0.0);
    Matrix xr = rotatedXGrid.get();
    Matrix yr = rotatedYGrid.get();
    const std::string xName = grids::kRotatedXPrefix + objectName;
    const std::string yName = grids::kRotatedYPrefix + objectName;
    RegisterGrid(index, xName, xr, nullptr, 1, xName, 0, firstRow, lastRow);
    RegisterGrid(index + 1, yName, yr, nullptr, 1, yName, 0, firstRow, lastRow);
    for (int r = firstRow; r <= lastRow; ++r)
        for (int c = 1; c <= ncols; ++c) {
            // Nodata is carried over unrotated, because turning it would yield a number that later
            // tests for nodata could not recognise.
            if (coordX[r][c] == nodata) {
                xr[r][c] = yr[r][c] = nodata;
                continue;
            }
            Rotate(coordX[r][c], coordY[r][c], xr[r][c], yr[r][c]);
        }
    // From here on the cell positions are in the same frame as the stations that InitAnisotropy
    // has rotated; distances between the two make sense only if both are.
    methodX = xr;
    methodY = yr;
}

namespace {

// The IDW value of file f with the weights left in weights[1..n].
double Weighted(const StationFile& file, const std::vector<double>& xs, const std::vector<double>& ys,
                const idw::Settings& settings, double bound, double* weights, double x, double y) {
    idw::Stations stations;
    stations.Pack(file.StationCount(), xs.data(), ys.data(), file.Values(), bound);
    // Sized by the padded station count plus slot zero, which can be more than the caller's array
    // holds. Only the entries 1..n are handed back, so callers need no room for padding.
    std::vector<double> all(static_cast<std::size_t>(stations.padded) + 1, 0.0);
    const double v = idw::Value<true>(stations, settings, x, y, all.data());
    for (int i = 1; i <= file.StationCount(); ++i) weights[i] = all[static_cast<std::size_t>(i)];
    return v;
}

}  // namespace

// Works in map coordinates with a ratio of 1, so x and y must not be rotated. Without stations it
// returns missing and leaves weights untouched.
double meteointerpol::IdwValue(int f, double* weights, double x, double y) const {
    const std::size_t i = static_cast<std::size_t>(f);
    if (!files[i] || files[i]->StationCount() < 1) return missing;
    const StationFile& file = *files[i];
    std::vector<double> xs(file.X(), file.X() + file.StationCount() + 1);
    std::vector<double> ys(file.Y(), file.Y() + file.StationCount() + 1);
    return Weighted(file, xs, ys, idw::MakeSettings(weightMode, idwWeight, 1.0, maxDistance, missing), bound, weights,
                    x, y);
}

// Uses the coordinates prepared by InitAnisotropy, so x and y have to be in that same frame, as
// methodX and methodY are.
double meteointerpol::IdwValueAnisotropic(int f, double* weights, double x, double y) const {
    const std::size_t i = static_cast<std::size_t>(f);
    if (!files[i] || files[i]->StationCount() < 1) return missing;
    return Weighted(*files[i], stationX[i], stationY[i],
                    idw::MakeSettings(weightMode, idwWeight, anisotropyRatio, maxDistance, missing), bound, weights, x,
                    y);
}
