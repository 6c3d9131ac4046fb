// Private C++ view of the GRIB framing state, shared by grib*.cpp: the message
// buffer with the indicator section as read, the edition and discipline of the
// current message, where it starts and ends in the file, and the section just
// read. One message is decoded at a time; the framing (grib.cpp) owns it all.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace zor::grib {

// Bytes of the message buffer. Octets 1-16 hold the indicator section as read
// (octets 1-8 for edition 1, 1-4 and the first PDS octets for edition 0); a
// section longer than what is left of it is read into storage of its own.
constexpr std::size_t kMsgBufSize = 1000;
// Octets of the indicator section: edition 1 and 0, edition 2.
constexpr std::size_t kInd1Size = 8;
constexpr std::size_t kInd2Size = 16;
// Largest product a length field of edition 1, a size line or a raw copy may give.
constexpr long kMaxProduct = 2000000;

// The message buffer (kMsgBufSize bytes), owned by the framing for the run.
unsigned char* msg_buffer();

// Edition of the current message: 1, 2, or 0 when its end has to be (or was)
// found by scanning for "7777"; -1 before the first message.
int version();
void set_version(int v);

// Edition 2: the discipline octet (7) of the indicator section; -1 otherwise.
int discipline();

// Octets 5-8 of the indicator section have been read from the stream (the
// framing always reads them; a decoder that reads them itself says so).
bool octets_read();
void set_octets_read(bool read);

// Fourth letter of the magic: 'B' (GRIB), 'D' (GRID) or 'R' (BUFR); 0 before any.
int magic_type();

// Edition 1: total length from octets 5-7 (0 when not known).
long grid_size();

// Limit on unreadable values (GRIB_set_max_bad); -1 when not set.
int bad_max();

// Edition 2 section just read: its number (-1 at the end section) and its
// length, header included; section_pos is the file offset of its first octet.
int sect();
int slen();
off_t section_pos();

// File offset of the current message's first magic letter; -1 before any.
off_t message_start();
// Total length of the current message from its indicator section (edition 1
// octets 5-7, edition 2 octets 9-16); 0 when the message gives none.
std::uint64_t message_length();
// Offset just past "7777" of the current message, or -1 when its length is
// not known. A decoder never reads at or beyond it.
off_t message_end();

// Returns every field to its initial value (a new file, or tests).
void reset();

}  // namespace zor::grib
