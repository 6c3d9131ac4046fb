// GRIB edition 0 and 1 decoding: the product definition, grid description,
// bit-map and binary data sections of one message, read in that order from
// the stream into a grid report. The decimal scale, grid layout, bit map and
// data of the current message stay here until the next message replaces
// them; the ensemble description is shared with edition 2 for the labels.
#include "zorgrd.h"
#include "zor_internal.h"
#include "grib_dec_priv.h"
#include "grib_priv.h"
#include "entry_priv.h"
#include "maptran_priv.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace zor::grib;
using zor::detail::copy_bounded;
using zor::detail::format;

using zor::kind::kDebug;
using zor::kind::kError;
constexpr std::size_t kPdsMax = 450;   // octets of a PDS that are kept
constexpr std::size_t kPdsRoom = 512;  // its buffer, zero beyond the section
constexpr int kMaxSide = 2000;         // rows or columns of an edition-1 grid

struct Decoder {
    Ensemble ens;                    // shared with edition 2
    std::string prob_units;          // units of the parameter a probability is about
    double dscale = 1.0;             // 10^-D
    int grid_num = 0;                // grid number of the PDS
    int flag = 0;                    // PDS octet 8: 0x80 GDS present, 0x40 bit map
    int dir = 1;                     // +1 south to north, -1 north to south
    bool pole = false;               // first or last row may be a single pole value
    double first_lat = 0;            // latitude of the first row
    double dy = 0;                   // row spacing in degrees (pole rows)
    int nx = 0, ny = 0;              // grid size
    std::vector<int> rows;           // thinned: points in each row
    std::vector<uint8_t> map;        // bit map; empty without one
    std::size_t map_at = 0;          // next bit-map position
    bool map_on = false;
    std::vector<uint8_t> data;       // binary data section after its 11 octets
    Layout layout;                   // thinned rows or a bit map: where values go
    std::vector<float> out, row;     // rows decoded point by point
    uint64_t data_bits = 0;          // usable bits of data
    int nbits = 0;                   // bits per value
    BitReader bits{nullptr, 0};      // reader over data
    // Bad-value detection.
    uint32_t prev = 0;               // previous raw value of the row
    int row_count = 0;               // values read in the row
    uint8_t ring[20] = {};           // jumps among the last 20 values
    bool bad = false;                // the message is flagged bad
};

Decoder& dec() {
    static Decoder d;
    return d;
}

// The stream of an open file, whose framing state (the message it is
// reading) becomes the current one.
std::FILE* stream_of(int grd_fd) {
    GRD_file* g = GRD_get_gfile(grd_fd);
    if (g == nullptr) return nullptr;
    use_file(grd_fd);
    return g->file;
}

bool read_exact(std::FILE* f, void* dst, std::size_t n) { return f && std::fread(dst, 1, n, f) == n; }

int coord(const uint8_t* p) { return sm24(p); }  // thousandths of a degree

// Forecast-time code from time unit, P1, P2, time range indicator and N.
void set_time(const uint8_t* pdb, GRD_report* grd) {
    const int unit = pdb[17], r = pdb[20];
    int p1 = pdb[18], p2 = pdb[19];
    const int n = static_cast<int>(be16(pdb + 21));
    auto conv = [unit](int v) { return unit == 12 ? v * 12 : v + time_unit_offset(unit); };
    const int c1 = conv(p1), c2 = conv(p2);
    const int f = n * p2 + time_unit_offset(unit);
    auto code = [](long long kind, long long start, long long end) {
        return static_cast<int>(range_code(kind, start, end));
    };
    switch (r) {
    case 0: grd->time = c1; break;
    case 1: grd->time = 0; break;
    case kRangeSpan:
    case kRangeAverage:
    case kRangeAccum:
    case kRangeDiff: grd->time = code(r, c1, c2); break;
    case 10: grd->time = static_cast<int>(be16(pdb + 18)); break;
    // Averages and accumulations of n products (113, 118, 123) are kinds
    // 13, 18 and 23; the end is n times P2.
    case 113: grd->time = code(13, c1, f); break;
    case 118: grd->time = code(18, c1, f); break;
    case 123: grd->time = code(23, 0, f); break;
    default: break;
    }
}

void set_level(const uint8_t* pdb, GRD_report* grd) {
    const int lt = pdb[9], a = pdb[10], b = pdb[11];
    switch (lt) {
    case 1: case 4: case 6: case 7: case 102: case 200: grd->level = 0; break;
    case 5: case 100: case 103: case 105: case 107: case 111: case 113: case 117: case 119:
        grd->level = a * 256 + b;
        break;
    case 101: case 104: case 106: case 108: case 109: case 112: case 114: case 116: case 120:
        grd->level = a * 1000 + b;
        break;
    default: break;
    }
}

// Grids 21-26 and 61-64 store a single value for their pole row (grids 25
// and 26: 18 rows of 72 values, the 73rd repeating the first, and the pole,
// 1297 values in all).
constexpr bool single_pole_value(int g) { return (g >= 21 && g <= 26) || (g >= 61 && g <= 64); }
// Those of them that start at the equator; the others start at the South Pole.
constexpr bool starts_at_equator(int g) { return g == 21 || g == 22 || g == 25 || g == 61 || g == 62; }
// The thinned octant grids 37-44: a spacing their description cannot give
// is their row spacing, 1.25 degrees.
constexpr bool octant_grid(int g) { return g >= 37 && g <= 44; }
constexpr double kOctantDx = 1.25;

// Starting domain of a predefined grid.
struct Predefined {
    int first, last;   // grid numbers
    int proj, nx, ny;
    float dx, dy;
    float clat[8], clon[8];  // centre of each grid number in the range
};
constexpr Predefined kGrids[] = {
    {21, 24, PROJ_LATLON, 37, 37, 5.0f, 2.5f, {45, 45, -45, -45}, {90, -90, 90, -90}},
    {25, 26, PROJ_LATLON, 73, 19, 5.0f, 5.0f, {45, -45}, {180, 180}},
    {37, 44, PROJ_LATLON, 73, 73, 1.5f, 1.5f, {45, 45, 45, 45, -45, -45, -45, -45},
     {15, 105, -165, -75, 15, 105, -165, -75}},
    {50, 50, PROJ_LATLON, 36, 33, 2.5f, 1.25f, {40}, {-96.25f}},
    {61, 64, PROJ_LATLON, 91, 46, 2.0f, 2.0f, {45, 45, -45, -45}, {90, -90, 90, -90}},
    {211, 211, PROJ_LAMB, 93, 65, 0.8127f, 0.8127f, {40.607f}, {-100.553f}},
    {212, 212, PROJ_LAMB, 185, 129, 0.4063f, 0.4063f, {40.606f}, {-100.554f}},
    {215, 215, PROJ_LAMB, 369, 257, 0.2032f, 0.2032f, {40.607f}, {-100.553f}},
};

// Next bit-map position: 1 when a value is present there.
bool map_next() {
    Decoder& d = dec();
    if (!d.map_on) return true;
    const std::size_t i = d.map_at++;
    return i < d.map.size() * 8 && (d.map[i >> 3] & (0x80 >> (i & 7)));
}

// Next raw packed value, with the bad-value watch; -1 past the data.
long next_raw() {
    Decoder& d = dec();
    uint32_t v = 0;
    if (d.bits.pos() + static_cast<uint64_t>(d.nbits) > d.data_bits || !d.bits.get(d.nbits, v)) return -1;
    const int limit_bad = bad_max();
    if (limit_bad > 0 && d.nbits > 0) {
        const uint64_t jump_limit = uint64_t{1} << (d.nbits - 1);
        uint8_t& slot = d.ring[d.row_count % 20];
        slot = 0;
        if (d.row_count > 0) {
            const uint64_t jump = v > d.prev ? v - d.prev : d.prev - v;
            slot = jump > jump_limit;
        }
        int marks = 0;
        for (uint8_t m : d.ring) marks += m;
        if (marks > limit_bad && !d.bad) {
            d.bad = true;
            MESS_print(kDebug, "BAD: %6d %6d %6d %2d %2d\n", d.row_count, static_cast<int>(v),
                       static_cast<int>(d.prev), marks, limit_bad);
        }
        d.prev = v;
        ++d.row_count;
    }
    return static_cast<long>(v);
}

void new_row() {
    Decoder& d = dec();
    d.row_count = 0;
    std::memset(d.ring, 0, sizeof d.ring);
}

// Value of the next data point: -9999 when the bit map says absent; false
// when the data run out.
bool next_value(const Scale& s, float& out) {
    if (!map_next()) {
        out = kMissing;
        return true;
    }
    const long x = next_raw();
    if (x < 0) return false;
    out = dec().bad ? kMissing : s.apply(static_cast<double>(x));
    return true;
}

}  // namespace

namespace zor::grib {

int widen_year(int year) {
    if (year < 50) return year + 2000;
    if (year < 200) return year + 1900;
    return year;
}

void centre_from_first(Domain& dom, double lat1, double lon1, double ox, double oy) {
    zor::map::CurrentDomain keep(dom);  // found on the projection itself, then put back
    float x = 0, y = 0, clat = -9999, clon = -9999;
    MAP_tran(&x, &y, static_cast<float>(lat1), static_cast<float>(lon1));
    MAP_untran(&clat, &clon, static_cast<float>(x + ox), static_cast<float>(y + oy));
    dom.clat = clat;
    dom.clon = clon;
}

void mercator_from_corners(Domain& dom, double la1, double lo1, double la2, double lo2, int nx, int ny) {
    zor::map::CurrentDomain keep(dom);  // found on the projection itself, then put back
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0, clat = -9999, clon = -9999;
    MAP_tran(&x1, &y1, static_cast<float>(la1), static_cast<float>(lo1));
    MAP_tran(&x2, &y2, static_cast<float>(la2), static_cast<float>(lo2));
    MAP_untran(&clat, &clon, (x1 + x2) / 2, (y1 + y2) / 2);
    dom.dx = nx > 1 ? std::fabs(x2 - x1) / static_cast<float>(nx - 1) : 0.0f;
    dom.dy = ny > 1 ? std::fabs(y2 - y1) / static_cast<float>(ny - 1) : 0.0f;
    dom.clat = clat;
    dom.clon = clon;
}

const Ensemble& ensemble() { return dec().ens; }
void set_ensemble(const Ensemble& e) { dec().ens = e; }

void label_time(GRD_report* grd) {
    char buf[DATE_LABEL_SIZE] = "";
    DATE_make_label_for_time(grd->time, grd->source * 1000 + grd->model, &grd->date, buf);
    copy_bounded(grd->datim, sizeof grd->datim, buf);
}

double ibm_double(const uint8_t* o) {
    // Sign, 7-bit exponent of 16 biased by 64, 24-bit fraction.
    if (!o || o[0] == 0) return 0.0;
    const int e = (o[0] & 0x7f) - 64;
    const double v = std::ldexp(static_cast<double>(be24(o + 1)), 4 * e - 24);
    return (o[0] & 0x80) ? -v : v;
}

void set_prob_units(const char* units) { dec().prob_units = units ? units : ""; }

}  // namespace zor::grib

extern "C" {

float GRIB_flt_conv(const unsigned char* o) { return static_cast<float>(ibm_double(o)); }

double GRIB_scl_conv(const unsigned char* o) {
    // 2^(+-magnitude); negative exponents give fractions.
    if (!o) return 1.0;
    return pow2(sm16(o));
}

int GRIB_decode_PDB(unsigned char* pdb, GRD_report* grd) {
    return zor::guarded("GRIB_decode_PDB", 0, [&]() -> int {
        Decoder& d = dec();
        if (!pdb || !grd) return 1;
        d.ens = Ensemble{};
        d.prob_units.clear();
        grd->source = pdb[4];
        grd->model = pdb[5];
        grd->type = pdb[6];
        d.grid_num = pdb[6];
        d.flag = pdb[7];
        set_time(pdb, grd);
        DATE_init(&grd->date);
        grd->date.year = widen_year(pdb[12]);
        grd->date.month = pdb[13];
        grd->date.day = pdb[14];
        grd->date.hour = pdb[15];
        grd->date.min = pdb[16];
        grd->ltype = pdb[9];
        set_level(pdb, grd);
        const int table = pdb[3], param = pdb[8];
        if (table != 129) {
            grd->var = param == 177 ? 571 : param;
        } else if (param == 212) {
            grd->var = 491;
        }
        if (zor::grib::version() == 1 && param == 7 && grd->ltype == 1 && grd->model == 44) grd->var = 161;
        GRIB_units(grd);
        trace_origin(grd);
        if (pdb[20] != 0) {
            MESS_print(kDebug, "Time range: %d\n", pdb[20]);
            MESS_print(kDebug, "Time units: %d\n", pdb[17]);
            MESS_print(kDebug, "P1,P2: %d,%d\n", pdb[18], pdb[19]);
        }
        MESS_print(kDebug, "Level type: %d\n", grd->ltype);
        MESS_print(kDebug, "Flag: %X\n", d.flag);
        MESS_print(kDebug, "Level: [%d %d %d] %d\n", pdb[9], pdb[10], pdb[11], grd->level);
        MESS_print(kDebug, "Variable: [%d] %d %s\n", param, grd->var, grd->units);
        if (grd->source == kCentreNcep && pdb[25] == 2) {
            Ensemble& e = d.ens;
            e.ens = 1;
            e.ens_type = pdb[41];
            e.ens_id = pdb[42];
            e.ens_prod = pdb[43];
            e.ens_smooth = pdb[44];
            MESS_print(kDebug, "Ens: %d %d %d %d\n", e.ens_type, e.ens_id, e.ens_prod, e.ens_smooth);
            if (param == 191 || param == 192) {
                e.ens_prob_var = pdb[45];
                e.ens_prob_type = pdb[46];
                e.ens_prob_low = GRIB_flt_conv(pdb + 47);
                e.ens_prob_up = GRIB_flt_conv(pdb + 51);
                GRD_report tmp{};
                tmp.version = grd->version;
                tmp.source = grd->source;
                tmp.var = e.ens_prob_var;
                GRIB_units(&tmp);
                d.prob_units = tmp.units;
                MESS_print(kDebug, "%d %d %f %f\n", e.ens_prob_var, e.ens_prob_type, e.ens_prob_low, e.ens_prob_up);
            }
        }
        d.dscale = zor::grib::version() == 1 ? pow10neg(sm16(pdb + 26)) : 1.0;
        d.dir = 1;
        d.pole = false;
        d.rows.clear();
        DOM_init(&grd->domain);
        GRIB_set_domain(d.grid_num, &grd->domain);
        d.nx = grd->domain.nx > 0 ? grd->domain.nx : 0;
        d.ny = grd->domain.ny > 0 ? grd->domain.ny : 0;
        d.dy = grd->domain.dy;
        if (single_pole_value(d.grid_num)) {
            d.pole = true;
            d.first_lat = starts_at_equator(d.grid_num) ? 0.0 : -90.0;
        }
        return 1;
    });
}

int GRIB_set_var(GRD_report* grd) {
    return zor::guarded("GRIB_set_var", -1, [&]() -> int {
        if (!grd) return 0;
        const Ensemble& e = dec().ens;
        char level[VAR_LABEL_SIZE] = "";
        VAR_make_datalevel(grd->time, grd->ltype, grd->level, level);
        std::string label = level;
        if (!label.empty()) label += ' ';
        char vtext[VAR_STR_SIZE] = "";
        const bool prob = grd->var == 191 || grd->var == 192;
        long long var = grd->var;
        if (prob) {
            label += e.ens_prob_type < 4 ? (grd->var == 191 ? "Ens prob (%) " : "Ens norm prob (%) ") : "Prob (%) ";
            VAR_str(vtext, e.ens_prob_var, nullptr);  // its units follow the threshold
            label += vtext;
            float thr = e.ens_prob_low;
            switch (e.ens_prob_type) {
            case 1: case 4: label += format(" below %.2f", e.ens_prob_low); break;
            case 2: case 5: label += format(" above %.2f", e.ens_prob_up); thr = e.ens_prob_up; break;
            case 3: case 6: label += format(" in %.2f-%.2f", e.ens_prob_low, e.ens_prob_up); break;
            case 7: label += format(" above %.2f", e.ens_prob_low); break;
            case 8: label += format(" below %.2f", e.ens_prob_up); thr = e.ens_prob_up; break;
            default: break;
            }
            if (!dec().prob_units.empty()) label += " " + dec().prob_units;
            copy_bounded(grd->units, sizeof grd->units, "%");
            long long t = to_int(thr);
            if (thr < 0) t = 5000 - t;
            var = var * 10000000LL + static_cast<long long>(e.ens_prob_var) * 10000 + e.ens_prob_type * 1000LL + t;
        } else if (e.ens_prod == 1 || e.ens_prod == 2 || e.ens_prod == 11 || e.ens_prod == 12) {
            if (e.ens_prod == 1) {
                static constexpr const char* kMember[] = {"Ens[%d] ", "Ens[-%d] ", "Ens[+%d] ", "Ens[c%d] ",
                                                          "Ens[w%d] "};
                if (e.ens_type >= 1 && e.ens_type <= 5) label += format(kMember[e.ens_type - 1], e.ens_id);
                var += e.ens_type * 20000LL + e.ens_id * 1000LL + 19280000;
            } else if (e.ens_prod == 2) {
                label += "Ens mean ";
                var += 19000000;
            } else {
                label += "Ens std dev ";
                var += 19001000;
            }
            VAR_str(vtext, grd->var, grd->units);
            label += vtext;
        } else {
            char full[VAR_LABEL_SIZE] = "";
            VAR_make_datatype(grd->time, grd->ltype, grd->level, grd->var, grd->units, full);
            label = full;
        }
        // A combined code that an int cannot hold keeps the parameter alone.
        if (var >= INT32_MIN && var <= INT32_MAX) grd->var = static_cast<int>(var);
        copy_bounded(grd->info, sizeof grd->info, label);
        return 0;
    });
}

int GRIB_PDB(int grd_fd, GRD_report* grd) {
    return zor::guarded("GRIB_PDB", -1, [&]() -> int {
        return pdb1(stream_of(grd_fd), grd);
    });
}

// A failed allocation in the grid, bit map or data section gives 0 (as a
// grid too large does), a short read -1.
int GRIB_GDB(int grd_fd, GRD_report* grd) {
    return zor::guarded("GRIB_GDB", 0, [&]() -> int {
        return gdb1(stream_of(grd_fd), grd);
    });
}

int GRIB_BMB(int grd_fd) {
    return zor::guarded("GRIB_BMB", 0, [&]() -> int {
        return bmb1(stream_of(grd_fd));
    });
}

int GRIB_BDB(int grd_fd, GRD_report* grd) {
    return zor::guarded("GRIB_BDB", 0, [&]() -> int {
        return bdb1(stream_of(grd_fd), grd);
    });
}

}  // extern "C"

namespace zor::grib {

int pdb1(std::FILE* f, GRD_report* grd) {
    if (!grd || !f) return -1;
    auto cut = [] {
        MESS_print(kError, "GRIB_PDB: product definition cut short\n");
        return -1;
    };
    unsigned char* ind = msg_buffer();
    if (!octets_read()) {
        if (!read_exact(f, ind + 4, 4)) return cut();
        set_octets_read(true);
    }
    const bool ed1 = zor::grib::version() == 1;
    unsigned char pdb[kPdsRoom] = {};
    std::size_t have = 0;
    if (!ed1) {
        std::memcpy(pdb, ind + 4, 4);  // edition 0: the PDS follows the magic
        have = 4;
    }
    if (!read_exact(f, pdb + have, 20)) return cut();
    have += 20;
    grd->version = ind[7];
    const std::size_t len = be24(pdb);
    if (len < have || (ed1 && len < 28)) {
        MESS_print(kError, "GRIB_PDB: product definition of %zu octets\n", len);
        return -1;
    }
    // Keep at most kPdsMax octets; the rest of a longer section is skipped.
    const std::size_t keep = len < kPdsMax ? len : kPdsMax;
    if (keep > have && !read_exact(f, pdb + have, keep - have)) return cut();
    if (len > keep) {
        std::vector<uint8_t> skip;
        if (!read_section(f, len - keep, skip)) return cut();
    }
    for (int i = 0; i < 32; i += 8)
        MESS_print(kDebug, "[%2.2X][%2.2X][%2.2X][%2.2X][%2.2X][%2.2X][%2.2X][%2.2X]\n", pdb[i], pdb[i + 1],
                   pdb[i + 2], pdb[i + 3], pdb[i + 4], pdb[i + 5], pdb[i + 6], pdb[i + 7]);
    GRIB_decode_PDB(pdb, grd);
    GRIB_set_var(grd);
    label_time(grd);
    return 1;
}

}  // namespace zor::grib

extern "C" {

int GRIB_set_domain(int grid, Domain* domain) {
    if (!domain) return 1;
    for (const Predefined& p : kGrids) {
        if (grid < p.first || grid > p.last) continue;
        const int k = grid - p.first;
        domain->proj = p.proj;
        domain->nx = p.nx;
        domain->ny = p.ny;
        domain->dx = p.dx;
        domain->dy = p.dy;
        domain->clat = p.clat[k];
        domain->clon = p.clon[k];
        if (p.proj == PROJ_LAMB) {
            domain->plon = -95;
            domain->plat = 90;
            domain->param[0] = domain->param[1] = 25;
            domain->param[2] = 1;
        }
        break;
    }
    return 1;
}

}  // extern "C"

namespace zor::grib {

namespace {

// Edition 1 grid types (GDS octet 6) the decoder places on the map.
constexpr int kGdsLatLon = 0;
constexpr int kGdsMercator = 1;
constexpr int kGdsLambert = 3;
constexpr int kGdsPolar = 5;

// A grid description refused: names the grid, its type and why.
int refuse_gds(int result, int type, const std::string& why) {
    MESS_print(kError, "GRIB_GDB: grid %d (type %d): %s\n", dec().grid_num, type, why.c_str());
    return result;
}

// Reads the grid description section into g (octet k at g[k - 1], zeros
// past its end) and its type; 1, or -1 with a message.
int read_gds1(std::FILE* f, std::vector<uint8_t>& g, int& type) {
    uint8_t head[6];
    if (!read_exact(f, head, 6)) return refuse_gds(-1, type, "grid description cut short");
    const std::size_t len = be24(head);
    type = head[5];
    if (len < 32) return refuse_gds(-1, type, format("grid description of %zu octets", len));
    if (!read_section(f, len - 6, g)) return refuse_gds(-1, type, "grid description cut short");
    g.insert(g.begin(), head, head + 6);
    g.resize(len + 16, 0);  // octets named past a short section read as 0
    return 1;
}

// The grid's size, row order and (thinned) row lengths; 1, or 0 or -1 with
// a message for a size out of bounds or a row list past the section.
int gds1_layout(const std::vector<uint8_t>& g, GRD_report* grd) {
    Decoder& d = dec();
    auto o = [&](std::size_t k) { return g.data() + k - 1; };
    const int type = *o(6);
    auto refuse = [type](int result, const std::string& why) { return refuse_gds(result, type, why); };
    const std::size_t len = g.size() - 16;
    const int nv = *o(4), pvpl = *o(5);
    const bool thinned = pvpl != 0 && pvpl != 255;
    if (thinned) MESS_print(kDebug, "Thinning grid\n");
    const uint8_t scan = *o(28);
    d.dir = (scan & 0x40) || (scan & 0x02) ? 1 : -1;
    MESS_print(kDebug, d.dir > 0 ? "Gridpoint direction: %x : south to north\n"
                                 : "Gridpoint direction: %x : north to south\n",
               scan);
    int nx = static_cast<int>(be16(o(7)));
    const int ny = static_cast<int>(be16(o(9)));
    if (ny > kMaxSide || ny < 1) return refuse(0, format("%d rows", ny));
    d.rows.clear();
    if (thinned) {
        // The row list follows the vertical coordinates, if any.
        const std::size_t at = static_cast<std::size_t>(pvpl) + 4 * static_cast<std::size_t>(nv);
        if (at + 2 * static_cast<std::size_t>(ny) - 1 > len)
            return refuse(-1, format("row lengths at octet %zu (%d vertical coordinates) lie past the "
                                     "section of %zu octets",
                                     at, nv, len));
        nx = 0;
        for (int j = 0; j < ny; ++j) {
            const int l = static_cast<int>(be16(o(at + 2 * static_cast<std::size_t>(j))));
            d.rows.push_back(l);
            if (l > nx) nx = l;
        }
    }
    if (nx > kMaxSide || nx < 1) {
        d.rows.clear();
        return refuse(0, format("%d columns", nx));
    }
    MESS_print(kDebug, "Number of gridpoints: %dx%d\n", nx, ny);
    grd->domain.nx = nx;
    grd->domain.ny = ny;
    d.nx = nx;
    d.ny = ny;
    return 1;
}

// Corner coordinates (octets 11-23) in degrees.
struct Corners {
    double la1, lo1, la2, lo2;
};

void latlon1(const uint8_t* g, const Corners& c, Domain& dom) {
    Decoder& d = dec();
    auto o = [&](std::size_t k) { return g + k - 1; };
    const int nx = d.nx, ny = d.ny;
    MESS_print(kDebug, "Lat-Lon Grid\n");
    MESS_print(kDebug, "Res/comp flag: %X\n", *o(17));
    d.first_lat = c.la1;
    double dx, dy;
    if ((*o(17) & 0x80) && be16(o(24)) != 0xffff) {
        dx = be16(o(24)) / 1000.0;
        dy = be16(o(26)) / 1000.0;
    } else {
        dx = ny > 1 ? (c.la2 - c.la1) * d.dir / (ny - 1) : 0.0;
        dy = dx;
    }
    if (octant_grid(d.grid_num) && dx > 30) dx = kOctantDx;
    double clon = c.lo1 + dx * (nx - 1) / 2;
    if (clon > 180) clon -= 360;
    dom.proj = PROJ_LATLON;
    dom.dx = static_cast<float>(dx);
    dom.dy = static_cast<float>(dy);
    dom.clon = static_cast<float>(clon);
    dom.clat = static_cast<float>(c.la1 + dy * (ny - 1) * d.dir / 2);
    d.dy = dy;
}

void mercator1(const Corners& c, Domain& dom) {
    MESS_print(kDebug, "Mercator Grid\n");
    double plon = (c.lo1 + c.lo2) / 2;
    if (c.lo1 > c.lo2) {
        plon = (c.lo1 - 360 + c.lo2) / 2;
        if (plon < -180) plon += 360;
    }
    dom.proj = PROJ_MERC;
    dom.plat = 0;
    dom.plon = static_cast<float>(plon);
    mercator_from_corners(dom, c.la1, c.lo1, c.la2, c.lo2, dec().nx, dec().ny);
}

// Lambert conformal and polar stereographic grids.
void conic1(const uint8_t* g, const Corners& c, bool lambert, Domain& dom) {
    const Decoder& d = dec();
    auto o = [&](std::size_t k) { return g + k - 1; };
    MESS_print(kDebug, lambert ? "Lambert Conformal Grid\n" : "Polar Stereographic Grid\n");
    double lov = coord(o(18)) / 1000.0;
    if (lov > 180) lov -= 360;
    // Projection centre flag: the south pole is bit 0x80; bit 0x01 counts too,
    // as it always has here (northern grids come out the same either way).
    const bool south = (*o(27) & 0x81) != 0;
    dom.plon = static_cast<float>(lov);
    dom.plat = south ? -90.0f : 90.0f;
    dom.dx = static_cast<float>(be24(o(21)) / 100000.0);
    dom.dy = static_cast<float>(be24(o(24)) / 100000.0);
    if (lambert) {
        dom.proj = PROJ_LAMB;
        dom.param[0] = static_cast<float>(coord(o(29)) / 1000.0);
        dom.param[1] = static_cast<float>(coord(o(32)) / 1000.0);
        dom.param[2] = 1;
        MESS_print(kDebug, "Grid parallels: %3.2f N, %3.2f N\n", dom.param[0], dom.param[1]);
    } else {
        dom.proj = PROJ_PSTEREO;
        dom.param[0] = south ? -60.0f : 60.0f;
    }
    centre_from_first(dom, c.la1, c.lo1, (d.nx - 1.0) * dom.dx / 2, (d.ny - 1.0) * d.dir * dom.dy / 2);
}

}  // namespace

int gdb1(std::FILE* f, GRD_report* grd) {
    Decoder& d = dec();
    if (!grd) return -1;
    if (!(d.flag & 0x80)) return 1;
    int type = -1;
    std::vector<uint8_t> g;
    if (const int r = read_gds1(f, g, type); r != 1) return r;
    for (int i = 0; i < 32; i += 8)
        MESS_print(kDebug, "[%2.2X][%2.2X][%2.2X][%2.2X][%2.2X][%2.2X][%2.2X][%2.2X]\n", g[i], g[i + 1], g[i + 2],
                   g[i + 3], g[i + 4], g[i + 5], g[i + 6], g[i + 7]);
    MESS_print(kDebug, "Grid description block\n");
    MESS_print(kDebug, "Grid type: %d\n", type);
    if (const int r = gds1_layout(g, grd); r != 1) return r;
    const Corners c{coord(&g[10]) / 1000.0, coord(&g[13]) / 1000.0, coord(&g[17]) / 1000.0,
                    coord(&g[20]) / 1000.0};
    Domain& dom = grd->domain;
    switch (type) {
    case kGdsLatLon: latlon1(g.data(), c, dom); break;
    case kGdsMercator: mercator1(c, dom); break;
    case kGdsLambert:
    case kGdsPolar: conic1(g.data(), c, type == kGdsLambert, dom); break;
    default: break;
    }
    MESS_print(kDebug, "Grid locate: %3.2f N, %3.2f E\n", dom.clat, dom.clon);
    MESS_print(kDebug, "Grid size: %3.2fx%3.2f\n", dom.dx, dom.dy);
    return 1;
}

int bmb1(std::FILE* f) {
    Decoder& d = dec();
    d.map.clear();
    d.map_on = false;
    d.map_at = 0;
    if (!(d.flag & 0x40)) return 1;
    uint8_t head[6];
    const bool got = read_exact(f, head, 6);
    const std::size_t len = got ? be24(head) : 0;
    if (!got || len < 6 || !read_section(f, len - 6, d.map)) {
        MESS_print(kError, "GRIB_BMB: grid %d: bit map cut short\n", d.grid_num);
        d.map.clear();
        return -1;
    }
    d.map_on = true;
    return 1;
}

int bdb1(std::FILE* f, GRD_report* grd) {
    Decoder& d = dec();
    if (!grd) return -1;
    // A refusal names the grid and why.
    auto refuse = [&d](const std::string& why) {
        MESS_print(kError, "GRIB_BDB: grid %d: %s\n", d.grid_num, why.c_str());
        return -1;
    };
    uint8_t head[11];
    const bool got = read_exact(f, head, 11);
    const std::size_t len = got ? be24(head) : 0;
    if (!got || len < 11 || !read_section(f, len - 11, d.data)) return refuse("data section cut short");
    const int flags = head[3];
    Scale s;
    s.bscale = pow2(sm16(head + 4));
    s.ref = ibm_double(head + 6);
    s.dscale = d.dscale;
    d.nbits = head[10];
    MESS_print(kDebug, "Decimal Scale factor: %f\n", d.dscale);
    MESS_print(kDebug, "Scale factor: %f\n", s.bscale);
    MESS_print(kDebug, "Reference value: %f\n", s.ref);
    MESS_print(kDebug, "Bits per value: %d\n", d.nbits);
    MESS_print(kDebug, "Bad limit value: %d\n", bad_max());
    if (flags & 0xc0) return refuse("only grid-point simple packing is decoded");
    if (d.nbits > 32) return refuse(format("%d bits per value", d.nbits));
    const uint64_t unused = static_cast<uint64_t>(flags & 0x0f);
    const uint64_t total = static_cast<uint64_t>(d.data.size()) * 8;
    d.data_bits = total > unused ? total - unused : 0;
    d.bits = BitReader(d.data.data(), d.data.size());
    d.bad = false;
    new_row();
    if (d.nx <= 0 || d.ny <= 0) return refuse("no grid for the data");
    const std::size_t nx = static_cast<std::size_t>(d.nx), ny = static_cast<std::size_t>(d.ny);
    const std::size_t npoints = nx * ny;
    const int g = d.grid_num;
    const bool special = d.pole || g == 25 || g == 26 || g == 50 || !d.rows.empty();
    // Whole regular rows without a bit map go straight through the kernels.
    if (!special && !d.map_on && bad_max() <= 0) {
        if (static_cast<uint64_t>(npoints) * static_cast<uint64_t>(d.nbits) > d.data_bits)
            return refuse("data section shorter than its grid");
        if (!grow_grid(grd, npoints)) {
            MESS_print(kError, "GRIB_BDB: No memory for grid field\n");
            return 0;
        }
        for (std::size_t j = 0; j < ny; ++j) {
            const std::size_t mem = d.dir > 0 ? ny - 1 - j : j;
            unpack_scaled(d.data.data(), d.data.size(), static_cast<uint64_t>(j) * nx * static_cast<uint64_t>(d.nbits),
                          d.nbits, nx, s, grd->grid + mem * nx);
        }
        d.map.clear();
        return 1;
    }
    // Thinned rows or a bit map without the bad-value watch: the present
    // values a few hundred at a time straight into the grid, placed by the
    // layout and the map.
    if (!d.pole && g != 25 && g != 26 && g != 50 && bad_max() <= 0) {
        Layout& lay = d.layout;
        lay.nx = d.nx;
        lay.ny = d.ny;
        lay.dir = d.dir;
        lay.rows.assign(d.rows.begin(), d.rows.end());
        const std::size_t fpoints = lay.file_points();
        const std::size_t present = d.map_on ? present_points(d.map, fpoints) : fpoints;
        if (static_cast<uint64_t>(present) * static_cast<uint64_t>(d.nbits) > d.data_bits) {
            d.map.clear();
            return refuse("data section shorter than its grid");
        }
        if (!grow_grid(grd, npoints)) {
            MESS_print(kError, "GRIB_BDB: No memory for grid field\n");
            return 0;
        }
        FieldWriter w(grd->grid, lay, d.map_on ? &d.map : nullptr);
        unpack_scaled(d.data.data(), d.data.size(), 0, d.nbits, present, s, w);
        w.finish();
        d.rows.clear();
        d.map.clear();
        d.map_on = false;
        return 1;
    }
    // Pole rows, the predefined grids and the bad-value watch go point by
    // point, into work rows kept from field to field.
    std::vector<float>& out = d.out;
    std::vector<float>& row = d.row;
    out.assign(npoints, kMissing);
    Layout one;
    one.nx = d.nx;
    one.ny = 1;
    one.rows.resize(1);
    double lat = d.first_lat;
    for (std::size_t j = 0; j < ny; ++j) {
        new_row();
        const std::size_t mem = d.dir > 0 ? ny - 1 - j : j;
        float* dst = out.data() + mem * nx;
        bool ok = true;
        if (d.pole && std::fabs(lat) == 90.0) {
            float v = kMissing;
            ok = next_value(s, v);
            for (std::size_t i = 0; i < nx; ++i) dst[i] = v;
        } else if (g == 25 || g == 26) {
            for (std::size_t i = 0; ok && i + 1 < nx; ++i) ok = next_value(s, dst[i]);
            dst[nx - 1] = dst[0];
        } else if (g == 50) {
            const int r = static_cast<int>(ny - 1 - j);
            int k = 0;
            for (int q = 1; 4 * q < r; ++q) ++k;
            for (std::size_t i = static_cast<std::size_t>(k); ok && i + static_cast<std::size_t>(k) < nx; ++i)
                ok = next_value(s, dst[i]);
        } else if (!d.rows.empty()) {
            const int L = d.rows[j];
            row.assign(static_cast<std::size_t>(L), kMissing);
            for (int i = 0; ok && i < L; ++i) ok = next_value(s, row[static_cast<std::size_t>(i)]);
            one.rows[0] = L;
            place_rows(row.data(), row.size(), one, dst);
        } else {
            for (std::size_t i = 0; ok && i < nx; ++i) ok = next_value(s, dst[i]);
        }
        if (!ok) {
            d.map.clear();
            return refuse("data section shorter than its grid");
        }
        lat += d.dir * d.dy;
    }
    if (!grow_grid(grd, npoints)) {
        MESS_print(kError, "GRIB_BDB: No memory for grid field\n");
        return 0;
    }
    std::memcpy(grd->grid, out.data(), npoints * sizeof(float));
    d.rows.clear();
    d.map.clear();
    d.map_on = false;
    return 1;
}

}  // namespace zor::grib

extern "C" {

int GRIB_BMB_read(void) { return map_next() ? 1 : 0; }

long GRIB_bit_read(int) { return next_raw(); }

}  // extern "C"
