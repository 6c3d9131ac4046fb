// Private parts of the grid derivatives (grd_tool.cpp); not installed.
#pragma once

namespace zor::grd_tool {

// With on true every point of every row is computed by the per-point code,
// the reference that the vectorised row loops must match bit for bit; false
// (the default) lets the row loops take the columns away from missing data.
void set_per_point_only(bool on);

}  // namespace zor::grd_tool
