/*
 * Builds the common state of a sub-model and does the shared start of each step. The constructor
 * takes over the run's settings, finds the module's section and reads its first two values. The
 * control file stays open only while flowControlParameter is not 0, so that further values can be
 * read from it. RunTimeStep tests the same parameter and uses the time offset computed here.
 */
#include "grid_catalogue.h"
#include "model_error.h"
#include "teilmod.h"

#include <cmath>

#include "diaglog.h"

teilmodellklasse::teilmodellklasse(DiagLog& diagLog, const std::string& moduleName, const ModelContext& context,
                                   int stateMode, bool sectionRequired)
    : modelobject(diagLog, context.controlFileName, 0, context.writeAsciiGrids, context.writeDoubleGrids,
                  context.initialStateDirectory, context.defaultOutputDirectory, context.regionPartition,
                  context.responseUnitFlag, context.responseUnits),
      stateFlag(stateMode) {
    // Without zones there is nothing to model: the object stays off.
    if (context.zoneIndex == nullptr) return;

    TakeContext(context);
    latitude = context.latitude;
    longitude = context.longitude;
    referenceMeridian = context.referenceMeridian;
    timeShiftToLocal = context.timeShiftToLocal;
    objectName = moduleName;

    diagLog << "DEBUG: initializing module " << moduleName << "[end-entry]";

    if (!controlFile.Open(controlFileName)) {
        diagLog << "FATAL: error opening " << controlFileName << "[end-entry]";
        throw ModelError(28);
    }

    // Any ModelError from the search counts as a missing section when the section is optional;
    // otherwise the bare throw passes the same error on.
    try {
        FindSection("[" + moduleName + "]", true);
    } catch (const ModelError&) {
        if (sectionRequired) throw;
        // An optional section: the sub-model is off and reads nothing more.
        flowControlParameter = 0;
        CloseControlFile();
        return;
    }

    ReadControlValue(flowControlParameter, "flow control parameter for ");
    // The interval is read and tested even when the parameter is 0, because the file is closed
    // only at the end. The negated comparison below also refuses NaN, for which timeStep > 0 is
    // false.
    ReadControlValue(timeStep, "time interval for ");

    // The steps per day divide by the interval.
    if (!(timeStep > 0) || !std::isfinite(timeStep)) {
        diagLog << "FATAL: the time interval " << timeStep << " minutes in the section [" << moduleName
                << "] must be a number of minutes above 0[end-entry]";
        throw ModelError(17);
    }

    timeOffsetHours = timeOffsetMinutes / 60.0;
    // The small margin keeps rounding from refusing an offset as long as the step. A step and an
    // offset of 1440 minutes pass, 24 against 24.00001 hours; a step of 60 with that offset is
    // fatal.
    if (timeOffsetHours > timeStep / 60.0 + 0.00001) {
        diagLog << "FATAL: \n-------- error --------\n\nthe time step " << timeStep
                << " minutes as given in the section for the module " << moduleName
                << " \nis shorter than the parameter min_to_int_end with " << timeOffsetMinutes
                << " minutes\nfrom the [program_output]-section which gives the shift from \n"
                   "the hour entry of meteo-data to the time step end\n"
                   "this parameter (the 4-th in the section [program_output])\n"
                   "should be set to 0 if the hour markes the end of the time step\n"
                   "e.g. like in \"1984 01 01 24\" for daily time steps -> parameter set to 0\n"
                   "and it should set to the variable $time, if the hour marks the time step start\n"
                   "e.g. like in \"1984 01 01 00\" for daily time steps -> parameter set to 1440 or $time\n"
                   "\n-------- error --------[end-entry]";
        throw ModelError(63);
    }

    stepsPerDay = 1440.0 / timeStep;

    if (flowControlParameter == 0) CloseControlFile();
}

void teilmodellklasse::CloseControlFile() {
    if (!controlFile.Close()) {
        Log() << "FATAL: error closing " << controlFileName << "[end-entry]";
        throw ModelError(11);
    }
}

void teilmodellklasse::ReadNameAndCode(std::string& name, int& code, const std::string& label) {
    std::string word;
    if (!controlFile.ReadToken(word) || !controlFile.ReadInteger(code)) ControlFileError(label, objectName);
    if (word.size() > kMaxPathLength) ControlFileError(label, objectName);
    name = word;
    controlFile.DropRestOfLine();
}

Matrix teilmodellklasse::GlacierCellsGrid() {
    if (const int i = GetGridIndex(grids::kGlacierizedCells, true)) return (*pool)[i].matrix;
    if (const int j = GetGridIndex(grids::kIceFirn, true)) return (*pool)[j].matrix;
    return nullptr;
}

void teilmodellklasse::ReportFPE(int i1, int i2, int i3, int i4, double a1, double a2, double a3, double a4,
                                 double a5) {
    // Only a flag of 1 logs, and it then becomes 2; the next call sets it to 0 without logging,
    // and later calls stay silent until the flag is 1 again.
    if (fpeReportFlag != 1) {
        fpeReportFlag = 0;
        return;
    }
    Log() << "INFO: fpe in i1: " << i1 << ", i2: " << i2 << ", i3: " << i3 << ", i4: " << i4 << "\na1: " << a1
          << " a2: " << a2 << " a3: " << a3 << " a4: " << a4 << " a5: " << a5 << " [end-entry]";
    fpeReportFlag = 2;
}

double teilmodellklasse::WeightedMean(double a, double b, double weightA, double weightB) {
    const double weights = weightA + weightB;
    // Weights of opposite sign can cancel too, so the sum is tested. Values 10 and 20 with weights
    // 1 and 3 give 70 / 4 = 17.5.
    if (weights == 0.0) return 0.0;
    return (a * weightA + b * weightB) / weights;
}

double teilmodellklasse::ConcentrationAfterLoss(double a, double b, double c) {
    if (b == c) return 0.0;
    return a * b / (b - c);
}

std::string teilmodellklasse::DateLine(const std::string& name, const ModelDate& date) {
    std::string line;
    // Pads on the left so that shorter names end in the same column: 8 characters get 12 spaces,
    // while 20 or more are kept whole.
    if (name.size() < 20) line.assign(20 - name.size(), ' ');
    line += name;
    line += ' ' + std::to_string(date.day) + '.' + std::to_string(date.month) + '.' + std::to_string(date.year) + ' ' +
            std::to_string(date.hour) + ". h (time of meteo data)";
    return line;
}

void teilmodellklasse::RunTimeStep(const ModelDate& date) {
    if (flowControlParameter == 0) return;
    // Stored before the message test, since SunshineFraction needs the date of steps that log
    // nothing too.
    currentDate = date;
    // An interval of 0 or below cannot be a divisor: then every step logs.
    if (messageInterval > 1) {
        // The offset is cut to whole hours. With an interval of 6 and an offset of 1 hour, hour 5
        // gives 6 and logs, hour 6 gives 7 and does not.
        const std::int64_t stamp = static_cast<std::int64_t>(timeOffsetHours) + date.hour;
        if (stamp % messageInterval != 0) return;
    }
    Log() << DateLine(objectName, date) << "[end-entry]";
}
