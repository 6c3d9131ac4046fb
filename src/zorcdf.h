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

/* ==== BEGIN cdf: netCDF access layer (cdf.cpp) ==== */
/* One current file, one current shape for the next variable definitions and
 * one current position (start and count vectors) for the next reads and
 * writes. Library errors never end the process: every status is checked and a
 * failure returns -1 (or the missing value), with a message while error
 * printing is on. A variable id of -1 makes every data call a no-operation
 * that returns the missing value. */
#define CDF_MAX_DIMS 10      /* dimensions of a shape or a position */
#define CDF_ATT_MAX 256      /* bytes CDF_get_glob_att writes, NUL included */

int CDF_set_fd(int id);
int CDF_print_errors(int flag);     /* 1: failures are printed; 0: silent */
int CDF_open(const char *file, int access);  /* 0 read, 1 create; -> id or -1 */
int CDF_def_dim(const char *name, long size);   /* size 0: unlimited */
int CDF_end_def(void);
int CDF_close(void);
int CDF_get_dim(const char *name);              /* id or -1 */
long CDF_get_dim_size(int dimid);               /* -1: the unlimited one */
int CDF_set_shape(int n, ...);                  /* n dimension ids (int) */
int CDF_def_var(const char *name, int type, int n, ...);
int CDF_def_float_var(const char *name);
int CDF_def_long_var(const char *name);
int CDF_def_short_var(const char *name);
int CDF_def_byte_var(const char *name);
int CDF_def_char_var(const char *name);
int CDF_get_var(const char *name);              /* id or -1 */
int CDF_put_glob_att(const char *name, const char *text);
/* buffer holds CDF_ATT_MAX bytes; a longer attribute is cut there. */
int CDF_get_glob_att(const char *name, char *buffer);
/* As CDF_get_glob_att into a buffer of size bytes. Both give 1 when the
 * attribute was read, -1 when it is absent or holds no text or numbers.
 * Numbers come as text: blank-separated, whole numbers as integers, reals
 * as "%g". */
int CDF_get_glob_att_n(const char *name, char *buffer, int size);
int CDF_put_base_att(int var, const char *long_name, const char *units);
int CDF_put_float_range_att(int var, float min, float max);
int CDF_put_long_range_att(int var, long min, long max);
int CDF_put_fill_att(int var);                  /* float -9999 */
int CDF_put_long_fill_att(int var, long value);
int CDF_set_pos(int n, ...);                    /* n indices (int) */
int CDF_set_range(int n, ...);                  /* n pairs start, count (int) */
/* A text longer than the last dimension (its zero included) is cut to it,
 * with a warning. */
int CDF_put_str(int var, const char *text);
int CDF_put_float(int var, float value);
int CDF_put_long(int var, long value);
int CDF_put_short(int var, short value);
int CDF_put_byte(int var, signed char value);
int CDF_put_char(int var, char value);
int CDF_put_float_array(int var, const float *array);
int CDF_put_byte_array(int var, const signed char *array);
/* buffer holds length+1 bytes. */
int CDF_get_str(int var, int length, char *buffer);
float CDF_get_float(int var);                   /* -9999 when missing */
double CDF_get_double(int var);                 /* -9999 */
long CDF_get_long(int var);                     /* -9999 */
signed char CDF_get_byte(int var);              /* -1 */
char CDF_get_char(int var);                     /* blank */
int CDF_get_float_array(int var, float *array);
int CDF_get_double_array(int var, double *array);
int CDF_get_byte_array(int var, signed char *array);
/* ==== END cdf ==== */

#ifdef __cplusplus
}
#endif

#endif /* ZORCDF_H */
