/* Encodes one GRIB edition 2 field with NCEP's g2c (test oracle only):
 *   g2c_encode OUT NX NY DRS ORDER MISS D SCAN < values (NX*NY float32)
 * DRS 2 or 3 (complex packing, 3 with spatial differencing of ORDER 1 or
 * 2), MISS the missing-value management (0, 1, 2; 9999 marks a primary and
 * 9998 a secondary missing value), D the decimal scale, SCAN the scanning
 * mode. The grid is 1-degree latitude/longitude from 60N 0E. */
#include <grib2.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char **argv) {
    if (argc != 9) return 2;
    const char *out = argv[1];
    g2int nx = atoi(argv[2]), ny = atoi(argv[3]), drs = atoi(argv[4]);
    g2int order = atoi(argv[5]), miss = atoi(argv[6]), dscale = atoi(argv[7]);
    g2int scan = atoi(argv[8]);
    g2int n = nx * ny;
    float *fld = malloc(sizeof(float) * (size_t)n);
    if (!fld || fread(fld, sizeof(float), (size_t)n, stdin) != (size_t)n) return 3;
    size_t room = (size_t)n * 8 + 4096;
    unsigned char *g = calloc(room, 1);
    g2int sec0[2] = {0, 2};
    g2int sec1[13] = {7, 0, 2, 1, 1, 2026, 12, 7, 12, 0, 0, 0, 1};
    if (g2_create(g, sec0, sec1) < 0) return 4;
    g2int gds[5] = {0, n, 0, 0, 0};
    g2int la1 = (scan & 0x40) ? (60 - (ny - 1)) * 1000000 : 60 * 1000000;
    g2int la2 = (scan & 0x40) ? 60 * 1000000 : (60 - (ny - 1)) * 1000000;
    g2int gt[19] = {6, 0, 0, 0, 0, 0, 0, nx, ny, 0, -1, la1, 0, 48, la2, (nx - 1) * 1000000,
                    1000000, 1000000, scan};
    if (g2_addgrid(g, gds, gt, NULL, 0) < 0) return 5;
    g2int pt[15] = {0, 0, 2, 0, 96, 0, 0, 1, 6, 100, 0, 50000, 255, 0, 0};
    g2int dt[18] = {0};
    float m1 = 9999.0f, m2 = 9998.0f;
    dt[2] = dscale;
    dt[5] = 1;
    dt[6] = miss;
    memcpy(&dt[7], &m1, 4);
    memcpy(&dt[8], &m2, 4);
    dt[16] = order;
    if (g2_addfield(g, 0, pt, NULL, 0, drs, dt, fld, n, 255, NULL) < 0) return 6;
    g2int len = g2_gribend(g);
    if (len < 0) return 7;
    FILE *f = fopen(out, "wb");
    if (!f || fwrite(g, 1, (size_t)len, f) != (size_t)len) return 8;
    fclose(f);
    free(g);
    free(fld);
    return 0;
}
