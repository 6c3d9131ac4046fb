/* Resource system: store, command line, defaults files, conversion, run flags, help.
 * Usable from C and C++: plain structs and functions with C linkage. */
#ifndef ZORRESRC_H
#define ZORRESRC_H

#include <stdio.h>
#include <stddef.h>
#include "zor.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ==== BEGIN resrc: resource types, store, command line and decoding (resrc.cpp) ==== */

/* ==== END resrc ==== */

/* ==== BEGIN def_read: defaults files (def_read.cpp) ==== */

/* ==== END def_read ==== */

/* ==== BEGIN flag: resource conversion and run flags (flag.cpp) ==== */

/* ==== END flag ==== */

/* ==== BEGIN res_help: resource help (res_help.cpp) ==== */

/* ==== END res_help ==== */

#ifdef __cplusplus
}
#endif

#endif /* ZORRESRC_H */
