// Hooks of the defaults-file reader for the query command and the tests;
// not part of the public headers.
#pragma once

#include <string>
#include <string_view>

namespace zor::detail {

// Closes any open file and restores the reader's start state: program name
// "Zor", no title, no tags, an empty condition stack.
void def_read_reset();

// DEF_open for an entry of a defaults-file list. from_user is true when the
// user gave the list (command line or "zordefault"): a name that is no
// regular file (/dev/stdin, /dev/fd/N, a named pipe) is then read as
// standard input is, once and bounded. false when a defaults file set the
// list: standard input, "|command" and names that are no regular file are
// refused with a warning. (DEF_open itself, as for the built-in list, reads
// standard input and commands but only regular files.)
int def_open_listed(const char* filename, bool from_user);

// What a trace of the reading shows. The file the last DEF_open chose, and
// why nothing could be read from it (empty when it opened).
std::string def_opened();
std::string def_open_failure();
// The size in bytes of the open file when it was opened (0 with none).
long long def_open_size();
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
// DEF_get without the copies, for the callers that test every pattern with
// DEF_cmp or DEF_valid: the next live resource line of the open file that
// those could accept for the running program (lines whose pattern begins
// neither with "*" nor with the first character of the program's targets are
// passed over), its pattern lowered and its value (at most DEF_VALUE_LEN
// bytes), both valid until the next read or DEF_close. 1 for a line, -1 at
// the end.
int def_next(std::string_view& pattern, std::string_view& value);
// DEF_cmp and DEF_valid on texts that need no terminating NUL; def_valid
// also gives the resource part of the pattern (DEF_parse_name) when it
// applies.
bool def_cmp(std::string_view resource, std::string_view pattern);
bool def_valid(std::string_view pattern, std::string_view* part = nullptr);
// Keeps every reading of a file (its live lines and the state it ended in),
// and reads a kept one again instead of the file when the same file,
// unchanged (device, inode, size, times), is opened in the same state (tags,
// open blocks) and its first reading gave no warning. For the query
// command, which reads its list at start-up and again for the query.
void def_keep_reads(bool on);
// How many kept readings were read again since the reader was reset.
long def_replays();
// The text that patterns are matched against for resource res.
std::string def_target(const char* res);

}  // namespace zor::detail
