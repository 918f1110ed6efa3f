// The Penman-Monteith kernel of one vegetation layer and one part (day or
// night) of the step, as callers outside the cell loop see it.
#include <vector>

#include "etpetr_penman.h"

double verdunstungsmodellklasse::SaturationVapourPressure(double t) { return etppenman::SaturationVapourPressure(t); }

double verdunstungsmodellklasse::PenmanMonteithCell(double t, double f, int k, int r, int c, int dayFlag,
                                                    CellChain& cell, double& es, double& ei) {
    std::vector<LayerRow> layerRows(layers.size());
    Row row;
    GatherRow(r, layerRows.data(), row);
    double extinction = 0, leafScale = 0;
    LightTerms(r, c, extinction, leafScale);
    LayerCell in;
    GatherLayer(row, c, k, extinction, cell, in);
    return PenmanMonteithPart(t, f, row, c, in, leafScale, dayFlag, cell, es, ei);
}
