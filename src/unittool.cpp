// Unit conversion through the units table and unit-label editing. The factors
// found for the last pair of unit texts are kept, and reused only for that same
// pair, so repeated conversions of one field read the table once.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "unittool_priv.h"
#include "zor.h"
#include "zor_internal.h"
#include "zorresrc.h"
#include "entry_priv.h"


namespace {

constexpr float kMissing = -9999.0f;
using zor::kind::kLookupTrace;
constexpr std::size_t kUnitLen = UNIT_TEXT_LEN;
constexpr std::size_t kLabelName = 49;     // name part kept by UNIT_change
constexpr std::size_t kScaleOut = UNIT_SCALE_LEN;  // room UNIT_scale writes into
constexpr std::size_t kLabelOut = UNIT_LABEL_LEN;  // room UNIT_change writes into
const char* const kTableName = "units.lup";

struct UnitState {
    bool have_pair = false;   // a pair has been converted through the table
    std::string last_in;      // the pair of unit texts (blanks for "_")
    std::string last_out;
    double in_factor = 1.0;   // factors found for that pair
    double out_factor = 1.0;
    double scale = 1.0;
    double offset = 0.0;
};

UnitState& state() {
    static UnitState s;
    return s;
}

std::string with_blanks(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c == '_') c = ' ';
    return r;
}

std::string with_underscores(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c == ' ') c = '_';
    return r;
}

// Case-insensitive equality with "_" and " " the same character.
bool same_unit(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] == ' ' ? '_' : a[i];
        char y = b[i] == ' ' ? '_' : b[i];
        if (std::tolower(static_cast<unsigned char>(x)) != std::tolower(static_cast<unsigned char>(y))) return false;
    }
    return true;
}

// The whole of text read as a number, or false.
bool whole_number(const std::string& text, double& value) {
    // Only decimal numbers: "inf", "nan" or hexadecimal texts are unit names.
    std::size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
    if (i >= text.size() || !(std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) return false;
    if (text.find_first_of("xX") != std::string::npos) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && errno != ERANGE;
}

std::string_view skip_blanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

// Kinds of factor a unit text may open with.
enum class FactorKind { none, power, number, minus };

struct Factor {
    FactorKind kind = FactorKind::none;
    double base = 0.0, exponent = 0.0;
    double value = 1.0;
    std::string name;  // the rest of the text, blanks turned back into "_"
};

// Splits a unit text (blanks for "_") into its factor and unit name: a power
// "b^e", a plain number, or a lone "-" (factor -1) before the name.
Factor read_factor(std::string_view text) {
    Factor f;
    text = skip_blanks(text);
    const std::size_t blank = text.find(' ');
    const std::string word(text.substr(0, blank));
    const std::string_view rest = blank == std::string_view::npos ? std::string_view() : skip_blanks(text.substr(blank));
    const std::size_t caret = word.find('^');
    double b = 0.0, e = 0.0, n = 0.0;
    if (caret != std::string::npos && whole_number(word.substr(0, caret), b) && whole_number(word.substr(caret + 1), e)) {
        f.kind = FactorKind::power;
        f.base = b;
        f.exponent = e;
        f.value = std::pow(b, e);
        f.name = with_underscores(rest);
    } else if (whole_number(word, n)) {
        f.kind = FactorKind::number;
        f.value = n;
        f.name = with_underscores(rest);
    } else if (!text.empty() && text.front() == '-') {
        f.kind = FactorKind::minus;
        f.value = -1.0;
        f.name = with_underscores(skip_blanks(text.substr(1)));
    } else {
        f.name = with_underscores(text);
    }
    return f;
}

void trace_factor(const char* tag, const Factor& f, std::string_view text, bool output) {
    const std::string n = f.name;
    switch (f.kind) {
        case FactorKind::power:
            if (output)
                MESS_print(kLookupTrace, "%s^: %f^%f %f %s %d %d %s\n", tag, f.base, f.exponent, f.value, n.c_str(),
                           static_cast<int>(n.size()), static_cast<int>(text.size()), std::string(text).c_str());
            else
                MESS_print(kLookupTrace, "%s^: %f^%f %f %s\n", tag, f.base, f.exponent, f.value, n.c_str());
            break;
        case FactorKind::number: MESS_print(kLookupTrace, "%s: %f %s\n", tag, f.value, n.c_str()); break;
        case FactorKind::minus: MESS_print(kLookupTrace, "%s-: %f %s\n", tag, f.value, n.c_str()); break;
        case FactorKind::none: break;
    }
}

// Scale and offset of a conversion word: an optional "*" and a scale, then an
// optional "+" or "-" and an offset ("*1.8+32").
void read_conversion(const std::string& word, double& scale, double& offset) {
    scale = 1.0;
    offset = 0.0;
    const char* p = word.c_str();
    if (*p == '*' || std::isdigit(static_cast<unsigned char>(*p)) || *p == '.') {
        if (*p == '*') ++p;
        char* end = nullptr;
        const double s = std::strtod(p, &end);
        if (end != p) {
            scale = s;
            MESS_print(kLookupTrace, "SC: %f %s\n", scale, word.c_str());
            p = end;
        }
    }
    if (*p == '+' || *p == '-') {
        const bool minus = *p == '-';
        char* end = nullptr;
        const double o = std::strtod(p + 1, &end);
        if (end != p + 1) {
            offset = minus ? -o : o;
            MESS_print(kLookupTrace, minus ? "OF-: %f %s\n" : "OF: %f %s\n", o, word.c_str());
        }
    }
}

// Reads the next whitespace-separated word and the character that ended it
// (EOF at the end of the stream); false when no word is left.
bool next_word(std::FILE* fp, std::string& word, int& ended_by) {
    word.clear();
    int c;
    while ((c = std::fgetc(fp)) != EOF && std::isspace(c)) {
    }
    ended_by = c;
    if (c == EOF) return false;
    do {
        word.push_back(static_cast<char>(c));
    } while ((c = std::fgetc(fp)) != EOF && !std::isspace(c));
    ended_by = c;
    return true;
}


// Looks the pair of unit names up in the table: the first group wins; a
// pair the table does not list converts with scale 1 and offset 0.
// Returns false when the table cannot be opened.
bool look_up(const std::string& in, const std::string& out, double& scale, double& offset) {
    scale = 1.0;
    offset = 0.0;
    const std::string path = zor::detail::table_path(kTableName, false);
    zor::detail::FilePtr fp(FILE_open(path.c_str(), "r"));
    if (!fp) {
        MESS_print(zor::kind::kTrace, "Unable to open units file: %s\n", path.c_str());
        return false;
    }
    std::string a, b, c;
    int ended_by = 0;
    while (next_word(fp.get(), a, ended_by)) {
        if (a[0] == '#') {
            // A comment runs to the end of its line.
            int ch = ended_by;
            while (ch != '\n' && ch != EOF) ch = std::fgetc(fp.get());
            continue;
        }
        // Groups are words, not lines: a group may run over a line end.
        if (!next_word(fp.get(), b, ended_by) || !next_word(fp.get(), c, ended_by)) break;
        if (same_unit(a, in) && same_unit(b, out)) {
            read_conversion(c, scale, offset);
            MESS_print(kLookupTrace, "%s %s %s %f %f\n", a.c_str(), b.c_str(), c.c_str(), scale, offset);
            break;
        }
    }
    return true;
}

}  // namespace

namespace zor::detail {
void unit_reset_state() { state() = UnitState{}; }
}  // namespace zor::detail

extern "C" {

float UNIT_cvt(float value, const char* iunit, const char* ounit) {
    if (value == kMissing) return value;
    const std::string in = with_blanks(zor::detail::view(iunit));
    const std::string out = with_blanks(zor::detail::view(ounit));
    if (same_unit(in, out) || (!in.empty() && out.empty())) return value;
    if (in.size() > kUnitLen || out.size() > kUnitLen) {
        // A unit text has room for 14 characters; a longer one is no unit of
        // the table, so the pair converts as an unlisted pair does: by its
        // factors only.
        MESS_print(M_WARN, "UNIT_cvt: unit text longer than %d characters: %s %s\n", static_cast<int>(kUnitLen),
                   in.c_str(), out.c_str());
        const Factor fi = read_factor(in);
        const Factor fo = read_factor(out);
        return static_cast<float>(fi.value * value / fo.value);
    }
    UnitState& s = state();
    if (!(s.have_pair && in == s.last_in && out == s.last_out)) {
        const Factor fi = read_factor(in);
        const Factor fo = read_factor(out);
        trace_factor("ISC", fi, in, false);
        trace_factor("OSC", fo, out, true);
        if (same_unit(fi.name, fo.name)) return static_cast<float>(fi.value * value / fo.value);
        double scale = 1.0, offset = 0.0;
        if (!look_up(fi.name, fo.name, scale, offset)) return 0.0f;
        s.have_pair = true;
        s.last_in = in;
        s.last_out = out;
        s.in_factor = fi.value;
        s.out_factor = fo.value;
        s.scale = scale;
        s.offset = offset;
    }
    return static_cast<float>((s.in_factor * value * s.scale + s.offset) / s.out_factor);
}

int UNIT_scale(const char* in, float scale, const char* mstr, char* out) {
    if (out == nullptr) return 0;
    const std::string text = with_blanks(zor::detail::view(in));
    const Factor f = read_factor(text);
    const double combined = f.value * scale;
    switch (f.kind) {
        case FactorKind::power:
            MESS_print(kLookupTrace, "SC-ISC^: %e^%f %f %s\n", f.base, f.exponent, f.value, f.name.c_str());
            break;
        case FactorKind::number: MESS_print(kLookupTrace, "SC-ISC: %e %s\n", f.value, f.name.c_str()); break;
        case FactorKind::minus: MESS_print(kLookupTrace, "SC-ISC-: %e %s\n", f.value, f.name.c_str()); break;
        case FactorKind::none: break;
    }
    const std::string suffix(zor::detail::view(mstr));
    char buf[kScaleOut];
    std::snprintf(buf, sizeof buf, "%.0e %s%s", combined, f.name.c_str(), suffix.c_str());
    MESS_print(kLookupTrace, "SC: %s %e = %e = %s %s = %s\n", text.c_str(), static_cast<double>(scale), combined,
               f.name.c_str(), suffix.c_str(), buf);
    zor::detail::copy_bounded(out, kScaleOut, buf);
    return 0;
}

int UNIT_parse(const char* str, char* var, char* units) {
    const std::string_view label = zor::detail::view(str);
    const std::size_t open = label.find('(');
    std::string name(label.substr(0, open));
    std::string unit;
    if (open != std::string_view::npos) {
        const std::size_t close = label.find(')', open + 1);
        unit = std::string(label.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1));
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();
    // Both parts are pieces of the label, so buffers the label's size hold them.
    if (var) zor::detail::copy_bounded(var, label.size() + 1, name);
    if (units) zor::detail::copy_bounded(units, label.size() + 1, unit);
    MESS_print(kLookupTrace, "%s = %s %s\n", std::string(label).c_str(), name.c_str(), unit.c_str());
    return 0;
}

int UNIT_change(char* str, const char* units) {
    if (str == nullptr) return 0;
    std::string name(str);
    const std::size_t open = name.find('(');
    if (open != std::string::npos) name.erase(open);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name.size() > kLabelName) name.resize(kLabelName);
    const std::string label = name + " (" + std::string(zor::detail::view(units)) + ")";
    zor::detail::copy_bounded(str, kLabelOut, label);
    return 0;
}

}  // extern "C"
