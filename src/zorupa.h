/* Upper-air soundings.
 * Usable from C and C++: plain structs and functions with C linkage. */
#ifndef ZORUPA_H
#define ZORUPA_H

#include <stdio.h>
#include <stddef.h>
#include "zor.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif /* ZORUPA_H */
