// Placeholders of the grid and stack files and of the output by write code,
// so that the library links until their implementation is merged.
#include "modelobject.h"

int modelobject::ReadStack(const std::string&, Matrix3d&, bool) { return 0; }
void modelobject::ReadGrid(const std::string&, Matrix&, int, bool, bool, bool, bool, bool, double) {}
void modelobject::WriteStack(const std::string&, Matrix3d, int, bool, bool) {}
void modelobject::WriteGrid(const std::string&, Matrix, bool, bool) {}
void modelobject::WriteGridMasked(const std::string&, Matrix, bool, bool) {}
void modelobject::WriteGridOutput(int) {}
void modelobject::HandleGridOutput(int, int, bool) {}
