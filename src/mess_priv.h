// Test hook of the message module; not installed.
#pragma once

namespace zor::detail {

// Closes the message files and puts every message setting back to its
// start value (level print through out2, screen output, no paging).
void mess_reset();

}  // namespace zor::detail
