// Potential and real evapotranspiration, with the evaporation of the snow
// cover and of open water on lakes.
//
// The potential part runs by one of four methods: 1 Penman-Monteith over a
// stack of vegetation layers, split into a day and a night part of the step;
// 2 HAMON, 3 WENDLING and 4 HAUDE for one layer and daily or longer steps.
// Before the snow model the potential rates are spent on the solid snow
// first (snow evaporation); after the soil model the rest of them is taken
// from the soil storage, or from ponded water on lakes (real
// evapotranspiration).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model_context.h"
#include "model_types.h"
#include "one_based.h"
#include "statefile.h"
#include "teilmod.h"
#include "zone_row_sums.h"

class DiagLog;
class zonalstatistic;
struct StatisticsList;

class verdunstungsmodellklasse final : public teilmodellklasse {
public:
    // What one cell hands from the radiation part to the Penman-Monteith
    // kernel and from layer to layer.
    // One term of a layer's land-use parameters as last computed: the
    // parameters change only from day to day and are mostly the same from
    // cell to cell of one land use, so a row takes the term again for the
    // same inputs (bit for bit).
    struct MemoTerm {
        bool known = false;
        double a = 0, b = 0;  // the inputs
        double value = 0;
        template <class Term>
        double Of(double x, double y, Term term);
    };
    struct LayerMemo {
        MemoTerm absorbed;     // etppenman::LeafAbsorption, 1 - exp(-k LAI)
        MemoTerm aerodynamic;  // etppenman::ProfileTerm, 4.72 ln²(20 / z0)
        MemoTerm canopy;       // etppenman::CanopyOpenness, 1 - 0.6^(LAI cov)
    };
    // The terms of a cell's temperature, taken again by the parts and
    // layers of the cell at the same temperature.
    struct TemperatureTerms {
        bool known = false;
        double temperature = 0;
        double saturation = 0;      // hPa
        double slope = 0;           // of the saturation curve, hPa/K
        bool emittedKnown = false;  // (t + 273.15)^4
        double emitted = 0;
    };
    struct CellChain {
        LayerMemo* memo = nullptr;  // of the row, per layer 1..L; none: every term is computed
        TemperatureTerms terms;
        bool pressureKnown = false;  // the air pressure of the cell at pressureTemperature
        double pressureTemperature = 0;
        double pressure = 0;
        double sunshine = 0;       // relative sunshine duration s of the step
        double relative = 0;       // relative radiation R of the step
        double netShortwave = 0;   // RNSW, Wh/m²
        double radiation = 0;      // the step's radiation as corrected (global or net), Wh/m²
        double firstLayerRa = 0;   // aerodynamic resistance of layer 1, s/m
        double leafAreaAbove = 0;  // leaf area of the layers above the current one
        double nightChain = 0;     // radiation left for the lower layers, mm
        double dayChain = 0;
        bool nightStarted = false;  // a layer above has taken the part's radiation
        bool dayStarted = false;
    };

    // A failure is stored in error (103 for anything but an integer code)
    // and thrown.
    verdunstungsmodellklasse(int& error, DiagLog& log, const std::string& moduleName, const ModelContext& context);
    ~verdunstungsmodellklasse() override;

    virtual void FlushStatistics();
    // Real roots of x² + p x + q: their number, x1 <= x2 (both 0 without).
    virtual int SolveQuadratic(double p, double q, double& x1, double& x2);
    // hPa for degrees Celsius.
    virtual double SaturationVapourPressure(double t);
    // Potential transpiration of layer k (mm) for the day (dayFlag 1) or
    // night part of the step with temperature t and fraction f; soil and
    // interception evaporation into es and ei.
    virtual double PenmanMonteithCell(double t, double f, int k, int r, int c, int dayFlag, CellChain& cell, double& es,
                                      double& ei);
    // When on: "soil_storage" and "available_soil_moisture" (both required).
    virtual void BindSoilGrids();
    virtual void SetSolidSnowStorageGrid(Matrix grid);
    virtual void SetExposureCorrectionGrid(Matrix grid);
    virtual void RunPotentialEvapotranspiration(const ModelDate& date);
    virtual void SnowEvaporation(const ModelDate& date);
    virtual void RunRealEvapotranspiration(const ModelDate& date);
    virtual void SumRealEvapotranspiration(const ModelDate& date);
    // Reads the lake settings from the named section when the pool holds
    // "lake_codes".
    virtual void InitLakeCoupling(const std::string& sectionName);
    virtual void SetSnowMethod(int snowMethodCode) { snowMethod = snowMethodCode; }
    void DeleteModule() override;
    // The block "[evapotranspiration]" of the state file: the sunshine
    // bookkeeping of the day that steps under 12 hours carry into the night.
    // Read in start modes other than 0, 2 and 4; written unless the mode is
    // 2 or 4.
    virtual void ReadStorageContent(const std::string& fileName, int startMode);
    virtual void WriteStorageContent();

    int SnowMethod() const { return snowMethod; }
    int LakeFlowControlParameter() const { return lakeFlowControl; }
    Matrix LakeCodes() const { return lakeCodes; }
    Matrix PondStorage() const { return pondStorage; }
    int LayerCount() const { return layerCount; }
    int EvapotranspirationMethod() const { return method; }
    double SunshineThreshold() const { return sunshineThreshold; }
    int SubSteps() const { return subSteps; }
    double SubStepLength() const { return subStepLength; }
    const std::vector<double>& SubStepCosZenith() const { return cosZenith; }
    Matrix ExposureCorrection() const { return exposureCorrection; }

private:
    // Grids of one vegetation layer (index 0: the cell as a whole).
    struct Layer {
        Matrix landuse = nullptr;
        Matrix leafArea = nullptr;
        Matrix rootDepth = nullptr;
        Matrix coverage = nullptr;
        Matrix canopyResistance = nullptr;
        Matrix interceptionResistance = nullptr;
        Matrix roughness = nullptr;
        Matrix potTranspiration = nullptr;
        Matrix realTranspiration = nullptr;
        Matrix potInterception = nullptr;
        int potTranspirationIndex = 0;
        int realTranspirationIndex = 0;
        int potInterceptionIndex = 0;
        int potTranspirationTable = -1;  // positions in `tables`
        int realTranspirationTable = -1;
        int potInterceptionTable = -1;
    };
    // One output of the section: grid of layer 0 and its statistics.
    struct Output {
        std::string gridName;
        int writeCode = 0;
        std::string statisticsName;
        int statisticsCode = 0;
    };
    struct Table {
        std::vector<ZoneRecord> zones;
        std::unique_ptr<zonalstatistic> statistics;
    };
    // An own grid of the pool and where it stands.
    struct OwnGrid {
        Matrix matrix = nullptr;
        int index = 0;
    };

    // The grids the model made, each with its pool record (null where it
    // has none), for their release.
    std::vector<std::pair<Matrix*, int*>> OwnGrids();

    // --- set-up (etpetr_setup.cpp, etpetr_checks.cpp, etpetr_grids.cpp) --
    void ReadSection();
    void ReadOutput(Output& output, const char* gridLabel, const char* writeLabel, const char* statisticsLabel);
    void ReadMonthlyFactors(double* factors, const char* parameter);
    void ReadPlainValues();
    void CheckPlainValues();
    void FindSunshineThreshold();
    void FindInputs();
    void BindRequiredGrids();
    void RegisterGrids();
    Matrix NewGrid();
    int RegisterOwn(const std::string& fileName, Matrix m, const std::string& internalName, int writeCode);
    int AddTable(const std::string& title, std::string fileName, int code, int precision);
    Matrix Find(const std::string& name);

    // --- step (etpetr_step.cpp, etpetr_radiation.cpp, etpetr_penman.cpp) ---
    // A layer's grids at one row (index 0 of Row::layers: the cell as a whole).
    struct LayerRow {
        const double* landuse = nullptr;
        const double* leafArea = nullptr;
        const double* coverage = nullptr;
        const double* canopyResistance = nullptr;
        const double* interceptionResistance = nullptr;
        const double* roughness = nullptr;
        double* potTranspiration = nullptr;
        double* potInterception = nullptr;
        double* realTranspiration = nullptr;
    };
    // The grids of one row as the Penman-Monteith cells take them, gathered
    // once per row (a grid that is off: null).
    struct Row {
        int r = 0;
        const double* zone = nullptr;  // the cells of a zone are active
        const double* temperature = nullptr;
        const double* nightTemperatureSource = nullptr;
        double* dayTemperature = nullptr;
        double* nightTemperature = nullptr;
        double* potentialEvaporation = nullptr;
        double* realEvaporation = nullptr;
        double* snowEvaporation = nullptr;
        const double* radiation = nullptr;
        const double* sunshine = nullptr;
        const double* exposureCorrection = nullptr;
        const double* albedo = nullptr;
        double* sunshineMean = nullptr;
        double* correctedRadiation = nullptr;
        double* cloudiness = nullptr;
        const double* wind = nullptr;
        const double* evaporationResistance = nullptr;
        const double* vapourPressure = nullptr;
        const double* humidity = nullptr;
        const double* lakeCodes = nullptr;  // both null unless lakes can be open water
        const double* pondStorage = nullptr;
        const LayerRow* layers = nullptr;  // 0..L
    };
    // The inputs of a cell's layer that its day and night parts share.
    struct LayerCell {
        int k = 1;
        double coverage = 0, leafArea = 0, canopy = 0, z0 = 0;
        bool lowest = false;
        bool openWater = false;
        double absorption = 0;  // LeafAbsorption
        double openness = 0;    // CanopyOpenness
        double profile = 0;     // ProfileTerm(z0), taken when the layer may be the uppermost one
    };
    // The grids of row r into row, those of layer k into layerRows[k].
    void GatherRow(int r, LayerRow* layerRows, Row& row) const;
    // IsActive for cell c of a gathered row.
    bool ActiveInRow(const Row& row, int c) const { return row.zone && row.zone[c] != nodata; }
    void PrepareSubSteps();
    void SunshineBookkeeping();
    // cell: fresh, or with terms of its temperatures already taken.
    void EvapotranspirationCell(const Row& row, int c, LayerMemo* memo, CellChain& cell);
    // The shared inputs of layer k of the cell (etpetr_penman.h).
    void GatherLayer(const Row& row, int c, int k, double extinction, const CellChain& cell, LayerCell& in) const;
    // PenmanMonteithCell, inline for the cell loop (etpetr_penman.h).
    double PenmanMonteithPart(double t, double f, const Row& row, int c, const LayerCell& in, double leafScale,
                              int dayFlag, CellChain& cell, double& es, double& ei);
    // Extinction coefficient and leaf-area resistance factor of the cell's
    // multilayer land use (0.3 and 10 for one layer).
    void LightTerms(int r, int c, double& extinction, double& leafScale) const;
    // Net radiation (mm) of the uppermost layer in a part of the step.
    double TopNetRadiation(double t, double f, int dayFlag, double vapour, double lambda, CellChain& cell);
    const TemperatureTerms& TemperatureTermsOf(double t, CellChain& cell);
    // (t + 273.15)^4 of the temperature of the cell's terms.
    double EmittedOf(double t, CellChain& cell);
    // The radiation part of one cell in a day step: G, cloudiness, s.
    void RadiationOfCell(const Row& row, int c, CellChain& cell);
    double AirPressure(int r, int c, double t) const;
    // AirPressure, taken again within a cell for the same temperature.
    double CellAirPressure(int r, int c, double t, CellChain& cell) const;
    bool IsOpenWater(int r, int c) const;
    void StoreStatistics(const ModelDate& date);

    // --- snow evaporation and real evapotranspiration (etpetr_snow.cpp,
    // etpetr_real.cpp) ------------------------------------------------------
    void BindGlacierSnowGrids();
    void SnowEvaporationCell(int r, int c);
    // What every cell of a real evapotranspiration step shares, taken once
    // per step.
    struct RealStep {
        OneBased<const Layer> vegetation;
        bool lakes;           // lake cells may pond
        Matrix interception;  // the interception evaporation, when it runs
    };
    // Inlined into the cell loops of the step (etpetr_real.cpp).
    __attribute__((always_inline)) inline void RealEvapotranspirationCell(int r, int c, const RealStep& step);
    // The step's row of the snow evaporation's table and its grid.
    void StoreSnowStatistics(const ModelDate& date);
    // The step's rows of the real evapotranspiration's tables and its grids.
    void StoreRealStatistics(const ModelDate& date);
    // Threads for a cell loop of little work per cell.
    int CheapLoopThreads() const;
    int ZonePosition(int r, int c) const;  // -1 for a cell without a zone of the tables
    // A table of a statistics pass that is on, with the grid it sums; a
    // layer's cells without land use count 0 (landuse: the layer's grid).
    struct Column {
        zonalstatistic* table;
        Matrix grid;
        Matrix landuse;
    };
    // The tables' cells by rows, made on first use.
    ZoneRowSums& StatisticsRows();
    static std::vector<zonalstatistic*> TablesOf(const std::vector<Column>& columns);
    // The tables of the real (potential) evapotranspiration that are on.
    std::vector<Column> RealStatisticsColumns();
    std::vector<Column> PotentialStatisticsColumns();
    // The cells of the potential evapotranspiration, each row taken by the
    // tables of `columns` once it is done.
    void PotentialEvapotranspirationLoop(const std::vector<Column>& columns);

    int layerCount = 1;
    double pec[14] = {};
    double fh[14] = {};
    double fk = 0;
    Output etp, etr, evap, evar, snowEvap, eip, rgex, cloud;
    double a[4] = {};
    double cs[4] = {};
    double sunshineThreshold = 0;
    double tau0 = 0;
    double tau1 = 0;
    double scaleHeight = 0;
    double amplitude[14] = {};
    double dayShare = 0;
    double nightShare = 0;
    double annualVariability = 0;

    bool hasAirPressure = false;
    bool hasRadiation = false;
    bool hasNetRadiation = false;
    bool hasSunshine = false;
    bool hasHumidity = false;
    bool hasVapourPressure = false;

    // looked-up grids
    Matrix temperature = nullptr;
    Matrix nightTemperatureSource = nullptr;
    Matrix elevation = nullptr;
    Matrix wind = nullptr;
    Matrix albedo = nullptr;
    Matrix evaporationResistance = nullptr;
    Matrix radiationGrid = nullptr;
    Matrix sunshineGrid = nullptr;
    Matrix vapourPressure = nullptr;
    Matrix humidity = nullptr;
    Matrix airPressure = nullptr;
    Matrix glacier = nullptr;
    std::vector<Layer> layers;  // 0..L
    // The vegetation layers 1..L by their numbers.
    OneBased<Layer> Vegetation() { return PastSlotZero(layers); }
    OneBased<const Layer> Vegetation() const { return PastSlotZero(layers); }

    // own grids
    OwnGrid potentialEvaporation, realEvaporation, snowEvaporation, correctedRadiation, cloudiness, sunshineMean;
    Matrix dayTemperature = nullptr;      // the step's raised day and lowered night temperature
    std::vector<double> amplitudeHeight;  // per cell, exp(-z / scale height) of the day amplitude
    Matrix nightTemperature = nullptr;    // (Penman-Monteith with steps above 12 hours)
    std::vector<Table> tables;
    ZoneRowSums statisticsRows;
    StatisticsList* statisticsList = nullptr;
    int evaporationTable = -1;
    int realEvaporationTable = -1;
    int snowEvaporationTable = -1;
    int radiationTable = -1;
    int cloudinessTable = -1;

    Matrix soilStorage = nullptr;
    Matrix availableSoilMoisture = nullptr;
    Matrix exposureCorrection = nullptr;
    Matrix solidSnowStorage = nullptr;
    int snowMethod = 0;
    bool glacierSnowLookedUp = false;
    Matrix glacierSolidSnow = nullptr;         // "SolidSnowStorage_onGlacier"
    Matrix glacierSnowEvaporation = nullptr;   // "SnowEvaporation_onGlacier"
    Matrix interceptionEvaporation = nullptr;  // "interception_evaporation0", once it exists

    int lakeFlowControl = 0;
    int lakeInitMethod = 0;
    double openWaterAlbedo = 0;
    double openWaterRoughness = 0;
    Matrix lakeCodes = nullptr;
    Matrix pondStorage = nullptr;

    // per-step values, written before the cell loop and only read in it
    int subSteps = 0;
    double subStepLength = 0;
    std::vector<double> cosZenith;  // one per sub-step
    // The sub-step whose sun decides whether the step has a clear-sky sum:
    // the middle one of a sunlit day, the highest sun when the step holds
    // the end of one day and the start of the next.
    int decidingSubStep = 0;
    // The sun stands alike before and after noon: the cos Z of the sub-steps
    // above the horizon, each value once, and per sub-step above the horizon
    // its place among them, so that a cell takes the clear-sky term of equal
    // sub-steps once.
    std::vector<double> cosZenithDistinct;
    std::vector<int> cosZenithPlace;
    double transmissivity = 0;
    double clearSkyScale = 1;  // steps beyond a day: the day's sums for the whole step
    double amplitudeOfDay = 0;
    double annualTerm = 0;
    double stepHours = 0;
    double dailyScale = 1;          // D / 1440 for the daily formulas
    double pecOfDay = 0;            // HAMON factor of the step's day
    double fhOfMonth = 0;           // HAUDE factor of the step's month
    bool sunshineDayState = false;  // sunshine bookkeeping of steps under 12 hours
    int dayStepCount = 0;
    std::string storageFileName;
    statefile::Writer* stateWriter = nullptr;
};
