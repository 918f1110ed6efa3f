// Input grids that the set-up reads anew during a run (a periodicity) or
// gives their set-up values back: the file holds what the first reading
// held, in the units of the file, so the new values get what the first ones
// got before the step uses them.
#include "bodenmod.h"

void bodenmodellklasse::FollowRenewedGrids() {
    if (flowControlParameter == 0) return;
    for (RenewableInput& input : renewableInputs) {
        if (!input.renewals.Renewed(*pool)) continue;
        CheckInputGrids(input.grid);
        if (input.grid == conductivity) ConvertConductivity();
        if (input.grid == topographic) ConvertTopographicIndex();
        // New soil moisture starts like the first: nothing taken from it yet.
        if (input.grid == soilStorage)
            for (int r = 1; r <= nrows; ++r)
                for (int c = 1; c <= ncols; ++c) soilStorageOld[r][c] = soilStorage[r][c];
    }
}
