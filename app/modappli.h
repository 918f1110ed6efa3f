// One model run per control file: builds and links every object of the run,
// steps them through the model time, answers Ctrl-C with a menu at the start
// of a step, and tears the run down.
#pragma once

#include <csignal>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "defltuzr.h"
#include "memory_handling.h"
#include "model_context.h"
#include "statefile.h"
#include "submodel_times.h"

class DiagLog;
class GridPool;
class KeepWriting;
struct StatisticsList;
struct tracer_info;
class tracer_ini_class;
class meteointerpol;
class RegionalSuperposition;
class precicorrclass;
class expokorrklasse;
class verdunstungsmodellklasse;
class schneemodellklasse;
class interzeptionsmodellklasse;
class infiltrationsmodellklasse;
class abflussmodellklasse;
class SpecialOutputClass;
class OutputFolderLock;

class ModellApplication : public memory_handling {
public:
    static constexpr int kStatisticsCapacity = 200;
    static constexpr int kCancelAfterStep = 99;  // Ctrl-C choice 1
    static constexpr int kCancelNow = 98;        // Ctrl-C choice 2

    // Builds the run for argv[controlFileIndex] (init). A fatal error is
    // thrown as its integer code.
    ModellApplication(DiagLog& log, int argc, char** argv, int controlFileIndex);
    ~ModellApplication() override;

    // The time-step loop; returns the run's exit code: 0, or 99 after the
    // Ctrl-C choice "cancel with next interval".
    virtual int run();
    // Flushes every buffered output (after a complete construction), has
    // every object release its memory and deletes the objects.
    virtual void ClearMemory();

    // The run's exit code for the Ctrl-C state at its end: 99 after choice
    // 1, otherwise 0 (a Ctrl-C recorded during the last step finds no next
    // step to be answered at, and the run has ended normally).
    static int ExitCodeOf(int ctrlCState) { return ctrlCState == kCancelAfterStep ? kCancelAfterStep : 0; }

    // Where the Ctrl-C menu reads its answer (standard input by default).
    void SetMenuInput(std::istream& in) { menuInput = &in; }

    // 0 nothing pending, 1 a Ctrl-C was recorded by the handler, the chosen
    // number during the menu, 99 after choice 1. Written by the SIGINT
    // handler, hence volatile sig_atomic_t.
    volatile std::sig_atomic_t CtrlCState = 0;

    // Read-only views for tests.
    bool ConstructionComplete() const { return constructionComplete != 0; }
    int InterpolatorCount() const { return interpolatorCount; }
    bool InterceptionBeforeSnow() const { return interceptionBeforeSnow; }
    const ModelDate& StepDate() const { return stepDate; }
    const std::string& PreprocessedControlFileName() const { return context.controlFileName; }
    const defaultini* Setup() const { return defaults.get(); }

private:
    void init(DiagLog& log, int argc, char** argv, int controlFileIndex);
    void BuildSetup();
    void BuildInterpolators();
    void BuildSubmodels();
    void LinkRouting();

    void RunPass();
    void CtrlCMenu();
    void CancelWithNextInterval();
    void SetEndDateOfAll(const ModelDate& date);
    // Writes every buffered row of the tables (the Ctrl-C choice "flush
    // buffers").
    void FlushAll();
    // The same after a fatal error in the time loop: each output is written
    // as far as it can be, a failure of one (logged by it) stops no other.
    void FlushAfterFailure();
    // Every flush, each tried whatever the ones before did; the end of a
    // run flushes the superposition after the routing, the menu before
    // the evapotranspiration.
    void EachFlush(KeepWriting& writes, bool superpositionAfterRouting);
    void ReadStepDate();
    // The cells of the zone grid that take part in the run.
    double ActiveCells() const;

    int constructionComplete = 0;
    bool endOfRun = false;
    std::istream* menuInput = nullptr;

    std::string controlFileName;  // as given on the command line
    // Declared first, so that it is released last: while the run lasts, no
    // other run writes into its output folder.
    std::unique_ptr<OutputFolderLock> outputLock;
    std::unique_ptr<GridPool> pool;
    std::unique_ptr<StatisticsList> statistics;
    ModelContext context;           // the settings handed to every object built after the set-up
    statefile::Writer stateWriter;  // the blocks of the state file, written once at the end
    DefaultSettings settings;       // the rest of the set-up's hand-over

    std::vector<std::unique_ptr<meteointerpol>> interpolators;  // entries 1..count
    int interpolatorCount = 0;

    std::unique_ptr<defaultini> defaults;
    std::unique_ptr<tracer_ini_class> tracers;
    std::unique_ptr<RegionalSuperposition> superposition;
    std::unique_ptr<precicorrclass> precipitationCorrection;
    std::unique_ptr<expokorrklasse> radiationCorrection;
    std::unique_ptr<verdunstungsmodellklasse> evapotranspiration;
    std::unique_ptr<schneemodellklasse> snow;
    std::unique_ptr<interzeptionsmodellklasse> interception;
    std::unique_ptr<infiltrationsmodellklasse> soil;
    std::unique_ptr<abflussmodellklasse> routing;
    std::unique_ptr<SpecialOutputClass> specialOutput;

    int interceptionMethod = 0;
    bool interceptionBeforeSnow = false;
    int tracerCount = 0;
    tracer_info* tracerList = nullptr;

    ModelDate stepDate{-9999, -9999, -9999, -9999};
    SubmodelTimes times;
};
