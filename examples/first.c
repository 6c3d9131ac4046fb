/* A first program with the zor library: open a grid file, whatever it
 * holds (GRIB, the package's text grids, netCDF grids...), and print one
 * line per grid with its number, date label, description and size.
 *
 *   cc first.c $(pkg-config --cflags --libs zor) -o first
 *   ./first sample.grb
 *
 * Only descriptions are read (GRD_read with report type 1); ask for type 0
 * to have the values in grd.grid as well (free it when done). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zorgrd.h"

int main(int argc, char **argv) {
    GRD_report grd;
    int type = 0, fd, n;
    if (argc != 2) {
        fprintf(stderr, "usage: %s GRIDFILE\n", argv[0]);
        return 1;
    }
    MESS_set(0, M_ERROR); /* only errors on the screen */
    fd = GRD_open(argv[1], 0, &type);
    if (fd < 0) {
        fprintf(stderr, "%s: cannot read %s as a grid file\n", argv[0], argv[1]);
        return 2;
    }
    memset(&grd, 0, sizeof grd);
    /* Grids are numbered from 1 (the package's own netCDF layout: from 0). */
    for (n = 1;; ++n) {
        int k = n;
        if (GRD_read(fd, &grd, 1, &k) < 0 || k != n) break;
        printf("%3d  %-32.49s %-44.69s %d x %d\n", n, grd.datim, grd.info, grd.domain.nx, grd.domain.ny);
    }
    free(grd.grid);
    GRD_close(fd);
    return 0;
}
