// One routing description: a routed sub-basin (the description's own zone)
// with the channels that bring water to its outlet (OL tributaries, SUMTRIB
// summed tributaries and the channels of ZL inflows), its abstractions (AL)
// and its reservoirs (SP).
//
// Every channel derives a water level-discharge table from its ten channel
// values (Manning's formula for a main channel with flood plains), the number
// of serial sub-channels and their translation delays. Every flow inside a
// description is a depth in mm per time step over the description's
// reference area (catchment area / area divisor).
//
// Channels are numbered 1..n_ch: first the OL items, then the SUMTRIB items,
// then the ZL items; entry 0 belongs to the own zone.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "abstraktion.h"
#include "model_context.h"
#include "modelobject.h"
#include "one_based.h"
#include "speicher.h"
#include "statefile.h"
#include "timeseriesbuffer.h"

class DiagLog;
class StateReader;
struct FlowRecordBuffer;

// The water level-discharge table of one channel and the state of its
// sub-channels; rows 1..trunc(N)+1.
struct wqtab {
    std::vector<double> q;    // specific discharge, l/s/km²
    std::vector<double> qmm;  // the same in mm per time step
    std::vector<double> Q;    // m³/s
    std::vector<double> v;    // mean velocity, m/s
    std::vector<double> vm;   // main channel
    std::vector<double> vf;   // flood plains
    std::vector<double> t;    // flow time through the channel, h
    std::vector<double> Rm;   // hydraulic radius, m
    std::vector<double> Rf;
    std::vector<double> dm;                 // water depth in the main channel, m
    std::vector<double> df;                 // water depth on the flood plains
    std::vector<int> delta;                 // translation delay of one sub-channel, sub-intervals
    std::vector<double> s;                  // flood-plain share of the discharge
    double nc = 0;                          // serial sub-channels
    int ne = 0;                             // storage elements without the n_s of the input
    int deltaMax = 0;                       // largest delay of the rows
    std::vector<int> p;                     // per sub-channel: highest queue position holding water
    std::vector<double> qvzuq;              // per sub-channel: flood-plain share of the last step
    std::vector<std::vector<double>> Qaus;  // [sub-channel][sub-interval]: outflow of the last step
};

// The ten channel values of an item, in their order in the description.
struct ChannelValues {
    double km = 0;      // storage constant of the main channel, time steps
    double kf = 0;      // storage constant of the flood plains
    double Bm = 0;      // width of the main channel, m
    double Bf = 0;      // width of the flood plains, m
    double hb = 0;      // depth of the main channel, m
    double Mm = 0;      // Manning coefficient of the main channel
    double Mf = 0;      // Manning coefficient of the flood plains
    double slope = 0;   // 1/1
    double length = 0;  // m
    double area = 0;    // km²
};

// Item counts of a description text.
struct DescriptionCounts {
    int OL = 0;
    int SUMTRIB = 0;
    int ampersand = 0;
    int ZL = 0;
    int AL = 0;
    int SP = 0;
};

// Flow arrays of the routing model that a description works on.
struct RoutingFlows {
    std::vector<std::vector<double>>* zoneFlows = nullptr;                      // [tracer][slot]
    std::vector<std::vector<std::vector<double>>>* subintervalFlows = nullptr;  // [tracer][sub-interval][slot]
    std::vector<std::vector<std::vector<double>>>* queues = nullptr;            // [tracer][slot][position]
    const std::vector<std::vector<double>>* observedWindow = nullptr;           // rows 0..20, or none
    const std::vector<int>* observedColumn = nullptr;                           // per zone; 0: not observed
    int dischargeUnit = 0;  // of the observations: 1 m³/s, else mm per step
};

class routingclass : public modelobject {
public:
    // Flow-slot tables of the routing model: row 0 the zone fractions (entry
    // 0 the total area, km²), row 1 the area divisor per zone.
    using AreaTable = std::array<std::vector<double>, 2>;

    // A failure is stored in error (103 for anything but a model fault)
    // and thrown.
    routingclass(int& error, DiagLog& log, const ModelContext& context, const DescriptionCounts& counts, int tgCode,
                 AreaTable& areaTable, int tracerCount, int lakeFlowControl, int readStateFlag, double timeStep,
                 double catchmentArea, double areaDivisor);

    // One OL, SUMTRIB or ZL item: stores the values (defaults for values
    // that are not above 0) and computes the channel's table.
    virtual void SetRoutingParams(int k, int code, const std::vector<int>& furtherCodes, int subintervals,
                                  int observedInput, const ChannelValues& values, double qmin, double qmax,
                                  double intervals);
    // Inflow j of item `item`: code, mode (1 constant, 3 intern, 4 extern),
    // file, start row and column (5 the first value), the constant in m³/s.
    // A file is opened and put on the record of the model start.
    virtual void SetInflowParams(int item, int code, int mode, const std::string& fileName, int startRow, int column,
                                 const ModelDate& start, double constant);
    // Abstraction and reservoir items: their code is read from the text
    // behind the next "AL" or "SP" from `position` on, which is moved past
    // it; an abstraction then reads the rest of its item, a reservoir's rest
    // is kept for its set-up.
    virtual void SetAblaufModus(int item, const std::string& text, std::size_t& position, int subintervals,
                                const ModelDate& start);
    virtual void SetSpeicherParams(int item, const std::string& text, std::size_t& position, int subintervals);
    // Rule tables of reservoirs and abstractions.
    virtual void InitReservoirRules();
    virtual void InitAbstractionRules();

    // The area check against the zone grid, then the table files.
    virtual void CheckSubbasinAreas();
    virtual void WriteWQTables();
    virtual void SetResultArrays(std::vector<std::vector<double>>* first, std::vector<std::vector<double>>* second);
    virtual void SetFlowRecordBuffer(FlowRecordBuffer* buffer, int descriptionNumber);
    // Keeps the flow arrays and fills the queues of the description's slots.
    virtual void AllocFlowArrays(const RoutingFlows& flows);
    // Start state of every sub-channel from the zone flows.
    virtual void InitSubchannelQueues();
    virtual int GetMaxStorageElements(int largest);
    // The w-q row (1..trunc(N)+1) of a flow in mm per step of channel k.
    virtual int GetWQIndex(int k, double flow);
    // Manning's formula for a rectangular section, solved for the velocity
    // by fixed-point passes starting from v.
    virtual void SolveManning(double Q, double B, double M, double sqrtSlope, double& v, double& d, double& R);
    // One routing step (month below 1: the initialisation routing, which
    // writes no output rows).
    virtual void Route(const ModelDate& date);
    // The inflows of the step read from their files; constant inflows keep
    // their start depth, internal ones are fed by their abstractions.
    virtual void ReadInflows(std::vector<std::vector<double>>& zoneFlows, const ModelDate& date);
    virtual void FlushOutputFiles();
    // The description's sub-block of the state file.
    virtual void WriteStorageContent(std::string& out);
    // The added lines of the state file for description number d: the
    // values of the sub-block with every digit.
    void AddStateLines(std::string& out, int d);
    // They replace the values the sub-block gave where those print alike.
    void RestoreStateLines(const statefile::AddedLines& added, int d, const std::string& path);
    virtual void ReadStorageContent(StateReader& reader, const std::string& path);
    // The largest of a[1..n_s].
    virtual double GetMaxSubintervalFlow(const std::vector<double>& a);
    // Flow-weighted mean of two concentrations; 0 without flow.
    virtual double MixConcentration(double c1, double c2, double q1, double q2);
    virtual double DischargeToDepth(double Q, double area, double minutes) { return Q * 0.06 * minutes / area; }
    virtual double DepthToDischarge(double q, double area, double minutes) { return q * area * 16.6666667 / minutes; }
    void DeleteModule() override;

    // Read-only views.
    int TGCode() const { return tgCode; }
    int Subintervals() const { return subintervals; }
    int Channels() const { return static_cast<int>(channels.size()) - 1; }
    const DescriptionCounts& Counts() const { return counts; }
    double CatchmentArea() const { return catchmentArea; }
    double AreaDivisor() const { return areaDivisor; }
    double AreaShare(int k) const { return areaShare[static_cast<std::size_t>(k)]; }
    const wqtab& Table(int k) const { return channels[static_cast<std::size_t>(k)].table; }
    int ChannelCode(int k) const { return channels[static_cast<std::size_t>(k)].code; }
    const std::vector<int>& FurtherCodes(int k) const { return channels[static_cast<std::size_t>(k)].further; }
    // Queue positions of one sub-channel: the delay of the slowest row plus
    // the input's sub-intervals, so that no input lands in the segment of
    // the next sub-channel.
    int SegmentLength(int k) const;
    // Flow slot of channel k: the zone of its code, or n_Z + inflow code.
    int Slot(int k) const;
    int InflowCode(int j) const { return inflows[static_cast<std::size_t>(j)].code; }
    int InflowMode(int j) const { return inflows[static_cast<std::size_t>(j)].mode; }
    int AbstractionCode(int j) const { return abstractionCodes[static_cast<std::size_t>(j)]; }
    AL_class& Abstraction(int j) { return abstractions[static_cast<std::size_t>(j)]; }
    double GetTotalAbstraction() const { return totalAbstraction; }
    // Zone index of the first OL tributary, 0 without one.
    int FirstTributaryZone() const { return counts.OL > 0 ? Slot(1) : 0; }
    // The area (km²) that a zone slot's flow is a depth over.
    double SlotArea(int slot) const;
    int ReservoirCode(int j) const { return reservoirCodes[static_cast<std::size_t>(j)]; }
    SP_class& Reservoir(int j) { return reservoirs[static_cast<std::size_t>(j)]; }
    // The w-q file name of channel k.
    std::string TableFileName(int k) const;

private:
    struct Channel {
        int code = 0;
        std::vector<int> further;  // SUMTRIB: the further zone codes
        double em = 0;             // exp(-1/k_m)
        double ef = 0;
        double Bm = 0, Bf = 0, hb = 0, Mm = 0, Mf = 0, sqrtI = 0, L = 0, A = 0;
        double qmin = 0, qmax = 0, N = 0, logStep = 0;
        wqtab table;
        bool set = false;
    };
    struct Inflow {
        int code = 0;
        int mode = 0;
        std::string fileName;
        int startRow = 0;
        int column = 0;
        double constant = 0;
        std::vector<double> value;                 // per tracer, m³/s
        std::unique_ptr<TimeSeriesBuffer> reader;  // extern only
    };

    void ComputeTable(Channel& c, int subintervals);
    // The flow slots whose queues channel k carries: a SUMTRIB channel's
    // further codes first, then its own.
    std::vector<int> ChannelSlots(int k) const;
    void SetupReservoirs();
    // The mode-8 abstractions as draws on a reservoir's volume, and the
    // hand-over of what they took to the inflows they feed.
    std::vector<ReservoirDraw> ReservoirDrawers(const ModelDate& date);
    void DeliverReservoirDraws(const ModelDate& date, const std::vector<double>& amounts, SP_class& reservoir);
    void FlushReservoirs();
    // The grids a lake exchanges water through.
    LakeGrids FindLakeGrids();
    // The reservoir step of Route: the outlet flow through every reservoir
    // in turn, the mode-8 abstractions drawing from the last.
    void RouteReservoirs(const ModelDate& date, double abstractedDepth);
    // The observation of the current step for the flow of zone slot `slot`,
    // in mm per step over the slot's reference area; below 0 when there is
    // none (not asked for, no observed column or a missing value).
    double ObservedInput(int slot);
    double Fraction(int code) const;  // row 0 of the area table for the zone of code
    bool IsInflowChannel(int k) const { return k > counts.OL + counts.SUMTRIB; }
    bool IsSumChannel(int k) const { return k > counts.OL && k <= counts.OL + counts.SUMTRIB; }
    // Puts the reader of an extern inflow on the record of the model start.
    void OpenInflowFile(int j, const ModelDate& start);
    // The abstractions of one step from `available` (mm per step); without
    // reservoirs the outlet loses them.
    void TakeAbstractions(const ModelDate& date, double available, bool fromOutlet);

    DescriptionCounts counts;
    int tgCode = 0;
    int zoneCount = 0;
    AreaTable& areaTable;
    int tracerCount = 0;
    int lakeFlowControl = 0;
    int readStateFlag = 0;
    double dt = 0;
    double catchmentArea = 0;
    double areaDivisor = 1;
    int subintervals = 1;
    int observedInput = 0;

    std::vector<Channel> channels;                       // 0..n_ch
    std::vector<double> areaShare;                       // 0..n_OL + n_ST + n_& + n_ZL
    std::vector<Inflow> inflows;                         // 1..n_ZL
    std::vector<int> abstractionCodes;                   // 1..n_AL
    std::vector<AL_class> abstractions;                  // 1..n_AL
    double totalAbstraction = 0;                         // of the step, mm
    std::vector<double> abstractionRow;                  // m³/s, then the tracers
    std::vector<int> reservoirCodes;                     // 1..n_SP
    std::vector<SP_class> reservoirs;                    // 1..n_SP
    std::vector<std::vector<double>> outletAccumulator;  // [tracer][sub-interval]
    std::vector<std::vector<double>> channelWork;

    RoutingFlows flows;
    std::vector<std::vector<double>>* resultFirst = nullptr;
    std::vector<std::vector<double>>* resultSecond = nullptr;
    FlowRecordBuffer* flowRecords = nullptr;
    int descriptionNumber = 0;
};
