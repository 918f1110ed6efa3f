// Construction and release of the precipitation correction.
#include "constructor_error.h"
#include "diaglog.h"
#include "meteoint.h"
#include "notavailable.h"
#include "precicorr.h"

precicorrclass::precicorrclass(int& error, DiagLog& log, const Interpolators& interpolators,
                               const std::vector<std::string>& names, int count, const ModelContext& context) try
    : modelobject(log, context.controlFileName, 0, context.writeAsciiGrids, context.writeDoubleGrids,
                  context.initialStateDirectory, context.defaultOutputDirectory, context.regionPartition,
                  context.responseUnitFlag, context.responseUnits),
      interpolators(&interpolators),
      names(&names),
      count(count) {
    error = 0;
    TakeContext(context);
    objectName = "precipitation_correction";
    ReadSection();
    if (doIt == 0) return;
    NotAvailableYet(log, "the precipitation correction",
                    "set do_it, the first value of [precipitation_correction], to 0");
} catch (...) {
    HandOnConstructorError(error);
}

void precicorrclass::ReadSection() {
    if (!controlFile.Open(controlFileName)) {
        *log << "FATAL: error opening " << controlFileName << "[end-entry]";
        throw 28;
    }
    // All six values are read whether the correction is on or off.
    FindSection("[precipitation_correction]", true);
    ReadControlValue(doIt, "do_it fuer ");
    ReadControlValue(thresholdTemperature, "Grenztemperatur fuer ");
    ReadControlValue(rainConstant, "Konstante Regen fuer ");
    ReadControlValue(rainSlope, "Anstieg Regen fuer ");
    ReadControlValue(snowConstant, "Konstante Schnee fuer ");
    ReadControlValue(snowSlope, "Anstieg Schnee fuer ");
    if (!controlFile.Close()) {
        *log << "FATAL: error closing" << controlFileName << "[end-entry]";
        throw 11;
    }
}

void precicorrclass::DeleteModule() { modelobject::DeleteModule(); }
