// The outputs of an interpolator: its result grid by write code and the
// zonal statistics table of its result.
#include <cmath>
#include <cstdio>
#include <vector>

#include "diaglog.h"
#include "grid_catalogue.h"
#include "meteoint.h"
#include "model_error.h"
#include "zonalstatistic.h"

namespace {

// printf into a std::string of any length.
template <class... Args>
std::string Format(const char* format, Args... args) {
    // The first call only measures the text, and the second writes it with one more character for
    // the terminator. If formatting fails the length is negative and an empty string results.
    // Strings have to be passed as c_str(), since the arguments go on to printf conversions.
    const int length = std::snprintf(nullptr, 0, format, args...);
    std::vector<char> text(static_cast<std::size_t>(length > 0 ? length : 0) + 1);
    std::snprintf(text.data(), text.size(), format, args...);
    return std::string(text.data());
}

}  // namespace

// Picks the wording by method and fits in the settings that matter for it. CreateStatistics writes
// the title into the table header, so this has to run first.
void meteointerpol::ComposeStatisticsTitle() {
    const char* name = objectName.c_str();
    const char* file1 = stationFileNames[0].c_str();
    // Held in a local string so that the pointer zones stays valid until the title is finished.
    const std::string zoneFileName = (*pool)[grids::kZoneGridEntry].fileName;
    const char* zones = zoneFileName.c_str();
    const char* control = controlFileName.c_str();
    const int addcols = additionalColumns[0];
    switch (method) {
        case 1:
            statisticsTitle = Format(
                "%s interpolated with idw from %s, zones from %s, weighting = %4.1f,  maxentf = "
                "%8.0f, control file %s, additional columns: %d",
                name, file1, zones, idwWeight, maxDistance, control, addcols);
            break;
        case 2:
            // The title grows in three steps and is an argument of its own successor. That works
            // because Format returns a new string, and the old text is replaced only after it has
            // been read.
            statisticsTitle = Format("%s interpolated with regression from ", name);
            statisticsTitle = Format("%s %s,", statisticsTitle.c_str(), regressionFileName.c_str());
            statisticsTitle = Format("%s zones from %s, control file: %s", statisticsTitle.c_str(), zones, control);
            break;
        case 3:
            statisticsTitle = Format(
                "%s interpolated with idw+regression from %s, zones from %s,weighting = %4.1f, "
                "fraction distance: = %4.1f max distance = %8.0f, control file %s, additional "
                "columns: %d",
                name, file1, zones, idwWeight, idwFraction, maxDistance, control, addcols);
            break;
        case 4:
        case 5:
            statisticsTitle = Format(
                "%s interpolated with %s from %s, zones from %s, control file %s, additional "
                "columns: %d",
                name, method == 4 ? "Thiessen" : "bilinear interpolation", file1, zones, control, addcols);
            break;
        // These two methods draw on a second station file, so entry 1 of the file names and of the
        // additional columns is named as well.
        case 6:
        case 8:
            statisticsTitle = Format(
                "%s interpolated with %s from %s (add. col.: %d) and %s (add. col.: %d), zones "
                "from %s, control file %s",
                name, method == 6 ? "BIGRES" : "SPLINERES", file1, addcols, stationFileNames[1].c_str(),
                additionalColumns[1], zones, control);
            break;
        case 7:
            statisticsTitle = Format(
                "%s interpolated with bicubic spline interpolation (%s, add. col.: %d), zones from "
                "%s, control file %s",
                name, file1, addcols, zones, control);
            break;
        case 9:
            statisticsTitle = Format(
                "%s read in from grids containing already interpolated data (%s, add. col.: %d) "
                "zones from %s, control file %s",
                name, file1, addcols, zones, control);
            break;
        case 10:
            statisticsTitle = Format(
                "%s interpolated with elevation dependent regression for values taken from %s, "
                "control file %s",
                name, file1, control);
            break;
        case 11:
            statisticsTitle = Format(
                "%s interpolated with elevation dependent regression + idw, all values taken from "
                "%s, control file %s",
                name, file1, control);
            break;
        // Any method code not listed above ends up here, so the title is set in every case.
        default:
            statisticsTitle = Format(
                "%s interpolated with Thiessen plus elevation lapserate, all values taken from %s, "
                "control file %s",
                name, file1, control);
            break;
    }
}

// Builds the table for the result and writes its header. Zones run from 0 to numberOfZones, hence
// the one extra record.
void meteointerpol::CreateStatistics() {
    // The table sums into its own copy of the zone records.
    statisticsZones.assign(static_cast<std::size_t>(numberOfZones) + 1, ZoneRecord{});
    // Without a zone table the loop does not run and the records stay at their initial values.
    for (int z = 0; z <= numberOfZones && zoneTable; ++z) {
        const ZoneRecord& from = zoneTable[z];
        statisticsZones[static_cast<std::size_t>(z)] = ZoneRecord{0, 0, from.value, from.share, from.weightedSum2};
    }
    int error = 0;
    std::string fileName = statisticsFileName;
    // The table is given a plain pointer to the records in statisticsZones, so that vector must
    // not be resized while the table is in use.
    statistics = std::make_unique<zonalstatistic>(error, *log, nullptr, 0, relCellArea, nrows, ncols,
                                                  statisticsZones.data(), numberOfZones, statisticsCode, 3, fileName,
                                                  defaultOutputDirectory, outputListSize, outputList);
    // The constructor reports failure through error; the check comes before the header so that a
    // failed table is not written to.
    if (error != 0) throw ModelError(error);
    statistics->WriteHeader(statisticsTitle, objectName, statisticsList, statisticsListSize);
}

// Opens a step: clears the zone sums and starts the row sums. On false the rows have not been
// started, so AddRowStatistics and StoreStatistics have to be left out for that step.
bool meteointerpol::BeginStatistics() {
    if (!statistics || !statistics->IsOn()) return false;
    statistics->ResetZones();
    // The assignment of cells to zones is built in the first step and kept. Later changes to the
    // zone grid or the process regions do not reach it.
    if (!statisticsRows.Built())
        statisticsRows.Build(firstRow, lastRow, rowExtents, [&](int r, int c) {
            const double zone = zoneGrid[r][c];
            // The value -1 marks a cell that belongs to no zone: one without a zone code or
            // outside the region of this process.
            if (zone == nodata || (processRegions && processRegions[r][c] != processNumber)) return -1;
            const double code = std::trunc(zone);
            // Guards the access to zoneIndex. With a largest code of 20, a cell value of 20.9 is
            // cut to 20 and passes, while 21 is left out; the negated form also leaves out NaN.
            if (!(code >= 0 && code <= largestZoneCode)) return -1;
            return zoneIndex[static_cast<int>(code)];
        });
    statisticsRows.BeginRows({statistics.get()});
    return true;
}

// Reads the result grid, so row r must be fully interpolated before the call, and BeginStatistics
// must have returned true for the step.
void meteointerpol::AddRowStatistics(int r) {
    statisticsRows.AddRow(r, [&](int row, int c, ZoneRowSums::Cell& cell) { cell.Add(0, result[row][c], 1.0); });
}

// Ends the step begun by BeginStatistics. The row sums are closed first, so that StoreStep works
// on complete zone sums.
void meteointerpol::StoreStatistics(const ModelDate& date) {
    statisticsRows.EndRows();
    statistics->StoreStep(date);
}

void meteointerpol::WriteResultGrid() { HandleGridOutput(resultIndex, 1, false); }

// Does nothing if CreateStatistics has not set up a table.
void meteointerpol::FlushStatistics() {
    if (statistics) statistics->WriteBuffer();
}
