// Internal hooks of the region module, for the library's tests only.
#pragma once

#include "zor.h"

namespace zor::region {

// Entries of the region menu table (entry 0 is the back entry).
constexpr int kMenuSize = 22;

// Puts the module back into its start-up state: built-in menu, no file read,
// default priorities, region prompt allowed.
void reset_for_tests();
// The region menu table (kMenuSize entries).
const MENU_item* menu();
// Entries loaded from a region file (0 until one is read).
int num_regs();

}  // namespace zor::region
