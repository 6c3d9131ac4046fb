// Grid-file internals shared by grd_*.cpp and the GRIB decoders: the scanning
// state of a GRIB edition 2 message that carries several fields, and the
// record positions of the current grid.  Not a public header.
#ifndef ZOR_GRD_PRIV_H
#define ZOR_GRD_PRIV_H

#include <sys/types.h>

namespace zor::grd {

// Set while an edition 2 message continues with further fields after the
// data section just read; the next grid starts at cont_pos() with the
// identification and grid sections of the previous field still in force.
bool& cont();
// Byte position of the next field's section header (valid while cont()).
off_t& cont_pos();
// Byte position where the current record began.
off_t& cur_pos();
// Byte position just after the current record, or -1.
off_t& new_pos();

}  // namespace zor::grd

#endif
