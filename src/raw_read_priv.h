// Internal hook of the raw-file module for the tests; never installed.
#pragma once

namespace zor::raw_detail {
// Closes every open slot.
void reset_state();
}  // namespace zor::raw_detail
