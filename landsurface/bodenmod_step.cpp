// The soil water balance step: the queue shift, the cells (in parallel over
// rows), the sub-basins and the outputs.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bodenmod.h"
#include "diaglog.h"
#include "model_error.h"
#include "soil_kernels.h"
#include "soil_record.h"
#include "step_values.h"
#include "thread_count.h"

namespace {

// Cells of the step worth one thread (some hundred microseconds of work).
constexpr double kCellsPerThread = threadcount::kStepCellsPerThread;

}  // namespace

// The order matters: the queues move before RunSubbasins reads their first record, the cells work
// with the mean deficit of the previous step, and the values are checked before a table or grid
// output takes them.
void bodenmodellklasse::RunTimeStep(const ModelDate& date) {
    if (flowControlParameter == 0) return;
    FollowRenewedGrids();
    teilmodellklasse::RunTimeStep(date);
    ShiftQueues();
    RunCells();
    // Failures are only noted inside the parallel loop and reported here, by one thread and in row
    // order. The lowest failing row is therefore the one reported, whatever the number of threads.
    for (int r = 1; r <= nrows; ++r)
        if (rowFailed[static_cast<std::size_t>(r)]) CapillaryFailure(r, rowFailure[static_cast<std::size_t>(r)]);
    // RunCells fills slotSums while RunSubbasins reads cellSums, so this step has to stand between
    // them.
    CollectRowSums();
    RunSubbasins();
    CheckSubbasinValues(date);
    StoreStatistics(date);
    HandOutGrids();
}

// Moves each queue one step towards record 1, the one RunSubbasins drains: sx values 5, 3, 2
// become 3, 2, 0. The fields zonenwert and rel stay where they are.
void bodenmodellklasse::ShiftQueues() {
    for (std::vector<zoneFZT>& q : BasinQueues()) {
        // Needs a queue that is not empty, as size() - 1 would wrap around at 0.
        const std::size_t last = q.size() - 1;
        // Going upwards, each record is read before it is overwritten.
        for (std::size_t k = 1; k < last; ++k) {
            q[k].n = q[k + 1].n;
            q[k].sx = q[k + 1].sx;
            q[k].RelCellSum = q[k + 1].RelCellSum;
        }
        q[last].n = q[last].sx = q[last].RelCellSum = 0;
    }
}

// Computes each cell on a local copy, writes the results back to the grids and adds them to sums
// per slot. A row writes just its own grid rows, its failure entry and the rowSums it is given,
// which is what lets rows run side by side.
void bodenmodellklasse::RunCells() {
    // Columns count from 1, hence ncols + 1 entries per row. With 10 columns the cell in row 2,
    // column 3 is entry 25.
    const std::size_t stride = static_cast<std::size_t>(ncols) + 1;
    const int layers = landuseLayers;
    const bool method2 = method == 2;
    const int nodataCode = static_cast<int>(nodata);

    // A thread pays off only for enough cells: waking one for a few
    // microseconds of work costs more than it gives, above all on a busy
    // machine. Rows are independent, so the results are the same for any
    // number of threads.
    const int threads = ThreadsFor(activeCells, kCellsPerThread);
    const OneBased<const SubbasinParameters> basinParameters = BasinParameters();
    const OneBased<const SubbasinState> basins = Basins();
    const OneBased<const Matrix> depths = PastSlotZero(rootDepths);
    ForRowsWithSlotSums(threads, kSlotSums, slotSums, [&](int r, int firstSlot, double* rowSums) {
        // Clears the mark of the previous step; RunTimeStep reads it for every row.
        rowFailed[static_cast<std::size_t>(r)] = 0;
        const int* slotOfCell = &cellSlot[static_cast<std::size_t>(r) * stride];
        for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) {
            const int slot = slotOfCell[c];
            if (slot < 0) continue;
            // rowSums begins at firstSlot, not at slot 0: slot 7 with firstSlot 5 starts at 2 *
            // kSlotSums.
            double* a = rowSums + static_cast<std::size_t>(slot - firstSlot) * kSlotSums;
            const int i = slotKeys[static_cast<std::size_t>(slot)].subbasin;
            const SubbasinParameters& p = basinParameters[i];
            const double w = relCellArea ? relCellArea[r][c] : 1.0;
            // Weights the storage sums for the statistics tables; an entry of -9999 or less counts
            // as 1.
            const double area = relCellArea && relCellArea[r][c] > -9999 ? relCellArea[r][c] : 1.0;

            if ((glacierCells && static_cast<int>(glacierCells[r][c]) != nodataCode) ||
                (lakeCodes && static_cast<int>(lakeCodes[r][c]) != nodataCode)) {
                // Glacier and lake cells skip the soil calculation. They get fixed values and add
                // only to the soil storage sum, so they give no flow and no deficit to their
                // sub-basin.
                directFlow[r][c] = peakFlow[r][c] = interflowGrid[r][c] = 0;
                unsaturatedStorage[r][c] = saturationDeficit[r][c] = interflowStorage[r][c] = 0;
                soilStorage[r][c] = soilStorageOld[r][c] = inactiveSoilMoisture[r][c] = 1;
                saturatedSoilPartition[r][c] = 1;
                inactiveFieldCapacity[r][c] = 1;
                if (slopeStability) stabilityIndex[r][c] = 0;
                if (infiltrationExcess) infiltrationExcess[r][c] = 0;
                a[aSB] += area;
                continue;
            }

            const double nfk = availableMoisture[r][c];
            double rd = depths[1][r][c];
            // Finds the deepest root depth over the land use layers. Layer 1 is taken as it is,
            // further layers only if above nodata: 300, nodata and 800 give 800.
            for (int l = 2; l <= layers; ++l) {
                const double v = depths[l][r][c];
                if (v > nodata) rd = std::max(rd, v);
            }
            const double phi = soilTable[static_cast<int>(soilTypes[r][c])].DrainablePorosity;
            const double reach = soilkernel::CapillaryReachMm(phi, rd, p.Rrueck);
            soilkernel::CellStore s;
            // SDmean still holds the value from the end of the previous step, or from the state
            // file at a warm start.
            s.sd = soilkernel::LocalDeficitMm(basins[i].SDmean, topographic[r][c]);
            s.sb = soilStorage[r][c];
            s.sif = interflowStorage[r][c];
            s.suz = unsaturatedStorage[r][c];
            s.ssp = saturatedSoilPartition[r][c];
            s.sbia = inactiveSoilMoisture[r][c];
            s.nfkia = inactiveFieldCapacity[r][c];

            soilkernel::ReturnFlow(s, p.SHmax, p.Rrueck, nfk);
            const soilkernel::CapillaryOutcome exchange =
                soilkernel::CapillaryExchange(s, reach, nfk, soilStorageOld[r][c]);
            // Ends this row only; the other rows go on. The values are kept in the order in which
            // CapillaryFailure reads them, with the column first.
            if (exchange.failed) {
                rowFailed[static_cast<std::size_t>(r)] = 1;
                rowFailure[static_cast<std::size_t>(r)] = {
                    static_cast<double>(c), exchange.partition, exchange.exchange0, s.ssp, nfk, s.sb, s.sd};
                break;
            }
            // Summed after the capillary exchange and apart from the percolation, because
            // RunSubbasins passes the two separately to NextMeanDeficitMm.
            a[aDeficit] += w * s.sd;

            double input = waterInput[r][c];
            const double snowRunoff = soilkernel::SnowmeltRunoffMm(solidSnow ? solidSnow[r][c] : 0.0, input, p.QDsnow);
            if (snowRunoff != 0) waterInput[r][c] = input;  // the input changes only by a runoff
            soilkernel::Infiltrate(s, input, p.Pgrenz, nfk);
            // Kept for the capillary exchange of the next step, which compares against the storage
            // after the last infiltration.
            soilStorageOld[r][c] = s.sb;

            soilkernel::UnsaturatedZoneDrainage(s, p.SHmax);
            double direct = soilkernel::SaturationExcessMm(s, p.SHmax);
            const double qi = soilkernel::InterflowMm(s, p.eQI);
            interflowGrid[r][c] = qi;
            a[aInterflow] += w * qi;

            // Direct flow adds up saturation excess, snowmelt runoff and, where that grid exists,
            // infiltration excess: 2, 1 and 0.5 mm give 3.5 mm.
            direct += snowRunoff;
            if (infiltrationExcess) direct += infiltrationExcess[r][c];
            a[aTransit] += w * direct;
            directFlow[r][c] = direct;
            // A running maximum over the steps; the state file carries it on to a warm start.
            peakFlow[r][c] = std::max(peakFlow[r][c], direct);

            const double q = soilkernel::PercolationMm(s, p.Kkorr * conductivity[r][c], p.m);
            a[aPercolation] += w * q;
            if (method2) a[aRecharge] += w * soilkernel::RechargeMm(s.sd, p.alpha, p.m);

            if (slopeStability) {
                const soilkernel::SlopeCell cell{rootCohesion[r][c],  soilCohesion[r][c], wetDensity[r][c],
                                                 frictionAngle[r][c], soilDepth[r][c],    slopeAngle[r][c]};
                stabilityIndex[r][c] = soilkernel::StabilityIndex(cell, s.sd, phi);
            }

            // Written back only now, so the kernel calls above work on one consistent copy. A cell
            // that failed keeps its old storages.
            saturationDeficit[r][c] = s.sd;
            unsaturatedStorage[r][c] = s.suz;
            interflowStorage[r][c] = s.sif;
            soilStorage[r][c] = s.sb;
            saturatedSoilPartition[r][c] = s.ssp;
            inactiveSoilMoisture[r][c] = s.sbia;
            inactiveFieldCapacity[r][c] = s.nfkia;
            a[aSUZ] += s.suz * area;
            a[aSIF] += s.sif * area;
            a[aSB] += s.sb * area;
        }
    });
}

// Turns the cell sums into flows per sub-basin and then advances the mean deficit for the next
// step.
void bodenmodellklasse::RunSubbasins() {
    const OneBased<SubbasinState> basins = Basins();
    const OneBased<const SubbasinParameters> basinParameters = BasinParameters();
    const OneBased<const std::vector<zoneFZT>> basinQueues = BasinQueues();
    for (int i = 1; i <= subbasinCount; ++i) {
        SubbasinState& b = basins[i];
        const SubbasinParameters& p = basinParameters[i];
        const zoneFZT& outlet = basinQueues[i][1];
        // cellSums holds kSlotSums values in a row for each sub-basin, starting at i * kSlotSums.
        const double* sums = &cellSums[static_cast<std::size_t>(i) * kSlotSums];
        // A weight of 0 or less is replaced by 1, which keeps the divisions below defined.
        const double weight = b.weight > 0 ? b.weight : 1.0;

        // Mean over the arriving cells: sx 12 with RelCellSum 4 gives 3 mm. An empty record gives
        // 0 instead of a division by zero.
        b.arriving = outlet.RelCellSum > 0 ? outlet.sx / outlet.RelCellSum : 0.0;
        // QD goes in as the value of the last step and comes out as the new one, which is why the
        // state file has to keep it.
        b.QD = soilkernel::LinearStorageMm(b.arriving, b.QD, timeStep, p.kQD);
        b.QI = sums[aInterflow] / weight;
        b.percolation = sums[aPercolation] / weight;
        // Glacier sub-basins keep QD, QI and percolation but have no base flow, and their entry in
        // subbasinRunoff is not written here.
        if (b.glacier) {
            b.QB = b.QBB = b.recharge = b.SDmean = 0;
            continue;
        }
        // Uses the old SDmean, so it must stay ahead of the update further down.
        b.QB = soilkernel::BaseFlowMm(b.Q0, b.SDmean, p.m);
        if (method == 2) {
            b.recharge = sums[aRecharge] / weight;
            b.QBB = soilkernel::LinearStorageMm(b.recharge, b.QBB, timeStep, p.kQBB);
        } else {
            b.QBB = 0;
            b.recharge = 0;
        }
        b.SDmean = soilkernel::NextMeanDeficitMm(sums[aDeficit] / weight, b.QB, b.percolation, b.recharge);
        subbasinRunoff[0][i] = b.QD + b.QI + b.QB + b.QBB;
    }
}

void bodenmodellklasse::CheckSubbasinValues(const ModelDate& date) const {
    // What the routing takes and the tables write, once per sub-basin.
    const OneBased<const SubbasinState> basins = Basins();
    for (int i = 1; i <= subbasinCount; ++i) {
        const SubbasinState& b = basins[i];
        // A glacier sub-basin is checked with 0 for the total, since RunSubbasins does not set
        // that value.
        const double values[6] = {b.QD, b.QI, b.QB, b.QBB, b.glacier ? 0.0 : subbasinRunoff[0][i], b.SDmean};
        for (int k = 0; k < 6; ++k) {
            if (stepvalues::Usable(values[k])) continue;
            static const char* const names[6] = {"QD", "QI", "QB", "QBB", "QG", "SD"};
            // Maps the six values to their table numbers for the message; the deficit belongs to
            // table 8, not 5.
            static const int tableOfValue[6] = {0, 1, 2, 3, 4, 8};
            stepvalues::Unusable(
                *log, std::string(names[k]) + " (table " + statNames[static_cast<std::size_t>(tableOfValue[k])] + ")",
                "sub-basin " + std::to_string(static_cast<long>(b.code)), values[k], date,
                "the sub-model " + objectName);
        }
    }
}

// Reports a failed cell in the log and in modell.log and always throws: 55 once the text is
// written, 5 if modell.log cannot be opened or written.
void bodenmodellklasse::CapillaryFailure(int r, const std::array<double, 7>& dump) {
    const int c = static_cast<int>(dump[0]);
    *log << "FATAL: Fehler bei Kapillarflow in Zelle " << r << "," << c << "dump: SSPneu = " << dump[1]
         << ", kapillarflow = " << dump[2] << " \n"
         << "      SSP[" << r << "][" << c << "] = " << dump[3] << ", nFK[" << r << "][" << c << "] = " << dump[4]
         << "\n"
         << "      SB[" << r << "][" << c << "]  = " << dump[5] << ", SD[" << r << "][" << c << "] = " << dump[6]
         << "\n[end-entry]";
    char text[1024];
    std::snprintf(text, sizeof text,
                  "\nFehler bei Kapillarflow in Zelle %d, %d\n"
                  "dump: SSPneu = %lf, kapillarflow = %lf \n      SSP[%d][%d] = %lf, nFK[%d][%d] = %lf\n"
                  "      SB[%d][%d]  = %lf, SD[%d][%d] = %lf\n\n",
                  r, c, dump[1], dump[2], r, c, dump[3], r, c, dump[4], r, c, dump[5], r, c, dump[6]);
    // Appends, so earlier entries stay.
    std::FILE* file = std::fopen("modell.log", "a");
    if (!file) {
        *log << "FATAL: error opening log file modell.log[end-entry]";
        throw ModelError(5);
    }
    const bool written = std::fputs(text, file) >= 0;
    // fclose comes first in the condition, so the file is closed even after a failed fputs.
    // Buffered text may also fail only at closing.
    if (std::fclose(file) != 0 || !written) {
        *log << "FATAL: error writing the log file modell.log[end-entry]";
        throw ModelError(5);
    }
    throw ModelError(55);
}
