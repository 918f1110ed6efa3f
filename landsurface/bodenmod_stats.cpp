// The statistics tables of the soil model and the output of its grids.
#include "bodenmod.h"
#include "diaglog.h"
#include "keep_writing.h"
#include "model_error.h"
#include "statistics_list.h"
#include "zonalstatistic.h"

namespace {

// Keeps one zonal statistics table per output quantity and hands the model's grids to the output.
// CreateStatistics builds the tables, StoreStatistics adds one entry per time step,
// FlushStatistics writes the buffers and ReleaseStatistics frees everything. The tables share the
// one record array statisticsZones, so each is reset, filled and stored before the next one is
// touched. A null entry in tables means that the table does not exist and is skipped.
const char* const kTitles[] = {
    "gebildeter Direktabfluss in mm je Zone (QD)",
    "gebildeter Interflow in mm je Zone (Summe aus QBB, QB und QI)",
    "gebildeter schneller Basisabfluss in mm je Zone (Summe aus QBB und QB)",
    "gebildeter verzoegerter Basisabfluss in mm je Zone (QBB)",
    "gebildeter Gesamtabfluss in mm je Zone (Summe aus QBB, QB, QI und QD)",
    "Bodenspeicher in 1/1 je Zone ",
    "Drainspeicher in mm je Zone ",
    "Interflowspeicher in mm je Zone ",
    "Saettigungsdefizit in mm je Zone  ",
};
constexpr int kPrecision = 5;

}  // namespace

void bodenmodellklasse::CreateStatistics() {
    for (int s = 0; s < kStatTables; ++s) {
        // Without method 2 RunSubbasins sets QBB to 0, so its table is not created.
        if (s == sQBB && method != 2) continue;
        int error = 0;
        std::string name = statNames[static_cast<std::size_t>(s)];
        auto* table =
            new zonalstatistic(error, *log, statisticsList, StatisticsList::kCapacity, relCellArea, nrows, ncols,
                               statisticsZones.data(), subbasinCount, statCodes[static_cast<std::size_t>(s)],
                               kPrecision, name, defaultOutputDirectory, outputListSize, outputList);
        // Stored before the error check, so that ReleaseStatistics can still free the table after
        // the throw.
        tables[static_cast<std::size_t>(s)] = table;
        if (error) throw ModelError(error);
        // The titles are picked by table number; kTitles must keep the order of the table
        // constants.
        table->WriteHeader(kTitles[s], objectName, statisticsList, StatisticsList::kCapacity);
    }
}

// Runs after RunSubbasins in the step. Storages of the cells come from the sums of the cell loop,
// the other tables from one value per sub-basin.
void bodenmodellklasse::StoreStatistics(const ModelDate& date) {
    const int n = subbasinCount;
    for (int s = 0; s < kStatTables; ++s) {
        zonalstatistic* table = tables[static_cast<std::size_t>(s)];
        if (!table || !table->IsOn()) continue;
        table->ResetZones();
        // Stays -1 for tables that take their value from the sub-basin state.
        int sum = -1;
        switch (s) {
            case sSUZ:
                sum = aSUZ;
                break;
            case sSIF:
                sum = aSIF;
                break;
            case sSB:
                sum = aSB;
                break;
            default:
                break;
        }
        if (sum >= 0) {
            // The cells of each sub-basin were summed by the cell loop, as
            // the table itself sums them (weight 1, cell area as its area).
            const OneBased<const double> counts = PastSlotZero(statisticsCount);
            const OneBased<const double> areas = PastSlotZero(statisticsArea);
            for (int i = 1; i <= n; ++i) {
                ZoneRecord& z = statisticsZones[static_cast<std::size_t>(i)];
                z.weightedSum += counts[i];
                z.weightedSum2 += areas[i];
                z.cellCount += cellSums[static_cast<std::size_t>(i) * kSlotSums + static_cast<std::size_t>(sum)];
            }
        } else {
            const OneBased<const SubbasinState> basins = Basins();
            for (int i = 1; i <= n; ++i) {
                const SubbasinState& b = basins[i];
                double v = 0;
                switch (s) {
                    case sQD:
                        v = b.QD;
                        break;
                    case sQI:
                        // The flows are cumulative: with QI 2, QB 1 and QBB 0.5 this table gets
                        // 3.5 and the QB table 1.5.
                        v = b.QI + b.QB + b.QBB;
                        break;
                    case sQB:
                        v = b.QB + b.QBB;
                        break;
                    case sQBB:
                        v = b.QBB;
                        break;
                    case sQg:
                        v = subbasinRunoff[0][i];
                        break;
                    default:
                        // RunSubbasins has already advanced SDmean, so this is the deficit at the
                        // end of the step.
                        v = b.SDmean;
                        break;
                }
                // One value with weight 1 per zone, so the zone's mean is the value itself.
                table->AddValue(0, 0, i, v, 1.0);
            }
        }
        // Must come before the next table resets the shared records.
        table->StoreStep(date);
    }
}

void bodenmodellklasse::FlushStatistics() {
    if (flowControlParameter == 0) return;
    KeepWriting writes;
    for (zonalstatistic* table : tables)
        if (table) writes([&] { table->WriteBuffer(); });
    writes.Finish();
}

void bodenmodellklasse::ReleaseStatistics() {
    // The reference is needed to set the entry itself to null, which makes a second call do
    // nothing and lets the other methods skip it.
    for (zonalstatistic*& table : tables) {
        if (!table) continue;
        table->FreeMemory();
        delete table;
        table = nullptr;
    }
    for (std::string& name : statNames) name.clear();
}

void bodenmodellklasse::HandOutGrids() {
    // SUZ, SIF, SSP, SD, QD, QI, SBia, nFKia: registered as 1, 2, 5, 0, 7, 8, 3, 4
    const int order[8] = {1, 2, 5, 0, 7, 8, 3, 4};
    // Record 6 is not among those handed out here.
    for (int g : order) HandleGridOutput(gridRecords[static_cast<std::size_t>(g)], 1, false);
}
