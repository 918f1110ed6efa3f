// The per-step operations of the infiltration and the soil model behind it.
#include <algorithm>
#include <cmath>

#include "diaglog.h"
#include "infilt.h"
#include "soil_record.h"
#include "thread_count.h"
#include "zonalstatistic.h"

namespace {

// Cells of the step worth one thread: the loop does some ten nanoseconds
// of work per cell, a thread's wake-up costs microseconds.
constexpr double kCellsPerThread = threadcount::kStepCellsPerThread;

}  // namespace

double infiltrationsmodellklasse::CellExcess(double& P, double K, double S, double macropores, bool& ponded) {
    double x = 0;
    double y = K;
    if (!ponded) {
        const double tp = (S / P) / (P / K - 1.0);  // ponding time, fraction of the step
        if (tp > 1) return 0;                       // ponded stays false
        x = P * tp;
        y = K * (1.0 - tp);
    }
    const double F = y / 2.0 + std::sqrt(y * y / 4.0 + (2.0 * S + x) * y + x * x);
    const double I = std::min(P, F);
    const double excess = (P - I) * (1.0 - macropores);
    P = (P - I) * macropores + I;
    ponded = true;
    return excess;
}

void infiltrationsmodellklasse::RunTimeStep(const ModelDate& date) {
    RunInfiltrationStep(date);
    RunSoilStep(date);
}

void infiltrationsmodellklasse::RunInfiltrationStep(const ModelDate& date) {
    currentDate = date;
    // The infiltration takes the conductivity before the soil step does.
    FollowRenewedGrids();
    if (infiltrationSwitch == 1 && flowControlParameter != 0) RunInfiltration(date);
}

void infiltrationsmodellklasse::RunInfiltration(const ModelDate& date) {
    if (messageInterval <= 1 || (static_cast<std::int64_t>(timeOffsetHours) + date.hour) % messageInterval == 0)
        Log() << DateLine(infiltrationModuleName, date) << "[end-entry]";

    const int layers = landuseLayers;
    const OneBased<const Matrix> depths = PastSlotZero(rootDepths);
    const int nodataCode = static_cast<int>(nodata);
    const double fm = macroporeFraction;
    const bool table = excessTable && excessTable->IsOn();
    const std::size_t stride = static_cast<std::size_t>(ncols) + 1;
    excessSums.assign(slotKeys.size(), 0.0);
    // Rows are independent and sum their cells into slots of their own: the
    // results are the same for any number of threads.
    const int threads = ThreadsFor(activeCells, kCellsPerThread);
    ForRowsWithSlotSums(threads, 1, excessSums, [&](int r, int firstSlot, double* rowSums) {
        const int* slotOfCell = &cellSlot[static_cast<std::size_t>(r) * stride];
        for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) {
            const int slot = slotOfCell[c];
            if (slot < 0) continue;
            if (glacierCells && static_cast<int>(glacierCells[r][c]) != nodataCode) {
                excessGrid[r][c] = saturationGrid[r][c] = 0;
                continue;
            }
            const soilclass& soil = soilTable[static_cast<int>(soilTypes[r][c])];
            const double sd = saturationDeficit[r][c];
            double fp = sd > 0 ? (1.0 - unsaturatedStorage[r][c] / sd) * soil.DrainablePorosity : 0.0;
            double rd = depths[1][r][c];
            for (int l = 2; l <= layers; ++l) rd = std::max(rd, depths[l][r][c]);
            if (rd > 0) fp += (1.0 - soilStorage[r][c]) * availableMoisture[r][c] * 0.001 / rd;
            fillablePorosity[r][c] = fp;

            double P = waterInput[r][c];
            const double K = conductivity[r][c];
            double excess = 0;
            bool ponded = saturationGrid[r][c] >= 0.5;
            if (P <= K || K <= 0 || fp <= 0) {
                ponded = false;
            } else {
                excess = CellExcess(P, K, fp * soil.suction, fm, ponded);
                waterInput[r][c] = P;
            }
            excessGrid[r][c] = excess;
            saturationGrid[r][c] = ponded ? 1.0 : 0.0;
            // as the table would add the cell: its area, or 1 without one
            if (table)
                rowSums[slot - firstSlot] +=
                    excess * (relCellArea && relCellArea[r][c] > nodata ? relCellArea[r][c] : 1.0);
        }
    });

    if (table) {
        excessTable->ResetZones();
        // counts and areas never change; the value sums in row order
        const OneBased<const double> counts = PastSlotZero(statisticsCount);
        const OneBased<const double> areas = PastSlotZero(statisticsArea);
        for (int i = 1; i <= subbasinCount; ++i) {
            ZoneRecord& z = statisticsZones[static_cast<std::size_t>(i)];
            z.weightedSum += counts[i];
            z.weightedSum2 += areas[i];
        }
        for (std::size_t s = 0; s < slotKeys.size(); ++s)
            statisticsZones[static_cast<std::size_t>(slotKeys[s].subbasin)].cellCount += excessSums[s];
        excessTable->StoreStep(date);
    }
    HandleGridOutput(excessRecord, 1, false);
    HandleGridOutput(saturationRecord, 1, false);
}
