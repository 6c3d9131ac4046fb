// Test hooks of the unit conversion module; not installed.
#pragma once

namespace zor::detail {

// Forgets the pair of units kept from the last conversion.
void unit_reset_state();

}  // namespace zor::detail
