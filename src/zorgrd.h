/* Grids: GRIB framing and decoding, grid files.
 * Usable from C and C++: plain structs and functions with C linkage. */
#ifndef ZORGRD_H
#define ZORGRD_H

#include <stdio.h>
#include <stddef.h>
#include "zor.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ==== BEGIN grd_read: grid files (grd_read.cpp) ==== */
/* File type codes of GRD_file.type. */
#define GRD_TYPE_UNKNOWN 0   /* detect on open (read only) */
#define GRD_TYPE_OLD     1   /* package text grid, no header line */
#define GRD_TYPE_TEXT    2   /* package text grid, "ZORGRID" */
#define GRD_TYPE_BINARY  3   /* package text grid with binary values */
#define GRD_TYPE_INDEX   4   /* package grid index, "ZORGRID4" */
#define GRD_TYPE_CDF     11  /* netCDF */
#define GRD_TYPE_GRIB    21  /* GRIB editions 0, 1, 2 */
#define GRD_TYPE_BULL    22  /* coded-grid text bulletin */

#define GRD_MAX_FILES 15     /* slots of the open-file table */
#define GRD_MAX_VARS  15     /* netCDF data variables taken per file */

/* File summary, filled by GRD_getinfo and consumed by GRD_putinfo. */
typedef struct {
    char datim[40];   /* date/time label of the file */
    int max_x, max_y; /* largest grid dimensions (netCDF creation) */
    int grid_type;    /* 1: irregular point set; else a map projection */
    Date date;        /* the file's base date */
} GRD_info;

/* One grid and its description. */
typedef struct {
    int type;         /* model grid number (GRIB: grid definition number) */
    int source;       /* originating centre; GRIB pass-through: bytes to write */
    int version;      /* encoding version of the record */
    char datim[50];   /* date/time label of the grid */
    char info[70];    /* description of the variable and level */
    Date date;        /* valid or base date */
    int model;        /* generating model number */
    int ltype;        /* vertical level type */
    int level;        /* level value */
    int time;         /* forecast hour */
    int var;          /* variable code */
    char units[15];   /* units of the values */
    Domain domain;    /* projection, centre, spacing and size */
    float *grid;      /* nx * ny values, x fastest; owned by the report
                         (system allocator), NULL until a read allocates it */
} GRD_report;

/* One open grid file (a slot of the open-file table). */
typedef struct {
    FILE *file;       /* the stream (stream types) */
    FILE *hfile;      /* GRIB header index file, or NULL */
    char datim[50];   /* first date label read from the file */
    Date date;
    int fd;           /* netCDF id; 1 for stream files; -1 when closed */
    int grid;         /* netCDF own layout: grid_type; GRIB: edition (10 for
                         edition 0 from centre 98) */
    int type;         /* file type code */
    int itype;        /* sub-type (GRIB wrapping kind, netCDF layout...) */
    char var_nm[50];  /* netCDF variable forced by "GRIDVAR" */
    int var[GRD_MAX_VARS];       /* variable code of each data variable */
    int values_id[GRD_MAX_VARS]; /* their netCDF variable ids */
    int var_num;      /* how many */
    int cur_var;      /* the one being read; -1 before the first */
    int num;          /* sequence number of the current grid */
    long max_num;     /* grids available (netCDF) */
    long x_size, y_size, z_size, t_size; /* netCDF dimension lengths */
    int x_dim, y_dim, z_dim, t_dim;      /* their ids; -1 when absent */
    int x_coord_id, y_coord_id, proj_id, lat1_id, lat2_id, lon1_id, lon2_id,
        datim_id, info_id, source_id, version_id, model_id, type_id, ltype_id,
        level_id, time_id, var_id, dx_id, dy_id, nx_id, ny_id;
} GRD_file;

int GRD_chktype(const char *file);
int GRD_open(const char *file, int access, int *type);
int GRD_hdr_open(int grd_fd, const char *file);
int GRD_use_hdr_file(int flag);
int GRD_set_format(const char *format);
int GRD_getinfo(int grd_fd, GRD_info *info);
int GRD_putinfo(int grd_fd, GRD_info *info);
/* Reads grid *grdnum (1 the first) into grd; *grdnum returns the file's
 * current number. 0 on success (GRIB: 1 for a message without data), -1 at
 * the end of the data or on failure. After -1 the report is exactly as the
 * caller left it (description and values array), whatever the file type; a
 * file whose content is refused (cut short, malformed) prints an error. On
 * success a values array the report held is released or replaced, except by
 * a description-only read (rep_type 1 or 2) of a GRIB or netCDF file, which
 * keeps it. */
int GRD_read(int grd_fd, GRD_report *grd, int rep_type, int *grdnum);
/* 0, or -1 when the report, its values, the descriptor or the type cannot
 * be written, or the file did not take the record (a full disk, a closed
 * standard output: an error is printed). A record written to a stream is
 * flushed before GRD_write returns. */
int GRD_write(int grd_fd, GRD_report *grd, int rep_type, int grdnum);
int GRD_rewind(int grd_fd);
/* 0; -1 for an unknown type, or when a file opened for writing could not be
 * closed whole (an error is printed). */
int GRD_close(int grd_fd);
int GRD_setpos(int grd_fd, long offset, int grdnum);
long GRD_get_pos(void);
int GRD_get_header(int grd_fd, char *buffer);
GRD_file *GRD_get_gfile(int grd_fd);
/* ==== END grd_read ==== */

/* ==== BEGIN grib: GRIB message framing and headers (grib.cpp) ==== */
int GRIB_header(int grd_fd);
int GRIB_header_zor(int grd_fd);
int GRIB_header_ldm(int grd_fd, long old_pos);
int GRIB_header_old_zor(int grd_fd);
int GRIB_header_raw(int grd_fd, long old_pos);
int GRIB_search(int grd_fd);
long GRIB_next(int grd_fd, int where);
/* Copies the current message, heading and trailer included, into *pointer;
 * a null *pointer gets a block from malloc (the caller frees it), otherwise
 * *size on entry is the room of the caller's block and a longer message is
 * refused (-1). *size returns the bytes read. */
long GRIB_get_raw(int grd_fd, char **pointer, long *size);
int GRIB_get_info(int grd_fd, GRD_info *info);
/* header: room for 18 characters and the terminator. */
void GRIB_get_WMO_header(int grd_fd, char *header);
int GRIB_get_version(void);
int GRIB_get_type(void);
void GRIB_set_max_bad(int val);
int GRIB_read_section(int grd_fd);
int GRIB_get_sect(void);
int GRIB_get_slen(void);
int GRIB_skip_section(int grd_fd);
/* ==== END grib ==== */

/* ==== BEGIN grib1: GRIB edition 0 and 1 decoding (grib1.cpp) ==== */
int GRIB_PDB(int grd_fd, GRD_report *grd);
int GRIB_decode_PDB(unsigned char *pdb, GRD_report *grd);
int GRIB_set_var(GRD_report *grd);
int GRIB_GDB(int grd_fd, GRD_report *grd);
int GRIB_set_domain(int grid, Domain *domain);
int GRIB_BMB(int grd_fd);
int GRIB_BDB(int grd_fd, GRD_report *grd);
long GRIB_bit_read(int grd_fd);
int GRIB_BMB_read(void);
float GRIB_flt_conv(const unsigned char *octets);
double GRIB_scl_conv(const unsigned char *octets);
/* ==== END grib1 ==== */

/* ==== BEGIN grib2: GRIB edition 2 decoding (grib2.cpp) ==== */
/* Result of a parameter table look-up ("grib2_var.lup"). */
typedef struct {
    int ind;          /* package variable number, or disc*1000000+cat*1000+param */
    int ver;          /* edition (not set by the look-up) */
    int src, disc, cat, param;
    char name[20];    /* short name */
    char units[30];
    char lname[80];   /* long name */
} GribParam;

int GRIB_IDS(int grd_fd, GRD_report *grd);
int GRIB_GDS(int grd_fd, GRD_report *grd);
int GRIB_PDS(int grd_fd, GRD_report *grd);
int GRIB_DRS(int grd_fd, GRD_report *grd);
int GRIB_BMS(int grd_fd);
int GRIB_DS(int grd_fd, GRD_report *grd);
GribParam *GRIB_get_ver2_param(GribParam *result, int src, int disc, int cat,
                               int param);
int GribParam_init(GribParam *param);
float GRIB_ieee_float_conv(const unsigned char *octets);
/* ==== END grib2 ==== */

/* ==== BEGIN grib_param: GRIB parameter names and units (grib_param.cpp) ==== */
int GRIB_units(GRD_report *grd);
const char *GRIB_cdf_units(int var);
/* ==== END grib_param ==== */

/* ==== BEGIN grd_tool: grid derivatives (grd_tool.cpp) ==== */
/* Finite differences of one grid or a pair of wind grids; -9999 is missing.
 * Spacings are in 100 km (latitude-longitude grids: 1.11195 per degree, x
 * per row); y grows northward although row 0 is the northernmost. The
 * output takes the domain of the first input; when its grid is NULL, nx*ny
 * floats are allocated (malloc) and stored in it for the caller to free.
 * Every input grid must have the first one's nx and ny. Result 0, or -1 when
 * the output cannot be allocated or the inputs cannot be used. */
int GRD_dx(GRD_report *grd, GRD_report *out);
int GRD_dy(GRD_report *grd, GRD_report *out);
int GRD_laplacian(GRD_report *grd, GRD_report *out);
/* z may be NULL. */
int GRD_converge(GRD_report *u, GRD_report *v, GRD_report *z, GRD_report *out);
int GRD_vorticity(GRD_report *u, GRD_report *v, GRD_report *out);
int GRD_deformation1(GRD_report *u, GRD_report *v, GRD_report *out);
int GRD_deformation2(GRD_report *u, GRD_report *v, GRD_report *out);
int GRD_advection(GRD_report *u, GRD_report *v, GRD_report *z, GRD_report *out);
/* In place, by word: "add", "sub", "sub-", "mul", "div", "div-" the
 * Coriolis parameter (1e-5/s); "lat", "lon", "projx", "projy" the point's
 * coordinates. Other words change nothing. 0. */
int GRD_coriolis(GRD_report *grd, const char *oper);
int GRD_point_locate(GRD_report *grd, const char *oper);
/* Grid-relative to earth-relative winds, in place. 0 (-1: sizes differ). */
int GRD_correct_UV(GRD_report *u, GRD_report *v);
/* ==== END grd_tool ==== */

#ifdef __cplusplus
}
#endif

#endif /* ZORGRD_H */
