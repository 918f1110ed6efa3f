// Construction, hand-overs and release of the evapotranspiration.
#include "constructor_error.h"
#include "diaglog.h"
#include "etpetr.h"
#include "notavailable.h"

verdunstungsmodellklasse::verdunstungsmodellklasse(int& error, DiagLog& log, const std::string& moduleName,
                                                   const ModelContext& context) try
    : teilmodellklasse(log, moduleName, context, 1, true) {
    error = 0;
    if (flowControlParameter == 0) return;
    SubmodelNotAvailableYet(log, moduleName);
} catch (...) {
    HandOnConstructorError(error);
}

void verdunstungsmodellklasse::BindSoilGrids() {
    if (flowControlParameter == 0) return;
    soilStorage = (*pool)[NeedGrid("soil_storage")].matrix;
    availableSoilMoisture = (*pool)[NeedGrid("available_soil_moisture")].matrix;
}

void verdunstungsmodellklasse::SetExposureCorrectionGrid(Matrix grid) {
    if (flowControlParameter != 0) exposureCorrection = grid;
}

void verdunstungsmodellklasse::SetSolidSnowStorageGrid(Matrix grid) {
    if (flowControlParameter != 0) solidSnowStorage = grid;
}

void verdunstungsmodellklasse::DeleteModule() { modelobject::DeleteModule(); }
