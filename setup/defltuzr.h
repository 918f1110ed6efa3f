// The model-wide set-up object of a run: turns the control file into the
// settings and grids that every other object needs, in a staged
// initialisation that the driver steps until it is done, then keeps the grids
// it holds up to date and hands them to the result-grid output at every step.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "coupling.h"
#include "grid_catalogue.h"
#include "hru.h"
#include "irrigation_table.h"
#include "landuse_table.h"
#include "model_context.h"
#include "modelobject.h"
#include "multilayer_table.h"
#include "soil_table.h"
#include "statefile.h"
#include "thread_count.h"
#include "zone_row_sums.h"

class DiagLog;
struct LanduseDayRow;  // the grids of a row of the daily land-use evaluation
struct StatisticsList;
struct CodeCheckTexts;  // texts and failure code of one grid's code check

// Mean position and size of one regression region (record 0 is not used).
struct RegionCentroid {
    int meanRow = 0;  // truncated
    int meanColumn = 0;
    double meanRowExact = 0;
    double meanColumnExact = 0;
    double cellCount = 0;
};

// What the set-up hands to the driver besides the context that the driver
// passes to every sub-model. Tables and maps stay owned by the set-up.
struct DefaultSettings {
    int warningSwitch = 0;                // "no station within the search radius" warnings of the interpolators
    int thirdOutputSwitch = 0;            // third value of "[output_interval]"
    std::vector<std::string> meteoNames;  // entries 1..count; entry 0 is empty
    int meteoCount = 0;
    int gridCount = 0;  // grids held after the elevation model
    RegionCentroid* regionCentroids = nullptr;
    int regionCount = 0;
    int largestRegionCode = 0;
    int* regionIndex = nullptr;
};

class defaultini : public modelobject {
public:
    static constexpr int kMaxZones = 16000;
    static constexpr int kMaxZoneCode = 32767;
    static constexpr int kMaxRegions = 30;
    static constexpr int kLastInitStep = 23;
    static constexpr std::size_t kMaxMeteoNameLength = 200;
    static constexpr std::size_t kMaxUnitLength = 99;
    // A periodicity unit names a period when it holds H, D, M or Y; any
    // other word compares no date part, so its grid is never read anew.
    static bool UnitNamesAPeriod(const std::string& unit) { return unit.find_first_of("HDMY") != std::string::npos; }

    // error is 0 on success, else the code thrown while constructing (103
    // for anything that is not an integer code).
    defaultini(int& error, DiagLog& log, const std::string& controlFileName, StatisticsList* statisticsList,
               int statisticsCapacity, int soilVariant, GridPool* gridPool);

    // A run that ends with an error is not released: the grids the set-up
    // still holds are freed here, without writing anything.
    ~defaultini() override;

    // --- the object's own operations --------------------------------------
    void DeleteModule() override;
    // The block "[landuse_parameters]" of the state file: the land-use
    // parameter grids as the last day's evaluation left them and the state
    // of the dynamic phenology. The name is kept for the end of the run
    // except in start modes 2 and 4; modes other than 0, 2 and 4 read it.
    virtual void ReadStorageContent(const std::string& fileName, int startMode, statefile::Writer* writer);
    virtual void WriteStorageContent();
    // Writes the copy under a name of this process alone; the first step
    // reads from it there, and it goes in place by PlaceControlCopy.
    virtual void CompileSymbols(const std::string& controlFile, std::string& copyName);
    // Puts the copy in place, once the run may (it holds its output folder);
    // the second step does so when nobody did before. Nothing when placed.
    void PlaceControlCopy();
    // Removes a copy that was not put in place: a run that ends before it
    // leaves the copy of another run of the control file as it is.
    void DiscardControlCopy();
    virtual void ReadOutputControl(const std::string& fileName);
    virtual std::string& SubstituteSymbols(std::string& text, int lineNumber, const std::vector<std::string>& names,
                                           const std::vector<std::string>& values);
    [[noreturn]] virtual void IrrigationDescriptionError(int position);
    virtual void WriteStandardGrids(const ModelDate& date);
    virtual void WriteVariableGrids(const ModelDate& date);
    virtual void ReadMultilayerLanduseTable(int variant);
    virtual void ReadLanduseTable(int variant);
    virtual void ReadSoilTable(int variant);
    virtual void ReadRadiationCorrection();
    virtual void ReadModelTime();
    virtual void ReadGridDefinitions();
    virtual void ReadIrrigationIfUsed(int variant);
    virtual void ReadGridGeometry(int& columns, int& rows, double& xllCorner, double& yllCorner, double& cellSize,
                                  double& nodataValue);
    virtual void RankZonesIfMaster(GridPool* gridPool, Matrix weights, int columns, int rows, double nodataValue);
    virtual void CheckLanduseCodes(int index);
    virtual void check_SOIL_Codes(int index);
    virtual void check_irrig_Codes(int index);
    virtual void UpdatePeriodicGrids(const ModelDate& date, int timeStep);
    virtual void ReadVariableGrids();
    virtual void make_nFK_kWert_and_Na();
    virtual void FillNodataFromNeighbours(int row, int column, Matrix m);
    virtual void make_Slope_and_Aspect();
    virtual void check_ice_firn_grid();
    virtual void MakeRegionWeightGrids();
    virtual void ComputeRegionWeights();
    virtual void RankRegions(int index);
    virtual void CheckCellSizes();
    virtual void MakeCoordinateGrids();
    virtual double GetMaxElevation() { return maxElevation_; }
    virtual double GetGridMaximum(int index);
    virtual void UpdateLanduseParametersWithMoisture(const ModelDate& date, int timeStep);
    // The soil model's four state grids may each be absent (soil model off).
    virtual void UpdateLanduseParameters(const ModelDate& date, int timeStep, Matrix soilStorageOld,
                                         Matrix saturatedSoilPartition, Matrix inactiveFieldCapacity,
                                         Matrix inactiveSoilMoisture);
    virtual void MakeMultiLayerLanduseGrids();
    virtual void generateMultiLayerParameterGrids(int layers);
    virtual bool IsCouplingOn() { return coupling_.mode == 1; }
    virtual void GetCouplingParameters();
    virtual void ReadIrrigation();

    // --- exchange with an external program (no caller in a run) ----------
    virtual const std::string& GetSemaphoreFileName() { return coupling_.semaphoreFileName; }
    virtual const std::string& GetInformSemaphoreFileName() { return coupling_.informSemaphoreFileName; }
    virtual const std::string& GetInformSemaphoreContent() { return coupling_.informSemaphoreContent; }
    virtual std::int64_t GetCouplingWaitInterval() { return coupling_.waitInterval; }
    virtual char GetGridCouplingMode() { return coupling_.gridMode; }
    virtual int GetExternalTimeStep() { return coupling_.externalTimeStep; }
    virtual bool HasExternalGWTable();
    // Binds every read and write grid to its pool grid and every statistic
    // to the first statistics-list entry whose title holds its entity.
    virtual void ResolveCouplingEntities(StatisticsList* list, int length);
    virtual void ReadExternalGrids(const ModelDate& date);
    // Called once per step: every accumulating output takes this step's values.
    virtual void AccumulateExternalOutputs();
    virtual void WriteExternalOutputs(const ModelDate& date, bool endOfDay, bool endOfMonth, bool endOfYear);
    const CouplingSettings& Coupling() const { return coupling_; }

    // --- response units for a spin-up (no caller in a run) ---------------
    // Reads "[SpinUp]", classifies the cells and makes the grids
    // "HydrologicResponseUnits" and "MasterHydrologicResponseUnits".
    virtual void CreateHRUs(int& spinUp, int& doTemperaturePreSpinUp, int& repeatCount,
                            std::vector<ResponseUnit>& units);

    // The sub-step count of "[soil_surface_groundwater_substeps]", 1 when the
    // section is absent.
    int ReadSubstepCount();

    // The staged initialisation: one step per call; done is set after the last.
    int InitStep(bool& done);
    // Everything the driver takes over, once the initialisation is done.
    void GetSettings(ModelContext& context, DefaultSettings& settings);

    // The zonal statistics of the standard grids, one step of them and their
    // buffers.
    void CreateGridStatistics();
    void ResetGridStatistics();
    void AddGridStatistics();
    void StoreGridStatistics(const ModelDate& date);
    void WriteGridStatistics();
    void FreeGridStatistics();
    // Frees the grid statistics without writing what they still buffer.
    void DropGridStatistics();

    // Row range and cell counts of the process's region, with the grids
    // "MPIRegions", "MPIHelper" and "MPIHalo".
    void CreateMPIRegions(std::vector<long>& cellsPerProcess, std::vector<int>& exchangeList1,
                          std::vector<int>& exchangeList2, int& first, int& last);
    void RankZones(GridPool* gridPool, Matrix weights, int columns, int rows, double nodataValue);

    // Read-only views for the driver and for tests.
    int InitStepCounter() const { return stepCounter_; }
    int GridCount() const { return gridCount_; }
    int FirstVariableGrid() const { return firstVariableEntry_; }
    int VariableGridCount() const { return variableGridCount_; }
    int RadiationCorrection() const { return radiationCorrection_; }
    int LanduseLayerCount() const { return landuseLayerCount_; }
    int RegionCount() const { return regionCount_; }
    int LargestRegionCode() const { return largestRegionCode_; }
    const int* RegionIndex() const { return regionIndex_.empty() ? nullptr : regionIndex_.data(); }
    const RegionCentroid* RegionCentroids() const {
        return regionCentroids_.empty() ? nullptr : regionCentroids_.data();
    }
    const ModelDate& StartDate() const { return startDate; }
    const ModelDate& EndDate() const { return endDate; }
    int NumberOfZones() const { return numberOfZones; }
    int LargestZoneCode() const { return largestZoneCode; }
    const ZoneRecord* Zones() const { return zoneTable; }
    const int* ZoneIndexMap() const { return zoneIndex; }
    const RowExtent* Extents() const { return rowExtents; }
    const RegionPartition& Partition() const { return partition_; }
    double TransitionDistance() const { return transitionDistance_; }
    int ProcessFirstRow() const { return firstRow; }
    int ProcessLastRow() const { return lastRow; }

protected:
    // One positional item at the start of the next non-blank line, read
    // without the messages of ReadControlValue; the rest of the line is dropped.
    bool ScanInt(int& value);
    bool ScanLong(long& value);
    bool ScanDouble(double& value);
    const std::string& CheckedDirectory(const std::string& directory, const char* key);
    void OpenCopy(int code, const char* prefix);
    void CloseCopy();

    void DefineGrid(int entry, const std::string& fileName, const std::string& identifier);
    [[noreturn]] void DefinitionTooLong(const char* what, int number, const std::string& text, std::size_t limit);
    void ParseStandardGrid(int number, int entry);
    Matrix MakeFilledGrid(double value, bool nodataWhereZoneIsNodata);
    Matrix CopyGrid(Matrix source);
    int LastEntry() const { return grids::kElevationModelEntry + gridCount_; }
    void ReadSetupGrids();
    void ReadZoneGrid();
    bool IsVariableEntry(int entry) const;
    void FreeCoupling();
    void FreeTables();
    // Frees the matrices of the pool entries held by the set-up and empties
    // the entries.
    void FreeHeldGrids();
    void WriteEndStateStack();

    // Periodic grids: a re-reading from the dated file, the return to the
    // set-up values of a non-persistent grid, and what a changed code grid
    // needs before it is used (codes become table positions again, the
    // land-use layers follow the land-use grid).
    void RereadPeriodicGrid(int entry, const ModelDate& stepDate);
    void RestoreSetupValues(int entry);
    bool IsLanduseEntry(int entry) const;
    void CodeGridChanged(int entry);
    void RebuildLanduseLayers();
    // The soil grids made at set-up made again from a soil map read anew
    // or given back (defltuzr_soilgrids.cpp); their renewal counts move.
    void RemakeSoilGrids();

    // set-up state
    int stepCounter_ = 0;
    int soilVariant_ = 1;
    std::string givenControlFileName_;
    std::string pendingCopyName_;  // the copy until it is put in place; empty then
    StatisticsList* statisticsList_ = nullptr;
    int statisticsCapacity_ = 0;

    // output control
    int outputMessageInterval_ = 1;
    int warningSwitch_ = 0;
    int thirdOutputSwitch_ = 0;
    std::vector<int> outputListStore_{0};  // entry 0: count
    double latitude_ = 0;
    double longitude_ = 0;
    double referenceMeridian_ = 0;
    double timeShift_ = 0;
    int meteoCount_ = 0;
    std::vector<std::string> meteoNames_{std::string()};

    // grids
    int gridCount_ = 0;
    int standardGridCount_ = 0;
    int variableGridCount_ = 0;
    int firstVariableEntry_ = 0;
    std::vector<int> variableReadCodes_{0};
    std::vector<int> writeCodes_;  // per pool entry, until the grid is registered
    int radiationCorrection_ = 0;
    int riverLinksEntry_ = 0;
    Matrix elevationModel_ = nullptr;
    Matrix soilStorage_ = nullptr;

    // zones and regions
    std::vector<RowExtent> rowExtentStore_;
    std::vector<ZoneRecord> zoneTableStore_;
    std::vector<int> zoneIndexStore_;
    Matrix regionCodeGrid_ = nullptr;  // the region grid being ranked
    int regionCount_ = 0;
    int largestRegionCode_ = 0;
    std::vector<int> regionIndex_;
    std::vector<RegionCentroid> regionCentroids_;

    // regression regions and their weights: the transition distance (after
    // a non-positive one became 0.01) and, in the order regions, weights1,
    // regions2, weights2, regions3, weights3, the pool entries and matrices
    // (0 and none for a grid that does not exist)
    double transitionDistance_ = 0;
    int regressionEntries_[6] = {};
    Matrix regressionGrids_[6] = {};
    int MakeRegressionGrid(int entry, const std::string& fileName, const std::string& name);

    // region partition
    RegionPartition partition_;
    int regionsEntry_ = 0;
    int helperEntry_ = 0;
    int haloEntry_ = 0;
    int helperLastColumn_ = 0;
    Matrix haloGrid_ = nullptr;

    // tables; the base's table references point into them
    int MultilayerLayerCount() const;
    std::vector<multilayerlanduseclass> multilayerStore_;
    std::vector<landuseclass> landuseStore_;
    std::vector<soilclass> soilStore_;
    int irrigationSwitch_ = 0;
    std::vector<int> irrigationCodes_{0};  // entry k: the code of irrigation-table position k (0 not used)

    // code checks (the grids then hold table positions)
    // codes: entry k the code of table position k (entry 0 not used).
    void CheckAndReplaceCodes(int index, const CodeCheckTexts& check, const std::vector<int>& codes);
    void CheckMultilayerLayerCodes();
    void ReplaceIrrigationCodes(int index);
    // Layer `layer` of every active cell of the process from the multilayer
    // position that the land-use grid holds.
    void FillLanduseLayer(int layer, Matrix target);
    bool layerCodesReplaced_ = false;
    bool released_ = false;  // DeleteModule has freed everything

    // land-use layers: entry 0 the land-use grid, 1..count the layers
    int landuseLayerCount_ = 0;
    bool landuseFound_ = false;
    std::vector<Matrix> landuseLayers_;

    double maxElevation_ = 0;

    // pool entries whose standard grid has a zonal statistic
    std::vector<int> statisticEntries_;
    ZoneRowSums statisticsRows_;  // the cells of the grid statistics, by rows

    // irrigation table (soil variant 2 and above)
    IrrigationTable irrigationStore_;

    // external coupling
    CouplingSettings coupling_;
    [[noreturn]] void CouplingItemError(const char* item, bool lineEnd = false);
    bool ScanText(std::string& value);
    void WriteCouplingStatistic(CouplingStatistic& statistic);

    // response units: grids made here that are not among the set-up grids
    // (made after other objects took pool entries); freed by the set-up
    std::vector<int> responseUnitEntries_;
    int MakeResponseUnitGrid(const std::string& fileName, const std::string& name, bool master);
    void FreeResponseUnitGrids();

    int substepCount_ = 1;

    // derived grids: a grid the set-up makes takes the first free pool
    // entry under the base grid's file name with its suffix; the pool full
    // ends the run with `before` 1000 `after`.
    int MakeDerivedGrid(const std::string& internalName, const std::string& fileName, std::int64_t first,
                        std::int64_t last, const char* before, const char* after);
    // Writes a made grid once, as if its write code were 1.
    void WriteDerivedGrid(int entry);
    // A size of CellSizeX or CellSizeY that is zero at an active cell.
    [[noreturn]] void ZeroCellSize(char axis, int row, int column);
    // "from <file>" for a grid the control file gave, "derived" otherwise.
    std::string CellSizeSource(int entry, bool supplied) const;
    Matrix cellSizeX_ = nullptr;
    Matrix cellSizeY_ = nullptr;
    Matrix coordX_ = nullptr;
    Matrix coordY_ = nullptr;
    Matrix slopeAngle_ = nullptr;
    Matrix slopeAspect_ = nullptr;
    Matrix availableSoilMoisture_ = nullptr;
    Matrix hydraulicConductivity_ = nullptr;
    Matrix fillablePorosity_ = nullptr;
    // The soil record at a table position of the soil grid (32 when none).
    const soilclass& SoilAtCell(double position, int r, int c) const;
    // Entries of the soil grids made here (0: given or not made), in the
    // order available moisture, conductivity, porosity; the root depth they
    // were made with; and, for a periodic soil map, the positions they were
    // last made from (row-major, ncols + 1 a row).
    std::array<int, 3> soilGridsMade_{};
    int rootDepthEntry_ = 0;
    std::vector<double> soilPositionsMade_;
    void KeepSoilPositions(Matrix soil);
    Matrix iceFirn_ = nullptr;
    int cellSizeXEntry_ = 0;
    int cellSizeYEntry_ = 0;
    int relCellAreaEntry_ = 0;
    int coordXEntry_ = 0;
    int coordYEntry_ = 0;
    bool cellSizeXSupplied_ = false;
    bool cellSizeYSupplied_ = false;
    bool relCellAreaSupplied_ = false;

public:
    // land-use parameter grids, per layer indexed by the layer number
    // (entry 0 unused); the records refer to the phenology state grids.
    struct LanduseParameterGrids {
        std::vector<Matrix> rootDepth, coverage, leafArea, canopyResistance, interceptionResistance, roughness,
            vegetationStart, vegetationStop, vegetationDuration;
        std::vector<Matrix> forcingSum, phenologyStart, chillingSum, forcingThreshold;
        std::vector<Matrix3d> fixpointDays;  // "MultipleStartTimes<n>"
        Matrix evaporationResistance = nullptr;
        Matrix albedo = nullptr;
        Matrix temperatureSum = nullptr;    // "TemperatureAVG"
        Matrix leafFallStart = nullptr;     // "StartDayOfLeaveFall"
        Matrix weeklyMean = nullptr;        // "TemperatureMOVAVG7"
        Matrix3d weeklyStack = nullptr;     // its levels: 0 the leaf-fall counter, 1..7 the last daily means
        Matrix temperature = nullptr;       // bound at the first per-step update
        Matrix rootZoneMoisture = nullptr;  // "MeanThetaInRootZone", bound by the moisture variant only
        int fixpointDaysEntry1 = 0;         // pool entry of "MultipleStartTimes1" made here, for its end state
        int fixpointLevels = 0;             // largest fixpoint count + 1
        int largestFixpointCount = 0;
        bool phenology = false;      // a record of method 3 to 6
        bool cellFixpoints = false;  // a record of method 5 or 6
        int created = 0;
        int layers = 0;
        int dayCounter = 0;             // daily means in the weekly mean, at most 7
        std::vector<int> failedColumn;  // per row: the cell the daily pass left to the serial one (0: none)
    };

protected:
    // A grid of the block, or one level of a stack.
    struct StateGrid {
        std::string label;
        Matrix grid = nullptr;
        Matrix3d stack = nullptr;
        int level = 0;
    };
    std::vector<StateGrid> StateGrids() const;
    LanduseParameterGrids lu_;
    std::string storageFileName_;
    statefile::Writer* stateWriter_ = nullptr;
    bool landuseGridsMade_ = false;

    // A land-use parameter grid: the control file's grid of that name, or
    // one made at the next free entry (rows of the process and their
    // neighbours, write code 0).
    Matrix TakeOrMakeParameterGrid(const std::string& name, bool& made);
    // The record of a layer value, which the code check has made a table position.
    landuseclass& LanduseRecordAt(double position, int row, int column) const;
    // fixpointsMade: the layer's "MultipleStartTimes" stack was made here
    // and starts from the table.
    void FillParameterLayer(int layer, bool fixpointsMade);
    void InitialPhenologyState(landuseclass& record, int layer, int r, int c, int startDay, bool fixpointsMade);
    void FillMatrix(Matrix m, double value);
    // The soil model's grids that the daily update adapts to the roots; all
    // null without the soil model.
    struct LanduseSoilGrids {
        Matrix storageOld = nullptr, saturatedPartition = nullptr, inactiveFieldCapacity = nullptr,
               inactiveSoilMoisture = nullptr;
    };
    // The work of a step that ends a day: with phenology the step's
    // temperature and the weekly mean temperature; with the soil grids the
    // phenology, the parameters of every cell for the day and the root-zone
    // adjustment of the soil state; with phenology the day's temperature sum
    // starts again; and the vegetation period counts the step.
    void EndLanduseDay(const ModelDate& date, int timeStep, bool phenology, const LanduseSoilGrids& soil);
    // The day of the daily evaluation.
    struct DayWork {
        int dayOfYear;
        std::int64_t day, month, year;
    };
    // The cell evaluated by the record's own evaluators, failures included;
    // row: the grids of the cell's row.
    void EvaluateCellForDay(int r, int c, const DayWork& work, const LanduseDayRow& row);
    void BindPhenologyTemperature();
    void AddStepTemperature(int timeStep);
    // One row of the step's temperature into the day's sum, by its weight
    // (the step's minutes / 1440).
    void AddStepTemperatureRow(int r, double weight);
    // The day count of the weekly mean (at most 7), one day on.
    double AdvanceWeeklyDayCounter();
    // One row of the weekly mean temperature of `days` days.
    void WeeklyMeanRow(int r, double days);
    void ClearTemperatureSumRow(int r);
    // The phenology's work for the day before the cells: the records' flags.
    void BeginPhenologyDay(int dayOfYear);
    // One row of the phenology's daily update.
    void PhenologyRow(int r, int dayOfYear, int layers);
    void CountVegetationDuration();
    void CountVegetationDurationRow(int r);
    void RaiseVegetationRequests(int dayOfYear);
    // Threads pay for themselves only when a loop has enough work: a few ns
    // per cell (kCheapCellWork) needs many cells per thread, the evaluation
    // of the parameters far fewer. The results do not depend on it.
    static constexpr bool kCheapCellWork = true;
    int LoopThreads(bool cheap = false) const {
        return ThreadsFor(static_cast<double>(lastRow - firstRow + 1) * ncols, cheap ? 65536 : 2048);
    }

public:
    virtual void UpdateDynamicPhenology(int dayOfYear, int layers);
    // Read-only views for the driver's tests and for benchmarks.
    const LanduseParameterGrids& LanduseGrids() const { return lu_; }
};

// The file name of a grid derived from a base grid: the base's name with its
// extension replaced by the suffix (or followed by it without one).
std::string DerivedFileName(const std::string& baseName, const std::string& suffix);
