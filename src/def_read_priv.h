// Hooks of the defaults-file reader for the query command and the tests;
// not part of the public headers.
#pragma once

#include <string>

namespace zor::detail {

// Closes any open file and restores the reader's start state: program name
// "Zor", no title, no tags, an empty condition stack.
void def_read_reset();

// DEF_open for an entry of a defaults-file list; from_user is false when the
// list itself came from a defaults file, and then standard input and
// "|command" names are refused with a warning.
int def_open_listed(const char* filename, bool from_user);

// What a trace of the reading shows. The file the last DEF_open chose, and
// why nothing could be read from it (empty when it opened).
std::string def_opened();
std::string def_open_failure();
// The line of the open file that DEF_get returned last (the file's own
// numbering, from 1).
long def_line_number();
// The live branch of every open conditional block, outermost first, as
// "IF tag (line N), ELSE (line M)"; empty outside blocks.
std::string def_branches();
// The tags held, separated by blanks.
std::string def_tags();
// The environment variable that DEF_env found last.
std::string def_env_name();
// The text that patterns are matched against for resource res.
std::string def_target(const char* res);

}  // namespace zor::detail
