/* Common declarations of the package library.
 * Usable from C and C++: plain structs and functions with C linkage. */
#ifndef ZOR_H
#define ZOR_H

#include <stdio.h>
#include <stddef.h>
#include <stdint.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ==== BEGIN mess: message output (mess.cpp) ==== */

/* ==== END mess ==== */

/* ==== BEGIN string: string helpers and command parsing (string.cpp) ==== */

/* ==== END string ==== */

/* ==== BEGIN system: process control and prompts (system.cpp) ==== */

/* ==== END system ==== */

/* ==== BEGIN tools: line readers, byte order and station numbers (tools.cpp) ==== */

/* ==== END tools ==== */

/* ==== BEGIN table: keyed tables (table.cpp) ==== */

/* ==== END table ==== */

/* ==== BEGIN menu: menus (menu.cpp) ==== */

/* ==== END menu ==== */

/* ==== BEGIN scanp: formatted scanning (scanp.cpp) ==== */

/* ==== END scanp ==== */

/* ==== BEGIN files: file paths and opening (files.cpp) ==== */

/* ==== END files ==== */

/* ==== BEGIN date: dates and times (date.cpp) ==== */

/* ==== END date ==== */

/* ==== BEGIN fileset: file-name conventions and dated file sets (files.cpp / fileset.cpp) ==== */

/* ==== END fileset ==== */

/* ==== BEGIN mqueue: loop-window message queue (mqueue.cpp) ==== */

/* ==== END mqueue ==== */

/* ==== BEGIN region: regions and plot domains (region.cpp) ==== */

/* ==== END region ==== */

/* ==== BEGIN maptran: map projections (maptran.cpp) ==== */

/* ==== END maptran ==== */

/* ==== BEGIN unittool: units and vectors (unittool.cpp, vecttool.cpp) ==== */

/* ==== END unittool ==== */

/* ==== BEGIN calc: thermodynamic formulas (calc.cpp) ==== */

/* ==== END calc ==== */

/* ==== BEGIN var_tool: variable and level labels, level requests (var_tool.cpp) ==== */

/* ==== END var_tool ==== */

/* ==== BEGIN plt_labl: plot labels (plt_labl.cpp) ==== */

/* ==== END plt_labl ==== */

#ifdef __cplusplus
}
#endif

#endif /* ZOR_H */
