// Coded-grid text bulletins (type 22): blank-separated groups.  A record is a
// five-digit heading (source and model, area), two further groups, the
// description groups (variable, level, date, forecast hour) and the packing
// groups (sign, digits, scale and base), each in rising order of their first
// digit, then one row per grid row.
// Consecutive wind records give the u and then the v component.
#include <cmath>
#include <cstdlib>
#include <string>

#include "entry_priv.h"
#include "constants_priv.h"
#include "grd_priv.h"
#include "zor_internal.h"

namespace zor::grd {
namespace {

using zor::detail::copy_bounded;
using zor::kind::kError;

struct BullState {
    int wind_dec = 0;  // consecutive wind records read
};

BullState& bull() {
    static BullState b;
    return b;
}

// The centres of the latitude/longitude areas 1-12 (19 x 15 points, 5 deg).
struct Area {
    float clat, clon;
};
constexpr Area kAreas[12] = {{55, -45}, {55, -135}, {55, 135}, {55, 45},   {0, -45},   {0, -135},
                             {0, 135},  {0, 45},    {-55, -45}, {-55, -135}, {-55, 135}, {-55, 45}};
constexpr int kAreaNx = 19;
constexpr int kAreaNy = 15;
using zor::kDegToRad;

bool all_digits(const std::string& t) {
    if (t.empty()) return false;
    for (char c : t)
        if (c < '0' || c > '9') return false;
    return true;
}

// Two digits at position i of t, or -1.
int two(const std::string& t, std::size_t i) {
    if (t.size() < i + 2 || t[i] < '0' || t[i] > '9' || t[i + 1] < '0' || t[i + 1] > '9') return -1;
    return (t[i] - '0') * 10 + (t[i + 1] - '0');
}

// What a record heading and its description groups say.
struct Heading {
    int source = 0, area = 0, var = 0, ltype = 0, level = 0, time = 0;
    int year = -9999, month = -9999, day = -9999, hour = -9999;
    std::string first_packing;  // the group that ended the description
};

// How reading a part of a record ended.
enum class Got {
    kOk,
    kNone,  // no further heading: the end of the data
    kCut,   // the file ended inside the record
    kBad,   // a description group out of range
};

// Skips to the next five-digit heading group; anything before it (the
// "GRID" line, garbage) is passed over.  False at the end of the file.
bool find_heading(Reader& r, std::string& t) {
    for (;;) {
        if (!r.token(t, 64)) return false;
        if (t.size() == 5 && all_digits(t)) return true;
    }
}

// One description group (its first digit says which).
void take_description(const std::string& t, Heading* h) {
    switch (t[0]) {
    case '1':
        h->var = two(t, 1);
        break;
    case '2':
        h->ltype = 10;
        h->level = two(t, 1) * 10;
        break;
    case '3': {
        const int n = two(t, 1);
        h->ltype = n == 0 ? 12 : 13;
        h->level = n * 10;
        break;
    }
    case '6':
        h->year = two(t, 1);
        h->month = two(t, 3);
        break;
    case '7':
        h->day = two(t, 1);
        h->hour = two(t, 3);
        break;
    case '8':
        h->time = t.size() >= 3 ? std::atoi(t.substr(2, 3).c_str()) : 0;
        break;
    default:
        break;
    }
}

// Reads the heading and the description up to the first packing group.
Got read_heading(Reader& r, Heading* h) {
    std::string t;
    if (!find_heading(r, t)) return Got::kNone;
    h->source = two(t, 0);
    h->area = std::atoi(t.substr(2).c_str());
    if (!r.token(t, 64) || !r.token(t, 64)) return Got::kCut;
    // Description groups come in rising order of their first digit (groups
    // starting with 0 are passed over); anything else is the first packing group.
    int last = 0;
    for (;;) {
        if (!r.token(t, 64)) return Got::kCut;
        if (t[0] == '0') continue;
        const int d = t[0] - '0';
        if (d < 1 || d > 8 || d <= last) break;
        last = d;
        take_description(t, h);
        if (h->var < 0 || h->level < 0) return Got::kBad;
    }
    h->first_packing = t;
    return Got::kOk;
}

int widen_year(int y) {
    if (y < 0) return -9999;
    return y < 50 ? 2000 + y : 1900 + y;
}

constexpr float kScales[10] = {1.f, 0.1f, 0.01f, 0.001f, 0.0001f, 10.f, 100.f, 1000.f, 10000.f, 100000.f};

// How a record's values are coded: sign mode, digits per value, scale and base.
struct Packing {
    int sign_mode = 0;
    int digits = 3;
    int scale_code = 0;
    float base = 0;
};

// Reads the packing groups, which come in rising order from h.first_packing;
// anything else starts the rows.  On return t holds the first row's
// indicator group.  False when the file ends inside them.
bool read_packing(Reader& r, const Heading& h, Packing* p, std::string& t) {
    t = h.first_packing;
    char last = '0';
    for (;;) {
        if (t[0] <= last) return true;
        last = t[0];
        if (t[0] == '1') {
            p->sign_mode = t.size() >= 5 ? t[4] - '0' : 0;
        } else if (t[0] == '2') {
            p->digits = t.size() >= 2 ? t[1] - '0' : 3;
            if (p->sign_mode == 1) --p->digits;
        } else if (t[0] == '3') {
            p->scale_code = t.size() >= 2 && t[1] >= '0' && t[1] <= '9' ? t[1] - '0' : 0;
            std::string v;
            if (!r.token(v, 64)) return false;
            char* stop = nullptr;
            p->base = std::strtof(v.c_str(), &stop);
            if (stop == v.c_str()) p->base = 0;
            return r.token(t, 64);
        } else {
            return true;
        }
        if (!r.token(t, 64)) return false;
    }
}

// Turns value groups into values: the integer (with its sign digit in sign
// mode 1), scaled and offset by the base; a wind group (direction in
// degrees * 100 plus speed) gives the u (var 23) or v (var 24) component.
// A group that is not a number is missing.
class Decoder {
public:
    Decoder(const Packing& p, int bull_var, int var)
        : sign_mode_(p.sign_mode), scale_(kScales[p.scale_code]), var_(var), wind_(var == 23 || var == 24) {
        base_ = bull_var == 4 ? -p.base : p.base;
        base_ *= scale_;
    }

    float operator()(const std::string& g) const {
        if (!all_digits(g)) return -9999.f;
        long x;
        if (sign_mode_ == 1) {
            x = std::atol(g.substr(1).c_str());
            if (g[0] == '1') x = -x;
        } else {
            x = std::atol(g.c_str());
            if (sign_mode_ == 3) x = -x;
        }
        if (wind_) {
            const long ax = x < 0 ? -x : x;
            const double dir = static_cast<double>(ax / 100) * kDegToRad;
            const double spd = base_ + static_cast<double>(ax % 100) * scale_;
            return static_cast<float>(var_ == 23 ? -spd * std::sin(dir) : -spd * std::cos(dir));
        }
        return base_ + static_cast<float>(x) * scale_;
    }

private:
    int sign_mode_;
    float scale_;
    float base_ = 0;
    int var_;
    bool wind_;
};

// The variable a record holds: a wind record (22) is the u component when
// an even number of wind records came before it, else the v component.
int record_var(int bull_var, BullState& b) {
    if (bull_var != 22) {
        b.wind_dec = 0;
        return bull_var;
    }
    return b.wind_dec++ % 2 == 0 ? 23 : 24;
}

void put_date(const Heading& h, Date* date) {
    date->year = widen_year(h.year);
    date->month = h.month < 0 ? -9999 : h.month;
    date->day = h.day < 0 ? -9999 : h.day;
    date->hour = h.hour < 0 ? -9999 : h.hour;
}

// The report's description from the heading.
void put_description(const Heading& h, int var, GRD_report* grd) {
    grd->source = h.source;
    grd->model = h.source;
    grd->version = 0;
    grd->type = h.area + 70;
    grd->var = var;
    grd->ltype = h.ltype;
    grd->level = h.level;
    grd->time = h.time;
    grd->units[0] = '\0';
    DATE_init(&grd->date);
    put_date(h, &grd->date);
    char label[VAR_LABEL_SIZE];
    DATE_make_label(&grd->date, label);
    copy_bounded(grd->datim, sizeof grd->datim, label);
    VAR_make_datatype(grd->time, grd->ltype, grd->level, grd->var, grd->units, label);
    copy_bounded(grd->info, sizeof grd->info, label);
}

// The latitude/longitude grid of areas 1-12.
void put_area_domain(int area, Domain& d) {
    d.proj = PROJ_LATLON;
    d.clat = kAreas[area - 1].clat;
    d.clon = kAreas[area - 1].clon;
    d.plon = d.clon;
    d.dx = d.dy = 5.f;
    d.nx = kAreaNx;
    d.ny = kAreaNy;
}

// Reads the rows into out (kAreaNx * kAreaNy values, or null to pass over
// them); t holds the first row's indicator group.  A row whose indicator
// starts with 9 is one value for the whole row.  Areas 1-4 are sent from
// the top row down.  False when the file ends before the last row.
bool read_rows(Reader& r, int area, const Decoder& value, std::string& t, float* out) {
    std::string v;
    for (int row = 0; row < kAreaNy; ++row) {
        // The row's indicator group (the one read last, first time round).
        if (row > 0 && !r.token(t, 64)) return false;
        if (!r.token(v, 64)) return false;
        const int gr = area <= 4 ? kAreaNy - row - 1 : row;
        float* dst = out ? out + gr * kAreaNx : nullptr;
        if (t[0] == '9') {
            if (!r.token(v, 64)) return false;
            const float x = value(v);
            if (dst)
                for (int i = 0; i < kAreaNx; ++i) dst[i] = x;
        } else {
            for (int i = 0; i < kAreaNx; ++i) {
                if (!r.token(v, 64)) return false;
                if (dst) dst[i] = value(v);
            }
        }
    }
    return true;
}

}  // namespace

int bull_getinfo(Slot& s, GRD_info* info) {
    Reader& r = s.rd;
    if (!s.stdio) r.seek(0);
    Heading h;
    const bool ok = read_heading(r, &h) == Got::kOk;
    if (!s.stdio) r.seek(0);
    DATE_init(&info->date);
    info->grid_type = 0;
    info->max_x = info->max_y = 0;
    if (!ok) return -1;
    put_date(h, &info->date);
    char label[DATE_STR_SIZE];
    DATE_make_label(&info->date, label);
    copy_bounded(info->datim, sizeof info->datim, label);
    copy_bounded(s.gf.datim, sizeof s.gf.datim, label);
    s.gf.date = info->date;
    return 0;
}

int bull_read(Slot& s, GRD_report* grd, int rep_type) {
    Reader& r = s.rd;
    BullState& b = bull();
    // Which wind component a record gives depends on the records before it:
    // remembered by the record's place, so that reading again agrees.
    const off_t start = r.tell();
    const auto seen = s.wind_before.find(start);
    if (seen != s.wind_before.end()) b.wind_dec = seen->second;
    else if (start == 0) b.wind_dec = 0;
    s.wind_before[start] = b.wind_dec;

    Heading h;
    Packing p;
    std::string t;
    const Got got = read_heading(r, &h);
    if (got == Got::kCut || (got == Got::kOk && !read_packing(r, h, &p, t))) {
        MESS_print(kError, "GRD_read: Grid record cut short\n");
        return -1;
    }
    if (got != Got::kOk) return -1;
    if (p.digits < 3 || p.digits > 5) {
        MESS_print(kError, "GRD_read: Bad digits per value in bulletin: %d\n", p.digits);
        return -1;
    }
    const int var = record_var(h.var, b);
    const Decoder value(p, h.var, var);

    put_description(h, var, grd);
    free_values(grd);
    DOM_init(&grd->domain);
    if (h.area < 1 || h.area > 12) {
        MESS_print(kError, "GRD_read: Bulletin area %d carries no grid\n", h.area);
        return -1;
    }
    put_area_domain(h.area, grd->domain);

    const bool want = rep_type != 1 && rep_type != 2;
    float* out = want ? alloc_values(grd, kAreaNx * kAreaNy) : nullptr;
    if (want && out == nullptr) {
        MESS_print(kError, "GRD_read: No memory for grid field\n");
        return -1;
    }
    if (read_rows(r, h.area, value, t, out)) return 0;
    if (out) free_values(grd);
    MESS_print(kError, "GRD_read: Bulletin cut short\n");
    return -1;
}

}  // namespace zor::grd
