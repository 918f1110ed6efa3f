// The run's list of zonal statistics tables. Every table enters itself when
// it writes its header, so that other parts of the model (the external
// coupling) can find a table by its title and read its latest row.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model_types.h"

// One entry; it points into the table that took it, so it always shows the
// table's latest row. An entry is free while `lastValues` is null.
struct StatisticsEntry {
    const ModelDate* lastDate = nullptr;    // date of the last stored row
    const std::int64_t* columns = nullptr;  // number of value columns + 1
    double* lastValues = nullptr;           // the values of the last row, index 1..
    double* secondValues = nullptr;         // zeroed by the header
    double* areaFractions = nullptr;        // per column; 1.0 for the total
    const std::string* title = nullptr;     // "<title>_submodel:<module>"
    std::int64_t* zoneCodes = nullptr;      // per column; 0 for the total

    bool IsFree() const { return lastValues == nullptr; }

    // Points the entry at one table's date, column count, arrays and title.
    void Point(const ModelDate& date, const std::int64_t& columnCount, double* last, double* second, double* fractions,
               const std::string& tableTitle, std::int64_t* codes) {
        lastDate = &date;
        columns = &columnCount;
        lastValues = last;
        secondValues = second;
        areaFractions = fractions;
        title = &tableTitle;
        zoneCodes = codes;
    }
};

struct StatisticsList {
    static constexpr int kCapacity = 200;

    std::array<StatisticsEntry, kCapacity> entries{};

    StatisticsEntry& operator[](int index) { return entries[static_cast<std::size_t>(index)]; }
    const StatisticsEntry& operator[](int index) const { return entries[static_cast<std::size_t>(index)]; }

    // The first free entry below `size` (at most the capacity), -1 when all
    // are taken.
    int FirstFree(int size) const {
        const int limit = size < kCapacity ? size : kCapacity;
        for (int i = 0; i < limit; ++i)
            if (entries[static_cast<std::size_t>(i)].IsFree()) return i;
        return -1;
    }

    // Frees an entry whose table is about to release its arrays.
    void Release(int index) {
        if (index >= 0 && index < kCapacity) entries[static_cast<std::size_t>(index)] = StatisticsEntry{};
    }
};
