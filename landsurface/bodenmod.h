// The soil model: saturation deficit, unsaturated zone, interflow and base
// flow per cell, recession storages and flow-time routing per sub-basin.
// The driver never builds it alone: its soil object is an
// infiltrationsmodellklasse, which contains this model.
//
// Units inside: water in mm (fluxes per step), recession constants in
// minutes, the soil storage SB as a fraction of the available soil moisture.
//
// The cell loop runs over rows in parallel. Every row sums its cells into
// slots of its own (one per sub-basin and flow-time zone met in the row);
// the slots are added to the sub-basins in row order after the loop, so the
// results do not depend on the number of threads.
//
// At the end of a run the model appends its block "[soil_model]" to the
// state file (bodenmod_state.cpp); a warm start reads the first such block
// of the file and checks its parameters against the control file. Lakes of
// "[lake_model]" (bodenmod_lake.cpp) make their cells special cells of the
// step, like glacier cells.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "model_context.h"
#include "one_based.h"
#include "statefile.h"
#include "teilmod.h"

class DiagLog;
class zonalstatistic;

// One flow-time zone of a sub-basin's direct-flow queue.
struct zoneFZT {
    double n = 0;           // contributions that need this many steps or more
    double sx = 0;          // direct flow in transit (weighted sum of cell values)
    double zonenwert = 0;   // steps to the outlet
    double rel = 0;         // share of the cells with exactly this flow time
    double RelCellSum = 0;  // like n, weighted by the relative cell area
};

class bodenmodellklasse : public teilmodellklasse {
public:
    // A failure is stored in error (103 for anything but an integer code)
    // and thrown.
    bodenmodellklasse(int& error, DiagLog& log, const std::string& moduleName, const ModelContext& context);
    // Frees what a run that ended with an error did not release.
    ~bodenmodellklasse() override;

    void DeleteModule() override;
    void InitTracers(int& error, int count, tracer_info* list, StatisticsList* statisticsList,
                     int statisticsListSize) override;
    void DeleteTracers() override;
    void RunTimeStep(const ModelDate& date) override;

    // One value of the open state file against its control value; a
    // mismatch ends the run (71).
    virtual void ReadStorageValue(const double* control, const std::string& label);
    [[noreturn]] virtual void StorageFileMismatch(const std::string& label, double control, double stored);
    // Appends the block to the state file; a file that cannot be written is
    // an ERROR entry and the block is skipped.
    virtual void WriteStorageContent();
    // Reads the first block of the state file (64: no file, 71: no block, a
    // value that differs from the control file or a stored value that is
    // no finite storage) and keeps its added lines for
    // RestoreStorageContent.
    virtual void ReadStorageContent();
    // The state file named in "[soil_model]"; empty when the model is off.
    virtual std::string GetStorageFileName();
    // The per-sub-basin runoff table when the flow control parameter is
    // exactly 1, otherwise none. Row 0, column i: runoff of sub-basin i.
    virtual Matrix GetSubbasinRunoff();
    virtual void FlushStatistics();
    // Lakes of "[lake_model]", read when the pool holds "lake_codes".
    virtual void InitLakeModel(const std::string& sectionName);
    // When on: keeps the order flag (interception before snow) and binds the
    // water input by it.
    virtual void SetPrecipitationSource(bool interceptionBeforeSnow);
    // An input grid read anew or given its set-up values back since the
    // last call gets what its first values got: the range checks, the
    // conversions to the model's units and what follows from its values.
    // Called before every step, by the infiltration first.
    void FollowRenewedGrids();

    // Read by the driver: the start mode of the state file and the zones of
    // the soil model's own zone grid (the model-wide ones while it is off).
    int StorageStartMode() const { return storageStartMode; }
    int* ZoneIndex() { return subbasinCount ? soilZoneIndex.data() : zoneIndex; }
    ZoneRecord* ZoneTable() { return subbasinCount ? soilZones.data() : zoneTable; }
    int NumberOfZones() const { return subbasinCount ? subbasinCount : numberOfZones; }
    int LargestZoneCode() const { return subbasinCount ? largestSoilCode : largestZoneCode; }
    // The four state grids for the daily land-use update (none when off).
    Matrix SoilStorageOld() const { return soilStorageOld; }
    Matrix SaturatedSoilPartition() const { return saturatedSoilPartition; }
    Matrix InactiveFieldCapacity() const { return inactiveFieldCapacity; }
    Matrix InactiveSoilMoisture() const { return inactiveSoilMoisture; }
    bool InterceptionBeforeSnow() const { return interceptionBeforeSnow; }
    Matrix WaterInput() const { return waterInput; }

    // The per-sub-basin parameters as kept (index 1..n, ascending codes).
    struct SubbasinParameters {
        double m = 0;  // mm
        double Tkorr = 0;
        double Kkorr = 0;
        double kQD = 0;    // minutes
        double SHmax = 0;  // mm
        double eQI = 0;    // retention factor of the interflow storage per step
        double kQBB = 0;   // minutes
        double alpha = 0;  // mm per step
        double QBBini = 0;
        double SUZini = 0;
        double SDini = 0;
        double Pgrenz = 0;  // mm per step
        double Rrueck = 0;
        double QDsnow = 0;
    };
    // The state of one sub-basin after the last step.
    struct SubbasinState {
        double code = 0;
        double lambdaMean = 0;  // weighted mean topographic index
        double Q0 = 0;
        double SDmean = 0;
        double QD = 0;
        double QB = 0;
        double QBB = 0;
        double QI = 0;           // mean interflow of the step
        double percolation = 0;  // mean percolation of the step
        double recharge = 0;     // mean QBB recharge of the step
        double arriving = 0;     // mean direct flow reaching the outlet in the step
        double maxzeit = 0;      // flow-time zones
        int glacier = 0;         // the sub-basin holds an "ice_firn" cell
        double weight = 0;       // sum of the cell weights
    };
    int SubbasinCount() const { return subbasinCount; }
    const SubbasinParameters& Parameters(int i) const { return parameters[static_cast<std::size_t>(i)]; }
    const SubbasinState& State(int i) const { return subbasins[static_cast<std::size_t>(i)]; }
    const std::vector<zoneFZT>& FlowTimeZones(int i) const { return queues[static_cast<std::size_t>(i)]; }
    int SoilMethod() const { return method; }
    bool SlopeStabilityOn() const { return slopeStability; }
    bool LakesOn() const { return lakeCodes != nullptr; }
    int LakeMethod() const { return lakeMethod; }
    // Cells given a flow time of one step because their "flow_times" value
    // was nodata or negative.
    long RepairedFlowTimeCells() const { return repairedFlowTimes; }

protected:
    // --- the state file (bodenmod_state.cpp) --------------------------------
    // A grid of the cells' state in the added lines of the block; slot: its
    // place among the six grids start mode 1 reads from the section's
    // files (-1: none).
    struct StateGrid {
        const char* label;
        const char* text;
        Matrix grid;
        double minimum;
        int slot;
    };
    std::vector<StateGrid> StateGrids();
    // The state file's name with "InitialStateDirectory" (reading) or
    // "DefaultOutputDirectory" (writing) in front.
    std::string StoragePath(bool reading) const;
    // The added lines of the block; the infiltration adds its own.
    virtual void AddStateLines(statefile::Block& out);
    // After the set-up: the stored values replace the derived ones (QD and
    // the queues always, the soil storages in start mode 1).
    void RestoreStorageContent();
    void RestoreGrid(const std::string& label, Matrix grid, double minimum);
    void MissingStateLine(const std::string& label);
    [[noreturn]] void StoredLineFault(const std::string& label, std::size_t count, double minimum);
    void CheckStoredValue(const std::string& label, int subbasin, double value, double minimum);
    statefile::AddedLines storedLines;
    std::vector<double> storedQD;
    statefile::Writer* stateWriter = nullptr;

    // --- set-up (bodenmod_setup.cpp and the files named below) --------------
    void Build(const ModelContext& context);
    // Frees the tables, grids and arrays and releases the pool records.
    void ReleaseMemory();
    void ReadSection();  // the grid names, codes and statistics lines
    void BindInputGrids();
    void BuildFlowTimeZones();  // bodenmod_flowtimes.cpp
    void CreateStatistics();    // bodenmod_stats.cpp
    void ReadParameterTable();  // bodenmod_params.cpp
    void ConvertConductivity();
    void RegisterStateGrids();
    // Start mode 1: the six state grids from the files named in the section.
    void ReadStateGrids();
    void PrepareTopographicIndex();
    // The mean topographic index and base-flow scale of every sub-basin
    // from the grid "topographic_faktor", which then holds (lambda - mean) m.
    void ConvertTopographicIndex();
    void FlagGlacierSubbasins();
    // The grids the step takes, in their ranges at every cell the step
    // computes (bodenmod_checks.cpp); 69 names the first cell that is not.
    // With `only`, just that one of them.
    void CheckInputGrids(Matrix only = nullptr);
    bool IsComputedCell(int r, int c) const;  // a cell of a sub-basin, no glacier or lake
    // A sub-basin whose cells all weigh 0 ("RelCellArea") has no mean of
    // its cells; 6 names it (bodenmod_checks.cpp). With flow times the
    // zones find it, sub-basin by sub-basin.
    void CheckSubbasinWeights();
    // The entries that name a sub-basin (6) or its first flow-time zone (61)
    // of no area.
    [[noreturn]] void SubbasinNoArea(int code);
    [[noreturn]] void FirstZoneNoArea(int code);
    [[noreturn]] void NoArea(const std::string& what, int code);
    void BindSlopeStability();
    void BuildRowSlots();  // bodenmod_slots.cpp
    void BindInputGrid();
    // Appends text to "modell.log" in the working directory; a file that
    // cannot be opened or written ends the run (5).
    void AppendModelLog(const std::string& text);

    // --- the step (bodenmod_step.cpp, bodenmod_stats.cpp) ------------------
    void ShiftQueues();
    void RunCells();
    void CollectRowSums();
    void RunSubbasins();
    // The runoff components and the mean deficit of every sub-basin are
    // numbers a step can use, else the run ends (68).
    void CheckSubbasinValues(const ModelDate& date) const;
    void StoreStatistics(const ModelDate& date);
    void HandOutGrids();
    void ReleaseStatistics();
    [[noreturn]] void CapillaryFailure(int r, const std::array<double, 7>& dump);

    // Index of the cell's sub-basin (0 for cells without one).
    int SubbasinOf(int r, int c) const;
    double Weight(int r, int c) const { return relCellArea ? relCellArea[r][c] : 1.0; }

    int storageStartMode = 0;
    std::string storageFileName;
    std::FILE* storageFile = nullptr;  // open only while the block is read
    Matrix subbasinRunoff = nullptr;
    bool interceptionBeforeSnow = false;
    Matrix waterInput = nullptr;
    Matrix infiltrationExcess = nullptr;  // set by the infiltration, when on
    int landuseLayers = 1;
    StatisticsList* statisticsList = nullptr;

    // the sub-basins of "zonegrid_soilmodel"
    Matrix soilZoneGrid = nullptr;
    std::vector<ZoneRecord> soilZones;
    std::vector<int> soilZoneIndex;
    std::vector<ZoneRecord> statisticsZones;  // worked on by the tables
    int subbasinCount = 0;
    int largestSoilCode = 0;
    std::vector<SubbasinParameters> parameters;
    std::vector<SubbasinState> subbasins;
    std::vector<std::vector<zoneFZT>> queues;
    // The sub-basins 1..n by their numbers (slot 0 of the three is unused).
    OneBased<SubbasinParameters> BasinParameters() { return PastSlotZero(parameters); }
    OneBased<SubbasinState> Basins() { return PastSlotZero(subbasins); }
    OneBased<const SubbasinState> Basins() const { return PastSlotZero(subbasins); }
    OneBased<std::vector<zoneFZT>> BasinQueues() { return PastSlotZero(queues); }
    // What every step adds to each queue record (counts and weights of the
    // cells with exactly that flow time; they never change).
    std::vector<std::vector<double>> queueCount;
    std::vector<std::vector<double>> queueWeight;
    std::vector<double> statisticsArea;  // per sub-basin: the cell-area sum the tables use
    std::vector<double> statisticsCount;

    // names, write codes and statistics of "[soil_model]"
    enum GridSlot { kSD, kSUZ, kSIF, kSBia, kNFKia, kSSP, kQD, kQI, kPeak, kGridNames };
    std::array<std::string, kGridNames> gridNames;
    std::array<int, kGridNames> writeCodes{};
    enum StatSlot { sQD, sQI, sQB, sQBB, sQg, sSB, sSUZ, sSIF, sSD, kStatTables };
    std::array<std::string, kStatTables> statNames;
    std::array<int, kStatTables> statCodes{};
    std::array<zonalstatistic*, kStatTables> tables{};

    // grids it registers, and their pool records
    Matrix saturationDeficit = nullptr;
    Matrix unsaturatedStorage = nullptr;
    Matrix interflowStorage = nullptr;
    Matrix inactiveSoilMoisture = nullptr;
    Matrix inactiveFieldCapacity = nullptr;
    Matrix saturatedSoilPartition = nullptr;
    Matrix soilStorageOld = nullptr;
    Matrix directFlow = nullptr;
    Matrix interflowGrid = nullptr;
    Matrix peakFlow = nullptr;
    std::array<int, 10> gridRecords{};

    // grids it reads
    Matrix conductivity = nullptr;
    Matrix topographic = nullptr;
    Matrix soilStorage = nullptr;
    Matrix availableMoisture = nullptr;
    std::vector<Matrix> rootDepths;  // 1..L
    Matrix soilTypes = nullptr;
    Matrix solidSnow = nullptr;
    Matrix flowTimes = nullptr;
    std::string flowTimesFile;
    // The input grids with their pool entries and the entries' renewal
    // counts that their values were last taken at (bodenmod_renewed.cpp).
    struct RenewableInput {
        Matrix grid = nullptr;
        RenewalWatch renewals;
    };
    std::vector<RenewableInput> renewableInputs;
    Matrix glacierCells = nullptr;  // "ice_firn"
    Matrix lakeCodes = nullptr;     // bound only while lakes are on
    int lakeMethod = 0;
    long repairedFlowTimes = 0;
    bool slopeStability = false;
    Matrix rootCohesion = nullptr;
    Matrix soilCohesion = nullptr;
    Matrix wetDensity = nullptr;
    Matrix frictionAngle = nullptr;
    Matrix soilDepth = nullptr;
    Matrix stabilityIndex = nullptr;
    Matrix slopeAngle = nullptr;

    // per-row partial sums of the cell loop
    enum SlotSum { aDeficit, aInterflow, aPercolation, aRecharge, aTransit, aSUZ, aSIF, aSB, kSlotSums };
    struct SlotKey {
        int subbasin = 0;
        int zone = 0;  // flow-time record
    };
    std::vector<SlotKey> slotKeys;
    double activeCells = 0;         // cells of the soil zones
    std::vector<int> rowSlotStart;  // rows 0..nrows+1
    std::vector<int> cellSlot;      // per cell, -1 outside the soil zones
    std::vector<double> slotSums;
    std::vector<double> cellSums;  // per sub-basin, collected from the slots
    // Runs body(r, firstSlot, sums) for every row on `threads` threads; sums
    // holds `width` zeros per slot of the row from firstSlot on and is copied
    // to the row's slots in `target` after the row. It is a buffer of the
    // thread: neighbouring rows run on different threads, and their slots
    // share cache lines that would bounce between the cores with every cell.
    template <class Body>
    void ForRowsWithSlotSums(int threads, std::size_t width, std::vector<double>& target, Body body) {
#pragma omp parallel num_threads(threads)
        {
            std::vector<double> rowSums;
#pragma omp for schedule(runtime)
            for (int r = 1; r <= nrows; ++r) {
                const int firstSlot = rowSlotStart[static_cast<std::size_t>(r)];
                const int endSlot = rowSlotStart[static_cast<std::size_t>(r) + 1];
                rowSums.assign(static_cast<std::size_t>(endSlot - firstSlot) * width, 0.0);
                body(r, firstSlot, rowSums.data());
                std::copy(rowSums.begin(), rowSums.end(),
                          target.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(firstSlot) * width));
            }
        }
    }
    // The first cell of a row where the capillary exchange failed:
    // column, new partition, exchange, partition, nFK, SB, SD.
    std::vector<unsigned char> rowFailed;
    std::vector<std::array<double, 7>> rowFailure;
};
