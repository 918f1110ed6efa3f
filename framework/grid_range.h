// The code of a grid value that lies outside the range of the process that
// takes it: the run ends, with an entry naming the grid, the cell and the
// range.
#pragma once

#include <string>

class DiagLog;

namespace gridrange {

constexpr int kCode = 69;

// Logs that `grid` holds `value` at the cell, which `process` (for example
// "soil model (soil_model)") cannot use, its values having to be `range`,
// and ends the run.
[[noreturn]] void Refuse(DiagLog& log, const std::string& grid, double value, int row, int column,
                         const std::string& process, const std::string& range);

}  // namespace gridrange
