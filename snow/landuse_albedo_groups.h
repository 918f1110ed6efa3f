// The land-use albedo that a snow-free cell takes, evaluated once for many
// cells. The albedo of a land use depends on the cell only through the
// cell's effective fixpoint days (landuseclass::CellEffectiveDays). Where
// those follow the altitude alone they stay for the whole run, so the cells
// of one land use and one set of days form a group, found at the first step
// and evaluated once per step. The other cells (a phenology start day of
// their own) are evaluated cell by cell; each thread keeps the last value of
// every land use with its days for the next cell that has the same days.
//
// The elevation model does not change during a run; the land use of a cell
// may: a cell whose land use is not that of its group is evaluated on its
// own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "landuse_record.h"
#include "model_types.h"

class DiagLog;

// The effective fixpoint days of cell (r, c) of layer 1 into days[1..n]; true
// when the record shifts them for the cell and they all lie in the year.
inline bool CellDaysInYear(const landuseclass& record, int r, int c, double altitude, std::vector<int>& days) {
    // Days 1..n are all written where they count; entry 0 stays 0.
    days.resize(static_cast<std::size_t>(record.GetNumberOfFixpoints()) + 1, 0);
    return record.CellEffectiveDays(1, r, c, altitude, days.data()) == landuseclass::CellDays::kInYear;
}

class LanduseAlbedoGroups {
public:
    // Groups the active cells of the land-use grid (record positions 1 to
    // `count`), once; isActive(r, c) tells the cells of the model.
    template <class Active>
    void Build(const landuseclass* records, int count, Matrix landuse, Matrix elevation, int rows, int columns,
               const RowExtent* extents, Active isActive);
    bool Built() const { return built; }
    // Active cells of a land use that belong to no group.
    long Ungrouped() const { return ungrouped; }

    // The albedo of every group on a date, for the step; `threads` threads
    // may then ask for cells. A group that cannot be evaluated leaves its
    // cells to be evaluated on their own, where the failure shows.
    void Evaluate(DiagLog& log, std::int64_t day, std::int64_t month, std::int64_t year, int threads);

    // The albedo of the group of cell (r, c) when the cell has one for the
    // record at `position` this step.
    bool GroupValue(int r, int c, int position, double& value) const {
        const int g = cellGroup[static_cast<std::size_t>(r) * stride + static_cast<std::size_t>(c)];
        if (g < 0) return false;
        const Group& group = groups[static_cast<std::size_t>(g)];
        if (group.position != position || !valuesKnown) return false;
        value = group.value;
        return true;
    }

    // The albedo of cell (r, c) at altitude h evaluated on its own (record
    // at `position`), from the value of the thread's last cell of the same
    // land use and days when there was one this step. Called by `thread`
    // (below the count given to Evaluate).
    double CellValue(DiagLog& log, int position, int r, int c, double h, int thread);

private:
    struct Group {
        int position = 0;
        int row = 0, column = 0;  // a cell of the group, where it is evaluated
        double altitude = 0;
        std::vector<int> days;
        double value = 0;
    };
    // A land use's last value on a thread.
    struct Recent {
        std::int64_t step = -1;
        std::vector<int> days;
        double value = 0;
    };
    struct ThreadRecent {
        std::vector<Recent> byPosition;  // 1..count
        std::vector<int> days;           // the cell's days
    };

    bool built = false;
    long ungrouped = 0;
    const landuseclass* records = nullptr;
    int count = 0;
    std::size_t stride = 0;
    std::vector<int> cellGroup;  // per cell (rows + 1) x (columns + 1), -1: none
    std::vector<Group> groups;
    bool valuesKnown = false;
    std::int64_t step = 0;
    std::int64_t day = 0, month = 0, year = 0;
    std::vector<ThreadRecent> recent;
};

template <class Active>
void LanduseAlbedoGroups::Build(const landuseclass* table, int positions, Matrix landuse, Matrix elevation, int rows,
                                int columns, const RowExtent* extents, Active isActive) {
    records = table;
    count = positions;
    stride = static_cast<std::size_t>(columns) + 1;
    cellGroup.assign((static_cast<std::size_t>(rows) + 1) * stride, -1);
    groups.clear();
    ungrouped = 0;
    std::map<std::pair<int, std::vector<int>>, int> known;
    std::vector<int> days;
    for (int r = 1; r <= rows; ++r) {
        int last = -1;  // neighbours mostly share their group
        for (int c = extents[r].first; c <= extents[r].last; ++c) {
            if (!isActive(r, c)) continue;
            const double position = landuse[r][c];
            if (!(position >= 1 && position <= count)) continue;
            const int whole = static_cast<int>(position);
            const landuseclass& record = records[whole];
            const double h = elevation[r][c];
            // A day outside the year fails the evaluation, at the cell.
            if (!record.EffectiveDaysFixed() || !CellDaysInYear(record, r, c, h, days)) {
                ++ungrouped;
                continue;
            }
            const Group* previous = last >= 0 ? &groups[static_cast<std::size_t>(last)] : nullptr;
            if (!previous || previous->position != whole || previous->days != days) {
                const auto found = known.emplace(std::make_pair(whole, days), static_cast<int>(groups.size()));
                if (found.second) groups.push_back(Group{whole, r, c, h, days, 0});
                last = found.first->second;
            }
            cellGroup[static_cast<std::size_t>(r) * stride + static_cast<std::size_t>(c)] = last;
        }
    }
    built = true;
}
