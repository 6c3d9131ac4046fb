// Hooks of the defaults-file reader for the query command and the tests;
// not part of the public headers.
#pragma once

namespace zor::detail {

// Closes any open file and restores the reader's start state: program name
// "Zor", no title, no tags, an empty condition stack.
void def_read_reset();

// DEF_open for an entry of a defaults-file list; from_user is false when the
// list itself came from a defaults file, and then standard input and
// "|command" names are refused with a warning.
int def_open_listed(const char* filename, bool from_user);

}  // namespace zor::detail
