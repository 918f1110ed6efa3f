// Construction, hand-overs and release of the soil model.
#include "constructor_error.h"
#include "bodenmod.h"
#include "diaglog.h"
#include "notavailable.h"

bodenmodellklasse::bodenmodellklasse(int& error, DiagLog& log, const std::string& moduleName,
                                     const ModelContext& context) try
    : teilmodellklasse(log, moduleName, context, 1, true) {
    error = 0;
    if (flowControlParameter == 0) return;
    SubmodelNotAvailableYet(log, moduleName);
} catch (...) {
    HandOnConstructorError(error);
}

std::string bodenmodellklasse::GetStorageFileName() {
    return flowControlParameter == 0 ? std::string() : storageFileName;
}

Matrix bodenmodellklasse::GetSubbasinRunoff() { return flowControlParameter == 1 ? subbasinRunoff : nullptr; }

void bodenmodellklasse::SetPrecipitationSource(bool beforeSnow) {
    if (flowControlParameter == 0) return;
    interceptionBeforeSnow = beforeSnow;
    if (waterInput) return;
    const int index = beforeSnow ? NeedOneOf3Grids("snowcover_outflow", "throughfall0", "precipitation")
                                 : NeedOneOf3Grids("throughfall0", "snowcover_outflow", "precipitation");
    waterInput = (*pool)[index].matrix;
}

void bodenmodellklasse::InitTracers(int& error, int count, tracer_info* list, StatisticsList* statisticsList,
                                    int statisticsListSize) {
    try {
        teilmodellklasse::InitTracers(error, count, list, statisticsList, statisticsListSize);
    } catch (int code) {
        error = code;
    } catch (...) {
        error = 103;
    }
}

void bodenmodellklasse::DeleteTracers() { teilmodellklasse::DeleteTracers(); }

void bodenmodellklasse::DeleteModule() { modelobject::DeleteModule(); }
