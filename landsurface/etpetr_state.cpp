// The evapotranspiration's block "[evapotranspiration]" of the state file:
// the sunshine of the day that steps under 12 hours average for the night,
// in the added lines of the state file (statefile.h).
#include "diaglog.h"
#include "etpetr.h"
#include "model_error.h"

// Start modes 2 and 4 return before the file name is kept, so this call gives WriteStorageContent
// no name to write to. Mode 0 keeps the name but reads nothing.
void verdunstungsmodellklasse::ReadStorageContent(const std::string& fileName, int startMode) {
    if (flowControlParameter == 0 || fileName.empty() || startMode == 2 || startMode == 4) return;
    storageFileName = fileName;
    if (startMode == 0 || timeStep >= 720.0) return;
    std::string path = fileName;
    AddDefaultPath(initialStateDirectory, path);
    statefile::AddedLines added;
    if (!statefile::ReadOwnBlock(*log, path, objectName, added)) return;
    const std::vector<double>* day = added.Find("sunshine_day");
    // The grid is read only once the pair of numbers has passed, and the first failure names the
    // line for the message.
    const std::string fault = !day || day->size() != 2 || !statefile::ValuesFit(*day, 0)
                                  ? std::string("sunshine_day")
                                  : added.ReadGrid("sunshine_mean", sunshineMean.matrix, rowExtents, nrows, 0, nodata);
    if (!fault.empty()) {
        *log << "FATAL: error in storage file content reading " << fault << ":\nthe line in " << path
             << " is missing or does not hold finite values of at least 0\nKorva throws...[end-entry]";
        throw ModelError(71);
    }
    // The flag and the counter are taken over after the grid was read without fault. A pair of 1
    // and 5 means a day in progress with five steps counted.
    sunshineDayState = (*day)[0] != 0;
    dayStepCount = static_cast<int>((*day)[1]);
}

// The pair must be written as flag, then counter, the order the reader expects. The flag also
// tells what the grid holds: a running sum by day, the finished mean at night.
void verdunstungsmodellklasse::WriteStorageContent() {
    if (storageFileName.empty() || timeStep >= 720.0) return;
    std::string path = storageFileName;
    AddDefaultPath(defaultOutputDirectory, path);
    statefile::Block block(stateWriter, *log, path, false);
    block += "[" + objectName + "]\n";
    const double day[2] = {sunshineDayState ? 1.0 : 0.0, static_cast<double>(dayStepCount)};
    statefile::AddLine(block, "sunshine_day", "sun above the horizon, day steps counted", day, 2);
    statefile::AddGrid(block, "sunshine_mean", "sunshine of the day so far, or its mean for the night",
                       sunshineMean.matrix, rowExtents, nrows);
    block += "\n";
    block.Submit();
}
