// GRIB edition 2 decoding: identification, grid, product, representation,
// bit-map and data sections.
#include "zorgrd.h"

extern "C" {

int GRIB_IDS(int, GRD_report *) { return 0; }
int GRIB_GDS(int, GRD_report *) { return 0; }
int GRIB_PDS(int, GRD_report *) { return 0; }
int GRIB_DRS(int, GRD_report *) { return 0; }
int GRIB_BMS(int) { return 0; }
int GRIB_DS(int, GRD_report *) { return -1; }
float GRIB_ieee_float_conv(const unsigned char *) { return 0.0f; }

} // extern "C"
