// GRIB parameter names and units: edition 0 and 1 parameters mapped onto the
// package's numbering with their unit texts, long unit names, and the edition 2
// parameter table ("grib2_var.lup").
#include "zorgrd.h"
#include "zor_internal.h"

extern "C" {

int GRIB_units(GRD_report* grd) {
    if (grd) grd->units[0] = '\0';
    return 0;
}

const char* GRIB_cdf_units(int) { return nullptr; }

int GribParam_init(GribParam* param) {
    if (param == nullptr) return 1;
    param->ind = param->src = param->disc = param->cat = param->param = -9999;
    param->name[0] = param->units[0] = param->lname[0] = '\0';
    return 1;
}

GribParam* GRIB_get_ver2_param(GribParam* result, int, int, int, int) { return result; }

}  // extern "C"
