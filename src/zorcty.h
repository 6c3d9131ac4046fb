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
/* Places read from a location file (default "sao.cty", found along
 * "file_path"), single look-ups by identifier, name or WMO number, and a keyed
 * table of the places inside a map domain. */

/* One place of the location file. */
typedef struct {
    char name[21];   /* one word, at most 20 characters */
    char state[3];   /* state or province, at most 2 characters */
    char region[3];  /* country, at most 2 characters; "B_" marks a buoy */
    char id[10];     /* identifier, at most 9; "-..." as second char: none */
    int prior;       /* priority digit 0..9, smaller is more important */
    char mos;        /* '*' with the first flags marker, else ' ' */
    char ua;         /* '*' for an upper-air station, else ' ' */
    float lat;       /* degrees, south negative */
    float lon;       /* degrees, west negative */
    float el;        /* elevation, -9999.0 when missing */
    int wmo;         /* WMO number, -9999 missing, 99999 none */
    int num;         /* a further integer carried with the place */
} CTY_data;

/* Compact form of a place kept for plotting. */
typedef struct {
    char id[11];     /* the table key text */
    int wmo;         /* WMO number */
    float x;         /* grid coordinates in the domain */
    float y;
    float el;        /* elevation */
    int pr;          /* priority */
} CTY_locate;

typedef struct {
    int dtype;       /* file type given at open */
} CTY_info;

/* Stored entry in full mode (1). */
typedef struct {
    CTY_data cty;
    char *data;      /* user-data buffer, or null */
} stat_FULL_data;

/* Stored entry in located modes (2 and 3). */
typedef struct {
    CTY_locate loc;
    char *data;      /* user-data buffer, or null */
} stat_XY_data;

/* Called for each stored place with its user-data buffer. */
typedef int (*CTY_enter_fn)(CTY_data *cty, char *data);

#define CTY_MAX_PLACES 4000
#define CTY_BYTES_PER_PLACE 59

/* File layer (cty_read.cpp). */
int CTY_data_init(CTY_data *cty);
/* access 0 read, 1 write; the descriptor, or -1. */
int CTY_open(const char *filename, int access, int type);
int CTY_getinfo(int fd, CTY_info *info);
int CTY_rewind(void);
int CTY_close(void);
/* Fields converted (10 for a full line), or -1 at the end or with no file. */
int CTY_read(int fd, CTY_data *cty);
/* Chooses ("city_file", else filename, else "sao.cty") and opens the file;
 * *count gets the estimated number of places. Descriptor or -1. */
int CTY_open_file(const char *filename, int *count);
/* Single look-ups: 1 found, 0 not. */
int CTY_get(const char *filename, const char *id, CTY_data *cty);
int CTY_get_loc(const char *filename, const char *id, float *lat, float *lon);
/* Resource "stat_prior", 10 when not set. */
int CTY_get_prior(void);

/* Keyed table of places (cty_tool.cpp). */
/* Selection: index of the first spec the place satisfies, -1 none, 1 no specs. */
int CTY_data_cmp(int nspec, const char *const *specs, const CTY_data *cty);
int CTY_id_cmp(const char *spec, const char *id);
int CTY_ids_cmp(int nspec, const char *const *specs, const char *id);
/* mode 1 full, 2 located, 3 located with nearest search; prior -9999 for the
 * default. The descriptor, or 0 when no file could be opened. */
int CTY_store(const char *filename, int mode, const Domain *dom, int prior);
/* 1 with the entry copied (CTY_data in mode 1, CTY_locate in modes 2, 3). */
int CTY_search(const char *id, void *dest);
/* Nearest stored place within 49 tenths of a degree (mode 3): 1 or 0. */
int CTY_search_loc(CTY_locate *loc, float lat, float lon);
char *CTY_get_data(const char *key);
/* 0 restarts, other goes on; null at the end. */
char *CTY_next_data(int flag);
int CTY_clear_data(int flag);
int CTY_make_entry_simple(const char *id, const char *wmo);
int CTY_set_id_type(int type);
int CTY_data_size(int size);
int CTY_enter_func(CTY_enter_fn func);
TAB_table *CTY_get_table(void);
int CTY_clear(void);

/* ==== END cty ==== */

#ifdef __cplusplus
}
#endif

#endif /* ZORCTY_H */
