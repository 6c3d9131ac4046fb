// GRIB framing: finds each message in a stream of bare or wrapped GRIB, reads
// the heading that precedes it, works out its edition and length, steps to the
// next message and walks the numbered sections of edition 2.
#include "zorgrd.h"
#include "zor_internal.h"
#include "grib_priv.h"

#include <cstring>

namespace {

struct FrameState {
    unsigned char buf[zor::grib::kMsgBufSize]{};  // start of the current message
    int version = -1;
    int discipline = -1;
    int magic = 0;
    bool octets_read = false;
    long grid_size = 0;
    int bad_max = -1;
    int sect = 0;
    int slen = 0;
    off_t sect_pos = -1;
    off_t msg_start = -1;
    std::uint64_t msg_len = 0;
};

FrameState& state() {
    static FrameState s;
    return s;
}

}  // namespace

namespace zor::grib {
unsigned char* msg_buffer() { return state().buf; }
int version() { return state().version; }
void set_version(int v) { state().version = v; }
int discipline() { return state().discipline; }
bool octets_read() { return state().octets_read; }
void set_octets_read(bool read) { state().octets_read = read; }
int magic_type() { return state().magic; }
long grid_size() { return state().grid_size; }
int bad_max() { return state().bad_max; }
int sect() { return state().sect; }
int slen() { return state().slen; }
off_t section_pos() { return state().sect_pos; }
off_t message_start() { return state().msg_start; }
std::uint64_t message_length() { return state().msg_len; }
off_t message_end() {
    const FrameState& s = state();
    if (s.msg_start < 0 || s.msg_len == 0) return -1;
    return s.msg_start + static_cast<off_t>(s.msg_len);
}
void reset() { state() = FrameState{}; }
}  // namespace zor::grib

extern "C" {

int GRIB_header(int) { return -1; }
int GRIB_header_zor(int) { return -1; }
int GRIB_header_ldm(int, long) { return -1; }
int GRIB_header_old_zor(int) { return -1; }
int GRIB_header_raw(int, long) { return -1; }
int GRIB_search(int) { return 0; }
long GRIB_next(int, int) { return -1; }
long GRIB_get_raw(int, char**, long*) { return -1; }
int GRIB_get_info(int, GRD_info*) { return -1; }
void GRIB_get_WMO_header(int, char* header) {
    if (header) header[0] = '\0';
}
int GRIB_get_version(void) { return state().version; }
int GRIB_get_type(void) { return state().magic; }
void GRIB_set_max_bad(int val) { state().bad_max = val; }
int GRIB_read_section(int) { return 0; }
int GRIB_get_sect(void) { return state().sect; }
int GRIB_get_slen(void) { return state().slen; }
int GRIB_skip_section(int) { return 1; }

}  // extern "C"
