// A reservoir (SP item) of a routing description: it stores the routed
// flow at the description's outlet and releases the outflow its rule table
// gives for the stored volume and the day of the year, computed in
// sub-steps of dTmin seconds; mode-8 abstractions of the description draw
// from it in the same sub-steps.
//
// With the lake model on, a reservoir is a lake: its water lies in the
// ponding storage of the cells with its code in "lake_codes", it gains
// precipitation, loses evaporation, exchanges water with the ground, and
// its level is spread over the lake cells through a level-volume table
// built at set-up.
//
// Every reservoir writes a table of its balance, one row per routing step.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "memory_handling.h"
#include "model_types.h"
#include "step_rows.h"
#include "ruletable.h"

class DiagLog;
struct tracer_info;

// The pool grids a lake exchanges water through (rows 1..nrows, columns
// 1..ncols); q_downext and baseflow may be absent.
struct LakeGrids {
    Matrix lakeCodes = nullptr;
    Matrix ponding = nullptr;     // mm
    Matrix maxPonding = nullptr;  // mm
    Matrix zones = nullptr;
    Matrix elevation = nullptr;          // m
    Matrix realTranspiration = nullptr;  // mm per step
    Matrix precOnLakes = nullptr;        // mm per step
    Matrix qDownExt = nullptr;           // ground-water exchange rate of a user grid (see Step)
    Matrix baseflow = nullptr;
    std::vector<Matrix> tracers;  // 1..n
};

// What a reservoir needs of the grid and the zones.
struct ReservoirGeometry {
    int ncols = 0;
    int nrows = 0;
    double cellsize = 0;
    double nodata = -9999;
    const RowExtent* rows = nullptr;  // 1..nrows
    const int* zoneIndex = nullptr;   // zone code -> zone index
    int largestZoneCode = 0;
};

// A mode-8 abstraction drawing from a reservoir: its rate [m³/s] for the
// reservoir's volume [m³] at the current sub-step.
using ReservoirDraw = std::function<double(double volume)>;

class SP_class {
public:
    static constexpr std::size_t kBufferBytes = 2097152;
    static constexpr int kBalanceColumns = 30;  // behind the date

    SP_class() = default;
    SP_class(const SP_class&) = delete;
    SP_class& operator=(const SP_class&) = delete;
    SP_class(SP_class&&) = default;
    SP_class& operator=(SP_class&&) = default;
    virtual ~SP_class() = default;

    virtual void AddDefaultPath(const std::string& directory, std::string& name);
    virtual void FlushBuffer(int force);
    void EmptyBuffer();
    virtual void WriteRow(const ModelDate& date);
    // The rest of the "SP" item from `position` on: "file", "V0", "C0" and
    // an optional "dTmin"; sizes the row buffer.
    virtual void ReadParams(int code, const std::string& text, std::size_t position);
    // The section "[abstraction_rule_reservoir_<code>]" of the control file.
    virtual void ReadRules(std::FILE* controlFile);
    virtual void Setup(DiagLog& log, const tracer_info* tracers, int tracerCount, int subbasinCode,
                       const ReservoirGeometry& geometry, int lakeFlag, const std::string& outputDirectory);
    // Lakes only: the grids, then the lake box, the checks and the
    // level-volume table with its file.
    void SetLakeGrids(const LakeGrids& grids) { lake = grids; }
    virtual void InitLake();
    virtual double LevelFromVolume(double V);
    virtual double VolumeFromLevel(double level);
    virtual void VolumeFromGrid(std::vector<double>& out);
    // The sub-stepped rule: the outflow of the step in m³/s for the inflow
    // Qin [m³/s] over dt minutes; `amounts` gets the rate [m³/s] of each
    // drawing abstraction over the step.
    virtual double EvaluateRule(double Qin, double dt, const ModelDate& date, const std::vector<ReservoirDraw>& drawing,
                                std::vector<double>& amounts);
    virtual double LevelToGrid(double V);
    virtual void InitFromGrid();
    virtual void CreateOutputFile();
    // One step: inflow in m³/s (row[0], row[t] the tracers' concentrations),
    // dt minutes, irrigation withdrawal and abstraction volume in m³;
    // `amounts` as for EvaluateRule.
    virtual void Step(const std::vector<double>& inflow, const std::vector<ReservoirDraw>& drawing,
                      std::vector<double>& amounts, double dt, double irrigation, double abstraction,
                      const ModelDate& date);
    virtual double MixConcentration(double c1, double c2, double w1, double w2);

    int Code() const { return code; }
    bool IsLake() const { return lakeFlag != 0; }
    double Volume() const { return volume.empty() ? 0.0 : volume[0]; }
    std::vector<double>& Content() { return volume; }
    double Outflow() const { return outflow; }
    void SetOutflow(double q) { outflow = q; }
    double InitialVolume() const { return initialVolume; }
    double SubStep() const { return dTmin; }
    const std::string& FileName() const { return fileName; }
    const std::vector<double>& Levels() const { return levels; }
    const std::vector<double>& Volumes() const { return volumes; }
    // Balance terms of the last step, m³.
    double Inflow() const { return inflowVolume; }
    double Released() const { return releasedVolume; }
    double Evaporation() const { return evaporation; }
    double Precipitation() const { return precipitation; }
    double Groundwater() const { return groundwater; }
    double Abstracted() const { return abstracted; }
    double Change() const { return change; }
    double Error() const { return balanceError; }
    double Area() const { return area; }
    const RuleTable& Rules() const { return rules; }

private:
    [[noreturn]] void Fatal(int code);
    bool IsLakeCell(int r, int c) const;
    // One row of the level-volume table: the volume below `level`.
    double VolumeBelow(double level) const;
    void StoreRowValue(double value);

    DiagLog* log = nullptr;
    const tracer_info* tracerRecords = nullptr;
    int tracerCount = 0;
    int subbasinCode = 0;
    ReservoirGeometry geometry;
    int lakeFlag = 0;
    std::string outputDirectory;
    LakeGrids lake;

    int code = 0;
    std::vector<double> volume;  // [0] m³, [1..n] concentrations
    std::vector<double> previousVolume;
    std::vector<double> gridVolume;
    double initialVolume = 0;
    std::vector<double> initialConcentration;
    double outflow = 0;  // m³/s
    double dTmin = 60.0;
    std::string fileName;

    // Rows of the table waiting for the next flush.
    std::vector<std::vector<double>> rows;
    std::size_t rowsUsed = 0;
    std::size_t valuesPerRow = 0;
    steprows::RowsOfStep stepRows;  // the buffered rows of the step now computed
    ModelDate stepDate;

    // The step's balance, m³ (rates and depths follow from dts and area).
    double inflowVolume = 0;
    double releasedVolume = 0;
    double irrigation = 0;
    double groundwater = 0;
    double evaporation = 0;
    double precipitation = 0;
    double change = 0;
    double abstracted = 0;
    double balanceError = 0;
    double area = 0;
    double stepSeconds = 0;

    int boxFirstRow = 0, boxLastRow = -1, boxFirstCol = 0, boxLastCol = -1;
    std::vector<double> levels;  // from the full level down to the bottom
    std::vector<double> volumes;
    RuleTable rules;
};
