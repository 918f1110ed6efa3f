// The per-step operations of the snow model.
#include "snowmod.h"

void schneemodellklasse::RunTimeStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
    teilmodellklasse::RunTimeStep(hour, day, month, year);
}

void schneemodellklasse::FlushStatistics() {}
