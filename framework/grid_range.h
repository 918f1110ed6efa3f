// The code of a grid value that lies outside the range of the process that
// takes it: the run ends at set-up, with an entry naming the grid, the cell
// and the range.
#pragma once

namespace gridrange {

constexpr int kCode = 69;

}  // namespace gridrange
