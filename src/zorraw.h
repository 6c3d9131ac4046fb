/* Raw point-data files.
 * Usable from C and C++: plain structs and functions with C linkage. */
#ifndef ZORRAW_H
#define ZORRAW_H

#include <stdio.h>
#include <stddef.h>
#include "zor.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif /* ZORRAW_H */
