/*
 * Keeps the day's values of each land-use record per layer and set of effective fixpoint days, so
 * that cells with equal days share one evaluation. Find in the header tries the stored start days
 * and altitude bands first. On a miss FindNew works out the cell's days, then either widens the
 * band of an entry with equal days or refills the next entry through Evaluate. The constructor
 * allocates the storage once, and SetDay moves it to another day by marking the entries unfilled.
 */
#include "landuse_day_memo.h"

#include <algorithm>

#include "landuse_mask.h"

LanduseDayMemo::LanduseDayMemo(const landuseclass* table, int layers, std::int64_t day, std::int64_t month,
                               std::int64_t year)
    : table_(table),
      records_(table[0].GetCode()),
      dayOfYear_(table[0].DayOfYear(day, month, year)),
      day_(day),
      month_(month),
      year_(year) {
    int largest = 0;
    for (int k = 1; k <= records_; ++k) largest = std::max(largest, table[k].GetNumberOfFixpoints());
    // Every day vector gets the length of the largest record, so days_ can be swapped with the
    // vector of any entry.
    const std::size_t size = static_cast<std::size_t>(largest) + 1;
    // Layers and positions index directly from 1, which leaves the slots of index 0 spare: 3
    // layers and 10 records give 4 x 11 = 44 slots with 16 entries each.
    const std::size_t slots = static_cast<std::size_t>(layers + 1) * static_cast<std::size_t>(records_ + 1);
    entries_.resize(slots * kEntries);
    for (Entry& entry : entries_) entry.days.assign(size, 0);
    nextEntry_.assign(slots, 0);
    lastEntry_.assign(slots, 0);
    cellEntries_.resize(static_cast<std::size_t>(layers) + 1);
    days_.assign(size, 0);
}

void LanduseDayMemo::SetDay(std::int64_t day, std::int64_t month, std::int64_t year) {
    dayOfYear_ = table_[0].DayOfYear(day, month, year);
    day_ = day;
    month_ = month;
    year_ = year;
    // Old values and bands may stay, since both searches test filled first. cellEntries_ needs no
    // reset because FindNew evaluates it on each call.
    for (Entry& entry : entries_) entry.filled = false;
    std::fill(nextEntry_.begin(), nextEntry_.end(), 0);
    std::fill(lastEntry_.begin(), lastEntry_.end(), 0);
}

const LanduseDayValues* LanduseDayMemo::FindNew(DiagLog& log, int position, int layer, int row, int column,
                                                double altitude) {
    const landuseclass& record = table_[position];
    if (record.KeepsCellFixpointDays()) {
        // The cell's own fixpoint days: nothing to share.
        LanduseDayValues& values = cellEntries_[static_cast<std::size_t>(layer)].values;
        Evaluate(log, record, layer, row, column, altitude, values);
        return &values;
    }
    const int start = record.CellStartDay(layer, row, column);
    if (record.CellEffectiveDays(layer, row, column, altitude, days_.data()) != landuseclass::CellDays::kInYear)
        return nullptr;
    // Only the record's own fixpoints 1..n are compared; the vectors may be longer, and what lies
    // behind n belongs to other records.
    const auto first = days_.begin() + 1;
    const auto last = first + record.GetNumberOfFixpoints();
    for (int k = 0; k < kEntries; ++k) {
        Entry& entry = EntryAt(layer, position, k);
        if (!entry.filled || !std::equal(first, last, entry.days.begin() + 1)) continue;
        // Equal days: the start day is among them, or no day depends on it.
        lastEntry_[Slot(layer, position)] = k;
        // Taking over this cell's start day lets Find hit the entry for the next cell with that
        // start. A band of 400 to 450 grows to 400 to 480 for a cell at 480.
        entry.start = start;
        if (altitude < entry.low) entry.low = altitude;
        if (altitude > entry.high) entry.high = altitude;
        return &entry.values;
    }
    int& next = nextEntry_[Slot(layer, position)];
    lastEntry_[Slot(layer, position)] = next;
    Entry& entry = EntryAt(layer, position, next);
    // The entries are refilled in a ring: after entry 15 comes entry 0 again, so a seventeenth set
    // of days replaces the oldest one.
    next = (next + 1) % kEntries;
    entry.days.swap(days_);
    entry.start = start;
    // An altitude that is no number is in no band.
    const bool number = altitude == altitude;
    entry.low = number ? altitude : 1.0;
    entry.high = number ? altitude : 0.0;
    Evaluate(log, record, layer, row, column, altitude, entry.values);
    entry.filled = true;
    return &entry.values;
}

void LanduseDayMemo::Evaluate(DiagLog& log, const landuseclass& record, int layer, int r, int c, double h,
                              LanduseDayValues& v) const {
    using namespace landuse_mask;
    // dayOfYear_ and the date members must name the same day, as both forms are used below; the
    // constructor and SetDay set them together.
    const int d = dayOfYear_;
    // One search of the day among the fixpoints serves every row.
    const landuseclass::FixpointPosition at = record.PositionForJulianDay(log, d, layer, r, c, h);
    v.rootDepth = record.ValueAt(at, record.RootDepthRow());
    v.leafArea = record.ValueAt(at, record.LAIRow());
    v.coverage = record.ValueAt(at, record.VCFRow());
    v.roughness = record.ValueAt(at, record.Z0Row());
    v.albedo = record.ValueAt(at, record.AlbedoRow());
    if (record.GetMethod() <= 1) {
        const int mask = record.GetInternalParameterMask();
        v.canopy = mask & kMaskCanopy ? record.GetRsc(log, day_, month_, year_, layer, r, c, h) : 0;
        v.interception =
            mask & kMaskInterception ? record.GetRsInterception(log, day_, month_, year_, layer, r, c, h) : 0;
        v.evaporation = mask & kMaskEvaporation ? record.GetRsEvaporation(log, day_, month_, year_, layer, r, c, h) : 0;
    } else {
        v.canopy = record.ValueAt(at, record.RscRow());
        v.interception = record.ValueAt(at, record.RsInterceptionRow());
        v.evaporation = record.ValueAt(at, record.RsEvaporationRow());
    }
    v.vegetationStart = record.GetVegetationPeriodStart(log, day_, month_, year_, layer, r, c, h);
    v.vegetationStop = record.GetVegetationPeriodStopForJulianDay(log, d, layer, r, c, h);
}
