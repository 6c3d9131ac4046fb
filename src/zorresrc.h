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

/* Resource keys; key lists handed to RES_init end with RES_null. */
typedef enum res_type {
    RES_null = 0, RES_age, RES_background, RES_batch, RES_bin_path, RES_bull_file,
    RES_city_file, RES_color_cgrid, RES_color_clabel, RES_color_cloud, RES_color_cmap,
    RES_color_cont, RES_color_conts, RES_color_data, RES_color_echo, RES_color_fill,
    RES_color_front, RES_color_grid, RES_color_hodo, RES_color_hodtxt, RES_color_label,
    RES_color_labels, RES_color_line, RES_color_map, RES_color_pop, RES_color_rep,
    RES_color_sound, RES_color_table, RES_color_text, RES_color_therm,
    RES_color_thrmtxt, RES_color_wind, RES_color_wx, RES_command, RES_commands,
    RES_con_base, RES_con_bases, RES_con_interval, RES_con_intervals, RES_con_path,
    RES_current, RES_data_path, RES_data_src, RES_default, RES_draw, RES_decode_hour,
    RES_device, RES_file_param, RES_file_path, RES_filename, RES_filenames,
    RES_font_list, RES_forecast, RES_geometry, RES_grid_num, RES_grid_path,
    RES_grid_type, RES_help, RES_hour, RES_icon, RES_identifier, RES_identifiers,
    RES_identifierp, RES_image_path, RES_in_file, RES_in_files, RES_ingest_port,
    RES_ingestor, RES_input, RES_label, RES_labels, RES_level, RES_map_file,
    RES_message, RES_model, RES_name, RES_name_conv, RES_num_grid, RES_num_hour,
    RES_object_param, RES_out_file, RES_out_files, RES_output, RES_parameter,
    RES_plot_domain, RES_plot_format, RES_plot_param, RES_plot_range, RES_plot_scale,
    RES_plot_type, RES_plot_types, RES_position, RES_product, RES_program,
    RES_raw_path, RES_read_conf, RES_region, RES_save_param, RES_stat_prior, RES_state,
    RES_table, RES_time, RES_title, RES_unit, RES_values, RES_variable, RES_watch_path,
    RES_window_num, RES_color_watch, RES_log_file, RES_grid_domain, RES_inputg,
    RES_text_path, RES_model_path, RES_sat_path,
    RES_num_keys /* one past the last key */
} res_type;

/* How a resource's text is converted (RES_conv_data). */
typedef enum DEF_convert {
    CV_none = 0, CV_bool = 1, CV_int = 2, CV_short = 3, CV_long = 4, CV_float = 5,
    CV_string = 6, CV_strcpy = 7, CV_path = 8, CV_mess = 9, CV_draw = 10,
    CV_current = 11, CV_hour = 12, CV_region = 13, CV_name = 14, CV_ingestor = 15,
    CV_file_param = 16, CV_device = 17, CV_plot_type = 18, CV_color = 19,
    CV_domain = 20, CV_strings = 21, CV_batch = 22, CV_help = 23
} DEF_convert;

/* One entry of a command's resource description table.
 * cmd holds the option text (without dash) of a keyed option, or, for a
 * positional resource, a small number cast to a pointer: 1 = the first
 * positional argument, 10 = every positional argument as a list. Any value
 * of RES_POS_MAX or less is a position. */
typedef struct RES_defobj {
    const char* def;  /* resource name; "" = inert entry, NULL = end of table */
    const char* env;  /* environment variable named for the resource */
    const char* cmd;  /* option text, or a position (see above) */
    DEF_convert cvt;  /* conversion type */
    void* out;        /* destination of the converted value, or NULL */
    int* num;         /* CV_strings: where the item count goes, or NULL */
} RES_defobj;

#define RES_POS_FIRST ((const char*)1)   /* cmd of the first positional argument */
#define RES_POS_LIST ((const char*)10)   /* cmd of the list of positional arguments */
#define RES_POS_MAX 10                   /* cmd values up to this are positions */
#define RES_MAX_DEFOBJ 75                /* description table size, end entry included */
#define RES_FREE_INDEX (-9999)           /* index of a resource no entry describes */
#define RES_PROGNAME_LEN 256             /* room RES_get_progname needs in prog */
#define RES_STRCPY_LEN 256               /* CV_strcpy copies at most this - 1 characters */

/* One node of the resource store. */
typedef struct res_obj {
    int index;            /* position in the description table, or -9999 */
    char* name;           /* owned; compared exactly */
    char* data;           /* owned text or NULL; list items separated by newlines */
    DEF_convert cvt;      /* conversion when created or last replaced */
    struct res_obj* next; /* next node */
} res_obj;

/* Start-up of every command: reset run flags, build the description table
 * from res_key (keyed options) and res_pos (positional resources), both
 * ended by RES_null, decode every source, take "zortz". Returns 1. */
int RES_init(int argc, const char* const* argv, const res_type* res_key, const res_type* res_pos);
/* Fills the store from the search list, environment and command line, then
 * converts the described resources. Returns 0. */
int RES_decode(const char* progname, const char* clss, int argc, const char* const* argv,
               RES_defobj* def_table);
/* Store: 0 on success, -1 when no node could be created. */
int RES_new(int index, const char* name, const char* data, DEF_convert cvt);
int RES_append(int index, const char* name, const char* data, DEF_convert cvt);
int RES_put(const char* name, const char* value);
/* The node's text (owned by the store), "" for a node without text, NULL
 * when no node has that name. */
char* RES_get(const char* name);
int RES_getval(const char* name, void* out, DEF_convert cvt);
/* Splits the node's text (at newlines for CV_strings, else commas); the
 * list belongs to the caller (free_parsed_array). Returns the count. */
int RES_getvals(const char* name, int* paramc, char*** paramv);
int RES_list(void);
int RES_fill_obj(RES_defobj* obj, const char* def, const char* env, const char* cmd,
                 DEF_convert cvt, void* out, int* num);
int RES_enter(RES_defobj* obj, res_type key);
int RES_setCL(int argc, const char* const* argv);
char* RES_get_prog(void);
/* Base name of argv[0] copied into prog (which must hold RES_PROGNAME_LEN
 * bytes; longer names are cut), or, with prog NULL, into a new buffer that
 * the caller frees ("ZOR", not to be freed, when allocation fails). */
char* RES_get_progname(char* prog);
/* Bounded form: copies at most size-1 bytes into prog. Returns prog. */
char* RES_get_progname_n(char* prog, size_t size);
/* The head of the store (a node that holds no resource); walk ->next. */
res_obj* RES_get_root(void);

/* ==== END resrc ==== */

/* ==== BEGIN def_read: defaults files (def_read.cpp) ==== */

/* One process-wide reader with one defaults file open at a time. Lines are
 * returned while every open IF block is true; the tag list and the condition
 * stack carry over from one file to the next. */
#define DEF_PROG_LEN 29     /* program name and matching title, characters */
#define DEF_TARGET_LEN 39   /* matching target of DEF_cmp and DEF_env */
#define DEF_VALID_LEN 59    /* matching target of DEF_valid */
#define DEF_LINE_LEN 249    /* longer lines are read in pieces of this size */
#define DEF_PATTERN_LEN 39  /* DEF_get writes at most this + 1 bytes to resrc */
#define DEF_VALUE_LEN 199   /* DEF_get and DEF_env write at most this + 1 bytes to value */
#define DEF_NAME_LEN 79     /* defaults file names */
#define DEF_MAX_TAGS 10     /* tags held at once */
#define DEF_MAX_NEST 10     /* nested IF levels */

int DEF_open(const char *filename);
int DEF_close(void);
int DEF_get(char *resrc, char *value);
int DEF_cmp(const char *resrc, const char *pattern);
int DEF_valid(const char *pattern);
int DEF_parse_name(const char *str, char *ostr);  /* ostr: room for DEF_PATTERN_LEN + 1 */
int DEF_env(const char *resrc, const char *env, char *value);
int DEF_prog(void);         /* also starts a new reading pass: empties the condition stack */
int DEF_name(const char *name);
int DEF_title(const char *title);
int DEF_tag(const char *str);
int DEF_clr_tag(void);

/* ==== END def_read ==== */

/* ==== BEGIN flag: resource conversion and run flags (flag.cpp) ==== */

/* Run flags: FLAG_NUM signed 64-bit words, FLAG_UNSET meaning not set. */
#define FLAG_NUM 30
#define FLAG_UNSET (-9999)
#define FLAG_DEVICE 2       /* output device code (CV_device) */
#define FLAG_PLOT_TYPE 11   /* plot type code (CV_plot_type) */
#define FLAG_FILE_PARAM 15  /* file parameter mode (CV_file_param) */
#define FLAG_BATCH 19       /* batch mode, on when > 0 */
#define FLAG_HELP 20        /* help requested, on when > 0 */

/* Plot elements: PLOT_NUM entries, all 1 at start. Entry 0 is kept equal to
 * the sum of entries 1-6, entry 12 to the sum of entries 0-11. */
#define PLOT_NUM 13

int FLAG_get(int flag);             /* 0 when flag is outside 0-29 */
long FLAG_getl(int flag);
int FLAG_set(int flag, int value);  /* 0, or -1 when flag is outside 0-29 */
int FLAG_setl(int flag, long value);
int FLAG_reset(int value);
int FLAG_resetl(long value);
int FLAG_batch(void);
int FLAG_set_batch(int value);
int FLAG_help(void);
int FLAG_setplot(int type, int value); /* 0, or -1 when type is outside 0-12 */
int FLAG_getplot(int type);            /* 0 when type is outside 0-12 */
int FLAG_resetplot(int value);

/* Converts a resource's text into out (its type follows cvt) or into the run
 * flags, plot elements, message level or file time. 1, or 0 when there is
 * nothing to convert. */
int RES_conv_data(const char* data, void* out, DEF_convert cvt);
int RES_set_device(const char* str);

/* ==== END flag ==== */

/* ==== BEGIN res_help: resource help (res_help.cpp) ==== */

/* Help listing of a command's options; key lists end with RES_null. */
int RES_help_print(const char *name, const res_type *res_key, const res_type *res_pos);
int RES_help_item(res_type res);

/* ==== END res_help ==== */

#ifdef __cplusplus
}
#endif

#endif /* ZORRESRC_H */
