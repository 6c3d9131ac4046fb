// Private hooks of the resource modules (resrc.cpp, flag.cpp) for tests and
// fuzzing; never installed.
#pragma once

#include <string>

#include "zorresrc.h"

namespace zor::res {

// Frees the whole store and forgets the command line, the description table
// built by RES_init and the search list.
void reset_store();

// True when text is the "default" text that the start-up built its search
// list from (the user's own choice: an option, "zordefault"); false when a
// defaults file or a window replaced it afterwards, or it was never set.
bool search_list_is(const char* text);

// What came of the loop window of a "#N" entry (number N) when the start-up
// read the search list: "answered", "not running, or no message queue",
// "unable to connect", or "not asked" when the list held no such entry.
std::string window_outcome(const char* number);

// Puts every run flag back to -9999 and every plot element to 1.
void reset_flags();

// Seconds of the alarm armed while waiting for a loop window's answer to
// one queried resource (100 unless changed).
void set_decode_alarm(unsigned seconds);

// The description table that RES_init built (ended by an entry with a null
// name), or null before the first RES_init.
const RES_defobj* init_table();

// The date that a "hour" resource text converts to (unset fields -9999).
Date decode_hour(const char* text);

}  // namespace zor::res
