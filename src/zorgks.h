/* Plotting declarations of the package.
 * Usable from C and C++: plain structs and functions with C linkage. */
#ifndef ZORGKS_H
#define ZORGKS_H

#include <stdio.h>
#include <stddef.h>
#include "zor.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif /* ZORGKS_H */
