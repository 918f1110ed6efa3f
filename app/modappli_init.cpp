// Construction of a run: every object in its order, and what one object
// hands on to the next.
#include <iostream>
#include <new>

#include "abfluss.h"
#include "buildline.h"
#include "ctrlc.h"
#include "diaglog.h"
#include "etpetr.h"
#include "expokorr.h"
#include "gridpool.h"
#include "infilt.h"
#include "interzep.h"
#include "meteoint.h"
#include "modappli.h"
#include "model_error.h"
#include "output_folder.h"
#include "outputlock.h"
#include "precicorr.h"
#include "snowmod.h"
#include "pointoutput.h"
#include "statistics_list.h"
#include "superposition.h"
#include "tracer_ini.h"

namespace {

// A path of exactly 1200 characters still passes; 1201 ends the run with code 17.
constexpr std::size_t kMaxControlFileName = 1200;
constexpr const char* kLakeSection = "[lake_model]";

// A constructor that reports its failure through its error out-parameter.
void Check(int error) {
    // The non-zero value itself becomes the ModelError code, so Check belongs right after the
    // constructor call, before the half-built object is used.
    if (error != 0) throw ModelError(error);
}

}  // namespace

// If init throws, the destructor body does not run; only the members are released. RunAll
// registers the run for Ctrl-C after this constructor returns, so until then CtrlCHandler finds no
// application and ends the process.
ModellApplication::ModellApplication(DiagLog& l, int argc, char** argv, int controlFileIndex)
    : memory_handling(l), menuInput(&std::cin) {
    init(l, argc, argv, controlFileIndex);
}

// Every object is released by ClearMemory; a run that ends with an error
// gives its memory back with the process. A Ctrl-C must not reach an object
// that is gone.
ModellApplication::~ModellApplication() {
    // RunAll deletes the run before it clears the registration, so it is withdrawn here, while the
    // members still exist. The comparison leaves the registration of another run alone.
    if (CurrentApplication() == this) SetCurrentApplication(nullptr);
}

void ModellApplication::init(DiagLog& l, int /*argc*/, char** argv, int controlFileIndex) {
    try {
        constructionComplete = 0;
        CtrlCState = 0;
        endOfRun = false;
        objectName = "ModellApplication";
        LogBuildLine(l, "modappli", __DATE__, __TIME__);

        controlFileName = argv[controlFileIndex];
        if (controlFileName.size() > kMaxControlFileName) {
            l << "FATAL: the control-file path is longer than 1200 characters: " << controlFileName << "[end-entry]";
            throw ModelError(17);
        }

        try {
            pool = std::make_unique<GridPool>();
        } catch (const std::bad_alloc&) {
            l << "FATAL: no free grid found in memory(1) \n[end-entry]";
            throw ModelError(1);
        }
        statistics = std::make_unique<StatisticsList>();

        // The order is fixed: BuildSetup fills context, settings and interpolatorCount, which the
        // other two read, and the precipitation correction takes the finished interpolators.
        BuildSetup();
        BuildInterpolators();
        BuildSubmodels();
        // Set last, because ClearMemory flushes the outputs only when this is non-zero and
        // otherwise clears the initialized mark of the objects it finds.
        constructionComplete = 1;
    } catch (const ModelError&) {
        // Only a ModelError is logged here; an exception of another type, such as bad_alloc from a
        // later allocation, passes on to the caller without this entry.
        l << "FATAL: exceptions in ModellApplication::init() caught![end-entry]";
        throw;
    }
}

void ModellApplication::BuildSetup() {
    int error = 0;
    defaults = std::make_unique<defaultini>(error, *log, controlFileName, statistics.get(), kStatisticsCapacity, 1,
                                            pool.get());
    Check(error);
    bool done = false;
    // The first step reads the output directory; nothing is written into it
    // before the folder is the run's own, not even the preprocessed copy of
    // the control file, which a run of the same file there may still read.
    defaults->InitStep(done);
    // Whatever fails in the check or the lock, the preprocessed copy is discarded before the error
    // goes on; PlaceControlCopy is reached only with the lock held.
    try {
        CheckOutputFolder(*log, defaults->OutputDirectory());
        outputLock = std::make_unique<OutputFolderLock>(*log, defaults->OutputDirectory());
    } catch (...) {
        defaults->DiscardControlCopy();
        throw;
    }
    defaults->PlaceControlCopy();
    while (!done) defaults->InitStep(done);
    defaults->CreateGridStatistics();
    defaults->GetSettings(context, settings);
    // Every object after the set-up shares the run's pool and statistics
    // list, whatever the set-up handed over.
    context.pool = pool.get();
    context.statisticsList = statistics.get();
    context.stateWriter = &stateWriter;
    defaults->SetInitialized(1);
    interpolatorCount = settings.meteoCount;
}

void ModellApplication::BuildInterpolators() {
    interpolators.clear();
    // Interpolators count from 1, as their names in settings.meteoNames do, so 3 of them need 4
    // entries and entry 0 stays null.
    interpolators.resize(static_cast<std::size_t>(interpolatorCount) + 1);
    for (int i = 1; i <= interpolatorCount; ++i) {
        const int entry = pool->FirstFreeIndex();
        if (entry >= GridPool::kCapacity) {
            *log << "FATAL: no more free grids in memeory, (max. " << GridPool::kCapacity << ")!\n[end-entry]";
            throw ModelError(12);
        }
        int error = 0;
        auto interpolator = std::make_unique<meteointerpol>(error, *log, context,
                                                            settings.meteoNames[static_cast<std::size_t>(i)], i, entry);
        Check(error);
        interpolator->SetWarnings(settings.warningSwitch);
        // The offset is held in minutes and passed on in hours: 90 gives 1.5, and dividing by 60.0
        // keeps the fraction.
        interpolator->SetTimeOffset(context.timeOffsetMinutes / 60.0);
        interpolator->SetInitialized(1);
        // Stored only when fully set up, so a failed constructor leaves this entry null.
        interpolators[static_cast<std::size_t>(i)] = std::move(interpolator);
    }
}

void ModellApplication::BuildSubmodels() {
    int error = 0;

    tracers = std::make_unique<tracer_ini_class>(error, *log, context.controlFileName, context.writeAsciiGrids,
                                                 context.writeDoubleGrids, context.initialStateDirectory,
                                                 context.defaultOutputDirectory, context.regionPartition, tracerCount,
                                                 tracerList);
    Check(error);
    // No substance is transported in a run: every sub-model gets none.
    tracerCount = 0;
    tracers->SetInitialized(1);

    superposition =
        std::make_unique<RegionalSuperposition>(error, *log, "RegionalSuperposition", context, settings.regionCount,
                                                settings.largestRegionCode, settings.regionIndex);

    Check(error);
    superposition->SetInitialized(1);

    // Needs superposition already built: the last argument tells whether it is on. RunPass uses
    // the same condition to correct the grid after superposition instead of the stations before
    // interpolation.
    precipitationCorrection =
        std::make_unique<precicorrclass>(error, *log, interpolators, settings.meteoNames, interpolatorCount, context,
                                         superposition->GetFlowControlParameter() != 0);
    Check(error);
    precipitationCorrection->SetTopElevation(defaults->GetMaxElevation());
    precipitationCorrection->SetInitialized(1);

    radiationCorrection = std::make_unique<expokorrklasse>(error, *log, "radiation_correction", context);
    Check(error);
    radiationCorrection->SetInitialized(1);

    evapotranspiration = std::make_unique<verdunstungsmodellklasse>(error, *log, "evapotranspiration", context);
    Check(error);
    evapotranspiration->BindSoilGrids();
    evapotranspiration->SetExposureCorrectionGrid(radiationCorrection->GetCorrectionGrid());

    snow = std::make_unique<schneemodellklasse>(error, *log, "snow_model", context);
    Check(error);
    snow->SetExposureCorrectionGrid(radiationCorrection->GetCorrectionGrid());
    // evapotranspiration was built before snow, so what it takes from the snow model can be handed
    // over only here; its initialized mark waits for that.
    evapotranspiration->SetSolidSnowStorageGrid(snow->GetSolidSnowStorageGrid());
    evapotranspiration->SetSnowMethod(snow->GetSnowMethod());
    evapotranspiration->SetInitialized(1);

    interception = std::make_unique<interzeptionsmodellklasse>(error, *log, "interception_model", context);
    Check(error);
    interceptionMethod = interception->GetInterceptionMethod();
    // Method 10 keeps snow first, 11 puts interception first. RunPass orders the two by this flag,
    // and snow, soil and the lake model are given the same value, so it must not change after this
    // point.
    interceptionBeforeSnow = interceptionMethod > 10;
    snow->SetPrecipitationSource(interceptionBeforeSnow);

    soil = std::make_unique<infiltrationsmodellklasse>(error, *log, "infiltration_model", context);
    Check(error);
    soil->SetPrecipitationSource(interceptionBeforeSnow);
    // The soil model names the storage file and the start mode, so these reads wait until soil
    // exists, even for objects built much earlier.
    interception->ReadStorageContent(soil->GetStorageFileName(), soil->StorageStartMode());
    evapotranspiration->ReadStorageContent(soil->GetStorageFileName(), soil->StorageStartMode());
    defaults->ReadStorageContent(soil->GetStorageFileName(), soil->StorageStartMode(), &stateWriter);

    snow->InitTracers(error, tracerCount, tracerList, statistics.get(), kStatisticsCapacity);
    Check(error);
    interception->InitTracers(error, tracerCount, tracerList, statistics.get(), kStatisticsCapacity);
    Check(error);
    interception->SetInitialized(1);
    soil->InitTracers(error, tracerCount, tracerList, statistics.get(), kStatisticsCapacity);
    Check(error);
    soil->SetInitialized(1);

    evapotranspiration->InitLakeCoupling(kLakeSection);
    snow->InitLakeCoupling(kLakeSection);

    LinkRouting();

    // With a parameter of 0 snow reads no stored content here and is not marked initialized,
    // although its tracers and lake coupling were set up above regardless.
    if (snow->GetFlowControlParameter() > 0) {
        snow->SetSubbasinGlacierOutflowTarget(soil->GetSubbasinRunoff());
        snow->ReadStorageContent(soil->GetStorageFileName(), soil->StorageStartMode());
        snow->SetInitialized(1);
    }

    specialOutput = std::make_unique<SpecialOutputClass>(error, *log, "special_output", context, 1);
    Check(error);
}

void ModellApplication::LinkRouting() {
    // Routing works on the zones of the soil model and starts from the start
    // of the model period.
    ModelContext routingContext = context;
    // Only the copy takes the soil model's zones; context itself keeps the values the other
    // objects were built with.
    routingContext.zoneIndex = soil->ZoneIndex();
    routingContext.zoneTable = soil->ZoneTable();
    routingContext.numberOfZones = soil->NumberOfZones();
    routingContext.largestZoneCode = soil->LargestZoneCode();
    // The copy's end now holds the start of the period, so the real end has to come from context,
    // as in the CheckObservedRecords call below.
    routingContext.end = context.start;

    int error = 0;
    routing = std::make_unique<abflussmodellklasse>(error, *log, "routing_model", routingContext, 0, nullptr,
                                                    soil->StorageStartMode());
    Check(error);
    // Called even when routing is switched off; the steps below run only for a parameter above 0.
    routing->InitLakeModel(interceptionBeforeSnow);
    if (routing->GetFlowControlParameter() > 0) {
        routing->AllocRoutedDischarge(soil->GetSubbasinRunoff());
        routing->CheckObservedRecords(context.end);
        routing->InitRouting();
        routing->SetFlowRecordBuffer(nullptr);
        routing->ReadStorageContent(soil->GetStorageFileName(), soil->StorageStartMode());
        routing->SetInitialized(1);
    }
}
