// Weighted superposition of pool grids by the regions of the region
// partition: each entity of the section sums its input grids, weighted per
// region, into a grid of its own, registered under the entity's name.
//
// An entity block of the section:
//   name { entityinputgrid = grid; regions = 1, 2; weights = 0.4, 0.6;
//          (the triple once per input)
//          outputgrid = file; writecode = 1; outputtable = file; statcode = 2001; }
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gridbuffer.h"
#include "model_context.h"
#include "teilmod.h"
#include "zone_row_sums.h"

class DiagLog;
class zonalstatistic;
class RegionalSuperposition;

class cSuperposition {
public:
    // Builds the entity from its block text (name, '{', keys, '}'); errors
    // are logged and thrown with their code.
    cSuperposition(RegionalSuperposition& owner, const std::string& block);
    virtual ~cSuperposition();
    cSuperposition(const cSuperposition&) = delete;
    cSuperposition& operator=(const cSuperposition&) = delete;

    virtual void WriteResults();
    virtual void FlushStatistics();
    virtual void Compute(const ModelDate& stepDate);
    virtual void Release();

    const std::string& Name() const { return name; }
    Matrix Output() const { return output; }
    int OutputIndex() const { return outputIndex; }
    const zonalstatistic* Statistics() const { return statistics.get(); }

private:
    struct Input {
        std::string name;
        int index = 0;
        Matrix matrix = nullptr;
        std::vector<double> weights;  // by region rank 1..R (entry 0 unused)
    };
    struct Layer {
        Matrix regions = nullptr;
        Matrix weights = nullptr;
    };

    void ReadInputs(std::string& rest);
    void CheckWeightSums() const;
    bool Computed(int r, int c) const;

    RegionalSuperposition& owner;
    std::string name;
    std::vector<Input> inputs;
    std::vector<double> weightTable;    // weight of input e for rank k at k·E + e
    std::vector<Matrix> inputMatrices;  // by input
    std::string outputFileName;
    int writeCode = 0;
    int outputIndex = 0;
    GridBuffer outputBuffer;
    Matrix output = nullptr;
    std::string tableFileName;
    int statCode = 0;
    std::vector<ZoneRecord> zones;
    std::unique_ptr<zonalstatistic> statistics;
    ZoneRowSums statisticsRows;  // the cells of the table, by rows
    Layer layers[4];
    Matrix processRegions = nullptr;
    ModelDate date;
};

class RegionalSuperposition : public teilmodellklasse {
public:
    static constexpr int kCodeEntities = 133;
    static constexpr int kCodeRegions = 134;
    static constexpr int kCodeWeights = 135;
    static constexpr int kCodeNoFreeGrid = 12;

    // regionIndex maps a region code 0..largestRegionCode to its rank
    // 1..regionCount (0: no region). A failure is stored in error and thrown.
    RegionalSuperposition(int& error, DiagLog& log, const std::string& moduleName, const ModelContext& context,
                          int regionCount, int largestRegionCode, int* regionIndex);
    ~RegionalSuperposition() override;

    void DeleteModule() override;
    // Stores the date; computes the entities when the sub-model is on.
    void RunTimeStep(const ModelDate& date) override;
    virtual void WriteResults();
    virtual void FlushStatistics();

    int EntityCount() const { return static_cast<int>(entities.size()); }
    cSuperposition& Entity(int i) { return *entities[static_cast<std::size_t>(i)]; }

private:
    friend class cSuperposition;

    // The rank of a region code, 0 for a code that is no region.
    int RankOf(int code) const { return code >= 0 && code <= largestRegionCode && regionIndex ? regionIndex[code] : 0; }
    // The next block of the section up to its closing '}'.
    std::string ReadBlock();

    int regionCount = 0;
    int largestRegionCode = 0;
    int* regionIndex = nullptr;
    std::vector<int> codeOfRank;  // 1..R
    StatisticsList* statisticsList = nullptr;
    std::vector<std::unique_ptr<cSuperposition>> entities;
};
