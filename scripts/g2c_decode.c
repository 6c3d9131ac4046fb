/* Decodes every field of a GRIB edition 2 file with NCEP's g2c (test oracle
 * only) and writes, per field, its point count (int32) and values (float32,
 * file order, bit map expanded) to standard output:
 *   g2c_decode FILE > values */
#include <grib2.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    FILE *f = fopen(argv[1], "rb");
    if (!f) return 3;
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    unsigned char *buf = malloc((size_t)size);
    if (!buf || fread(buf, 1, (size_t)size, f) != (size_t)size) return 4;
    fclose(f);
    for (long at = 0; at + 16 <= size;) {
        if (memcmp(buf + at, "GRIB", 4) != 0) { ++at; continue; }
        long len = ((long)buf[at + 12] << 24) | (buf[at + 13] << 16) | (buf[at + 14] << 8) | buf[at + 15];
        g2int sec0[3], sec1[13], nfields = 0, nlocal = 0;
        if (g2_info(buf + at, sec0, sec1, &nfields, &nlocal) != 0) return 5;
        for (g2int k = 1; k <= nfields; ++k) {
            gribfield *gf = NULL;
            if (g2_getfld(buf + at, k, 1, 1, &gf) != 0) return 6;
            int n = (int)gf->ngrdpts;
            fwrite(&n, 4, 1, stdout);
            for (int i = 0; i < n; ++i) {
                float v = (gf->ibmap == 0 || gf->ibmap == 254) && gf->bmap && !gf->bmap[i] ? 9999.0f : gf->fld[i];
                fwrite(&v, 4, 1, stdout);
            }
            g2_free(gf);
        }
        at += len;
    }
    free(buf);
    return 0;
}
