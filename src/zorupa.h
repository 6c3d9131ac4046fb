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

/* ==== BEGIN ua_read: upper-air data files (ua_read.cpp) ==== */
#define UPA_MAX_MAN 25    /* mandatory slots: 0 surface, 1-21 standard levels,
                             22 tropopause, 23 maximum wind */
#define UPA_MAX_SIG 200   /* significant temperature levels */
#define UPA_MAX_WND 100   /* significant wind levels */
#define UPA_CMDLINE_LEN 128

/* One level; every value -9999 when missing. */
typedef struct {
    float p;    /* pressure (hPa) */
    float h;    /* height: geopotential metres (mandatory), feet (wind levels) */
    float t;    /* temperature (deg C) */
    float td;   /* dew point (deg C) */
    float dir;  /* wind direction (degrees) */
    float spd;  /* wind speed (knots) */
} UPA_level;

/* One station's sounding. */
typedef struct {
    char id[11];     /* station identifier */
    char area[11];   /* region identifier */
    int wmo;         /* WMO station number */
    float lat, lon;
    float elev;      /* metres: the height of the surface level */
    int time;
    int type;
    UPA_level man[UPA_MAX_MAN];
    int numman;
    UPA_level sig[UPA_MAX_SIG];  /* p, t, td; top-down as read, first is the surface */
    int numsig;
    UPA_level wnd[UPA_MAX_WND];  /* h (feet), dir, spd */
    int numwnd;
} UPA_report;

/* File summary. */
typedef struct {
    char datim[40];                 /* date label */
    char file[20];                  /* date code "yymmddhh" */
    char cmdline[UPA_CMDLINE_LEN];  /* the creating command line */
    Date date;
} UPA_info;

/* ==== END ua_read ==== */

/* ==== BEGIN ua_merge: sounding merge and interpolation (ua_merge.cpp) ==== */
/* ==== END ua_merge ==== */

/* ==== BEGIN ua_calc: sounding indices (ua_calc.cpp) ==== */
/* ==== END ua_calc ==== */

/* ==== BEGIN thm_tool: sounding analysis values and report (thm_tool.cpp) ==== */
/* ==== END thm_tool ==== */

/* ==== BEGIN ua_tool: sounding listings (ua_tool.cpp) ==== */
/* Each prints one report at the message kind given and returns 0. */
int UPA_print_locate(M_type mess, UPA_report *report);
int UPA_print_man(M_type mess, UPA_report *report);
int UPA_print_sig(M_type mess, UPA_report *report);
int UPA_print_wnd(M_type mess, UPA_report *report);
int UPA_print_report(M_type mess, UPA_report *report);
/* The date text shown by UPA_print_locate (at most 39 characters kept). */
int UPA_set_datim(const char *text);
char *UPA_get_datim(void);
/* Missing values shown as dashes in the level-by-level analysis listing. */
int UPA_set_miss_dash(void);
/* ==== END ua_tool ==== */

#ifdef __cplusplus
}
#endif

#endif /* ZORUPA_H */
