// The land-use albedo of groups of cells and of single cells for a step.
#include "landuse_albedo_groups.h"

#include "model_error.h"

void LanduseAlbedoGroups::Evaluate(DiagLog& log, std::int64_t d, std::int64_t m, std::int64_t y, int threads) {
    ++step;
    day = d;
    month = m;
    year = y;
    if (recent.size() < static_cast<std::size_t>(threads)) {
        recent.resize(static_cast<std::size_t>(threads));
        for (ThreadRecent& t : recent) t.byPosition.resize(static_cast<std::size_t>(count) + 1);
    }
    // The days of a group lie in the year, so only the date can fail here
    // (without an entry in the log); then every cell fails on its own, as
    // it would without the groups.
    valuesKnown = true;
    try {
        for (Group& g : groups)
            g.value = records[g.position].GetAlbedo(log, day, month, year, 1, g.row, g.column, g.altitude);
    } catch (const ModelError&) {
        valuesKnown = false;
    }
}

double LanduseAlbedoGroups::CellValue(DiagLog& log, int position, int r, int c, double h, int thread) {
    const landuseclass& record = records[position];
    if (thread < 0 || static_cast<std::size_t>(thread) >= recent.size())
        return record.GetAlbedo(log, day, month, year, 1, r, c, h);
    ThreadRecent& mine = recent[static_cast<std::size_t>(thread)];
    if (!CellDaysInYear(record, r, c, h, mine.days)) return record.GetAlbedo(log, day, month, year, 1, r, c, h);
    // A value was kept only after its evaluation succeeded, so a cell whose
    // days fail never takes one.
    Recent& last = mine.byPosition[static_cast<std::size_t>(position)];
    if (last.step == step && last.days == mine.days) return last.value;
    const double value = record.GetAlbedo(log, day, month, year, 1, r, c, h);
    last.step = step;
    last.days = mine.days;
    last.value = value;
    return value;
}
