// One soil type of the soil table: the single values of the TOPMODEL-type
// soil model and, for an entry of the horizon format, the layered profile
// with its van Genuchten / Mualem parameters and hydraulic tables.
//
// A row holds L + 1 values, entry l for layer l = 1..L; a row read from an
// entry has entry 0 = entry 1. Per-layer tables are indexed [layer][row].
#pragma once

#include <string>
#include <vector>

class DiagLog;

class soilclass {
public:
    using Row = std::vector<double>;
    using LayerTables = std::vector<std::vector<double>>;

    // Largest number of layers of a profile (the sum over its horizons).
    static constexpr int kMaxLayerCount = 1000;

    soilclass() = default;
    explicit soilclass(int code) : Code(code) {}

    // Reads an old-format line: code, name, FCap, mSB, ksat_topmodel,
    // suction. An unreadable line ends the run with code 29.
    void ReadOldFormat(DiagLog& log, const std::string& line);
    // Reads an entry of the horizon format ("MultipleHorizons"); failures end
    // the run with code 29.
    void ParseTableEntry(DiagLog& log, const std::string& entry, const std::string& methodName);
    // With horizonCount >= 1: one value per horizon into every layer of that
    // horizon; returns the last layer filled. With horizonCount < 1: reads the
    // "layers" row into HorizonCount and HorizonLayerCounts and returns L.
    // Returns -1 when the key is missing or its values cannot be read, and
    // for more than kMaxLayerCount layers.
    int ReadLayerRow(const std::string& entry, const std::string& key, Row& target, int& horizonCount);
    // One number of the key's first occurrence; false when the key is
    // missing or its value is no number.
    static bool ReadScalarKey(const std::string& entry, const std::string& key, double& target);
    const Row& GetKsat() const { return ksat; }

    // Retention (suction -> content) and conductivity (content -> relative
    // conductivity) tables of one layer, 30 rows each.
    void BuildRetentionTables(int layer);

    // --- look-ups of a layered profile (rows hold L + 1 values, 1..L used) --
    // Fills the saturation, capacity and shifted-head step tables of a layer
    // for the head scale `scale`; entry k of the first two belongs to the
    // head k * StepTableMinHead / StepCount, entry j of the third to the
    // fraction j / StepCount.
    void BuildStepTables(int layer, double scale);
    double ContentToSuction(int layer, double content) const;
    double SuctionToContent(int layer, double suction) const;
    // At the smaller of the two contents.
    double RelativeConductivity(int layer, double contentA, double contentB) const;
    // Conductivity of every layer, blended log-linearly towards
    // KMinFrozenSoil by the unfrozen fraction; without fractions: ksat.
    void FrozenSoilConductivity(Row& result, const Row* fraction, const Row& content, const Row& divisor) const;
    double LookupByRelativeSaturation(int layer, double fraction) const;
    // Nothing happens without heads.
    void CapacityFromContent(Row& result, const Row* head, const Row& content) const;
    void SaturationFromContent(Row& result, const Row* head, const Row& content) const;
    void LayerHeatCapacity(const Row& temperature, Row& result, const Row& fraction, const Row& added,
                           const Row& content, double waterFactor, double liquidHeatCapacity,
                           double frozenHeatCapacity0, double frozenHeatCapacity20) const;

    std::string Name;
    int Code = 0;  // record 0: the number of soil types
    double FCap = 0;
    double mSB = 0;
    double DrainablePorosity = 0;
    double ksat_topmodel = 0;
    // Line of "[soil_table]" that gives ksat_topmodel (the entry's first line
    // when it takes the default), for the check where it makes a grid.
    int KsatTopmodelLine = 0;
    double suction = 0;
    int ConductivityTableRows = 0;
    int RetentionTableRows = 0;
    int LayerCount = 0;
    int HorizonCount = 0;
    std::vector<int> HorizonLayerCounts;  // entry h: layers of horizon h; entry 0 = L
    LayerTables ConductivityTableContent;
    LayerTables ConductivityTableValue;
    LayerTables RetentionTableContent;
    LayerTables RetentionTableSuction;
    Row ksat;
    Row thickness;
    Row theta_sat;
    Row theta_res;
    Row Par_n;
    Row Par_m;
    Row alpha;
    Row Par_tau;
    Row k_recession;
    double maxratio = 0;
    double EvapMaxDepth = 0.1;
    double MaxInterflowDepth = 0;
    double ThicknessScaling = 0;
    double TotalDepth = 0;
    double PMacroThresh = 1.0;
    double MacroCapacity = 0;
    double MacroDepth = 0;
    double CapacityRedu = 1.0;
    double sand = 0.3333;
    double silt = 0.3333;
    double clay = 0.3334;
    double stones1 = 0;
    double stones2 = 0;
    double stones3 = 0;
    double stones4 = 0;
    double SU_PAR[11] = {};  // SU_PAR00 .. SU_PAR10
    Row DryHeatCapacity;
    Row DryDensity;
    Row DryThermalConduct;
    double KMinFrozenSoil = -1.0;
    double LogKMinFrozenSoil = -20.0;
    double StepTableMinHead = -10.0;
    int StepCount = 1000;
    LayerTables SaturationStepTable;
    LayerTables CapacityStepTable;
    LayerTables ShiftedHeadStepTable;

private:
    struct EntryFailure {};  // a failure inside an entry, turned into code 29

    void ReadEntryKeys(DiagLog& log, const std::string& text);
    void ReadGrainSizeDist(DiagLog& log, const std::string& text);
    void ApplyRecession();
};
