// Coded text forms of the upper-air files: the short (1) and long (2) fixed
// forms whose first line is the date label, the full fixed form "ZORUPA" (3)
// and the free-length forms "ZORUPA+" (4) and "ZORUPAx" (5). Stations are
// numbered from 0 in file order; the stream remembers where the current and
// the next station start, so reading forward never rereads the file.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ua_priv.h"
#include "zor_internal.h"

namespace zor::upa {
namespace {

using detail::format;

constexpr std::size_t kMaxLine = 8192;      // longer lines are cut (the rest is skipped)
constexpr std::size_t kMaxLines = 2048;     // lines of one station kept for decoding
// Most lines of one free-length station: far beyond what a station holds
// (300-odd groups, or the thousands of levels a bad count may claim).
constexpr std::size_t kMaxStationLines = std::size_t{1} << 16;
// A line longer than this ends the reading: no upper-air text has one, and a
// stream without line ends (a pipe that never stops) must not be read for ever.
constexpr std::size_t kMaxSkip = std::size_t{1} << 20;

// Heights (feet) of the fixed wind slots of the short and long forms.
constexpr float kWindShort[16] = {0,    1000, 2000, 3000, 4000,  5000,  6000,  7000,
                                  8000, 9000, 10000, 12000, 14000, 15000, 16000, 18000};
constexpr float kWindLong[21] = {0,     1000,  2000,  3000,  4000,  5000,  6000,
                                 7000,  8000,  9000,  10000, 12000, 14000, 16000,
                                 20000, 25000, 30000, 35000, 40000, 45000, 50000};
// Mandatory slots of the short and long forms, in file order.
constexpr int kManShort[4] = {1, 3, 4, 5};
constexpr int kManLong[8] = {1, 3, 4, 5, 6, 7, 9, 11};

bool fixed_form(int t) { return t == kShort || t == kLong; }
int lines_per_station(int t) { return t == kShort ? 5 : t == kLong ? 7 : t == kFull ? 12 : 0; }

// Reads one line without its line end (and carriage return), keeping at most
// kMaxLine bytes of it. False at the end of the file with nothing read, and
// for a line longer than limit, of which no more than limit bytes are read.
bool get_line(files_priv::Stream& s, std::string& line, std::size_t limit = kMaxSkip) {
    return s.read_line(line, kMaxLine, limit) == files_priv::LineEnd::kLine;
}

// Splits a line into blank-separated words, appended to out.
void words(std::string_view s, std::vector<std::string_view>& out) {
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        const std::size_t b = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
        if (i > b) out.push_back(s.substr(b, i - b));
    }
}

std::string_view trimmed(std::string_view s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

bool is_end_line(std::string_view s) {  // "$" as the last word ends a free-length station
    s = trimmed(s);
    return !s.empty() && s.back() == '$' && (s.size() == 1 || s[s.size() - 2] == ' ' || s[s.size() - 2] == '\t');
}

bool is_sig_end(std::string_view s) { return trimmed(s) == "X"; }  // ends the significant levels

// What station_lines found: no station (the end of the file), a whole one,
// or one the file ends inside of (or a line too long cuts).
enum class Lines { kNone, kWhole, kCut };

// Reads the lines of the station the stream stands at. With keep false the
// lines are only skipped.
Lines station_lines(UpaFile& f, std::vector<std::string>& lines, bool keep) {
    lines.clear();
    std::string line;
    const int n = lines_per_station(f.type);
    if (n > 0) {
        for (int i = 0; i < n; ++i) {
            if (!get_line(f.stream, line)) return i > 0 ? Lines::kCut : Lines::kNone;
            if (keep) lines.push_back(line);
        }
        return Lines::kWhole;
    }
    // A free-length station ends with "$". One running longer than any
    // station can (a stream of lines that never ends, like a pipe that
    // repeats one line for ever) ends the reading as a line too long does.
    std::size_t count = 0;
    while (get_line(f.stream, line)) {
        if (++count > kMaxStationLines) return Lines::kNone;
        if (keep && lines.size() < kMaxLines) lines.push_back(line);
        if (is_end_line(line)) return Lines::kWhole;
    }
    return count > 0 ? Lines::kCut : Lines::kNone;
}

// Number value of a word (digits, sign, decimal point); false if it is none.
bool number(std::string_view w, float& v) {
    if (w.empty() || w.size() > 31) return false;
    char buf[32];
    std::memcpy(buf, w.data(), w.size());
    buf[w.size()] = '\0';
    char* end = nullptr;
    v = std::strtof(buf, &end);
    return end == buf + w.size() && std::isfinite(v);
}

// Pressure of a significant level: three digits below 100 stand for 1000 and
// more (written modulo 1000); a decimal point marks pressures below 10 hPa.
float sig_pressure(std::string_view w) {
    float v = 0;
    if (!number(w, v)) return kMiss;
    if (w.find('.') == std::string_view::npos && w.size() == 3 && v < 100) v += 1000;
    return v < 0 ? kMiss : v;
}

int wmo_of(const char* id) {
    int wmo = 99999;
    const int rc = id_to_wmo(id, &wmo);
    if (rc == 0) return wmo;
    if (std::strlen(id) == 5 && wmo != 99999) return wmo;
    std::string_view s(id);
    if (s == "99999") return 99999;
    return -9999;
}

// The identifier word: "%5.5d:%s[:lat:lon]" in the free form with station
// numbers, the bare identifier otherwise.
void take_ident(UPA_report& r, std::string_view w, int type) {
    if (type != kFreeStn) {
        set_id(r, w);
        r.wmo = wmo_of(r.id);
        return;
    }
    std::string_view part[4];
    int n = 0;
    std::size_t b = 0;
    for (std::size_t i = 0; i <= w.size() && n < 4; ++i)
        if (i == w.size() || w[i] == ':') {
            part[n++] = w.substr(b, i - b);
            b = i + 1;
        }
    float v = 0;
    if (n >= 1 && number(part[0], v) && std::fabs(v) < 1e9f) r.wmo = static_cast<int>(v);
    if (n >= 2) set_id(r, part[1]);
    if (n >= 4 && number(part[2], v) && std::fabs(v) <= 90.0f) r.lat = v;
    if (n >= 4 && number(part[3], v) && std::fabs(v) <= 360.0f) r.lon = v;
}

void put_triple(UPA_level& l, std::string_view ph, std::string_view td, std::string_view wd) {
    float p = kMiss, h = kMiss;
    dec_ph(ph, p, h);
    l.h = h;
    dec_td(td, l.t, l.td);
    dec_wd(wd, l.dir, l.spd);
}

// The surface: the first significant level and the first wind group.
void set_surface(UPA_report& r) {
    if (r.numsig > 0) {
        const UPA_level& s = r.sig[0];
        r.man[0].p = !missing(s.p) && s.p >= 500 ? s.p : kMiss;
        r.man[0].t = s.t;
        r.man[0].td = s.td;
    }
    if (r.numwnd > 0) {
        r.man[0].dir = r.wnd[0].dir;
        r.man[0].spd = r.wnd[0].spd;
    }
}

void decode_fixed(UPA_report& r, const std::vector<std::string>& lines, int type) {
    const bool lng = type == kLong;
    const int nman_lines = lng ? 2 : 1, nsig_lines = lng ? 3 : 2;
    const int* man = lng ? kManLong : kManShort;
    const int nman = lng ? 8 : 4;
    const int maxsig = lng ? 21 : 14;
    const float* heights = lng ? kWindLong : kWindShort;
    const int nwnd = lng ? 21 : 16;
    auto section = [&](int first, int count) {
        std::vector<std::string_view> w;
        for (int i = first; i < first + count && i < static_cast<int>(lines.size()); ++i) words(lines[i], w);
        return w;
    };
    std::vector<std::string_view> w = section(0, nman_lines);
    if (!w.empty()) {
        set_id(r, w[0]);
        r.wmo = wmo_of(r.id);
    }
    r.numman = lng ? 12 : 6;
    for (int k = 0; k < nman; ++k) {
        UPA_level& l = r.man[man[k]];
        l.p = slot_pressure(man[k]);
        const std::size_t at = 1 + 3 * static_cast<std::size_t>(k);
        if (at + 2 < w.size()) put_triple(l, w[at], w[at + 1], w[at + 2]);
    }
    w = section(nman_lines, nsig_lines);
    float count = 0;
    // Padding beyond the count is not data; the count never exceeds the slots.
    const int n = !w.empty() && number(w[0], count) && count > 0
                      ? static_cast<int>(count < static_cast<float>(maxsig) ? count : static_cast<float>(maxsig))
                      : 0;
    r.numsig = 0;
    for (int k = 0; k < n; ++k) {
        const std::size_t at = 1 + 2 * static_cast<std::size_t>(k);
        if (at + 1 >= w.size()) break;
        UPA_level& l = r.sig[r.numsig++];
        l.p = sig_pressure(w[at]);
        dec_td(w[at + 1], l.t, l.td);
    }
    w = section(nman_lines + nsig_lines, 2);
    r.numwnd = nwnd;
    for (int k = 0; k < nwnd; ++k) {
        r.wnd[k].h = heights[k];
        if (static_cast<std::size_t>(k) < w.size()) dec_wd(w[k], r.wnd[k].dir, r.wnd[k].spd);
    }
    set_surface(r);
}

void decode_full(UPA_report& r, const std::vector<std::string>& lines, int type) {
    std::vector<std::string_view> w;
    const std::size_t nl = lines.size();
    for (std::size_t i = 0; i < 4 && i < nl; ++i) words(lines[i], w);
    if (!w.empty()) take_ident(r, w[0], type);
    // Mandatory groups, then the tropopause (88PPP) and the maximum wind (77PPP).
    r.numman = 17;
    bool trop_seen = false;
    std::size_t i = 1;
    auto at = [&](std::size_t k) { return k < w.size() ? w[k] : std::string_view(); };
    while (i < w.size()) {
        const std::string_view g = w[i];
        if (g.size() == 5 && (g.substr(0, 2) == "88" || g.substr(0, 2) == "77")) {
            float p = kMiss, h = kMiss;
            dec_ph(g, p, h);
            if (g[0] == '8') {
                UPA_level& l = r.man[kTropSlot];
                l.p = p;
                dec_td(at(i + 1), l.t, l.td);
                dec_wd(at(i + 2), l.dir, l.spd);
                trop_seen = true;
                i += 3;
            } else {
                UPA_level& l = r.man[kMaxWindSlot];
                l.p = p;
                dec_wd(at(i + 1), l.dir, l.spd);
                i += 2;
            }
            continue;
        }
        if (g == "X") {
            i += trop_seen ? 2 : 3;
            trop_seen = true;
            continue;
        }
        float p = kMiss, h = kMiss;
        dec_ph(g, p, h);
        const int slot = slot_of(p);
        if (slot > 0) {
            UPA_level& l = r.man[slot];
            l.p = p;
            put_triple(l, g, at(i + 1), at(i + 2));
            if (slot >= r.numman) r.numman = slot + 1;
        }
        i += 3;
    }
    // Significant levels and wind levels; "X" alone is an empty slot.
    std::size_t sig_first = 4, sig_end = 8, wnd_end = 12;
    if (type != kFull) {
        sig_end = sig_first;
        while (sig_end < nl && !is_sig_end(lines[sig_end])) ++sig_end;
        wnd_end = nl;
    }
    w.clear();
    for (std::size_t k = sig_first; k < sig_end && k < nl; ++k) words(lines[k], w);
    for (std::size_t k = 0; k < w.size();) {
        if (w[k] == "X") {
            ++k;
            continue;
        }
        if (r.numsig < UPA_MAX_SIG) {
            UPA_level& l = r.sig[r.numsig++];
            l.p = sig_pressure(w[k]);
            dec_td(at(k + 1), l.t, l.td);
        }
        k += 2;
    }
    w.clear();
    const std::size_t wnd_first = type == kFull ? 8 : sig_end + 1;
    for (std::size_t k = wnd_first; k < wnd_end && k < nl; ++k) words(lines[k], w);
    for (std::size_t k = 0; k < w.size();) {
        if (w[k] == "X") {
            ++k;
            continue;
        }
        if (w[k] == "$") break;
        if (r.numwnd < UPA_MAX_WND) {
            UPA_level& l = r.wnd[r.numwnd++];
            float hh = 0;
            l.h = number(w[k], hh) && hh >= 0 ? hh * 1000.0f : kMiss;
            dec_wd(at(k + 1), l.dir, l.spd);
        }
        k += 2;
    }
    set_surface(r);
}

// Positions the stream at the start of station n; false when there is none.
bool seek_station(UpaFile& f, int n) {
    if (n == f.last && f.last_pos >= 0) {
        if (std::fseek(f.fp(), f.last_pos, SEEK_SET) != 0) return false;
        f.next = f.last;
        f.next_pos = f.last_pos;
    } else if (n < f.next) {
        if (text_rewind(f) != 0) return false;
    }
    std::vector<std::string> none;
    while (f.next < n) {
        if (station_lines(f, none, false) == Lines::kNone) return false;
        ++f.next;
        f.next_pos = std::ftell(f.fp());
    }
    return true;
}

// Text writer helpers.
void group(std::string& out, int rc, const char* g, bool x_missing) {
    if (!out.empty() && out.back() != '\n') out += ' ';
    out += rc < 0 && x_missing ? "X" : g;
}

void man_triple(std::string& out, const UPA_report& r, int slot, bool x) {
    char g[8];
    const bool used = man_used(r, slot);
    const UPA_level& l = r.man[slot];
    group(out, enc_ph(slot_pressure(slot), used ? l.h : kMiss, g), g, x);
    group(out, enc_td(used ? l.t : kMiss, used ? l.td : kMiss, g), g, x);
    group(out, enc_wd(used ? l.dir : kMiss, used ? l.spd : kMiss, g), g, x);
}

// The surface as a level, when there is no significant level to write.
bool surface_level(const UPA_report& r, UPA_level& l) {
    if (r.numman < 1 || missing(r.man[0].p) || r.man[0].p < 0 || r.man[0].p >= 1.0e5f) return false;
    l = r.man[0];
    return true;
}

void write_fixed(std::string& out, const UPA_report& r, int type) {
    const bool lng = type == kLong;
    out += report_id(r);
    for (int k = 0; k < 4; ++k) man_triple(out, r, kManShort[k], false);
    out += '\n';
    if (lng) {
        for (int k = 4; k < 8; ++k) man_triple(out, r, kManLong[k], false);
        out += '\n';
    }
    // Significant levels: from 100 hPa down (500 hPa in the short form),
    // leaving out standard levels already given with their height.
    const int maxsig = lng ? 21 : 14;
    const float top = lng ? 100.0f : 500.0f;
    std::vector<UPA_level> keep;
    for (int k = 0; k < r.numsig && static_cast<int>(keep.size()) < maxsig; ++k) {
        const UPA_level& l = r.sig[k];
        if (missing(l.p) || l.p < top || l.p >= 1.0e5f) continue;
        const int slot = slot_of(l.p);
        if (slot > 0 && man_used(r, slot) && !missing(r.man[slot].h)) continue;
        keep.push_back(l);
    }
    UPA_level sfc;
    if (keep.empty() && surface_level(r, sfc)) keep.push_back(sfc);
    char g[8];
    out += format("%2d", static_cast<int>(keep.size()));
    for (int k = 0; k < maxsig; ++k) {
        if (k > 0 && k % 7 == 0) out += '\n';
        if (out.back() != '\n') out += ' ';
        if (k < static_cast<int>(keep.size())) {
            out += format("%3.3d", static_cast<int>(keep[k].p) % 1000);
            enc_td(keep[k].t, keep[k].td, g);
            out += ' ';
            out += g;
        } else {
            out += "000 00000";
        }
    }
    out += '\n';
    // Winds at the fixed heights; the surface wind when no wind level is given.
    const float* heights = lng ? kWindLong : kWindShort;
    const int nwnd = lng ? 21 : 16;
    for (int k = 0; k < nwnd; ++k) {
        float dir = kMiss, spd = kMiss;
        bool found = false;
        for (int i = 0; i < r.numwnd && !found; ++i)
            if (!missing(r.wnd[i].h) && std::fabs(r.wnd[i].h - heights[k]) < 0.5f) {
                dir = r.wnd[i].dir;
                spd = r.wnd[i].spd;
                found = true;
            }
        if (k == 0 && !found && r.numwnd == 0 && r.numman > 0) {
            dir = r.man[0].dir;
            spd = r.man[0].spd;
        }
        enc_wd(dir, spd, g);
        if (k > 0 && out.back() != '\n') out += ' ';
        out += g;
        if (k == 10 || k == nwnd - 1) out += '\n';
    }
}

void sig_pressure_text(std::string& out, float p) {
    if (p >= 1000.0f)
        out += format("%3.3d", static_cast<int>(p) % 1000);
    else if (p < 10.0f)
        out += format("%3.1f", p);
    else
        out += format("%3d", static_cast<int>(p));
}

void write_full(std::string& out, const UPA_report& r, int type) {
    const bool pad = type == kFull;
    char g[8];
    if (type == kFreeStn) {
        out += format("%5.5d:%s", r.wmo, report_id(r).c_str());
        if (!missing(r.lat)) out += format(":%.2f:%.2f", r.lat, missing(r.lon) ? 0.0f : r.lon);
    } else {
        out += report_id(r);
    }
    // Mandatory groups: four lines of four slots (1000 to 10 hPa; 925 only
    // when present), the slots above 10 hPa while present, then the
    // tropopause and the maximum wind.
    for (int slot = 1; slot <= 16; ++slot) {
        if (slot == 2 && !man_used(r, 2)) continue;
        man_triple(out, r, slot, true);
        if (slot == 4 || slot == 8 || slot == 12) out += '\n';
    }
    for (int slot = 17; slot <= 21 && man_used(r, slot); ++slot) man_triple(out, r, slot, true);
    const UPA_level& tr = r.man[kTropSlot];
    if (man_used(r, kTropSlot) && !missing(tr.p) && tr.p >= 1 && tr.p < 10000) {
        out += format(" 88%3.3d", static_cast<int>(tr.p) % 1000);
        group(out, enc_td(tr.t, tr.td, g), g, true);
        group(out, enc_wd(tr.dir, tr.spd, g), g, true);
        out += ' ';
    } else {
        out += " X X X ";
    }
    const UPA_level& mw = r.man[kMaxWindSlot];
    if (man_used(r, kMaxWindSlot) && !missing(mw.p) && mw.p >= 1 && mw.p < 10000) {
        out += format("77%3.3d", static_cast<int>(mw.p) % 1000);
        group(out, enc_wd(mw.dir, mw.spd, g), g, true);
    } else {
        out += "X X";
    }
    out += '\n';
    // Significant levels, seven to a line.
    const int maxsig = pad ? 28 : UPA_MAX_SIG;
    std::vector<UPA_level> sig;
    for (int k = 0; k < r.numsig && static_cast<int>(sig.size()) < maxsig; ++k)
        if (!missing(r.sig[k].p) && r.sig[k].p >= 0 && r.sig[k].p < 1.0e5f) sig.push_back(r.sig[k]);
    UPA_level sfc;
    if (sig.empty() && surface_level(r, sfc)) sig.push_back(sfc);
    const int nsig = pad ? 28 : static_cast<int>(sig.size());
    for (int k = 0; k < nsig; ++k) {
        if (k > 0 && k % 7 == 0) out += '\n';
        if (k > 0 && k % 7 != 0) out += ' ';
        if (k < static_cast<int>(sig.size())) {
            sig_pressure_text(out, sig[k].p);
            group(out, enc_td(sig[k].t, sig[k].td, g), g, true);
        } else {
            out += 'X';
        }
    }
    if (nsig > 0) out += '\n';
    if (!pad) out += "X\n";
    // Wind levels "hh dddff", height in thousands of feet.
    const int maxwnd = pad ? 28 : UPA_MAX_WND;
    std::vector<UPA_level> wnd;
    for (int k = 0; k < r.numwnd && static_cast<int>(wnd.size()) < maxwnd; ++k)
        if (!missing(r.wnd[k].h) && r.wnd[k].h > -1.0e6f && r.wnd[k].h < 1.0e7f) wnd.push_back(r.wnd[k]);
    if (wnd.empty() && r.numman > 0 && !missing(r.man[0].dir)) {
        UPA_level l = r.man[0];
        l.h = 0;
        wnd.push_back(l);
    }
    const int nwnd = pad ? 28 : static_cast<int>(wnd.size());
    for (int k = 0; k < nwnd; ++k) {
        if (k > 0 && k % 7 == 0) out += '\n';
        if (k > 0 && k % 7 != 0) out += ' ';
        if (k < static_cast<int>(wnd.size())) {
            const float h = wnd[k].h < 0 ? 0.0f : wnd[k].h;
            out += format("%2.2d", static_cast<int>(h / 1000.0f + 0.5f));
            group(out, enc_wd(wnd[k].dir, wnd[k].spd, g), g, true);
        } else {
            out += 'X';
        }
    }
    if (nwnd > 0) out += '\n';
    if (!pad) out += "$\n";
}

}  // namespace

int text_detect(const char* name) {
    // Standard input is never read to find its type: it cannot be read again.
    if (FILE_is_stdio(name)) return -1;
    files_priv::Stream fp = files_priv::Stream::open(name, "r");
    if (!fp || endless_device(fp.get())) return -1;
    // The lines looked at are a date label, a header word and groups: a
    // longer first line (an endless stream without line ends) is none of them.
    std::string first;
    if (!get_line(fp, first, kMaxLine) || first.empty()) return -1;
    const char c = first[0];
    std::vector<std::string_view> w;
    words(first, w);
    std::string_view word = w.empty() ? std::string_view() : w[0];
    if (word.size() > 9) word = word.substr(0, 9);
    if (word.size() == 7 && word.substr(0, 6) == "ZORUPA") {
        if (word[6] == '+') return kFree;
        if (word[6] == 'x') return kFreeStn;
    }
    if (c == 'Z') return kFull;
    if (c == 'C') return 0;
    // The fixed forms begin with the date label: an hour ("12Z"), or with a
    // display zone set any other hour ("6 AM EST [11Z]"), so any digit.
    if (c == ' ' || (c >= '0' && c <= '9')) {
        std::string line;
        if (!get_line(fp, line, kMaxLine) || !get_line(fp, line, kMaxLine)) return kShort;
        const long n = std::strtol(line.c_str(), nullptr, 10);
        return n < 22 ? kShort : kLong;
    }
    return -1;
}

int text_open_read(UpaFile& f) {
    std::string line;
    if (f.type != kShort && f.type != kLong) get_line(f.stream, line);  // the "ZORUPA" word
    if (!get_line(f.stream, f.label)) f.label.clear();
    f.data_start = std::ftell(f.fp());
    f.next = 0;
    f.next_pos = f.data_start;
    f.last = -1;
    f.last_pos = -1;
    return 0;
}

int text_rewind(UpaFile& f) {
    if (f.fp() == nullptr || f.data_start < 0) return -1;
    if (std::fseek(f.fp(), f.data_start, SEEK_SET) != 0) return -1;
    f.next = 0;
    f.next_pos = f.data_start;
    return 0;
}

int text_putinfo(UpaFile& f, const UPA_info& info) {
    if (f.header_done) return 0;  // one header per file
    std::string out;
    if (f.type == kFull) out = "ZORUPA\n";
    if (f.type == kFree) out = "ZORUPA+\n";
    if (f.type == kFreeStn) out = "ZORUPAx\n";
    // The short and long forms are recognised by the first character of the
    // label: an empty label is written as a blank.
    std::string label(info.datim, strnlen(info.datim, sizeof info.datim));
    if (label.empty() && fixed_form(f.type)) label = " ";
    out += label;
    out += '\n';
    if (std::fwrite(out.data(), 1, out.size(), f.fp()) != out.size()) return -1;
    f.header_done = true;
    return 0;
}

int text_read(UpaFile& f, UPA_report& r, int rep_type, int station) {
    if (!seek_station(f, station)) return -1;
    const long pos = f.next_pos;
    std::vector<std::string> lines;
    const Lines got = station_lines(f, lines, true);
    if (got == Lines::kNone) return -1;
    bool blank = true;
    for (const auto& l : lines)
        if (l.find_first_not_of(" \t") != std::string::npos) blank = false;
    if (blank) return -1;  // blank lines after the last station
    if (got == Lines::kCut) {
        // The station is read again from its start, and refused again.
        std::fseek(f.fp(), pos, SEEK_SET);
        return refuse_cut("Text", station);
    }
    f.last = station;
    f.last_pos = pos;
    f.next = station + 1;
    f.next_pos = std::ftell(f.fp());
    if (fixed_form(f.type))
        decode_fixed(r, lines, f.type);
    else
        decode_full(r, lines, f.type);
    keep_only(r, rep_type);
    return 0;
}

int text_write(UpaFile& f, const UPA_report& r) {
    std::string out;
    out.reserve(4096);
    if (fixed_form(f.type))
        write_fixed(out, r, f.type);
    else
        write_full(out, r, f.type);
    return std::fwrite(out.data(), 1, out.size(), f.fp()) == out.size() ? 0 : -1;
}

}  // namespace zor::upa
