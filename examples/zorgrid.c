/* zorgrid: list the grids of any grid file the package reads, or take the
 * values of one grid out of it.  Written in C against the public headers
 * only, as a model of how a command uses the grid-file interface.
 *
 *   zorgrid FILE                  one line per grid
 *   zorgrid -n N -o OUT.f32 FILE  grid N as little-endian 32-bit floats
 *   zorgrid -n N -t FILE          grid N as text, one row per line
 *
 * Values run x fastest, rows as the reader stores them; -9999 is missing. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zorgrd.h"
#include "zorresrc.h"

static void usage(FILE *out) {
    fprintf(out,
            "usage: zorgrid FILE\n"
            "       zorgrid -n N -o OUT.f32 FILE\n"
            "       zorgrid -n N -t FILE\n");
}

static const char *type_name(int type) {
    switch (type) {
    case GRD_TYPE_OLD: return "text grid (old form)";
    case GRD_TYPE_TEXT: return "text grid";
    case GRD_TYPE_BINARY: return "binary text grid";
    case GRD_TYPE_INDEX: return "grid index";
    case GRD_TYPE_CDF: return "netCDF";
    case GRD_TYPE_GRIB: return "GRIB";
    case GRD_TYPE_BULL: return "coded-grid bulletin";
    default: return "unknown";
    }
}

/* The package's own netCDF layout numbers its records from 0; every other
 * file numbers its grids from 1. */
static int first_number(int fd, int type) {
    const GRD_file *g = GRD_get_gfile(fd);
    return type == GRD_TYPE_CDF && g != NULL && g->itype == 0 ? 0 : 1;
}

/* Four bytes of a float, least significant first, whatever the host. */
static void put_le32(float v, unsigned char out[4]) {
    unsigned int w;
    memcpy(&w, &v, 4);
    out[0] = (unsigned char)(w & 0xff);
    out[1] = (unsigned char)((w >> 8) & 0xff);
    out[2] = (unsigned char)((w >> 16) & 0xff);
    out[3] = (unsigned char)((w >> 24) & 0xff);
}

static int list_grids(int fd, int type) {
    GRD_report grd;
    int n, count = 0;
    memset(&grd, 0, sizeof grd);
    for (n = first_number(fd, type);; ++n) {
        int k = n;
        const int r = GRD_read(fd, &grd, 1, &k);
        if (r < 0) break;
        if (r == 0) {
            const Domain *d = &grd.domain;
            printf("%4d  %-30.49s %-40.69s model %3d  level %3d %6d  hour %4d  proj %3d %d x %d\n", n, grd.datim,
                   grd.info, grd.model, grd.ltype, grd.level, grd.time, d->proj, d->nx, d->ny);
            ++count;
        }
        if (k != n && type != GRD_TYPE_CDF) break; /* the file did not move on */
    }
    free(grd.grid);
    return count;
}

static int take_grid(int fd, int type, int num, const char *out, int text) {
    GRD_report grd;
    int k = num, i, j, status = 0;
    memset(&grd, 0, sizeof grd);
    (void)type;
    if (GRD_read(fd, &grd, 0, &k) != 0 || grd.grid == NULL || grd.domain.nx <= 0 || grd.domain.ny <= 0) {
        fprintf(stderr, "zorgrid: no grid %d\n", num);
        free(grd.grid);
        return 3;
    }
    if (text) {
        for (j = 0; j < grd.domain.ny; ++j) {
            for (i = 0; i < grd.domain.nx; ++i)
                printf(i ? " %g" : "%g", (double)grd.grid[(size_t)j * (size_t)grd.domain.nx + (size_t)i]);
            putchar('\n');
        }
    } else {
        FILE *f = fopen(out, "wb");
        const size_t n = (size_t)grd.domain.nx * (size_t)grd.domain.ny;
        size_t p;
        if (f == NULL) {
            fprintf(stderr, "zorgrid: cannot write %s: %s\n", out, strerror(errno));
            free(grd.grid);
            return 2;
        }
        for (p = 0; p < n; ++p) {
            unsigned char b[4];
            put_le32(grd.grid[p], b);
            if (fwrite(b, 1, 4, f) != 4) {
                status = 2;
                break;
            }
        }
        if (fclose(f) != 0 || status) {
            fprintf(stderr, "zorgrid: cannot write %s\n", out);
            status = 2;
        }
    }
    free(grd.grid);
    return status;
}

int main(int argc, char **argv) {
    const char *out = NULL, *file = NULL;
    int num = -1, text = 0, i, type = 0, fd, status;
    for (i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "-n") == 0 && i + 1 < argc) {
            char *end;
            const long v = strtol(argv[++i], &end, 10);
            if (*end != '\0' || v < 0 || v > 100000000L) {
                usage(stderr);
                return 1;
            }
            num = (int)v;
        } else if (strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else if (strcmp(argv[i], "-t") == 0) {
            text = 1;
        } else if (strcmp(argv[i], "-h") == 0) {
            usage(stdout);
            return 0;
        } else if (argv[i][0] == '-' || file != NULL) {
            usage(stderr);
            return 1;
        } else {
            file = argv[i];
        }
    }
    if (file == NULL || (num >= 0) != (out != NULL || text) || (out != NULL && text)) {
        usage(stderr);
        return 1;
    }
    /* Only errors reach the screen. */
    MESS_set(0, M_ERROR);
    /* The resources every command shares, from the defaults files and the
     * environment ("zorfile", "zorfile_path"): "file_path" names the
     * directory of the tables that name variables, levels and models. The
     * command's own options are not resource options. */
    {
        static const res_type keyed[] = {RES_file_path, RES_null};
        static const res_type positional[] = {RES_null};
        const char *const prog[] = {argv[0], NULL};
        RES_init(1, prog, keyed, positional);
        MESS_set(0, M_ERROR);
    }
    fd = GRD_open(file, 0, &type);
    if (fd < 0) {
        fprintf(stderr, "zorgrid: cannot read %s as a grid file\n", file);
        return 2;
    }
    if (num < 0) {
        GRD_info info;
        memset(&info, 0, sizeof info);
        if (GRD_getinfo(fd, &info) == 0) printf("%s: %s, %s\n", file, type_name(type), info.datim);
        else printf("%s: %s\n", file, type_name(type));
        status = list_grids(fd, type) > 0 ? 0 : 3;
    } else {
        GRD_info info;
        GRD_getinfo(fd, &info);
        status = take_grid(fd, type, num, out, text);
    }
    GRD_close(fd);
    return status;
}
