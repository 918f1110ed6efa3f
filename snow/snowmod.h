// Snow, glaciers and permafrost: rain/snow partition, melt, refreezing and
// liquid water, snow slides, glacier melt and mass balance, thaw depth.
//
// The step runs the cells in parallel (snow cover, snow on the glacierized
// part, ice and firn melt, age, albedo, thaw depth), then on one thread the
// slides in elevation order, the zonal statistics, the glacier linear
// storages that set the sub-basin runoff, the yearly mass-balance date and
// the grid output. The state block keeps the linear storages' outflows.
// With the dynamic glacier methods the model keeps a firn stack and a list
// of glaciers with elevation bands, whose cells grow and shrink at the
// yearly update.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "glacierclass.h"
#include "landuse_albedo_groups.h"
#include "model_context.h"
#include "snow_grid_store.h"
#include "snow_albedo.h"
#include "snowpoint_kernels.h"
#include "statefile.h"
#include "teilmod.h"
#include "zone_row_sums.h"

class DiagLog;
class zonalstatistic;

class schneemodellklasse : public teilmodellklasse {
public:
    // A failure is stored in error (103 for anything but an integer code)
    // and thrown.
    schneemodellklasse(int& error, DiagLog& log, const std::string& moduleName, const ModelContext& context);
    ~schneemodellklasse() override;

    void DeleteModule() override;
    void InitTracers(int& error, int count, tracer_info* list, StatisticsList* statisticsList,
                     int statisticsListSize) override;
    void DeleteTracers() override;
    void RunTimeStep(const ModelDate& date) override;

    // One snow store of cell (row, col) for one share of a step (weight w,
    // air temperature T in °C): splits the water input, accumulates and
    // returns the potential melt of the share (mm). S, L, Tot are the solid,
    // liquid and total storage; Tsnow, Tsurf the pack and surface
    // temperature (K) and E the snow evaporation (mm) of the energy-balance
    // methods. E is added to, so that the shares of a step sum up: the
    // caller sets it to 0 before the first share. Writes only the cell's own
    // values; allocates nothing.
    virtual double SnowPointModel(double T, double w, int row, int col, double& fs, double& S, double& L, double& Tot,
                                  double& Tsnow, double& Tsurf, double& E, bool onGlacier);
    virtual void FlushStatistics();
    // Keeps the radiation-correction factors when on; returns the flow
    // control parameter.
    virtual int SetExposureCorrectionGrid(Matrix grid);
    // "snowstorage_solid" when on, else none.
    virtual Matrix GetSolidSnowStorageGrid();
    // Keeps the soil model's runoff table as the target of glacier runoff and
    // marks the model linked when on; returns the flow control parameter.
    virtual int SetSubbasinGlacierOutflowTarget(Matrix table);
    // Seasonal factors of the date (pure functions of the settings).
    virtual double SeasonalMeltFactor(int day, int month);
    virtual double SeasonalIceRadiationFactor(int day, int month);
    virtual double SeasonalSnowRadiationFactor(int day, int month);
    // Over ice, hPa, of a temperature in °C.
    virtual double SaturationVapourPressure(double T);
    // The two forms of the energy balance (hPa of °C): over water, and the
    // Magnus form over ice of Sonntag (1990).
    static double SaturationOverWater(double T);
    static double SaturationOverIce(double T);
    // Wet-bulb temperature (°C) of air at T (°C) with vapour pressure ea
    // (hPa) at elevation z (m).
    static double WetBulbTemperature(double T, double ea, double z);
    // Reads "[lake_model]" when the pool holds "lake_codes".
    virtual void InitLakeCoupling(const std::string& sectionName);
    // Keeps the state-file name for the end of the run (not for start
    // modes 2 and 4); an empty name is none.
    virtual void ReadStorageContent(const std::string& fileName, int startMode);
    // Appends (or, without append, creates) the state block when a name is
    // kept.
    virtual void WriteStorageContent(bool append);
    // Ends the run (71) with both values.
    [[noreturn]] virtual void StorageFileMismatch(const std::string& text, double control, double stored);
    // Reads one number of the open state file and compares it.
    virtual void ReadAndCompareStorageValue(std::FILE* file, double control, const std::string& text);
    // The snow cover's grids in the added lines of the block: label, text,
    // grid, lowest value.
    struct StateGrid {
        const char* label;
        const char* text;
        Matrix grid;
        double minimum;
    };
    std::vector<StateGrid> StateGrids() const;
    virtual int GetSnowMethod();
    // When on: keeps the order flag and binds the water input by it.
    virtual void SetPrecipitationSource(bool interceptionBeforeSnow);

    // Method families.
    static bool IsSlideMethod(int m) { return m == 6 || m == 7 || m == 8 || m == 9 || m == 12 || m == 14; }
    static bool IsDepositionMethod(int m) { return m == 7 || m == 9 || m == 10 || m == 11 || m == 13 || m == 14; }
    static bool IsEnergyBalanceMethod(int m) { return snowkernel::IsEnergyBalanceMethod(m); }
    static bool IsTemperatureIndexMethod(int m) { return snowkernel::IsTemperatureIndexMethod(m); }
    static bool IsTemperatureWindMethod(int m) { return snowkernel::IsTemperatureWindMethod(m); }

    // Settings of "[snow_model]".
    struct Parameters {
        int method = 0;
        double transzone = 0, T0R = 0, T0 = 0, CWH = 0, CRFR = 0, C0 = 0, C1 = 0, C2 = 0, z0 = 0;
        double RMFMIN = 0, RMFMAX = 0, ALBsnow_min = 0, ALBsnow_max = 0;
        int readGrids = 0;
        double maxDepositionSlope = 55, maxDepositionFactor = 1, minSlideSlope = 30, slideMassFrac = 0.01;
        double LWINcorr = 1, LWOUTcorr = 1;
    };
    // Settings of "[ice_firn]".
    struct GlacierParameters {
        int method = 0;
        double DDFice = 0, DDFfirn = 0, DDFsnow = 0, MF = 0;
        double Aice_min = 0, Aice_max = 0, Asnow_min = 0, Asnow_max = 0;
        double kice = 0, kfirn = 0, ksnow = 0;
        double initialQice = 0, initialQfirn = 0, initialQsnow = 0;
        int readGrids = 0;
        int firnLevels = 0;
        double firnBase = 0, deltaFirnPer100m = 0;
        int GMBEvalMonth = 0, GMBEvalDay = 0;
        double VAscaling = 0, VAexponent = 0;
        int numElevBands = 0, extraWeightFactorBand0 = 0;
        double debrisFactor = 1;
    };
    // Settings of "[permafrost]".
    struct PermafrostParameters {
        int method = 0;
        double minSnowAgeRefreeze = 0, maxSWESnowFree = 0, reducedKsat = 0;
    };
    // Per sub-basin of "zonegrid_soilmodel" (index 1..n).
    struct SubbasinGlacierAreaRecord {
        std::vector<int> hasGlacier;
        std::vector<double> glacierizedCells;
        std::vector<double> complementCells;
    };

    // Read-only views for the driver and tests.
    const std::string& StorageFileName() const { return storageFileName; }
    int LakeFlag() const { return lakeFlag; }
    Matrix LakeCodes() const { return lakeCodes; }
    Matrix PondStorage() const { return pondStorage; }
    const Parameters& Settings() const { return p; }
    const GlacierParameters& GlacierSettings() const { return g; }
    const PermafrostParameters& PermafrostSettings() const { return pf; }
    bool GlacierOn() const { return glacierOn; }
    bool PermafrostOn() const { return permafrostOn; }
    int Layers() const { return layers; }
    const SubbasinGlacierAreaRecord& SubbasinGlacierArea() const { return subbasinGlacierArea; }
    const std::vector<double>& QiceSlr() const { return Qice_slr; }
    const std::vector<double>& QfirnSlr() const { return Qfirn_slr; }
    const std::vector<double>& QsnowSlr() const { return Qsnow_slr; }
    int StatisticsTables() const { return static_cast<int>(tables.size()); }
    const zonalstatistic& Table(int i) const { return *tables[static_cast<std::size_t>(i)].table; }
    bool InterceptionBeforeSnow() const { return interceptionBeforeSnow; }
    Matrix WaterInput() const { return in.water; }
    // The RMF of the step; the step sets it from SeasonalMeltFactor.
    void SetRadiationMeltFactor(double value) { RMF = value; }
    // Off: every cell takes the general path of the step (the point model
    // through SnowPointModel, the statistics in a pass of their own), which
    // the shortcuts must match to the bit. On by default.
    void SetShortcuts(bool on) { shortcuts = on; }
    bool Linked() const { return linked; }
    // The pool entry of a grid the model registered (0: none).
    int EntryOf(Matrix m) const;

    // The grids of the snow on the glacierized part of a cell, the firn
    // and the mass balance. The static glacier methods get the stores, the
    // melt and a firn equivalent of 0; the rest is the dynamic methods'.
    struct OnGlacier {
        Matrix solid = nullptr, liquid = nullptr, total = nullptr, melt = nullptr;
        Matrix surfTemp = nullptr, snowTemp = nullptr, evaporation = nullptr;
        Matrix firnWE = nullptr;
        Matrix3d firnStack = nullptr;  // [row][col][level], level 0 the sum
        int firnStackEntry = 0;
        Matrix massBalance = nullptr, oldMassBalance = nullptr;
        Matrix cellsOld = nullptr, codesOld = nullptr;
    };
    const OnGlacier& GlacierGrids() const { return gl; }

    // --- dynamic glaciers (snowmod_glacier_list.cpp, _update.cpp) ---------
    // The glacier list of "GlacierCodes"; exit 84 for a glacier in more
    // than one sub-basin.
    void BuildGlacierList();
    // Count the cells of glacier k (all for k < 0) into cell counts, areas
    // and, the second also widening, elevation ranges; they do not reset.
    void ComputeGlacierAreas(int k);
    void ComputeGlacierAreasAndElevations(int k);
    // Refill the bands of glacier k (all for k < 0) with its changeable
    // cells.
    void FillElevationBands(int k);
    // Candidate cells around a growing glacier k join it with fraction 0.
    void FillElevationBandsOfGlacier(int k);
    // The yearly update: mass balance into volume, volume into area, the
    // area change spread over the bands.
    void UpdateGlaciers();
    // Spreads the mass balance of the fractions given up over the cells of
    // glacier k (all for k < 0) that remain.
    void UpdateGlacierCells(int k);
    // What the step calls at the mass-balance date: the two above.
    void UpdateDynamicGlaciers();
    const std::vector<glacierclass>& Glaciers() const { return glaciers; }
    // Position of glacier code k in the list, -1 when there is none.
    int GlacierPosition(int k) const;

private:
    // Grids read at the cell by the point model.
    struct Inputs {
        Matrix water = nullptr;
        Matrix snowFraction = nullptr;
        Matrix rainFraction = nullptr;
        Matrix depositionIndex = nullptr;
        Matrix wind = nullptr;
        Matrix vapourPressure = nullptr;
        Matrix humidity = nullptr;
        Matrix cloudiness = nullptr;
        Matrix radiation = nullptr;  // "AspectCorrectedGlobalRadiation"
        Matrix albedo = nullptr;
        Matrix elevation = nullptr;
        Matrix surfaceTemperature = nullptr;
        Matrix snowEvaporation = nullptr;
        Matrix temperature = nullptr;
        Matrix nightTemperature = nullptr;
        Matrix slope = nullptr;
        Matrix slideFraction[5] = {};
        Matrix glacier = nullptr;
        Matrix glacierCodes = nullptr;
        Matrix debris = nullptr;
        Matrix glacierRadiation = nullptr;
        Matrix thawCoefficient = nullptr;
        Matrix thawDepth = nullptr;
        Matrix rootDepth = nullptr;
        std::vector<Matrix> landuse;  // 1..L
    };
    // One statistics table of the model with its own zone records.
    struct OwnTable {
        std::vector<ZoneRecord> zones;
        std::unique_ptr<zonalstatistic> table;
    };
    // A statistics line: file name and code.
    struct StatisticsLine {
        std::string name;
        int code = 0;
    };
    struct GridLine {
        std::string name;
        int code = 0;
    };
    // Grids the model publishes (or, for "max_deposition" and the
    // permafrost day counts, takes from the pool).
    struct Published {
        Matrix solid = nullptr, liquid = nullptr, total = nullptr, snowDays = nullptr, snowAge = nullptr;
        Matrix snowTemp = nullptr, surfTemp = nullptr;
        Matrix maxDeposition = nullptr, orderRow = nullptr, orderCol = nullptr;
        Matrix inputMass = nullptr, mobileMass = nullptr, deposition = nullptr;
        Matrix outflow = nullptr, meltOnly = nullptr, meltFirn = nullptr, meltIce = nullptr;
        Matrix snowFreeDays = nullptr, snowCoverDays = nullptr;
    };

    void Construct(const ModelContext& context);
    void ReadSnowSection();
    void ReadGridLine(GridLine& line, const std::string& nameLabel, const std::string& codeLabel);
    void ReadStatisticsLine(StatisticsLine& line, const std::string& label);
    // A grid line and the statistics line behind it.
    void ReadGridAndStatistics(GridLine& grid, StatisticsLine& statistics, const char* nameLabel, const char* codeLabel,
                               const char* statisticsLabel);
    void CheckRange(bool ok, const std::string& text, double value, int code);
    void CloseSection();
    void OpenSection(const std::string& header);
    void CreateSnowTables(const ModelContext& context);
    zonalstatistic* AddTable(const StatisticsLine& line, const char* title, int decimals, const ModelContext& context,
                             bool subbasinZones);
    void SetUpGlacierPart(const ModelContext& context);
    void ReadIceFirnSection();
    void CheckDynamicGlacierGrids();
    void BuildSubbasinGlacierArea();
    void BindInputs();
    void SetUpStateGrids();
    void SetUpSlideGrids();
    void SetUpPermafrost(const ModelContext& context);
    int FreeEntry();
    Matrix Publish(const std::string& internalName, const GridLine& line, GridStore::Init init, Matrix zones = nullptr);
    void Register(const std::string& internalName, const std::string& fileName, Matrix m, int code);
    void ComputeMaxDeposition(Matrix target) const;
    // A given maximum below 0 would take snow out of the stores: 0.
    void ClampGivenMaxDeposition();
    // The maximum deposition follows a slope or a given maximum that the
    // set-up read anew or gave its set-up values back (their renewal counts
    // moved since the maximum was made).
    void FollowRenewedSlideGrids();
    RenewalWatch slopeRenewals, maxDepositionRenewals;
    void ComputeElevationOrder(Matrix rowOrder, Matrix colOrder) const;
    void ReleaseOwned();
    // Dynamic glacier set-up (snowmod_glacier_grids.cpp).
    void ReadDynamicGlacierLines();
    void WarnIfEvaluationDateNeverComes();
    void SetUpDynamicGlacierGrids();
    void ColdFirnStack();
    void ReadGlacierStateGrids();
    // Pool record of the firn stack of `levels` levels, kept in gl.firnStackEntry.
    void RegisterFirnStack(int levels);
    void ReleaseGlaciers();
    // Row-order scans of the glacier list: the active columns of row r.
    RowExtent ActiveColumns(int r) const;
    // The glacier of a cell that lies in a sub-basin and carries a code
    // value of at least minimumCode (-1: none); a nodata fraction is no
    // glacier cell.
    int GlacierOfCell(int r, int c, double minimumCode) const;
    bool IsEdgeCell(int r, int c) const;
    void TakeCandidate(int r, int c, int k, double w);
    void CreateStaticGlacierStores();

    // Step parts (snowmod_step*.cpp).
    struct StepFactors {
        double As = 0, Ai = 0;  // snow and ice radiation coefficients
        std::int64_t day = 0, month = 0, year = 0;
        int albedoGeneration = 0;  // of the land-use albedo memo (see AlbedoMemo)
        bool indexShortcut = false;  // IndexShortcut()
    };
    // The land-use albedo of a cell as last evaluated: it changes only with
    // the date, the cell's land use and, at the end of a day, the state of
    // the dynamic phenology, so within a generation (one date, the end of a
    // day apart) a cell of the same land use takes it from here.
    struct AlbedoMemo {
        double value = 0;
        int position = 0;
        int generation = -1;
    };
    std::vector<AlbedoMemo> albedoMemo;  // per cell, (nrows + 1) x (ncols + 1), for the cells of no group
    LanduseAlbedoGroups landuseAlbedo;
    // The snow albedo of the ages a cell reaches from 0 in k steps (the age
    // grows by 1 / stepsPerDay a step), for both ageing rates: the same exp
    // of the same argument, once per age instead of once per cell and step.
    struct AgeAlbedo {
        double age = 0;
        double cold = 0;  // air temperature at most 0 degrees C
        double warm = 0;
    };
    std::vector<AgeAlbedo> ageAlbedo;  // index k: the age after k steps from 0
    double ageAlbedoStepsPerDay = 0;
    // Adds the age one step beyond the oldest (two at the first step).
    void ExtendAgeAlbedo();
    double SnowAlbedoOfAge(double rate, double age) const;
    // SnowAlbedoOfAge of the rate that belongs to `cold`, from the table
    // when the age is one of its ages.
    double SnowAlbedo(bool cold, double age) const;
    std::int64_t albedoKey = -1;
    int albedoGeneration = 0;
    // The generation of the step's land-use albedo.
    int AlbedoGeneration(const ModelDate& date);
    void SnowCellLoop(const StepFactors& k);
    void SnowCell(int r, int c, const StepFactors& k);
    // The rows of the grids a cell of the temperature index without a
    // glacier part reads and writes, looked up once per row.
    struct IndexRow {
        const double *T = nullptr, *night = nullptr, *P = nullptr;
        double *S = nullptr, *L = nullptr, *total = nullptr, *age = nullptr, *days = nullptr, *albedo = nullptr;
        double *outflow = nullptr, *meltOnly = nullptr, *snow = nullptr, *rain = nullptr;
    };
    IndexRow IndexRowOf(int r) const;
    // SnowCell of such a cell (IndexShortcut() and no glacier part).
    void IndexCell(int r, int c, const IndexRow& row, const StepFactors& k);
    // The land-use albedo of one cell, evaluated at most once per cell and
    // step however often the step asks for it.
    class CellLandAlbedo {
    public:
        CellLandAlbedo(schneemodellklasse& of, int row, int column, const StepFactors& factors)
            : model(of), r(row), c(column), k(factors) {}
        double operator()() {
            if (!known) {
                value = model.LanduseAlbedo(r, c, k);
                known = true;
            }
            return value;
        }

    private:
        schneemodellklasse& model;
        const int r, c;
        const StepFactors& k;
        double value = 0;
        bool known = false;
    };
    // The common tail of a cell on its snow cover (S, L after the step):
    // snow days, age, albedo and total; land() gives the land-use albedo.
    void CoverTail(double T, double P, double S, double L, double& age, double& days, double& albedo, double& total,
                   CellLandAlbedo& land) const {
        const double swe = S + L;
        const bool covered = swe > snowalbedo::kSnowCover;
        days = covered ? 1 / stepsPerDay : 0;
        age = snowalbedo::NextAge(age, T, p.T0R + p.transzone, P, swe, stepsPerDay);
        albedo = covered ? SnowAlbedo(T <= 0, age) : land();
        total = swe;
    }
    void GlacierizedCell(int r, int c, double f, double T, const StepFactors& k);
    double PointModelShares(int r, int c, double& fs, double& S, double& L, double& Tot, double& Tsnow, double& Tsurf,
                            double& E, bool onGlacier);
    // Point model and melt on the cell's snow cover off the glacier; `fs` gets the snow share.
    void OpenSnowCover(int r, int c, double& fs);
    // OpenSnowCover of the temperature index methods without deposition,
    // by the kernels themselves: the same values without the point model's
    // records of settings and weather.
    void IndexSnowCover(int r, int c, double& fs);
    // True when the cell loop takes IndexSnowCover for OpenSnowCover.
    bool IndexShortcut() const;
    // The shares of a step on a snow cover by the temperature index, as
    // PointModelShares makes them (the night share at the night temperature
    // first in a step over 720 minutes): the potential melt; fs is the snow
    // share of the last share.
    double IndexShares(double T, double night, double P, bool rainOnly, double& fs, double& S, double& L) const;
    // Precipitation on a ponded lake cell is rain.
    bool PondedLake(int r, int c) const;
    // Snow share of the precipitation at air temperature T.
    double SnowShare(double T) const;
    void IceAndFirnMelt(int r, int c, double T, double mg, const StepFactors& k);
    void Permafrost(int r, int c);
    // The land-use albedo of a snow-free cell.
    double LanduseAlbedo(int r, int c, const StepFactors& k);
    // Groups the cells by their land-use albedo (at the first step) and
    // evaluates the groups for the date.
    void PrepareLanduseAlbedo(const ModelDate& date);
    double GlacierFraction(int r, int c) const;
    // The glacierized part of a cell from its grid value: 0 for nodata and
    // for values up to 0 (no glacier), at most 1.
    static double GlacierPart(double value, double nodataValue) {
        return value == nodataValue || !(value > 0) ? 0.0 : std::min(1.0, value);
    }
    void Slides();
    void AddStatistics(const ModelDate& date);
    void AddGlacierStatistics();
    // The zone tables of the step that are fed cell by cell, those that
    // write a file: the snow storage (S + L) first when it does, then a
    // grid each.
    struct ZoneFeeds {
        struct Feed {
            zonalstatistic* table;
            Matrix grid;
            bool onlyValid;  // temperatures: only cells that have one
        };
        Feed feeds[16];
        int count = 0;
        bool storage = false;
        std::vector<zonalstatistic*> tables;  // in the order above
    };
    void CollectZoneFeeds();
    // The cells of the zone tables, by rows, built once.
    void BuildStatisticsRows();
    // One cell's values into the zone tables (snowmod_zone_cell.h).
    void AddZoneCell(int r, int c, ZoneRowSums::Cell& cell) const;
    void LinearStorages(const ModelDate& date);
    bool IsMassBalanceDate(const ModelDate& date) const;
    void EvaluateMassBalance();
    void RebuildSubbasinGlacierArea();
    void GridOutput();
    int SubbasinOf(int r, int c) const;

    // Point-model parts.
    double SurfaceTemperatureInput(int row, int col) const;  // K, or nodata when none at the cell
    // The settings of the kernels at this step.
    snowkernel::Settings KernelSettings() const;
    // The weather of cell (row, col) that the method reads.
    void ReadWeather(int row, int col, snowkernel::Weather& x) const;
    double Seasonal(double mean, double amplitude, int day, int month) const;

    Parameters p;
    GlacierParameters g;
    PermafrostParameters pf;
    bool glacierOn = false;
    bool permafrostOn = false;
    int layers = 1;
    double RMF = 0;
    double rmfMean = 0, rmfAmplitude = 0;
    double aiceMean = 0, aiceAmplitude = 0, asnowMean = 0, asnowAmplitude = 0;
    double dynamicGlacierDivisor = 0.85;
    static constexpr double kAngularFrequency = 0.017214206;  // per day
    static constexpr double kPhase = -80;                     // days

    GridLine rainGrid, snowGrid, snowDaysGrid, snowAgeGrid, outflowGrid, meltOnlyGrid;
    GridLine solidGrid, liquidGrid, totalGrid;
    GridLine snowTempGrid, surfTempGrid, inputMassGrid, mobileMassGrid, depositionGrid;
    GridLine firnGrid, iceGrid;
    StatisticsLine rainStats, snowStats, snowDaysStats, snowAgeStats, albedoStats, outflowStats, meltOnlyStats,
        storageStats, snowTempStats, surfTempStats, inputMassStats, mobileMassStats, depositionStats;
    StatisticsLine firnStats, iceStats, totalGlacierStats, snowOnIceStats, thawDepthStats;

    // Sub-basins of "zonegrid_soilmodel".
    Matrix subbasinGrid = nullptr;
    std::vector<ZoneRecord> subbasinTable;
    std::vector<int> subbasinIndex;
    int subbasins = 0;
    int largestSubbasinCode = 0;
    std::vector<double> Qice_slr, Qfirn_slr, Qsnow_slr, meanIceMelt, meanFirnMelt, meanSnowMelt;
    // Per sub-basin sums of the three glacier melt tables, kept whether or
    // not the tables write files: weight, area-weighted weight, values.
    struct GlacierMeltSums {
        std::vector<double> weight, area, ice, firn, snow;
    } meltSums;
    SubbasinGlacierAreaRecord subbasinGlacierArea;

    Inputs in;
    Published out;
    Matrix exposureCorrection = nullptr;
    Matrix solidSnowStorage = nullptr;
    Matrix glacierOutflowTarget = nullptr;
    bool interceptionBeforeSnow = false;
    std::string storageFileName;
    statefile::Writer* stateWriter = nullptr;
    bool linked = false;
    OnGlacier gl;
    long activeCells = -1;  // counted at the first step
    bool shortcuts = true;

    int lakeFlag = 0;
    Matrix lakeCodes = nullptr;
    Matrix pondStorage = nullptr;

    // Dynamic glaciers.
    GridLine firnStackGrid, massBalanceGrid, oldMassBalanceGrid;
    GridLine solidOnGlacierGrid, liquidOnGlacierGrid, totalOnGlacierGrid, meltOnGlacierGrid;
    GridLine surfTempOnGlacierGrid, snowTempOnGlacierGrid, evaporationOnGlacierGrid;
    StatisticsLine firnWEStats, massBalanceStats, massBalanceGlacierStats, withoutGlaciersStats;
    Matrix firnStackScratch = nullptr;  // the matrix of the stack's pool record
    int firnStackRows = 0;              // rows the stack was allocated with
    std::vector<glacierclass> glaciers;
    std::map<int, std::size_t> glacierMap;  // code -> position in glaciers

    // The tables the step feeds (null: not created).
    struct TablePointers {
        zonalstatistic *outflow = nullptr, *meltOnly = nullptr, *storage = nullptr, *snowDays = nullptr;
        zonalstatistic *snowAge = nullptr, *snow = nullptr, *rain = nullptr, *albedo = nullptr;
        zonalstatistic *snowTemp = nullptr, *surfTemp = nullptr;
        zonalstatistic *inputMass = nullptr, *mobileMass = nullptr, *deposition = nullptr;
        zonalstatistic *firn = nullptr, *ice = nullptr, *snowOnIce = nullptr, *total = nullptr;
        zonalstatistic *withoutGlaciers = nullptr, *firnWE = nullptr, *massBalance = nullptr,
                       *massBalanceGlacier = nullptr;
        zonalstatistic* thawDepth = nullptr;
        ZoneRecord* totalZones = nullptr;  // the records of "glacier_melt_total(firn+ice)__"
    } tab;

    GridStore store;
    std::vector<int> registered;  // pool entries this model took
    std::vector<OwnTable> tables;
    ZoneRowSums statisticsRows;  // the cells of the zone tables, by rows
    ZoneFeeds zoneFeeds;         // of the step
    // The cell loop takes the zone sums of the step itself: nothing moves
    // the snow after it (no slides).
    bool zonesInLoop = false;
};
