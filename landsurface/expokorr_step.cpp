// The per-step operation of the radiation correction.
#include "expokorr.h"

void expokorrklasse::RunTimeStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
    teilmodellklasse::RunTimeStep(hour, day, month, year);
}
