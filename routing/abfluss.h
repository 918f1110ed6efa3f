// Discharge routing: the runoff of the soil model through the channels of
// the routing descriptions, with inflows, abstractions, reservoirs and lakes,
// to the sub-basin outlets, compared with observed discharge.
//
// The section "[routing_model]" holds, after the common head, the table
// settings, the statistics and observed-discharge files, the observed
// column per sub-basin, the comparison offset and the routing descriptions:
// every line that holds "TG" begins a description, the lines after it that
// hold "OL", "SUMTRIB", "ZL", "AL" or "SP" continue it (their text is joined
// with a blank for each line end), and the first line with none of these
// keywords ends the descriptions. Keywords count as whole words only (see
// textscan.h): a file name such as "TOTAL.txt" holds none.
//
// Every step routes the descriptions in their order (a description further
// down reads the routed outflow of those above it), writes the routed
// discharge per sub-basin and compares it with the observed discharge for
// 21 time shifts; the goodness-of-fit block follows at the end of the run.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model_context.h"
#include "statefile.h"
#include "routingclass.h"
#include "routstatistic.h"
#include "teilmod.h"
#include "timeseriesbuffer.h"

class DiagLog;
struct FlowRecordBuffer;

class abflussmodellklasse : public teilmodellklasse {
public:
    // context carries the soil model's zones and, in place of the end of the
    // model period, its start. A failure is stored in error (103 for
    // anything but a model fault) and thrown.
    abflussmodellklasse(int& error, DiagLog& log, const std::string& moduleName, const ModelContext& context,
                        int tracerCount, tracer_info* tracers, int storageStartMode);
    ~abflussmodellklasse() override;

    void DeleteModule() override;
    void InitTracers(int& error, int count, tracer_info* list, StatisticsList* statisticsList,
                     int statisticsListSize) override;
    void RunTimeStep(const ModelDate& date) override;

    // Overlapping occurrences of text in line.
    virtual int CountSubstring(const std::string& line, const std::string& text);
    // Keeps the order flag; sets up the lake grids when lakes are on.
    virtual void InitLakeModel(bool interceptionBeforeSnow);
    // When on: keeps the soil model's per-sub-basin runoff table; none is
    // fatal (43).
    virtual void AllocRoutedDischarge(Matrix runoffTable);
    virtual void InitRouting();
    virtual void SetFlowRecordBuffer(FlowRecordBuffer* buffer);
    // The checks of the observed-discharge file that the steps make, once
    // before the first, on every record the steps up to `modelEnd` will
    // read (the routing's own end is its start): a fault late in the file
    // ends the run before its first step, with the entry and code of the
    // step that would meet it.
    void CheckObservedRecords(const ModelDate& modelEnd) const;
    // Keeps the state-file name for the end of the run and, for start modes
    // other than 0, 2 and 4, reads the "[routing_model]" block.
    virtual void ReadStorageContent(const std::string& fileName, int startMode);
    // Writes the state file anew with the "[routing_model]" block.
    virtual void WriteStorageContent();
    virtual void FlushStatistics();
    virtual void InitLakeCoupling(const std::string& sectionName);

    const std::string& StorageFileName() const { return storageFileName; }
    int LakeFlowControl() const { return lakeFlowControl; }
    const std::vector<std::int64_t>& LakeCellsPerProcess() const { return lakeCellsPerProcess; }
    Matrix PrecOnLakes() const { return precOnLakes; }
    int ReadStateFlag() const { return readStateFlag; }
    int Descriptions() const { return static_cast<int>(descriptions.size()) - 1; }
    routingclass& Description(int d) { return *descriptions[static_cast<std::size_t>(d)]; }
    const routingclass::AreaTable& ZoneAreaTable() const { return areaTable; }
    int ObservedColumn(int zone) const { return observedColumn[static_cast<std::size_t>(zone)]; }
    int DischargeUnit() const { return dischargeUnit; }
    int EndOfFileCounter() const { return endOfFileCounter; }
    const std::vector<std::vector<double>>* ObservedWindow() const {
        return observedWindow.empty() ? nullptr : &observedWindow;
    }
    int ObservedStatisticsIndex() const { return observedStatisticsIndex; }
    const std::vector<int>& OrderList() const { return orderList; }
    const std::vector<int>& DownstreamList() const { return downstreamList; }
    const std::vector<int>& DescriptionList() const { return descriptionList; }
    const std::vector<std::vector<double>>& ZoneFlows() const { return zoneFlows; }
    const std::vector<std::vector<std::vector<double>>>& Queues() const { return queues; }
    const std::vector<std::vector<std::vector<double>>>& SubintervalFlows() const { return subintervalFlows; }
    const routstatistic* Statistics() const { return statistics.get(); }
    std::int64_t InitialisationPasses() const { return initialisationPasses; }
    int ComparedSteps() const { return comparedSteps; }
    const FitTable& LinearSums() const { return linearSums; }
    const FitTable& LogarithmicSums() const { return logarithmicSums; }
    // The routed discharge of sub-basin index i in the discharge unit.
    double SimulatedDischarge(int i) const;
    // A routed discharge that no step may give ends the run (68).
    [[noreturn]] void UnusableDischarge(int z, double q, const ModelDate& date) const;

private:
    struct Totals {
        int descriptions = 0;
        int OL = 0, SUMTRIB = 0, ampersand = 0, ZL = 0, AL = 0, SP = 0;
    };

    void ReadHeaderValues();
    void CountDescriptions();
    void ReadDescriptions();
    // A WARNING for every sub-basin that is neither a TG nor a tributary of
    // a description: its runoff is carried nowhere.
    void WarnUnroutedSubbasins();
    void ReadDescription(int number, const std::string& text);
    static constexpr std::int64_t kObservedBufferBytes = 1000000;
    // Records after the step's own in the window of observations.
    static constexpr std::int64_t kObservedLookAhead = 11;
    void ReadObservedDischarge();
    void RegisterPrecOnLakes();
    // The water reaching the ground on lake cells into "PrecOnLakes".
    void CopyLakeInput();
    void TakeObservedDate();
    // The checks of the observed-discharge file, whose faults end the run
    // with 203: the reader moved on, a record it cannot read ends the run;
    // a window row takes the reader's record, whose compared columns must
    // hold a discharge or the missing mark; row 10 holds the step's record.
    void NextObservedRecord();
    // Every observed column of a sub-basin lies within the file's value
    // columns.
    void CheckObservedColumns() const;
    void KeepObservedRecord(int row);
    // The compared columns of the reader's record (of `date`) hold a
    // discharge or the missing mark.
    void CheckObservedValues(const TimeSeriesBuffer& in, const ModelDate& date) const;
    void CheckObservedDate(const ModelDate& date) const;

    [[noreturn]] void ObservedFault(const std::string& what) const;
    void CompareWithObserved();
    void ShiftObservedWindow(const ModelDate& date);
    // Pairs every internal inflow with the one internal abstraction of its
    // code in another description (300 to 303 otherwise).
    void LinkInternalAbstractions();
    // Copies the zone flows into every sub-interval.
    void SpreadOverSubintervals();
    bool ReadRawLine(std::string& line);
    bool AtEndOfControlFile();
    bool IsValidCode(int code) const;
    int IndexOf(int code) const { return zoneIndex[code]; }
    // Puts a tributary's sub-basin into the routing lists; a sub-basin that
    // drains into a description already is fatal (41).
    void EnterTributary(int number, int code, int tgIndex, int orderPosition);

    int readStateFlag = 0;
    bool interceptionBeforeSnow = false;
    int lakeFlowControl = 0;
    Matrix runoffTable = nullptr;
    FlowRecordBuffer* flowRecords = nullptr;
    std::string storageFileName;
    statefile::Writer* stateWriter = nullptr;

    double qmin = 0, qmax = 0, intervals = 0;
    int subintervals = 1;
    std::string statisticsFileName;
    int statisticsCode = 0;
    std::string observedFileName;
    int columnDescriptors = 0;
    std::vector<int> observedColumn;  // per sub-basin index
    int comparisonOffset = 0;
    int observedInput = 0;
    Totals totals;

    std::vector<std::unique_ptr<routingclass>> descriptions;  // 1..D
    std::vector<int> orderList;                               // 1..2n
    std::vector<int> downstreamList;                          // per sub-basin index
    std::vector<int> descriptionList;
    std::vector<int> inflowOwner;  // per inflow code: the description that defines it
    routingclass::AreaTable areaTable;

    std::vector<std::vector<double>> zoneFlows;                      // [tracer][slot]
    std::vector<std::vector<std::vector<double>>> subintervalFlows;  // [tracer][sub-interval][slot]
    std::vector<std::vector<std::vector<double>>> queues;            // [tracer][slot][position]
    std::vector<std::vector<double>> resultFirst;
    std::vector<std::vector<double>> resultSecond;

    std::vector<double> precOnLakesCells;
    std::vector<double*> precOnLakesRows;
    Matrix precOnLakes = nullptr;
    int precOnLakesIndex = 0;
    int lakeCodesIndex = 0;
    int lakeInputIndex = 0;
    std::vector<std::int64_t> lakeCellsPerProcess;

    std::vector<ZoneRecord> statisticsZones;  // the statistics table's own zone records
    std::unique_ptr<routstatistic> statistics;
    int observedStatisticsIndex = 0;
    int dischargeUnit = 0;

    std::unique_ptr<TimeSeriesBuffer> observedReader;
    std::vector<std::vector<double>> observedWindow;  // rows 0..20, row 10 the current step
    std::vector<ModelDate> observedDates;             // of the window's rows; year 0: no record
    int observedColumns = 0;
    int endOfFileCounter = 0;  // window rows beyond the file's end (10 without a file, 12 without the start)
    int comparedSteps = 0;
    ModelDate observedDate;  // of the reader's current record
    // A whole number of passes; a start has no limit, so beyond an int.
    std::int64_t initialisationPasses = 0;
    FitTable linearSums;
    FitTable logarithmicSums;
};
