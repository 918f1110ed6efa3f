// One abstraction (AL item of a routing description): water taken out of the
// routed flow of its description every step, either handed to the internal
// inflow of another description (internal modes) or leaving the model and
// written to a table of its own (external modes).
//
//   mode word                          amount per step
//   intern (3), extern (4)             threshold rule: minimum, fraction, maximum
//   from_file (5)                      a time series (m³/s)
//   intern_with_rule (6),              rule table on the channel discharge
//   extern_with_rule (7)
//   intern_with_rule_from_reservoir (8) rule table on a reservoir's volume,
//                                      taken inside the reservoir step
//
// Flows handed in and amounts handed out are depths in mm per step over the
// description's reference area (catchment area / area divisor).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ruletable.h"
#include "step_rows.h"
#include "timeseriesbuffer.h"

class DiagLog;
class ControlFileStream;

class AL_class {
public:
    static constexpr std::size_t kMaxName = 1200;
    static constexpr std::int64_t kBufferBytes = 2097152;

    AL_class() = default;
    AL_class(const AL_class&) = delete;
    AL_class& operator=(const AL_class&) = delete;
    AL_class(AL_class&&) = default;
    AL_class& operator=(AL_class&&) = default;
    ~AL_class() = default;

    // The directory in front of the name, unless the name begins with '/'
    // or '~'; a result longer than kMaxName characters is fatal (37).
    void AddDefaultPath(const std::string& directory, std::string& name);
    // Appends the buffered rows to the table (external modes, force > 0).
    void FlushBuffer(int force);
    void EmptyBuffer();
    // Buffers one row: the date and values[0..n] (m³/s, then the tracers).
    void WriteRow(const ModelDate& date, const std::vector<double>& values);
    // Reads the rest of the item from `text` at `position` (moved on) and
    // prepares its table, its series and its buffer.
    void ReadMode(int code, const std::string& text, std::size_t& position, const ModelDate& start);
    // The rule table of the rule modes (6 to 8).
    void ReadRules(std::FILE* controlFile);
    void Setup(DiagLog& log, const std::vector<std::string>& tracerNames, const std::string& defaultOutputDirectory,
               double catchmentArea, double areaDivisor, double timeStep);
    // The amount of one step in mm; `total` (what the description's earlier
    // abstractions took in this step) grows by it.
    double ComputeAbstraction(const std::vector<std::vector<double>>& zoneFlows, double& total, double available,
                              const ModelDate& date);
    double DischargeToDepth(double Q, double area, double minutes) const { return Q * 0.06 * minutes / area; }
    double DepthToDischarge(double q, double area, double minutes) const { return q * area * 16.6666667 / minutes; }
    // The internal inflow that receives the water: the zone index of its
    // description's sub-basin, the zone index of that description's first
    // tributary (0: none) with the reference area of the tributary's flow
    // slot, and the receiving description's area.
    void SetTarget(int zone, int tributaryZone, double targetArea, double tributaryArea);
    // Rule on the channel discharge Q (m³/s) → mm per step (modes 6, 7).
    double EvaluateRule(const std::vector<std::vector<double>>& zoneFlows, const ModelDate& date, double Q);
    // Rule on a reservoir's volume V (m³) with its week-day window → m³/s
    // (mode 8, called by the reservoir step).
    double EvaluateRuleAtTime(const std::vector<std::vector<std::vector<double>>>& queues, const ModelDate& date,
                              double V);
    // The area check of the description found the zone-grid area `area`.
    void AdjustArea(double area);

    int Code() const { return code; }
    int Mode() const { return mode; }
    bool IsInternal() const { return mode == 3 || mode == 6 || mode == 8; }
    bool WritesTable() const { return mode == 4 || mode == 5 || mode == 7; }
    double Minimum() const { return minimum; }
    double Fraction() const { return fraction; }
    double Maximum() const { return maximum; }
    double CatchmentArea() const { return catchmentArea; }
    const std::string& OutputFile() const { return outputFile; }
    const std::string& InputFile() const { return inputFile; }
    int InputColumn() const { return column; }
    int TargetZone() const { return targetZone; }
    int TargetTributaryZone() const { return targetTributaryZone; }
    std::uint64_t RowsUsed() const { return rowsUsed; }
    std::uint64_t RowsCapacity() const { return rowsCapacity; }
    const RuleTable& Rules() const { return rules; }
    std::string RuleSection() const;

private:
    double ReferenceArea() const { return catchmentArea / areaDivisor; }
    // The capacity left beside the receiving tributary's flow q2 (m³/s).
    double CapByTarget(double value, int j, double q2) const;
    void CreateTable();
    void OpenSeries(const ModelDate& start);
    // The series stands on the record of the step, and its value is a
    // discharge or the missing mark (else the run ends: 36, 39).
    void CheckSeriesRecord(const ModelDate& date) const;

    DiagLog* log = nullptr;
    std::vector<std::string> tracerNames;
    int tracerCount = 0;
    std::vector<double> concentrations;
    int code = 0;
    int mode = 0;
    double minimum = 0, fraction = 0, maximum = 0;
    std::string outputFile;
    std::string inputFile;
    int column = 0;
    std::unique_ptr<TimeSeriesBuffer> series;
    ModelDate seriesDate;
    ModelDate lastDate;
    double catchmentArea = 0, areaDivisor = 1;
    double dt = 60;
    std::string defaultOutputDirectory;
    int targetZone = -1;
    int targetTributaryZone = 0;
    double targetArea = 0;
    double tributaryArea = 0;
    std::vector<double> rows;  // rows 0..capacity of n + 5 doubles
    std::uint64_t rowsCapacity = 0, rowsUsed = 0, valuesPerRow = 0;
    steprows::RowsOfStep stepRows;  // the buffered rows of the step now computed
    RuleTable rules;
};
