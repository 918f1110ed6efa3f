// The per-step operations of the evapotranspiration.
#include "etpetr.h"

void verdunstungsmodellklasse::RunPotentialEvapotranspiration(std::int64_t /*hour*/, std::int64_t /*day*/,
                                                              std::int64_t /*month*/, std::int64_t /*year*/) {}

void verdunstungsmodellklasse::SnowEvaporation(std::int64_t /*hour*/, std::int64_t /*day*/, std::int64_t /*month*/,
                                               std::int64_t /*year*/) {}

void verdunstungsmodellklasse::RunRealEvapotranspiration(std::int64_t /*hour*/, std::int64_t /*day*/,
                                                         std::int64_t /*month*/, std::int64_t /*year*/) {}

void verdunstungsmodellklasse::FlushStatistics() {}
