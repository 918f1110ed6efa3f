// Construction of the evapotranspiration: the section "[evapotranspiration]",
// the driver's hand-overs and the release.
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "constructor_error.h"
#include "diaglog.h"
#include "etpetr.h"
#include "grid_catalogue.h"
#include "model_error.h"
#include "multilayer_table.h"
#include "zonalstatistic.h"

namespace {

// Builds the model from its control-file section: values are read strictly in file order and
// range-checked, the control file is closed, and then the grids are looked up, bound and
// registered. The steps hand their results to each other through members, so their order in the
// constructor matters. Errors thrown on the way reach the constructor's catch block, which hands
// them on with the error argument. With a flow control of 0 construction ends early, and the later
// hand-overs leave the object unchanged.
constexpr int kCodeControlFile = 17;
constexpr int kCodeMethod = 44;
constexpr int kCodeMonthlyFactors = 45;
constexpr int kCodeValues = 10;

constexpr const char* kModelHead =
    "FATAL: \n---------------------- error in evapotranspiration model ------------------- \n";
constexpr const char* kDashes = "\n\n-----------------------------------------------------------------------\n";

// The numbers at the start of a text; false when fewer than `count` or one
// of them is not finite.
bool NumbersOf(const std::string& text, double* values, int count) {
    // strtod skips leading blanks and moves p past each number; if nothing could be parsed, end
    // stays at p. "0.2 0.8" with count 4 therefore fails at the third value, with the first two
    // already written. Text after the last number needed is ignored.
    const char* p = text.c_str();
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        values[i] = std::strtod(p, &end);
        if (end == p || !std::isfinite(values[i])) return false;
        p = end;
    }
    return true;
}

}  // namespace

// The function try block also covers the base class constructor, so its exceptions reach the same
// handler.
verdunstungsmodellklasse::verdunstungsmodellklasse(int& error, DiagLog& diagLog, const std::string& moduleName,
                                                   const ModelContext& context) try
    : teilmodellklasse(diagLog, moduleName, context, 1, true) {
    error = 0;
    // Leaves layers empty, so methods that index it must not run for a switched-off model.
    if (flowControlParameter == 0 || !pool) return;
    statisticsList = context.statisticsList;
    stateWriter = context.stateWriter;
    layerCount = 1;
    // Entry 0 of the table holds the number of entries in its Code; the layer count comes from
    // entry 1, and without a table it stays 1.
    if (multilayerTable && multilayerTable[0].Code >= 1) layerCount = multilayerTable[1].LayerCount;
    // One element more than there are layers: index 0 takes the total of the cell, 1 to layerCount
    // the vegetation layers.
    layers.assign(static_cast<std::size_t>(layerCount) + 1, Layer{});
    ReadSection();
    CheckPlainValues();
    CloseControlFile();
    FindInputs();
    BindRequiredGrids();
    RegisterGrids();
    if (Matrix cells = GlacierCellsGrid()) glacier = cells;
} catch (...) {
    HandOnConstructorError(error);
}

// A run that failed at set-up is not released: the grids the model made go
// with the object (the release leaves none).
verdunstungsmodellklasse::~verdunstungsmodellklasse() {
    for (const auto& grid : OwnGrids()) free_matrix(*grid.first, 1, nrows, 0, ncols);
}

void verdunstungsmodellklasse::ReadOutput(Output& output, const char* gridLabel, const char* writeLabel,
                                          const char* statisticsLabel) {
    // Each output takes three entries in this order: grid name, write code, then statistics name
    // with its code.
    ReadControlValue(output.gridName, gridLabel);
    ReadControlValue(output.writeCode, writeLabel);
    ReadNameAndCode(output.statisticsName, output.statisticsCode, statisticsLabel);
}

// The array needs 14 elements, since the months use 1 to 12 and both ends are padded.
void verdunstungsmodellklasse::ReadMonthlyFactors(double* factors, const char* parameter) {
    for (int m = 1; m <= 12; ++m) {
        if (controlFile.ReadDouble(factors[m])) continue;
        *log << kModelHead << "there have to be 12 (monthly) values for the " << parameter << " in the control file."
             << kDashes << "[end-entry]";
        throw ModelError(kCodeMonthlyFactors);
    }
    // December is repeated before January and January after December, so month - 1 and month + 1
    // are valid indices for every month.
    factors[0] = factors[12];
    factors[13] = factors[1];
}

void verdunstungsmodellklasse::ReadSection() {
    ReadControlValue(method, "Methode fuer ");
    // Methods 2 to 4 need a single layer and steps of at least 1440 minutes; exactly one day is
    // accepted.
    if (method >= 2 && method <= 4) {
        if (layerCount > 1) {
            *log << kModelHead
                 << "\nModelling evapotranspiration after HAMON, WENDLING or HAUDE is only possible\nfor unlayered "
                    "Vegetation. Actual parameters: method: "
                 << method << ", number of layers: " << layerCount << kDashes << "[end-entry]";
            throw ModelError(kCodeMethod);
        }
        if (timeStep < 1440.0) {
            *log << kModelHead
                 << "\nModelling evapotranspiration after HAMON, WENDLING or HAUDE is only possible\nfor daily "
                    "time steps or larger. The actual time step is less than 1440 min.\nactual parameters: "
                    "method: "
                 << method << ", timestep: " << timeStep << " minutes" << kDashes << "[end-entry]";
            throw ModelError(kCodeMethod);
        }
    }
    ReadMonthlyFactors(pec, "PEC-parameter for \nHAMON-evaporation");
    ReadMonthlyFactors(fh, "fh-parameter for \nHAUDE-evaporation");
    ReadControlValue(fk, "fk - Coastfactor (WENDLING) for");

    ReadOutput(etp, "Name of the ETP-Grids for ", "Writegrid ETP for ", "Name of ETP-stat.file for ");
    ReadOutput(etr, "Name of the ETR-Grids for ", "Writegrid ETR for    ", "Name of the ETR-stat.file for ");
    ReadOutput(evap, "Name of the evaporation_potential-grid for ", "Writegrid EVAP for    ",
               "Name of the evaporation_potential-stat.files for ");
    ReadOutput(evar, "Name of the evaporation_real grid for ", "Writegrid evaporation real for    ",
               "Name of the evaporation_real-stat.files for ");
    ReadOutput(snowEvap, "Name of the snow evaporation grid for ", "Writegrid snow evaporation for    ",
               "Name of the evaporation_real-stat.files for ");
    ReadOutput(eip, "Name of the EIP-Grids for ", "Writegrid ETP for ", "Name of EIP-stat.file for ");
    ReadNameAndCode(rgex.statisticsName, rgex.statisticsCode, "Name of the RGEX-stat.file for ");
    // These two grid names are fixed and have no entry in the section.
    rgex.gridName = "correctedradiation";
    cloud.gridName = "cloudiness";
    ReadPlainValues();
}

void verdunstungsmodellklasse::ReadPlainValues() {
    std::string line;
    // A plain line that does not hold its numbers would leave them unset.
    auto plainLine = [&](double* values, int count, const char* what) {
        // A line that is missing, too short or holds a non-finite number is reported as a control
        // file error.
        if (!controlFile.ReadLine(line) || !NumbersOf(line, values, count))
            ControlFileError(std::string(what) + " for ", objectName);
    };
    plainLine(a, 4, "coefficients a0..a3 of the global radiation");
    plainLine(cs, 4, "coefficients CS[0]..CS[3] of the sunshine duration");
    double tau[2] = {};
    plainLine(tau, 2, "transmissivity tau0 and tau1");
    tau0 = tau[0];
    tau1 = tau[1];
    plainLine(&scaleHeight, 1, "scale height of the temperature amplitude");
    for (int m = 1; m <= 12; ++m)
        if (!controlFile.ReadDouble(amplitude[m]))
            ControlFileError("12 monthly temperature amplitudes for ", objectName);
    // The monthly values are read one by one, so the rest of their line must go before the next
    // whole-line read.
    controlFile.DropRestOfLine();
    amplitude[0] = amplitude[12];
    amplitude[13] = amplitude[1];

    double pair[2] = {};
    if (!controlFile.ReadLine(line) || !NumbersOf(line, pair, 2)) {
        *log << "FATAL: error reading fraction for temperature amplitude for day/night\nor the annual variability\n"
             << "[end-entry]";
        throw ModelError(kCodeValues);
    }
    dayShare = pair[0];
    annualVariability = pair[1];
    // Both shares add up to 1: a day share of 0.3 leaves 0.7 for the night.
    nightShare = 1.0 - dayShare;

    cloud.statisticsName = "cloudiness";
    cloud.statisticsCode = 0;
    // The line end counts as one of the two characters of an empty line.
    if (controlFile.ReadLine(line) && line.size() + 1 > 2) {
        std::istringstream in(line);
        std::string word;
        // A line of blanks also keeps the default name, and a name without a number keeps code 0.
        if (in >> word) {
            cloud.statisticsName = word;
            int code = 0;
            if (in >> code) cloud.statisticsCode = code;
        }
    }
}

void verdunstungsmodellklasse::CheckPlainValues() {
    if (dayShare < 0.0 || dayShare > 1.0) {
        *log << "FATAL: \n---------------------------- error in control file --------------------\n\nThe splitting of "
                "the temperature amplitude between day and night\nhas to be done in a way that the fraction for "
                "the bright day is between 0..1\nread: amplitude_fraction_day: "
             << dayShare << kDashes << "[end-entry]";
        throw ModelError(kCodeValues);
    }
    // a[0] is the relative radiation left at zero sunshine; both limits, 0.05 and 0.5, are
    // themselves accepted.
    if (a[0] < 0.05) {
        *log << "FATAL: fraction of diffuse radiation is too small: " << a[0] << " (should be 0.05 ... 0.5)\n"
             << "[end-entry]";
        throw ModelError(kCodeValues);
    }
    if (a[0] > 0.5) {
        *log << "FATAL: fraction of diffuse radiation is too large: " << a[0] << " (should be 0.05 ... 0.5)\n"
             << "[end-entry]";
        throw ModelError(kCodeValues);
    }
    const double sum = a[0] + a[1] + a[2] + a[3];
    // At full sunshine (s = 1) the polynomial equals this sum, so it must give about the full
    // clear-sky radiation: 0.25 + 0.75 + 0 + 0 passes, a sum of 0.98 does not.
    if (std::abs(sum - 1.0) > 0.01) {
        *log << "FATAL: die Koeffizienten fuer die Modellierung der Globalstrahlung muessen in ihrer Summe 1 "
                "ergeben\n"
             << " derzeitige Summe: " << a[0] << " + " << a[1] << " + " << a[2] << " + " << a[3] << " = " << sum
             << "[end-entry]";
        throw ModelError(kCodeValues);
    }
    FindSunshineThreshold();
}

// Called on the first real evapotranspiration step, while soilStorage is still null, and not
// during construction.
void verdunstungsmodellklasse::BindSoilGrids() {
    if (flowControlParameter == 0) return;
    soilStorage = (*pool)[NeedGrid(grids::kSoilStorage)].matrix;
    availableSoilMoisture = (*pool)[NeedGrid(grids::kAvailableSoilMoisture)].matrix;
}

// A null grid means no exposure correction in the radiation of the cells.
void verdunstungsmodellklasse::SetExposureCorrectionGrid(Matrix grid) {
    if (flowControlParameter != 0) exposureCorrection = grid;
}

void verdunstungsmodellklasse::SetSolidSnowStorageGrid(Matrix grid) {
    if (flowControlParameter != 0) solidSnowStorage = grid;
}
