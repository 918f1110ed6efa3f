// The run's table of named grids: sub-models publish and find their inputs
// and results here by internal name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "memory_handling.h"
#include "model_types.h"

class zonalstatistic;

// Control-file settings of a standard grid ("[standard_grids]").
struct StandardGridSettings {
    int fillCode = 0;
    int readCode = 1;
    double defaultValue = 0;
    std::string statFileName;
    int statCode = 0;
    zonalstatistic* statistics = nullptr;
    std::vector<ZoneRecord> statZones;
    int periodicity = -1;     // periodicity count
    int periodsCounted = -1;
    int persistent = 1;
    std::int64_t lastPeriodKey = -1;
};

struct GridPoolRecord {
    Matrix matrix = nullptr;           // not owned; null for a stack-only record
    Matrix sumMatrix = nullptr;        // owned: period sums or means
    Matrix minMatrix = nullptr;        // owned: running minimum
    Matrix maxMatrix = nullptr;        // owned: running maximum
    Matrix3d stack = nullptr;          // not owned
    int levels = 1;
    bool hasFileName = false;          // marks the record as occupied for GetGridIndex
    std::string fileName;
    std::string sumOutputName;
    std::string minOutputName;
    std::string maxOutputName;
    bool hasInternalName = false;      // false: a free record
    std::string internalName;
    int whenCode = 0;                  // units digit of the write code
    int periodCode = 0;                // tens digit
    int minimumFlag = 0;
    int maximumFlag = 0;
    int extremesStarted = 0;
    double stepCount = 1.0;
    int vegetationCode = 0;            // thousands digit
    Matrix vegetationSumMatrix = nullptr;
    std::string vegetationOutputName;
    int vegetationWriteFlag = 0;
    int vegetationResetFlag = 0;
    Matrix vegetationStart = nullptr;
    Matrix vegetationStop = nullptr;
    Matrix vegetationDuration = nullptr;
    StandardGridSettings standard;
    bool hasOutputName = false;
    std::string outputName;
    int ownOutputName = 0;
    std::int64_t datedNameCounter = 0;
    ModelDate lastDatedWrite;
    std::int64_t firstRow = 0;
    std::int64_t lastRow = 0;
    std::int64_t accumulatorColumns = 0;  // last column of the accumulators, for their release
};

// Records 1..999 hold grids; index 1000 means the pool is full. Occupied
// records form one unbroken run from record 1.
class GridPool {
public:
    static constexpr int kCapacity = 1000;

    GridPool() : records_(kCapacity + 1) {}

    GridPoolRecord& operator[](int index) { return records_[static_cast<std::size_t>(index)]; }
    const GridPoolRecord& operator[](int index) const { return records_[static_cast<std::size_t>(index)]; }

    // The first record without an internal name (1000 when all are taken).
    int FirstFreeIndex() const {
        for (int i = 1; i < kCapacity; ++i)
            if (!records_[static_cast<std::size_t>(i)].hasInternalName) return i;
        return kCapacity;
    }

private:
    std::vector<GridPoolRecord> records_;
};
