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
/* Message kind and level mask: eight groups of four sub-level bits each
 * (a to d from the lowest bit up), print lowest, debug highest. */
typedef uint32_t M_type;

#define M_PRINT 0x0000000FU  /* results and prompts */
#define M_ERROR 0x00000030U  /* errors */
#define M_WARN  0x000000C0U  /* warnings */
#define M_MESS  0x00000F00U  /* banners and notices */
#define M_OUT1  0x0000F000U  /* first level of detail */
#define M_OUT2  0x000F0000U
#define M_OUT3  0x00F00000U
#define M_OUT4  0x0F000000U
#define M_DEBUG 0xF0000000U  /* traces */
#define M_SUB_A 0x11111111U  /* sub-level a of every group */
#define M_SUB_B 0x22222222U
#define M_SUB_C 0x44444444U
#define M_SUB_D 0x88888888U

#if defined(__GNUC__) || defined(__clang__)
#define ZOR_PRINTF_LIKE(f, a) __attribute__((format(printf, f, a)))
#else
#define ZOR_PRINTF_LIKE(f, a)
#endif

/* Prints when kind shares a bit with the level; 1 when it reached the screen. */
int MESS_print(M_type kind, const char *format, ...) ZOR_PRINTF_LIKE(2, 3);
/* oper 0/10/20 set (with every lower bit), 1/11/21 add, -1/9/19 remove;
 * oper <= 4 counts as an explicit setting, oper >= 16 yields to one. Returns 0. */
int MESS_set(int oper, M_type level);
/* Applies a "-me" setting string (comma-separated items). Returns 0. */
int MESS_set_str(const char *str);
M_type MESS_get(void);
int MESS_check(M_type level);
int MESS_check_set(void);
int MESS_get_max_lines(void);
/* Additional output file chosen by a program (FILE_open with access). */
int MESS_file(const char *filename, const char *access);
int MESS_file_close(void);
/* 1 screen, 0 file only, -1 screen and time-stamped file, 2 file reopened per message. */
int MESS_set_out(int value);
/* 2 pages the screen, 0 forbids pausing, 1 pauses only when asked. */
int MESS_set_page(int value);
/* Pauses a listing: prints mess and waits for one character of input. */
int MESS_hold(M_type kind, const char *mess);
/* Prints the program banner "      title (Ver version)" at kind mess. */
int MESS_print_prog(const char *title);
/* ==== END mess ==== */

/* ==== BEGIN string: string helpers and command parsing (string.cpp) ==== */
/* Parsed arrays: element 0 owns one heap copy of the whole text; release
 * with free_parsed_array. parse_command(_line) vectors end with a null. */
int parse_string(const char *string, char delim, int *argc, char ***argv);
int parse_command(const char *string, int *argc, char ***argv);
int parse_command_line(const char *command, const char *string, int *argc, char ***argv);
int free_parsed_array(int argc, char **argv);
/* Index (from 0) of the item named arg, else its number (1..num_items), else -9999. */
int chk_arg(const char *arg, const char *const *items, int num_items);
/* format "width.digits.mindecimals"; returns buf. */
char *set_num(char *buf, const char *format, double x);

int stricmp(const char *s1, const char *s2);
int strnicmp(const char *s1, const char *s2, int n);
int searchstr(const char *const *list, int n, const char *s);
char *strlstr(const char *s1, const char *s2);

/* New heap strings, freed by the caller; null when memory runs out. */
char *create_string(const char *s);
char *create_strcat(const char *old, const char *delim, const char *s);

/* dst must hold n+1 bytes. */
int strntcpy(char *dst, const char *src, int n);
int strmcat(char *s1, const char *s2, int m);

int fill_string(char *s, char tar, char fill);
int strip_string(char *s, char tar);
int wsstrip_string(char *s);
int wstrim_string(char *s);
int trim_string(char *s);
int trim_cr_string(char *s);
int strip_spaces(char *s);
int strip_escape(char *s);
int shift_string(char *s, int n);
int up_string(char *s);
int low_string(char *s);
int clean_line(char *s);

int string_is_float(const char *s);
int string_is_alpha(const char *s);
int string_is_num(const char *s);
int string_is_num_len(const char *s, int len);
int string_is_blank(const char *s);
/* ==== END string ==== */

/* ==== BEGIN system: process control and prompts (system.cpp) ==== */
#define ZOR_MAX_PROC 10        /* slots of the background-process table */
#define ZOR_PROC_NAME_LEN 15   /* program name: 14 characters and a NUL */
#define ZOR_PROC_FILE_LEN 70   /* redirection file names: 69 characters and a NUL */
#define ZOR_RUN_CHDIR 1        /* ZOR_run flag: child changes to the program's directory */
#define ZOR_RUN_BACKGROUND 2   /* ZOR_run flag: run the child in the background */

/* One entry of the background-process table; id -1 marks a free slot. */
typedef struct {
    int index;
    char name[ZOR_PROC_NAME_LEN];
    int id;
} proc_item;

const char *ZOR_version(void);
void ZOR_exit(int status);
int ZOR_get_pid(void);
int ZOR_back_proc(void);
int ZOR_run(const char *path, char *const argv[], char *const envp[], int flags);
int ZOR_run_func(int (*func)(int), int arg);
int ZOR_add_proc(int id, const char *name);
int ZOR_numproc(void);
int ZOR_proc(int id);
int ZOR_proc_id(int slot);
const char *ZOR_proc_name(int slot);
int ZOR_set_proc(int slot, int id);
int ZOR_clr_proc(int slot);
int ZOR_chk_proc(int slot);
int ZOR_set_infile(const char *file);
int ZOR_set_outfile(const char *file);
int ZOR_sleep(float seconds);
int ZOR_init_time(void);
float ZOR_elapse_time(void);
int ZOR_get_virt_mem(void);
int ZOR_set_command(const char *line);
/* Prompts: ZOR_promptl allocates 81 bytes and ZOR_prompts length+1 bytes when
 * dest is null (the caller frees them); a non-null dest must hold 20 bytes
 * (ZOR_promptl) or length bytes, at least 2 (ZOR_prompts).  Answer lines are
 * cut at 79 characters (the rest of a longer line is dropped).  At the end of
 * input the word prompts return null and the number prompts 0. */
char *ZOR_promptl(const char *prompt, char *dest);
char *ZOR_prompts(const char *prompt, char *dest, int length);
float ZOR_promptf(const char *prompt);
int ZOR_promptd(const char *prompt);

/* ==== END system ==== */

/* ==== BEGIN tools: line readers, byte order and station numbers (tools.cpp) ==== */
/* Line readers: each leaves the stream before the line end of the line
 * read; the next call consumes it. dest holds limit+1 bytes (161 for
 * fgetline). Longer lines are returned in pieces by successive calls. */
#define FGETLINE_MAX 160
int fgetline(FILE *fp, char *dest);
int fgetnline(FILE *fp, char *dest, int limit);
int fgetstring(FILE *fp, char *dest, int limit);
int fget_rawstring(FILE *fp, char *dest, int limit);
int fskipline(FILE *fp);

/* Byte order: flag -1 never reverse, 1 data big-endian, 2 data little-endian. */
int swap_setup(int flag);
int swap_short(void *p);
int swap_long(void *p);
int swap_double(void *p);
int swap_shorts(void *p, int count);
int swap_longs(void *p, int count);
int fread_short_swap(void *buf, FILE *fp);
int fread_long_swap(void *buf, FILE *fp);
int fread_double_swap(void *buf, FILE *fp);
int fwrite_short_swap(void *buf, FILE *fp);
int fwrite_long_swap(void *buf, FILE *fp);
int fswap(void *a, void *b);

float linear_interp(float x, float a, float b, float y1, float y2);
int float2int(double x);
/* dest holds 6 bytes (five characters and a NUL). */
int wmo_to_id(char *dest, int wmo);
int id_to_wmo(const char *id, int *wmo);
/* ==== END tools ==== */

/* ==== BEGIN table: keyed tables (table.cpp) ==== */
/* Records of a fixed size found by up to TAB_MAX_KEYS text keys, one hash
 * table with chaining per key, the record data shared by all its keys; the
 * entry order is remembered. The table owns keys, entries and data. */
#define TAB_MAX_KEYS 4

/* One key's entry of a record. */
typedef struct TAB_entry {
    char *key;              /* private copy of the key; null: free bucket head */
    void *data;             /* the record's data block (shared by its keys) */
    struct TAB_entry *link; /* next entry of the same bucket */
    struct TAB_entry *next; /* next record in entry order (first key only) */
} TAB_entry;

typedef struct {
    int tab_size;                     /* buckets per key */
    int data_size;                    /* bytes of one record */
    TAB_entry *data_ptr;              /* iteration cursor */
    TAB_entry *head_ptr;              /* first record in entry order */
    TAB_entry *last_ptr;              /* last record in entry order */
    int num_entry;                    /* records entered */
    int numkey;                       /* keys per record, 1 to 4 */
    TAB_entry *table[TAB_MAX_KEYS];   /* per key, tab_size bucket heads */
} TAB_table;

/* Bucket of key: h = (h*257 + byte) mod 35177, then mod tab_size. */
int TAB_key(TAB_table *tab, const char *key);
/* Clears the cursor, the entry order and the count. Returns 0. */
int TAB_init(TAB_table *tab);
/* 0, or -1 (bad sizes, 1..4 keys, or no memory). */
int TAB_create(TAB_table *tab, int size, int data_size, int numkey);
/* Copies data_size bytes of data in under numkey key texts (const char *),
 * given in key order. 0, or -1 (no memory, no buckets, null key). */
int TAB_enter(TAB_table *tab, const void *data, ...);
/* Data of the earliest record with that key (key numbers from 1), or null. */
void *TAB_search(TAB_table *tab, int keynum, const char *key);
/* Up to max data blocks with that key, in entry order; returns the count. */
int TAB_searches(TAB_table *tab, int keynum, const char *key, void **result, int max);
/* Puts the cursor on the first record. Returns 0. */
int TAB_first(TAB_table *tab);
/* Data at the cursor, advancing it; null at the end. */
void *TAB_next(TAB_table *tab);
/* Frees everything the table owns; create it again before reuse. Returns 0. */
int TAB_clear(TAB_table *tab);
/* ==== END table ==== */

/* ==== BEGIN menu: menus (menu.cpp) ==== */
/* Numbered text menus. Entry 0 of a table is the "back" entry; items run
 * from entry 1 to the first entry with a null name. */
#define MENU_VARIANTS 10
/* Flags of MENU_print / MENU_process. */
#define MENU_EXIT 1 /* offer "Exit program" */
#define MENU_BACK 2 /* offer the back entry */
#define MENU_HELP 4 /* offer " 99: Help" */
/* The answer buffer of MENU_process must hold MENU_ANSWER_LEN bytes. */
#define MENU_ANSWER_LEN 20

typedef struct {
    const char *name; /* description; null ends the table; "-..." is a separator */
    const char *abbr; /* abbreviation typed and returned as the answer text */
    int index;        /* value returned when the item is chosen */
    int disp[MENU_VARIANTS]; /* 1: shown in that menu variant */
} MENU_item;

int MENU_print(const char *title, const MENU_item *items, int variant, int flags);
int MENU_process(const char *title, const MENU_item *items, int variant,
                 const char *prompt, char *answer, int flags);
int MENU_search(const char *text, const MENU_item *items);
const char *MENU_get_abbr(int index, const MENU_item *items);
int MENU_check(int index, const MENU_item *items, int variant);
/* ==== END menu ==== */

/* ==== BEGIN scanp: formatted scanning (scanp.cpp) ==== */
/* A scan cursor over one text line. scanp walks a pattern against the text
 * from the offset without moving it: a blank needs one or more whitespace
 * characters; other characters match themselves; a directive is "%" ["*"]
 * ["<"] [width] ["!" missing-text "!"] conversion, the conversions being
 * n ( [ A s S c N w W d D f F. Each storing directive takes the next
 * destination: int * for n d D, float * for f F, char * for the rest, which
 * must hold the field and a NUL (width + 1 bytes; 1000 with no width; "c"
 * stores no NUL, "s" at most 80 characters). Traces go to debug level d. */
typedef struct {
    char *ptr;     /* the line being scanned (not owned) */
    int length;    /* its length */
    int off;       /* where the next scan starts */
    int len;       /* characters consumed by the last scan */
    int assigned;  /* values stored by the last scan */
    int matched;   /* fields matched by the last scan */
    int done;      /* 1 when the last scan used its whole pattern */
} parse_param;

int scanp_set(parse_param *p, char *text);       /* offset 0; 1 */
int scanp_get_off(parse_param *p);
int scanp_off(parse_param *p, int off);          /* the new offset */
int scanp_inc_off(parse_param *p, int n);        /* the new offset */
int scanp_inc(parse_param *p);                   /* steps past the last scan */
char *scanp_str(parse_param *p);                 /* text from the offset */
int scanp_char(parse_param *p, int n);           /* 0 outside the text */
int scanp_replace(parse_param *p, int n, int c); /* 1, 0 outside the text */
int scanp_search(parse_param *p, const char *text); /* 1 found, 0 not */
int scanp_print(parse_param *p);                 /* to standard output; 1 */
/* Fields matched; -1 for an empty pattern or an offset at or past the end. */
int scanp(parse_param *p, const char *pattern, ...);
/* ==== END scanp ==== */

/* ==== BEGIN files: file paths and opening (files.cpp) ==== */
/* File names may be a standard-stream alias ("", "-", "std", "stdn"), a pipe
 * command ("|cmd"), a home-relative name ("~/x", "~user/x"), a full path
 * (starting "/", "." or "~") or a name relative to a directory given by the
 * caller.  Output buffers of FILE_add_path and FILE_add_user_path must hold
 * FILE_PATH_MAX bytes; results are cut to FILE_PATH_MAX-1 characters.  The
 * _s variants take the buffer size instead. */
#define FILE_PATH_MAX 4096

/* Package file kinds returned by FILE_type. */
#define FILE_KIND_UNKNOWN (-1)
#define FILE_KIND_RAW 5
#define FILE_KIND_GRID 6
#define FILE_KIND_META 8
#define FILE_KIND_IMAGE 9
#define FILE_KIND_SFC 11
#define FILE_KIND_UPA 12

int FILE_fullpath(const char *filename);
int FILE_add_path_delim(char *path);
char *FILE_add_path(const char *path, const char *file, char *filename);
char *FILE_add_path_s(const char *path, const char *file, char *filename, size_t size);
int FILE_add_user_path(const char *file, char *filename);
int FILE_add_user_path_s(const char *file, char *filename, size_t size);
int FILE_is_stdio(const char *file);
int FILE_exist(const char *file);
int FILE_is_dir(const char *file);
int FILE_is_file(const char *file);
int FILE_is_fifo(const char *file);
int FILE_is_device(const char *file);
long FILE_size(const char *file);
long FILE_modtime(const char *file);
int FILE_delete(const char *file);
int FILE_make_dir(char *dir, int flag);
int FILE_overwrite(const char *filename, int flag);
FILE *FILE_open(const char *file, const char *access);
int FILE_type(const char *filename);
int ZOR_share(int mode);

/* ==== END files ==== */

/* ==== BEGIN date: dates and times (date.cpp) ==== */
/* Times are UTC counts of seconds since 1970-01-01 00:00:00; only labels are
 * shifted by the display zone ("zortz"). -9999 in a field means not given. */

/* One date; every field -9999 when not given. */
typedef struct Date {
    int year;   /* full year (two-digit years are widened) */
    int month;  /* 1-12 */
    int day;    /* 1-31 */
    int jday;   /* day of year 1-366 */
    int wday;   /* 0 = Sunday ... 6 = Saturday */
    int hour;   /* 0-23 */
    int min;    /* 0-59 */
    int sec;    /* 0-59 */
} Date;

/* Output widths, terminating NUL included. A caller's buffer must hold at
 * least this many bytes; longer texts are cut, never written past. */
#define DATE_STR_SIZE 40    /* current-time strings, sequence form, standard
                               label, forecast-hour text */
#define DATE_LABEL_SIZE 128 /* formatted and forecast/valid-time labels */

/* Month and weekday names; "" outside the range. */
const char *DATE_month(int month);        /* "JAN" ... "DEC" */
const char *DATE_month_lower(int month);  /* "jan" ... "dec" */
const char *DATE_month_long(int month);   /* "January" ... */
const char *DATE_weekday(int wday);       /* "SUN" ... "SAT" (0-6) */
int DATE_decode_month(const char *str);   /* 1-12, 0 when not recognised */

int DATE_init(Date *date);
int DATE_print(M_type level, const Date *date);
Date *DATE_to_struct(int year, int month, int day, int hour, int min);

/* Clock and calendar. A null seconds pointer means "now". */
int64_t DATE_get_time(int64_t *seconds);
struct tm *DATE_get_gmtime(const int64_t *seconds);
struct tm *DATE_get_localtime(const int64_t *seconds);
int DATE_get_gmdate(const int64_t *seconds, Date *date);
int DATE_get_localdate(const int64_t *seconds, Date *date);
int DATE_get_current_gmdate(Date *date);
int64_t DATE_num_sec(Date *date);
int64_t DATE_num_sec_tm(const struct tm *tm);
int DATE_is_leap(int year);
int DATE_date_days(int year, int month, int day);
int DATE_days_date(int days, int *year, int *month, int *day);
int DATE_time_date(int64_t seconds, int *hour, int *min, int *sec);
int DATE_julian_monday(int year, int julian, int *month, int *day);
int DATE_monday_julian(int year, int month, int day, int *julian);

/* Current-time strings (str: DATE_STR_SIZE bytes). */
int DATE_get_current_str(char *str);
int DATE_print_current(M_type level);
int DATE_get_simple_current_str(char *str);

/* Display zone, e.g. "-EST:-5". */
int DATE_set_TZ(const char *str);
int DATE_get_tz_off(void);
const char *DATE_get_tz_str(void);

/* Labels. fhour is the forecast-time code T1*1000000 + T2*1000 + T3, or -9999. */
int DATE_make_label(Date *date, char *str);                 /* DATE_STR_SIZE */
int DATE_make_seq(Date *date, char *str);                   /* DATE_STR_SIZE */
int DATE_decode_seq(const char *str, Date *date);
int DATE_decode_label(const char *str, Date *date);
int DATE_format_label(char *str, const char *format, long fhour,
                      const char *model, const Date *date); /* DATE_LABEL_SIZE */
char *DATE_fhour_label(char *str, int hour, int flag);      /* DATE_STR_SIZE */
int DATE_make_label_for(long fhour, int model, int64_t seconds, char *str);
int DATE_make_label_for_time(long fhour, int model, const Date *date, char *str);
int DATE_make_label_for_time_mod(long fhour, const char *model, const Date *date,
                                 char *str);
int DATE_make_label_valid_time(long fhour, const Date *date, char *str);
/* the four above: DATE_LABEL_SIZE */

/* Nominal time and the window of report times counted as "at" it. */
int DATE_set_datim(const Date *date);
int DATE_get_datim(Date *date);
int DATE_set_range(int before, int after);
int DATE_chk_range(int hhmm);

/* ==== END date ==== */

/* ==== BEGIN fileset: file-name conventions and dated file sets (files.cpp / fileset.cpp) ==== */
/* One process-wide state: the active convention, the current file name, the
 * requested time, the key table and the file-set iterator.  Names written
 * through char* outputs are at most FILE_NAME_LEN-1 characters. */
#define FILE_NAME_LEN 160      /* templates and file names: 159 characters and a NUL */
#define FILE_KEY_LEN 30        /* key values: 29 characters and a NUL */
#define FILE_EXT_LEN 20        /* convention extension: 19 characters and a NUL */
#define FILE_EXT_INFO_LEN 40   /* extra information cut from a name: 39 and a NUL */
#define FILE_NAME_CONV_LEN 340 /* FILE_get_name_conv text: "%d %s %s" */

int FILE_set_name(const char *type);
int FILE_set_name_conv(const char *str);
int FILE_get_name_conv(char *str);
int FILE_save_name_conv(void);
int FILE_restore_name_conv(void);
int FILE_set_late_off(int val);
int FILE_get_late_off(void);
int FILE_set_min_size(int val);
int FILE_get_min_size(void);
int FILE_set_time(const Date *date);
int FILE_get_time(Date *date);
int FILE_reset_time(void);
int FILE_set_key(int key, const char *str);
int FILE_get_key(int key, char *str);
int FILE_set_type(int type);
int FILE_set_ext_info(const char *str);
const char *FILE_get_ext_info(void);
int FILE_set_filename(const char *str);
const char *FILE_get_filename(char *str);
int FILE_get_date(Date *date);

int FILE_set_date(const Date *datim, char *out_file);
int FILE_hdr_set_date(const Date *datim, char *out_file);
int FILE_set_date_off(const Date *datim, int offset, char *out_file);
int FILE_set_file(const char *file, char *out_file);
long FILE_set_current(const char *cur, char *filename);
int FILE_list_file(void);
int FILE_get_file(const char *prompt, char *outfile);
int FILE_get_file_only(const char *prompt, char *outfile);

int FILE_set_def_hours(int hour);
int FILE_num_hour(void);
int FILE_get_skip(void);
int FILE_get_offset(void);
int FILE_first(const Date *datim);
int FILE_get_next(char *file);
int FILE_next_file(char *file);
int FILE_prev_file(char *file);
int FILE_get_num_file(void);
int FILE_get_num_hour(void);
int FILE_get_nsecs(void);
int FILE_set_nsecs(int val);
int FILE_print_first_date(char *str);

/* ==== END fileset ==== */

/* ==== BEGIN mqueue: loop-window message queue (mqueue.cpp) ==== */
/* The link between a command and a running loop window: a System V message
 * queue (type 0, the default) or a TCP socket on 127.0.0.1 (type 1).
 * Text layout of every packet: byte 0 the flag character ('0' + a small
 * signed number), then the NUL-terminated text.  Every queue send and
 * receive moves exactly MQ_MSGLEN bytes of mtext, so a text holds at most
 * MQ_MAXTEXT characters; longer texts are cut. */
#define MQ_MSGLEN   120   /* bytes of mtext passed to every send and receive */
#define MQ_MAXTEXT  118   /* text characters after the flag character */
#define MQ_MAXCONN  19    /* connection slots of a server (ids 3 to 21) */
#define MQ_TIMEOUT  20    /* default alarm, seconds */

/* Message types of the queue transport. */
#define MQ_TYPE_SERVER  1 /* every message to the loop window */
#define MQ_TYPE_CONNECT 2 /* the answer to a connection request */
/* 3 to 21: replies to one client, the type being its connection id. */

/* Reply flags. */
#define MQ_FLAG_MORE        0  /* a data line, more follow */
#define MQ_FLAG_CONNECT     2  /* on type 2: the text carries the new id */
#define MQ_FLAG_NOT_RUNNING (-3) /* the loop window is not running ('-') */

/* The packet of the queue transport. */
typedef struct mqueuebuf {
    long mtype;       /* message type, see above */
    char mtext[124];  /* flag character and text; MQ_MSGLEN bytes travel */
} mqueuebuf;

/* Client side.  Destination texts of MQ_get must hold MQ_MSGLEN bytes. */
int MQ_open(int qnum);          /* queue id; -1 no queue; 0 unusable.  Socket: 1 or -1 */
int MQ_connect(int qid);        /* connection id 3..21, or -1 */
int MQ_put(int qid, int conn, const char *format, ...);
int MQ_get(int qid, int conn, char *text);   /* reply flag number, text after the flag */
int MQ_clear(int qid, int type);             /* queue: -1 after draining; socket: 0 */
int MQ_find(int first);          /* first number without a queue among 50, or -1 */

/* Server side (the loop-window program).  Destination texts of MQ_sget
 * must hold MQ_MSGLEN bytes. */
int MQ_create(int qnum);         /* queue id (socket: 1), -1 failure, -2 for qnum -1 */
int MQ_sget(int qid, int *conn, char *text); /* 1 request, 2 connection answered, <=0 nothing */
int MQ_sput(int qid, int conn, int flag, const char *format, ...);
int MQ_del(int qid);             /* 0 */

/* Settings. */
int MQ_timeout(int seconds);                 /* alarm length; 0 or less: no alarm */
int MQ_timeout_func(void (*func)(int));      /* alarm handler instead of MQ_intrp; null restores it */
int MQ_offset(int offset);                   /* added to every queue number (key or port) */
int MQ_settype(int type);                    /* 0 message queue, 1 socket */
int MQ_enable_alarm(void);
int MQ_disable_alarm(void);
int MQ_params(void);                         /* applies the "parameter" resource */
void MQ_intrp(int sig);                      /* default alarm handler: exits with status 7 */

/* ==== END mqueue ==== */

/* ==== BEGIN region: regions and plot domains (region.cpp) ==== */
/* Projection codes of Domain.proj. */
#define PROJ_MISSING  (-9999)
#define PROJ_INVALID  (-1)
#define PROJ_PSTEREO  1
#define PROJ_LATLON   2
#define PROJ_MERC     3
#define PROJ_LAMB     4
#define PROJ_ORTHO    5
#define PROJ_GNOM     6
#define PROJ_MOLL     7
#define PROJ_LAMBAZ   8
#define PROJ_SAT      9
#define PROJ_XY       20
#define PROJ_XZ       21
#define PROJ_XLOGP    22
#define PROJ_HODO     23
#define PROJ_CAT      24
#define PROJ_XP       25
#define PROJ_SKEWT    40
#define PROJ_STUVE    41
#define PROJ_EMA      42
#define PROJ_TEPH     43
#define PROJ_RTEPH    44
#define PROJ_ZOOM     50
#define PROJ_SIZE     51
#define PROJ_PIXEL    99

/* A plot or grid domain; -9999 (ints) and -9999.0 (floats) are missing. */
typedef struct {
    int proj;        /* projection code; -9999 missing, -1 invalid */
    float plat;      /* projection latitude; missing: the centre latitude */
    float plon;      /* projection longitude (east positive); missing: centre */
    float param[5];  /* further projection parameters, in domain-string order */
    float clat;      /* centre latitude (degrees) */
    float clon;      /* centre longitude (degrees) */
    float dx;        /* grid spacing in x (projection plane units) */
    float dy;        /* grid spacing in y */
    int nx;          /* grid points in x */
    int ny;          /* grid points in y */
    int ellipse;     /* 1: use the earth's ellipsoid, 0: a sphere */
} Domain;

typedef struct { float x, y; } Point;          /* plane or grid coordinates */
typedef struct { float lat, lon; } EarthPoint; /* degrees */
typedef struct { float x_min, x_max, y_min, y_max; } MAP_limits;

/* Domain text copied out by DOM_search_file: at most DOM_STR_LEN bytes. */
#define DOM_STR_LEN 501
void DOM_init(Domain *dom);
int DOM_decode(const char *text, Domain *dom);
/* Field codes: 'P','L','C','O','X','Y','H','V','I','R'; 0 ends the list. */
int DOM_set_params(int nfld, char **fields, Domain *dom, int c1, int c2, int c3,
                   int c4, int c5, int c6, int c7, int c8);
int DOM_proj_str(const char *text);
int DOM_get_def_region(const char *abbr, Domain *dom);
int DOM_read_menu(const char *file);
int DOM_search_file(const char *file, const char *abbr, char *dest);
void DOM_print_file(const char *file);
int DOM_get_region(Domain *dom, int mode);
int DOM_get_grid_domain(Domain *dom);
int DOM_prompt_region(Domain *dom, int mode);
void DOM_set_prompt_region(int on);
const char *DOM_get_region_name(int entry);
int DOM_comp(const Domain *a, const Domain *b);
int DOM_comp_proj(const Domain *a, const Domain *b);
float DOM_aspect(const Domain *dom);
void DOM_print(M_type kind, const Domain *dom);
void DOM_set_base_prior(float size);
void DOM_set_prior(int prior);
int DOM_get_prior(void);
void DOM_set_loc_prior(int prior);
int DOM_get_loc_prior(void);
/* ==== END region ==== */

/* ==== BEGIN maptran: map projections (maptran.cpp) ==== */
/* One current domain per process; plane coordinates in 100 km on a sphere
 * of radius 63.7122 unless the domain asks for the ellipsoid. */
int MAP_domain(const Domain *dom);
Domain *MAP_get_domain(Domain *dom);
void MAP_print_domain(void);
void MAP_proj(int code);
void MAP_coord(float lat, float lon);
int MAP_get_proj(void);
float MAP_get_clat(void);
float MAP_get_clon(void);
int MAP_proj_str(const char *text);
void MAP_proj_coord(float lat1, float lat2);
int MAP_tran(float *x, float *y, float lat, float lon);
int MAP_tran_ep(Point *p, const EarthPoint *e);
int MAP_tran_center(float *x, float *y);
int MAP_untran(float *lat, float *lon, float x, float y);
int MAP_tran_pe(EarthPoint *e, const Point *p);
int MAP_domain_tran(const Domain *from, const Domain *to, float *xout, float *yout,
                    float x, float y);
int MAP_set_limits(void);
void MAP_get_limits(MAP_limits *lim);
void MAP_set_view(const MAP_limits *view);
void MAP_get_up_left(float *x, float *y);
int MAP_in_domain(float x, float y);
int MAP_in_grid_domain(float x, float y);
int MAP_grid_tran(float *x, float *y, float gx, float gy);
int MAP_grid_untran(float *gx, float *gy, float x, float y);
int MAP_offset(float *xout, float *yout, float x, float y, float dir, float dist);
float MAP_factor(float lat);
float MAP_dir_adj(float dir, float x, float y);
float MAP_undir_adj(float dir, float x, float y);
float MAP_uvdir_adj(float u, float v, float x, float y);
float MAP_dir(float x1, float y1, float x2, float y2);
void MAP_set_plot_limit(int n);
int MAP_plot_grid_init(void);
int MAP_plot_grid(float x, float y);
/* ==== END maptran ==== */

/* ==== BEGIN unittool: units and vectors (unittool.cpp, vecttool.cpp) ==== */
/* Unit conversion through the table "units.lup" (found along "file_path"),
 * unit-label editing, and wind/vector conversions. -9999 is missing and is
 * passed through. A unit text is an optional factor and a unit name, at most
 * 14 characters in all. */
#define UNIT_TEXT_LEN 14
#define UNIT_SCALE_LEN 64   /* room UNIT_scale writes into out */
#define UNIT_LABEL_LEN 80   /* room UNIT_change writes into str */

/* A 3-component vector. */
typedef struct {
    float x;
    float y;
    float z;
} VECT;

/* value in unit iunit expressed in unit ounit; -9999 stays -9999. */
float UNIT_cvt(float value, const char *iunit, const char *ounit);
/* Writes "%.0e %s%s" (factor of in times scale, unit name of in, mstr) into
 * out, which must hold UNIT_SCALE_LEN bytes (longer labels are cut).
 * A unit text longer than UNIT_TEXT_LEN makes UNIT_cvt print a warning and
 * return -9999. Returns 0. */
int UNIT_scale(const char *in, float scale, const char *mstr, char *out);
/* Splits "name (units)" into var and units (each must hold the label's
 * length + 1 bytes). Returns 0. */
int UNIT_parse(const char *str, char *var, char *units);
/* Replaces the units of the label str in place: "%s (%s)"; the name keeps at
 * most 49 characters; str must hold UNIT_LABEL_LEN bytes (longer labels are
 * cut). Returns 0. */
int UNIT_change(char *str, const char *units);

/* Direction (degrees clockwise from north, the way the vector points) and
 * speed to components; 0, or -1 with -9999 outputs for missing input. */
int polar2vect(float dir, float spd, float *u, float *v);
int vect2polar(float u, float v, float *dir, float *spd);
/* Meteorological wind: dir is where the wind blows from. */
int wind2vect(float dir, float spd, float *u, float *v);
int vect2wind(float u, float v, float *dir, float *spd);
/* u.v, or -9999 when u.x or v.x is missing. */
float dot_product(VECT u, VECT v);
/* w = u x v; 0, or -1 (all of w -9999) when u.x or v.x is missing. */
int cross_product(VECT u, VECT v, VECT *w);
#ifdef __cplusplus
extern "C++" {
/* Pointer forms for C++ callers. */
inline float dot_product(const VECT *u, const VECT *v) { return dot_product(*u, *v); }
inline int cross_product(const VECT *u, const VECT *v, VECT *w) { return cross_product(*u, *v, w); }
}
#endif
/* ==== END unittool ==== */

/* ==== BEGIN calc: thermodynamic formulas (calc.cpp) ==== */
/* Scalar formulas: kelvin, hPa, g/kg, metres; -9999 is missing. A
 * "temperature" of 100 or less in mix_ratio, spec_hum and rel_hum is a vapour
 * pressure (hPa); a dew point of 100 or less in virt_temp and virt_pot_temp is
 * a mixing ratio (g/kg). Stateless. */
float vapor_pr(float t);
float temp_vapor_pr(float e);
float mix_ratio(float t, float p);
float spec_hum(float t, float p);
float temp_on_mixrat(float w, float p);
float dew_temp(float t, float rh);
float rel_hum(float t, float td);
float pot_temp(float t, float p);
float temp_on_dryad(float theta, float p);
float virt_temp(float t, float td, float p);
float virt_pot_temp(float t, float td, float p);
float thetae_on_satad(float t, float p);
float temp_on_satad(float thetae, float p);
float lcl_pres(float t, float td, float p);
float lcl_temp(float t, float p, float p_lcl);
float eq_pot_temp(float t, float td, float p);
float wet_bulb(float t, float td, float p);
float wet_bulb_pot_temp(float t, float td, float p);
float conv_temp(float w, float p_ccl, float p);
float interp_temp(float t1, float t2, float p1, float p2, float p);
float sfc_pr_alt(float alt, float elev);
float pres_alt(float p);
float wind_chill_temp(float t, float wind);
float wind_chill_temp2(float t, float wind);
float wind_chill(float t, float wind);
float heat_index(float t, float td);
float humiture(float t, float td);
float temp_hum_index(float t, float td);
/* Great-circle distance in km (earth radius 6371.3 km). */
float calc_earth_dist(float lat1, float lon1, float lat2, float lon2);
/* ==== END calc ==== */

/* ==== BEGIN var_tool: variable and level labels, level requests (var_tool.cpp) ==== */
/* Texts for variable, source, model, period and level codes; tables are read
 * from the directory of the "file_path" resource. */

/* Level types beyond the GRIB edition 1 level table. */
#define VAR_LT_NONE 0
#define VAR_LT_SFC 1
#define VAR_LT_CLD_BOT 2
#define VAR_LT_CLD_TOP 3
#define VAR_LT_FRZ 4
#define VAR_LT_LCL 5
#define VAR_LT_MWND 6
#define VAR_LT_TROP 7
#define VAR_LT_TOP 8

#define VAR_MAX_ROWS 750   /* rows of "variable.lup" */
#define VAR_MAX_DATA 60    /* requested variables of a command */

/* One row of the variable table. */
typedef struct VAR_desc {
    int ind[5];      /* variable numbers sharing the row, -9999 unset */
    char name[50];   /* long name */
    char abbr[10];   /* abbreviation */
} VAR_desc;

/* A variable as a command requested it. */
typedef struct VAR_data {
    int type;
    char name[20];
    char units[15];
    int var[5];        /* variable numbers */
    int tstat;
    int time;          /* time code t1*1000000 + t2*1000 + t3 */
    char tunits[5];
    int lstat;
    int ltype;         /* level type */
    int level;         /* level; layers pack b*1000 + a */
    char lunits[5];
    char format[101];  /* display format */
    int flag;
} VAR_data;

/* Output widths, terminating NUL included (texts are cut to fit). */
#define VAR_STR_SIZE 70     /* VAR_str, VAR_time, VAR_level, VAR_model */
#define VAR_ABBR_SIZE 10    /* VAR_abbr */
#define VAR_SOURCE_SIZE 41  /* VAR_source */
#define VAR_LABEL_SIZE 160  /* VAR_make_* */

int VAR_read_varfile(void);
int VAR_search_var_num(const char *abbr);
char *VAR_str(char *str, int variable, const char *units);
char *VAR_abbr(char *str, int variable);
char *VAR_source(char *str, int source);
char *VAR_model(char *str, int model);
char *VAR_time(char *str, int time);
char *VAR_level(char *str, int ltype, int level);
int VAR_make_datalevel(int time, int ltype, int level, char *str);
int VAR_make_datatype(int time, int ltype, int level, int variable,
                      const char *units, char *str);
int VAR_make_devtype(int time, int ltype, int level, const char *name,
                     const char *units, char *str);
int VAR_make_var_datatype(int ind, char *str);
int VAR_make_var_form_datatype(int ind, char *str);
int VAR_make_vardata_form_datatype(const VAR_data *data, char *str);
int VAR_param_decode(void);
/* The process-wide requested variables (0 .. VAR_MAX_DATA-1); null outside. */
VAR_data *VAR_get_data(int ind);

/* Level requests: 1 from the run flags, 2 decoded from the text (type and
 * level -9999, with a warning, when the text names no level). */
int VAR_dec_level(const char *text, int *ltype, long *level);

/* ==== END var_tool ==== */

/* ==== BEGIN plt_labl: plot labels (plt_labl.cpp) ==== */
/* Six label positions for each of up to six overlays. */
#define PLT_NUM_POS 6
#define PLT_NUM_OVER 6
#define PLT_LABEL_SIZE 70   /* one label, terminating NUL included */

int PLT_init_labels(void);
int PLT_set_num_overlay(int n);
int PLT_set_overlay(int n);
int PLT_set_overlay_base(int n);
int PLT_get_overlay_base(void);
int PLT_get_num_over(void);
int PLT_next_overlay(void);
int PLT_get_label_type(void);
int PLT_set_label_type(int type);
int PLT_label_strcpy(int position, const char *text);
int PLT_label_strcat(int position, const char *text);
int PLT_label_up_left(const char *text);
int PLT_label_up_center(const char *text);
int PLT_label_up_right(const char *text);
int PLT_label_low_left(const char *text);
int PLT_label_low_center(const char *text);
int PLT_label_low_right(const char *text);
const char *PLT_get_label(int position, int overlay);  /* "" outside range */
int PLT_label_date(const Date *date);
int PLT_label_for_time(long hour);
int PLT_label_format(const char *format, char *str);  /* str: PLT_LABEL_SIZE */

/* ==== END plt_labl ==== */

#ifdef __cplusplus
}
#endif

#endif /* ZOR_H */
