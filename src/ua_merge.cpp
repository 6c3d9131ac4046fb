// Sounding merge and interpolation: builds one upward-ordered profile from the
// mandatory, significant-temperature and significant-wind parts of a report,
// interpolates a profile at any value of a vertical coordinate, and completes
// missing temperatures, heights and pressures hydrostatically. No state: the
// surface of coordinate code 1 is the one the analysis values hold.
#include "zorupa.h"
#include "entry_priv.h"
#include "calc_priv.h"
#include "ua_priv.h"
#include "constants_priv.h"
#include "zor_internal.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float kMissing = -9999.0f;
constexpr int kNoSlot = -9999;
using zor::kind::kDebug;
using zor::kind::kTrace;
constexpr int kSlots = 24;          // report slots the index array maps
using zor::upa::kMaxWindSlot;
using zor::upa::kMetresPerFoot;
using zor::upa::kTropSlot;
constexpr double kRd = 287.05;      // gas constant of dry air (J/kg/K)
constexpr double kG = 9.8;          // gravity (m/s2)
constexpr double kZeroC = 273.15;
// The standard lapse rate stops at the standard stratosphere's temperature (K),
// so that heights far up never meet a temperature of 0 K.
constexpr double kStratosphere = 216.65;

using zor::missing;
using zor::calc::finite_or_missing;

UPA_level missing_level() { return UPA_level{kMissing, kMissing, kMissing, kMissing, kMissing, kMissing}; }

enum class Kind { pressure, height, theta, none };

Kind kind_of(int coord) {
    switch (coord) {
        case 1: case 100: case 101: case 102: case 115: case 116: return Kind::pressure;
        case 103: case 104: case 105: case 106: return Kind::height;
        case 113: case 114: return Kind::theta;
        default: return Kind::none;
    }
}

// Default thickness above, below, and matching tolerance of each kind.
struct KindTable { double above, below, tolerance; };
constexpr KindTable kKinds[] = {{10.0, 20.0, 0.01}, {50.0, 200.0, 3.0}, {5.0, 2.0, 1.0}, {0.0, 0.0, 0.0}};
const KindTable& table(Kind k) { return kKinds[static_cast<int>(k)]; }

// Level value of the coordinate in double precision (kMissing when it cannot be formed).
double level_value(Kind k, const UPA_level& l) {
    switch (k) {
        case Kind::pressure: return l.p > 0.0f ? -std::log(static_cast<double>(l.p)) : kMissing;
        case Kind::height: return missing(l.h) ? kMissing : l.h;
        case Kind::theta:
            if (!(l.p > 0.0f) || missing(l.t)) return kMissing;
            return (l.t + kZeroC) * std::pow(1000.0 / l.p, 0.286);
        case Kind::none: break;
    }
    return kMissing;
}

// Standard-atmosphere height of a pressure, troposphere formula at every pressure.
float std_height(float p) {
    if (!(p > 0.0f)) return kMissing;
    return static_cast<float>((288.15 - 288.15 * std::pow(p / 1013.25, 0.190263)) / 0.0065);
}

float UPA_level::*const kFields[] = {&UPA_level::p, &UPA_level::h, &UPA_level::t,
                                     &UPA_level::td, &UPA_level::dir, &UPA_level::spd};

// One field of the level at c, between the profile levels below k and those at
// or above k that have the field; sets *lo and *hi to the levels used.
float interp_field(const std::vector<double>& val, const UPA_level* lv, int n, int k, double c,
                   float UPA_level::*f, int* lo, int* hi) {
    int a = k - 1;
    while (a >= 0 && (missing(lv[a].*f) || val[a] == kMissing)) --a;
    int b = k;
    while (b < n && (missing(lv[b].*f) || val[b] == kMissing)) ++b;
    *lo = a;
    *hi = b < n ? b : -1;
    if (b >= n) return kMissing;
    if (a < 0) return val[b] == c ? lv[b].*f : kMissing;
    if (val[a] == c || val[a] == val[b]) return lv[a].*f;
    if (val[b] == c) return lv[b].*f;
    double x1 = lv[a].*f, x2 = lv[b].*f;
    const bool direction = f == &UPA_level::dir;
    if (direction && std::fabs(x2 - x1) > 180.0) (x2 > x1 ? x1 : x2) += 360.0;  // shorter arc
    double x = x1 + (x2 - x1) * (c - val[a]) / (val[b] - val[a]);
    if (direction) {
        x = std::fmod(x, 360.0);
        if (x < 0.0) x += 360.0;
    }
    // Levels with values no sounding has can interpolate past a float.
    return finite_or_missing(x);
}

// Interpolates one level at value v; returns the number of levels below it.
int interp_one(const UPA_level* lv, int n, const std::vector<double>& val, Kind kind, float v,
               UPA_level* out) {
    *out = missing_level();
    if (missing(v) || (kind == Kind::pressure && v <= 0.0f) || kind == Kind::none) return 0;
    const double c = kind == Kind::pressure ? -std::log(static_cast<double>(v)) : v;
    const double tol = table(kind).tolerance;
    int first = 0;
    while (first < n && val[first] == kMissing) ++first;
    if (first >= n) return 0;
    if (c < val[first] - tol) return 0;
    if (c < val[first]) {
        *out = lv[first];
        return first;
    }
    int k = first;
    while (k < n && (val[k] == kMissing || val[k] < c)) ++k;
    if (k >= n) return n;  // above the top: nothing is extrapolated, not even the coordinate
    int plo = -1, phi = -1;
    for (auto f : kFields) {
        int lo, hi;
        out->*f = interp_field(val, lv, n, k, c, f, &lo, &hi);
        if (f == &UPA_level::p) plo = lo, phi = hi;
    }
    if (kind == Kind::pressure) {
        out->p = v;
    } else {
        // A pressure gap too wide to bridge: only a level next to one of its ends keeps a value.
        if (plo >= 0 && phi >= 0 && std::fabs(lv[plo].p - lv[phi].p) > 300.0f) {
            if (c - val[plo] <= tol) out->p = lv[plo].p;
            else if (val[phi] - c <= tol) out->p = lv[phi].p;
            else {
                *out = missing_level();
                return k;
            }
        }
        if (kind == Kind::height) out->h = v;
    }
    return k;
}

// Places one report level at position pos of the profile, moving later levels
// (and the slot positions that point at them) up by one.
void insert_at(std::vector<UPA_level>& prof, int pos, const UPA_level& l, int* index) {
    prof.insert(prof.begin() + pos, l);
    for (int s = 0; s < kSlots; ++s)
        if (index[s] != kNoSlot && index[s] >= pos) ++index[s];
}

int clamp_count(int n, int bound) { return std::clamp(n, 0, bound); }

int copy_out(const std::vector<UPA_level>& prof, UPA_level* out) {
    const int n = std::min<int>(static_cast<int>(prof.size()), UPA_MAX_MERGED);
    std::copy(prof.begin(), prof.begin() + n, out);
    return n;
}

// Significant levels as the report gives them (heights and winds missing).
std::vector<UPA_level> sig_levels(const UPA_report* rep) {
    std::vector<UPA_level> sig(rep->sig, rep->sig + clamp_count(rep->numsig, UPA_MAX_SIG));
    for (auto& s : sig) s.h = s.dir = s.spd = kMissing;
    return sig;
}

// Wind levels as the report gives them, heights in metres.
std::vector<UPA_level> wind_levels(const UPA_report* rep) {
    std::vector<UPA_level> w(rep->wnd, rep->wnd + clamp_count(rep->numwnd, UPA_MAX_WND));
    for (auto& l : w) {
        if (!missing(l.h)) l.h = static_cast<float>(l.h * kMetresPerFoot);
        l.p = l.t = l.td = kMissing;
    }
    return w;
}

// Fills the fields a level lacks from another report of the same level.
void fill_from(UPA_level& l, const UPA_level& o) {
    for (auto f : kFields)
        if (missing(l.*f)) l.*f = o.*f;
}

// Tropopause and maximum wind placed like significant levels (by pressure).
void place_by_pressure(std::vector<UPA_level>& prof, const UPA_level& l, int slot, int* index) {
    if (missing(l.p)) return;
    int pos = 0;
    while (pos < static_cast<int>(prof.size()) && !missing(prof[pos].p) && prof[pos].p > l.p) ++pos;
    if (pos < static_cast<int>(prof.size()) && prof[pos].p == l.p) {
        fill_from(prof[pos], l);
    } else {
        insert_at(prof, pos, l, index);
    }
    index[slot] = pos;
}

// The wind merge; full adds standard-atmosphere heights and the tropopause and maximum wind.
int wind_merge(const UPA_report* rep, UPA_level* out, int* index, bool full) {
    for (int s = 0; s < UPA_MAX_MAN; ++s) index[s] = kNoSlot;
    const std::vector<UPA_level> wnd = wind_levels(rep);
    const int nman = clamp_count(rep->numman, UPA_MAX_MAN);
    const UPA_level& sfc_slot = rep->man[0];
    const float sfc_h = !missing(sfc_slot.h) ? sfc_slot.h : rep->elev;
    std::vector<UPA_level> prof;
    std::size_t j = 0;
    if (nman == 0) {
        for (const auto& l : wnd) prof.push_back(l);
        if (!prof.empty() && !missing(prof[0].h) && prof[0].h < 300.0f && !missing(sfc_h)) prof[0].h = sfc_h;
        return copy_out(prof, out);
    }
    float psfc = missing(sfc_slot.p) ? 1000.0f : sfc_slot.p;
    if (rep->numsig > 0 && !missing(rep->sig[0].p) && rep->sig[0].p < 500.0f) {
        for (int s = 1; s <= 21 && s < nman; ++s)
            if (!missing(rep->man[s].t) && !missing(rep->man[s].p)) {
                psfc = rep->man[s].p;
                break;
            }
    }
    MESS_print(kTrace, "SFC: %1.0f\n", psfc);
    // A calm first report at the ground repeats the surface slot.
    if (!wnd.empty() && wnd[0].h == 0.0f && !missing(sfc_slot.p)) ++j;
    const int last = std::min(21, nman - 1);
    for (int s = 0; s <= last; ++s) {
        UPA_level m = rep->man[s];
        if (missing(m.p) || missing(m.dir) || m.p > psfc) {
            MESS_print(kTrace, "bad mand: %d = %1.0f\n", s, m.p);
            continue;
        }
        if (missing(m.h) && full) m.h = std_height(m.p);
        // Wind levels below the slot (a level without height counts as below it)
        // go in first, those without direction or not above the ground left out.
        for (; j < wnd.size() && !missing(m.h) && (missing(wnd[j].h) || wnd[j].h <= m.h); ++j) {
            const UPA_level& w = wnd[j];
            if (full) MESS_print(kTrace, "HW: %d = %.0f %.0f %.0f\n", static_cast<int>(j), w.h, w.dir, w.spd);
            else MESS_print(kTrace, "HW: %d = %1.0f\n", static_cast<int>(j), w.h);
            if (w.h == m.h) continue;  // the standard level stands for it
            if (!missing(w.h) && !missing(w.dir) && (missing(sfc_h) || w.h > sfc_h)) prof.push_back(w);
        }
        if (full) MESS_print(kTrace, "HM: %d = %1.0f %.0f %.0f\n", s, m.p, m.dir, m.spd);
        else MESS_print(kTrace, "HM: %d = %1.0f\n", s, m.p);
        index[s] = static_cast<int>(prof.size());
        prof.push_back(m);
    }
    for (; j < wnd.size(); ++j) {
        const UPA_level& w = wnd[j];
        MESS_print(kTrace, "HW+ %d = %1.0f %.0f %.0f\n", static_cast<int>(j), w.h, w.dir, w.spd);
        if (!missing(w.dir)) prof.push_back(w);
    }
    if (full) {
        for (int s : {kTropSlot, kMaxWindSlot}) {
            if (s >= nman) break;
            UPA_level m = rep->man[s];
            if (missing(m.p)) continue;
            if (missing(m.h)) m.h = std_height(m.p);
            int pos = 0;
            while (pos < static_cast<int>(prof.size()) && !missing(prof[pos].h) && prof[pos].h < m.h) ++pos;
            if (pos < static_cast<int>(prof.size()) && prof[pos].h == m.h) {
                fill_from(m, prof[pos]);
                prof[pos] = m;
            } else {
                insert_at(prof, pos, m, index);
            }
            index[s] = pos;
        }
    }
    return copy_out(prof, out);
}

}  // namespace

extern "C" {

float UPA_get_level(int coord, const UPA_level* level) {
    if (level == nullptr) return kMissing;
    const double v = level_value(kind_of(coord), *level);
    return v == kMissing ? kMissing : static_cast<float>(v);
}

float UPA_thick_top(int coord, float bottom, float thick) {
    const Kind k = kind_of(coord);
    if (missing(bottom) || (k == Kind::none && missing(thick))) return kMissing;
    if (missing(thick)) thick = static_cast<float>(table(k).above);
    return k == Kind::pressure ? bottom - thick : bottom + thick;
}

float UPA_thick_bottom(int coord, float top, float thick) {
    const Kind k = kind_of(coord);
    if (missing(top) || (k == Kind::none && missing(thick))) return kMissing;
    if (missing(thick)) thick = static_cast<float>(table(k).below);
    return k == Kind::pressure ? top + thick : top - thick;
}

int UPA_interp_levels(const UPA_level* levels, int count, int coord, const float* values, UPA_level* out,
                      int num) {
    return zor::guarded("UPA_interp_levels", 0, [&] {
        if (values == nullptr || out == nullptr || num <= 0) return 0;
        if (levels == nullptr || count < 0) count = 0;
        const Kind kind = kind_of(coord);
        if (coord == 1) {
            // The surface of the current sounding, whatever the value.
            const UPA_level sfc = *THERM_get_sfc();
            int below = 0;
            while (below < count && levels[below].p > 0.0f && sfc.p > 0.0f && levels[below].p > sfc.p) ++below;
            for (int i = 0; i < num; ++i) out[i] = sfc;
            return below;
        }
        std::vector<UPA_level> filled;
        const UPA_level* lv = levels;
        int n = count;
        if (kind == Kind::theta && count > 0) {
            // Temperatures are filled on a copy: the caller's profile stays as given.
            filled.assign(levels, levels + count);
            UPA_calc_temp(filled.data(), count);
            lv = filled.data();
        }
        std::vector<double> val(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) val[i] = level_value(kind, lv[i]);
        if (kind == Kind::theta) {
            int i = 0;
            while (i < n && val[i] == kMissing) ++i;
            while (i < n && val[i] != kMissing) ++i;
            n = i;
            val.resize(static_cast<std::size_t>(n));
        }
        int below = 0;
        for (int i = 0; i < num; ++i) below = interp_one(lv, n, val, kind, values[i], &out[i]);
        return below;
    });
}

int UPA_interp(const UPA_level* levels, int count, int coord, UPA_level* out, float value) {
    return UPA_interp_levels(levels, count, coord, &value, out, 1);
}

int UPA_calc_temp(UPA_level* levels, int count) {
    return zor::guarded("UPA_calc_temp", -1, [&] {
        if (levels == nullptr || count <= 0) return 0;
        std::vector<int> known;  // levels that had a temperature and a pressure
        for (int i = 0; i < count; ++i)
            if (!missing(levels[i].t) && !missing(levels[i].p)) known.push_back(i);
        std::size_t next = 0;
        for (int i = 0; i < count; ++i) {
            while (next < known.size() && known[next] < i) ++next;
            if (!missing(levels[i].t) || missing(levels[i].p) || next == 0 || next >= known.size()) continue;
            const UPA_level& a = levels[known[next - 1]];
            const UPA_level& b = levels[known[next]];
            levels[i].t = a.p == b.p ? a.t : a.t + (levels[i].p - a.p) * (b.t - a.t) / (b.p - a.p);
        }
        return 0;
    });
}

float UPA_sfc_pres(const UPA_level* levels, const int* index) {
    if (levels == nullptr || index == nullptr || index[0] < 0) return 1000.0f;
    return levels[index[0]].p;
}

int UPA_sm_merge(const UPA_report* rep, UPA_level* out, int* index) {
    return zor::guarded("UPA_sm_merge", 0, [&] {
        if (rep == nullptr || out == nullptr || index == nullptr) return 0;
        for (int s = 0; s < UPA_MAX_MAN; ++s) index[s] = kNoSlot;
        const std::vector<UPA_level> sig = sig_levels(rep);
        const int nman = clamp_count(rep->numman, UPA_MAX_MAN);
        std::vector<UPA_level> prof;
        prof.reserve(UPA_MAX_MERGED);
        if (nman == 0) {
            prof = sig;
            if (!prof.empty() && prof[0].p > 500.0f) prof[0].h = rep->elev;
            return copy_out(prof, out);
        }
        UPA_level sfc = rep->man[0];
        if (!sig.empty() && !missing(sig[0].p) && sig[0].p < 500.0f) {
            // An elevated report: the surface is the lowest standard level with a height.
            for (int s = 1; s <= 21 && s < nman; ++s)
                if (!missing(rep->man[s].h) && !missing(rep->man[s].p)) {
                    sfc = rep->man[s];
                    break;
                }
        }
        MESS_print(kTrace, "SFC: %1.0f\n", sfc.p);
        bool sfc_placed = missing(sfc.p);
        std::size_t j = 0;
        // Significant levels of higher pressure than p go in before it.
        auto put_sig_below = [&](float p) {
            for (; j < sig.size() && !missing(sig[j].p) && sig[j].p > p; ++j) {
                MESS_print(kTrace, "PS: %d = %1.0f\n", static_cast<int>(j), sig[j].p);
                UPA_level l = sig[j];
                if (j == 0 && l.p > 700.0f) l.h = rep->elev;
                prof.push_back(l);
            }
        };
        // A significant level at a standard pressure gives way to the standard level.
        auto drop_sig_at = [&](float p) {
            if (j < sig.size() && sig[j].p == p) {
                MESS_print(kTrace, "PS: %d = %1.0f\n", static_cast<int>(j), sig[j].p);
                ++j;
            }
        };
        auto place_surface = [&]() {
            MESS_print(kTrace, "P-: %d = %1.0f\n", 0, sfc.p);
            index[0] = static_cast<int>(prof.size());
            prof.push_back(sfc);
            sfc_placed = true;
        };
        const int last = std::min(21, nman - 1);
        for (int s = 1; s <= last; ++s) {
            UPA_level m = rep->man[s];
            if (missing(m.p)) {
                MESS_print(kTrace, "bad mand: %d = %1.0f\n", s, m.p);
                continue;
            }
            if (!sfc_placed && m.p == sfc.p) {
                // The standard level is the surface: one level, recorded for both.
                put_sig_below(m.p);
                drop_sig_at(m.p);
                fill_from(sfc, m);
                place_surface();
                index[s] = index[0];
                continue;
            }
            if (!sfc_placed && m.p < sfc.p) place_surface();
            put_sig_below(m.p);
            drop_sig_at(m.p);
            MESS_print(kTrace, "PM: %d = %1.0f\n", s, m.p);
            index[s] = static_cast<int>(prof.size());
            prof.push_back(m);
        }
        if (!sfc_placed) place_surface();
        for (; j < sig.size(); ++j) {
            MESS_print(kTrace, "PS: %d = %1.0f\n", static_cast<int>(j), sig[j].p);
            UPA_level l = sig[j];
            if (j == 0 && l.p > 600.0f) {
                l.h = rep->elev;
                index[0] = static_cast<int>(prof.size());
            }
            prof.push_back(l);
        }
        if (nman > kTropSlot) place_by_pressure(prof, rep->man[kTropSlot], kTropSlot, index);
        if (nman > kMaxWindSlot) place_by_pressure(prof, rep->man[kMaxWindSlot], kMaxWindSlot, index);
        return copy_out(prof, out);
    });
}

int UPA_wm_merge(const UPA_report* rep, UPA_level* out, int* index) {
    return zor::guarded("UPA_wm_merge", 0, [&] {
        if (rep == nullptr || out == nullptr || index == nullptr) return 0;
        return wind_merge(rep, out, index, true);
    });
}

int UPA_sw_merge(const UPA_report* rep, UPA_level* out, int* index) {
    return zor::guarded("UPA_sw_merge", 0, [&] {
        if (rep == nullptr || out == nullptr || index == nullptr) return 0;
        return wind_merge(rep, out, index, false);
    });
}

int UPA_calc_height(UPA_level* lv, int count) {
    if (lv == nullptr || count <= 0) return -1;
    const double t0 = missing(lv[0].t) ? 288.15 : lv[0].t + kZeroC;  // the first level's temperature
    auto layer_t = [](const UPA_level& a, const UPA_level& b) -> double {
        if (!missing(a.t) && !missing(b.t)) return (a.t + b.t) / 2.0 + kZeroC;
        if (!missing(a.t)) return a.t + kZeroC;
        if (!missing(b.t)) return b.t + kZeroC;
        return kMissing;
    };
    // Height of level k from the last level below it with a pressure (index from).
    auto step_up = [&](int from, int k) -> float {
        const UPA_level& a = lv[from];
        if (missing(a.h)) return kMissing;
        if (missing(a.p) || missing(lv[k].p) || a.p <= 0.0f || lv[k].p <= 0.0f) return a.h;
        const double x = std::log(static_cast<double>(a.p) / lv[k].p) * kRd / kG;
        const double t = layer_t(a, lv[k]);
        if (t != kMissing) return finite_or_missing(a.h + x * t);
        // With no temperature the standard lapse rate from the first level,
        // taken at the level being computed: h = a.h + x (t0 - 0.0065 h),
        // no colder than the standard stratosphere.
        const double d = 1.0 + 0.0065 * x;
        if (d > 0.0) {
            const double h = (a.h + x * t0) / d;
            if (t0 - 0.0065 * h >= kStratosphere) return finite_or_missing(h);
        }
        return finite_or_missing(a.h + x * kStratosphere);
    };
    int status = -1;
    for (int k = 1; k < count; ++k)
        if (!missing(lv[k].h)) status = 0;
    int i = 0;
    while (i < count - 1) {
        int j = i + 1;
        while (j < count && missing(lv[j].h)) ++j;
        if (j < count && missing(lv[i].h) && lv[i].p > 0.0f && lv[j].p > 0.0f) {
            double t = layer_t(lv[i], lv[j]);
            if (t == kMissing) t = std::max(288.15 - 0.0065 * lv[j].h, kStratosphere);
            lv[i].h = finite_or_missing(lv[j].h - std::log(static_cast<double>(lv[i].p) / lv[j].p) * kRd * t / kG);
        }
        if (missing(lv[i].h)) {
            i = j;
            continue;
        }
        // Integrate upward from the anchor; at the next known height, spread the
        // misfit over the levels in between in proportion to their pressure.
        int from = i;
        float at_j = kMissing;
        for (int k = i + 1; k < count && k <= j; ++k) {
            const float h = step_up(from, k);
            if (k == j) {
                at_j = h;
                break;
            }
            lv[k].h = h;
            if (!missing(lv[k].p)) from = k;
        }
        if (j < count && !missing(at_j) && !missing(lv[i].p) && !missing(lv[j].p) && lv[j].p != lv[i].p) {
            const double diff = at_j - lv[j].h;
            for (int k = i + 1; k < j; ++k)
                if (!missing(lv[k].p) && !missing(lv[k].h))
                    lv[k].h = finite_or_missing(lv[k].h - diff * (lv[k].p - lv[i].p) / (lv[j].p - lv[i].p));
        }
        i = j;
    }
    return status;
}

int UPA_calc_press(UPA_level* lv, int count) {
    if (lv == nullptr || count <= 0) return 0;
    const bool t0_known = !missing(lv[0].t);
    // Temperature of the standard lapse from the first level, at height h.
    auto lapse_t = [&](float h) -> double {
        if (missing(h)) return 273.15;
        return std::max((t0_known ? lv[0].t + kZeroC : 288.15) - 0.0065 * h, kStratosphere);
    };
    auto pressure_at = [](float p_ref, float h_ref, float h, double t) {
        return finite_or_missing(p_ref * std::exp((h_ref - h) * kG / (kRd * t)));
    };
    int i = 0;
    while (i < count - 1) {
        int j = i + 1;
        while (j < count && missing(lv[j].p)) ++j;
        if (j >= count) break;  // nothing above the last known pressure is filled
        if (missing(lv[i].h) && lv[i].p > 0.0f && lv[j].p > 0.0f && !missing(lv[j].h)) {
            const double t = (missing(lv[i].t) || missing(lv[j].t)) ? 273.15 : (lv[i].t + lv[j].t) / 2.0 + kZeroC;
            lv[i].h = finite_or_missing(lv[j].h + std::log(static_cast<double>(lv[j].p) / lv[i].p) * kRd * t / kG);
        }
        if (missing(lv[i].p) && !missing(lv[i].h) && !missing(lv[j].h))
            lv[i].p = pressure_at(lv[j].p, lv[j].h, lv[i].h, lapse_t(lv[j].h));
        if (j > i + 1 && !missing(lv[i].p) && lv[i].p > 0.0f && !missing(lv[i].h)) {
            double t = kMissing;
            if (!missing(lv[j].h) && lv[j].p > 0.0f && lv[i].p != lv[j].p)
                t = (lv[j].h - lv[i].h) * 0.03414039365964118 / std::log(static_cast<double>(lv[i].p) / lv[j].p);
            if (!(t > 0.0)) t = kMissing;  // a layer mean that is no temperature
            for (int k = i + 1; k < j; ++k) {
                if (missing(lv[k].h)) continue;
                if (t == kMissing) t = lapse_t(lv[k].h);
                lv[k].p = pressure_at(lv[i].p, lv[i].h, lv[k].h, t);
            }
        }
        i = j;
    }
    return 0;
}

int UPA_merge_array(const UPA_report* rep, UPA_level* out) {
    int index[UPA_MAX_MAN];
    const int n = UPA_sm_merge(rep, out, index);
    UPA_calc_height(out, n);
    return n;
}

int UPA_wnd_merge_array(const UPA_report* rep, UPA_level* out) {
    int index[UPA_MAX_MAN];
    const int n = UPA_wm_merge(rep, out, index);
    UPA_calc_press(out, n);
    return n;
}

}  // extern "C"
