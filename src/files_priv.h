// Private hooks shared by the file modules (files.cpp, files_conv.cpp) and
// their tests; not part of the public interface.
#pragma once

#include <string>

namespace zor::files_priv {

// Puts the convention, file name, requested time, keys and file-set
// iterator back to their start-up values.
void reset_fileset();

// Only the file-set iterator and the file choice (files.cpp).
void reset_sets();

// Marks the current file name as given by the user (1) or built (0).
void set_filename_type(int type);

// Prints the names matching a shell pattern (a directory scan, no shell),
// sorted and laid out across the lines as "ls -x" shows them.
void print_matching(const std::string& pattern);

}  // namespace zor::files_priv
