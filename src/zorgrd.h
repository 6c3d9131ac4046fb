/* Grids: GRIB framing and decoding, grid files.
 * Usable from C and C++: plain structs and functions with C linkage. */
#ifndef ZORGRD_H
#define ZORGRD_H

#include <stdio.h>
#include <stddef.h>
#include "zor.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif /* ZORGRD_H */
