// The per-step operations of the regional superposition.
#include "superposition.h"

void RegionalSuperposition::RunTimeStep(std::int64_t hour, std::int64_t day, std::int64_t month,
                                        std::int64_t year) {
    // The date is kept even while the sub-model is off; the common step
    // (and its date line) is not run.
    currentDate = ModelDate{year, month, day, hour};
}

void RegionalSuperposition::WriteResults() {}

void RegionalSuperposition::FlushStatistics() {}
