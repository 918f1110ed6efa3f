// The last net behind the checks of the input: a value that a step hands to
// another sub-model or writes to a table must be a number a later step can
// use. A step that yields nan, an infinity or a value beyond the bound of
// the state file ends the run at once, before the value reaches an output.
#pragma once

#include <cmath>
#include <string>

#include "model_types.h"

class DiagLog;

namespace stepvalues {

constexpr int kCode = 68;
constexpr double kLargest = 1e15;  // the bound of a stored state value

// False for nan, an infinity and magnitudes above kLargest.
inline bool Usable(double x) { return std::fabs(x) <= kLargest; }

// Logs what holds the value (a table or grid), for which zone, at which
// date and in which sub-model, and throws kCode.
[[noreturn]] void Unusable(DiagLog& log, const std::string& holder, const std::string& zone, double value,
                           const ModelDate& date, const std::string& submodel);

}  // namespace stepvalues
