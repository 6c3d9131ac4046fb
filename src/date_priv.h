// Test hooks of the date module; not installed.
#pragma once

#include <cstdint>

namespace zor::date_detail {

// Back to the start-up state: zone "Z" with no offset, 24-hour clock, no
// nominal date, window -15/+10 minutes, the system clock.
void reset_state();
// Fixes "now" at a second count until unpin_now.
void pin_now(int64_t seconds);
void unpin_now();
// The clock style set by DATE_set_TZ (0, 1 or -1).
int clock_style();

}  // namespace zor::date_detail
