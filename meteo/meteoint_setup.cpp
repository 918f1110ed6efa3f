// Construction and release of an interpolator.
#include "constructor_error.h"
#include "buildline.h"
#include "diaglog.h"
#include "meteoint.h"
#include "notavailable.h"

meteointerpol::meteointerpol(int& error, DiagLog& log, const ModelContext& context, const std::string& name,
                             int position, int poolIndex) try
    : modelobject(log, context.controlFileName, 0, context.writeAsciiGrids, context.writeDoubleGrids,
                  context.initialStateDirectory, context.defaultOutputDirectory, context.regionPartition,
                  context.responseUnitFlag, context.responseUnits),
      position(position),
      resultIndex(poolIndex) {
    error = 0;
    LogBuildLine(log, "meteoint", __DATE__, __TIME__);
    TakeContext(context);
    objectName = name;
    log << "DEBUG: initializing interpolator for " << name << "[end-entry]";
    NotAvailableYet(log, "the interpolation of the meteorological variable " + name,
                    "remove it from [meteo_names] and lower [meteo_data_count]");
} catch (...) {
    HandOnConstructorError(error);
}

void meteointerpol::DeleteModule() {
    *log << "DEBUG: deleting interpolator for " << objectName << "[end-entry]";
    modelobject::DeleteModule();
}
