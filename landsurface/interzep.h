// Interception storage per vegetation layer: each layer's vegetated share
// catches the water that reaches it, spills what exceeds the layer's
// capacity, evaporates from the storage within a potential rate of the
// evapotranspiration and passes the rest as throughfall to the layer below.
// Layer 0 holds the cell's totals; "throughfall0" is the water that reaches
// the ground. The potential transpiration of every layer is reduced in place
// for the real evapotranspiration later in the step.
//
// Method 1 or 11 limits the evaporation by the potential transpiration, 2 or
// 12 by the potential interception evaporation; above 10 the interception
// runs before the snow model.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interzep_layer.h"
#include "model_context.h"
#include "model_types.h"
#include "one_based.h"
#include "statefile.h"
#include "teilmod.h"
#include "zone_row_sums.h"

class DiagLog;
class zonalstatistic;
struct StatisticsList;

class interzeptionsmodellklasse : public teilmodellklasse {
public:
    // A failure is stored in error (103 for anything but an integer code)
    // and thrown.
    interzeptionsmodellklasse(int& error, DiagLog& log, const std::string& moduleName, const ModelContext& context);
    ~interzeptionsmodellklasse() override;

    // The own method value when on, else 0; above 10 the interception runs
    // before the snow model.
    virtual int GetInterceptionMethod();
    void InitTracers(int& error, int count, tracer_info* list, StatisticsList* statisticsList,
                     int statisticsListSize) override;
    void RunTimeStep(const ModelDate& date) override;
    virtual void FlushStatistics();
    void DeleteTracers() override;
    void DeleteModule() override;
    // The block "[interception_model]" of the state file: the storages of
    // the layers. The name is kept for the end of the run except in start
    // modes 2 and 4; modes other than 0, 2 and 4 read the block.
    virtual void ReadStorageContent(const std::string& fileName, int startMode);
    virtual void WriteStorageContent();

    // Read-only views for the driver and tests.
    int LayerCount() const { return layerCount; }
    double CapacityPerLeafArea() const { return hMax; }
    int ReadGridFlag() const { return readGridFlag; }
    // The water the top layer takes: "snowcover_outflow" (else
    // "precipitation") when the interception runs after the snow model.
    Matrix InputWater() const { return input; }

private:
    struct Table {
        std::vector<ZoneRecord> zones;
        std::unique_ptr<zonalstatistic> statistics;
    };
    // Grids of one layer (index 0: the totals of the cell).
    struct Layer {
        Matrix landuse = nullptr;  // layers 1..L
        Matrix leafArea = nullptr;
        Matrix coverage = nullptr;
        Matrix potTranspiration = nullptr;
        Matrix potInterception = nullptr;
        Matrix realTranspiration = nullptr;
        Matrix storage = nullptr;
        Matrix evaporation = nullptr;
        Matrix throughfall = nullptr;
        int storageIndex = 0;
        int evaporationIndex = 0;
        int throughfallIndex = 0;
        Table evaporationTable, storageTable, throughfallTable;
    };
    // One output line pair of the section: grid name, write code, table.
    struct Output {
        std::string gridName;
        int writeCode = 0;
        std::string statisticsName;
        int statisticsCode = 0;
    };

    // --- set-up (interzep_setup.cpp) --------------------------------------
    void ReadSection();
    void BindGrids();
    void RegisterGrids();
    Matrix MakeGrid();
    // The start storage of a layer from its file; a negative value ends the
    // run (69).
    void ReadStorage(const std::string& fileName, const std::string& name, Matrix m);
    void AddTable(Table& table, const std::string& title, int k, const Output& output);
    void TakeCapacities();
    void ReleaseAll();

    // --- step (interzep_step.cpp) -----------------------------------------
    void RunCells();
    // What every cell of a step shares, taken once per step.
    struct CellStep {
        interception::Limit limit;
        int count;  // positions of the land-use capacities
    };
    // Inlined into the cell loops of the step (interzep_step.cpp), where the
    // grids it reads stay at hand from cell to cell.
    __attribute__((always_inline)) inline void Cell(int r, int c, const CellStep& step);
    bool InRegion(int r, int c) const;
    double GlacierShare(int r, int c) const;
    // The statistics tables that are on, with the grid each takes.
    struct StatisticsColumns {
        std::vector<zonalstatistic*> tables;
        std::vector<Matrix> grids;
    };
    StatisticsColumns StatisticsOn();
    // Fully glacierized cells keep no interception water.
    void ClearGlacierCells();

    int layerCount = 1;
    Output throughfallOut, evaporationOut, storageOut;
    double hMax = 0;
    int readGridFlag = 0;
    std::string storageFileName;
    statefile::Writer* stateWriter = nullptr;
    StatisticsList* statisticsList = nullptr;

    std::vector<Layer> layers;  // 0..L
    // The vegetation layers 1..L by their numbers.
    OneBased<Layer> Vegetation() { return PastSlotZero(layers); }
    std::vector<double> capacities;  // per land-use table position, mm per unit of LAI; < 0 none
    Matrix input = nullptr;
    Matrix glacier = nullptr;
    Matrix regions = nullptr;    // "MPIRegions"
    ZoneRowSums statisticsRows;  // the cells of the tables, by rows
};
