// GRIB edition 2 decoding: identification, grid definition, product
// definition, data representation, bit-map and data sections into one grid
// report. What a field needs from earlier sections (reference time, grid
// layout, data representation, bit map) is kept per open file until the next
// field of its message replaces it; each section is read whole into its own
// buffer.
#include "zorgrd.h"
#include "zor_internal.h"
#include "grib_dec_priv.h"
#include "grib_priv.h"
#include "grd_priv.h"
#include "entry_priv.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace zor::grib;
using zor::detail::copy_bounded;
using zor::detail::format;

using zor::kind::kDebug;
using zor::kind::kError;
using zor::kind::kWarn;

}  // namespace

namespace zor::grib {

// What the fields of one message need from its earlier sections: the
// reference time, the grid, the data representation and the bit map still
// in force. Each open file keeps its own in its grid-file slot, so a further
// field of a message gets that message's sections whatever other file (or
// other message of the same file) was read in between.
struct FieldState {
    // Data representation of the current field.
    struct Representation {
        int tmpl = -1;              // template number; -1 none read
        uint32_t npacked = 0;       // number of packed values (octets 6-9)
        Scale scale;                // R, 2^E, 10^-D
        int nbits = 0;              // bits per value
        ComplexPacking cp;          // templates 5.2 and 5.3
        int rl_max = 0;             // 5.200: largest level value MV
        std::vector<float> levels;  // 5.200: value of each level 1..MV
    };
    int discipline = -1;        // of the message (indicator section); -1 unknown
    Date date{};                // reference time of the message (section 1)
    int source = 0;             // originating centre (section 1)
    Domain domain{};            // domain of section 3
    int grid_number = 0;        // its synthetic grid number
    Layout layout;              // grid layout from section 3; nx 0 before one
    Representation rep;         // section 5
    std::vector<uint8_t> map;   // bit map of section 6
    bool map_in_force = false;  // the current field uses the map
    bool map_held = false;      // a map was read earlier in this message
    std::vector<uint8_t> sec;   // the section being decoded
};

}  // namespace zor::grib

namespace {

using Decoder = zor::grib::FieldState;
using Representation = Decoder::Representation;

// State of sections decoded from memory, with no open file.
Decoder& detached() {
    static Decoder d;
    return d;
}

Decoder*& current() {
    static Decoder* d = nullptr;
    return d;
}

Decoder& dec() { return current() ? *current() : detached(); }

// The decoder state of the open file grd_fd (made on first use).
Decoder& of_file(int grd_fd) {
    zor::grd::Slot* s = zor::grd::slot(grd_fd);
    if (s == nullptr) return detached();
    if (!s->grib_field) s->grib_field = std::make_shared<Decoder>();
    return *s->grib_field;
}

// Decodes one section with the state of one file (and that file's framing);
// the state in use before is back when it ends.
class Using {
public:
    explicit Using(Decoder& d) : prev_(current()) { current() = &d; }
    // A file's sections take the discipline of the message its framing is on.
    explicit Using(int grd_fd) : Using(of_file(grd_fd)) {
        use_file(grd_fd);
        dec().discipline = discipline();
    }
    ~Using() { current() = prev_; }
    Using(const Using&) = delete;
    Using& operator=(const Using&) = delete;

private:
    Decoder* prev_;
};

std::FILE* stream_of(int grd_fd) {
    GRD_file* g = GRD_get_gfile(grd_fd);
    return g ? g->file : nullptr;
}

// Reads the rest of the section just announced (its length less the 5
// octets of its header); octet k of the section is then at(k).
bool read_rest(int grd_fd) {
    const int len = GRIB_get_slen();
    if (len < 5) return false;
    return read_section(stream_of(grd_fd), static_cast<std::size_t>(len - 5), dec().sec);
}

// Octet k (counted from 1 at the section's first octet) of the section read.
const uint8_t* at(std::size_t k) { return dec().sec.data() + (k - 6); }
// The section holds octets up to k.
bool has(std::size_t k) { return dec().sec.size() + 5 >= k; }

float ieee(std::size_t k) { return GRIB_ieee_float_conv(at(k)); }

// Signed octet of sign and magnitude (scale factors of fixed surfaces and
// limits); 255 is missing and reads as 0 here.
int sm8(uint8_t v) { return (v & 0x80) ? -(v & 0x7f) : v; }

double deg(std::size_t k) { return static_cast<double>(sm32(at(k))) / 1e6; }

// Fixed surfaces to the package's level type and level.
struct Surfaces {
    int t1, t2;
    double v1, v2;
};

Surfaces read_surfaces() {
    Surfaces s{*at(23), *at(29), -9999.0, -9999.0};
    const uint8_t sc1 = *at(24), sc2 = *at(30);
    const uint32_t r1 = be32(at(25)), r2 = be32(at(31));
    if (sc1 != 255 && r1 != 0xffffffffU) s.v1 = r1 * std::pow(10.0, -sm8(sc1));
    // The second surface takes its own scale (octet 30), as the template
    // defines it, not the first one's: layers of two scales come out right.
    if (sc1 != 255 && r2 != 0xffffffffU) s.v2 = r2 * std::pow(10.0, -sm8(sc2 == 255 ? sc1 : sc2));
    MESS_print(kDebug, "Scale: %d\n", sm8(sc1));
    MESS_print(kDebug, "LEV %d %d %f %f\n", s.t1, s.t2, s.v1, s.v2);
    return s;
}

long long tr(double v) { return to_int(v); }

// Level type and level; `range` selects the forms of the time-range
// templates (4.8, 4.11, 4.12).
void set_level(const Surfaces& s, bool range, GRD_report* grd) {
    const bool layer = s.t2 != 255;
    const double v1 = s.v1, v2 = s.v2;
    int lt = s.t1;
    long long lv = tr(v1);
    switch (s.t1) {
    case 100:
        if (!layer) { lt = 100; lv = tr(v1 / 100); }
        else { lt = 101; lv = tr(v1 / 1000) * 1000 + tr(v2 / 1000); }
        break;
    case 101: lt = 102; lv = 0; break;
    case 102:
        if (!layer) { lt = 103; lv = tr(v1); }
        else { lt = 104; lv = tr(v1) / 100 * 1000 + tr(v2) / 100; }
        break;
    case 103:
        if (!layer) { lt = 105; lv = range ? tr(v1) : tr(v1 + 0.5); }
        else { lt = 106; lv = tr(v1) / 100 * 1000 + tr(v2) / 100; }
        break;
    case 104:
        if (!layer) { lt = 107; lv = range ? tr(v1 / 100) : tr(10000 * v1 + 0.01); }
        else {
            lt = 108;
            lv = range ? tr(v1) * 1000 + tr(v2) : tr(100 * v1 + 0.01) * 1000 + tr(100 * v2 + 0.01);
        }
        break;
    case 105: lt = 109; lv = tr(v1); break;
    case 106:
        if (!layer) { lt = 111; lv = range ? tr(v1) : tr(100 * v1 + 0.01); }
        else { lt = 112; lv = range ? tr(v1) : tr(100 * v1 + 0.01) * 1000 + tr(100 * v2 + 0.01); }
        break;
    case 107: lt = layer ? 114 : 113; lv = tr(v1); break;
    case 108:
        if (!layer) { lt = 115; lv = range ? tr(100 * v1) : tr(v1 / 100); }
        else {
            lt = 116;
            lv = range ? tr(100 * v1) * 1000 + tr(100 * v2) : tr(v1 / 100) * 1000 + tr(v2 / 100);
        }
        break;
    case 109:
        if (range) { lt = 130; lv = tr(1000000 * v1 + 0.0005); }
        else { lt = 117; lv = tr(1000000 * v1 + (v1 < 0 ? -0.01 : 0.01)); }
        break;
    case 111:
        if (range) lt = layer ? 118 : 117;
        else lt = layer ? 120 : 119;
        lv = tr(v1);
        break;
    default: break;
    }
    grd->ltype = lt;
    grd->level = to_int(static_cast<double>(lv));
}

// Hours from the reference time to the end of the overall time interval.
long hours_to_end(std::size_t k) {
    Date end{};
    DATE_init(&end);
    end.year = static_cast<int>(be16(at(k)));
    end.month = *at(k + 2);
    end.day = *at(k + 3);
    end.hour = *at(k + 4);
    end.min = *at(k + 5);
    end.sec = *at(k + 6);
    Date ref = dec().date;
    const long long a = DATE_num_sec(&ref), b = DATE_num_sec(&end);
    return static_cast<long>((b - a) / 3600);
}

float limit(std::size_t scale_k, std::size_t value_k) {
    if (be16(at(value_k)) == 0xffff) return -9999.0f;
    return static_cast<float>(static_cast<double>(be32(at(value_k))) * std::pow(10.0, -sm8(*at(scale_k))));
}

int unit_hours(int unit) {
    switch (unit) {
    case 10: return 3;
    case 11: return 6;
    case 12: return 12;
    default: return 1;
    }
}

// Wraps an integer code computed wide into an int without overflow.
int wrap(long long v) { return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// The ensemble description of templates 4.1 and 4.11 (an individual member:
// type of ensemble forecast octet 35, perturbation number octet 36) and of
// 4.2 and 4.12 (derived from all members: the kind of derived forecast,
// octet 35, gives a mean or a spread).
void ensemble_member(Ensemble& e) {
    e.ens = 1;
    const int t = *at(35);
    e.ens_type = t <= 1 ? 1 : t == 2 ? 2 : t == 3 ? 3 : e.ens_type;
    e.ens_id = *at(36);
    e.ens_prod = 1;
}

void ensemble_derived(Ensemble& e) {
    e.ens = 1;
    e.ens_type = 5;
    e.ens_id = 0;
    if (*at(35) == 1) e.ens_prod = 2;
    if (*at(35) == 2) e.ens_prod = 11;
}

// A section refused: names the decoder, the grid and why; returns 0.
int refuse(const char* who, const std::string& why) {
    MESS_print(kError, "%s: grid %d: %s\n", who, dec().grid_number, why.c_str());
    return 0;
}

// A grid definition refused: names the template and why; returns 0.
int refuse_grid(int tmpl, const std::string& why) {
    if (tmpl < 0) MESS_print(kError, "GRIB_GDS: %s\n", why.c_str());
    else MESS_print(kError, "GRIB_GDS: grid template 3.%d: %s\n", tmpl, why.c_str());
    return 0;
}

// The domain of a latitude/longitude template (3.0) and its layout.
bool latlon(GRD_report* grd, Domain& dom, long long& number) {
    Layout& lay = dec().layout;
    uint32_t ni = be32(at(31));
    const uint32_t nj = be32(at(35));
    MESS_print(kDebug, "Lat-lon Grid\n");
    if (nj > 10000 || nj == 0) return refuse_grid(0, format("%u rows", nj));
    lay.rows.clear();
    if (ni == 0xffffffffU) {
        // Thinned: one row length per row in the list after the template,
        // each of the width octet 11 gives.
        const int width = *at(11);
        if (width < 1 || width > 4 || !has(72 + static_cast<std::size_t>(width) * nj))
            return refuse_grid(0, "row lengths do not fit the section");
        ni = 0;
        for (uint32_t j = 0; j < nj; ++j) {
            const uint8_t* p = at(73 + static_cast<std::size_t>(j) * width);
            uint32_t v = 0;
            for (int b = 0; b < width; ++b) v = (v << 8) | p[b];
            if (v > 1000000) return refuse_grid(0, format("a row of %u points", v));
            lay.rows.push_back(static_cast<int>(v));
            if (v > ni) ni = v;
        }
        MESS_print(kDebug, "Thinning grid\n");
    }
    if (ni == 0 || ni > 1000000) return refuse_grid(0, format("%u points in a row", ni));
    double la1 = deg(47), lo1 = deg(51), la2 = deg(56), lo2 = deg(60);
    if (lo1 > 180) lo1 -= 360;
    if (lo2 > 180) lo2 -= 360;
    if (lo1 > lo2) lo2 += 360;
    dom.proj = PROJ_LATLON;
    dom.plat = 0;
    dom.plon = dom.clon = static_cast<float>((lo1 + lo2) / 2);
    dom.clat = static_cast<float>((la1 + la2) / 2);
    dom.dx = ni > 1 ? static_cast<float>(std::fabs(lo2 - lo1) / (ni - 1)) : 0.0f;
    dom.dy = nj > 1 ? static_cast<float>(std::fabs(la2 - la1) / (nj - 1)) : 0.0f;
    dom.nx = static_cast<int>(ni);
    dom.ny = static_cast<int>(nj);
    const long r1 = sm32(at(47)), g1 = sm32(at(51));
    long long a = std::labs(r1) / 10000000, b = std::labs(g1) / 10000000;
    if (g1 < 0) b = 36 - b;
    if (r1 < 0) b += 36;
    const long rlo1 = sm32(at(51)), rlo2 = sm32(at(60));
    double span = (static_cast<double>(rlo2) - rlo1) / 1e6;
    if (rlo1 >= rlo2) span += 360;
    const long long c = ni > 1 ? static_cast<long long>(span / (ni - 1) * 10) : 0;
    number = a * 1000000 + b * 10000 + (ni / 10) * 100LL + c;
    (void)grd;
    return true;
}

long long other_number(std::size_t la_k, std::size_t lo_k, std::size_t dx_k, uint32_t ni) {
    const long r1 = sm32(at(la_k)), g1 = sm32(at(lo_k));
    long long a = std::labs(r1) / 10000000, b = std::labs(g1) / 10000000;
    if (g1 < 0) b = 36 - b;
    if (r1 < 0) b += 36;
    return a * 1000000 + b * 10000 + (ni / 10) * 100LL + be32(at(dx_k)) / 1000000;
}


int ids_body(GRD_report* grd);
int gds_body(GRD_report* grd);
int pds_body(GRD_report* grd);
int drs_body(GRD_report* grd);
int bms_body();
int ds_body(GRD_report* grd);

}  // namespace

extern "C" {

float GRIB_ieee_float_conv(const unsigned char* octets) {
    if (!octets || octets[0] == 0) return 0.0f;
    const uint32_t u = be32(octets);
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

int GRIB_IDS(int grd_fd, GRD_report* grd) {
    return zor::guarded("GRIB_IDS", 0, [&]() -> int {
        const Using use(grd_fd);
        if (!grd) return 0;
        if (!read_rest(grd_fd)) return refuse("GRIB_IDS", "identification cut short");
        return ids_body(grd);
    });
}

int GRIB_GDS(int grd_fd, GRD_report* grd) {
    return zor::guarded("GRIB_GDS", 0, [&]() -> int {
        const Using use(grd_fd);
        if (!grd || !read_rest(grd_fd)) {
            dec().layout = Layout{};
            return grd ? refuse_grid(-1, "grid definition cut short") : 0;
        }
        return gds_body(grd);
    });
}

int GRIB_PDS(int grd_fd, GRD_report* grd) {
    return zor::guarded("GRIB_PDS", 0, [&]() -> int {
        const Using use(grd_fd);
        if (!grd) return 0;
        if (!read_rest(grd_fd)) return refuse("GRIB_PDS", "product definition cut short");
        return pds_body(grd);
    });
}

int GRIB_DRS(int grd_fd, GRD_report* grd) {
    return zor::guarded("GRIB_DRS", 0, [&]() -> int {
        const Using use(grd_fd);
        if (!grd || !read_rest(grd_fd)) {
            dec().rep = Representation{};
            return grd ? refuse("GRIB_DRS", "data representation cut short") : 0;
        }
        return drs_body(grd);
    });
}

int GRIB_BMS(int grd_fd) {
    return zor::guarded("GRIB_BMS", 0, [&]() -> int {
        const Using use(grd_fd);
        if (!read_rest(grd_fd)) {
            dec().map_in_force = false;
            return 0;
        }
        return bms_body();
    });
}

int GRIB_DS(int grd_fd, GRD_report* grd) {
    return zor::guarded("GRIB_DS", -1, [&]() -> int {
        if (!grd) return -1;
        const Using use(grd_fd);
        if (!read_rest(grd_fd)) {
            MESS_print(kError, "GRIB_DS: data section cut short\n");
            return -1;
        }
        return ds_body(grd);
    });
}

}  // extern "C"

namespace {

int ids_body(GRD_report* grd) {
    Decoder& d = dec();
    if (!has(18)) return refuse("GRIB_IDS", "identification cut short");
    grd->version = GRIB_get_version();
    grd->source = d.source = static_cast<int>(be16(at(6)));
    DATE_init(&d.date);
    d.date.year = static_cast<int>(be16(at(13)));
    d.date.month = *at(15);
    d.date.day = *at(16);
    d.date.hour = *at(17);
    d.date.min = *at(18);
    grd->date = d.date;
    grd->type = 0;
    // A new message: nothing of the one before stays in force.
    d.map.clear();
    d.map_held = d.map_in_force = false;
    d.layout = Layout{};
    d.rep = Representation{};
    DOM_init(&d.domain);
    d.grid_number = 0;
    return 1;
}

int gds_body(GRD_report* grd) {
    Decoder& d = dec();
    d.layout = Layout{};
    DOM_init(&d.domain);
    if (!has(14)) return refuse_grid(-1, "grid definition cut short");
    const int tmpl = static_cast<int>(be16(at(13)));
    MESS_print(kDebug, "GDS: %d\n", tmpl);
    Domain dom;
    DOM_init(&dom);
    std::size_t scan_k = 0;
    switch (tmpl) {
    case 0: scan_k = 72; break;
    case 10: scan_k = 60; break;
    case 20:
    case 30: scan_k = 65; break;
    default: break;
    }
    if (scan_k == 0) {
        grd->domain = d.domain = dom;
        d.grid_number = grd->type;
        return 1;
    }
    // Every octet the template's decoding reads: Mercator's Di ends at 68.
    if (!has(tmpl == 30 ? 73 : tmpl == 10 ? 68 : scan_k)) return refuse_grid(tmpl, "grid definition cut short");
    const uint8_t scan = *at(scan_k);
    const int dir = (scan & 0x40) || (scan & 0x02) ? 1 : -1;
    MESS_print(kDebug, dir > 0 ? "Gridpoint direction: %x : south to north\n"
                               : "Gridpoint direction: %x : north to south\n",
               scan);
    const uint32_t ni = be32(at(31)), nj = be32(at(35));
    long long number = 0;
    if (tmpl == 0) {
        if (!latlon(grd, dom, number)) return 0;
    } else {
        if (nj > 2000 || nj == 0 || ni == 0 || ni > 1000000)
            return refuse_grid(tmpl, format("%u x %u points", ni, nj));
        dom.nx = static_cast<int>(ni);
        dom.ny = static_cast<int>(nj);
        if (tmpl == 10) {
            MESS_print(kDebug, "Mercator Grid\n");
            double la1 = deg(39), lo1 = deg(43), la2 = deg(52), lo2 = deg(56);
            if (lo1 > 180) lo1 -= 360;
            if (lo2 > 180) lo2 -= 360;
            dom.proj = PROJ_MERC;
            dom.plat = 0;
            dom.plon = static_cast<float>((lo1 + lo2) / 2);
            mercator_from_corners(dom, la1, lo1, la2, lo2, dom.nx, dom.ny);
            number = other_number(39, 43, 65, ni);
        } else {
            const bool polar = tmpl == 20;
            MESS_print(kDebug, polar ? "Polar Stereographic Grid\n" : "Lambert Conformal Grid\n");
            const double la1 = deg(39), lo1 = deg(43);
            double lov = static_cast<double>(be32(at(52))) / 1e6;
            if (lov > 180) lov -= 360;
            dom.plon = static_cast<float>(lov);
            // The projection centre flag (octet 64): bit 0x80 is the south pole.
            // Octets 47 and 28 are the resolution flags in these templates, so
            // the standard's flag is read; northern grids are the same either way.
            dom.plat = (*at(64) & 0x80) ? -90.0f : 90.0f;
            dom.dx = static_cast<float>(be32(at(56)) / 1e8);
            dom.dy = static_cast<float>(be32(at(60)) / 1e8);
            if (polar) {
                dom.proj = PROJ_PSTEREO;
                dom.param[0] = static_cast<float>(deg(48));
            } else {
                dom.proj = PROJ_LAMB;
                dom.param[0] = static_cast<float>(deg(66));
                dom.param[1] = static_cast<float>(deg(70));
                dom.param[2] = 1;
                MESS_print(kDebug, "Grid parallels: %3.2f N, %3.2f N\n", dom.param[0], dom.param[1]);
                MESS_print(kDebug, "Grid start: %3.2f N, %3.2f E\n", la1, lo1);
            }
            // The exact half-extent, not (Ni - 1) / 2 in integers: an even Ni
            // would otherwise put the centre half a grid length off the middle.
            centre_from_first(dom, la1, lo1, (ni - 1.0) * dom.dx / 2, (nj - 1.0) * dir * dom.dy / 2);
            number = other_number(39, 43, 56, ni);
        }
    }
    d.layout.nx = dom.nx;
    d.layout.ny = dom.ny;
    d.layout.dir = dir;
    d.layout.alternate = (scan & 0x10) != 0;
    if (d.layout.rows.empty() &&
        static_cast<uint64_t>(dom.nx) * static_cast<uint64_t>(dom.ny) > kMaxPoints) {
        d.layout = Layout{};
        return refuse_grid(tmpl, format("%d x %d points", dom.nx, dom.ny));
    }
    grd->domain = d.domain = dom;
    grd->type = d.grid_number = wrap(static_cast<long long>(tmpl) * 10000000 + number);
    return 1;
}

// Templates 4.0, 4.1 and 4.2: a field at a fixed time, alone, of one
// ensemble member, or derived from all members.
void product_fixed(int tmpl, GRD_report* grd, Ensemble& e) {
    if (!has(tmpl == 0 ? 34 : 36)) return;
    MESS_print(kDebug, tmpl == 0 ? "4.0: Analysis or forecast on horizontal level at a fixed time\n"
               : tmpl == 1 ? "4.1: Individual ensemble forecast at a fixed time\n"
                           : "4.2: Derived forecast based on all ensemble members at a fixed time\n");
    grd->time = static_cast<int>(be32(at(19)));
    set_level(read_surfaces(), false, grd);
    if (tmpl == 1) ensemble_member(e);
    else if (tmpl == 2) ensemble_derived(e);
}

// Templates 4.5 and 4.9: a probability, at a fixed time or over a time
// interval, of the parameter whose units are given.
void product_probability(int tmpl, const char* units, GRD_report* grd, Ensemble& e) {
    if (!has(tmpl == 5 ? 47 : 66)) return;
    MESS_print(kDebug, tmpl == 5 ? "4.5: Probability forecast at a fixed time\n"
                                 : "4.9: Probability forecast over a time interval\n");
    e.ens = 1;
    e.ens_type = 5;
    e.ens_id = 0;
    e.ens_prod = 0;
    e.ens_prob_var = grd->var;
    set_prob_units(units);
    grd->var = 191;
    const int g = *at(12), pt = *at(37);
    e.ens_prob_low = limit(38, 39);
    e.ens_prob_up = limit(43, 44);
    set_level(read_surfaces(), false, grd);
    if (tmpl == 5) {
        if ((g == 2 || g == 4 || g == 5) && pt <= 2) e.ens_prob_type = pt + 1;
        grd->time = static_cast<int>(be32(at(19)));
    } else {
        if (g == 4 && pt <= 2) e.ens_prob_type = pt + 1;
        if (g == 5 && pt <= 2) e.ens_prob_type = pt + 4;
        if (g == 2 && pt <= 4) e.ens_prob_type = pt + 4;
        const long long s = be32(at(19)) + time_unit_offset(*at(18));
        const long long l = be32(at(63));
        if (*at(60) == 0) grd->time = wrap(range_code(kRangeAverage, s, s + l));
    }
}

// Template 4.8: a statistically processed field over a time interval.
void product_statistical(GRD_report* grd) {
    if (!has(53)) return;
    MESS_print(kDebug, "4.8: Average, accumulation, extreme values or other statistically processed "
                       "values at a horizontal level\n");
    long long s = be32(at(19)), l = be32(at(50));
    const int stat = *at(47), unit = *at(18);
    if (stat == 255 && unit == 1 && l > 250) l = hours_to_end(35) - s;
    s *= unit_hours(unit);
    l *= unit_hours(unit);
    // Statistical process (code table 4.10) to the kind of time range.
    int kind = kRangeSpan;
    switch (stat) {
    case 0: kind = kRangeAverage; break;
    case 1: kind = kRangeAccum; break;
    case 2: kind = kRangeMax; break;
    case 3: kind = kRangeMin; break;
    case 4: kind = kRangeDiff; break;
    default: break;
    }
    MESS_print(kDebug, "TIM %d %d %d\n", static_cast<int>(s), static_cast<int>(l), stat);
    grd->time = wrap(range_code(kind, s, s + l));
    set_level(read_surfaces(), true, grd);
}

// Templates 4.11 and 4.12: one member, or all members, over a time interval.
void product_ensemble_interval(int tmpl, GRD_report* grd, Ensemble& e) {
    if (!has(tmpl == 11 ? 56 : 55)) return;
    MESS_print(kDebug, tmpl == 11 ? "4.11: Individual ensemble forecast over a time interval\n"
                                  : "4.12: Derived forecast over a time interval\n");
    if (tmpl == 11) ensemble_member(e);
    else ensemble_derived(e);
    const long long s = be32(at(19));
    const long long l = be32(at(tmpl == 11 ? 53 : 52));
    if (*at(tmpl == 11 ? 50 : 49) == 0) grd->time = wrap(range_code(kRangeAverage, s, s + l));
    set_level(read_surfaces(), true, grd);
}

void trace_product(const GRD_report* grd) {
    trace_origin(grd);
    MESS_print(kDebug, "Level type: %d\n", grd->ltype);
    MESS_print(kDebug, "Level: %d\n", grd->level);
    MESS_print(kDebug, "Variable: %d %s\n", grd->var, grd->units);
}

int pds_body(GRD_report* grd) {
    Decoder& d = dec();
    if (!has(11)) return refuse("GRIB_PDS", "product definition cut short");
    set_prob_units("");
    Ensemble e;  // this field's description, handed in before the label is made
    // A further field of the message keeps the identification and grid of
    // the one before.
    grd->version = GRIB_get_version();
    grd->date = d.date;
    grd->source = d.source;
    grd->domain = d.domain;
    grd->type = d.grid_number;
    const int tmpl = static_cast<int>(be16(at(8)));
    GribParam p;
    GribParam_init(&p);
    GRIB_get_ver2_param(&p, grd->source, d.discipline, *at(10), *at(11));
    grd->var = p.ind;
    copy_bounded(grd->units, sizeof grd->units, zor::detail::view(p.units));
    if (has(14)) grd->model = *at(14);
    switch (tmpl) {
    case 0:
    case 1:
    case 2: product_fixed(tmpl, grd, e); break;
    case 5:
    case 9: product_probability(tmpl, p.units, grd, e); break;
    case 8: product_statistical(grd); break;
    case 11:
    case 12: product_ensemble_interval(tmpl, grd, e); break;
    case 50008:
        MESS_print(kDebug, "JMA local sect 50008\n");
        grd->ltype = 1;
        grd->level = 0;
        grd->time = 0;
        break;
    default: break;
    }
    trace_product(grd);
    set_ensemble(e);
    GRIB_set_var(grd);
    label_time(grd);
    return 1;
}

int drs_body(GRD_report* grd) {
    Decoder& d = dec();
    Representation& r = d.rep;
    r = Representation{};
    (void)grd;
    if (!has(11)) return refuse("GRIB_DRS", "data representation cut short");
    r.npacked = be32(at(6));
    const int tmpl = static_cast<int>(be16(at(10)));
    auto cut = [tmpl] { return refuse("GRIB_DRS", format("data representation template 5.%d cut short", tmpl)); };
    auto common = [&]() {
        r.scale.ref = GRIB_ieee_float_conv(at(12));
        r.scale.bscale = pow2(sm16(at(16)));
        r.scale.dscale = pow10neg(sm16(at(18)));
        r.nbits = *at(20);
    };
    switch (tmpl) {
    case 0:
        if (!has(21)) return cut();
        MESS_print(kDebug, "Grid point - simple packing\n");
        common();
        break;
    case 2:
    case 3: {
        if (!has(tmpl == 2 ? 47 : 49)) return cut();
        MESS_print(kDebug, tmpl == 2 ? "Grid point - complex packing\n"
                                     : "Grid point - complex packing and spatial differencing\n");
        common();
        ComplexPacking& cp = r.cp;
        cp.ref_bits = r.nbits;
        cp.miss_mgmt = *at(23);
        cp.ngroups = be32(at(32));
        cp.width_ref = *at(36);
        cp.width_bits = *at(37);
        cp.len_ref = be32(at(38));
        cp.len_incr = *at(42);
        cp.len_last = be32(at(43));
        cp.len_bits = *at(47);
        if (tmpl == 3) {
            cp.order = *at(48);
            cp.extra_octets = *at(49);
        }
        const float miss1 = cp.miss_mgmt ? ieee(24) : 0.0f;
        MESS_print(kDebug, "DRS-PTS: %d REF: %f SFAC: %f DSCL: %f NGREF: %d DTYPE: %d\n",
                   static_cast<int>(r.npacked), r.scale.ref, r.scale.bscale, r.scale.dscale, r.nbits, *at(21));
        MESS_print(kDebug, "SPLIT: %d NGRP: %d - MTYPE: %d MISS: %f\n", *at(22), static_cast<int>(cp.ngroups),
                   cp.miss_mgmt, miss1);
        MESS_print(kDebug, "NWDTH: %d NLEN: %d - ORD: %d SPAT: %d\n", cp.width_bits, cp.len_bits, cp.order,
                   cp.extra_octets);
        break;
    }
    case 40:
    case 40000:
        if (!has(20)) return cut();
        MESS_print(kDebug, "JPEG2000 data compression\n");
        common();
        break;
    case 200: {
        if (!has(17)) return cut();
        r.nbits = *at(12);
        r.rl_max = static_cast<int>(be16(at(13)));
        const uint32_t nlev = be16(at(15));
        const int sc = sm8(*at(17));  // sign and magnitude, as every signed octet
        const double f = std::pow(10.0, -sc);
        MESS_print(kDebug, "Bits: %d\n", r.nbits);
        MESS_print(kDebug, "Scale: %d %f\n", sc, f);
        for (uint32_t i = 0; i < nlev && has(19 + 2 * static_cast<std::size_t>(i)); ++i) {
            r.levels.push_back(static_cast<float>(be16(at(18 + 2 * static_cast<std::size_t>(i))) * f));
            MESS_print(kDebug, "  Level: %f\n", r.levels.back());
        }
        break;
    }
    default: break;
    }
    r.tmpl = tmpl;
    return 1;
}

int bms_body() {
    Decoder& d = dec();
    if (!has(6)) {
        d.map_in_force = false;
        return 0;
    }
    const int ind = *at(6);
    if (ind == 254) {
        if (!d.map_held) {
            MESS_print(kWarn, "GRIB_BMS: no earlier bit map in the message\n");
            d.map_in_force = false;
            return 0;
        }
        MESS_print(kDebug, "BMS reuse: %d %d %d\n", ind, GRIB_get_slen(), static_cast<int>(d.map.size()));
        d.map_in_force = true;
        return 1;
    }
    d.map.clear();
    d.map_held = false;
    if (ind == 255) {
        d.map_in_force = false;
        return 0;
    }
    d.map.assign(d.sec.begin() + 1, d.sec.end());
    MESS_print(kDebug, "BMS: %d %d %d\n", ind, GRIB_get_slen(), static_cast<int>(d.map.size()));
    d.map_held = d.map_in_force = true;
    return 1;
}


// Whether n simply packed values fit their width and the section; says
// why not.
bool simple_fits(std::size_t n, std::size_t len) {
    const Representation& r = dec().rep;
    if (r.nbits > 32) {
        MESS_print(kError, "GRIB_DS: %d bits per value\n", r.nbits);
        return false;
    }
    if (static_cast<uint64_t>(n) * static_cast<uint64_t>(r.nbits) > static_cast<uint64_t>(len) * 8) {
        MESS_print(kError, "GRIB_DS: data section shorter than its values\n");
        return false;
    }
    return true;
}

// Packed values of the field (in file order of the points that carry one),
// decoded by the representation template; -1 with a message on failure.
// out has room for the representation's number of packed values.
int unpack_field(const uint8_t* buf, std::size_t len, std::size_t npoints, float* out) {
    Representation& r = dec().rep;
    std::size_t n = r.npacked;
    // Simple packing places values until the grid is full; other packings
    // must decode every value to reach the ones that count.
    if (n > npoints && r.tmpl == 0) n = npoints;
    if (n > npoints) {
        MESS_print(kError, "GRIB_DS: %zu packed values for %zu grid points\n", n, npoints);
        return -1;
    }
    switch (r.tmpl) {
    case 0:
        if (!simple_fits(n, len)) return -1;
        unpack_scaled(buf, len, 0, r.nbits, n, r.scale, out);
        return 0;
    case 2:
    case 3:
        if (unpack_complex(buf, len, r.cp, n, r.scale, out) != 0) {
            MESS_print(kError, "GRIB_DS: complex packing does not fit its section\n");
            return -1;
        }
        return 0;
    case 40:
    case 40000: {
        if (r.nbits == 0 || len == 0) {
            // A constant field: every value is the reference.
            const float c = r.scale.apply(0.0);
            for (std::size_t i = 0; i < n; ++i) out[i] = c;
            return 0;
        }
        int w = 0, h = 0;
        const int rc = jpeg_decode(buf, len, npoints, n, r.scale, out, w, h);
        if (rc == -1) {
            MESS_print(kWarn, "jpc_decode error\n");
            return -1;
        }
        MESS_print(kDebug, "JAS %d %d = %d %d = %d %d = %d\n", w, h, dec().layout.nx, dec().layout.ny,
                   static_cast<int>(n), static_cast<int>(npoints), w * h);
        if (rc != 0) {
            MESS_print(kError, "GRIB_DS: JPEG 2000 image of %dx%d for %zu values\n", w, h, n);
            return -1;
        }
        return 0;
    }
    case 200:
        MESS_print(kDebug, "Template 7.200\n");
        unpack_run_length(buf, len, r.nbits, r.rl_max, r.levels, n, out);
        return 0;
    default:
        MESS_print(kError, "GRIB_DS: data template 5.%d is not supported\n", r.tmpl);
        return -1;
    }
}

int ds_body(GRD_report* grd) {
    Decoder& d = dec();
    const Layout& lay = d.layout;
    if (lay.nx <= 0 || lay.ny <= 0) {
        MESS_print(kError, "GRIB_DS: no grid described for the data\n");
        return -1;
    }
    if (d.rep.tmpl < 0) {
        MESS_print(kError, "GRIB_DS: no data representation for the data\n");
        return -1;
    }
    const std::size_t gpoints = static_cast<std::size_t>(lay.nx) * static_cast<std::size_t>(lay.ny);
    const std::size_t fpoints = lay.file_points();
    if (gpoints > kMaxPoints || fpoints > kMaxPoints) {
        MESS_print(kError, "GRIB_DS: grid of %zu points is too large\n", gpoints);
        return -1;
    }
    const uint8_t* buf = d.sec.data();
    const std::size_t len = d.sec.size();
    const bool use_map = d.map_in_force;
    // The grid always matches the domain it is described by.
    grd->domain = d.domain;
    const Representation& r = d.rep;
    // Simple packing of a whole regular grid goes straight into its rows.
    if (r.tmpl == 0 && !use_map && lay.rows.empty() && !lay.alternate && r.npacked == gpoints && r.nbits <= 32 &&
        static_cast<uint64_t>(gpoints) * static_cast<uint64_t>(r.nbits) <= static_cast<uint64_t>(len) * 8) {
        if (!grow_grid(grd, gpoints)) {
            MESS_print(kError, "GRIB_DS: No memory for grid field\n");
            return -1;
        }
        const std::size_t nx = static_cast<std::size_t>(lay.nx);
        for (int j = 0; j < lay.ny; ++j) {
            const std::size_t mem = lay.dir > 0 ? static_cast<std::size_t>(lay.ny - 1 - j) : static_cast<std::size_t>(j);
            unpack_scaled(buf, len, static_cast<uint64_t>(j) * nx * static_cast<uint64_t>(r.nbits), r.nbits, nx,
                          r.scale, grd->grid + mem * nx);
        }
        return 1;
    }
    // Complex packing is placed straight into the grid by the layout and
    // the bit map, with no work space the size of the field.
    if ((r.tmpl == 2 || r.tmpl == 3) && r.npacked <= fpoints) {
        if (!grow_grid(grd, gpoints)) {
            MESS_print(kError, "GRIB_DS: No memory for grid field\n");
            return -1;
        }
        // The bit map places the values even with missing-value management:
        // the packed values are then only those of the points it marks.
        FieldWriter w(grd->grid, lay, use_map ? &d.map : nullptr);
        if (unpack_complex(buf, len, r.cp, r.npacked, r.scale, w) != 0) {
            MESS_print(kError, "GRIB_DS: complex packing does not fit its section\n");
            return -1;
        }
        w.finish();
        return 1;
    }
    // A whole regular grid stored north first is decoded in place.
    if (!use_map && lay.rows.empty() && !lay.alternate && lay.dir < 0 && r.npacked == gpoints) {
        if (!grow_grid(grd, gpoints)) {
            MESS_print(kError, "GRIB_DS: No memory for grid field\n");
            return -1;
        }
        return unpack_field(buf, len, fpoints, grd->grid) == 0 ? 1 : -1;
    }
    // Simple packing under a bit map unpacks only the values the map uses,
    // a few hundred at a time straight into the grid; other packings are
    // decoded whole first.
    std::size_t want = std::min<std::size_t>(r.npacked, fpoints);
    if (use_map && r.tmpl == 0) want = std::min(want, present_points(d.map, fpoints));
    std::vector<float> packed;
    if (r.tmpl == 0) {
        if (!simple_fits(want, len)) return -1;
    } else {
        packed.resize(want);
        if (unpack_field(buf, len, fpoints, packed.data()) != 0) return -1;
    }
    if (!grow_grid(grd, gpoints)) {
        MESS_print(kError, "GRIB_DS: No memory for grid field\n");
        return -1;
    }
    FieldWriter w(grd->grid, lay, use_map ? &d.map : nullptr);
    if (r.tmpl == 0) unpack_scaled(buf, len, 0, r.nbits, want, r.scale, w);
    else w.write(packed.data(), packed.size());
    w.finish();
    if (!lay.rows.empty()) MESS_print(kDebug, "XX %d %d - %d\n", lay.nx, lay.ny, static_cast<int>(fpoints));
    return 1;
}

}  // namespace

namespace zor::grib {

int decode2_section(int number, const uint8_t* sec, std::size_t len, GRD_report* grd) {
    const Using use(detached());
    // The indicator section gives the discipline of the sections that follow.
    if (number == 0) {
        if (!sec || len < kInd2Size) return 0;
        dec().discipline = sec[6];
        return 1;
    }
    if (!sec || len < 5) return 0;
    dec().sec.assign(sec + 5, sec + len);
    switch (number) {
    case 1: return grd ? ids_body(grd) : 0;
    case 3: return grd ? gds_body(grd) : 0;
    case 4: return grd ? pds_body(grd) : 0;
    case 5: return grd ? drs_body(grd) : 0;
    case 6: return bms_body();
    case 7: return grd ? ds_body(grd) : -1;
    default: return 0;
    }
}

}  // namespace zor::grib
