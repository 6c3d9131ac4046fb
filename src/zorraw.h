/* Raw point-data files.
 * Usable from C and C++: plain structs and functions with C linkage. */
#ifndef ZORRAW_H
#define ZORRAW_H

#include <stdio.h>
#include <stddef.h>
#include "zor.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ==== BEGIN raw_read: raw text data files (raw_read.cpp) ==== */
/* A raw file: "ZORRAW", a date label line, a description line ("!" before
 * it when a field list of name:description:format tokens follows, ending
 * with a token that begins "$"), then one line per station: identifier,
 * coordinates, fields separated by blanks ("-" missing; "a,b" two values;
 * optional "name=" before and ":format" after a value). Station lines are
 * read up to RAW_LINE_MAX characters; the rest of a longer line is skipped.
 *
 * Fields are numbered across the whole line: 0 the identifier, then the
 * coordinates, then the data fields (field_off of them come first; files
 * written here declare "id lat lon", so their first data field is 3). A
 * numeric selector n below 76 names field n - 7: selector 10 is the first
 * data field of every file written here. Stations are numbered from 0, in
 * file order. */
#define RAW_MAX_FILES 5        /* slots of the open-file table */
#define RAW_MAX_FIELDS 75      /* declared fields and field offsets of a line */
#define RAW_LINE_MAX 400       /* characters of a station line */
#define RAW_FIELD_NAME_LEN 20  /* 19 characters and a NUL */
#define RAW_FIELD_INFO_LEN 60
#define RAW_FIELD_FMT_LEN 40
#define RAW_TEXT_LEN 30        /* RAW_report id and data */
#define RAW_FORMAT_LEN 40      /* RAW_report format */

/* One open raw file. */
typedef struct {
    FILE *file;       /* the stream */
    int fd;           /* 1 when open, -1 otherwise */
    int type;         /* 1 or 2: with header; 99: bare station lines */
    int access;       /* 0 read, 1 write, 2 append */
    int num;          /* number of the current station line; -1 before the first */
    int ind;          /* offset of the next field read in sequence; 0 at a
                         new line, -1 after the last field */
    int cur_field;    /* the next field read in sequence */
    int num_field;    /* declared fields */
    int field_off;    /* coordinate fields with the identifier: 1 identifier,
                         2 and pressure, 3 and latitude, longitude */
    char field[RAW_MAX_FIELDS][RAW_FIELD_NAME_LEN];
    char field_info[RAW_MAX_FIELDS][RAW_FIELD_INFO_LEN];
    char field_fmt[RAW_MAX_FIELDS][RAW_FIELD_FMT_LEN];
    int field_ind[RAW_MAX_FIELDS]; /* character offsets of the fields of the
                                      current line */
} RAW_file;

/* One field of one station. */
typedef struct {
    char id[RAW_TEXT_LEN];  /* station identifier */
    int type;               /* the field's selector number (its index + 7), or
                               the character offset of a name=value token;
                               the field kind when writing */
    int wmo;                /* the identifier as a number when it has more than
                               4 digits; -9999 otherwise */
    float lat, lon, elev;   /* position; pressure files hold the pressure in lat */
    int prior;
    float value[2];         /* -9999 when absent */
    char data[RAW_TEXT_LEN];     /* the field as written */
    char format[RAW_FORMAT_LEN]; /* the field's plotting format */
} RAW_report;

/* File summary. */
typedef struct {
    char datim[50];   /* date label line */
    char info[50];    /* description */
    char file[20];    /* file name as opened */
    char cmdline[200];
    Date date;        /* the date label decoded */
    int num_stat;     /* stations; -9999 when not known */
} RAW_info;

/* 1 when the file begins with "Z", 99 otherwise, -1 when it cannot be
 * opened. A standard stream: 1 ("stdn": 99); a command: 1 (not run). */
int RAW_chktype(const char *file);
/* Slot 0-4, or -1. "", "-", "std": standard stream with header; "stdn":
 * without ("std" and "stdn" in any case). access 0 read, 1 write, 2 append
 * (to a file with a header). *type in: 1 or 2 with header, 99 bare lines,
 * 0 to detect (read access; 1 when writing); out: the type used. A null
 * type counts as 0. */
int RAW_open(const char *file, int access, int *type);
int RAW_getinfo(int slot, RAW_info *info);
/* The writers (RAW_putinfo, RAW_putheader and RAW_write) and RAW_close of
 * a written file fail with -1 when the file cannot take what is written (a
 * full disk, a closed stream); the first failure prints an error, and every
 * later write of that file and its close fail too. Written text waits in a
 * buffer: a failure may show only at a later write or at the close, whose
 * result says whether the file was written whole. */
int RAW_putinfo(int slot, const RAW_info *info);
int RAW_putheader(int slot, const char *text);
int RAW_get_num_field(int slot);
/* Field index of a name (or of "-name"), or of a number below 76 (n - 7);
 * -1 when there is none. */
int RAW_get_field_ind(int slot, const char *name);
int RAW_set_field_name(int slot, int n, const char *name);
const char *RAW_get_field_name(int slot, int n);
int RAW_set_field_info(int slot, int n, const char *info);
const char *RAW_get_field_info(int slot, int n);
int RAW_set_field_fmt(int slot, int n, const char *fmt);
const char *RAW_get_field_fmt(int slot, int n);
/* One field of station num (from 0): selector "1" the next field in
 * sequence (0 after the last one, and the call after that starts the line
 * again), a number n below 76 field n - 7, "id" the identifier, a declared
 * name that field, any other name a name=value token of the line. 1
 * delivered; 0 not (a field the line is too short to hold, no name=value
 * token of that name, a selector that names no field at all: n < 7); -1 at
 * the end of the file. */
int RAW_read(int slot, RAW_report *rep, const char *field, int num);
int RAW_dec_line(int slot, int n, RAW_report *rep, const char *text);
/* mode 1 whole line, 3 start of a line, 5 end of a line, else one field.
 * 1 written; -1 for a file not open for writing or a write that failed. */
int RAW_write(int slot, const RAW_report *rep, int mode, int num);
int RAW_rewind(int slot);
int RAW_close(int slot);
/* ==== END raw_read ==== */

#ifdef __cplusplus
}
#endif

#endif /* ZORRAW_H */
