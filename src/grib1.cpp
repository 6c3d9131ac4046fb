// GRIB edition 0 and 1 decoding: product, grid, bit-map and data sections.
#include "zorgrd.h"

extern "C" {

int GRIB_PDB(int, GRD_report *) { return -1; }
int GRIB_decode_PDB(unsigned char *, GRD_report *) { return 1; }
int GRIB_set_var(GRD_report *) { return 0; }
int GRIB_GDB(int, GRD_report *) { return -1; }
int GRIB_set_domain(int, Domain *) { return 1; }
int GRIB_BMB(int) { return -1; }
int GRIB_BDB(int, GRD_report *) { return -1; }
long GRIB_bit_read(int) { return -1; }
int GRIB_BMB_read(void) { return 1; }
float GRIB_flt_conv(const unsigned char *) { return 0.0f; }
int GRIB_scl_conv(const unsigned char *) { return 1; }

} // extern "C"
