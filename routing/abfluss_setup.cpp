// Construction, hand-overs and release of the routing model.
#include <cmath>
#include <cstdio>

#include "abfluss.h"
#include "buildline.h"
#include "constructor_error.h"
#include "diaglog.h"
#include "grid_catalogue.h"
#include "model_error.h"
#include "statistics_list.h"

namespace {

// Builds the routing model from the control file: header values, counts of the descriptions,
// tracers, lake settings, the descriptions themselves, the statistics table and the observed
// discharges. The control file is read as the steps go along, so their order matters, and it is
// closed last. Tables indexed by zone are sized before the header is read, because the column
// descriptors are stored straight into one of them. Failures are thrown as ModelError and pass
// through the constructor's handler.
constexpr int kCodeControl = 17;
constexpr std::size_t kMaxName = 1200;

}  // namespace

// With a flow control of 0 it returns early and leaves the tables empty; AllocRoutedDischarge,
// InitRouting and SetFlowRecordBuffer test the same value before they touch them. readStateFlag
// starts from storageStartMode, but InitLakeCoupling may replace it further down.
abflussmodellklasse::abflussmodellklasse(int& error, DiagLog& diagLog, const std::string& moduleName,
                                         const ModelContext& context, int tracers, tracer_info* tracerTable,
                                         int storageStartMode) try
    : teilmodellklasse(diagLog, moduleName, context, 1, true), readStateFlag(storageStartMode) {
    error = 0;
    tracerCount = tracers;
    tracerList = tracerTable;
    if (flowControlParameter == 0) return;
    LogBuildLine(diagLog, "abfluss", __DATE__, __TIME__);
    observedInput = flowControlParameter == 2 ? 1 : 0;

    // Zones count from 1, so tables by zone have n + 1 entries.
    const std::size_t n = static_cast<std::size_t>(numberOfZones);
    areaTable[0].assign(n + 1, 0.0);
    areaTable[1].assign(n + 1, 1.0);
    areaTable[0][0] = zoneTable[0].share;
    for (std::size_t z = 1; z <= n; ++z) areaTable[0][z] = zoneTable[z].share;
    orderList.assign(2 * n + 1, 0);
    downstreamList.assign(n + 1, 0);
    descriptionList.assign(n + 1, 0);
    observedColumn.assign(n + 1, 0);

    ReadHeaderValues();
    CountDescriptions();
    diagLog << "number inbetween areas (routings)    : " << totals.descriptions << "[end-entry]";
    diagLog << "number tributaries  total      (OL)  : " << totals.OL + totals.ampersand + totals.SUMTRIB
            << "[end-entry]";
    diagLog << " - flowing into another at the end   : " << totals.OL << "[end-entry]";
    diagLog << " - flowing into another at the start : " << totals.ampersand + totals.SUMTRIB << "[end-entry]";
    // Tributaries that join at the start by an ampersand count as tributaries but get no channel:
    // with OL 3, ampersand 2 and SUMTRIB 1 the log shows 6 tributaries and 4 channels.
    diagLog << "so the total of routingchannels is   : " << totals.OL + totals.SUMTRIB << "[end-entry]";
    diagLog << "number of inflows              (ZL)  : " << totals.ZL << "[end-entry]";
    diagLog << "number of abstractions         (AL)  : " << totals.AL << "[end-entry]";
    diagLog << "number reservoirs              (SP)  : " << totals.SP << "[end-entry]";

    int tracerError = 0;
    stateWriter = context.stateWriter;
    InitTracers(tracerError, tracerCount, tracerList, context.statisticsList, StatisticsList::kCapacity);
    if (tracerError != 0) throw ModelError(tracerError);

    // Row 0 comes in addition to the tracers, which count from 1.
    const std::size_t tracerRows = static_cast<std::size_t>(tracerCount) + 1;
    resultFirst.assign(tracerRows, std::vector<double>(n + 1, 0.0));
    resultSecond = resultFirst;
    InitLakeCoupling("[lake_model]");
    RegisterPrecOnLakes();
    ReadDescriptions();
    WarnUnroutedSubbasins();

    // This loop also visits entry 0, which the loops by index elsewhere leave out, hence the null
    // test.
    for (auto& d : descriptions)
        if (d) {
            d->InitReservoirRules();
            d->InitAbstractionRules();
        }
    for (auto& d : descriptions)
        if (d) {
            d->CheckSubbasinAreas();
            d->WriteWQTables();
            d->SetResultArrays(&resultFirst, &resultSecond);
        }

    // The table keeps its own zone records: it sums into them at every step,
    // and the soil model's records must stay as they are.
    statisticsZones.assign(zoneTable, zoneTable + n + 1);
    int statisticsError = 0;
    // The table works on the memory of statisticsZones, so that vector must not be resized while
    // the table lives.
    statistics = std::make_unique<routstatistic>(
        statisticsError, diagLog, context.statisticsList, StatisticsList::kCapacity, nullptr, 1, 1,
        statisticsZones.data(), areaTable[0].data(), numberOfZones, statisticsCode, 5, statisticsFileName,
        defaultOutputDirectory, outputListSize, outputList);
    if (statisticsError != 0) throw ModelError(statisticsError);

    FindSection("[output_interval]", true);
    controlFile.DropRestOfLine();
    controlFile.DropRestOfLine();
    // Read into a local, so that dischargeUnit keeps its earlier value when no number is found.
    int unit = 0;
    if (controlFile.ReadInteger(unit)) dischargeUnit = unit;
    controlFile.DropRestOfLine();
    const char* title = dischargeUnit == 0   ? "routed discharge [mm per subbasin] "
                        : dischargeUnit == 1 ? "routed discharge [ m3 per sec ] "
                                             : "routed discharge (unknown measure)";
    observedStatisticsIndex =
        statistics->WriteHeader(title, objectName, context.statisticsList, StatisticsList::kCapacity);

    // Slots 1 to n hold the zones and n + 1 to n + ZL the inflows: with 12 zones and 3 inflows
    // there are 16 slots, and inflow 2 is in slot 14.
    const std::size_t inflowSlots = n + static_cast<std::size_t>(totals.ZL) + 1;
    queues.assign(tracerRows, std::vector<std::vector<double>>(inflowSlots));
    subintervalFlows.assign(tracerRows, std::vector<std::vector<double>>(static_cast<std::size_t>(subintervals) + 1,
                                                                         std::vector<double>(inflowSlots, 0.0)));
    // Needs the file name and the column descriptors from ReadHeaderValues, since the columns are
    // checked against the file.
    ReadObservedDischarge();
    CloseControlFile();
} catch (...) {
    // Members are already destroyed when a constructor's handler runs, so only the parameter may
    // be used here. The exception cannot be swallowed: reaching the end of the handler throws it
    // again.
    HandOnConstructorError(error);
}

abflussmodellklasse::~abflussmodellklasse() = default;

// Takes the values strictly in the order of the control file; a read added or left out shifts all
// that follow.
void abflussmodellklasse::ReadHeaderValues() {
    std::string line;
    double a = 0, b = 0, c = 0;
    int d = 0;
    controlFile.ReadLine(line);
    // All four numbers must be on this one line. Text behind them is ignored, and a fourth value
    // of 5.5 is read as 5.
    if (std::sscanf(line.c_str(), "%lf %lf %lf %d", &a, &b, &c, &d) != 4) {
        *log << "FATAL: values for min/max specific discharge and/or discharge and time interval splitting   \n"
                "not found in control file[end-entry]";
        throw ModelError(kCodeControl);
    }
    // sscanf accepts "nan" and "inf" for the first three values; the negated comparisons below
    // refuse a NaN, which a plain qmin <= 0 would let through.
    qmin = a;
    qmax = b;
    intervals = c;
    subintervals = d;
    // The tables need a positive range of discharges, at least one interval
    // and one sub-interval.
    if (!(qmin > 0) || !(qmax > qmin) || !std::isfinite(qmax) || !(intervals >= 1) || intervals > 100000 ||
        subintervals < 1 || subintervals > 10000) {
        *log << "FATAL: " << objectName << ": the minimum and maximum specific discharge must be above 0 with "
             << "the maximum above the minimum, the number of intervals 1 to 100000 and the number of "
             << "sub-intervals 1 to 10000 (found " << qmin << ", " << qmax << ", " << intervals << ", " << subintervals
             << ")[end-entry]";
        throw ModelError(kCodeControl);
    }

    std::string name;
    if (!controlFile.ReadToken(name) || !controlFile.ReadInteger(statisticsCode))
        ControlFileError("name of the Qstatfiles for ", objectName);
    controlFile.DropRestOfLine();
    if (name.size() > kMaxName) ControlFileError("name of the Qstatfiles for ", objectName);
    statisticsFileName = name;
    ReadControlValue(observedFileName, "name of spec.discharge files for ", kMaxName);
    ReadControlValue(columnDescriptors, "number column descriptors for");
    if (columnDescriptors < 0) {
        *log << "FATAL: " << objectName << ": the number of column descriptors must not be negative ("
             << columnDescriptors << ")[end-entry]";
        throw ModelError(kCodeControl);
    }
    for (int i = 1; i <= columnDescriptors; ++i) {
        int code = 0, column = 0;
        if (!controlFile.ReadInteger(code)) {
            *log << "FATAL: error reading a subbasin index for column indexing in routing model[end-entry]";
            throw ModelError(kCodeControl);
        }
        if (!controlFile.ReadInteger(column)) {
            *log << "FATAL: error reading a column number for column indexing in routing model[end-entry]";
            throw ModelError(kCodeControl);
        }
        // Both numbers of the pair are consumed before this test, so an unknown code does not put
        // the following pairs out of step. If a code is given twice, the later column stays.
        if (IsValidCode(code)) {
            observedColumn[static_cast<std::size_t>(IndexOf(code))] = column;
        } else {
            *log << "WARNING: " << objectName << ": there is no subbasin with code " << code
                 << "; its column descriptor is ignored[end-entry]";
        }
    }
    // The last pair leaves the rest of its line unread; without pairs there is no such line to
    // drop.
    if (columnDescriptors > 0) controlFile.DropRestOfLine();
    ReadControlValue(comparisonOffset, "Zeitoffset fuer Beginn der R-square-Berechnung fuer ");
}

// The bounds come first because the code itself is the index into zoneIndex. Codes within the
// bounds may still have no subbasin, which the range test on the index finds.
bool abflussmodellklasse::IsValidCode(int code) const {
    if (code < 0 || code > largestZoneCode) return false;
    const int index = zoneIndex[code];
    return index >= 1 && index <= numberOfZones;
}

// Takes the first pool slot from 1 up that has no file name and registers a zeroed grid there,
// whether or not lake modelling is on.
void abflussmodellklasse::RegisterPrecOnLakes() {
    int index = 1;
    while (index < GridPool::kCapacity && (*pool)[index].hasFileName) ++index;
    if (index >= GridPool::kCapacity) {
        *log << "FATAL: no more free grids in memory, (max. " << GridPool::kCapacity << ")![end-entry]";
        throw ModelError(12);
    }
    // Held by the object itself, so that a failed construction frees it.
    precOnLakesCells.assign(static_cast<std::size_t>(nrows + 1) * static_cast<std::size_t>(ncols + 1), 0.0);
    // Rows and columns count from 1 and row r starts at r * (ncols + 1): with 9 columns, cell (2,
    // 3) is element 23. Row 0 keeps a null pointer.
    precOnLakesRows.assign(static_cast<std::size_t>(nrows + 1), nullptr);
    for (int r = 1; r <= nrows; ++r)
        precOnLakesRows[static_cast<std::size_t>(r)] =
            precOnLakesCells.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(ncols + 1);
    // The grid is reached through this raw pointer, so neither vector may be resized from here on.
    precOnLakes = precOnLakesRows.data();
    RegisterGrid(index, "PrecOnLakes", precOnLakes, nullptr, 1, grids::kPrecipitationOnLakes, 0, 1, lastRow);
    precOnLakesIndex = index;
}

void abflussmodellklasse::InitTracers(int& error, int count, tracer_info* list, StatisticsList* statisticsList,
                                      int statisticsListSize) {
    teilmodellklasse::InitTracers(error, count, list, statisticsList, statisticsListSize);
}
