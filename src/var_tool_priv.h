// Test hooks of the variable-label module; not installed.
#pragma once

namespace zor::var_detail {

// Forgets the variable table, closes the model table and clears the
// remembered model name and the requested variables.
void reset_state();

}  // namespace zor::var_detail
