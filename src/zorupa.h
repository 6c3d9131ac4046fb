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

/* File types (UPA_open, UPA_chktype): 1, 2 short and long fixed coded text;
 * 3 full fixed coded text "ZORUPA"; 4 free-length "ZORUPA+"; 5 free-length
 * with station number and position "ZORUPAx"; 11 netCDF by station (knots,
 * feet); 12 netCDF by report (m/s, metres); 41 binary; 51 XML.
 * One upper-air file is open at a time. */
int UPA_chktype(const char *file);                       /* type or -1 */
/* access 0 read, 1 write; *type 0 (read only) is detected and set. */
int UPA_open(const char *file, int access, int *type);   /* descriptor or -1 */
int UPA_getinfo(int fd, UPA_info *info);
int UPA_putinfo(int fd, const UPA_info *info);
/* rep_type 0 surface; 1-16, 22, 23 one mandatory slot; 30 whole sounding;
 * 31 identifier and number; 32 identifier, number and position. */
int UPA_read(int fd, UPA_report *rep, int rep_type, int station);
int UPA_write(int fd, const UPA_report *rep, int rep_type, int station);
int UPA_rewind(void);
int UPA_close(int fd);
int UPA_mandatory(float p);                   /* slot 1-16, 0 for others */

/* Coded groups. The decoders return 0, or -1 for a missing group; the
 * encoders return 0, or -1 when they wrote the missing group, and leave the
 * five-character text in a module buffer read by encd_text. */
int decd_ph(const char *group, float *p, float *h);
int decd_td(const char *group, float *t, float *td);
int decd_wd(const char *group, float *dir, float *spd);
int encd_ph(float p, float h);
int encd_td(float t, float td);
int encd_wd(float dir, float spd);
const char *encd_text(void);

/* ==== END ua_read ==== */

/* ==== BEGIN ua_merge: sounding merge and interpolation (ua_merge.cpp) ==== */
/* ==== END ua_merge ==== */

/* ==== BEGIN ua_calc: sounding indices (ua_calc.cpp) ==== */
/* ==== END ua_calc ==== */

/* ==== BEGIN thm_tool: sounding analysis values and report (thm_tool.cpp) ==== */
/* ==== END thm_tool ==== */

/* ==== BEGIN ua_tool: sounding listings (ua_tool.cpp) ==== */
/* ==== END ua_tool ==== */

#ifdef __cplusplus
}
#endif

#endif /* ZORUPA_H */
