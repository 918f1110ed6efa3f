// Grids derived at set-up from the zone grid, the elevation model and the
// soil table, made only where the control file does not supply them.
#include "defltuzr.h"

void defaultini::CheckCellSizes() {}
void defaultini::MakeCoordinateGrids() {}
void defaultini::make_Slope_and_Aspect() {}
void defaultini::make_nFK_kWert_and_Na() {}
void defaultini::check_ice_firn_grid() {}

void defaultini::FillNodataFromNeighbours(int row, int column, Matrix m) {
    double sum = 0;
    int count = 0;
    for (int r = row - 1; r <= row + 1; ++r)
        for (int c = column - 1; c <= column + 1; ++c) {
            if ((r == row && c == column) || r < 1 || r > nrows || c < 1 || c > ncols) continue;
            if (m[r][c] == nodata) continue;
            sum += m[r][c];
            ++count;
        }
    if (count > 0) m[row][column] = sum / count;
}
