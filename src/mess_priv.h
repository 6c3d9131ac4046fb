// Test hook of the message module; not installed.
#pragma once

namespace zor::detail {

// Closes the message files and puts every message setting back to its
// start value (level print through out2, screen output, no paging).
void mess_reset();

// Applies a message setting string that came from a defaults file or a loop
// window: as MESS_set_str, except that a message file naming a command
// ("|command") is refused with a warning.
void mess_set_str_from_file(const char* str);

// Ends the run's output: closes the message files (waiting for a pipe's
// command), flushes standard output, and reports on standard error output
// that could not be written. Returns `status`, or 1 in its place when it is
// 0 and some output was lost.
int finish_output(int status);

}  // namespace zor::detail
