// Shadows of the terrain: rays cast over the elevation model away from the
// sun, integer-stepped like a line drawing, mark every cell below them.
#include <cmath>

#include "expokorr.h"

void expokorrklasse::ShadingSweep(double azimuth, double sunElevation) {
    const int dr = (azimuth <= 1.570796326795 || azimuth > 4.7123889803850005) ? 1 : -1;
    const int dc = azimuth <= 3.14159265359 ? -1 : 1;
    const bool rowMajor = std::fabs(std::cos(azimuth)) > 0.707106781;
    const long n = rowMajor ? nrows : ncols;
    const long k = rowMajor ? static_cast<long>(std::fabs(n * std::tan(azimuth)))
                            : static_cast<long>(std::fabs(n * std::cos(azimuth) / std::sin(azimuth)));
    const double drop = rowMajor ? std::fabs(cellsize / std::cos(azimuth)) * std::tan(sunElevation)
                                 : std::fabs(cellsize / std::sin(azimuth)) * std::tan(sunElevation);

    auto march = [&](int r, int c) {
        double height = elevation[r][c];
        long error = -(n / 2);
        for (;;) {
            height -= drop;
            if (rowMajor)
                r += dr;
            else
                c += dc;
            error += k;
            if (error >= 0) {
                if (rowMajor)
                    c += dc;
                else
                    r += dr;
                error -= n;
            }
            if (r < 1 || r > nrows || c < 1 || c > ncols) return;
            if (!IsActive(r, c)) continue;
            if (height > elevation[r][c]) {
                shadow[r][c] = 1.0;
            } else {
                shadow[r][c] = 0.0;
                height = elevation[r][c];
            }
        }
    };

    const int nearRow = dr == 1 ? 1 : nrows;
    const int farRow = dr == 1 ? nrows : 1;
    const int nearColumn = dc == -1 ? ncols : 1;
    const int farColumn = dc == -1 ? 1 : ncols;
    // From the far edge row towards the sun, then along the near edge row.
    for (int r = farRow; r != nearRow; r -= dr) march(r, nearColumn);
    for (int c = farColumn;; c -= dc) {
        march(nearRow, c);
        if (c == nearColumn) break;
    }
}
