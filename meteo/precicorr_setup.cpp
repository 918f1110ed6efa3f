// Construction and release of the precipitation correction.
#include "constructor_error.h"
#include "diaglog.h"
#include "grid_catalogue.h"
#include "meteoint.h"
#include "model_error.h"
#include "precicorr.h"

// The try block also covers the base class and the member initialisers. In its handler the members
// are already destroyed, so only the parameter error may be touched there, and the exception
// leaves the constructor in any case.
precicorrclass::precicorrclass(int& error, DiagLog& diagLog, const Interpolators& stationInterpolators,
                               const std::vector<std::string>& variableNames, int variableCount,
                               const ModelContext& context, bool superpositionOn) try
    : modelobject(diagLog, context.controlFileName, 0, context.writeAsciiGrids, context.writeDoubleGrids,
                  context.initialStateDirectory, context.defaultOutputDirectory, context.regionPartition,
                  context.responseUnitFlag, context.responseUnits),
      interpolators(&stationInterpolators),
      names(&variableNames),
      count(variableCount) {
    error = 0;
    TakeContext(context);
    objectName = "precipitation_correction";
    ReadSection();
    // With the correction off no grid is demanded and nothing is bound; CorrectStations and
    // CorrectGrid both test doIt first.
    if (doIt == 0) return;

    precipitationPosition = FindName(grids::kPrecipitation);
    precipitationGrid = (*pool)[NeedGrid(grids::kPrecipitation)].matrix;
    if (precipitationPosition == 0) gridSource = true;
    BindOptional(grids::kTemperature, temperaturePosition, temperatureGrid, temperatureAbsent);
    BindOptional(grids::kWindSpeed, windPosition, windGrid, windAbsent);
    // Tested only after both BindOptional calls, since either of them can still switch to the grid
    // correction.
    if (gridSource) return;

    meteointerpol& precipitation = *Interpolator(precipitationPosition);
    method = precipitation.InterpolationMethod();
    // These methods get no station coordinates. CorrectStations skips its station loop for them
    // and only re-fits the regression.
    if (method == 2 || method == 10) {
        stationCount = 1;
    } else if (precipitation.HasStationFile(0)) {
        const StationFile& stations = precipitation.Stations(0);
        stationCount = stations.StationCount();
        stationX = stations.X();
        stationY = stations.Y();
        stationZ = stations.Altitude();
    }
    // Slot 0 is unused. The zeros stay when a variable is absent: wind 0 leaves the plain constant
    // of the factor, and Factor ignores the temperature then.
    temperatures.assign(static_cast<std::size_t>(stationCount) + 1, 0.0);
    winds.assign(static_cast<std::size_t>(stationCount) + 1, 0.0);
    // A grid-list interpolator's stations are placeholders: correcting them
    // changes nothing that is interpolated.
    if (method == 9 && !superpositionOn)
        *this->log << "WARNING: precipitation is read from grids (interpolation method 9) and the regional "
                      "superposition is off: the station-level precipitation correction has nothing to correct, "
                      "precipitation stays uncorrected in this run[end-entry]";
} catch (...) {
    HandOnConstructorError(error);
}

// Failures are thrown as code 28 (open) or 11 (close) and pass through the constructor's handler.
void precicorrclass::ReadSection() {
    if (!controlFile.Open(controlFileName)) {
        *log << "FATAL: error opening " << controlFileName << "[end-entry]";
        throw ModelError(28);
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
        throw ModelError(11);
    }
}

// The first match wins; 0 means not found, which works because slot 0 is never searched.
int precicorrclass::FindName(const std::string& name) const {
    for (int i = 1; i <= count && static_cast<std::size_t>(i) < names->size(); ++i)
        if ((*names)[static_cast<std::size_t>(i)] == name) return i;
    return 0;
}

// A variable that exists only as a grid cannot be evaluated at a station. It therefore sets
// gridSource and moves the whole correction to the grid, even when precipitation itself is
// interpolated.
void precicorrclass::BindOptional(const std::string& name, int& position, Matrix& matrix, bool& absent) {
    position = FindName(name);
    if (position > 0) {
        matrix = (*pool)[NeedGrid(name)].matrix;
        return;
    }
    const int index = GetGridIndex(name, false);
    if (index > 0) {
        matrix = (*pool)[index].matrix;
        gridSource = true;
    } else {
        absent = true;
    }
}

// Position 0 gives null, which the step code reads as "not interpolated". The vector keeps
// ownership.
meteointerpol* precicorrclass::Interpolator(int position) const {
    if (position < 1 || static_cast<std::size_t>(position) >= interpolators->size()) return nullptr;
    return (*interpolators)[static_cast<std::size_t>(position)].get();
}

// CorrectStations must not run afterwards: stationCount keeps its value while the slots it counts
// are gone.
void precicorrclass::DeleteModule() {
    temperatures = {};
    winds = {};
    modelobject::DeleteModule();
}
