// What a cell adds to the zone tables of the snow model, for the cell loop
// that takes the sums itself and for the pass after the slides.
#pragma once

#include "snowmod.h"

inline void schneemodellklasse::AddZoneCell(int r, int c, ZoneRowSums::Cell& cell) const {
    const ZoneFeeds& z = zoneFeeds;
    const int first = z.storage ? 1 : 0;
    if (z.storage) cell.Add(0, out.solid[r][c] + out.liquid[r][c], 1);
    for (int k = 0; k < z.count; ++k) {
        const double v = z.feeds[k].grid[r][c];
        if (!z.feeds[k].onlyValid || v > nodata + 1) cell.Add(first + k, v, 1);
    }
}
