// The per-step operations of the soil model.
#include "bodenmod.h"

void bodenmodellklasse::RunTimeStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
    teilmodellklasse::RunTimeStep(hour, day, month, year);
}

void bodenmodellklasse::FlushStatistics() {}
