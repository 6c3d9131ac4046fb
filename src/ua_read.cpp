// Upper-air data files: the open file and its operations.
#include "zorupa.h"

extern "C" {
int UPA_chktype(const char*) { return -1; }
int UPA_open(const char*, int, int*) { return -1; }
int UPA_getinfo(int, UPA_info*) { return -1; }
int UPA_putinfo(int, const UPA_info*) { return -1; }
int UPA_read(int, UPA_report*, int, int) { return -1; }
int UPA_write(int, const UPA_report*, int, int) { return -1; }
int UPA_rewind(void) { return -1; }
int UPA_close(int) { return -1; }
int UPA_mandatory(float) { return 0; }
int decd_ph(const char*, float*, float*) { return -1; }
int decd_td(const char*, float*, float*) { return -1; }
int decd_wd(const char*, float*, float*) { return -1; }
int encd_ph(float, float) { return -1; }
int encd_td(float, float) { return -1; }
int encd_wd(float, float) { return -1; }
const char* encd_text(void) { return ""; }
}
