// Grid-file internals shared by grd_*.cpp and the GRIB decoders: the open-file
// slots with each file's record positions and the scanning state of a GRIB
// edition 2 message that carries several fields.  Not a public header.
#ifndef ZOR_GRD_PRIV_H
#define ZOR_GRD_PRIV_H

#include <sys/types.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "files_priv.h"
#include "zorgrd.h"

namespace zor::grib {
struct FrameState;
struct FieldState;
}  // namespace zor::grib

namespace zor::grd {

// Block-buffered reading of a text grid stream.  All reads of a text file go
// through one Reader, so its position is the logical position in the file;
// a standard stream is never repositioned.
class Reader {
public:
    void attach(std::FILE* f);
    void detach();
    int get();
    int peek();
    // Reads the rest of the line (without its line end) into out; false at
    // end of file when nothing was read.  Lines are kept up to max bytes;
    // the rest of a longer line is consumed and dropped.
    bool line(std::string& out, std::size_t max = 4096);
    // Skips white space and reads a run of other bytes (at most max kept).
    bool token(std::string& out, std::size_t max = 4096);
    // Consumes everything up to and including the next line end.
    void skip_line();
    // Up to n raw bytes; returns the count read.
    std::size_t read(void* dst, std::size_t n);
    // Parses up to n numbers as "%f" reads them (blank separated, any
    // amount of white space between); returns how many were read.  A null
    // out discards them.
    std::size_t floats(float* out, std::size_t n);
    off_t tell() const { return base_ + static_cast<off_t>(pos_); }
    bool seek(off_t pos);
    bool seekable() const { return seekable_; }
    // Bytes left in the file from the current position, or -1 when unknown.
    off_t remaining() const;

private:
    bool fill();  // refills the block keeping unread bytes; false at end
    // Ends the stream (with a message) when a line, a token or a run of
    // blanks would go on past any grid file's size.
    void give_up();
    std::FILE* f_ = nullptr;
    std::vector<char> buf_;  // the current block
    std::size_t pos_ = 0;    // next byte of buf_
    std::size_t end_ = 0;    // bytes valid in buf_
    off_t base_ = 0;         // file position of buf_[0]
    bool eof_ = false;       // the stream gave its last byte
    bool overrun_ = false;   // given up: a line without end
    bool seekable_ = false;  // a regular file
    off_t size_ = -1;        // its size when regular
};

// One open grid file: the public record and what the module keeps beside it.
struct Slot {
    GRD_file gf{};           // the public record (GRD_get_gfile)
    std::string name;        // the name it was opened with
    bool stdio = false;      // standard input or output
    bool pipe = false;       // opened through a pipe ("|command")
    zor::files_priv::Stream stream;  // owns gf.file for the stream types
    Reader rd;               // text types: all reading goes through it
    std::string first_date;  // standard input: the date line the summary took
    bool has_first_date = false;
    // Positions of this file's current record: where it began, just after
    // it (or -1); set while an edition 2 message continues with further
    // fields after the data section just read, and then where the next
    // field's section header is (its identification and grid sections of
    // the previous field still in force).
    off_t cur = 0, next = -1, pcont = 0;
    bool cont = false;
    bool cur_field = false;   // GRIB: the current grid starts inside a message
    bool next_field = false;  // GRIB: next is a further field of a message
    off_t next_msg = -1;      // GRIB: the message after the current one
    // GRIB header index file: the line of the current grid.
    long hdr_num = 0;
    off_t hdr_off = -1;
    std::string hdr_text;
    // GRIB: the framing of the message being read, and the edition 2
    // sections still in force for its further fields (made on first use).
    std::shared_ptr<zor::grib::FrameState> grib_frame;
    std::shared_ptr<zor::grib::FieldState> grib_field;
    // Bulletins: the count of consecutive wind records before the record at
    // each position read, so that a record read again is the same component.
    std::map<off_t, int> wind_before;
    // netCDF foreign layouts: first grid number of the current variable.
    long var_first = 0;
    long var_count = 0;
    std::string var_name;
};

// The slot of a descriptor, or null when it is out of range or empty.
Slot* slot(int grd_fd);

// Text grids (types 1-4).
int text_getinfo(Slot& s, GRD_info* info);
int text_read(Slot& s, GRD_report* grd, int rep_type);
int text_write(Slot& s, const GRD_report* grd);
const std::string& value_format();

// Coded-grid bulletins (type 22).
int bull_getinfo(Slot& s, GRD_info* info);
int bull_read(Slot& s, GRD_report* grd, int rep_type);

// netCDF grids (type 11).
int cdf_open(Slot& s, const char* file, int access);
int cdf_close(Slot& s);
int cdf_getinfo(Slot& s, GRD_info* info);
int cdf_putinfo(Slot& s, const GRD_info* info);
int cdf_read(Slot& s, GRD_report* grd, int rep_type, int* grdnum);
int cdf_write(Slot& s, const GRD_report* grd, int grdnum);

// GRIB (type 21).
int grib_read(int grd_fd, Slot& s, GRD_report* grd, int rep_type, int* grdnum);
int grib_getinfo(int grd_fd, Slot& s, GRD_info* info);
int grib_write(Slot& s, const GRD_report* grd);
void grib_rewind(Slot& s);

// Replaces a report's values array by one of n floats (system allocator);
// null when it cannot be allocated.
float* alloc_values(GRD_report* grd, std::size_t n);
// Releases a report's values array.
void free_values(GRD_report* grd);

// Test hook: empties every slot and resets the module settings.
void reset_for_tests();

}  // namespace zor::grd

#endif
