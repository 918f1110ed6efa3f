// Construction, staged initialisation, hand-over and release of the set-up.
#include <algorithm>

#include "defltuzr.h"
#include "diaglog.h"
#include "grid_catalogue.h"
#include "model_error.h"

// Builds the model set-up from a control file in numbered steps, hands the results to the run and
// releases the grids afterwards. InitStep runs one step per call: the control file copy first,
// then tables, zones and process regions, then grids, and last the checks and the grids derived
// from them. stepCounter_ carries the position between calls, and later cases rely on what earlier
// ones stored. GetSettings passes on values and also pointers into this object, which must
// therefore outlive their use. DeleteModule is the regular end; the destructor frees grids only if
// that has not completed, which released_ tells.
defaultini::defaultini(int& error, DiagLog& diagLog, const std::string& controlFilePath, StatisticsList* statisticsList,
                       int statisticsCapacity, int soilVariant, GridPool* gridPool)
    : modelobject(diagLog, controlFilePath, 0, false, false, std::string(), std::string(), nullptr, 0, nullptr) {
    error = 0;
    try {
        statisticsList_ = statisticsList;
        statisticsCapacity_ = statisticsCapacity;
        soilVariant_ = soilVariant;
        pool = gridPool;
        // One slot more than the pool's capacity, so that an entry number can be used as index
        // without a shift.
        writeCodes_.assign(GridPool::kCapacity + 1, 0);
        *this->log << "file "
                   << "defltuzr"
                   << ", compiled at " << __DATE__ << ", " << __TIME__ << "[end-entry]";
        objectName = "defaults";
        givenControlFileName_.clear();
        stepCounter_ = 0;
        landuseLayers_.clear();
    } catch (const ModelError& e) {
        error = e.code();
    } catch (...) {
        error = 103;
    }
}

// Each call runs the case that stepCounter_ names and then moves on by one. A step that throws
// leaves the counter where it was, so another call would enter the same case again. Case 23 sets
// done; calls after that reach the default case, which reports done without moving the counter.
int defaultini::InitStep(bool& done) {
    done = false;
    switch (stepCounter_) {
        case 0: {
            givenControlFileName_ = controlFileName;
            std::string copyName;
            CompileSymbols(givenControlFileName_, copyName);
            controlFileName = copyName;
            // From here both names hold what CompileSymbols returned, so GetSettings later hands
            // out this name and not the one that controlFileName held at the start.
            givenControlFileName_ = copyName;
            try {
                ReadOutputControl(pendingCopyName_.empty() ? controlFileName : pendingCopyName_);
            } catch (...) {
                // The copy is dropped before the error goes on, and the bare throw passes the
                // original exception to the caller unchanged.
                DiscardControlCopy();
                throw;
            }
            // The divisor 60.0 keeps the fraction of an hour: 90 minutes give 1.5 hours, and -30
            // give -0.5.
            timeOffsetHours = timeOffsetMinutes / 60.0;
            break;
        }
        case 1:
            PlaceControlCopy();
            // The copy opened here is closed at the end of case 5, so reading that needs it open
            // belongs between these two points.
            OpenCopy(28, "FATAL: error opening ");
            ReadGridDefinitions();
            break;
        case 2:
            ReadModelTime();
            endKey = DateKey(endDate);
            break;
        case 3:
            ReadMultilayerLanduseTable(soilVariant_);
            ReadLanduseTable(soilVariant_);
            break;
        case 4:
            ReadSoilTable(soilVariant_);
            break;
        case 5:
            // ReadIrrigationIfUsed does nothing for variants below 2. The reset makes sure that
            // case 15 then finds 0 and sets irrigationTable to null.
            irrigationSwitch_ = 0;
            ReadIrrigationIfUsed(soilVariant_);
            ReadRadiationCorrection();
            CloseCopy();
            break;
        case 6:
            // The zone grid is read by process 0 alone and before the regions are made; case 7
            // ranks the zones and passes the grid through the exchange hooks.
            if (processNumber == 0) ReadZoneGrid();
            CreateMPIRegions(partition_.cellsPerProcess, partition_.exchangeList1, partition_.exchangeList2, firstRow,
                             lastRow);
            regionPartition = &partition_;
            // Entry numbers count from 1, so 0 stands for a grid that does not exist and gives a
            // null pointer. Users such as RebuildLanduseLayers test for that null.
            regionGrid = regionsEntry_ > 0 ? (*pool)[regionsEntry_].matrix : nullptr;
            regionHelper = helperEntry_ > 0 ? (*pool)[helperEntry_].matrix : nullptr;
            break;
        case 7:
            RankZonesIfMaster(pool, nullptr, ncols, nrows, nodata);
            // A run is one process: the grids of other processes' rows are not made.
            ExchangeHook1(1, zoneGrid);
            ExchangeHook7(1, zoneGrid);
            if (riverLinksEntry_ > 0) {
                ExchangeHook1(riverLinksEntry_, (*pool)[riverLinksEntry_].matrix);
                ExchangeHook7(riverLinksEntry_, (*pool)[riverLinksEntry_].matrix);
            }
            break;
        case 8:
            ReadSetupGrids();
            *log << "before reading variable grids" << processNumber << "[end-entry]";
            ReadVariableGrids();
            break;
        case 9: {
            const int index = GetGridIndex(grids::kRelCellArea, false);
            // The grid is optional: without an entry the pointer is null, and CreateGridStatistics
            // passes it on as it is.
            relCellArea = index > 0 ? (*pool)[index].matrix : nullptr;
            break;
        }
        case 10:
            CheckCellSizes();
            break;
        case 11:
            MakeCoordinateGrids();
            break;
        case 12:
            elevationModel_ = (*pool)[grids::kElevationModelEntry].matrix;
            maxElevation_ = GetGridMaximum(grids::kElevationModelEntry);
            break;
        case 13: {
            const int index = GetGridIndex(grids::kLanduse, false);
            CheckLanduseCodes(index);
            landuseLayers_.clear();
            landuseLayerCount_ = 0;
            if (index > 0) {
                if (!multilayerTable) {
                    // Layers count from 1 and slot 0 is the land-use grid itself. With no
                    // multilayer table both slots point to the same matrix, an alias that
                    // RebuildLanduseLayers recognises and leaves alone.
                    landuseLayers_.assign(2, (*pool)[index].matrix);
                    (*pool)[index].internalName = grids::kLanduse1;
                    landuseLayerCount_ = 1;
                } else {
                    MakeMultiLayerLanduseGrids();
                    landuseLayerCount_ = MultilayerLayerCount();
                }
            }
            // Kept as a flag for case 14, because the entry may by now be named kLanduse1 and a
            // new lookup under kLanduse could miss it.
            landuseFound_ = index > 0;
            break;
        }
        case 14:
            if (landuseFound_) {
                *log << "generateMultiLayerParameterGrids...[end-entry]";
                generateMultiLayerParameterGrids(landuseLayerCount_);
                *log << "...ok[end-entry]";
            }
            break;
        case 15:
            if (irrigationSwitch_) {
                *log << "check_irrig_Codes[end-entry]";
                check_irrig_Codes(GetGridIndex(grids::kIrrigationCodes, false));
                *log << "...ok[end-entry]";
            } else {
                irrigationTable = nullptr;
            }
            break;
        case 16:
            *log << "check_SOIL_Codes...[end-entry]";
            check_SOIL_Codes(GetGridIndex(grids::kSoilTypes, false));
            *log << "...ok[end-entry]";
            break;
        case 17:
            if (soilVariant_ == 1) {
                *log << "make_nFK_kWert_and_Na...[end-entry]";
                make_nFK_kWert_and_Na();
                *log << "...ok[end-entry]";
            }
            break;
        case 18:
            *log << "make_Slope_and_Aspect...[end-entry]";
            make_Slope_and_Aspect();
            *log << "...ok[end-entry]";
            break;
        case 19:
            *log << "check_ice_firn_grid...[end-entry]";
            check_ice_firn_grid();
            *log << "...ok[end-entry]";
            break;
        case 20:
            *log << "MakeRegionWeightGrids...[end-entry]";
            MakeRegionWeightGrids();
            *log << "...ok[end-entry]";
            break;
        case 21:
            break;
        case 22:
            *log << "GetCouplingParameters...[end-entry]";
            GetCouplingParameters();
            *log << "...ok[end-entry]";
            break;
        case 23:
            CloseCopy();
            SetMessageInterval(1);
            done = true;
            break;
        default:
            done = true;
            return 0;
    }
    ++stepCounter_;
    return 0;
}

// Meant to be called once, after InitStep has reported done: the control file name is cleared as
// it is handed over, so a second call would pass on an empty one.
void defaultini::GetSettings(ModelContext& context, DefaultSettings& settings) {
    context.controlFileName = givenControlFileName_;
    givenControlFileName_.clear();
    givenControlFileName_.shrink_to_fit();
    context.messageInterval = outputMessageInterval_;
    settings.warningSwitch = warningSwitch_;
    settings.thirdOutputSwitch = thirdOutputSwitch_;
    context.timeOffsetMinutes = timeOffsetMinutes;
    settings.meteoCount = meteoCount_;
    context.latitude = latitude_;
    context.longitude = longitude_;
    context.referenceMeridian = referenceMeridian_;
    context.timeShiftToLocal = timeShift_;
    settings.meteoNames = meteoNames_;
    // Slot 0 of the list holds its length. The pointer on the next line still starts at slot 0, so
    // a reader finds the entries from index 1 on.
    context.outputListSize = outputListStore_[0];
    context.outputList = outputListStore_.data();
    settings.gridCount = gridCount_;
    GiveGridContext(context);
    // An empty vector need not return null from data(), so the missing case is turned into null
    // explicitly.
    settings.regionCentroids = regionCentroids_.empty() ? nullptr : regionCentroids_.data();
    settings.regionCount = regionCount_;
    settings.largestRegionCode = largestRegionCode_;
    settings.regionIndex = regionIndex_.empty() ? nullptr : regionIndex_.data();
    context.landuseTable = landuseTable;
    context.soilTable = soilTable;
    context.irrigationTable = soilVariant_ == 2 ? irrigationTable : nullptr;
    context.multilayerTable = multilayerTable;
    context.regionPartition = &partition_;
    context.pool = pool;
    context.statisticsList = statisticsList_;
}

// After a completed DeleteModule only the control copy is left to discard. Otherwise, for example
// when a step of the set-up failed, the statistics go first because they refer to zone data and
// grids, and the grids follow.
defaultini::~defaultini() {
    DiscardControlCopy();
    if (released_ || !pool) return;
    try {
        DropGridStatistics();
        FreeResponseUnitGrids();
        FreeHeldGrids();
    } catch (...) {
        // Nothing may leave a destructor; the process gives the rest back.
    }
}

// Frees the matrix, set-up copy and stack of the pool entries from 1 to the last one in use. The
// pointers are set to null right after, so a second call, such as one from the destructor after a
// partly completed DeleteModule, does not free them twice.
void defaultini::FreeHeldGrids() {
    const int last = std::min(LastEntry(), GridPool::kCapacity - 1);
    for (int i = 1; i <= last; ++i) {
        GridPoolRecord& record = (*pool)[i];
        // The helper grid has a last column of its own, and a matrix must be freed with the bounds
        // it was made with.
        const long columns = i == helperEntry_ ? helperLastColumn_ : ncols;
        if (record.matrix)
            free_matrix(record.matrix, static_cast<long>(record.firstRow), static_cast<long>(record.lastRow), 0,
                        columns);
        if (record.standard.setupCopy)
            free_matrix(record.standard.setupCopy, static_cast<long>(record.firstRow),
                        static_cast<long>(record.lastRow), 0, ncols);
        if (record.stack)
            free_matrix3d(record.stack, static_cast<long>(record.firstRow), static_cast<long>(record.lastRow));
        record.standard.setupCopy = nullptr;
        record.matrix = nullptr;
        record.stack = nullptr;
        ReleaseGrid(i);
        record.hasOutputName = false;
        record.outputName.clear();
        record.ownOutputName = 0;
        record.standard.statFileName.clear();
    }
}

// The order matters: the storage content, the end-state stack and the pending statistics are
// written while the grids are still there, and only then does FreeHeldGrids release them.
void defaultini::DeleteModule() {
    if (initialised) WriteStorageContent();
    FreeCoupling();
    FreeTables();
    irrigationStore_.records.clear();
    landuseLayers_.clear();
    landuseLayerCount_ = 0;
    WriteEndStateStack();
    variableReadCodes_.assign(1, 0);

    if (pool) {
        FreeGridStatistics();
        FreeResponseUnitGrids();
        FreeHeldGrids();
    }
    lu_ = LanduseParameterGrids{};
    landuseGridsMade_ = false;
    cellSizeX_ = cellSizeY_ = coordX_ = coordY_ = slopeAngle_ = slopeAspect_ = nullptr;
    availableSoilMoisture_ = hydraulicConductivity_ = fillablePorosity_ = iceFirn_ = nullptr;
    soilGridsMade_ = {0, 0, 0};
    rootDepthEntry_ = 0;
    soilPositionsMade_.clear();
    zoneGrid = nullptr;
    // elevationModel_, regionGrid, regionHelper and relCellArea were copied from pool records
    // whose matrices are now freed. Setting them to null keeps them from dangling.
    elevationModel_ = nullptr;
    soilStorage_ = nullptr;
    regionGrid = nullptr;
    regionHelper = nullptr;
    relCellArea = nullptr;

    rowExtentStore_.clear();
    zoneIndexStore_.clear();
    zoneTableStore_.clear();
    // A null rowExtents is also a signal: GetGridMaximum and AddGridStatistics return early when
    // they find it.
    rowExtents = nullptr;
    zoneIndex = nullptr;
    zoneTable = nullptr;
    regionIndex_.clear();
    regionCentroids_.clear();
    initialStateDirectory.clear();
    defaultOutputDirectory.clear();
    // Set only once the work above has succeeded. If one of those steps throws, the flag stays
    // false and the destructor releases what remains.
    released_ = true;
    modelobject::DeleteModule();
}
