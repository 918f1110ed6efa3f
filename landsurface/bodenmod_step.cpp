// The soil water balance step: the queue shift, the cells (in parallel over
// rows), the sub-basins and the outputs.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bodenmod.h"
#include "diaglog.h"
#include "soil_record.h"
#include "step_values.h"
#include "thread_count.h"

namespace {

// The slope-stability formula's own value of pi (the base class has a
// shorter one for the sun geometry).
constexpr double kStabilityPi = 3.14159265359;
// Cells of the step worth one thread (some hundred microseconds of work).
constexpr double kCellsPerThread = 4096;

}  // namespace

void bodenmodellklasse::RunTimeStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
    if (flowControlParameter == 0) return;
    teilmodellklasse::RunTimeStep(hour, day, month, year);
    ShiftQueues();
    RunCells();
    for (int r = 1; r <= nrows; ++r)
        if (rowFailed[static_cast<std::size_t>(r)]) CapillaryFailure(r, rowFailure[static_cast<std::size_t>(r)]);
    CollectRowSums();
    RunSubbasins();
    CheckSubbasinValues(ModelDate{year, month, day, hour});
    StoreStatistics(hour, day, month, year);
    HandOutGrids();
}

void bodenmodellklasse::ShiftQueues() {
    for (int i = 1; i <= subbasinCount; ++i) {
        std::vector<zoneFZT>& q = queues[static_cast<std::size_t>(i)];
        const std::size_t last = q.size() - 1;
        for (std::size_t k = 1; k < last; ++k) {
            q[k].n = q[k + 1].n;
            q[k].sx = q[k + 1].sx;
            q[k].RelCellSum = q[k + 1].RelCellSum;
        }
        q[last].n = q[last].sx = q[last].RelCellSum = 0;
    }
}

void bodenmodellklasse::RunCells() {
    const std::size_t stride = static_cast<std::size_t>(ncols) + 1;
    const int layers = landuseLayers;
    const bool method2 = method == 2;
    const int nodataCode = static_cast<int>(nodata);

    // A thread pays off only for enough cells: waking one for a few
    // microseconds of work costs more than it gives, above all on a busy
    // machine. Rows are independent, so the results are the same for any
    // number of threads.
    const int threads = ThreadsFor(activeCells, kCellsPerThread);
    ForRowsWithSlotSums(threads, kSlotSums, slotSums, [&](int r, int firstSlot, double* rowSums) {
        rowFailed[static_cast<std::size_t>(r)] = 0;
        const int* slotOfCell = &cellSlot[static_cast<std::size_t>(r) * stride];
        for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) {
            const int slot = slotOfCell[c];
            if (slot < 0) continue;
            double* a = rowSums + static_cast<std::size_t>(slot - firstSlot) * kSlotSums;
            const int i = slotKeys[static_cast<std::size_t>(slot)].subbasin;
            const SubbasinParameters& p = parameters[static_cast<std::size_t>(i)];
            const double w = relCellArea ? relCellArea[r][c] : 1.0;
            const double area = relCellArea && relCellArea[r][c] > -9999 ? relCellArea[r][c] : 1.0;

            if ((glacierCells && static_cast<int>(glacierCells[r][c]) != nodataCode) ||
                (lakeCodes && static_cast<int>(lakeCodes[r][c]) != nodataCode)) {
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
            double sd = subbasins[static_cast<std::size_t>(i)].SDmean - topographic[r][c];
            double rd = rootDepths[1][r][c];
            for (int l = 2; l <= layers; ++l) {
                const double v = rootDepths[static_cast<std::size_t>(l)][r][c];
                if (v > nodata) rd = std::max(rd, v);
            }
            const double phi = soilTable[static_cast<int>(soilTypes[r][c])].DrainablePorosity;
            const double reach = 1000.0 * phi * rd * p.Rrueck;
            double sb = soilStorage[r][c];
            double sif = interflowStorage[r][c];
            double suz = unsaturatedStorage[r][c];
            double ssp = saturatedSoilPartition[r][c];
            double sbia = inactiveSoilMoisture[r][c];
            double nfkia = inactiveFieldCapacity[r][c];

            // return from the interflow storage into the soil
            if (p.SHmax > 0.001 && sif > 0) {
                const double ratio = sif / p.SHmax;
                const double freeSpace = (1.0 - sb) * nfk;
                const double back = sif <= freeSpace ? p.Rrueck * sif * ratio : p.Rrueck * freeSpace * ratio;
                sif -= back;
                sb += back / nfk;
            }

            // capillary exchange with the saturated zone
            if (reach > sd) {
                double exchange = 0;
                if (sd <= 0.1) {
                    exchange = (1.0 - sb) * nfk;
                    ssp = 1;
                } else {
                    const double f = 1.0 - sd / reach;
                    const double loss = soilStorageOld[r][c] - sb;
                    if (ssp >= f) {
                        exchange = nfk * f * loss;
                    } else {
                        const double x0 = ssp * nfk * loss;
                        if (1.0 - ssp == 0) {
                            rowFailed[static_cast<std::size_t>(r)] = 1;
                            rowFailure[static_cast<std::size_t>(r)] = {static_cast<double>(c), f, x0, ssp, nfk, sb, sd};
                            break;
                        }
                        exchange = x0 + (f - ssp) * ((1.0 - sb) * nfk - x0) / (1.0 - ssp);
                    }
                    ssp = f;
                }
                sd += exchange;
                sb += exchange / nfk;
                sd += (1.0 - sbia) * nfkia;
                nfkia = 0;
                sbia = 1;
            } else {
                const double f = reach > 0 ? 1.0 - sd / reach : 1.0;
                const double g = nfk > 0 ? 1.0 - nfkia / nfk : 1.0;
                if (f > g) {
                    const double x = -f * nfk;
                    sd += (1.0 - sbia) * (nfkia - x);
                    nfkia = x;
                }
                ssp = f;
            }
            a[aDeficit] += w * sd;

            // snowmelt runoff while snow lies on the cell
            double input = waterInput[r][c];
            double snowRunoff = 0;
            if (solidSnow && solidSnow[r][c] > 10 && input > 0) {
                snowRunoff = input * p.QDsnow;
                input -= snowRunoff;
                waterInput[r][c] = input;
            }

            // infiltration into the soil storage, macropores into SUZ
            if (input > p.Pgrenz) {
                sb += p.Pgrenz / nfk;
                suz += input - p.Pgrenz;
            } else {
                sb += input / nfk;
            }
            if (sb > 1) {
                if (nfkia >= 1) {
                    sbia += (sb - 1.0) * nfk / nfkia;
                    sb = 1;
                    if (sbia > 1) {
                        suz += (sbia - 1.0) * nfkia;
                        sbia = 1;
                        nfkia = 0;
                    }
                } else {
                    suz += (sb - 1.0) * nfk;
                    sb = 1;
                }
            }
            soilStorageOld[r][c] = sb;

            // unsaturated zone into the interflow storage, saturation excess
            if (suz > sd - p.SHmax) {
                if (sd >= p.SHmax) {
                    sif += suz - (sd - p.SHmax);
                    suz = sd - p.SHmax;
                } else {
                    sif += suz;
                    suz = 0;
                }
            }
            double direct = 0;
            if (sif > p.SHmax) {
                direct = sif - p.SHmax;
                sif = p.SHmax;
            }
            const double qi = (1.0 - p.eQI) * sif;
            sif -= qi;
            interflowGrid[r][c] = qi;
            a[aInterflow] += w * qi;

            direct += snowRunoff;
            if (infiltrationExcess) direct += infiltrationExcess[r][c];
            a[aTransit] += w * direct;
            directFlow[r][c] = direct;
            peakFlow[r][c] = std::max(peakFlow[r][c], direct);

            // percolation to the saturated zone
            const double k = p.Kkorr * conductivity[r][c];
            double q = sd >= 0 ? k * std::exp(-sd / p.m) : k;
            q = std::min(q, suz);
            suz -= q;
            a[aPercolation] += w * q;
            if (method2) a[aRecharge] += w * (sd >= 0 ? p.alpha * std::exp(-sd / p.m) : p.alpha);

            if (slopeStability) {
                const double depth = soilDepth[r][c];
                const double density = wetDensity[r][c];
                const double degrees = slopeAngle[r][c];
                const double slope = degrees * kStabilityPi / 180.0;
                double h = 0;
                if (sd >= 0 && phi > 0) h = std::min(depth, std::max(0.0, depth - sd / 1000.0 / phi));
                // tested in degrees, so that 90 degrees is out whatever the rounding
                if (depth > 0 && density > 0 && degrees > 0 && degrees < 90)
                    stabilityIndex[r][c] = ((rootCohesion[r][c] + soilCohesion[r][c]) / (9.81 * depth * density) +
                                            std::cos(slope) * (1.0 - 999.7 * (h / depth) / density) *
                                                std::tan(frictionAngle[r][c])) /
                                           std::sin(slope);
                else
                    stabilityIndex[r][c] = -1;
            }

            saturationDeficit[r][c] = sd;
            unsaturatedStorage[r][c] = suz;
            interflowStorage[r][c] = sif;
            soilStorage[r][c] = sb;
            saturatedSoilPartition[r][c] = ssp;
            inactiveSoilMoisture[r][c] = sbia;
            inactiveFieldCapacity[r][c] = nfkia;
            a[aSUZ] += suz * area;
            a[aSIF] += sif * area;
            a[aSB] += sb * area;
        }
    });
}

void bodenmodellklasse::RunSubbasins() {
    for (int i = 1; i <= subbasinCount; ++i) {
        SubbasinState& b = subbasins[static_cast<std::size_t>(i)];
        const SubbasinParameters& p = parameters[static_cast<std::size_t>(i)];
        const zoneFZT& outlet = queues[static_cast<std::size_t>(i)][1];
        const double* sums = &cellSums[static_cast<std::size_t>(i) * kSlotSums];
        const double weight = b.weight > 0 ? b.weight : 1.0;

        b.arriving = outlet.RelCellSum > 0 ? outlet.sx / outlet.RelCellSum : 0.0;
        const double e = std::exp(-timeStep / p.kQD);
        b.QD = (1.0 - e) * b.arriving + e * b.QD;
        b.QI = sums[aInterflow] / weight;
        b.percolation = sums[aPercolation] / weight;
        if (b.glacier) {
            b.QB = b.QBB = b.recharge = b.SDmean = 0;
            continue;
        }
        b.QB = b.Q0 * std::exp(-b.SDmean / p.m);
        if (method == 2) {
            b.recharge = sums[aRecharge] / weight;
            const double eb = std::exp(-timeStep / p.kQBB);
            b.QBB = (1.0 - eb) * b.recharge + eb * b.QBB;
        } else {
            b.QBB = 0;
            b.recharge = 0;
        }
        b.SDmean = sums[aDeficit] / weight + b.QB - b.percolation + b.recharge;
        subbasinRunoff[0][i] = b.QD + b.QI + b.QB + b.QBB;
    }
}

void bodenmodellklasse::CheckSubbasinValues(const ModelDate& date) const {
    // What the routing takes and the tables write, once per sub-basin.
    for (int i = 1; i <= subbasinCount; ++i) {
        const SubbasinState& b = subbasins[static_cast<std::size_t>(i)];
        const double values[6] = {b.QD, b.QI, b.QB, b.QBB, b.glacier ? 0.0 : subbasinRunoff[0][i], b.SDmean};
        for (int k = 0; k < 6; ++k) {
            if (stepvalues::Usable(values[k])) continue;
            static const char* const names[6] = {"QD", "QI", "QB", "QBB", "QG", "SD"};
            static const int tables[6] = {0, 1, 2, 3, 4, 8};
            stepvalues::Unusable(*log,
                                 std::string(names[k]) + " (table " +
                                     statNames[static_cast<std::size_t>(tables[k])] + ")",
                                 "sub-basin " + std::to_string(static_cast<long>(b.code)), values[k], date,
                                 "the sub-model " + objectName);
        }
    }
}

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
    std::FILE* file = std::fopen("modell.log", "a");
    if (!file) {
        *log << "FATAL: error opening log file modell.log[end-entry]";
        throw 5;
    }
    const bool written = std::fputs(text, file) >= 0;
    if (std::fclose(file) != 0 || !written) {
        *log << "FATAL: error writing the log file modell.log[end-entry]";
        throw 5;
    }
    throw 55;
}
