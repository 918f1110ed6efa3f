// Snow slides and deposition: the cells from the highest to the lowest, each
// passing a share of its snow and what arrived from above to its lower
// neighbours of the same zone. The order matters, so this runs on one thread.
#include "snowmod.h"

// Two passes: the first walks the cells in their stored order, takes snow from the stores and
// books it in the three mass grids; the second adds what came to rest to the stores. Snow that
// slid in is thus not taken from a store again in the same step.
void schneemodellklasse::Slides() {
    FollowRenewedSlideGrids();
    const bool glacierStore = gl.total != nullptr;
    const int grids[] = {EntryOf(out.total), EntryOf(out.liquid)};
    for (const int index : grids) ExchangeHook2(index);
    if (glacierStore && (g.method == 11 || g.method == 12 || g.method == 13)) {
        ExchangeHook2(EntryOf(gl.total));
        ExchangeHook2(EntryOf(gl.liquid));
    }

    // The passes below add to these grids, so the last step's masses must go first.
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c) {
            const double v = zoneGrid[r][c] != nodata ? 0.0 : nodata;
            out.inputMass[r][c] = out.mobileMass[r][c] = out.deposition[r][c] = v;
        }

    const double frac = p.slideMassFrac;
    // Takes frac of a store, the liquid keeping its share of the total.
    auto take = [frac](double& S, double& L, double& Tot) {
        // With frac 0.1, a store of 100 with 20 liquid gives 10 and keeps 90: 18 liquid and 72
        // solid.
        const double taken = Tot * frac;
        const double rest = Tot - taken;
        const double liquidShare = Tot > 0 ? L / Tot : 0;
        L = rest * liquidShare;
        S = rest - L;
        Tot = rest;
        return taken;
    };
    // Without a limit value nothing settles and all that arrives moves on.
    auto maxDeposition = [this](int r, int c) {
        const double v = out.maxDeposition[r][c];
        return v == nodata ? 0.0 : v;
    };

    for (int rr = 1; rr <= nrows; ++rr)
        for (int cc = rowExtents[rr].first; cc <= rowExtents[rr].last; ++cc) {
            // rr and cc are a place in the order, not the cell itself; the cell to treat is read
            // from the order grids there.
            if (!IsActive(rr, cc)) continue;
            const int r = static_cast<int>(out.orderRow[rr][cc]);
            const int c = static_cast<int>(out.orderCol[rr][cc]);
            const double zone = zoneGrid[r][c];
            const double f = glacierStore ? GlacierFraction(r, c) : 0;

            const int nr[4] = {r - 1, r, r, r + 1};
            const int nc[4] = {c, c - 1, c + 1, c};
            double w[4];
            double sum = 0;
            for (int n = 0; n < 4; ++n) {
                const bool inside = nr[n] >= 1 && nr[n] <= nrows && nc[n] >= 1 && nc[n] <= ncols;
                // The slide grids count from 1 in the order of nr and nc: row above, left, right,
                // row below.
                const double weight = in.slideFraction[n + 1][r][c];
                // A gap in a slide grid is no slide that way.
                w[n] = inside && zoneGrid[nr[n]][nc[n]] == zone && weight != nodata ? weight : 0.0;
                sum += w[n];
            }
            // Weights of 0.2 and 0.6 become 0.25 and 0.75, so the open directions together pass on
            // all of m.
            if (sum > 0)
                for (double& x : w) x /= sum;

            double& Tot = out.total[r][c];
            const bool noSnow = Tot <= 0 && (!glacierStore || gl.total[r][c] <= 0);
            double input = 0;
            if (!(noSnow || in.slope[r][c] < p.minSlideSlope)) {
                // A store is a depth on its own part of the cell; the factors 1 - f and f turn it
                // into a mean over the whole cell.
                if (f < 1 && Tot > 0) input = take(out.solid[r][c], out.liquid[r][c], Tot) * (1 - f);
                if (glacierStore && gl.total[r][c] > 0 && f > 0)
                    input += take(gl.solid[r][c], gl.liquid[r][c], gl.total[r][c]) * f;
            }
            out.inputMass[r][c] = input;

            const double m = input + out.mobileMass[r][c];
            if (sum <= 0) {
                // Without an outlet the mass waits here for the second pass.
                out.mobileMass[r][c] = m;
                continue;
            }
            out.mobileMass[r][c] = 0;
            for (int n = 0; n < 4; ++n) {
                const double share = m * w[n];
                if (!(share > 0)) continue;
                const int a = nr[n], b = nc[n];
                double& d = out.deposition[a][b];
                d += share;
                const double limit = maxDeposition(a, b);
                // With a limit of 5, 3 lying and 4 arriving, 5 stay and 2 move on. A neighbour
                // later in the order passes them on; one already treated keeps them for the second
                // pass.
                if (d > limit) {
                    out.mobileMass[a][b] += d - limit;
                    d = limit;
                }
            }
        }

    // Every cell takes up what was deposited and what still moves there.
    auto add = [](double& S, double& L, double& Tot, double x) {
        if (Tot <= 0) {
            S = Tot = x;
            L = 0;
            return;
        }
        const double liquidShare = L / Tot;
        Tot += x;
        L = Tot * liquidShare;
        S = Tot - L;
    };
    for (int r = 1; r <= nrows; ++r)
        for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) {
            if (!IsActive(r, c)) continue;
            const double f = glacierStore ? GlacierFraction(r, c) : 0;
            const double x = out.deposition[r][c] + out.mobileMass[r][c];
            // Both stores get the full x as a depth on their own part, since (1 - f) x + f x is x
            // over the cell.
            if (f < 1) add(out.solid[r][c], out.liquid[r][c], out.total[r][c], x);
            if (f > 0 && glacierStore) add(gl.solid[r][c], gl.liquid[r][c], gl.total[r][c], x);
        }

    for (Matrix grid : {out.total, out.liquid, out.solid, gl.total, gl.liquid, gl.solid, out.inputMass, out.mobileMass,
                        out.deposition})
        if (grid) ExchangeHook1(EntryOf(grid), grid);
}
