// The per-step operations of an interpolator that the driver calls.
#include "meteoint.h"

void meteointerpol::GetDataDate(std::int64_t& hour, std::int64_t& day, std::int64_t& month, std::int64_t& year) {
    hour = dataDate.hour;
    day = dataDate.day;
    month = dataDate.month;
    year = dataDate.year;
}

void meteointerpol::Interpolate(std::int64_t /*hour*/, std::int64_t /*day*/, std::int64_t /*month*/,
                                std::int64_t /*year*/) {}

void meteointerpol::ReadNextDataSet() { endOfData = true; }

void meteointerpol::StoreDataDate() { SetEndDate(dataDate.year, dataDate.month, dataDate.day, dataDate.hour); }

void meteointerpol::ComputeElevationRegression(int /*mode*/) {}

void meteointerpol::WriteResultGrid() {}
