// Private helpers shared by the two halves of the location module; not installed.
#pragma once

namespace zor::detail {

// Closes the location file and forgets the file type (cty_read.cpp).
void cty_reset_file();
// Empties the place table and restores the storage settings (cty_tool.cpp).
void cty_reset_table();

}  // namespace zor::detail
