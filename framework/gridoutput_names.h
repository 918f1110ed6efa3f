// File names of the result-grid output: dated names and the names of period
// files, both derived from a configured name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "model_types.h"
#include "recorddate.h"

namespace gridoutput {

// The name's directory (through its last '/'), then the part of the rest
// before its first '.' (at most maxBase characters), then suffix:
// ("out/snowdepth.grd", "_0503.mit") gives "out/snowdepth_0503.mit".
std::string WithSuffix(const std::string& name, const std::string& suffix, std::size_t maxBase = std::string::npos);

// WithSuffix(name, "_YYYYMMDD.HHH"), and "_NNN" behind it when counter > 0
// (the counter-th further write under the same dated name).
std::string DatedName(const std::string& name, const ModelDate& date, std::int64_t counter,
                      std::size_t maxBase = std::string::npos);

// Length of the month in the Gregorian calendar.
using ::DaysInMonth;

}  // namespace gridoutput
