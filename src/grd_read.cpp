// Grid files: one interface to gridded fields whatever the file holds.
// The open-file table (15 slots) and the record positions are this module's state.
#include "zorgrd.h"

extern "C" {
int GRD_chktype(const char *) { return -1; }
int GRD_open(const char *, int, int *) { return -1; }
int GRD_hdr_open(int, const char *) { return -1; }
int GRD_use_hdr_file(int) { return 0; }
int GRD_set_format(const char *) { return 0; }
int GRD_getinfo(int, GRD_info *) { return -1; }
int GRD_putinfo(int, GRD_info *) { return -1; }
int GRD_read(int, GRD_report *, int, int *) { return -1; }
int GRD_write(int, GRD_report *, int, int) { return -1; }
int GRD_rewind(int) { return -1; }
int GRD_close(int) { return -1; }
int GRD_setpos(int, long, int) { return 1; }
long GRD_get_pos(void) { return 0; }
int GRD_get_header(int, char *) { return 0; }
GRD_file *GRD_get_gfile(int) { return nullptr; }
}

#include "grd_priv.h"
namespace zor::grd {
namespace { struct Pos { bool cont = false; off_t pcont = 0, cur = 0, next = -1; }; Pos& pos() { static Pos p; return p; } }
bool& cont() { return pos().cont; }
off_t& cont_pos() { return pos().pcont; }
off_t& cur_pos() { return pos().cur; }
off_t& new_pos() { return pos().next; }
}
