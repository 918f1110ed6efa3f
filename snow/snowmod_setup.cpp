// Construction, hand-overs and release of the snow model.
#include "constructor_error.h"
#include "diaglog.h"
#include "notavailable.h"
#include "snowmod.h"

schneemodellklasse::schneemodellklasse(int& error, DiagLog& log, const std::string& moduleName,
                                       const ModelContext& context) try
    : teilmodellklasse(log, moduleName, context, 1, true) {
    error = 0;
    if (flowControlParameter == 0) return;
    SubmodelNotAvailableYet(log, moduleName);
} catch (...) {
    HandOnConstructorError(error);
}

int schneemodellklasse::SetExposureCorrectionGrid(Matrix grid) {
    if (flowControlParameter != 0) exposureCorrection = grid;
    return flowControlParameter;
}

Matrix schneemodellklasse::GetSolidSnowStorageGrid() { return flowControlParameter != 0 ? solidSnowStorage : nullptr; }

int schneemodellklasse::GetSnowMethod() { return flowControlParameter > 0 ? method : 0; }

void schneemodellklasse::SetPrecipitationSource(bool beforeSnow) {
    if (flowControlParameter == 0) return;
    interceptionBeforeSnow = beforeSnow;
    if (waterInput) return;
    const int index = beforeSnow ? NeedOneOf3Grids("throughfall0", "precipitation", "ungueltiger_Name")
                                 : NeedGrid("precipitation");
    waterInput = (*pool)[index].matrix;
}

void schneemodellklasse::InitTracers(int& error, int count, tracer_info* list, StatisticsList* statisticsList,
                                     int statisticsListSize) {
    error = 0;
    if (flowControlParameter == 0) return;
    teilmodellklasse::InitTracers(error, count, list, statisticsList, statisticsListSize);
    if (error != 0) throw error;
}

void schneemodellklasse::DeleteTracers() {
    if (flowControlParameter != 0) teilmodellklasse::DeleteTracers();
}

int schneemodellklasse::SetSubbasinGlacierOutflowTarget(Matrix table) {
    if (flowControlParameter == 0) return flowControlParameter;
    glacierOutflowTarget = table;
    SetInitialized(1);
    return flowControlParameter;
}

void schneemodellklasse::DeleteModule() { modelobject::DeleteModule(); }
