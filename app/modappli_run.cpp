// The time-step loop and the Ctrl-C menu.
#include <istream>
#include <string>

#include "abfluss.h"
#include "ctrlc.h"
#include "grid_catalogue.h"
#include "gridpool.h"
#include "diaglog.h"
#include "etpetr.h"
#include "expokorr.h"
#include "infilt.h"
#include "interzep.h"
#include "keep_writing.h"
#include "meteoint.h"
#include "modappli.h"
#include "model_error.h"
#include "precicorr.h"
#include "snowmod.h"
#include "step_rows.h"
#include "pointoutput.h"
#include "superposition.h"
#include "thread_budget.h"
#include "thread_count.h"

namespace {
constexpr int kEvapotranspirationIntervalWhenOff = 1440;
}

int ModellApplication::run() {
    try {
        endOfRun = false;
        steprows::StartLoop();
        long passes = 0;
        // A small catchment keeps few threads busy; the set-up before took
        // every thread it could use.
        CapThreadsForCells(ActiveCells());
        times.StartLoop();
        while (!endOfRun) {
            RunPass();
            ++passes;
        }
        times.EndLoop(passes);
        CapThreadsForCells(-1);
        if (times.On()) times.Report(*log, ActiveCells());
    } catch (const ModelError& e) {
        *log << "FATAL: Exception in Modellapplication::run() caught![end-entry]";
        // What the steps before computed is kept; "cancel now" keeps nothing.
        if (e.code() != kCancelNow) FlushAfterFailure();
        throw;
    } catch (...) {
        // Any other failure (no memory, a fault of the library) keeps the
        // rows of the steps before it as well.
        *log << "FATAL: Exception in Modellapplication::run() caught![end-entry]";
        FlushAfterFailure();
        throw;
    }
    return ExitCodeOf(CtrlCState);
}

double ModellApplication::ActiveCells() const {
    const Matrix zones = (*pool)[grids::kZoneGridEntry].matrix;
    if (!zones || !context.rowExtents) return 0;
    double cells = 0;
    for (int r = context.firstRow; r <= context.lastRow; ++r)
        for (int c = context.rowExtents[r].first; c <= context.rowExtents[r].last; ++c)
            if (zones[r][c] != context.nodata) ++cells;
    return cells;
}

void ModellApplication::ReadStepDate() {
    if (interpolatorCount > 0)
        stepDate = interpolators[1]->DataDate();
    else
        stepDate = ModelDate{-9999, -9999, -9999, -9999};
}

void ModellApplication::RunPass() {
    if (CtrlCState == 1) CtrlCMenu();
    steprows::BeginStep();
    threadbudget::Step();
    // The parts of the pass, timed when asked (KORVA_TIMES).
    auto timed = [this](const char* name, auto body) { times.Time(times.On() ? times.Part(name) : 0, body); };

    ReadStepDate();
    // Without station data this pass is the whole run: every object takes
    // its date as the end date, so that end-of-run outputs are written.
    if (interpolatorCount == 0) SetEndDateOfAll(stepDate);
    const ModelDate date = stepDate;
    const bool superpositionOn = superposition->GetFlowControlParameter() != 0;

    timed("interpolation set-up", [&] {
        for (int i = 1; i <= interpolatorCount; ++i) {
            const int method = interpolators[static_cast<std::size_t>(i)]->InterpolationMethod();
            if (method == 10 || method == 11) interpolators[static_cast<std::size_t>(i)]->ComputeElevationRegression(0);
        }
        if (!superpositionOn) precipitationCorrection->CorrectStations();
    });
    for (int i = 1; i <= interpolatorCount; ++i) {
        meteointerpol& interpolator = *interpolators[static_cast<std::size_t>(i)];
        const std::string name = times.On() ? "interpolation of " + interpolator.ObjectName() : std::string();
        timed(name.c_str(), [&] { interpolator.Interpolate(date); });
    }
    timed("RegionalSuperposition", [&] {
        superposition->RunTimeStep(date);
        if (superpositionOn) precipitationCorrection->CorrectGrid();
    });

    const int evapotranspirationInterval = evapotranspiration->GetFlowControlParameter() != 0
                                               ? evapotranspiration->GetTimeStep()
                                               : kEvapotranspirationIntervalWhenOff;
    // The daily mean temperature weights each step by its length: with
    // evapotranspiration off that is still the interval its section states
    // (a whole day only where the section says nothing sensible).
    const int stepInterval =
        evapotranspiration->GetTimeStep() > 0 ? evapotranspiration->GetTimeStep() : kEvapotranspirationIntervalWhenOff;
    timed("land-use parameters", [&] {
        defaults->UpdatePeriodicGrids(date, evapotranspirationInterval);
        defaults->UpdateLanduseParameters(date, stepInterval, soil->SoilStorageOld(), soil->SaturatedSoilPartition(),
                                          soil->InactiveFieldCapacity(), soil->InactiveSoilMoisture());
    });

    timed("interpolated grids output", [&] {
        for (int i = 1; i <= interpolatorCount; ++i) interpolators[static_cast<std::size_t>(i)]->WriteResultGrid();
        superposition->WriteResults();
    });

    timed("radiation_correction", [&] { radiationCorrection->RunTimeStep(date); });
    timed("potential evapotranspiration", [&] { evapotranspiration->RunPotentialEvapotranspiration(date); });
    timed("snow evaporation", [&] { evapotranspiration->SnowEvaporation(date); });
    auto runInterception = [&] { timed("interception_model", [&] { interception->RunTimeStep(date); }); };
    auto runSnow = [&] { timed("snow_model", [&] { snow->RunTimeStep(date); }); };
    if (interceptionBeforeSnow) {
        runInterception();
        runSnow();
    } else {
        runSnow();
        runInterception();
    }
    timed("infiltration_model", [&] { soil->RunInfiltrationStep(date); });
    timed("soil_model", [&] { soil->RunSoilStep(date); });
    timed("real evapotranspiration", [&] { evapotranspiration->RunRealEvapotranspiration(date); });
    timed("routing_model", [&] { routing->RunTimeStep(date); });

    timed("set-up grids output and statistics", [&] {
        defaults->WriteStandardGrids(date);
        defaults->WriteVariableGrids(date);
        defaults->ResetGridStatistics();
        defaults->AddGridStatistics();
        defaults->StoreGridStatistics(date);
    });

    timed("special_output", [&] { specialOutput->WriteStep(date, false, 0); });
    // Every sub-model has finished the step: its rows stay whatever fails
    // after.
    steprows::FinishStep();

    if (interpolatorCount == 0) {
        // Without station data the run is this one pass.
        endOfRun = true;
        return;
    }
    timed("station data reading", [&] {
        for (int i = 1; i <= interpolatorCount; ++i) interpolators[static_cast<std::size_t>(i)]->ReadNextDataSet();
    });
    endOfRun = true;
    for (int i = 1; i <= interpolatorCount; ++i)
        if (!interpolators[static_cast<std::size_t>(i)]->IsEndOfData()) endOfRun = false;
}

void ModellApplication::CtrlCMenu() {
    CtrlCState = 0;
    *log << kCtrlCMenuText;
    bool endOfInput = false;
    const int choice = ReadCtrlCChoice(*menuInput, &endOfInput);
    if (endOfInput)
        *log << "WARNING: no answer to the Ctrl-C menu (end of the standard input): cancel with next "
                "interval[end-entry]";
    CtrlCState = choice;
    switch (choice) {
        case 1:
            CancelWithNextInterval();
            CtrlCState = kCancelAfterStep;
            break;
        case 2:
            *log << "WARNING: program manually killed by pressing Ctrl-C and selecting 2![end-entry]";
            throw ModelError(kCancelNow);
        case 3:
            FlushAll();
            CtrlCState = 0;
            break;
        default:
            CtrlCState = 0;
            break;
    }
    ArmCtrlCHandler();
}

void ModellApplication::CancelWithNextInterval() {
    // Every interpolator reports the end of its data after this pass, and
    // every object writes what is due at the end of the run in it.
    for (int i = 1; i <= interpolatorCount; ++i) interpolators[static_cast<std::size_t>(i)]->StoreDataDate();
    if (interpolatorCount > 0) stepDate = interpolators[1]->DataDate();
    SetEndDateOfAll(stepDate);
}

void ModellApplication::SetEndDateOfAll(const ModelDate& date) {
    modelobject* const objects[] = {radiationCorrection.get(),
                                    superposition.get(),
                                    evapotranspiration.get(),
                                    snow.get(),
                                    interception.get(),
                                    soil.get(),
                                    routing.get(),
                                    defaults.get(),
                                    specialOutput.get()};
    for (modelobject* object : objects) object->SetEndDate(date);
}

void ModellApplication::EachFlush(KeepWriting& writes, bool superpositionAfterRouting) {
    for (int i = 1; i <= interpolatorCount; ++i)
        writes([&] { interpolators[static_cast<std::size_t>(i)]->FlushStatistics(); });
    if (!superpositionAfterRouting) writes([&] { superposition->FlushStatistics(); });
    writes([&] { evapotranspiration->FlushStatistics(); });
    writes([&] { snow->FlushStatistics(); });
    writes([&] { interception->FlushStatistics(); });
    writes([&] { soil->FlushStatistics(); });
    writes([&] { routing->FlushStatistics(); });
    if (superpositionAfterRouting) writes([&] { superposition->FlushStatistics(); });
    writes([&] { specialOutput->FlushAll(); });
    writes([&] { defaults->WriteGridStatistics(); });
}

void ModellApplication::FlushAll() {
    KeepWriting writes;
    EachFlush(writes, false);
    writes.Finish();
}

void ModellApplication::FlushAfterFailure() {
    // The rows of the step that failed are those of the sub-models that
    // finished it: left out, every table ends at the step before.
    steprows::FailStep();
    // A failure here is logged by its writer; the run ends with the error
    // that stopped it.
    KeepWriting writes;
    EachFlush(writes, false);
}
