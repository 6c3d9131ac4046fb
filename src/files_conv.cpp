// File-name conventions: templates turn dates into file names, typed names
// are read back into a path and a date, and the latest existing file is
// searched for.  One process-wide state: the active convention, the current
// file name, the requested time and the key table (the file-set iterator and
// the file choice built on them live in files.cpp).  Every text field keeps
// its fixed width (names 159, keys 29, ext 19, ext_info 39).
#include "zor.h"
#include "zorresrc.h"
#include "zor_internal.h"
#include "files_priv.h"
#include "entry_priv.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>


namespace {

using zor::files_priv::clamp_int;
using zor::files_priv::read_number;

using zor::detail::iequal;
using zor::detail::istarts;

using zor::detail::copy_bounded;
using zor::detail::view;

// One less than the C buffer length of the field, so every name built here fits the caller's
// FILE_NAME_LEN buffer; build_name and match_name cut their results to it.
constexpr std::size_t kNameMax = FILE_NAME_LEN - 1;   // templates and names
constexpr std::size_t kKeyMax = FILE_KEY_LEN - 1;     // key values
constexpr std::size_t kExtMax = FILE_EXT_LEN - 1;     // convention extension
constexpr std::size_t kInfoMax = FILE_EXT_INFO_LEN - 1;
constexpr std::size_t kTableLineMax = 160;            // convention table line
constexpr int kMissing = -9999;
// How many names a "la" search tries when the request gives no "#N"; each try steps back (or
// forward) by the template's time step.
constexpr int kLatestTries = 500;      // default length of a "la" search
constexpr int kLatestTriesMax = 100000;  // no search goes beyond this many names
constexpr int kCodeNumberMax = 9999;   // the N of a template code
// clamp_time holds every computed time between these two ends before it reaches date_of or a
// search step.
constexpr int64_t kTimeMin = 0;                 // 1970-01-01 00:00
constexpr int64_t kTimeMax = 4102444799LL;      // 2099-12-31 23:59:59, the range dates are exact in

using zor::kind::kMess;
using zor::kind::kWarn;
// This module's traces: debug, sub-level a.
constexpr M_type kNameTrace = zor::kind::kDebug & M_SUB_A;  // file-name traces: debug sub-level a

// Marks every date field except sec as not given. The requested time and the file date start this
// way, and kMissing is what build_name and set_current test to tell "not given" apart from a real
// value.
Date missing_date() {
    Date d;
    d.year = d.month = d.day = d.jday = d.wday = d.hour = d.min = kMissing;
    d.sec = 0;
    return d;
}

// Cuts s to at most max characters; shorter text is returned whole, so bounded("abcdef", 3) gives
// "abc".
std::string bounded(std::string_view s, std::size_t max) {
    return std::string(s.substr(0, std::min(s.size(), max)));
}

// The one process-wide state behind every entry point below: set_name fills the templates,
// set_file and match_name read typed names into it, set_date builds names from it, and set_current
// searches with it.
struct FilesetState {
    std::string conv;             // active template
    std::string hconv;            // header-file template, empty when none
    std::string filename;         // current file name
    int filename_type = 0;        // 1 when filename came from the user as a name
    std::string ext;              // extension part of a convention name
    std::string ext_info;         // extra information cut from a typed name
    int file_type = 0;            // caller's kind of name parsing (1 cuts ext_info)
    bool header = false;          // a header-file name is being built
    // Set to kMissing at the start of each name build and lowered to the smallest step of the
    // template's day, hour and minute codes.
    int late_off = 3600;          // time step of the active template, seconds
    int min_size = 0;             // minimum file size from the convention table
    int rmin_size = 0;            // minimum file size set by the program
    // A field here that is zero or more replaces the date's field. For day, hour and minute a
    // negative value other than kMissing is a rounding step instead.
    Date set = missing_date();    // requested time
    Date file_date = missing_date();  // date of the current file
    // Indexed by the code character taken as unsigned char, so any character can be a key; an
    // empty string means the key is not set.
    std::array<std::string, 256> keys;  // values of key codes, by code character
    std::string path;             // path taken from a user's full file name
    bool path_extracted = false;  // whether path replaces the path codes

    // One level of save and restore.
    int s_late_off = 3600;
    std::string s_conv, s_hconv, s_filename;
    int s_filename_type = 0;
};

// A function-local static, built on first use; reset_fileset puts it back to its defaults.
FilesetState& state() {
    static FilesetState s;
    return s;
}

bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Reads up to `width` digits at s[pos]; false when there is no digit there.
bool read_digits(std::string_view s, std::size_t& pos, std::size_t width, int& out) {
    if (pos >= s.size() || !is_digit(s[pos])) return false;
    int64_t v = 0;
    std::size_t n = 0;
    while (pos < s.size() && n < width && is_digit(s[pos])) {
        v = v * 10 + (s[pos] - '0');
        ++pos;
        ++n;
    }
    out = static_cast<int>(v);
    return true;
}

// "#YYYYMMDDHHMM" digits: a four-digit year, then two digits each of month,
// day, hour and minute, each only while a digit follows.  Returns the number
// of fields read.
int read_date_digits(std::string_view s, std::size_t& pos, Date& d) {
    int* fields[] = {&d.year, &d.month, &d.day, &d.hour, &d.min};
    const std::size_t widths[] = {4, 2, 2, 2, 2};
    int n = 0;
    for (int i = 0; i < 5; ++i) {
        if (!read_digits(s, pos, widths[i], *fields[i])) break;
        ++n;
    }
    return n;
}

// Holds every time the module computes inside kTimeMin..kTimeMax, so date_of and the search steps
// never go outside that range.
int64_t clamp_time(int64_t t) { return std::clamp(t, kTimeMin, kTimeMax); }

int64_t seconds_of(Date d) { return DATE_num_sec(&d); }

int64_t now_seconds() {
    int64_t t = 0;
    DATE_get_time(&t);
    return t;
}

Date date_of(int64_t secs) {
    Date d = missing_date();
    const int64_t t = clamp_time(secs);
    DATE_get_gmdate(&t, &d);
    return d;
}

// Two-digit and short years get a century: 0..49 become 20xx, 50..199 gain 1900 (99 gives 1999,
// 124 gives 2024). Negative values, kMissing among them, pass through unchanged.
int widen_year(int y) {
    if (y < 0) return y;
    if (y < 50) return y + 2000;
    if (y < 200) return y + 1900;
    return y;
}

// 17 with n = 6 gives 12. An n of 0 or less, or a negative value, returns v unchanged, so kMissing
// passes through.
int round_down(int v, int n) { return n > 0 && v >= 0 ? v / n * n : v; }

// The -(100*O + S) form of a requested hour or minute: the value rounded
// down to a multiple of S, plus O.
int round_form(int value, int req) {
    const int code = -req;
    const int o = code / 100;
    int st = code % 100;
    if (st <= 0) st = 1;
    return value / st * st + o;
}
// The S of the same form, which becomes the template's time step: -306 gives 6, and -300 gives 1.
int form_step(int req) {
    const int st = (-req) % 100;
    return st <= 0 ? 1 : st;
}

// The letters that stand for a path. Any other code letter gets nullptr here, and build_name,
// match_name and list_pattern then treat it as a key code.
const char* path_resource(char code) {
    switch (code) {
        case 'C': return "con_path";
        case 'D': return "data_path";
        case 'F': return "file_path";
        case 'R': return "raw_path";
        case 'G': return "grid_path";
        case 'W': return "watch_path";
        case 'I': return "image_path";
        case 'T': return "text_path";
        case 'M': return "model_path";
        case 'S': return "sat_path";
        default: return nullptr;
    }
}

// The '\0' test is needed because strchr finds the string's terminator when asked for '\0'.
bool is_date_code(char c) { return c != '\0' && std::strchr("Yymbdjhn", c) != nullptr; }

// An unset resource gives an empty string, unlike path_value, which falls back to ".".
std::string resource_text(const char* name) {
    const char* v = RES_get(name);
    return v ? std::string(v) : std::string();
}

// The value a path code writes: the extracted path when there is one,
// else the resource, or "." when it is not set.
std::string path_value(const FilesetState& s, const char* res) {
    // A directory taken from the user's full name takes the place of every path resource.
    if (s.path_extracted) return s.path;
    const char* v = RES_get(res);
    return v ? std::string(v) : std::string(".");
}

// Keeps the smallest step seen. A template with %h and %n lowers 3600 to 60. kMissing is negative,
// so it needs its own test or no step could ever replace it.
void lower_step(int& late_off, int64_t step) {
    const int st = clamp_int(step);
    if (late_off == kMissing || st < late_off) late_off = st;
}

// One parsed "%" code of a template: N (0 when not given) and the code
// character; for "%{name}" the name.  `next` is the index after the code.
struct Code {
    // The N given in front of the code letter, capped at kCodeNumberMax.
    int n = 0;
    char c = '\0';
    std::string name;
    std::size_t next = 0;
    bool at_end = false;  // "%" (and digits) at the end of the template
};

// "%2h" at pos gives n = 2, c = 'h' and next = pos + 3. "%{name}" takes the text between the
// braces; with no "}" it takes the rest of the template, and next moves to the template's end.
Code parse_code(std::string_view t, std::size_t pos) {
    Code code;
    std::size_t p = pos + 1;
    int64_t n = 0;
    while (p < t.size() && is_digit(t[p])) {
        if (n <= kCodeNumberMax) n = n * 10 + (t[p] - '0');
        ++p;
    }
    code.n = static_cast<int>(std::min<int64_t>(n, kCodeNumberMax));
    if (p >= t.size()) {
        code.at_end = true;
        code.next = p;
        return code;
    }
    code.c = t[p];
    code.next = p + 1;
    if (code.c == '{') {
        const std::size_t close = t.find('}', p + 1);
        const std::size_t end = close == std::string_view::npos ? t.size() : close;
        code.name = std::string(t.substr(p + 1, end - p - 1));
        code.next = close == std::string_view::npos ? t.size() : close + 1;
    }
    return code;
}

// Builds the name of `d` from template `t`, applying the requested time and
// recording the written date fields in `rec`.  Sets late_off.
std::string build_name(FilesetState& s, std::string_view t, const Date& d, Date& rec) {
    std::string out;
    // Stays kMissing for a template with no day, hour or minute code; set_current's search treats
    // that as no step and stops after one name.
    s.late_off = kMissing;
    const Date& r = s.set;
    char buf[32];
    for (std::size_t i = 0; i < t.size() && out.size() <= kNameMax;) {
        const char ch = t[i];
        // Braces are dropped and spaces become "_", the same rule literal_after and list_pattern
        // apply, so typed names and list patterns line up with built names.
        if (ch == '{' || ch == '}') {
            ++i;
            continue;
        }
        if (ch == ' ') {
            out.push_back('_');
            ++i;
            continue;
        }
        if (ch != '%') {
            out.push_back(ch);
            ++i;
            continue;
        }
        const Code code = parse_code(t, i);
        i = code.next;
        if (code.at_end) {
            out.push_back('%');  // a lone "%" at the end stands for itself
            break;
        }
        const int n = code.n;
        switch (code.c) {
            case '%':
                out.push_back('%');
                break;
            case 'Y':
            case 'y': {
                // %10Y on 2024 writes 2020. For 'y' the year is widened first and printed modulo
                // 100, so 99 gives 1999 and "99".
                int v = r.year >= 0 ? r.year : d.year;
                if (v == kMissing || v < 0) {
                    out += code.c == 'Y' ? "0000" : "00";
                    break;
                }
                v = round_down(widen_year(v), n);
                rec.year = v;
                std::snprintf(buf, sizeof buf, code.c == 'Y' ? "%4.4d" : "%2.2d", code.c == 'Y' ? v : v % 100);
                out += buf;
                break;
            }
            case 'm':
            case 'b': {
                // A requested month counts only when above 0, since 0 is no month. Outside 1..12,
                // %b writes "xxx".
                int v = r.month > 0 ? r.month : d.month;
                if (v == kMissing || v < 0) {
                    out += code.c == 'm' ? "00" : "xxx";
                    break;
                }
                v = round_down(v, n);
                rec.month = v;
                if (code.c == 'm') {
                    std::snprintf(buf, sizeof buf, "%2.2d", v);
                    out += buf;
                } else {
                    const char* name = v >= 1 && v <= 12 ? DATE_month_lower(v) : nullptr;
                    out += name && *name ? bounded(name, 3) : std::string("xxx");
                }
                break;
            }
            case 'd':
            case 'j': {
                int v;
                // A requested day of zero or more is used as given. A negative one is a step: with
                // r.day = -5 and a date on day 13, the day written is 10.
                if (r.day >= 0)
                    v = r.day;
                else if (r.day != kMissing && d.day != kMissing)
                    v = round_down(d.day, -r.day);
                else
                    v = d.day;
                // The step is N days (one without N); a requested day step replaces it even when
                // it is larger.
                lower_step(s.late_off, int64_t(n > 0 ? n : 1) * 86400);
                if (r.day < 0 && r.day != kMissing) s.late_off = clamp_int(int64_t(-r.day) * 86400);
                if (v == kMissing || v < 0) {
                    out += code.c == 'd' ? "00" : "000";
                    break;
                }
                v = round_down(v, n);
                rec.day = v;
                if (code.c == 'd') {
                    std::snprintf(buf, sizeof buf, "%2.2d", v);
                } else {
                    // The day of the year is computed from year, month and day. A missing year
                    // counts as 1980, so the leap-year rule follows that year; with no usable
                    // month the date's own jday is rounded instead.
                    int year = r.year >= 0 ? r.year : d.year;
                    int month = r.month > 0 ? r.month : d.month;
                    int jday = 0;
                    if (month >= 1 && month <= 12)
                        DATE_monday_julian(widen_year(year < 0 ? 1980 : year), month, v, &jday);
                    else
                        jday = d.jday > 0 ? round_down(d.jday, n) : 0;
                    std::snprintf(buf, sizeof buf, "%3.3d", jday);
                }
                out += buf;
                break;
            }
            case 'h':
            case 'n': {
                const bool hour = code.c == 'h';
                // With no request, the date's hour is rounded down to N: %3h on hour 17 writes 15
                // and sets the step to 10800 seconds.
                const int req = hour ? r.hour : r.min;
                const int have = hour ? d.hour : d.min;
                const int64_t unit = hour ? 3600 : 60;
                lower_step(s.late_off, int64_t(n > 0 ? n : 1) * unit);
                int v;
                if (req >= 0) {
                    v = round_down(req, n);
                } else if (req != kMissing) {
                    v = have == kMissing ? kMissing : round_form(have, req);
                    // A -(100*O + S) request makes S units the template's step, whatever N says.
                    s.late_off = clamp_int(int64_t(form_step(req)) * unit);
                } else {
                    v = have == kMissing ? kMissing : round_down(have, n);
                }
                // A missing value writes "00" and leaves the recorded field alone.
                if (v == kMissing || v < 0) {
                    out += "00";
                    break;
                }
                (hour ? rec.hour : rec.min) = v;
                std::snprintf(buf, sizeof buf, "%2.2d", v);
                out += buf;
                break;
            }
            case 'e':
                // The extension found by set_name's partial match or read back by match_name.
                out += s.ext;
                break;
            case '{':
                // A user's extracted directory also takes the place of "%{name}" resources.
                out += s.path_extracted ? s.path : resource_text(code.name.c_str());
                break;
            default:
                if (const char* res = path_resource(code.c)) {
                    out += path_value(s, res);
                } else {
                    // An unset key writes "0". N limits the width, so "%3k" with key "abcdef"
                    // writes "abc".
                    const std::string& key = s.keys[static_cast<unsigned char>(code.c)];
                    if (key.empty())
                        out += "0";
                    else
                        out += n > 0 ? bounded(key, static_cast<std::size_t>(n)) : key;
                }
                break;
        }
    }
    return bounded(out, kNameMax);
}

// Takes the directory of a user's full file name: the text before the P-th
// "/" from the end, P being the number of "/" and ":" in the template.
void extract_path(FilesetState& s) {
    s.path_extracted = false;
    s.path.clear();
    // Only a full name that came from the user (filename_type 1) gives a path; anything else keeps
    // the path resources.
    if (s.filename_type != 1 || !FILE_fullpath(s.filename.c_str())) return;
    const std::size_t p = static_cast<std::size_t>(std::count_if(
        s.conv.begin(), s.conv.end(), [](char c) { return c == '/' || c == ':'; }));
    if (p == 0) return;
    std::size_t seen = 0;
    for (std::size_t i = s.filename.size(); i-- > 0;) {
        const char c = s.filename[i];
        if (c == '/' || (c == ':' && i == 1)) {
            if (++seen == p) {
                s.path = s.filename.substr(0, i);
                s.path_extracted = true;
                MESS_print(kNameTrace, "Extracted path: %s\n", s.path.c_str());
                return;
            }
        }
    }
}

// Builds the name of datim (null: file_date) with the data or header
// template; the result codes of FILE_set_date.
int set_date(FilesetState& s, const Date* datim, std::string& out) {
    if (s.conv.empty()) {
        if (s.filename.empty())
            out.assign("filename");
        else
            out.assign(s.filename);
        s.filename_type = 1;
        return 1;
    }
    if (FILE_is_stdio(s.conv.c_str())) {
        out = "-";
        s.filename_type = 0;
        return 1;
    }
    // Runs before the build so that the path codes can take the user's directory.
    extract_path(s);
    const std::string& t = s.header ? s.hconv : s.conv;
    s.late_off = kMissing;
    Date d;
    if (datim != nullptr) {
        d = *datim;
        // A given date clears these file-date fields, so afterwards they hold only what this
        // template writes; jday, wday and sec are not cleared.
        s.file_date.year = s.file_date.month = s.file_date.day = kMissing;
        s.file_date.hour = s.file_date.min = kMissing;
    } else {
        d = s.file_date;
    }
    // A date without a year cannot fill a template, so the name already in use is kept.
    if (d.year == kMissing && !s.filename.empty()) {
        out = s.filename;
        s.filename_type = 1;
        return 1;
    }
    Date rec = s.file_date;
    out = build_name(s, t, d, rec);
    s.file_date = rec;
    // Header names are not stored, so the data file's name stays current.
    if (!s.header) s.filename = out;
    return 0;
}

// The literal template text that follows position i (up to the next code),
// as it appears in a name.
std::string literal_after(std::string_view t, std::size_t i) {
    std::string lit;
    for (; i < t.size() && t[i] != '%' && t[i] != '*'; ++i) {
        if (t[i] == '{' || t[i] == '}') continue;
        lit.push_back(t[i] == ' ' ? '_' : t[i]);
    }
    return lit;
}

// Reads a typed name back through the template: the name's date fields go
// to file_date and the template's fixed parts complete the name.
std::string match_name(FilesetState& s, std::string_view t, std::string_view name) {
    std::string out;
    std::size_t n = 0;
    // w decides how literal treats a template character that the name does not hold.
    int w = 0;  // 1 after a path or brace group, 2 after a date field, 3 when the name is used up
    const bool no_slash = name.find('/') == std::string_view::npos;
    const bool full = FILE_fullpath(std::string(name).c_str()) != 0;
    s.late_off = kMissing;
    Date& fd = s.file_date;
    // Copies whatever is left of the name and marks it used up; it ends the match in most
    // branches.
    auto rest = [&]() {
        if (n < name.size()) out.append(name.substr(n));
        n = name.size();
    };
    // A literal template character; true when it finished the name.
    auto literal = [&](char lc) {
        if (w > 0 && n < name.size() && name[n] == lc) {
            out.push_back(lc);
            ++n;
            if (n == name.size()) w = 3;
            return false;
        }
        if (w > 1 && n < name.size()) {
            rest();
            return true;
        }
        if (w != 0 || (n < name.size() && name[n] == lc)) {
            out.push_back(lc);
            // The template's character stands in for the name's; a name that
            // holds a directory keeps its characters.
            if (n < name.size() && (w > 1 || no_slash || name[n] == lc)) ++n;
            return false;
        }
        rest();
        return true;
    };
    bool done = false;
    for (std::size_t i = 0; i < t.size() && !done && out.size() <= kNameMax;) {
        const char ch = t[i];
        if (ch == '*') {
            rest();
            break;
        }
        if (ch == '{') {
            // Copies the literal text of a brace group and stops at "}" or at a "%", which the
            // loop then reads as a code. Only a closing "}" sets w to 1.
            const std::size_t stop = t.find_first_of("}%", i + 1);
            const std::size_t end = stop == std::string_view::npos ? t.size() : stop;
            const std::string_view lit = t.substr(i + 1, end - i - 1);
            out.append(lit);
            // A name that already holds the group's text is not given it twice.
            if (!lit.empty() && name.substr(n, lit.size()) == lit) n += lit.size();
            i = end;
            if (i < t.size() && t[i] == '}') {
                ++i;
                w = 1;
            }
            continue;
        }
        if (ch == '}') {
            ++i;
            continue;
        }
        if (ch == '%') {
            const Code code = parse_code(t, i);
            i = code.next;
            if (code.at_end) {
                rest();
                break;
            }
            const char c = code.c;
            if (c == '%') {
                done = literal('%');
                continue;
            }
            // Name "sfc24013112" against "sfc%y%m%d%h" reads "24", "01", "31" and "12": year 2024,
            // month 1, day 31, hour 12.
            if (is_date_code(c)) {
                const std::size_t width = (c == 'Y') ? 4 : (c == 'b' || c == 'j') ? 3 : 2;
                // The chunk is shorter near the end of the name; the inner min keeps it empty when
                // n has already passed the end.
                const std::string chunk(name.substr(n, std::min(width, name.size() - std::min(n, name.size()))));
                int v = 0;
                bool ok;
                if (c == 'b') {
                    // %b needs exactly three letters that DATE_decode_month accepts; an unreadable
                    // field ends the match and leaves the later date fields as they were.
                    v = chunk.size() == 3 ? DATE_decode_month(chunk.c_str()) : 0;
                    ok = v > 0;
                } else {
                    std::size_t p = 0;
                    while (p < chunk.size() && chunk[p] == ' ') ++p;
                    int64_t num = 0;
                    ok = read_number(chunk, p, num, 99999);
                    v = static_cast<int>(num);
                }
                if (!ok) {
                    rest();
                    break;
                }
                switch (c) {
                    case 'Y': fd.year = v; break;
                    // Two-digit years above 49 are 19xx and the rest 20xx, the same split
                    // widen_year uses.
                    case 'y': fd.year = v > 49 ? 1900 + v : 2000 + v; break;
                    case 'm':
                    case 'b': fd.month = v; break;
                    case 'd': fd.day = v; break;
                    case 'j': {
                        int m = 0, dd = 0;
                        // A missing year counts as 1980, so %j gives the right month and day only
                        // when the year code comes first in the template.
                        DATE_julian_monday(fd.year == kMissing ? 1980 : widen_year(fd.year), v, &m, &dd);
                        fd.month = m;
                        fd.day = dd;
                        fd.jday = v;
                        break;
                    }
                    case 'h': fd.hour = v; break;
                    case 'n': fd.min = v; break;
                    default: break;
                }
                // The step rules are those of build_name, so a name read back gives the same
                // late_off as a name built from that template.
                const int k = code.n > 0 ? code.n : 1;
                if (c == 'd' || c == 'j') {
                    lower_step(s.late_off, int64_t(k) * 86400);
                    if (s.set.day < 0 && s.set.day != kMissing) s.late_off = clamp_int(int64_t(-s.set.day) * 86400);
                } else if (c == 'h') {
                    lower_step(s.late_off, int64_t(k) * 3600);
                    if (s.set.hour < 0 && s.set.hour != kMissing) s.late_off = clamp_int(int64_t(-s.set.hour) * 3600);
                } else if (c == 'n') {
                    lower_step(s.late_off, int64_t(k) * 60);
                    if (s.set.min < 0 && s.set.min != kMissing) s.late_off = clamp_int(int64_t(-s.set.min) * 60);
                }
                out.append(chunk);
                n += chunk.size();
                w = 2;
                continue;
            } else if (c == 'e') {
                // With the extension known, it is written and the name skips to the next literal.
                // Otherwise the text up to that literal becomes the extension, so "%e.dat" on
                // "abc.dat" gives "abc".
                const std::string lit = literal_after(t, i);
                // With no literal after the code, the extension runs to the end of the name.
                const std::size_t at = lit.empty() ? name.size() : name.find(lit, n);
                if (!s.ext.empty()) {
                    out += s.ext;
                    if (at == std::string_view::npos) {
                        rest();
                        break;
                    }
                    n = at;
                } else {
                    if (at == std::string_view::npos) {
                        rest();
                        break;
                    }
                    s.ext = bounded(name.substr(n, at - n), kExtMax);
                    out.append(name.substr(n, at - n));
                    n = at;
                }
                continue;
            } else if (path_resource(c) != nullptr || c == '{') {
                // Counts the separators left in the template and cuts the name at that many from
                // its end. "%D/%y%m%d" leaves one, so "/data/x/240131" gives the directory
                // "/data/x" and the literal "/" then matches.
                if (full) {
                    std::size_t p = 0;
                    for (std::size_t j = i; j < t.size(); ++j)
                        if (t[j] == '/' || t[j] == '\\' || t[j] == ':') ++p;
                    std::size_t seen = 0, cut = std::string_view::npos;
                    for (std::size_t j = name.size(); j-- > n;) {
                        if (name[j] == '/' || (name[j] == ':' && j == 1)) {
                            if (++seen == p) {
                                cut = j;
                                break;
                            }
                        }
                    }
                    if (p == 0 || cut == std::string_view::npos) {
                        rest();
                        break;
                    }
                    out.append(name.substr(n, cut - n));
                    n = cut;
                } else {
                    // A typed name that is not a full path takes the path resource.
                    const char* res = c == '{' ? nullptr : RES_get(path_resource(c));
                    out += c == '{' ? resource_text(code.name.c_str()) : res ? std::string(res) : std::string(".");
                    if (i < t.size() && t[i] == '/') {
                        out.push_back('/');
                        ++i;
                    }
                }
                w = 1;
                continue;
            } else {
                // An unset key ends the match. Otherwise the key is written and the name skips N
                // characters, or the key's length, but never past its end.
                const std::string& key = s.keys[static_cast<unsigned char>(c)];
                if (key.empty()) {
                    rest();
                    break;
                }
                const std::string k = code.n > 0 ? bounded(key, static_cast<std::size_t>(code.n)) : key;
                out += k;
                n = std::min(name.size(), n + (code.n > 0 ? static_cast<std::size_t>(code.n) : key.size()));
                continue;
            }
        }
        ++i;
        done = literal(ch == ' ' ? '_' : ch);
    }
    out = bounded(out, kNameMax);
    MESS_print(kNameTrace, "FILES:%s:%s:%d\n", std::string(name).c_str(), out.c_str(), s.late_off);
    return out;
}

// Moves `t` by sign times the offset at s[pos] ("[+|-]D d H:M" with days
// when the rest holds a "d", else "[+|-]H:M"); the sign defaults to
// backward.  Returns the sign that was read (-1 by default).
int apply_offset(std::string_view s, std::size_t& pos, int64_t& t) {
    int sign = -1;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        sign = s[pos] == '+' ? 1 : -1;
        ++pos;
    }
    // With no digits, t is unchanged; the sign still goes back to the caller, where it sets the
    // direction of a latest search.
    if (pos >= s.size() || !is_digit(s[pos])) return sign;
    constexpr int64_t kLimit = 1000000;  // hours or days: beyond every date the module can name
    int64_t days = 0, hours = 0, mins = 0, v = 0;
    const bool with_days = s.find('d', pos) != std::string_view::npos;
    if (with_days) {
        read_number(s, pos, v, kLimit);
        if (pos < s.size() && s[pos] == 'd') {
            days = v;
            ++pos;
            if (read_number(s, pos, v, kLimit)) {
                hours = v;
                // The check on pos + 1 needs a character after the ":" before it is consumed.
                if (pos + 1 < s.size() && s[pos] == ':' && read_number(s, ++pos, v, kLimit)) mins = v;
            }
        } else {
            hours = v;
            if (pos + 1 < s.size() && s[pos] == ':' && read_number(s, ++pos, v, kLimit)) mins = v;
        }
    } else {
        read_number(s, pos, v, kLimit);
        hours = v;
        // The ":" is consumed only when minutes follow, so "6:" leaves pos on the ":".
        if (pos + 1 < s.size() && s[pos] == ':') {
            std::size_t p = pos + 1;
            if (read_number(s, p, v, kLimit)) {
                mins = v;
                pos = p;
            }
        }
    }
    t = clamp_time(t + sign * (days * 86400 + hours * 3600 + mins * 60));
    return sign;
}

// A size set by the program and above 0 takes the place of the convention table's size.
int min_size_now(const FilesetState& s) { return s.rmin_size > 0 ? s.rmin_size : s.min_size; }

// The size must be larger than the minimum. A missing file reads as -1, and with minimum 0 an
// empty file is not present either.
bool file_present(const FilesetState& s, const std::string& name) {
    return FILE_size(name.c_str()) > min_size_now(s);
}

// Finds the file for a "current" answer; the module's workhorse behind "la",
// "cu-6" and "#YYYYMMDDHH".
int64_t set_current(FilesetState& s, std::string_view cur, std::string& out) {
    std::size_t pos = 0;
    int64_t t;
    auto from_digits = [](std::string_view text, std::size_t& p) {
        Date d = missing_date();
        read_date_digits(text, p, d);
        // Fields not given start the period they name: month and day 1.
        if (d.month == kMissing) d.month = 1;
        if (d.day == kMissing) d.day = 1;
        if (d.hour == kMissing) d.hour = 0;
        if (d.min == kMissing) d.min = 0;
        d.sec = 0;
        return clamp_time(seconds_of(d));
    };
    // Reading stops after the digits, so with "#2024013112-6" the offset parse later starts at
    // "-6".
    if (!cur.empty() && cur[0] == '#') {
        ++pos;
        t = from_digits(cur, pos);
    } else if (const char* env = std::getenv("zorcurtime"); env != nullptr && env[0] != '\0') {
        std::string_view e(env);
        std::size_t p = e[0] == '#' ? 1 : 0;
        t = is_digit(e.size() > p ? e[p] : '\0') ? from_digits(e, p) : clamp_time(now_seconds());
    } else {
        t = clamp_time(now_seconds());
    }
    s.filename_type = 0;

    // The requested time picks the latest such time at or before the reference.
    Date ref = date_of(t);
    const Date& r = s.set;
    // Each requested field moves the reference to the last such time at or before it: with a
    // reference in March and month 11 requested, the result is November of the year before.
    if (r.month >= 1 && r.month <= 12) {
        if (ref.month < r.month) ref.year -= 1;
        ref.month = r.month;
        t = clamp_time(seconds_of(ref));
        ref = date_of(t);
    }
    if (r.day >= 1 && r.day <= 31) {
        if (ref.day < r.day) {
            if (--ref.month < 1) {
                ref.month = 12;
                ref.year -= 1;
            }
        }
        ref.day = r.day;
        t = clamp_time(seconds_of(ref));
        ref = date_of(t);
    }
    // Reference 10:20 with hour 12 requested goes to 12:20 on the day before; the minutes are kept
    // unless a minute is requested too.
    if (r.hour >= 0 && r.hour <= 23) {
        const bool back = ref.hour < r.hour;
        ref.hour = r.hour;
        t = clamp_time(seconds_of(ref) - (back ? 86400 : 0));
        ref = date_of(t);
    }
    if (r.min >= 0 && r.min <= 59) {
        const bool back = ref.min < r.min;
        ref.min = r.min;
        t = clamp_time(seconds_of(ref) - (back ? 3600 : 0));
    }

    // "la" has no sign and no digits, so pos stays 0 and the search goes backward; "+la" searches
    // forward. "la#50" tries 50 names.
    int sign = apply_offset(cur, pos, t);
    if (pos < cur.size() && (cur[pos] == 'l' || cur[pos] == 'L')) {
        ++pos;
        if (pos < cur.size() && (cur[pos] == 'a' || cur[pos] == 'A')) ++pos;
        int tries = kLatestTries;
        if (pos < cur.size() && cur[pos] == '#') {
            std::size_t p = pos + 1;
            int64_t nv = 0;
            if (read_number(cur, p, nv, kLatestTriesMax)) {
                tries = static_cast<int>(std::clamp<int64_t>(nv, 1, kLatestTriesMax));
                pos = p;
            }
        }
        bool found = false;
        std::string name;
        // Each try builds the name for t, which also updates late_off from the template, tests the
        // file, and steps by that step. After a failed search t is the last time tried.
        for (int k = 0; k < tries; ++k) {
            const Date d = date_of(t);
            set_date(s, &d, name);
            MESS_print(kNameTrace, "LATE:%d %d %d %d %d\n", d.year, d.month, d.day, d.hour, d.min);
            MESS_print(kNameTrace, "LATE: %s\n", name.c_str());
            if (file_present(s, name)) {
                found = true;
                break;
            }
            // A template without date fields names the same file every time.
            if (s.late_off <= 0) break;
            const int64_t next = clamp_time(t + sign * int64_t(s.late_off));
            // The step makes no progress once t is clamped at either end of the time range.
            if (next == t) break;
            t = next;
        }
        MESS_print(kNameTrace, "LATEST: %s %s %d\n", name.c_str(), found ? "found" : "none", tries);
        sign = -1;
    }
    // A second offset applies to the time found: "la-6" finds the latest file and then goes 6
    // hours before it. FILE_set_current passes "cu-6" as "-6", which the first offset already used
    // up.
    apply_offset(cur, pos, t);

    const Date d = date_of(t);
    set_date(s, &d, out);
    // With a one-hour step, the time is returned rounded down to the whole hour.
    return s.late_off > 0 ? t / s.late_off * s.late_off : t;
}

// Reads a typed name into the file to open (FILE_set_file).
std::string set_file(FilesetState& s, std::string_view file) {
    std::string name = bounded(file, kNameMax);
    s.file_date.year = s.file_date.month = s.file_date.day = kMissing;
    s.file_date.hour = s.file_date.min = kMissing;
    const bool current_spec = !name.empty() && (name[0] == '#' || istarts(name, "la") || istarts(name, "cu"));
    // For file type 0, a "#" after the first character gives the requested time: "sfc#20240131"
    // sets year 2024, month 1 and day 31 and leaves "sfc". Fields the digits do not reach keep
    // their earlier request.
    if (s.file_type == 0 && !current_spec) {
        const std::size_t hash = name.find('#', 1);
        if (hash != std::string::npos) {
            std::size_t p = hash + 1;
            read_date_digits(name, p, s.set);
            name.resize(hash);
        }
    }
    // For file type 1, the text from the first "#", "-", "+" or ":" at index 3 or later is kept
    // apart as ext_info: "grid-12:00" leaves "grid" and "-12:00".
    if (s.file_type == 1 && name.size() > 3) {
        const std::size_t cut = name.find_first_of("#-+:", 3);
        if (cut != std::string::npos) {
            s.ext_info = bounded(std::string_view(name).substr(cut), kInfoMax);
            name.resize(cut);
        }
    }
    // The requested fields become the file date, so match_name starts from them and then
    // overwrites the fields the name holds.
    s.file_date.year = s.set.year;
    s.file_date.month = s.set.month;
    s.file_date.day = s.set.day;
    s.file_date.hour = s.set.hour;
    s.file_date.min = s.set.min;
    if (iequal(name, "exit")) ZOR_exit(0);

    std::string out;
    // A leading "@" takes the rest as the file name with no template applied.
    if (!name.empty() && name[0] == '@') {
        out = name.substr(1);
        s.filename_type = 1;
        s.filename = out;
        return out;
    }
    if (FILE_is_stdio(name.c_str()) || (!s.conv.empty() && FILE_is_stdio(s.conv.c_str()))) return "-";
    if (!s.conv.empty()) {
        if (name[0] == '#' || istarts(name, "la")) {
            set_current(s, name, out);
            MESS_print(kMess, "Current filename: %s\n", out.c_str());
            return out;
        }
        if (istarts(name, "cu")) {
            set_current(s, std::string_view(name).substr(2), out);
            MESS_print(kMess, "Current filename: %s\n", out.c_str());
            return out;
        }
        // "none", or a full name under a full-path template, is used as typed.
        if (iequal(name, "none") || (FILE_fullpath(name.c_str()) && FILE_fullpath(s.conv.c_str()))) {
            s.filename = name;
            return name;
        }
        out = match_name(s, s.conv, name);
        s.filename = out;
        return out;
    }
    s.filename = name;
    s.filename_type = 1;
    return name;
}

// Splits the text after the key assignments ":k=value" off a convention name.
std::string take_keys(std::string type) {
    std::size_t i = 0;
    while ((i = type.find(':', i)) != std::string::npos) {
        if (i + 3 < type.size() && type[i + 2] == '=' && type[i + 3] != ':') {
            const char k = type[i + 1];
            std::size_t end = type.find(':', i + 3);
            if (end == std::string::npos) end = type.size();
            const std::string value = type.substr(i + 3, end - i - 3);
            FILE_set_key(static_cast<unsigned char>(k), value.c_str());
            MESS_print(kNameTrace, "KEY: %c = %s\n", k, value.c_str());
            // i stays on the removed text, so an assignment that follows at once is checked next.
            type.erase(i, end - i);
        } else {
            ++i;
        }
    }
    return type;
}

// Reads one table line of at most kTableLineMax characters; the rest of a
// longer line is passed over.  False at the end of the file.
bool read_table_line(std::FILE* f, std::string& line) {
    line.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (line.size() < kTableLineMax) line.push_back(static_cast<char>(c));
    }
    return any;
}

// Stops after max_fields fields; text after them is dropped, not joined onto the last field.
std::vector<std::string> split_blanks(const std::string& line, std::size_t max_fields) {
    std::vector<std::string> f;
    std::size_t i = 0;
    while (i < line.size() && f.size() < max_fields) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i >= line.size()) break;
        std::size_t j = i;
        while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
        f.push_back(line.substr(i, j - i));
        i = j;
    }
    return f;
}

// Looks type up in the convention table (resource name_conv, else "name_conv", under file_path).
// Returns 1 for a table match or an "@" template, and 0 for "none", a missing table or an unknown
// type, where type itself becomes the template.
int set_name(FilesetState& s, std::string_view type_in) {
    s.filename.clear();
    std::string type = bounded(type_in, kNameMax);
    // With no template, set_date hands back the current name instead of building one.
    if (iequal(type, "none")) {
        s.conv.clear();
        return 0;
    }
    if (!type.empty() && type[0] == '@') {
        s.conv = type.substr(1);
        return 1;
    }
    // Key assignments are cut off first, so the table is searched with the bare type.
    type = take_keys(type);

    const char* res = RES_get("name_conv");
    const std::string table = res && *res ? res : "name_conv";
    const char* dir = RES_get("file_path");
    char path[FILE_PATH_MAX];
    FILE_add_path(dir ? dir : "", table.c_str(), path);
    zor::detail::FilePtr f(FILE_open(path, "r"));
    // A table name that is a standard-stream alias would read stdin; that stream is released
    // rather than closed, and the table counts as missing.
    if (!f || f.get() == stdin) {
        if (f.get() == stdin) f.release();
        MESS_print(kWarn, "FILE_set_name: No file name convention file: %s\n", path);
        s.conv = type;
        return 0;
    }
    MESS_print(kNameTrace, "Opening name convention file: %s\n", path);
    s.ext.clear();
    std::string line;
    // Columns: name, template, header template ("-" for none), minimum size. Each line's fields
    // are stored before the comparison, so the matching line's values are the ones left in the
    // state.
    while (read_table_line(f.get(), line)) {
        if (!line.empty() && line[0] == '#') continue;
        const std::vector<std::string> fields = split_blanks(line, 4);
        if (fields.empty()) continue;
        s.conv.clear();
        s.hconv.clear();
        s.min_size = 0;
        const std::string& name = fields[0];
        if (fields.size() > 1) s.conv = bounded(fields[1], kNameMax);
        if (fields.size() > 2 && fields[2] != "-") s.hconv = bounded(fields[2], kNameMax);
        if (fields.size() > 3) {
            std::size_t p = 0;
            int64_t v = 0;
            if (read_number(fields[3], p, v, INT_MAX)) s.min_size = static_cast<int>(v);
        }
        if (iequal(name, type)) {
            MESS_print(kNameTrace, "File name match for: %s\n", type.c_str());
            return 1;
        }
        // The first table line whose name starts the type wins, and the text after the type's last
        // "_" becomes the extension: type "sfc_eu" against line "sfc" gives ext "eu". The line
        // order decides between overlapping names.
        if (istarts(type, name)) {
            const std::size_t us = type.rfind('_');
            s.ext = us == std::string::npos ? std::string() : bounded(std::string_view(type).substr(us + 1), kExtMax);
            MESS_print(kNameTrace, "File name partial match for: %s-%s ext: %s\n", type.c_str(), name.c_str(),
                       s.ext.c_str());
            return 1;
        }
    }
    s.conv = type;
    s.hconv.clear();
    s.min_size = 0;
    MESS_print(kNameTrace, "No file name conversion for: %s\n", type.c_str());
    return 0;
}

// The shell pattern that the active template's names match.
std::string list_pattern(const FilesetState& s) {
    std::string p;
    const std::string_view t = s.conv;
    for (std::size_t i = 0; i < t.size();) {
        const char ch = t[i];
        if (ch == '{' || ch == '}') {
            ++i;
            continue;
        }
        if (ch != '%') {
            p.push_back(ch == ' ' ? '_' : ch);
            ++i;
            continue;
        }
        const Code code = parse_code(t, i);
        i = code.next;
        if (code.at_end) {
            p.push_back('%');
            break;
        }
        switch (code.c) {
            case '%': p.push_back('%'); break;
            case 'Y': p += "?[0-9]??"; break;
            case 'y': case 'm': case 'd': case 'h': case 'n': p += "[0-9]?"; break;
            case 'b': p += "?[a-z]?"; break;
            case 'j': p += "?[0-9]?"; break;
            case 'e': p += s.ext.empty() ? std::string("*") : s.ext; break;
            case '{': p += resource_text(code.name.c_str()); break;
            default:
                if (const char* res = path_resource(code.c)) {
                    const char* v = RES_get(res);
                    p += v ? v : ".";
                } else {
                    const std::string& key = s.keys[static_cast<unsigned char>(code.c)];
                    if (!key.empty())
                        p += key;
                    else
                        p += code.n > 0 ? std::string(static_cast<std::size_t>(code.n), '?') : std::string("*");
                }
                break;
        }
    }
    return p;
}

void list_files(const FilesetState& s) {
    const std::string pattern = list_pattern(s);
    MESS_print(kNameTrace, "SEARCH: %s\n", pattern.c_str());
    zor::files_priv::print_matching(pattern);
}

// The convention in force, and the copy that save/restore keep of it.
auto active_convention(FilesetState& s) { return std::tie(s.late_off, s.conv, s.hconv, s.filename, s.filename_type); }
// std::tie gives references, so one assignment copies these five fields as a group; extension,
// keys and requested time are not saved.
auto saved_convention(FilesetState& s) {
    return std::tie(s.s_late_off, s.s_conv, s.s_hconv, s.s_filename, s.s_filename_type);
}

}  // namespace

namespace zor::files_priv {

// Clears both module states; reset_sets in files.cpp keeps the share mode.
void reset_fileset() {
    state() = FilesetState();
    reset_sets();
}

void set_filename_type(int type) { state().filename_type = type; }

}  // namespace zor::files_priv

extern "C" {

int FILE_set_name(const char* type) { return set_name(state(), view(type)); }

// Reads the text FILE_get_name_conv writes: "3600 tmpl htmpl" sets the step, the template and the
// header template. With no leading number it returns -1 and changes nothing.
int FILE_set_name_conv(const char* str) {
    FilesetState& s = state();
    const std::string text(view(str));
    std::size_t p = 0;
    while (p < text.size() && text[p] == ' ') ++p;
    int64_t v = 0;
    if (!read_number(text, p, v, INT_MAX)) return -1;
    s.late_off = clamp_int(v);
    const std::vector<std::string> f = split_blanks(text.substr(p), 2);
    s.conv = f.size() > 0 ? bounded(f[0], kNameMax) : std::string();
    s.hconv = f.size() > 1 ? bounded(f[1], kNameMax) : std::string();
    return 0;
}

int FILE_get_name_conv(char* str) {
    const FilesetState& s = state();
    char buf[FILE_NAME_CONV_LEN];
    // With no header template the text ends in a space, which FILE_set_name_conv's field split
    // ignores.
    std::snprintf(buf, sizeof buf, "%d %s %s", s.late_off, s.conv.c_str(), s.hconv.c_str());
    copy_bounded(str, FILE_NAME_CONV_LEN, buf);
    return 0;
}

int FILE_save_name_conv(void) {
    FilesetState& s = state();
    saved_convention(s) = active_convention(s);
    return 0;
}

int FILE_restore_name_conv(void) {
    FilesetState& s = state();
    active_convention(s) = saved_convention(s);
    return 0;
}

// The next name built or read resets this step from the template's codes.
int FILE_set_late_off(int val) {
    state().late_off = val;
    return 0;
}

int FILE_get_late_off(void) { return state().late_off; }

int FILE_set_min_size(int val) {
    state().rmin_size = val;
    return 0;
}

// A program size that is not zero is reported over the table's size.
int FILE_get_min_size(void) {
    const FilesetState& s = state();
    return s.rmin_size != 0 ? s.rmin_size : s.min_size;
}

// Only the five date and time fields are copied; jday, wday and sec of the request are unchanged.
int FILE_set_time(const Date* date) {
    if (date == nullptr) return -1;
    Date& set = state().set;
    set.year = date->year;
    set.month = date->month;
    set.day = date->day;
    set.hour = date->hour;
    set.min = date->min;
    return 0;
}

int FILE_get_time(Date* date) {
    if (date == nullptr) return -1;
    *date = state().set;
    return 0;
}

int FILE_reset_time(void) {
    Date& set = state().set;
    set.year = set.month = set.day = set.hour = set.min = kMissing;
    return 0;
}

// Spaces become "_", as template spaces do, and the value is cut to 29 characters. The key is
// taken as unsigned char, so values above 255 share a slot with their low byte.
int FILE_set_key(int key, const char* str) {
    std::string v = bounded(view(str), kKeyMax);
    std::replace(v.begin(), v.end(), ' ', '_');
    state().keys[static_cast<unsigned char>(key)] = v;
    return 0;
}

int FILE_get_key(int key, char* str) {
    copy_bounded(str, FILE_KEY_LEN, state().keys[static_cast<unsigned char>(key)]);
    return 0;
}

int FILE_set_type(int type) {
    state().file_type = type;
    return 0;
}

int FILE_set_ext_info(const char* str) {
    state().ext_info = bounded(view(str), kInfoMax);
    return 0;
}

// The pointer refers to the state's string and stays valid until ext_info is set again.
const char* FILE_get_ext_info(void) { return state().ext_info.c_str(); }

int FILE_set_filename(const char* str) {
    FilesetState& s = state();
    s.filename = bounded(view(str), kNameMax);
    s.filename_type = 1;
    return 0;
}

const char* FILE_get_filename(char* str) {
    const FilesetState& s = state();
    if (str != nullptr) copy_bounded(str, FILE_NAME_LEN, s.filename);
    return s.filename.c_str();
}

int FILE_get_date(Date* date) {
    if (date == nullptr) return -1;
    *date = state().file_date;
    return 0;
}

int FILE_set_date(const Date* datim, char* out_file) {
    FilesetState& s = state();
    std::string out;
    const int r = set_date(s, datim, out);
    copy_bounded(out_file, FILE_NAME_LEN, out);
    return r;
}

// Returns 0 with no header template, with no year in the date, or when set_date did not build a
// name. The header flag is set only around the call, so data names are unaffected.
int FILE_hdr_set_date(const Date* datim, char* out_file) {
    FilesetState& s = state();
    if (s.hconv.empty()) return 0;
    const Date& d = datim ? *datim : s.file_date;
    if (d.year == kMissing) return 0;
    const Date copy = d;
    s.header = true;
    std::string out;
    const int r = set_date(s, &copy, out);
    s.header = false;
    if (r != 0) return 0;
    copy_bounded(out_file, FILE_NAME_LEN, out);
    return 1;
}

// offset is in seconds from the base date. The return counts it in template steps, taken from the
// name just built: 7200 seconds with a one-hour step gives 2.
int FILE_set_date_off(const Date* datim, int offset, char* out_file) {
    FilesetState& s = state();
    const Date base = datim ? *datim : s.file_date;
    const Date d = date_of(seconds_of(base) + offset);
    std::string out;
    set_date(s, &d, out);
    copy_bounded(out_file, FILE_NAME_LEN, out);
    return s.late_off > 0 ? offset / s.late_off : offset / 100000;
}

int FILE_set_file(const char* file, char* out_file) {
    const std::string out = set_file(state(), view(file));
    copy_bounded(out_file, FILE_NAME_LEN, out);
    return 0;
}

// A null request is treated as "la". The return is set_current's time, rounded down to the
// template's step.
long FILE_set_current(const char* cur, char* filename) {
    std::string out;
    const int64_t t = set_current(state(), cur ? view(cur) : std::string_view("la"), out);
    copy_bounded(filename, FILE_NAME_LEN, out);
    return static_cast<long>(t);
}

int FILE_list_file(void) {
    list_files(state());
    return 0;
}

}  // extern "C"
