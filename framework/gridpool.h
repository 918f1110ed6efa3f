// The run's table of named grids: sub-models publish and find their inputs
// and results here by internal name (the names are in grid_catalogue.h).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "memory_handling.h"
#include "model_types.h"

class zonalstatistic;

// Control-file settings of a standard grid ("[standard_grids]") with the
// running state of its periodic re-reading and of its zonal statistics.
struct StandardGridSettings {
    int fillCode = 0;              // holes: 0 kept, 1 from the nearest valid cells, 2 default value
    int periodicity = -1;          // periods between two re-readings; -1: not periodic
    int periodsCounted = -1;       // since the last re-reading
    int periodicityPosition = -1;  // position within the period at which the grid is re-read
    int positionCounter = 0;       // position reached within the current period
    int lastDatePart = 0;          // the date part compared at the last step (9999 before the first)
    std::string periodicityUnit;   // "H", "D", "M" or "Y"
    std::string datedFileName;     // the last file re-read
    int persistent = 1;            // 0: re-read values stay for persistenceDuration steps only
    bool replaced = false;         // a non-persistent grid holds re-read values
    Matrix setupCopy = nullptr;    // owned by the set-up: the grid as read at set-up (non-persistent grids)
    int persistenceDuration = 0;
    int stepsSinceReread = 0;
    // Counts every re-reading and every return to the set-up values: a
    // sub-model that derives something from the grid's values at set-up
    // derives it again when the count has moved.
    int renewals = 0;
    double defaultValue = 0;  // of a grid that is not read, and of holes with fill code 2
    int statCode = 0;
    std::string statFileName;  // empty: no statistics table
    std::vector<ZoneRecord> statZones;
    zonalstatistic* statistics = nullptr;
    Matrix statZoneGrid = nullptr;
    int* statZoneIndex = nullptr;
    int readCode = 1;  // above 0: read from the file; otherwise made from the default value
};

struct GridPoolRecord {
    Matrix matrix = nullptr;     // not owned; null for a stack-only record
    Matrix sumMatrix = nullptr;  // owned: period sums or means
    Matrix minMatrix = nullptr;  // owned: running minimum
    Matrix maxMatrix = nullptr;  // owned: running maximum
    Matrix3d stack = nullptr;    // not owned
    int levels = 1;
    bool hasFileName = false;  // marks the record as occupied for GetGridIndex
    std::string fileName;
    std::string sumOutputName;
    std::string minOutputName;
    std::string maxOutputName;
    bool hasInternalName = false;  // false: a free record
    std::string internalName;
    int whenCode = 0;    // units digit of the write code
    int periodCode = 0;  // tens digit
    int minimumFlag = 0;
    int maximumFlag = 0;
    int extremesStarted = 0;
    double stepCount = 1.0;
    int vegetationCode = 0;  // thousands digit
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
    // The accumulators that records still own go with the pool: a run that
    // failed at set-up releases no grid one by one.
    ~GridPool() { ReleaseAccumulators(); }
    // The records own their accumulators: a pool is moved, never copied.
    GridPool(const GridPool&) = delete;
    GridPool& operator=(const GridPool&) = delete;
    GridPool(GridPool&&) = default;
    GridPool& operator=(GridPool&& other) noexcept {
        if (this != &other) {
            ReleaseAccumulators();
            records_ = std::move(other.records_);
        }
        return *this;
    }

    GridPoolRecord& operator[](int index) { return records_[static_cast<std::size_t>(index)]; }
    const GridPoolRecord& operator[](int index) const { return records_[static_cast<std::size_t>(index)]; }

    // The first record without an internal name (1000 when all are taken).
    int FirstFreeIndex() const {
        for (int i = 1; i < kCapacity; ++i)
            if (!records_[static_cast<std::size_t>(i)].hasInternalName) return i;
        return kCapacity;
    }

private:
    void ReleaseAccumulators() {
        for (GridPoolRecord& r : records_)
            for (Matrix* m : {&r.sumMatrix, &r.minMatrix, &r.maxMatrix, &r.vegetationSumMatrix}) {
                memory_handling::ReleaseMatrix(*m, static_cast<long>(r.firstRow), static_cast<long>(r.lastRow),
                                               static_cast<long>(r.accumulatorColumns));
                *m = nullptr;
            }
    }

    std::vector<GridPoolRecord> records_;
};

// Follows the renewals of one pool entry (0: none): a sub-model that
// derives something from a grid's values asks, before it uses them,
// whether the set-up has read the grid anew or given its set-up values
// back since the last time.
class RenewalWatch {
public:
    RenewalWatch() = default;
    RenewalWatch(const GridPool& pool, int entry)
        : entry_(entry), seen_(entry > 0 ? pool[entry].standard.renewals : 0) {}
    // True once for every move of the entry's renewal count.
    bool Renewed(const GridPool& pool) {
        if (entry_ <= 0 || pool[entry_].standard.renewals == seen_) return false;
        seen_ = pool[entry_].standard.renewals;
        return true;
    }

private:
    int entry_ = 0;
    int seen_ = 0;
};
