// Private C++ view of the GRIB framing state, shared by grib*.cpp: the message
// buffer with the indicator section as read, the edition and discipline of the
// current message, where it starts and ends in the file, and the section just
// read. Each open file keeps its own framing state in its grid-file slot; the
// accessors below report on the file framed last (the one a GRIB_* call named
// last), or on a state of their own when no open file is involved.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "zorgrd.h"

namespace zor::grib {

// A year of century (edition 0 and 1): below 50 is 20xx, below 200 19xx.
int widen_year(int year);

// Centres of projected grids, found on the projection of dom itself (the map
// transform's own domain is back afterwards). The first point moved by
// (ox, oy) plane units and projected back:
void centre_from_first(Domain& dom, double lat1, double lon1, double ox, double oy);
// Mercator: the centre is the middle of the two corners projected, the
// spacing their projected distance over nx - 1 and ny - 1.
void mercator_from_corners(Domain& dom, double la1, double lo1, double la2, double lo2, int nx, int ny);

struct FrameState;

// Makes the framing state of the open file grd_fd the current one (nothing
// for a descriptor that names no open file).
void use_file(int grd_fd);

// Keeps the framing state of one open file across a look at another message
// of it (the file summary frames its first message), and puts it back when it
// ends, so that a further field of the message being read is still bounded
// by that message.
class FrameKeeper {
public:
    explicit FrameKeeper(int grd_fd);
    ~FrameKeeper();
    FrameKeeper(const FrameKeeper&) = delete;
    FrameKeeper& operator=(const FrameKeeper&) = delete;

private:
    std::shared_ptr<FrameState> file_;
    std::unique_ptr<FrameState> saved_;
};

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

// Originating centres the decoders treat apart.
constexpr int kCentreNcep = 7;
constexpr int kCentreEcmwf = 98;
// GRD_file.grid of an edition 0 file from ECMWF (its parameters are local).
constexpr int kGridEcmwfEdition0 = 10;

// Forecast-time codes of a time range: kind * 10^6 + start * 1000 + end
// (hours, or a day or month code). The kinds follow edition 1's time-range
// indicator where it has one.
constexpr long long kRangeFactor = 1000000;
constexpr int kRangeSpan = 2;     // valid between start and end
constexpr int kRangeAverage = 3;
constexpr int kRangeAccum = 4;
constexpr int kRangeDiff = 5;     // end less start
constexpr int kRangeMax = 6;
constexpr int kRangeMin = 7;
constexpr long long range_code(long long kind, long long start, long long end) {
    return kind * kRangeFactor + start * 1000 + end;
}
// Times given in days (unit 2) or months (unit 3) are coded 800 or 900 above
// their count; hours and the other units code nothing.
constexpr int time_unit_offset(int unit) { return unit == 2 ? 800 : unit == 3 ? 900 : 0; }

// Forgets the file framed last and returns the state used without a file, and
// the limit on unreadable values, to their initial values (tests).
void reset();

}  // namespace zor::grib
