// The parameter tables of the set-up and the land-use parameter grids made
// from them.
#include "defltuzr.h"

void defaultini::ReadMultilayerLanduseTable(int /*variant*/) {}
void defaultini::ReadLanduseTable(int /*variant*/) {}
void defaultini::ReadSoilTable(int /*variant*/) {}
void defaultini::FreeTables() {}

void defaultini::generateMultiLayerParameterGrids(int /*layers*/) {}
// Nothing is kept while the land-use phenology keeps no end state.
void defaultini::WriteEndStateStack() {}
