/* netCDF access layer.
 * Usable from C and C++: plain structs and functions with C linkage. */
#ifndef ZORCDF_H
#define ZORCDF_H

#include <stdio.h>
#include <stddef.h>
#include "zor.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif /* ZORCDF_H */
