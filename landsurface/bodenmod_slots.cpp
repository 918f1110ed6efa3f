// The per-row slots of the parallel cell loop: every row sums its cells per
// sub-basin and flow-time zone into slots of its own, which are added to the
// sub-basins in row order afterwards.
#include <algorithm>
#include <unordered_map>

#include "bodenmod.h"

// Gives each pair of sub-basin and flow-time zone in a row a slot of its own, so rows can be
// summed in parallel without sharing a target. Row r owns the slots from rowSlotStart[r] up to,
// but not including, rowSlotStart[r + 1]. It needs the queues already sized, as their lengths size
// the counts.
void bodenmodellklasse::BuildRowSlots() {
    const int n = subbasinCount;
    const std::size_t stride = static_cast<std::size_t>(ncols) + 1;
    rowSlotStart.assign(static_cast<std::size_t>(nrows) + 2, 0);
    // Cell (r, c) is at r * stride + c: with 100 columns, cell (2, 5) is at 207. Cells without a
    // sub-basin keep -1.
    cellSlot.assign((static_cast<std::size_t>(nrows) + 1) * stride, -1);
    slotKeys.clear();
    queueCount.assign(static_cast<std::size_t>(n) + 1, std::vector<double>());
    queueWeight.assign(static_cast<std::size_t>(n) + 1, std::vector<double>());
    const OneBased<const std::vector<zoneFZT>> basinQueues = BasinQueues();
    const OneBased<std::vector<double>> counts = PastSlotZero(queueCount);
    const OneBased<std::vector<double>> weights = PastSlotZero(queueWeight);
    for (int i = 1; i <= n; ++i) {
        counts[i].assign(basinQueues[i].size(), 0.0);
        weights[i].assign(basinQueues[i].size(), 0.0);
    }
    statisticsArea.assign(static_cast<std::size_t>(n) + 1, 0.0);
    statisticsCount.assign(static_cast<std::size_t>(n) + 1, 0.0);

    activeCells = 0;
    std::unordered_map<long long, int> inRow;
    for (int r = 1; r <= nrows; ++r) {
        rowSlotStart[static_cast<std::size_t>(r)] = static_cast<int>(slotKeys.size());
        // Cleared per row: the same pair in two rows must get two slots.
        inRow.clear();
        for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) {
            const int i = SubbasinOf(r, c);
            if (!i) continue;
            const int k = flowTimes ? static_cast<int>(flowTimes[r][c]) : 1;
            // The factor is 2 to the 31st, so no two pairs with a non-negative int zone share a
            // key: sub-basin 3, zone 2 gives 6442450946.
            const long long key = static_cast<long long>(i) * 2147483648LL + k;
            auto found = inRow.find(key);
            if (found == inRow.end()) {
                found = inRow.emplace(key, static_cast<int>(slotKeys.size())).first;
                slotKeys.push_back(SlotKey{i, k});
            }
            cellSlot[static_cast<std::size_t>(r) * stride + static_cast<std::size_t>(c)] = found->second;
            // The zone is used directly as an index, so it has to be below the length of the
            // sub-basin's queue.
            counts[i][static_cast<std::size_t>(k)] += 1;
            weights[i][static_cast<std::size_t>(k)] += Weight(r, c);
            statisticsCount[static_cast<std::size_t>(i)] += 1;
            activeCells += 1;
            const double area = relCellArea && relCellArea[r][c] > -9999 ? relCellArea[r][c] : 1.0;
            statisticsArea[static_cast<std::size_t>(i)] += area;
        }
    }
    // Closes the range of the last row.
    rowSlotStart[static_cast<std::size_t>(nrows) + 1] = static_cast<int>(slotKeys.size());
    slotSums.assign(slotKeys.size() * kSlotSums, 0.0);
    cellSums.assign((static_cast<std::size_t>(n) + 1) * kSlotSums, 0.0);
    rowFailed.assign(static_cast<std::size_t>(nrows) + 1, 0);
    rowFailure.assign(static_cast<std::size_t>(nrows) + 1, std::array<double, 7>{});
}

// Runs after the rows are done. Adding in slot order, which is row order, makes the rounding of
// the sums independent of how threads shared the rows. The sub-basin sums start from zero on each
// call, whereas the queues are added to.
void bodenmodellklasse::CollectRowSums() {
    std::fill(cellSums.begin(), cellSums.end(), 0.0);
    const std::size_t slots = slotKeys.size();
    for (std::size_t s = 0; s < slots; ++s) {
        const SlotKey& key = slotKeys[s];
        const double* sums = &slotSums[s * kSlotSums];
        double* target = &cellSums[static_cast<std::size_t>(key.subbasin) * kSlotSums];
        for (int a = 0; a < kSlotSums; ++a) target[a] += sums[a];
        queues[static_cast<std::size_t>(key.subbasin)][static_cast<std::size_t>(key.zone)].sx += sums[aTransit];
    }
    const OneBased<std::vector<zoneFZT>> basinQueues = BasinQueues();
    const OneBased<const std::vector<double>> counts = PastSlotZero(queueCount);
    const OneBased<const std::vector<double>> weights = PastSlotZero(queueWeight);
    for (int i = 1; i <= subbasinCount; ++i) {
        std::vector<zoneFZT>& q = basinQueues[i];
        for (std::size_t k = 1; k < q.size(); ++k) {
            // Cell numbers and weights were counted once in BuildRowSlots, so they are added here
            // without visiting the cells again.
            q[k].n += counts[i][k];
            q[k].RelCellSum += weights[i][k];
        }
    }
}
