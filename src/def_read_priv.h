// Test hook of the defaults-file reader; not part of the public headers.
#pragma once

namespace zor::detail {

// Closes any open file and restores the reader's start state: program name
// "Zor", no title, no tags, an empty condition stack.
void def_read_reset();

}  // namespace zor::detail
