// The Penman-Monteith kernel of one vegetation layer and one part (day or
// night) of the step, as callers outside the cell loop see it.
#include "etpetr_penman.h"

double verdunstungsmodellklasse::SaturationVapourPressure(double t) { return etppenman::SaturationVapourPressure(t); }

double verdunstungsmodellklasse::PenmanMonteithCell(double t, double f, int k, int r, int c, int dayFlag,
                                                    CellChain& cell, double& es, double& ei) {
    return PenmanMonteithPart(t, f, k, r, c, dayFlag, cell, es, ei);
}
