// Plot labels: six positions for each of up to six overlays, the label type
// that decides how much a label says, and label formats filled from a kept
// date and forecast hour. Every label holds at most PLT_LABEL_SIZE-1 bytes.
#include "zor.h"
#include "zor_internal.h"
#include "plt_labl_priv.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Marks each field of the kept date as unknown until PLT_label_date supplies one; "two" prints
// such a field as "-9999".
constexpr int kMiss = -9999;
constexpr int kLastOverlay = PLT_NUM_OVER - 1;
constexpr std::size_t kMaxStored = 68;  // longest text a label takes whole
constexpr std::size_t kMaxAppend = 60;  // appended base labels stay below this

// All label state lives in one static instance reached through state(); reset_state replaces it
// whole, while PLT_init_labels clears only the texts, base lengths and num_over.
struct LabelState {
    char label[PLT_NUM_POS][PLT_NUM_OVER][PLT_LABEL_SIZE]{};  // texts by position, overlay
    int label_ind[PLT_NUM_POS]{};  // base-label length when the overlay began
    int overlay = 0;               // current overlay (negative: labels are not kept)
    int over_base = 0;             // the overlay the command treats as its base
    int num_over = 0;              // highest overlay used
    int lab_type = 0;              // -2 minimal, -1 simple, 0 normal, 1 complete
    Date date{kMiss, kMiss, kMiss, kMiss, kMiss, kMiss, kMiss, kMiss};  // for formats
    long fhour = 0;                // forecast hour for formats
};

LabelState& state() {
    static LabelState s;
    return s;
}

bool valid_position(int p) { return p >= 0 && p < PLT_NUM_POS; }

// Precision 2 pads with zeros to at least two digits: 5 gives "05", and 123 stays "123".
std::string two(int v) {
    char b[16];
    std::snprintf(b, sizeof b, "%2.2d", v);
    return b;
}

// With a negative label type on any overlay past 0, the text is appended to the overlay-0 label of
// that position rather than stored on its own. A negative overlay keeps nothing, yet still returns
// 0.
int place(int position, const char* text) {
    const LabelState& s = state();
    if (s.lab_type < 0 && s.overlay > 0) return PLT_label_strcat(position, text);
    if (s.overlay >= 0) return PLT_label_strcpy(position, text);
    return 0;
}

// Reads the format once, left to right: '_' becomes a blank, "%" plus one code becomes date or
// forecast text, and every other byte is copied.
std::string fill_format(const char* format) {
    LabelState& s = state();
    std::string out;
    char buf[DATE_LABEL_SIZE];
    for (const char* p = format; *p; ++p) {
        if (*p == '_') {
            out += ' ';
            continue;
        }
        if (*p != '%') {
            out += *p;
            continue;
        }
        const char code = *++p;
        if (code == '\0') break;  // a lone "%" at the end is dropped
        const Date& d = s.date;
        switch (code) {
            case 'D': DATE_make_label(&s.date, buf); out += buf; break;
            // Clears the hour in the kept date itself, so later formats and labels also see it as
            // missing.
            case 'W': s.date.hour = kMiss; [[fallthrough]];
            case 'V': DATE_make_label_valid_time(s.fhour, &s.date, buf); out += buf; break;
            // Year modulo 100 keeps the last two digits; a missing year (-9999) gives "-99".
            case 'y': out += two(d.year % 100); break;
            case 'm': out += two(d.month); break;
            case 'b': {
                char m[8];
                std::snprintf(m, sizeof m, "%3.3s", DATE_month(d.month));
                out += m;
                break;
            }
            case 'h': out += two(d.hour); break;
            case 'd': out += two(d.day); break;
            case 'n': out += two(d.min); break;
            case 'f': out += DATE_fhour_label(buf, static_cast<int>(s.fhour), 0); break;
            case 'F': out += DATE_fhour_label(buf, static_cast<int>(s.fhour), 1); break;
            case '%': out += '%'; break;
            default: break;  // unknown code: dropped with its "%"
        }
    }
    return out;
}

}  // namespace

namespace zor::plt_detail {

void reset_state() { state() = LabelState{}; }

}  // namespace zor::plt_detail

extern "C" {

int PLT_init_labels(void) {
    LabelState& s = state();
    for (auto& pos : s.label)
        for (auto& text : pos) text[0] = '\0';
    for (int& i : s.label_ind) i = 0;
    s.num_over = 0;
    return 0;
}

// A negative n sets the count to -n and so can lower it; a positive n only raises it, so a count
// of 4 stays 4 for n = 2.
int PLT_set_num_overlay(int n) {
    LabelState& s = state();
    if (n < 0)
        s.num_over = -n;
    else if (n > s.num_over)
        s.num_over = n;
    return 0;
}

// Only the upper end is clamped, so 9 becomes the last overlay; a negative n is stored as is, and
// place() then keeps nothing.
int PLT_set_overlay(int n) {
    LabelState& s = state();
    if (n > kLastOverlay) n = kLastOverlay;
    if (n > s.num_over) s.num_over = n;
    s.overlay = n;
    return 0;
}

int PLT_set_overlay_base(int n) {
    LabelState& s = state();
    if (n > kLastOverlay) n = kLastOverlay;
    if (n > s.num_over) s.num_over = n;
    s.over_base = n;
    return 0;
}

int PLT_get_overlay_base(void) { return state().over_base; }
int PLT_get_num_over(void) { return state().num_over; }

// Returns -1 when already at the last overlay. A nonzero label type moves one step further from
// zero (1 to 2, -1 to -2). The base lengths recorded here are where every strcat of this overlay
// starts writing.
int PLT_next_overlay(void) {
    LabelState& s = state();
    if (s.overlay >= kLastOverlay) return -1;
    ++s.overlay;
    if (s.lab_type > 0)
        ++s.lab_type;
    else if (s.lab_type < 0)
        --s.lab_type;
    for (int p = 0; p < PLT_NUM_POS; ++p)
        s.label_ind[p] = static_cast<int>(strnlen(s.label[p][0], PLT_LABEL_SIZE));
    if (s.overlay > s.num_over) s.num_over = s.overlay;
    return s.overlay;
}

int PLT_get_label_type(void) { return state().lab_type; }

int PLT_set_label_type(int type) {
    state().lab_type = type;
    return 0;
}

// Text longer than kMaxStored is dropped with a 0 return, leaving the old label in place; only a
// bad position or overlay gives -1.
int PLT_label_strcpy(int position, const char* text) {
    LabelState& s = state();
    if (!valid_position(position) || s.overlay < 0 || s.overlay > kLastOverlay) return -1;
    const std::string_view t = zor::detail::view(text);
    if (t.size() > kMaxStored) return 0;  // too long for a label: not stored
    zor::detail::copy_bounded(s.label[position][s.overlay], PLT_LABEL_SIZE, t);
    return 0;
}

// Writes " text" at the recorded base length, not at the current end, so a second call in the same
// overlay replaces the first addition. With a base of 20 characters, "T850" makes the label 25
// long; with a base of 58, 58 + 4 = 62 >= 60, so the text is dropped. The overlay is neither
// checked nor used.
int PLT_label_strcat(int position, const char* text) {
    LabelState& s = state();
    if (!valid_position(position)) return -1;
    const std::string_view t = zor::detail::view(text);
    const std::size_t from = static_cast<std::size_t>(s.label_ind[position]);
    if (t.size() + from >= kMaxAppend) return 0;  // would grow too long: dropped
    std::string added = " ";
    added += t;
    char* base = s.label[position][0];
    zor::detail::copy_bounded(base + from, PLT_LABEL_SIZE - from, added);
    return 0;
}

int PLT_label_up_left(const char* text) { return place(0, text); }
int PLT_label_up_center(const char* text) { return place(1, text); }
int PLT_label_up_right(const char* text) { return place(2, text); }
int PLT_label_low_left(const char* text) { return place(3, text); }
int PLT_label_low_center(const char* text) { return place(4, text); }
int PLT_label_low_right(const char* text) { return place(5, text); }

// Out-of-range arguments get an empty literal, never null.
const char* PLT_get_label(int position, int overlay) {
    if (!valid_position(position) || overlay < 0 || overlay > kLastOverlay) return "";
    return state().label[position][overlay];
}

// A null date leaves the kept date unchanged.
int PLT_label_date(const Date* date) {
    if (date) state().date = *date;
    return 0;
}

int PLT_label_for_time(long hour) {
    state().fhour = hour;
    return 0;
}

// A null str returns -1 without writing; a null format blanks str and returns -1; otherwise the
// filled text is copied into str, bounded by PLT_LABEL_SIZE.
int PLT_label_format(const char* format, char* str) {
    if (str == nullptr) return -1;
    if (format == nullptr) {
        zor::detail::copy_bounded(str, PLT_LABEL_SIZE, "");
        return -1;
    }
    zor::detail::copy_bounded(str, PLT_LABEL_SIZE, fill_format(format));
    return 0;
}

}  // extern "C"
