// The per-step operations of the snow model.
#include "notavailable.h"
#include "snowmod.h"

void schneemodellklasse::RunTimeStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
    teilmodellklasse::RunTimeStep(hour, day, month, year);
    // A step without the snow model's grid loop would hand on the water
    // input untouched as if there were no snow: better no results.
    if (flowControlParameter != 0)
        NotAvailableYet(*log, "the time step of the sub-model " + objectName,
                        "set its flow control parameter in [" + objectName + "] to 0");
}

void schneemodellklasse::DeleteModule() {
    ReleaseOwned();
    modelobject::DeleteModule();
}
