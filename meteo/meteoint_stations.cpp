// The data time line of an interpolator: its station files, advanced one
// record per step from the record of the model start date.
#include "diaglog.h"
#include "meteoint.h"

void meteointerpol::ReadStationDescription(int f) {
    const std::size_t i = static_cast<std::size_t>(f);
    files[i] = std::make_unique<StationFile>(*log, stationFileNames[i], additionalColumns[i], bound);
    files[i]->ReadDescription(objectName);
}

void meteointerpol::FindStartDate(int f) { files[static_cast<std::size_t>(f)]->FindStartDate(objectName, startDate); }

void meteointerpol::NextStationRecord(int f) {
    if (!files[static_cast<std::size_t>(f)]->NextRecord(endKey)) endOfData = true;
}

void meteointerpol::ReadNextDataSet() {
    // Data that have ended stay on their last record.
    if (endOfData || !files[0]) return;
    for (int f = 0; f < fileCount; ++f) NextStationRecord(f);
    dataDate = files[0]->Date();
    if (endOfData) return;
    std::vector<const StationFile*> inStep;
    for (int f = 0; f < fileCount; ++f) inStep.push_back(files[static_cast<std::size_t>(f)].get());
    CheckSameDates(*log, inStep);
}

void meteointerpol::GetDataDate(std::int64_t& hour, std::int64_t& day, std::int64_t& month, std::int64_t& year) {
    hour = dataDate.hour;
    day = dataDate.day;
    month = dataDate.month;
    year = dataDate.year;
}

void meteointerpol::StoreDataDate() { SetEndDate(dataDate.year, dataDate.month, dataDate.day, dataDate.hour); }
