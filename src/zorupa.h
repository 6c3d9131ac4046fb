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
/* Reads station `station` (0 the first) into rep. rep_type 0 surface; 1-16,
 * 22, 23 one mandatory slot; 30 whole sounding; 31 identifier and number; 32
 * identifier, number and position. 0 on success, when the whole report is
 * replaced; -1 at the end of the data or on failure. After -1 the report is
 * exactly as the caller left it, whatever the file type; a station whose
 * content is refused (cut short, malformed) prints an error. */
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
/* Merged profiles are arrays of UPA_level ordered upward (pressure
 * decreasing, heights in metres). A merged profile holds every input level it
 * can place: the caller's array must hold UPA_MAX_MERGED levels, which no
 * report can exceed (surface, 21 standard levels, 200 significant levels, 100
 * wind levels, tropopause and maximum wind). Levels are left out only by the
 * merge rules themselves (a significant level at a standard pressure, a wind
 * level without direction or below ground), each with a debug trace.
 * Index arrays map the report slots 0-23 to profile positions (-9999 when a
 * slot is not in the profile) and must hold UPA_MAX_MAN entries. */
#define UPA_MAX_MERGED (2 * UPA_MAX_MAN + UPA_MAX_SIG + UPA_MAX_WND)

/* Vertical coordinate codes: 1, 100, 101, 102, 115, 116 pressure (hPa; 1 is
 * also the surface of the current sounding, THERM_get_sfc); 103-106 height (m);
 * 113, 114 potential temperature (K). */
float UPA_get_level(int coord, const UPA_level *level);       /* level value */
float UPA_thick_top(int coord, float bottom, float thick);    /* -9999 thick: default */
float UPA_thick_bottom(int coord, float top, float thick);
/* One interpolated level per value; returns the number of profile levels below
 * the last value. Nothing is extrapolated above the top. */
int UPA_interp_levels(const UPA_level *levels, int count, int coord, const float *values,
                      UPA_level *out, int num);
int UPA_interp(const UPA_level *levels, int count, int coord, UPA_level *out, float value);
int UPA_calc_temp(UPA_level *levels, int count);              /* 0 */
float UPA_sfc_pres(const UPA_level *levels, const int *index);
/* Temperature profile of a report; returns the number of levels. */
int UPA_sm_merge(const UPA_report *rep, UPA_level *out, int *index);
/* Wind profile (ordered by height); returns the number of levels. */
int UPA_wm_merge(const UPA_report *rep, UPA_level *out, int *index);
int UPA_sw_merge(const UPA_report *rep, UPA_level *out, int *index);
int UPA_calc_height(UPA_level *levels, int count);            /* 0, -1 */
int UPA_calc_press(UPA_level *levels, int count);             /* 0 */
/* Whole-report forms: the temperature profile with its heights completed,
 * and the wind profile with its pressures completed; number of levels. */
int UPA_merge_array(const UPA_report *rep, UPA_level *out);
int UPA_wnd_merge_array(const UPA_report *rep, UPA_level *out);
/* ==== END ua_merge ==== */

/* ==== BEGIN ua_calc: sounding indices (ua_calc.cpp) ==== */
/* Soundings are UPA_level arrays from the surface upward: deg C, knots,
 * metres, hPa; -9999 missing. */

/* A wind: direction (degrees, where it blows from) and speed (knots). */
typedef struct {
    float dir;
    float spd;
} WIND;

typedef struct {
    float Satad;   /* equivalent potential temperature of the parcel's moist adiabat (K) */
    float plcl;    /* lifting condensation level (hPa) */
    float tlcl;    /* its temperature (K) */
    float cap;     /* largest environment-minus-parcel temperature below 500 hPa (deg C) */
    float lfc;     /* level of free convection (hPa), -1 when none */
    float el;      /* equilibrium level (hPa) */
    float mpl;     /* maximum parcel level (hPa) */
    float Bel;     /* net energy up to the equilibrium level (J/kg) */
    float Bmpl;    /* net energy at the maximum parcel level (J/kg) */
    float Bplus;   /* positive buoyant energy, CAPE (J/kg) */
    float Bminus;  /* negative energy below the LFC, CIN (J/kg, positive) */
    float wmax;    /* maximum updraft sqrt(2 Bplus) (m/s) */
} PARCEL_params;

typedef struct {
    float dir_shr;   /* turning of the storm-relative wind, bottom to top (deg) */
    float pos_hel;   /* positive storm-relative helicity (m2/s2) */
    float neg_hel;   /* negative storm-relative helicity */
    float tot_hel;   /* their sum */
    float ave_hel;   /* total per metre of depth */
    float rel_hel;   /* mean shear over mean vorticity */
    float hor_vort;  /* mean horizontal vorticity (1/s) */
    float stm_vort;  /* mean streamwise shear (1/s) */
} HELICITY_params;

typedef struct {
    float pos_shr;  /* mean veering shear per metre (1/s) */
    float neg_shr;  /* mean backing shear per metre (1/s) */
} SHEAR_params;

typedef struct {
    float index;  /* largest decrease of theta-e over a layer (K) */
    float base;   /* that layer's base pressure */
    float top;    /* and top pressure */
    float max;    /* largest theta-e (K) and its pressure */
    float maxp;
    float min;    /* smallest theta-e (K) and its pressure */
    float minp;
} THETAE_params;

/* Quantities of variable_calc and mean_value ("temp" ... "pres"). Temperatures
 * and the dew-point depression in deg C, potential temperatures in K, mixing
 * ratio and specific humidity g/kg, vapour pressure hPa, relative humidity %. */
#define UPA_VAR_TEMP 1
#define UPA_VAR_DEWP 2
#define UPA_VAR_RHUM 3
#define UPA_VAR_THETA 4
#define UPA_VAR_DEWD 5
#define UPA_VAR_MRAT 6
#define UPA_VAR_SHUM 7
#define UPA_VAR_VPRES 8
#define UPA_VAR_WETBLB 9
#define UPA_VAR_THETAW 10
#define UPA_VAR_THETAE 11
#define UPA_VAR_THETAV 12
#define UPA_VAR_VTEMP 13
#define UPA_VAR_HGHT 14
#define UPA_VAR_PRES 15
float variable_calc(int code, const UPA_level *level);

/* parcel may be null (no given parcel); the chosen parcel is copied into it. */
int parcel_calc(const UPA_level *levels, int count, UPA_level *parcel, int coord,
                PARCEL_params *out, float bottom, float thick);
float energy_calc(const UPA_level *p1, const UPA_level *p2, const UPA_level *e1,
                  const UPA_level *e2);
float cap_strength(const UPA_level *levels, int count, int coord, float bottom, float thick);
float lifted_index(const UPA_level *levels, int count, int coord, float bottom, float thick,
                   float top);
float total_totals(const UPA_level *levels, int count);
float vertical_totals(const UPA_level *levels, int count);
float cross_totals(const UPA_level *levels, int count);
float k_index(const UPA_level *levels, int count);
float sweat_index(const UPA_level *levels, int count);
float energy_index(const UPA_level *levels, int count);
float thickness(const UPA_level *levels, int count, int coord, float bottom, float top);
/* deg C per metre of the layer's heights, whatever the coordinate (x 1000 for
 * deg C/km); theta_lapse_rate K per metre, theta_pres_lapse_rate K per hPa;
 * -9999 over a layer of no thickness */
float lapse_rate(const UPA_level *levels, int count, int coord, float bottom, float top);
float theta_lapse_rate(const UPA_level *levels, int count, int coord, float bottom, float top);
float theta_pres_lapse_rate(const UPA_level *levels, int count, int coord, float bottom,
                            float top);
float static_stability(const UPA_level *levels, int count, int coord, float level);
float precip_water(const UPA_level *levels, int count);        /* inches */
float freezing_level(const UPA_level *levels, int count);
float wet_bulb_zero(const UPA_level *levels, int count);
int thetae_index(const UPA_level *levels, int count, THETAE_params *out);
float max_temperature(const UPA_level *levels, int count, int coord, float bottom, float thick);
float mean_value(const char *name, const UPA_level *levels, int count, int coord, float bottom,
                 float top);
int layer_parcel_mean(const UPA_level *levels, int count, int coord, float *w, float *theta,
                      float bottom, float top);
float pr_ccl(const UPA_level *levels, int count, int coord, float *w, float bottom, float thick);
int layer_wind_mean(const UPA_level *levels, int count, int coord, WIND *out, float bottom,
                    float top);
/* storm may be null (no storm motion) */
int helicity(const UPA_level *levels, int count, int coord, const WIND *storm,
             HELICITY_params *out, float bottom, float top);
int shear_layer(const UPA_level *levels, int count, int coord, const WIND *storm,
                SHEAR_params *out, float bottom, float top);
int bulk_richardson(const UPA_level *levels, int count, int coord, float *number, float *shear,
                    float bottom, float cape);
float energy_helicity(const UPA_level *levels, int count, int coord, const WIND *storm,
                      float bottom, float cape);
/* ==== END ua_calc ==== */

/* ==== BEGIN thm_tool: sounding analysis values and report (thm_tool.cpp) ==== */
#define THERM_ID_LEN 11

/* The analysis values of one sounding; -9999 missing. */
typedef struct {
    int wmo;
    float lat, lon, elev;
    float plcl, tlcl;     /* LCL pressure (hPa) and temperature (K) */
    float frz;            /* freezing level (hPa) */
    float wb0;            /* wet-bulb zero (hPa) */
    float lapse57;        /* 700-500 hPa lapse rate (deg C/km) */
    float max_t;          /* estimated maximum temperature (deg C) */
    float precip;         /* precipitable water (inches) */
    float mean_rh;        /* surface-500 hPa mean relative humidity (%) */
    float thick;          /* 1000-500 hPa thickness (m) */
    THETAE_params thetae;
    float ccl, wbar, ct;  /* convective condensation level, its mixing ratio, temperature (K) */
    float li, cap, si;    /* lifted index, cap strength, Showalter index */
    float tt, k, sweat, ei;
    UPA_level par_lev;    /* the lifted parcel */
    PARCEL_params parcel;
    HELICITY_params helicity;
    SHEAR_params shear;
    float brn, bshear;    /* bulk Richardson number and its shear term */
    float ehi;            /* energy-helicity index */
} THERM_values;

/* Sets every field of the process-wide values to -9999. Returns 0. */
int THERM_init_values(void);
THERM_values *THERM_get_values(void);
/* The surface level of the current sounding (all -9999 until one is set). */
UPA_level *THERM_get_sfc(void);
/* Station identifier (cut to THERM_ID_LEN - 1 bytes), date, tropopause and
 * maximum-wind levels of the current sounding; a null argument clears that
 * item (-9999). Returns 0. */
int THERM_set_station(const char *id, const Date *date, const UPA_level *trop,
                      const UPA_level *mwnd);
/* Copies them out; id must hold THERM_ID_LEN bytes; null arguments are
 * skipped. Returns 0. */
int THERM_get_station(char *id, Date *date, UPA_level *trop, UPA_level *mwnd);
/* The analysis of one sounding (thm_report.cpp). The profiles are copied and
 * kept until the next THERM_set_data; the surface level is the temperature
 * profile at the given pressure. Returns 0 (-1 when they cannot be kept). */
int THERM_set_data(const UPA_level *sm, int sm_num, const UPA_level *wm, int wm_num,
                   float pressure);
/* Reads "plot_param": page, nopage, par=name:t:td. Returns 0. */
int THERM_param(void);
int THERM_calc(void);     /* every analysis value; 0 */
int THERM_indices(void);  /* prints the report; 0 */
/* When memory runs out, the UPA_ and THERM_ entries that build or keep
 * arrays print an error and return their failure value: -1 (THERM_out_raw 0,
 * UPA_interp_levels and the merges 0 levels); nothing is thrown to the
 * caller. */
/* Temperature levels without a direction take the wind profile's at their
 * pressure. Returns 0. */
int UPA_calc_wind(UPA_level *sm, int sm_num, const UPA_level *wm, int wm_num);
/* Writes the raw sounding file: 1, or 0 when it cannot be written. */
int THERM_out_raw(void);
UPA_level *THERM_get_SM(void);   /* the kept profiles (null when empty) */
int THERM_get_SM_num(void);
UPA_level *THERM_get_WM(void);
int THERM_get_WM_num(void);
WIND *THERM_get_storm(void);     /* storm motion; -9999 when missing */
int THERM_set_storm(float dir, float spd);
/* Parcel type (1 surface, 2 mixed layer, 3 maximum temperature, 5 given);
 * copies out the layer depth and the given parcel when not null. */
int THERM_get_parcel(float *thick, UPA_level *par);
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
