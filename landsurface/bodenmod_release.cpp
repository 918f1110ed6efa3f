// A run that ends with an error is not torn down, so the soil model's
// tables and grids are freed with the object then, without writing
// anything; after DeleteModule nothing is left to free.
#include "bodenmod.h"
#include "zonalstatistic.h"

bodenmodellklasse::~bodenmodellklasse() {
    for (zonalstatistic*& table : tables) {
        delete table;
        table = nullptr;
    }
    Matrix* grids[10] = {
        &saturationDeficit,      &unsaturatedStorage, &interflowStorage, &inactiveSoilMoisture, &inactiveFieldCapacity,
        &saturatedSoilPartition, &soilStorageOld,     &directFlow,       &interflowGrid,        &peakFlow};
    for (Matrix* grid : grids)
        if (*grid) free_matrix(*grid, 1, nrows, 0, ncols);
    if (subbasinRunoff) free_matrix(subbasinRunoff, 0, 1, 0, subbasinCount + 1);
}
