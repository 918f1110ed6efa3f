// The flow-time zones of the sub-basins: the queue that delays each cell's
// direct flow by its travel time to the outlet, and its report in
// "modell.log".
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bodenmod.h"
#include "diaglog.h"
#include "model_error.h"

void bodenmodellklasse::BuildFlowTimeZones() {
    const int n = subbasinCount;
    queues.assign(static_cast<std::size_t>(n) + 1, std::vector<zoneFZT>());
    if (!flowTimes) {
        CheckSubbasinWeights();
        *log << "INFO: \n------------------------------------------------------------------------\n\n"
                "Warning! There was no flow travel time grid for surface runoff read in\n"
                "All surface runoof will be routed immediately to the outlet of the sub-basin\n"
                "(except the effects of a linear reservoir).\n\n"
                "------------------------------------------------------------------------\n[end-entry]";
        for (int i = 1; i <= n; ++i) {
            std::vector<zoneFZT>& q = BasinQueues()[i];
            q.assign(2, zoneFZT{});
            q[1].rel = 1;
            Basins()[i].maxzeit = 1;
        }
        AppendModelLog("Fliesszeitverteilung wird nicht berechnet (kein FZT-Grid eingelesen)\n");
        return;
    }

    *log << "looking for longest flow travel time[end-entry]";
    std::vector<int> longest(static_cast<std::size_t>(n) + 1, 0);
    repairedFlowTimes = 0;
    for (int r = 1; r <= nrows; ++r)
        for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) {
            const int i = SubbasinOf(r, c);
            if (!i) continue;
            const double v = flowTimes[r][c];
            double steps = 1;
            if (!(v >= 0)) {
                // nodata or a negative time: no step count can be made of it
                ++repairedFlowTimes;
            } else {
                // A time of 0 reaches the outlet at once, like one of a
                // fraction of a step; a zone 0 would never be emptied.
                steps = std::max(1.0, std::ceil((v / 60.0) / timeStep));
            }
            flowTimes[r][c] = steps;
            longest[static_cast<std::size_t>(i)] =
                std::max(longest[static_cast<std::size_t>(i)], static_cast<int>(steps));
        }
    if (repairedFlowTimes > 0)
        *log << "WARNING: " << repairedFlowTimes << " cells of the flow travel time grid " << flowTimesFile
             << " hold nodata or a negative time; their direct flow reaches the outlet of the sub-basin in one "
                "time step[end-entry]";

    for (int i = 1; i <= n; ++i) {
        BasinQueues()[i].assign(static_cast<std::size_t>(longest[static_cast<std::size_t>(i)]) + 1, zoneFZT{});
        Basins()[i].maxzeit = longest[static_cast<std::size_t>(i)];
    }
    // Cells of each sub-basin and of its first zone, which must carry
    // weight (below).
    std::vector<long> cells(static_cast<std::size_t>(n) + 1, 0);
    std::vector<long> firstZoneCells(static_cast<std::size_t>(n) + 1, 0);
    for (int r = 1; r <= nrows; ++r)
        for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) {
            const int i = SubbasinOf(r, c);
            if (!i) continue;
            zoneFZT& z = BasinQueues()[i][static_cast<std::size_t>(flowTimes[r][c])];
            const double w = Weight(r, c);
            z.n += w;
            z.RelCellSum += w;
            ++cells[static_cast<std::size_t>(i)];
            if (flowTimes[r][c] == 1) ++firstZoneCells[static_cast<std::size_t>(i)];
        }

    std::string text = "Fliesszeitverteilung:\n";
    char buffer[64];
    for (int i = 1; i <= n; ++i) {
        std::vector<zoneFZT>& q = BasinQueues()[i];
        const int zones = longest[static_cast<std::size_t>(i)];
        const int code = static_cast<int>(soilZones[static_cast<std::size_t>(i)].value);
        double total = 0;
        for (int k = 1; k <= zones; ++k) total += q[static_cast<std::size_t>(k)].n;
        if (zones < 1 || total == 0) {
            AppendModelLog(text);
            if (cells[static_cast<std::size_t>(i)] > 0) SubbasinNoArea(code);
            *log << "FATAL: all cells in flow time grid " << flowTimesFile << ", sub basin " << code
                 << " are NODATA![end-entry]";
            throw ModelError(6);
        }
        std::snprintf(buffer, sizeof buffer, "TG\t%4d\t(%3d\tZonen):", code, zones);
        text += buffer;
        for (int k = 1; k <= zones; ++k) {
            zoneFZT& z = q[static_cast<std::size_t>(k)];
            z.rel = z.n / total;
            z.zonenwert = k;
            std::snprintf(buffer, sizeof buffer, "\t%5.3f", z.rel);
            text += buffer;
        }
        text += '\n';
        if (firstZoneCells[static_cast<std::size_t>(i)] > 0 && !(q[1].n > 0)) {
            AppendModelLog(text);
            FirstZoneNoArea(code);
        }
        if (!(q[1].rel > 0)) {
            AppendModelLog(text);
            *log << "FATAL: Error in flow-travel-time grid: the first time zone of subbasin " << i
                 << " has no cells![end-entry]";
            throw ModelError(61);
        }
    }
    AppendModelLog(text);

    // Record k counts every cell whose flow needs k steps or more: at every
    // step the weight of record 1 is that of the whole sub-basin.
    for (int i = 1; i <= n; ++i) {
        std::vector<zoneFZT>& q = BasinQueues()[i];
        for (int k = static_cast<int>(q.size()) - 2; k >= 1; --k) {
            q[static_cast<std::size_t>(k)].n += q[static_cast<std::size_t>(k) + 1].n;
            q[static_cast<std::size_t>(k)].RelCellSum += q[static_cast<std::size_t>(k) + 1].RelCellSum;
        }
    }
}
