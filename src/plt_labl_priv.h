// Test hook of the plot-label module; not installed.
#pragma once

namespace zor::plt_detail {

// Back to the start-up state: empty labels, overlay 0, label type 0, no date.
void reset_state();

}  // namespace zor::plt_detail
