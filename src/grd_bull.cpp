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
    int bpval = 3;     // digits per value of the current record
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

// Reads up to the first packing group.  False at the end of the file.
bool read_heading(Reader& r, Heading* h) {
    std::string t;
    // Anything before a five-digit heading (the "GRID" line, garbage) is skipped.
    for (;;) {
        if (!r.token(t, 64)) return false;
        if (t.size() == 5 && all_digits(t)) break;
    }
    h->source = two(t, 0);
    h->area = std::atoi(t.substr(2).c_str());
    if (!r.token(t, 64) || !r.token(t, 64)) return false;
    int last = 0;
    for (;;) {
        if (!r.token(t, 64)) return false;
        const char id = t[0];
        if (id == '0') continue;
        const int d = id - '0';
        if (d < 1 || d > 8 || d <= last) break;
        last = d;
        switch (id) {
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
        if (h->var < 0 || h->level < 0) return false;
    }
    h->first_packing = t;
    return true;
}

int widen_year(int y) {
    if (y < 0) return -9999;
    return y < 50 ? 2000 + y : 1900 + y;
}

constexpr float kScales[10] = {1.f, 0.1f, 0.01f, 0.001f, 0.0001f, 10.f, 100.f, 1000.f, 10000.f, 100000.f};

}  // namespace

int bull_getinfo(Slot& s, GRD_info* info) {
    Reader& r = s.rd;
    if (!s.stdio) r.seek(0);
    Heading h;
    const bool ok = read_heading(r, &h);
    if (!s.stdio) r.seek(0);
    DATE_init(&info->date);
    info->grid_type = 0;
    info->max_x = info->max_y = 0;
    if (!ok) return -1;
    info->date.year = widen_year(h.year);
    info->date.month = h.month < 0 ? -9999 : h.month;
    info->date.day = h.day < 0 ? -9999 : h.day;
    info->date.hour = h.hour < 0 ? -9999 : h.hour;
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
    const off_t start = r.tell();
    const auto seen = s.wind_before.find(start);
    if (seen != s.wind_before.end()) b.wind_dec = seen->second;
    else if (start == 0) b.wind_dec = 0;
    s.wind_before[start] = b.wind_dec;
    Heading h;
    if (!read_heading(r, &h)) return -1;

    // Packing groups: sign mode, digits per value, scale and base.
    int sign_mode = 0;
    int scale_code = 0;
    float base = 0;
    b.bpval = 3;
    std::string t = h.first_packing;
    // Packing groups come in rising order; anything else starts the rows.
    char last = '0';
    for (;;) {
        if (t[0] <= last) break;
        last = t[0];
        if (t[0] == '1') {
            sign_mode = t.size() >= 5 ? t[4] - '0' : 0;
        } else if (t[0] == '2') {
            b.bpval = t.size() >= 2 ? t[1] - '0' : 3;
            if (sign_mode == 1) --b.bpval;
        } else if (t[0] == '3') {
            scale_code = t.size() >= 2 && t[1] >= '0' && t[1] <= '9' ? t[1] - '0' : 0;
            std::string v;
            if (!r.token(v, 64)) return -1;
            char* stop = nullptr;
            base = std::strtof(v.c_str(), &stop);
            if (stop == v.c_str()) base = 0;
            if (!r.token(t, 64)) return -1;
            break;
        } else {
            break;
        }
        if (!r.token(t, 64)) return -1;
    }
    if (b.bpval < 3 || b.bpval > 5) {
        MESS_print(kError, "GRD_read: Bad digits per value in bulletin: %d\n", b.bpval);
        return -1;
    }
    const float scale = kScales[scale_code];
    if (h.var == 4) base = -base;
    base *= scale;

    int var = h.var;
    if (var == 22) {
        var = b.wind_dec % 2 == 0 ? 23 : 24;
        ++b.wind_dec;
    } else {
        b.wind_dec = 0;
    }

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
    grd->date.year = widen_year(h.year);
    grd->date.month = h.month < 0 ? -9999 : h.month;
    grd->date.day = h.day < 0 ? -9999 : h.day;
    grd->date.hour = h.hour < 0 ? -9999 : h.hour;
    char label[VAR_LABEL_SIZE];
    DATE_make_label(&grd->date, label);
    copy_bounded(grd->datim, sizeof grd->datim, label);
    VAR_make_datatype(grd->time, grd->ltype, grd->level, grd->var, grd->units, label);
    copy_bounded(grd->info, sizeof grd->info, label);
    free_values(grd);
    DOM_init(&grd->domain);
    if (h.area < 1 || h.area > 12) {
        MESS_print(kError, "GRD_read: Bulletin area %d carries no grid\n", h.area);
        return -1;
    }
    Domain& d = grd->domain;
    d.proj = PROJ_LATLON;
    d.clat = kAreas[h.area - 1].clat;
    d.clon = kAreas[h.area - 1].clon;
    d.plon = d.clon;
    d.dx = d.dy = 5.f;
    d.nx = kAreaNx;
    d.ny = kAreaNy;

    const bool want = rep_type != 1 && rep_type != 2;
    float* out = want ? alloc_values(grd, kAreaNx * kAreaNy) : nullptr;
    if (want && out == nullptr) {
        MESS_print(kError, "GRD_read: No memory for grid field\n");
        return -1;
    }
    const bool wind = var == 23 || var == 24;
    // A value group: the integer (with its sign digit in sign mode 1), or
    // missing when the group is not a number.
    auto value = [&](const std::string& g) -> float {
        if (!all_digits(g)) return -9999.f;
        long x;
        if (sign_mode == 1) {
            x = std::atol(g.substr(1).c_str());
            if (g[0] == '1') x = -x;
        } else {
            x = std::atol(g.c_str());
            if (sign_mode == 3) x = -x;
        }
        if (wind) {
            const long ax = x < 0 ? -x : x;
            const double dir = static_cast<double>(ax / 100) * kDegToRad;
            const double spd = base + static_cast<double>(ax % 100) * scale;
            return static_cast<float>(var == 23 ? -spd * std::sin(dir) : -spd * std::cos(dir));
        }
        return base + static_cast<float>(x) * scale;
    };
    std::string v;
    for (int row = 0; row < kAreaNy; ++row) {
        // The row's indicator group (the one read last, first time round).
        if (row > 0 && !r.token(t, 64)) break;
        if (!r.token(v, 64)) break;
        const int gr = h.area <= 4 ? kAreaNy - row - 1 : row;
        float* dst = out ? out + gr * kAreaNx : nullptr;
        if (t[0] == '9') {
            if (!r.token(v, 64)) break;
            const float x = value(v);
            if (dst)
                for (int i = 0; i < kAreaNx; ++i) dst[i] = x;
        } else {
            for (int i = 0; i < kAreaNx; ++i) {
                if (!r.token(v, 64)) {
                    if (out) free_values(grd);
                    MESS_print(kError, "GRD_read: Bulletin cut short\n");
                    return -1;
                }
                if (dst) dst[i] = value(v);
            }
        }
        if (row == kAreaNy - 1) return 0;
    }
    if (out) free_values(grd);
    MESS_print(kError, "GRD_read: Bulletin cut short\n");
    return -1;
}

}  // namespace zor::grd
