// Variable, source, model, period and level codes turned into label texts,
// and level requests decoded back into codes. The tables ("variable.lup",
// "source.lup", "mod_name.lup") live in the directory of "file_path".
#include "zor.h"
#include "zorresrc.h"
#include "zor_internal.h"
#include "var_tool_priv.h"
#include "files_priv.h"
#include "entry_priv.h"

#include <cctype>
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>


namespace {

// Turns packed variable, time, level, source and model codes into label texts, and decodes typed
// level requests back into a level type and level code. One function-local VarState is shared by
// all of these. It holds the variable table, read lazily from "variable.lup" on first lookup; the
// open model-name file with the last model name found; and the array of requested VAR_data. Full
// labels are built as level_part (time words, then level words) followed by var_text (name or
// abbreviation, then units), with label_type choosing the forms. VAR_dec_level trims its text and
// hands it to decode_level, which tries flags, keywords, letter prefixes, a lone "-", layers and
// then single values, in that order. kMiss marks a missing code or level throughout.
constexpr int kMiss = -9999;
// VAR_model cuts each line to this length before parsing it, so a name running past it is
// shortened.
constexpr std::size_t kModelLine = 80;  // characters of a "mod_name.lup" line that count

// find_row and VAR_search_var_num scan rows in file order and take the first match, so an earlier
// duplicate number or abbreviation hides a later one.
struct VarState {
    std::vector<std::unique_ptr<VAR_desc>> rows;  // the variable table, file order
    bool loaded = false;                          // rows hold the table
    zor::detail::FilePtr model_file;              // "mod_name.lup", open for the run
    bool model_known = false;                     // a model name is remembered
    int model_num = 0;                            // the model number asked for
    int model_src = -1;                           // the source asked for, -1 for "any"
    std::string model_name;
    VAR_data data[VAR_MAX_DATA]{};                // the command's requested variables
};

// Built on first use and kept for the rest of the run; zor::var_detail::reset_state returns it to
// this first state.
VarState& state() {
    static VarState s;
    return s;
}

using zor::detail::format;

// The text goes in as a "%s" argument, so a "%" inside a label or file name is printed as it is.
void say(M_type kind, const std::string& text) { MESS_print(kind, "%s", text.c_str()); }


// One whole line of any length, without its line end (a carriage return
// stays); false at end of file.
bool read_line(std::FILE* f, std::string* line) {
    return zor::files_priv::read_line(f, *line, SIZE_MAX, SIZE_MAX, false) == zor::files_priv::LineEnd::kLine;
}

void trim_right(std::string* s) {
    // Strips the carriage return that read_line leaves, as well as trailing blanks, tabs and
    // newlines.
    while (!s->empty() && (s->back() == '\r' || s->back() == '\n' || s->back() == ' ' ||
                           s->back() == '\t'))
        s->pop_back();
}

// Parses "n1,n2,... abbr long name" into a row; false when the line has fewer
// than two fields.
bool parse_var_line(const std::string& line, VAR_desc* row) {
    // Every number slot starts as kMiss, so slots the line leaves unfilled stay missing. A line
    // whose first field is not a number leaves all of them missing.
    for (int& i : row->ind) i = kMiss;
    row->name[0] = row->abbr[0] = '\0';
    std::size_t p = line.find_first_not_of(" \t");
    if (p == std::string::npos) return false;
    const std::size_t nums_end = line.find_first_of(" \t", p);
    if (nums_end == std::string::npos) return false;
    const std::size_t ab = line.find_first_not_of(" \t", nums_end);
    if (ab == std::string::npos) return false;
    const std::string nums = line.substr(p, nums_end - p);
    int k = 0;
    const char* s = nums.c_str();
    // Reads at most five comma-separated numbers and stops at the first character that is not a
    // comma. "11,12 T Temperature" gives ind 11, 12 and then kMiss, abbr "T" and name
    // "Temperature".
    while (*s && k < 5) {
        char* end = nullptr;
        const long v = std::strtol(s, &end, 10);
        if (end == s) break;
        row->ind[k++] = static_cast<int>(v);
        s = end;
        if (*s != ',') break;
        ++s;
    }
    const std::size_t ab_end = line.find_first_of(" \t", ab);
    const std::string abbr = line.substr(ab, ab_end == std::string::npos ? std::string::npos
                                                                         : ab_end - ab);
    zor::detail::copy_bounded(row->abbr, sizeof row->abbr, abbr);
    std::string name;
    // With no text after the abbreviation, the long name stays empty.
    if (ab_end != std::string::npos) {
        const std::size_t nm = line.find_first_not_of(" \t", ab_end);
        if (nm != std::string::npos) name = line.substr(nm);
    }
    trim_right(&name);
    zor::detail::copy_bounded(row->name, sizeof row->name, name);
    return true;
}

bool ensure_table() {
    // If "variable.lup" cannot be opened, loaded stays false, so each later lookup tries the file
    // again.
    if (!state().loaded) VAR_read_varfile();
    return state().loaded;
}

const VAR_desc* find_row(int variable) {
    if (!ensure_table()) return nullptr;
    for (const auto& r : state().rows)
        if (r->ind[0] != kMiss && r->ind[0] == variable) return r.get();
    return nullptr;
}

// -2 is the minimal label, -1 simple, 0 normal and 1 complete, as VAR_param_decode sets them.
int label_type() { return PLT_get_label_type(); }

const char* stat_word(int t1) {
    // Each word carries a trailing blank so that text appended after it stays separated; any other
    // code adds nothing.
    switch (t1) {
        case 2: return "rng ";
        case 3: return "avg ";
        case 4: return "acc ";
        case 5: return "dif ";
        case 6: return "max ";
        case 7: return "min ";
        case 13: return "iavg ";
        case 18: return "var ";
        case 23: return "uavg ";
        default: return "";
    }
}

struct TimeParts {
    int t1, t2, t3, period;
};

TimeParts split_time(int time) {
    // time packs t1*1000000 + t2*1000 + t3. For 3012024: t1 3, t2 12, t3 24, period |24-12| = 12.
    // When t1 is above 9, t3 alone is the period.
    TimeParts t{};
    t.t1 = time / 1000000;
    t.t2 = (time % 1000000) / 1000;
    t.t3 = time % 1000;
    t.period = t.t1 > 9 ? t.t3 : std::abs(t.t3 - t.t2);
    return t;
}

std::string short_time(int time) {
    if (time == kMiss) return "";
    const TimeParts t = split_time(time);
    // Codes with t1 below 2 are plain forecast hours ("24hr") or "init" for hour 0. Otherwise
    // 3012024 gives "24hr-12avg ".
    if (t.t1 < 2) return t.t3 != 0 ? format("%dhr", t.t3) : "init";
    return format("%dhr-%d", t.t3, t.period) + stat_word(t.t1);
}

std::string long_time(int time) {
    if (time == kMiss) return "";
    const TimeParts t = split_time(time);
    // Plain forecast times (t1 0 or 1) add nothing to a long label.
    if (t.t1 <= 1) return "";
    std::string out;
    // t3 above 899 counts the period in months and above 799 in days. 3012024 gives "12 hour avg
    // ", and its trailing blank separates it from the level text in datalevel.
    if (t.t3 > 899)
        out = format("%d month ", t.period);
    else if (t.t3 > 799)
        out = format("%d day ", t.period);
    else
        out = format("%d hour ", t.period);
    return out + stat_word(t.t1);
}

struct Special {
    int type;
    const char* short_text;
    const char* long_text;
};

// Level types with no value part. short_level and long_level fall back to this table only after
// their own switch has no case for the type.
constexpr Special kSpecial[] = {
    {200, "whole", "Whole atms"},
    {204, "top_frz", "Top frz level"},
    {206, "gscld_bot", "Grid cld bot lvl"},
    {207, "gscld_top", "Grid cld top lvl"},
    {209, "blcld_bot", "Bound lyr cld bot"},
    {210, "blcld_top", "Bound lyr cld top"},
    {211, "blcld_lyr", "Bound lyr cld lyr"},
    {212, "lcld_bot", "Low cld bot lvl"},
    {213, "lcld_top", "Low cld top lvl"},
    {214, "lcld_lyr", "Low cld lyr"},
    {215, "cld_ceil", "Cld ceiling"},
    {222, "mcld_bot", "Mid cld bot lvl"},
    {223, "mcld_top", "Mid cld top lvl"},
    {224, "mcld_lyr", "Mid cld lyr"},
    {232, "hcld_bot", "High cld bot lvl"},
    {233, "hcld_top", "High cld top lvl"},
    {234, "hcld_lyr", "High cld lyr"},
    {242, "conv_bot", "Conv cld bot lvl"},
    {243, "conv_top", "Conv cld top lvl"},
    {244, "conv_lyr", "Conv cld lyr"},
    {245, "wbzero", "Wet bulb zero lvl"},
    {246, "maxepot", "Max eq pot temp lvl"},
    {247, "equilib", "Equilibrium lvl"},
    {248, "sccld_bot", "Shal Conv cld bot lvl"},
    {249, "sccld_top", "Shal Conv cld top lvl"},
    {251, "dccld_bot", "Deep Conv cld bot lvl"},
    {252, "dccld_top", "Deep Conv cld top lvl"},
    {253, "sclw_bot", "Supercool liq wat bot"},
    {254, "sclw_top", "Supercool liq wat top"},
};

const Special* find_special(int type) {
    for (const auto& s : kSpecial)
        if (s.type == type) return &s;
    return nullptr;
}

void no_ltype(int ltype) { say(zor::kind::kWarn, format("VAR_make_datatype: no ltype: %d\n", ltype)); }

std::string short_level(int ltype, int level) {
    // Layer codes pack two values as b*1000 + a, with a the low three digits.
    const int a = level % 1000;
    const int b = level / 1000;
    switch (ltype) {
        case 0: case 9: case 10: return "";
        case 1:
            if (level <= 0) return "sfc";
            // Codes above 2000 count from the surface: 2010 gives "sfc[10]".
            return format("sfc[%d]", level > 2000 ? level - 2000 : level);
        case 2: return "cld_bot";
        case 3: return "cld_top";
        case 4: return "frz";
        case 5: return "lcl";
        case 6: return "mwnd";
        case 7: return "trop";
        case 8: return "top";
        case 100: return format("%dmb", level);
        case 101:
            if (level <= 1000) return "";
            // Isobaric layers hold tens of millibars. 50085 gives a 85 and b 50, so "500-850mb". A
            // b of 190 or 200 marks a surface-based layer.
            if (b * 10 == 1900 || b * 10 == 2000) return format("sfc-%dmb", a * 10);
            if (b < 200) return format("%d-%dmb", b * 10, a * 10);
            return format("sfc[%d]-%dmb", b * 10 - 2000, a * 10);
        case 102: return "sl";
        case 103: return format("%dm", level);
        // Height layers hold hundreds of metres: 30000 gives "0-3000m".
        case 104: return format("%d-%dm", a * 100, b * 100);
        case 105: return format("%dm_ag", level);
        case 106: return format("%d-%dm_ag", a * 100, b * 100);
        case 107: return format("%3.2fsig", level / 10000.0);
        case 108: return format("%3.2f-%3.2fsig", a / 100.0, b / 100.0);
        case 109: return format("%dlev", level);
        case 111: return format("%dcm_bg", level);
        case 112: return format("%d-%dcm_bg", a, b);
        case 113: return format("%dK", level);
        case 114: return format("%3.0f-%3.0fK", static_cast<double>(a), static_cast<double>(b));
        case 115: return format("%dmb_ag", level);
        case 116: return format("%d-%dmb_ag", a, b);
        case 117: return format("%d*10^-6Km2/kgs", level);
        case 119: return format("%3.2feta", level / 10000.0);
        case 120: return format("%3.2f-%3.2feta", a / 100.0, b / 100.0);
        default: break;
    }
    if (const Special* s = find_special(ltype)) return s->short_text;
    // An unknown positive type is warned about; zero-or-below codes such as kMiss give "" without
    // a warning.
    if (ltype > 0) no_ltype(ltype);
    return "";
}

std::string long_level(int ltype, int level) {
    const int a = level % 1000;
    const int b = level / 1000;
    switch (ltype) {
        case 0: case 9: case 10: return "";
        case 1:
            if (level < 1) return "Surface";
            return format("Surface[%d]", level > 2000 ? level - 2000 : level);
        case 2: return "Cloud base";
        case 3: return "Cloud top";
        case 4: return "Frz level";
        case 5: return "LCL";
        case 6: return "Max wind";
        case 7: return "Tropopause";
        case 8: return "Top";
        case 100: return format("%d mb", level);
        case 101:
            if (level > 1000) {
                const int first = a * 10;
                // Here the surface test reads the low digits: 50190 gives "sfc-500 mb", and 50085
                // gives "850-500 mb".
                if (first == 1900 || first == 2000) return format("sfc-%d mb", b * 10);
                if (first == 1950) return format("trop-%d mb", b * 10);
                if (a < 200) return format("%d-%d mb", a * 10, b * 10);
                return format("sfc[%d]-%d mb", a * 10 - 2000, b * 10);
            }
            // Three isobaric codes of 1000 or less have fixed texts; every other one gives "".
            if (level == 510) return "1000-500 mb";
            if (level == 508) return "850-500 mb";
            if (level == 599) return "SFC-500 mb";
            return "";
        case 102: return "Sea level";
        case 103: return format("%d m", level);
        case 104:
            // A low part of 995 is the tropopause-relative code decode_layer writes for "trop+":
            // 20995 gives "trop+2000 m".
            if (a == 995) return format("trop+%d m", b * 100);
            return format("%d-%d m", a * 100, b * 100);
        case 105: return format("%d m AG", level);
        case 106: return format("%d-%d m AG", a * 100, b * 100);
        case 107: return format("%3.2f sigma", level / 10000.0);
        case 108: return format("%3.2f-%3.2f sigma", a / 100.0, b / 100.0);
        case 109: return format("%d lev", level);
        case 111: return format("%d cm BG", level);
        case 112: return format("%d-%d cm BG", a, b);
        case 113: return format("%d K", level);
        case 114: return format("%3.0f-%3.0f K", static_cast<double>(a), static_cast<double>(b));
        case 115: return format("%d mb AG", level);
        case 116: return format("%d-%d mb AG", a, b);
        case 117: return format("%d*10^-6 Km2/kgs", level);
        case 119: return format("%3.2f Eta", level / 10000.0);
        case 120: return format("%3.2f-%3.2f Eta", a / 100.0, b / 100.0);
        default: break;
    }
    if (const Special* s = find_special(ltype)) return s->long_text;
    if (ltype > 0) no_ltype(ltype);
    return "";
}

std::string datalevel(int time, int ltype, int level) {
    return long_time(time) + long_level(ltype, level);
}

std::string var_text(int variable, const char* units) {
    // Only the last three digits select the row: variable 5011 is looked up as 11, and an unknown
    // one shows as "v11".
    const int v = variable % 1000;
    std::string out;
    if (const VAR_desc* row = find_row(v)) {
        // Simple and minimal labels (type below 0) use the abbreviation, and the others use the
        // long name.
        out = label_type() < 0 ? row->abbr : row->name;
    } else {
        out = format("v%d", v);
        say(zor::kind::kLookupTrace, format("VAR_str: no var: %d\n", v));
    }
    // Null or empty units add no parentheses.
    if (units && *units) out += format(" (%s)", units);
    return out;
}

// The level part of a full label ("" with the minimal label type).
std::string level_part(int time, int ltype, int level) {
    // The minimal label type (-2) leaves out time and level; otherwise a nonempty level gets one
    // blank before the variable text.
    if (label_type() < -1) return "";
    std::string lev = datalevel(time, ltype, level);
    if (!lev.empty()) lev += ' ';
    return lev;
}

// ------------------------------------------------------------ level requests

std::string trimmed(std::string_view v) {
    std::size_t a = 0, b = v.size();
    while (a < b && std::isspace(static_cast<unsigned char>(v[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(v[b - 1]))) --b;
    return std::string(v.substr(a, b - a));
}

// Whole-text comparison that ignores case, using POSIX strcasecmp.
bool same(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

struct Keyword {
    const char* word;
    int type;
};

// Named levels; the special levels also answer to their label texts.
constexpr Keyword kKeywords[] = {
    {"none", 0},         {"snd", 0},          {"sfc", 1},          {"sf", 1},
    {"frz", 4},          {"lcl", 5},          {"sea", 1},          {"se", 1},
    {"sl", 102},         {"mwnd", 6},         {"trop", 7},         {"whole", 200},
    {"top_frz", 204},    {"gcld_bot", 206},   {"gcld_top", 207},   {"gscld_bot", 206},
    {"gscld_top", 207},  {"blcld_bot", 209},  {"blcld_top", 210},  {"blcld_lyr", 211},
    {"lcld_bot", 212},   {"lcld_top", 213},   {"lcld_lyr", 214},   {"cld_ceil", 215},
    {"mcld_bot", 222},   {"mcld_top", 223},   {"mcld_lyr", 224},   {"hcld_bot", 232},
    {"hcld_top", 233},   {"hcld_lyr", 234},   {"conv_bot", 242},   {"conv_top", 243},
    {"conv_lyr", 244},   {"wbzero", 245},     {"maxepot", 246},    {"equilib", 247},
    {"sconv_bot", 248},  {"sconv_top", 249},  {"sccld_bot", 248},  {"sccld_top", 249},
    {"dconv_bot", 251},  {"dconv_top", 252},  {"dccld_bot", 251},  {"dccld_top", 252},
    {"sclw_bot", 253},   {"sclw_top", 254},
};

// A whole text read as a number; false when anything else is left.
bool whole_number(const std::string& s, double* v) {
    // Rejects empty text, text with anything left after the number, and NaN.
    if (s.empty()) return false;
    char* end = nullptr;
    *v = std::strtod(s.c_str(), &end);
    return end != s.c_str() && *end == '\0' && !std::isnan(*v);
}

// "x" or "x-y" after a one-letter prefix.
bool prefixed_values(const std::string& s, double* x, double* y, bool* two) {
    // The dash is searched from the second character, so "500-850" gives x 500 and y 850, and one
    // value gives two = false.
    std::size_t dash = s.find('-', 1);
    if (dash == std::string::npos) {
        *two = false;
        return whole_number(s, x);
    }
    *two = true;
    return whole_number(s.substr(0, dash), x) && whole_number(s.substr(dash + 1), y);
}

long trunc_level(double v) {
    // Clamping first keeps the double-to-long conversion defined for huge values; inside the range
    // the value is truncated toward zero.
    if (v > 2e9) return 2000000000L;
    if (v < -2e9) return -2000000000L;
    return static_cast<long>(v);
}

// One side of a layer or a single value: a number followed by a unit, or a name.
struct Side {
    // has_number is true when strtod read a leading number. unit is then the trimmed rest, and
    // word is filled only when no number was read.
    bool has_number = false;
    double value = 0;
    std::string unit;  // lower case
    std::string word;  // the whole side, lower case, when it is not a number
};

Side read_side(const std::string& s) {
    Side side;
    char* end = nullptr;
    // "3000 ft" gives 3000 and unit "ft"; "Trop" gives word "trop".
    const double v = std::strtod(s.c_str(), &end);
    std::string rest;
    if (end != s.c_str() && !std::isnan(v)) {
        side.has_number = true;
        side.value = v;
        rest = end;
    } else {
        for (char c : s) side.word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return side;
    }
    for (char c : trimmed(rest)) side.unit += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return side;
}

int layer_type_of_unit(const std::string& u) {
    // The layer type a unit implies; an empty or unknown unit gives 0. "lev" and "pv" have no
    // layer type.
    if (u == "ft" || u == "m") return 104;
    if (u == "ft_ag" || u == "m_ag") return 106;
    if (u == "mb_ag") return 116;
    if (u == "k") return 114;
    if (u == "mb") return 101;
    if (u == "sig") return 108;
    if (u == "eta") return 120;
    return 0;
}

double metres(const Side& s) {
    // Feet become metres: 1000 ft gives 304.8.
    return (s.unit == "ft" || s.unit == "ft_ag") ? s.value * 0.3048 : s.value;
}

// sfc or sfc[n] as a surface code of the isobaric layers: 1900 or 2000 + n.
bool surface_code(const std::string& word, double* code) {
    // Any word starting with "sfc" counts as a surface. "sfc[10]" gives 2010, and any form without
    // a bracketed number gives 1900.
    if (word.rfind("sfc", 0) != 0) return false;
    int n = 0;
    if (std::sscanf(word.c_str(), "sfc[%d]", &n) == 1)
        *code = 2000 + n;
    else
        *code = 1900;
    return true;
}

int decode_layer(const std::string& t, std::size_t split, int* type, long* lev) {
    // Returns 2 with type and level set, or -1 with both left as they were. The type comes from
    // the second side's unit, or else from the first side's.
    const char sep = t[split];
    Side first = read_side(trimmed(t.substr(0, split)));
    const Side second = read_side(trimmed(t.substr(split + 1)));
    if (!second.has_number) return -1;
    int lt = layer_type_of_unit(second.unit);
    if (lt == 0 && first.has_number) lt = layer_type_of_unit(first.unit);
    if (lt == 0) {
        // Two sides with no units are an isobaric layer; a nonempty unit this code does not know
        // rejects the text.
        const bool bare = second.unit.empty() && (!first.has_number || first.unit.empty());
        if (!bare) return -1;
        lt = 101;
    }
    double a = first.value;
    double b = second.value;
    switch (lt) {
        case 104:
        case 106:
            if (!first.has_number) {
                if (lt != 104 || first.word != "trop") return -1;
                // "trop+2000 m" gives a 99500 and b 2000, so level 20995. Only height layers above
                // ground level (104) accept a named first side.
                a = sep == '+' ? 99500 : 99600;
            } else {
                a = metres(first);
            }
            b = metres(second);
            *lev = (trunc_level(b) / 100) * 1000 + trunc_level(a) / 100;
            break;
        case 101:
            // A named first side keeps its code in the low digits with no swap: "sfc-500" gives
            // 1900 and 500, so 50190.
            if (!first.has_number) {
                if (first.word == "maxt")
                    a = 1910;
                else if (first.word == "trop")
                    a = 1950;
                else if (!surface_code(first.word, &a))
                    return -1;
            } else if (b > a) {
                // Numbered pressures are ordered higher first. "500-850 mb" becomes a 850 and b
                // 500, so level 50085, the same as "p500-850".
                std::swap(a, b);
            }
            *lev = (trunc_level(b) / 10) * 1000 + trunc_level(a) / 10;
            break;
        case 108:
        case 120:
            // hundredths, as the sigma and eta layer labels read them
            if (!first.has_number) return -1;
            *lev = trunc_level(100 * b) * 1000 + trunc_level(100 * a);
            break;
        default:
            if (!first.has_number) return -1;
            *lev = trunc_level(b) * 1000 + trunc_level(a);
            break;
    }
    *type = lt;
    return 2;
}

int decode_single(const std::string& t, int* type, long* lev) {
    // A name is only accepted as "sfc[n]", which gives type 1 and level n: "sfc[10]" gives level
    // 10.
    const std::string lower = read_side(t).word;
    double n = 0;
    if (!lower.empty()) {
        if (lower.rfind("sfc[", 0) == 0 && surface_code(lower, &n)) {
            *type = 1;
            *lev = static_cast<long>(n) - 2000;
            return 2;
        }
        return -1;
    }
    const Side s = read_side(t);
    const std::string& u = s.unit;
    // Only the feet branch keeps kMiss as it is; every other branch stores the value itself.
    const bool missing = s.value == kMiss;
    if (u == "ft" || u == "ft_ag") {
        *type = u == "ft" ? 103 : 105;
        *lev = missing ? kMiss : trunc_level(s.value * 0.3048);
        return 2;
    }
    if (u == "sig" || u == "eta") {
        *type = u == "sig" ? 107 : 119;
        *lev = trunc_level(10000 * s.value);
        return 2;
    }
    // A unit not in this list leaves *type as it came in, while *lev is still set.
    if (u == "m") *type = 103;
    else if (u == "m_ag") *type = 105;
    else if (u == "k") *type = 113;
    else if (u == "mb" || u.empty()) *type = 100;
    else if (u == "mb_ag") *type = 115;
    else if (u == "lev") *type = 109;
    else if (u == "pv") *type = 117;
    *lev = trunc_level(s.value);
    return 2;
}

int decode_level(const std::string& t, int* type, long* lev) {
    // Returns 1 when the level comes from flags 7 and 8, 2 when the text decoded or named no
    // level, and -1 when it could not be decoded. Empty text with flag 7 unset leaves type and
    // level as they came in.
    if (t.empty()) {
        if (FLAG_get(7) != FLAG_UNSET) {
            *type = FLAG_get(7);
            *lev = FLAG_getl(8);
            return 1;
        }
        return 2;
    }
    if (same(t, "level")) {
        *type = FLAG_get(7);
        *lev = FLAG_getl(8);
        return 1;
    }
    if (same(t, "miss")) {
        *type = kMiss;
        *lev = kMiss;
        return 2;
    }
    // The first matching keyword wins, and each keyword sets level 0.
    for (const Keyword& k : kKeywords) {
        if (same(t, k.word)) {
            *type = k.type;
            *lev = 0;
            return 2;
        }
    }
    // Letter-prefixed numbers: p500, p500-850, h0-3000, a10, k300-310, s0.995.
    const char p = static_cast<char>(std::tolower(static_cast<unsigned char>(t[0])));
    // A digit (or "." for sigma) must follow the letter, so a word such as "ht" is never read as a
    // prefix. When the values after the prefix fail to parse, the text goes on to the layer and
    // single-value checks.
    if (t.size() > 1 && (p == 'p' || p == 'h' || p == 'a' || p == 'k' || p == 's') &&
        (std::isdigit(static_cast<unsigned char>(t[1])) || (p == 's' && t[1] == '.'))) {
        double x = 0, y = 0;
        bool two = false;
        if (prefixed_values(t.substr(1), &x, &y, &two)) {
            switch (p) {
                case 'p':
                    if (!two) {
                        *type = 100;
                        *lev = trunc_level(x);
                    } else {
                        const long hi = trunc_level(std::max(x, y)), lo = trunc_level(std::min(x, y));
                        *type = 101;
                        *lev = (lo / 10) * 1000 + hi / 10;
                    }
                    return 2;
                case 'h':
                case 'a':
                    *type = two ? (p == 'h' ? 104 : 106) : (p == 'h' ? 103 : 105);
                    *lev = two ? (trunc_level(y) / 100) * 1000 + trunc_level(x) / 100 : trunc_level(x);
                    return 2;
                case 'k':
                    *type = two ? 114 : 113;
                    *lev = two ? trunc_level(y) * 1000 + trunc_level(x) : trunc_level(x);
                    return 2;
                default:  // sigma
                    *type = two ? 108 : 107;
                    *lev = two ? trunc_level(100 * y) * 1000 + trunc_level(100 * x)
                               : trunc_level(10000 * x);
                    return 2;
            }
        }
    }
    // Checked before the layer split, since a lone "-" would otherwise be decoded as a name and
    // rejected.
    if (t == "-") {
        *type = 9;
        *lev = 0;
        return 2;
    }
    // Searching from the second character stops a leading sign from counting as a layer separator.
    // A digit-led text with "e" before the sign, such as "1e-3", is read as one number.
    const std::size_t split = t.find_first_of("-+", 1);
    if (split != std::string::npos &&
        !(std::tolower(static_cast<unsigned char>(t[split - 1])) == 'e' &&
          std::isdigit(static_cast<unsigned char>(t[0]))))
        return decode_layer(t, split, type, lev);
    return decode_single(t, type, lev);
}

}  // namespace

namespace zor::var_detail {

// Releases the model file and clears every remembered lookup and all requested data.
void reset_state() {
    VarState& s = state();
    s.rows.clear();
    s.loaded = false;
    s.model_file.reset();
    s.model_known = false;
    s.model_src = -1;
    s.model_name.clear();
    for (auto& d : s.data) d = VAR_data{};
}

}  // namespace zor::var_detail

using zor::detail::copy_bounded;

extern "C" {

int VAR_read_varfile(void) {
    VarState& s = state();
    const std::string name = zor::detail::table_path("variable.lup", false);
    zor::detail::FilePtr f(std::fopen(name.c_str(), "r"));
    // An open failure returns 0 and leaves the rows and loaded flag as they were.
    if (!f) {
        say(zor::kind::kWarnSubC, format("VAR_read_varfile: Unable to open file: %s\n", name.c_str()));
        return 0;
    }
    s.rows.clear();
    s.loaded = false;
    std::string line;
    // At most VAR_MAX_ROWS rows are kept, and later lines are not read. A blank line still becomes
    // a row with every number missing, which the lookups skip.
    while (s.rows.size() < VAR_MAX_ROWS && read_line(f.get(), &line)) {
        if (!line.empty() && line[0] == '#') continue;  // comment lines
        std::unique_ptr<VAR_desc> row(new (std::nothrow) VAR_desc);
        // An allocation failure returns -1 with loaded left false, so the next lookup reads the
        // file again.
        if (!row) return -1;
        parse_var_line(line, row.get());
        s.rows.push_back(std::move(row));
    }
    s.loaded = true;
    return 1;
}

int VAR_search_var_num(const char* abbr) {
    if (abbr == nullptr || !ensure_table()) return 0;
    for (const auto& r : state().rows)
        if (r->ind[0] != kMiss && r->abbr[0] && strcasecmp(r->abbr, abbr) == 0) return r->ind[0];
    return 0;
}

char* VAR_str(char* str, int variable, const char* units) {
    if (str == nullptr) return nullptr;
    copy_bounded(str, VAR_STR_SIZE, var_text(variable, units));
    return str;
}

char* VAR_abbr(char* str, int variable) {
    if (str == nullptr) return nullptr;
    // The number is used as given, without the %1000 that var_text applies.
    if (const VAR_desc* row = find_row(variable)) {
        copy_bounded(str, VAR_ABBR_SIZE, row->abbr);
    } else {
        copy_bounded(str, VAR_ABBR_SIZE, "");
        say(zor::kind::kLookupTrace, format("VAR_abbr: no var: %d\n", variable));
    }
    return str;
}

char* VAR_source(char* str, int source) {
    // The file is opened and read again on every call. An open failure returns nullptr even when
    // str is given.
    const std::string name = zor::detail::table_path("source.lup", false);
    zor::detail::FilePtr f(std::fopen(name.c_str(), "r"));
    if (!f) {
        say(zor::kind::kWarnSubC, format("VAR_source: Unable to open file: %s\n", name.c_str()));
        return nullptr;
    }
    if (str == nullptr) return nullptr;
    std::string found;
    std::string line;
    // The first line starting with the source number wins. Its text after the number is trimmed
    // and cut to 40 characters, and no match writes "".
    while (read_line(f.get(), &line)) {
        char* end = nullptr;
        const long n = std::strtol(line.c_str(), &end, 10);
        if (end == line.c_str() || n != source) continue;
        std::string text(end);
        const std::size_t p = text.find_first_not_of(" \t");
        text = p == std::string::npos ? "" : text.substr(p);
        trim_right(&text);
        found = text.substr(0, 40);
        break;
    }
    copy_bounded(str, VAR_SOURCE_SIZE, found);
    return str;
}

char* VAR_model(char* str, int model) {
    VarState& s = state();
    int src = -1;
    // Codes above 1000 pack source*1000 + model: 7081 asks for model 81 of source 7.
    if (model > 1000) {
        src = model / 1000;
        model %= 1000;
    }
    // Only the same question is answered from memory: a name found for "any"
    // source may hide a source's own line further up the file.
    if (s.model_known && s.model_num == model && s.model_src == src) {
        if (str) copy_bounded(str, VAR_STR_SIZE, s.model_name);
        return str;
    }
    if (!s.model_file) {
        const std::string name = zor::detail::table_path("mod_name.lup", false);
        s.model_file.reset(std::fopen(name.c_str(), "r"));
        if (!s.model_file) {
            say(zor::kind::kWarnSubC, format("VAR_model: Unable to open file: %s\n", name.c_str()));
            return nullptr;
        }
    }
    std::FILE* f = s.model_file.get();
    // The file stays open between calls, so each search starts again from its top.
    std::rewind(f);
    std::string found;
    bool hit = false;
    std::string line;
    while (read_line(f, &line)) {
        if (line.size() > kModelLine) line.resize(kModelLine);
        if (!line.empty() && line[0] == '#') continue;
        trim_right(&line);
        // The first empty line ends the search, so lines after it are never read.
        if (line.empty()) break;
        int lsrc = -1, lmod = 0, used = 0;
        // "7:81 name" is tied to source 7. For "81 name" the first scan stops at the missing
        // colon, and the second branch reads it as a line for any source.
        if (std::sscanf(line.c_str(), "%d:%d %n", &lsrc, &lmod, &used) == 2 && used > 0) {
            // source:model name
        } else if (used = 0, lsrc = -1; std::sscanf(line.c_str(), "%d %n", &lmod, &used) == 1 &&
                                          used > 0) {
            // model name, any source
        } else {
            continue;
        }
        // A line tied to a source answers only for that source; a line for any source answers
        // every request.
        if (lmod != model || (lsrc != -1 && lsrc != src)) continue;
        found = line.substr(static_cast<std::size_t>(used));
        trim_right(&found);
        hit = true;
        s.model_known = true;
        s.model_num = model;
        s.model_src = src;
        s.model_name = found;
        break;
    }
    // A failed search leaves the remembered name untouched and writes "" when str is given;
    // nullptr comes back only when the file cannot be opened.
    if (!hit) found.clear();
    if (str) copy_bounded(str, VAR_STR_SIZE, found);
    return str;
}

char* VAR_time(char* str, int time) {
    if (str == nullptr) return nullptr;
    copy_bounded(str, VAR_STR_SIZE, short_time(time));
    return str;
}

char* VAR_level(char* str, int ltype, int level) {
    if (str == nullptr) return nullptr;
    copy_bounded(str, VAR_STR_SIZE, short_level(ltype, level));
    return str;
}

int VAR_make_datalevel(int time, int ltype, int level, char* str) {
    if (str == nullptr) return -1;
    // Long time and level words only, such as "12 hour avg 500 mb".
    copy_bounded(str, VAR_LABEL_SIZE, datalevel(time, ltype, level));
    return 0;
}

int VAR_make_datatype(int time, int ltype, int level, int variable, const char* units,
                      char* str) {
    if (str == nullptr) return -1;
    // For example "500 mb " followed by "Temperature (K)", with the level left out for the minimal
    // label type.
    copy_bounded(str, VAR_LABEL_SIZE, level_part(time, ltype, level) + var_text(variable, units));
    return 0;
}

int VAR_make_devtype(int time, int ltype, int level, const char* name, const char* units,
                     char* str) {
    if (str == nullptr) return -1;
    // Unlike var_text, the parentheses are written even when units are empty or null.
    copy_bounded(str, VAR_LABEL_SIZE,
                 level_part(time, ltype, level) + format("%s (%s)", name ? name : "",
                                                      units ? units : ""));
    return 0;
}

int VAR_make_vardata_form_datatype(const VAR_data* data, char* str) {
    if (str == nullptr) return -1;
    if (data == nullptr) {
        copy_bounded(str, VAR_LABEL_SIZE, "");
        return -1;
    }
    // These fields need not end in a null character, so strnlen keeps the copy inside them.
    const std::string units(data->units, strnlen(data->units, sizeof data->units));
    const std::string format(data->format, strnlen(data->format, sizeof data->format));
    std::string out = level_part(data->time, data->ltype, data->level) +
                      var_text(data->var[0], units.c_str());
    // The format is shown after " - " only with the complete label type (1).
    if (!format.empty() && label_type() == 1) out += " - " + format;
    copy_bounded(str, VAR_LABEL_SIZE, out);
    return 0;
}

int VAR_make_var_datatype(int ind, char* str) {
    if (str == nullptr) return -1;
    const VAR_data* d = VAR_get_data(ind);
    if (d == nullptr) {
        copy_bounded(str, VAR_LABEL_SIZE, "");
        return -1;
    }
    const std::string units(d->units, strnlen(d->units, sizeof d->units));
    copy_bounded(str, VAR_LABEL_SIZE,
                 level_part(d->time, d->ltype, d->level) + var_text(d->var[0], units.c_str()));
    return 0;
}

int VAR_make_var_form_datatype(int ind, char* str) {
    if (str == nullptr) return -1;
    const VAR_data* d = VAR_get_data(ind);
    if (d == nullptr) {
        copy_bounded(str, VAR_LABEL_SIZE, "");
        return -1;
    }
    return VAR_make_vardata_form_datatype(d, str);
}

// Reads the "plot_param" resource list. Items shorter than four characters after leading blanks
// are skipped.
int VAR_param_decode(void) {
    int argc = 0;
    char** argv = nullptr;
    const int n = RES_getvals("plot_param", &argc, &argv);
    int type = kMiss;
    for (int i = 0; i < n && argv != nullptr; ++i) {
        std::string item = argv[i] ? argv[i] : "";
        const std::size_t p = item.find_first_not_of(" \t");
        item = p == std::string::npos ? "" : item.substr(p);
        if (item.size() < 4) continue;
        const std::string head = item.substr(0, 4);
        // Only the first four letters are compared, ignoring case, so "labn" alone selects the
        // normal label. When several items match, the last one wins, and with none the label type
        // is left as it was.
        auto is = [&](const char* word) { return strncasecmp(head.c_str(), word, 4) == 0; };
        // the four words share "lab"; their fourth letter tells them apart
        if (is("labmin")) type = -2;
        else if (is("labsimp")) type = -1;
        else if (is("labnorm")) type = 0;
        else if (is("labcomp")) type = 1;
    }
    if (argv != nullptr) free_parsed_array(argc, argv);
    if (type != kMiss) PLT_set_label_type(type);
    return 0;
}

VAR_data* VAR_get_data(int ind) {
    // The pointer refers to the shared array, which lasts for the whole run and is cleared by
    // zor::var_detail::reset_state.
    if (ind < 0 || ind >= VAR_MAX_DATA) return nullptr;
    return &state().data[ind];
}

int VAR_dec_level(const char* text, int* ltype, long* level) {
    // The incoming values are defaults. Empty text with flag 7 unset, or a single value with an
    // unknown unit, keeps the type they give. Null pointers are allowed.
    int type = ltype ? *ltype : kMiss;
    long lev = level ? *level : kMiss;
    const std::string t = trimmed(zor::detail::view(text));
    int result = decode_level(t, &type, &lev);
    if (result <= 0) {
        // Text that names no level: a level decoded from the text, and
        // missing, so that no caller goes on with the one it had before.
        say(zor::kind::kWarnSubC, format("VAR_dec_level: Unable to decode level: %s\n", t.c_str()));
        type = kMiss;
        lev = kMiss;
        result = 2;
    }
    if (ltype) *ltype = type;
    if (level) *level = lev;
    // Traces the values as stored, or the local ones when a pointer is null.
    say(zor::kind::kLookupTrace, format("Level: %s = %d %ld\n", t.c_str(), ltype ? *ltype : type,
                         level ? *level : lev));
    return result;
}

}  // extern "C"
