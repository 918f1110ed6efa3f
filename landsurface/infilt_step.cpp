// The per-step operations of the infiltration and the soil model behind it.
#include "infilt.h"

void infiltrationsmodellklasse::RunTimeStep(std::int64_t hour, std::int64_t day, std::int64_t month,
                                            std::int64_t year) {
    currentDate = ModelDate{year, month, day, hour};
    bodenmodellklasse::RunTimeStep(hour, day, month, year);
}

void infiltrationsmodellklasse::FlushStatistics() { bodenmodellklasse::FlushStatistics(); }
