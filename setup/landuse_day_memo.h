// The parameters of the land-use records for one day, evaluated once for all
// cells that share a record and its effective fixpoint days: a cell's
// evaluations depend on the cell only through those days (or, for records
// that keep fixpoint days per cell, through that cell's own state). The
// values are those of the record's evaluators for the cell, bit for bit.
//
// One memo serves one thread: the daily update of the parameter grids and
// the snow model's albedo of the land use each keep one per thread.
#pragma once

#include <cstdint>
#include <vector>

#include "landuse_record.h"

class DiagLog;

// The rows of a record for one day at a cell: the Julian-day forms of the
// per-fixpoint rows, the date forms of the resistances (the monthly scheme of
// an old-format record only where its mask asks for the row, else 0) and the
// balance vegetation period (start by the date, stop by the day).
struct LanduseDayValues {
    double rootDepth = 0, leafArea = 0, coverage = 0, roughness = 0, albedo = 0;
    double canopy = 0, interception = 0, evaporation = 0;
    double vegetationStart = 0, vegetationStop = 0;
};

class LanduseDayMemo {
public:
    // table: the land-use table (entry 0 holds the number of records);
    // layers: the land-use layers the memo is asked for (1..layers). Day,
    // month and year give the day of the evaluation (code 150 for a day of
    // the year above 366, as the date forms).
    LanduseDayMemo(const landuseclass* table, int layers, std::int64_t day, std::int64_t month, std::int64_t year);

    // The values of the record at table position `position` for the cell
    // (layer, row, column, altitude); null where an evaluation at the cell
    // fails (an effective fixpoint day outside the year), which only the
    // record's own evaluators can report. The values stay until the next
    // call for the same layer and position.
    const LanduseDayValues* Find(DiagLog& log, int position, int layer, int row, int column, double altitude) {
        const landuseclass& record = table_[position];
        if (!record.KeepsCellFixpointDays()) {
            const int start = record.CellStartDay(layer, row, column);
            auto holds = [&](const Entry& entry) {
                return entry.filled && entry.start == start && entry.low <= altitude && altitude <= entry.high;
            };
            // The entry of the cell before first: neighbours mostly share one.
            int& last = lastEntry_[Slot(layer, position)];
            const Entry* entry = &EntryAt(layer, position, 0);
            if (holds(entry[last])) return &entry[last].values;
            for (int k = 0; k < kEntries; ++k)
                if (holds(entry[k])) {
                    last = k;
                    return &entry[k].values;
                }
        }
        return FindNew(log, position, layer, row, column, altitude);
    }

    // The memo for another day, without allocating: every value is
    // evaluated again.
    void SetDay(std::int64_t day, std::int64_t month, std::int64_t year);

    int DayOfYear() const { return dayOfYear_; }

private:
    // The values of one record for the cells of a start day whose altitudes
    // lie within [low, high]. A fixpoint's altitude shift, trunc((h - 400) x
    // AltDep), never decreases or never increases with h (rounding keeps the
    // order), so every altitude between two that give the same effective
    // days gives those days too.
    struct Entry {
        bool filled = false;
        double low = 0, high = 0;
        int start = -1;
        std::vector<int> days;  // the effective fixpoint days 1..n of the values
        LanduseDayValues values;
    };
    // Entries per layer and record: the altitudes of a record's cells fall
    // into a few bands of equal shifts.
    static constexpr int kEntries = 16;
    std::size_t Slot(int layer, int position) const {
        return static_cast<std::size_t>(layer) * static_cast<std::size_t>(records_ + 1) +
               static_cast<std::size_t>(position);
    }
    Entry& EntryAt(int layer, int position, int k) {
        return entries_[Slot(layer, position) * kEntries + static_cast<std::size_t>(k)];
    }
    // Find beyond the entries' bands.
    const LanduseDayValues* FindNew(DiagLog& log, int position, int layer, int row, int column, double altitude);
    void Evaluate(DiagLog& log, const landuseclass& record, int layer, int row, int column, double altitude,
                  LanduseDayValues& values) const;

    const landuseclass* table_;
    int records_;
    int dayOfYear_;
    std::int64_t day_, month_, year_;
    std::vector<Entry> entries_;     // kEntries per layer and table position
    std::vector<int> nextEntry_;     // per layer and table position: the entry to fill next
    std::vector<int> lastEntry_;     // per layer and table position: the entry found last
    std::vector<Entry> cellEntries_;  // per layer: the values of a record with fixpoint days per cell
    std::vector<int> days_;          // the cell's days, compared with an entry's
};
