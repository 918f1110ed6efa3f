// The per-step rows of the special output and the writing of its buffers.
#include "pointoutput.h"

void SpecialOutputClass::WriteStep(std::int64_t /*hour*/, std::int64_t /*day*/, std::int64_t /*month*/,
                                   std::int64_t /*year*/, bool /*switchOn*/, int /*count*/) {}

void SpecialOutputClass::FlushAll() {}
