/* Graphics kernel declarations.
 * Usable from C and C++: plain structs and functions with C linkage. */
#ifndef GKS_H
#define GKS_H

#include <stdio.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif /* GKS_H */
