/* Location database.
 * Usable from C and C++: plain structs and functions with C linkage. */
#ifndef ZORCTY_H
#define ZORCTY_H

#include <stdio.h>
#include <stddef.h>
#include "zor.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ==== BEGIN cty: location database (cty_read.cpp, cty_tool.cpp) ==== */

/* ==== END cty ==== */

#ifdef __cplusplus
}
#endif

#endif /* ZORCTY_H */
