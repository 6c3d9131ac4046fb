// Private C++ interface of the GRIB decoders (edition 1, edition 2 and the
// packing kernels they share); never installed. Values leave the kernels as
// 32-bit floats computed in double: 10^-D * (X * 2^E + R), with -9999 for a
// missing point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "entry_priv.h"
#include "zorgrd.h"

namespace zor::grib {

// The debug trace of where a decoded field comes from, alike in both
// editions: source, model, initial time, grid and forecast time.
inline void trace_origin(const GRD_report* grd) {
    MESS_print(zor::kind::kDebug, "Source: %d\n", grd->source);
    MESS_print(zor::kind::kDebug, "Model: %d\n", grd->model);
    MESS_print(zor::kind::kDebug, "Init time: %d/%d/%d %2.2d:%2.2d\n", grd->date.month, grd->date.day,
               grd->date.year, grd->date.hour, grd->date.min);
    MESS_print(zor::kind::kDebug, "Grid type: %d\n", grd->type);
    MESS_print(zor::kind::kDebug, "Grid time: %d\n", grd->time);
}

constexpr float kMissing = -9999.0f;
// Largest grid the decoders allocate (points); larger grids are refused.
constexpr std::size_t kMaxPoints = std::size_t{1} << 25;

// The ensemble and probability description of the current field; shared by
// both editions because the label (GRIB_set_var) reads it. The edition 1
// decoder's state owns it; the edition 2 decoder builds one per field and
// hands it in whole with set_ensemble.
struct Ensemble {
    int ens = 0;            // 1 for an ensemble or probability product
    int ens_type = 0;       // 1..5: kind of member, 5 for derived products
    int ens_id = 0;         // perturbation number
    int ens_prod = 0;       // 1 member, 2 mean, 11/12 spread, 0 probability
    int ens_smooth = 0;
    int ens_prob_var = 0;   // parameter the probability is about
    int ens_prob_type = 0;  // 1..8, see GRIB_set_var
    float ens_prob_low = -9999.0f;
    float ens_prob_up = -9999.0f;
};
const Ensemble& ensemble();  // lives in grib1.cpp
void set_ensemble(const Ensemble& e);

// Big-endian integers of 1 to 4 octets.
inline uint32_t be16(const uint8_t* p) { return (uint32_t{p[0]} << 8) | p[1]; }
inline uint32_t be24(const uint8_t* p) { return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]; }
inline uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
// Sign bit and magnitude.
inline int sm16(const uint8_t* p) { int v = static_cast<int>(be16(p) & 0x7fff); return (p[0] & 0x80) ? -v : v; }
inline int sm24(const uint8_t* p) { int v = static_cast<int>(be24(p) & 0x7fffff); return (p[0] & 0x80) ? -v : v; }
inline long sm32(const uint8_t* p) { long v = static_cast<long>(be32(p) & 0x7fffffffU); return (p[0] & 0x80) ? -v : v; }

// Truncation to an int; -9999 when the value is not a number or out of range.
inline int to_int(double v) {
    return (v > -2147483649.0 && v < 2147483648.0) ? static_cast<int>(v) : -9999;
}

// 2^e and 10^-d in double, built by repeated multiplication so that every
// decoder of the package scales the same way.
double pow2(int e);
double pow10neg(int d);

// Scaling of packed integers: value = (X * bscale + ref) * dscale.
struct Scale {
    double ref = 0;     // R
    double bscale = 1;  // 2^E
    double dscale = 1;  // 10^-D
    float apply(double x) const { return static_cast<float>((x * bscale + ref) * dscale); }
};

// Sequential reader of packed bits, most significant bit first; positions
// are 64-bit so that large sections never wrap.
class BitReader {
public:
    BitReader(const uint8_t* buf, std::size_t len, uint64_t pos = 0) : buf_(buf), len_(len), pos_(pos) {}
    // Next n bits (0..32) as an unsigned number; false past the end.
    bool get(int n, uint32_t& v);
    uint64_t pos() const { return pos_; }
    void align() { pos_ = (pos_ + 7) & ~uint64_t{7}; }
    void seek(uint64_t pos) { pos_ = pos; }
    uint64_t bits_left() const { return len_ * 8 > pos_ ? len_ * 8 - pos_ : 0; }

private:
    const uint8_t* buf_;
    std::size_t len_;
    uint64_t pos_;
};

// n unsigned nbits-wide (0..32) integers starting at bit `pos` of buf.
// The caller ensures pos + n*nbits fits in len*8 bytes. The fast form uses
// width-specialised kernels; the plain form is the reference loop.
void unpack_bits(const uint8_t* buf, std::size_t len, uint64_t pos, int nbits, std::size_t n, uint32_t* out);
void unpack_bits_plain(const uint8_t* buf, std::size_t len, uint64_t pos, int nbits, std::size_t n,
                       uint32_t* out);
// The same fused with scaling into floats.
void unpack_scaled(const uint8_t* buf, std::size_t len, uint64_t pos, int nbits, std::size_t n,
                   const Scale& s, float* out);
void unpack_scaled_plain(const uint8_t* buf, std::size_t len, uint64_t pos, int nbits, std::size_t n,
                         const Scale& s, float* out);

// Layout of a grid in its file: the order of the file's points and where
// they land in the row-major grid (memory row 0 northernmost).
struct Layout {
    int nx = 0;              // points per memory row
    int ny = 0;              // rows
    int dir = -1;            // +1 first file row southernmost, -1 northernmost
    bool alternate = false;  // odd file rows run east to west
    std::vector<int> rows;   // thinned: points of each file row (empty: regular)
    // Points in file order.
    std::size_t file_points() const;
};
// Destination of decoded values in file order: consecutive floats, or the
// points of a grid, placed by its layout (memory row 0 northernmost,
// alternate rows reversed, thinned rows interpolated onto nx points) and,
// when a bit map is given, only at the points the map marks present.
class FieldWriter {
public:
    // Value i goes to out[i], i < n.
    FieldWriter(float* out, std::size_t n);
    // The rows of grid (lay.nx * lay.ny floats); with a bit map (one bit
    // per file point, most significant first; points past its end are
    // absent), absent points are -9999 and take no value.
    FieldWriter(float* grid, const Layout& lay, const std::vector<uint8_t>* map = nullptr);
    // Places the next k values; values past the last point are dropped.
    void write(const float* v, std::size_t k);
    // Places k copies of v.
    void fill(float v, std::size_t k);
    // Ends the field: points that no value reached become -9999.
    void finish();

private:
    void start_row();
    void end_row();
    // next(dst, m) places the next m values where no map is in force; under
    // a map the values come from src, one per present point (advance) or
    // the same value for all (src then holds eight copies of it).
    template <typename Next>
    void place(std::size_t k, Next next, const float* src, bool advance);

    float* out_;
    std::size_t n_ = 0;             // consecutive: room in out
    std::size_t at_ = 0;            // consecutive: values placed
    const Layout* lay_ = nullptr;   // grid: its layout
    bool mapped_ = false;           // a bit map is in force
    const uint8_t* map_ = nullptr;
    std::size_t map_bits_ = 0;
    std::size_t point_ = 0;         // file points passed (bit map index)
    int row_no_ = 0;                // current file row
    std::size_t row_len_ = 0;       // its points
    std::size_t col_ = 0;           // its points placed
    float* target_ = nullptr;       // where they go: the memory row or row_
    std::vector<float> row_;        // a row that is reversed or spread
};
// Simple packing placed through a writer a few hundred values at a time:
// no work space the size of the field.
void unpack_scaled(const uint8_t* buf, std::size_t len, uint64_t pos, int nbits, std::size_t n,
                   const Scale& s, FieldWriter& out);

// Complex packing (WMO data templates 5.2 / 7.2 and 5.3 / 7.3).
struct ComplexPacking {
    int ref_bits = 0;        // bits of each group reference
    int miss_mgmt = 0;       // 0 none, 1 primary, 2 primary and secondary
    uint32_t ngroups = 0;
    int width_ref = 0;       // reference for group widths
    int width_bits = 0;      // bits of each group width
    uint32_t len_ref = 0;    // reference for group lengths
    int len_incr = 1;        // length increment
    uint32_t len_last = 0;   // true length of the last group
    int len_bits = 0;        // bits of each scaled group length
    int order = 0;           // spatial differencing order (0: template 5.2)
    int extra_octets = 0;    // octets of each extra descriptor (5.3)
};
// Decodes n values from a data section payload into out (n floats, -9999
// missing). Returns 0, or -1 when the description or the payload is
// inconsistent (nothing is written then). A field without groups is the
// constant R * 10^-D. The values are unpacked, undifferenced and scaled in
// one pass, a few hundred at a time, straight into the writer; the group
// descriptors are the only work space (kept between fields).
int unpack_complex(const uint8_t* buf, std::size_t len, const ComplexPacking& cp, std::size_t n,
                   const Scale& s, FieldWriter& out);
int unpack_complex(const uint8_t* buf, std::size_t len, const ComplexPacking& cp, std::size_t n,
                   const Scale& s, float* out);
// The reference form: every value first, then the differencing over them.
int unpack_complex_plain(const uint8_t* buf, std::size_t len, const ComplexPacking& cp, std::size_t n,
                         const Scale& s, float* out);

// Run-length packing with level values (WMO 5.200 / 7.200): levels 1..MV
// take their level value, level 0 is missing. Fills out[0..n) (rows in file
// order); returns 0.
int unpack_run_length(const uint8_t* buf, std::size_t len, int nbits, int max_level,
                      const std::vector<float>& levels, std::size_t n, float* out);

// Decodes a JPEG 2000 code stream (component 0 only) and scales its samples
// straight into out when the image holds exactly n of them. The code
// stream's size header is checked first: an image of more than max_values
// samples, or of more tiles than the stream can hold, is not decoded. The
// codec's threads are chosen here (two for large images of several rows),
// never by the environment. Returns 0; -1 when the stream cannot be decoded;
// -2 when the image is not of n samples (nothing written). w and h receive
// the image size.
int jpeg_decode(const uint8_t* buf, std::size_t len, std::size_t max_values, std::size_t n, const Scale& s,
                float* out, int& w, int& h);

// Number of points a bit map marks present among the first npoints.
std::size_t present_points(const std::vector<uint8_t>& map, std::size_t npoints);

// Spreads file-order values (with -9999 for missing points) over the grid;
// thinned rows are interpolated linearly onto nx points (a FieldWriter).
void place_rows(const float* vals, std::size_t nvals, const Layout& lay, float* grid);
// Makes grd->grid hold nx*ny floats (allocating or growing it); false when
// memory runs out.
bool grow_grid(GRD_report* grd, std::size_t npoints);

// Reads n bytes of the current section from the stream into buf, refusing
// lengths the rest of the file cannot hold. Returns false on a short read.
bool read_section(std::FILE* f, std::size_t n, std::vector<uint8_t>& buf);

}  // namespace zor::grib

namespace zor::grib {
// Edition 2 section `number` decoded from memory (sec holds the whole
// section, its 5-octet header included), as the stream functions would.
// Section 0 is the 16-octet indicator section: it sets the discipline that
// the product sections after it are read with (-1 until one is given).
int decode2_section(int number, const uint8_t* sec, std::size_t len, GRD_report* grd);
}  // namespace zor::grib

namespace zor::grib {
// Writes the record's date label for its forecast-time code into datim.
void label_time(GRD_report* grd);
// Units of the parameter a probability product is about (for its label).
void set_prob_units(const char* units);
}  // namespace zor::grib

namespace zor::grib {
// Edition 0 and 1 sections read from a stream positioned at them (the
// framing state says whether octets 5-8 were read), as GRIB_PDB, GRIB_GDB,
// GRIB_BMB and GRIB_BDB do from the open grid file.
int pdb1(std::FILE* f, GRD_report* grd);
int gdb1(std::FILE* f, GRD_report* grd);
int bmb1(std::FILE* f);
int bdb1(std::FILE* f, GRD_report* grd);
// IBM single-precision float in double (its whole range).
double ibm_double(const uint8_t* octets);
}  // namespace zor::grib
