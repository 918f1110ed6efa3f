// The data time line of an interpolator: its station files, advanced one
// record per step from the record of the model start date.
#include "diaglog.h"
#include "model_error.h"
#include "platform.h"
#include "meteoint.h"

// Puts a new reader in slot f, which drops any reader held there before. The description has to be
// read before FindStartDate looks for the first record.
void meteointerpol::ReadStationDescription(int f) {
    const std::size_t i = static_cast<std::size_t>(f);
    files[i] = std::make_unique<StationFile>(*log, stationFileNames[i], additionalColumns[i], bound);
    files[i]->ReadDescription(objectName);
}

void meteointerpol::FindStartDate(int f) { files[static_cast<std::size_t>(f)]->FindStartDate(objectName, startDate); }

// One flag serves all files: the end of any of them ends the data, and nothing here clears it
// again.
void meteointerpol::NextStationRecord(int f) {
    if (!files[static_cast<std::size_t>(f)]->NextRecord(endKey)) endOfData = true;
}

// Moves the data on by one record. The warning can appear only once, since later calls return at
// the first test, and it is left out when the data reach the end of the model time.
void meteointerpol::ReadNextDataSet() {
    // Data that have ended stay on their last record.
    if (endOfData) return;
    AdvanceData();
    if (endOfData && DateKey(dataDate) < endKey) WarnEarlyEnd();
}

void meteointerpol::WarnEarlyEnd() const {
    // With method 9 the first station file name is the name of the grid list, so it suits that
    // method too.
    const std::string& file = method == 2 ? regressionFileName : stationFileNames[0];
    *log << "WARNING: the data of " << objectName << " in " << file << " end at " << DateText(dataDate)
         << ", before the end of the model time at " << DateText(endDate)
         << ": the run ends with the last record[end-entry]";
}

// Station files come first, since they set the date that the regression record of method 3 must
// match. Method 9 has no station files and method 2 only a regression file, so each block tests
// for its own reader.
void meteointerpol::AdvanceData() {
    if (files[0]) {
        for (int f = 0; f < fileCount; ++f) NextStationRecord(f);
        dataDate = files[0]->Date();
        // Once a file has ended, the records no longer belong together, so neither the dates are
        // compared nor the regression file advanced.
        if (endOfData) return;
        std::vector<const StationFile*> inStep;
        for (int f = 0; f < fileCount; ++f) inStep.push_back(files[static_cast<std::size_t>(f)].get());
        CheckSameDates(*log, inStep);
    }
    if (gridList) {
        if (!gridList->NextRecord(endKey)) endOfData = true;
        dataDate = gridList->Date();
    }
    if (regressionFile) {
        // NextRegressionRecord still needs dataDate as the date of the old record for method 2, so
        // the date is changed only after that call.
        const ModelDate stationDate = dataDate;
        NextRegressionRecord(1);
        if (method == 2) {
            dataDate = regressionFile->Date();
        } else {
            const ModelDate& d = regressionFile->Date();
            // A regression file of method 3 that has run out is not reported by
            // NextRegressionRecord; it is left to this comparison of dates.
            if (d.year != stationDate.year || d.month != stationDate.month || d.day != stationDate.day ||
                d.hour != stationDate.hour)
                RegressionDateError(stationDate);
        }
    }
}

void meteointerpol::FindStartDateRegression(int /*set*/) {
    // Method 2 takes its time line from the regression file; with method 3
    // the station files give it and each record must carry their date.
    regressionFile = std::make_unique<RegressionFile>(
        *log, regressionFileName, RegressionFile::kBlockRecords,
        method == 2 ? RegressionFile::TimeLine::kDrives : RegressionFile::TimeLine::kFollows);
    regressionFile->FindStartDate(objectName, startDate);
    // Replaces the missing marker that the constructor put into a[1], so that the first step
    // already has a regression.
    TakeRegressionRecord();
}

void meteointerpol::NextRegressionRecord(int /*set*/) {
    // The station files decide the end of the data of method 3.
    if (method == 2 && DateKey(dataDate) >= endKey) {
        endOfData = true;
        return;
    }
    if (!regressionFile->NextRecord()) {
        if (method == 2) endOfData = true;
        return;
    }
    TakeRegressionRecord();
}

// Copies one record, counted from 1 and at least 11 values long: three pairs a and b, with h1 and
// h2 after the first two pairs, then c0, cx and cy. The first value also decides whether there is
// a regression at all: below -bound, the step is treated as having none.
void meteointerpol::TakeRegressionRecord() {
    const double* v = regressionFile->Values();
    RegressionSet& s = regression;
    s.a[1] = v[1];
    s.b[1] = v[2];
    s.h1 = v[3];
    s.a[2] = v[4];
    s.b[2] = v[5];
    s.h2 = v[6];
    s.a[3] = v[7];
    s.b[3] = v[8];
    s.c0 = v[9];
    s.cx = v[10];
    s.cy = v[11];
}

// Does not return: it always throws error 52, so the caller needs no return after it.
void meteointerpol::RegressionDateError(const ModelDate& stationDate) const {
    const ModelDate& d = regressionFile->Date();
    const std::string dashes(77, '-');
    *log << "FATAL: " << dashes << "\nerror in date column of " << objectName
         << " for IDW*Regress \n\nDate from station/regress file " << stationFileNames[0] << ":\n"
         << static_cast<long>(stationDate.day) << "." << static_cast<long>(stationDate.month) << "."
         << static_cast<long>(stationDate.year) << " " << static_cast<long>(stationDate.hour)
         << " h\n\nbut date from regres file " << regressionFileName << ":\n"
         << static_cast<long>(d.day) << "." << static_cast<long>(d.month) << "." << static_cast<long>(d.year) << " "
         << static_cast<long>(d.hour) << " h\n\n"
         << dashes << "\n[end-entry]";
    throw ModelError(52);
}

void meteointerpol::StoreDataDate() { SetEndDate(dataDate); }

void meteointerpol::OpenGridList() {
    // The header of a station file: its first column gives the lower-left
    // corner (lines 3 and 4) and the cell size (line 2) of GIF images.
    StationFile header(*log, stationFileNames[0], additionalColumns[0], bound);
    header.ReadDescription(objectName);
    // The reference point and cell size are read from station 1, so at least one column has to
    // exist.
    if (header.StationCount() < 1) {
        *log << "FATAL: error reading the station description of " << stationFileNames[0]
             << ": the grid list gives no lower-left corner and cell size for its images[end-entry]";
        throw ModelError(49);
    }
    SetStationReference(zoneGrid, header.X()[1], header.Y()[1], header.Altitude()[1]);
    SetGifMapping(gifMapping[0], gifMapping[1], static_cast<int>(gifMapping[2]), gifMapping[3], gifMapping[4]);
    // The same file is opened a second time, now as the list of grids; the header reader above
    // lives only until this method ends.
    gridList = std::make_unique<GridListFile>(*log, stationFileNames[0], additionalColumns[0]);
    gridList->FindStartDate(objectName, startDate);
    dataDate = gridList->Date();
}

// Reads the listed grid straight into the result grid. An entry of -9999 reads the last valid grid
// again, so the list A, -9999, -9999 reads A three times. The cells cannot simply be kept, because
// InterpolateRow has already written scaled and limited values over them.
void meteointerpol::ReadListedGrid() {
    platform::DefaultCtrlC();
    std::string name = gridList->GridName();
    if (name == "-9999") {
        if (lastValidGrid.empty()) {
            *log << "FATAL: interpolation method 9 (read from grid) no valid grid name was found (-9999 as input) "
                    "and no last valid grid name present (i.e., simulation starts, when input list file contains "
                    "-9999 only)[end-entry]";
            throw ModelError(1050);
        }
        name = lastValidGrid;
    }
    ReadGrid(name, result, 0, false, true, false, true, false, 0.0);
    // Remembered only after ReadGrid has returned, so a grid whose reading throws does not become
    // the last valid one.
    lastValidGrid = name;
    platform::ArmCtrlC();
}
