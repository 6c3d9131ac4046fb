// Run flags, plot elements and the conversion of resource texts into program
// variables. The flags and plot elements live for the whole process; a flag
// word of -9999 means "not set", and every conversion leaves its target
// unchanged when the text does not fit the type.
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "zor_internal.h"
#include "zorresrc.h"
#include "resrc_priv.h"

namespace {

using zor::detail::iequal;

constexpr int kPlotText = 0;    // all six text corners
constexpr int kPlotBorder = 11; // border
constexpr int kPlotAll = 12;    // everything

struct FlagState {
    int64_t flags[FLAG_NUM];  // run-flag words; -9999 = not set
    int plot_it[PLOT_NUM];    // plot elements; 1 = drawn
    FlagState() {
        for (auto& f : flags) f = FLAG_UNSET;
        for (auto& p : plot_it) p = 1;
    }
};

FlagState& state() {
    static FlagState s;
    return s;
}

bool valid_flag(int flag) { return flag >= 0 && flag < FLAG_NUM; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int negate(int v) { return v == INT_MIN ? INT_MAX : -v; }

// A comma-split list from parse_string, released on every path out.
struct Parsed {
    int count = 0;
    char** items = nullptr;
    Parsed(const char* text, char delim) {
        if (parse_string(text, delim, &count, &items) != 0) {
            count = 0;
            items = nullptr;
        }
    }
    ~Parsed() { free_parsed_array(count, items); }
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;
};

// Reads a decimal integer as the "%d" conversion does (leading blanks, an
// optional sign, digits), over at most `width` characters when width > 0.
// The value saturates instead of overflowing. Returns false when no digit
// was read; p is moved past what was read.
bool scan_int(const char*& p, int width, int& value) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
    const char* q = p;
    int used = 0;
    bool neg = false;
    if ((*q == '-' || *q == '+') && (width <= 0 || used < width)) {
        neg = *q == '-';
        ++q;
        ++used;
    }
    long long v = 0;
    bool any = false;
    while (is_digit(*q) && (width <= 0 || used < width)) {
        v = v * 10 + (*q - '0');
        if (v > INT_MAX) v = static_cast<long long>(INT_MAX) + 1;  // saturate
        any = true;
        ++q;
        ++used;
    }
    if (!any) return false;
    if (neg) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    value = static_cast<int>(v);
    p = q;
    return true;
}

// Reads a decimal number of `width` characters starting exactly at `p`
// (which must be a digit); used by the "#yyyymmddhhmm" form.
bool scan_fixed(const char* p, int width, int& value) {
    if (!is_digit(*p)) return false;
    int v = 0;
    for (int i = 0; i < width && is_digit(p[i]); ++i) v = v * 10 + (p[i] - '0');
    value = v;
    return true;
}

// Matches one literal character, as a plain character in a scanf format does.
bool scan_char(const char*& p, char c) {
    if (*p != c) return false;
    ++p;
    return true;
}

}  // namespace

namespace zor::res {
// Turns the text of an "hour" resource into a date whose unset fields are
// -9999. Forms: "#yyyymmddhhmm" (any leading part), "mmddhh", "ddhh",
// "dhh", "DdH:M", ":M", "-:M" and "H:M" (a leading "-0" negates the minute).
Date decode_hour(const char* text) {
    Date d{FLAG_UNSET, FLAG_UNSET, FLAG_UNSET, FLAG_UNSET, FLAG_UNSET,
           FLAG_UNSET, FLAG_UNSET, FLAG_UNSET};
    if (text == nullptr || text[0] == '\0') return d;
    const std::string_view s(text);
    const bool colon = s.find(':') != std::string_view::npos;
    const char* p = text;
    if (s[0] == '#') {
        int* fields[] = {&d.year, &d.month, &d.day, &d.hour, &d.min};
        const int widths[] = {4, 2, 2, 2, 2};
        std::size_t at = 1;
        for (int i = 0; i < 5; ++i) {
            if (at > s.size() || !scan_fixed(text + at, widths[i], *fields[i])) break;
            at += widths[i];
        }
    } else if (s.size() == 6 && !colon) {
        scan_int(p, 2, d.month) && scan_int(p, 2, d.day) && scan_int(p, 2, d.hour);
    } else if (s.size() == 4 && is_digit(s[0]) && !colon) {
        scan_int(p, 2, d.day) && scan_int(p, 2, d.hour);
    } else if (s.size() == 3 && is_digit(s[0]) && !colon) {
        scan_int(p, 1, d.day) && scan_int(p, 2, d.hour);
    } else if (s.find('d') != std::string_view::npos) {
        scan_int(p, 0, d.day) && scan_char(p, 'd') && scan_int(p, 0, d.hour) &&
            scan_char(p, ':') && scan_int(p, 0, d.min);
    } else if (s[0] == ':') {
        ++p;
        scan_int(p, 0, d.min);
    } else if (s.size() >= 2 && s[0] == '-' && s[1] == ':') {
        p += 2;
        if (scan_int(p, 0, d.min)) d.min = negate(d.min);
    } else {
        scan_int(p, 0, d.hour) && scan_char(p, ':') && scan_int(p, 0, d.min);
        if (s[0] == '-' && d.hour == 0) {
            d.hour = FLAG_UNSET;
            if (d.min != FLAG_UNSET) d.min = negate(d.min);
        }
    }
    return d;
}

void reset_flags() {
    FLAG_resetl(FLAG_UNSET);
    FLAG_resetplot(1);
}

}  // namespace zor::res

namespace {

struct Keyword {
    const char* word;
    int code;
};

constexpr Keyword kPlotTypes[] = {
    {"raw", 0},    {"none", 99},   {"value", 17}, {"gvalue", 17}, {"cf", 15},
    {"lcf", 16},   {"ln", 12},     {"dln", 13},   {"ndln", 14},   {"vect", 21},
    {"barb", 22},  {"strm", 23},   {"stream", 23}, {"an", 54},    {"number", 54},
    {"pm", 55},    {"skewt", 62},  {"ema", 63},   {"teph", 64},   {"rteph", 65},
    {"stuve", 61}, {"hodo", 69},
};

constexpr Keyword kFileParams[] = {
    {"use", 3}, {"reuse", 3}, {"over", 1}, {"calc", 1}, {"recalc", 1}, {"app", 2},
};

constexpr Keyword kPlotElements[] = {
    {"text", 0},    {"text_ul", 1}, {"text_uc", 2}, {"text_ur", 3}, {"text_ll", 4},
    {"text_lc", 5}, {"text_lr", 6}, {"data", 7},    {"map", 8},     {"grid", 9},
    {"sum", 10},    {"bord", 11},   {"all", 12},
};

template <std::size_t N>
const Keyword* find_keyword(const Keyword (&table)[N], std::string_view word) {
    for (const auto& k : table)
        if (iequal(word, k.word)) return &k;
    return nullptr;
}

void convert_draw(const char* text) {
    Parsed items(text, ',');
    for (int i = 0; i < items.count; ++i) {
        const char* item = items.items[i];
        int value = 1;
        if (*item == '+') {
            ++item;
        } else if (*item == '-') {
            value = 0;
            ++item;
        } else if (i == 0) {
            FLAG_resetplot(0);
        }
        const std::string_view word(item);
        if (iequal(word, "none")) {
            FLAG_setplot(kPlotAll, 0);
        } else if (iequal(word, "all")) {
            FLAG_setplot(kPlotAll, 1);
        } else if (iequal(word, "text")) {
            FLAG_setplot(kPlotText, value);
            FLAG_setplot(kPlotBorder, value);
        } else if (const Keyword* k = find_keyword(kPlotElements, word)) {
            FLAG_setplot(k->code, value);
        }
    }
}

// "%d"-like decimal read into a long, saturating; false when no digit.
bool read_long(const char* text, long& out) {
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text) return false;
    out = v;  // strtol saturates at LONG_MIN/LONG_MAX on overflow
    return true;
}

void convert_int(const char* text, int* out) {
    const char c = text[0];
    if (!(is_digit(c) || c == '-' || c == '+')) return;
    if (text[1] == 'x' || text[1] == 'X') {
        // Read as "%x" does: an optional sign, an optional 0x, hex digits.
        char* end = nullptr;
        errno = 0;
        unsigned long long v = std::strtoull(text, &end, 16);
        if (end == text) return;
        if (errno == ERANGE || v > UINT_MAX) v = UINT_MAX;
        *out = static_cast<int>(static_cast<unsigned int>(v));
        return;
    }
    long v = 0;
    if (!read_long(text, v)) return;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    *out = static_cast<int>(v);
}

char g_empty_text[1] = "";

}  // namespace

extern "C" {

int FLAG_get(int flag) { return valid_flag(flag) ? static_cast<int>(state().flags[flag]) : 0; }

long FLAG_getl(int flag) { return valid_flag(flag) ? static_cast<long>(state().flags[flag]) : 0; }

int FLAG_set(int flag, int value) {
    if (!valid_flag(flag)) return -1;
    state().flags[flag] = value;
    return 0;
}

int FLAG_setl(int flag, long value) {
    if (!valid_flag(flag)) return -1;
    state().flags[flag] = value;
    return 0;
}

int FLAG_reset(int value) { return FLAG_resetl(value); }

int FLAG_resetl(long value) {
    for (auto& f : state().flags) f = value;
    return 0;
}

int FLAG_batch(void) { return state().flags[FLAG_BATCH] > 0 ? 1 : 0; }

int FLAG_set_batch(int value) {
    state().flags[FLAG_BATCH] = value;
    return 0;
}

int FLAG_help(void) { return state().flags[FLAG_HELP] > 0 ? 1 : 0; }

int FLAG_setplot(int type, int value) {
    if (type < 0 || type >= PLOT_NUM) return -1;
    int* p = state().plot_it;
    p[type] = value;
    if (type == kPlotAll)
        for (int i = 0; i < kPlotAll; ++i) p[i] = value;
    if (type == kPlotText)
        for (int i = 0; i <= 6; ++i) p[i] = value;
    p[kPlotText] = 0;
    for (int i = 1; i <= 6; ++i) p[kPlotText] += p[i];
    p[kPlotAll] = 0;
    for (int i = 0; i < kPlotAll; ++i) p[kPlotAll] += p[i];
    return 0;
}

int FLAG_getplot(int type) {
    if (type < 0 || type >= PLOT_NUM) return 0;
    return state().plot_it[type];
}

int FLAG_resetplot(int value) {
    for (auto& p : state().plot_it) p = value;
    return 0;
}

int RES_set_device(const char* str) {
    if (str == nullptr) return 1;
    switch (str[0]) {
        case 'P': case 'p': return 4;
        case 'H': case 'h': case 'Q': case 'q': return 5;
        case 'M': case 'm': return 3;
        case 'W': case 'w': return 6;
        default: return 1;
    }
}

int RES_conv_data(const char* data, void* out, DEF_convert cvt) {
    auto& st = state();
    if (cvt == CV_batch) {
        st.flags[FLAG_BATCH] = 1;
        if (MESS_check_set() == 0) MESS_set(0, 255);
        return 1;
    }
    if (cvt == CV_help) {
        st.flags[FLAG_HELP] = 1;
        return 1;
    }
    if (cvt == CV_bool && out != nullptr) {
        int* b = static_cast<int*>(out);
        // Only a missing text means "on"; an empty one is a text like any
        // other that names no keyword.
        const std::string_view s = zor::detail::view(data);
        if (data == nullptr || iequal(s, "true") || iequal(s, "on") || iequal(s, "yes"))
            *b = 1;
        else if (iequal(s, "false") || iequal(s, "off") || iequal(s, "no"))
            *b = 0;
        return 1;
    }
    if (data == nullptr) return 0;
    switch (cvt) {
        case CV_mess:
            MESS_set_str(data);
            return 1;
        case CV_hour: {
            const Date d = zor::res::decode_hour(data);
            FILE_set_time(&d);
            return 1;
        }
        case CV_file_param:
            if (const Keyword* k = find_keyword(kFileParams, data)) st.flags[FLAG_FILE_PARAM] = k->code;
            return 1;
        case CV_plot_type:
            if (const Keyword* k = find_keyword(kPlotTypes, data)) st.flags[FLAG_PLOT_TYPE] = k->code;
            return 1;
        case CV_draw:
            convert_draw(data);
            return 1;
        default:
            break;
    }
    if (out == nullptr) return 0;
    switch (cvt) {
        case CV_int:
            convert_int(data, static_cast<int*>(out));
            break;
        case CV_short: {
            long v = 0;
            if (is_digit(data[0]) && read_long(data, v))
                *static_cast<short*>(out) = static_cast<short>(v > SHRT_MAX ? SHRT_MAX : v);
            break;
        }
        case CV_long: {
            long v = 0;
            if (is_digit(data[0]) && read_long(data, v)) *static_cast<long*>(out) = v;
            break;
        }
        case CV_float: {
            // Beyond the float range the value becomes an infinity rather
            // than an undefined conversion.
            const double v = std::strtod(data, nullptr);
            float f;
            if (std::isnan(v) || (v >= -FLT_MAX && v <= FLT_MAX))
                f = static_cast<float>(v);
            else
                f = v < 0 ? -HUGE_VALF : HUGE_VALF;
            *static_cast<float*>(out) = f;
            break;
        }
        case CV_color: {
            long v = 0;
            read_long(data, v);
            *static_cast<long*>(out) = v;
            break;
        }
        case CV_string:
            *static_cast<char**>(out) = const_cast<char*>(data);
            break;
        case CV_strcpy:
            zor::detail::copy_bounded(static_cast<char*>(out), RES_STRCPY_LEN, data);
            break;
        case CV_path: {
            if (iequal(data, "none")) {
                *static_cast<char**>(out) = g_empty_text;
                break;
            }
            const std::size_t n = std::strlen(data);
            char* path = static_cast<char*>(std::malloc(n + 2));
            if (path == nullptr) return 0;
            std::memcpy(path, data, n + 1);
            FILE_add_path_delim(path);
            *static_cast<char**>(out) = path;
            break;
        }
        case CV_region:
        case CV_domain:
            DOM_decode(data, static_cast<Domain*>(out));
            break;
        case CV_device: {
            // Like every conversion that names a destination, the device
            // is taken only when the caller gives a place for the rest.
            Parsed items(data, ',');
            st.flags[FLAG_DEVICE] = items.count > 0 ? RES_set_device(items.items[0]) : 1;
            if (items.count > 1) {
                const char* comma = std::strchr(data, ',');
                if (comma != nullptr) *static_cast<char**>(out) = const_cast<char*>(comma + 1);
            }
            break;
        }
        default:
            // CV_none, CV_current, CV_name, CV_ingestor and CV_strings: the
            // last is split by the decoder; the others act elsewhere.
            break;
    }
    return 1;
}

}  // extern "C"
