// The yearly update of the dynamic glaciers at the mass-balance date: the
// balance since the last date changes each glacier's volume, volume-area
// scaling gives the new area, and the difference in whole cells is spread
// over the glacier's elevation bands, the lowest band most. The balance of
// the fractions given up then stays with the cells that remain.
#include <cmath>

#include "diaglog.h"
#include "snowmod.h"

namespace {

// A remaining change no larger than this, in either direction, counts as done.
constexpr double kTolerance = 1e-5;  // cells
// Upper limit of passes for one glacier. A pass that merely rebuilds the bands counts as well.
constexpr int kIterations = 31;

}  // namespace

// The order matters: the second call compares the fractions and codes left by the first with those
// kept in gl.cellsOld and gl.codesOld. A negative argument stands for all glaciers.
void schneemodellklasse::UpdateDynamicGlaciers() {
    UpdateGlaciers();
    UpdateGlacierCells(-1);
}

void schneemodellklasse::UpdateGlaciers() {
    if (!in.glacier || !in.glacierCodes || g.method <= 10) return;
    for (glacierclass& glacier : glaciers) {
        glacier.ResetCells();
        // Starting from the volume kept at the last update lets the cell loop below add exactly
        // the balance since then.
        glacier.SetVolume(glacier.OldVolume());
    }
    ComputeGlacierAreas(-1);
    for (glacierclass& glacier : glaciers) {
        // Without a known minimum elevation the cells are counted again together with their
        // elevations. The first count is reset before that, so that no cell enters twice.
        if (glacier.MinimumElevation() == glacierclass::kNoMinimum) {
            glacier.ResetCells();
            ComputeGlacierAreasAndElevations(glacier.Code());
        }
        glacier.CreateElevationBands();
    }
    // One fill serves all glaciers, so it has to wait until each of them has its bands.
    FillElevationBands(-1);

    // The balance since the last date, as ice volume (the 0.85 turns water
    // into ice equivalent).
    const Matrix f = in.glacier;
    // A cellsize of 100 gives 0.01. With a divisor of 0.85, a fully glacierized cell whose balance
    // fell by 850 then changes the volume by -850 / 0.85 / 1000 * 0.01 = -0.01.
    const double cellArea = cellsize * cellsize / 1e6;
    for (int r = 1; r <= nrows; ++r) {
        const RowExtent e = ActiveColumns(r);
        for (int c = e.first; c <= e.last; ++c) {
            const int i = GlacierOfCell(r, c, 0);
            if (i < 0 || !(f[r][c] >= 0)) continue;
            const double B = gl.massBalance[r][c], Bold = gl.oldMassBalance[r][c];
            // With nodata on either side there is no difference to take, and the marker itself
            // would enter the volume as a huge balance.
            if (B == nodata || Bold == nodata) continue;
            // A cell holds at most its own area of glacier.
            glaciers[static_cast<std::size_t>(i)].AddVolume((B - Bold) / dynamicGlacierDivisor *
                                                            GlacierPart(f[r][c], nodata) / 1000 * cellArea);
        }
    }
    *log << "DEBUG: Glacierbalance\n[end-entry]";

    for (std::size_t i = 0; i < glaciers.size(); ++i) {
        glacierclass& glacier = glaciers[i];
        // The new volume must be complete here: it gives the area, and the area gives the number
        // of cells to change.
        glacier.VolumeToArea();
        glacier.ComputeCellsToChange();
        *log << "DEBUG: Glacier:\t" << static_cast<long>(i) << "\nOld Volume:\t" << glacier.OldVolume()
             << "\nNew Volume:\t" << glacier.Volume() << "\nOld Area:\t" << glacier.OldArea() << "\nNew Area:\t"
             << glacier.Area() << "\n[end-entry]";
        // Sets up the bands anew from the present cells when the current bands cannot take up the
        // whole change. The number of cells still to change is read again afterwards, so it has to
        // survive the rebuild.
        const auto rebuild = [&]() {
            glacier.ResetCells();
            // The sign gives the direction: negative shrinks, positive grows. A growing glacier
            // gets an extra fill before its area is counted again.
            if (glacier.CellsToChange() <= 0) {
                *log << "DEBUG: shrinking the glacier...[end-entry]";
            } else {
                *log << "DEBUG: growing the glacier...[end-entry]";
                FillElevationBandsOfGlacier(glacier.Code());
            }
            ComputeGlacierAreas(glacier.Code());
            if (glacier.MinimumElevation() == glacierclass::kNoMinimum) {
                glacier.ResetCells();
                ComputeGlacierAreasAndElevations(glacier.Code());
            }
            glacier.CreateElevationBands();
            FillElevationBands(glacier.Code());
        };
        bool done = false;
        for (int iteration = 0; iteration < kIterations; ++iteration) {
            const double N = glacier.CellsToChange();
            // Tested at the head of a pass, so a glacier without change leaves at once, and the
            // result of a change is confirmed by the next pass.
            if (std::fabs(N) <= kTolerance) {
                done = true;
                break;
            }
            const double n = glacier.Bands().empty() ? 0 : glacier.CountChangeableCells(N);
            // With no bands, or less than one cell that can change, this pass rebuilds the bands
            // and leaves the change to the next.
            if (n < 1) {
                rebuild();
                continue;
            }
            const double fraction = glacier.FractionPerIterationFor(N);
            *log << "DEBUG: number of cells to add: \t" << N << "\nnumber of changeable cells: \t" << n
                 << "\nfraction of cells to add per iteration: \t" << fraction << "[end-entry]";
            double rest = 0;
            const int bands = static_cast<int>(glacier.Bands().size());
            // What the bands return is summed and becomes the change still to be made in the next
            // pass.
            for (int k = 0; k < bands; ++k) rest += glacier.ChangeBands(fraction, k);
            glacier.SetCellsToChange(rest);
            if (std::fabs(rest) > kTolerance) rebuild();
        }
        // Running out of passes is not fatal: the model goes on with the extent reached so far.
        if (!done)
            *log << "WARNING: \n----------- WARNING: ----------\nThere were too many iterations when trying to remove "
                    "or add glacier areas for glacier"
                 << static_cast<long>(i) << "\n-----------------------------\n[end-entry]";
        *log << "DEBUG: ---------------------------------\n\n[end-entry]";
        // The area counted by the last rebuild, if any, stands for the new
        // area.
        glacier.SetOldArea(glacier.Area());
        // The next update starts from this volume.
        glacier.SetOldVolume(glacier.Volume());
    }
}

// Keeps each glacier's balance sum while its extent changes. If two full cells hold -100 and -300
// and the second is given up, -300 is lost, the new fractions sum to 1, and the first cell ends at
// -400.
void schneemodellklasse::UpdateGlacierCells(int k) {
    if (!in.glacier || !in.glacierCodes || g.method <= 10) return;
    const auto concerned = [k](const glacierclass& glacier) { return k < 0 || glacier.Code() == k; };
    // The sums are members of the glacier and would otherwise still hold the last update's values.
    for (glacierclass& glacier : glaciers)
        if (concerned(glacier)) glacier.lostMassBalance = glacier.newFractionSum = 0;
    const Matrix f = in.glacier;
    const Matrix codes = in.glacierCodes;
    const Matrix fOld = gl.cellsOld;
    const Matrix codesOld = gl.codesOld;
    const Matrix B = gl.massBalance;

    // What each glacier gave up: a cell that left gives all of its balance,
    // a cell that gained fraction a negative amount.
    for (int r = 1; r <= nrows; ++r) {
        const RowExtent e = ActiveColumns(r);
        for (int c = e.first; c <= e.last; ++c) {
            const double old = codesOld[r][c];
            if (subbasinGrid[r][c] == nodata || !(old >= 0) || B[r][c] == nodata || fOld[r][c] == nodata) continue;
            // Converting a double beyond the range of int is undefined, so such a code is skipped
            // before the cast.
            if (!(std::fabs(old) < 2147483647.0)) continue;
            const int position = GlacierPosition(static_cast<int>(std::trunc(old)));
            if (position < 0) continue;
            glacierclass& glacier = glaciers[static_cast<std::size_t>(position)];
            if (!concerned(glacier)) continue;
            // A value up to 0 is no glacier: it counts as 0.
            const double before = GlacierPart(fOld[r][c], nodata);
            // With an unchanged code just the difference counts. A cell that grew from 0.4 to 1
            // with a balance of -200 adds -0.6 * -200 = 120, which offsets the balance its new
            // part takes on.
            if (old == codes[r][c]) {
                if (f[r][c] != nodata) glacier.lostMassBalance += (before - GlacierPart(f[r][c], nodata)) * B[r][c];
            } else {
                // The cell now has another code or none, so its former glacier gives up the whole
                // old fraction.
                glacier.lostMassBalance += before * B[r][c];
            }
        }
    }
    for (int r = 1; r <= nrows; ++r) {
        const RowExtent e = ActiveColumns(r);
        for (int c = e.first; c <= e.last; ++c) {
            const int i = GlacierOfCell(r, c, 0);
            if (i >= 0 && concerned(glaciers[static_cast<std::size_t>(i)]))
                glaciers[static_cast<std::size_t>(i)].newFractionSum += GlacierPart(f[r][c], nodata);
        }
    }
    // A glacier that has vanished has a fraction sum of 0; its mean is set to 0 rather than
    // divided by it.
    for (glacierclass& glacier : glaciers)
        if (concerned(glacier))
            glacier.meanLostMassBalance =
                glacier.newFractionSum > 0 ? glacier.lostMassBalance / glacier.newFractionSum : 0;
    // Needs a pass of its own: B is the published balance grid itself, and changing it earlier
    // would falsify the losses still being summed from it.
    for (int r = 1; r <= nrows; ++r) {
        const RowExtent e = ActiveColumns(r);
        for (int c = e.first; c <= e.last; ++c) {
            const int i = GlacierOfCell(r, c, 0);
            if (i < 0 || !concerned(glaciers[static_cast<std::size_t>(i)]) || B[r][c] == nodata) continue;
            B[r][c] += glaciers[static_cast<std::size_t>(i)].meanLostMassBalance;
        }
    }
}
