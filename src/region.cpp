// Regions and plot domains: the domain-string grammar, the projection
// keywords, the region menu (built in, or loaded from a region file), the
// built-in regions and the interactive region prompt. A decoded domain is
// always either complete, fully missing (-9999) or marked invalid (proj -1).
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "region_priv.h"
#include "zor.h"
#include "zor_internal.h"
#include "zorcty.h"
#include "zorresrc.h"
#include "entry_priv.h"


namespace {

using zor::detail::iequal;
using zor::detail::istarts;

using zor::detail::copy_bounded;
using zor::region::kMenuSize;

using zor::kind::kError;
using zor::kind::kWarn;
constexpr M_type kDecodeTrace = zor::kind::kDebug & M_SUB_C;  // decoding traces
using zor::kind::kTrace;  // region-file traces
using zor::kind::kPrint;  // the region list itself
// Several calls write this flag: decode stores its result (-1, 1 or 2), region_field stores the
// result of its nested decode (0 when no nested decode ran), and DOM_get_def_region stores 1. The
// last write wins, so after a top-level decode the flag holds that decode's own result.
constexpr int kRegionFlag = 5;      // run-flag word holding the last decode result
// Slot 0 of the menu always stays the "back" entry, so entries loaded from a file start at slot 1.
constexpr int kFirstLoaded = 1;
// At most 19 entries are loaded (slots 1 to 19). The end mark goes into the slot after the last
// loaded entry, which can be slot 20.
constexpr int kLoadLimit = 20;      // loaded entries are numbered below this
// next_word keeps only this many characters of the abbreviation and drops the rest of a longer
// word.
constexpr int kAbbrLen = 5;         // region-file abbreviation column
constexpr int kDescLen = 20;        // region-file description column
// read_piece returns a longer line as several pieces, and each piece is then treated as a line of
// its own.
constexpr int kLineLen = 500;       // region-file lines are read in pieces of this
// Region entries may name other regions, and an entry can end up naming itself. This depth limit
// ends such chains with an invalid domain instead of recursing without end.
constexpr int kMaxNesting = 8;      // region entries naming other regions
constexpr const char* kRegFile = "zor.reg";

// DOM_get_def_region builds a polar-stereographic 25x17 grid from an entry. delta becomes both dx
// and dy, and a clat of -9999 makes it prompt for the centre.
struct BuiltIn {
    const char* name;
    const char* abbr;
    float clat, clon, delta;
};
// The default regions; "var" asks for its centre.
constexpr BuiltIn kBuiltIn[] = {
    {"Contiguous US", "us", 39, -97, 2.3f},   {"New England", "ne", 42, -76, 0.9f},
    {"Atlantic", "at", 37, -82, 0.9f},        {"Southeastern", "se", 31, -88, 1.1f},
    {"Midwestern", "mw", 43, -93, 1.1f},      {"Southern Plains", "sp", 32.5f, -100, 1.2f},
    {"Northwestern", "nw", 44, -112, 1.0f},   {"Southwestern", "sw", 37, -112, 1.0f},
    {"Variable", "var", -9999, -9999, 1.2f},
};

// One shared instance holds the menu and the priorities. The menu holds raw pointers into names
// and abbrs, so those strings must stay alive and unchanged while the menu is in use.
struct RegionState {
    MENU_item menu[kMenuSize]{};         // entry 0 back, then regions, then the end mark
    std::string names[kMenuSize];        // storage behind menu[].name
    std::string abbrs[kMenuSize];        // storage behind menu[].abbr
    int num_regs = 0;                    // entries loaded from a region file
    bool cleared = false;                // built-in entries replaced by a file's
    int priority = 3;                    // station plotting priority
    int loc_prior = 4;                   // location priority
    int prompt_region = 1;               // the region may still be asked for
    int depth = 0;                       // nesting of region-name decoding

    // Resetting in the constructor means the first call to st() already sees the built-in menu.
    RegionState() { reset(); }
    void set_entry(int i, const std::string& name, const std::string& abbr, int index,
                   int shown) {
        names[i] = name;
        abbrs[i] = abbr;
        // The pointers are taken again after each assignment, because assigning a string may move
        // its buffer.
        menu[i].name = names[i].c_str();
        menu[i].abbr = abbrs[i].c_str();
        menu[i].index = index;
        for (int& d : menu[i].disp) d = shown;
    }
    // A null name marks the end of the menu; first_menu_abbr and DOM_get_region_name depend on
    // this.
    void clear_entry(int i) {
        names[i].clear();
        abbrs[i].clear();
        menu[i].name = nullptr;
        menu[i].abbr = nullptr;
        menu[i].index = 0;
        for (int& d : menu[i].disp) d = 0;
    }
    void reset() {
        // Every slot is cleared first, so entries loaded earlier past the built-in ones do not
        // survive a reset.
        for (int i = 0; i < kMenuSize; ++i) clear_entry(i);
        set_entry(0, "Return to previous menu", "back", 0, 0);
        int i = 1;
        // Built-in entries take slots 1 to 9, with index equal to the slot and shown set to 1.
        for (const BuiltIn& b : kBuiltIn) { set_entry(i, b.name, b.abbr, i, 1); ++i; }
        num_regs = 0;
        cleared = false;
        priority = 3;
        loc_prior = 4;
        prompt_region = 1;
        depth = 0;
    }
};

// A function-local static is created on first use, and every function in this module shares it.
RegionState& st() {
    static RegionState s;
    return s;
}

// Splits on one delimiter keeping empty fields; trailing delimiters are
// dropped first, so "a,,b," gives "a", "", "b" and "" gives one empty field.
std::vector<std::string> split(std::string_view text, char delim) {
    while (!text.empty() && text.back() == delim) text.remove_suffix(1);
    // Trace for "a,,b": the first find gives "a", the next find is at the start position and gives
    // "", and the last field "b" is taken when no delimiter is left.
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t pos = text.find(delim, start);
        if (pos == std::string_view::npos) {
            out.emplace_back(text.substr(start));
            return out;
        }
        out.emplace_back(text.substr(start, pos - start));
        start = pos + 1;
    }
}

// A real number as "%f" reads it (leading blanks, then the longest number);
// infinities and NaN are refused.
bool read_real(const std::string& field, float& out) {
    const char* s = field.c_str();
    char* end = nullptr;
    errno = 0;
    // strtod takes the longest numeric prefix, so "12abc" reads as 12 and the trailing text is
    // ignored.
    const double v = std::strtod(s, &end);
    // end == s means that no number was found at all.
    if (end == s || !std::isfinite(v)) return false;
    // Values beyond float range are refused, so the cast below cannot overflow.
    if (std::fabs(v) > 3.0e38) return false;
    out = static_cast<float>(v);
    return true;
}

// An integer as "%d" reads it; values beyond an int are refused.
bool read_int(const std::string& field, int& out) {
    const char* s = field.c_str();
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(s, &end, 10);
    // The value must also fit the bounds checked here before it is narrowed to int.
    if (end == s || errno == ERANGE || v > 2147483647L || v < -2147483647L) return false;
    out = static_cast<int>(v);
    return true;
}


zor::detail::FilePtr open_region_file(const char* file) {
    // The name is resolved through table_path before opening. A failed open is only traced, and
    // the null handle tells callers that there is no file.
    const std::string name = zor::detail::table_path(file ? file : kRegFile, true);
    zor::detail::FilePtr fp(FILE_open(name.c_str(), "r"));
    if (!fp) MESS_print(kTrace, "Unable to open region file: %s\n", name.c_str());
    return fp;
}

// Reads one line in pieces of at most kLineLen characters, as a bounded line
// reader does: a longer line comes back as several pieces. False at the end.
bool read_piece(std::FILE* fp, std::string& line) {
    line.clear();
    int c = std::fgetc(fp);
    // Only an end of file before any character ends reading. A last line without a newline is
    // still returned.
    if (c == EOF) return false;
    while (c != EOF && c != '\n') {
        line.push_back(static_cast<char>(c));
        // At exactly kLineLen characters the next character is checked. A newline there is
        // consumed, so a 500-character line does not yield an extra empty piece. Any other
        // character is pushed back to start the next piece.
        if (static_cast<int>(line.size()) == kLineLen) {
            c = std::fgetc(fp);
            if (c != '\n' && c != EOF) std::ungetc(c, fp);
            return true;
        }
        c = std::fgetc(fp);
    }
    return true;
}

// Splits on runs of white space and never yields empty words, so a blank line gives an empty
// vector.
std::vector<std::string> words(std::string_view line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        const std::size_t b = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i > b) out.emplace_back(line.substr(b, i - b));
    }
    return out;
}

// Reads the next white-space separated word of a stream, keeping at most
// `keep` characters of it (the rest of a long word is skipped).
bool next_word(std::FILE* fp, std::string& w, std::size_t keep) {
    w.clear();
    int c;
    do { c = std::fgetc(fp); } while (c != EOF && std::isspace(c));
    if (c == EOF) return false;
    while (c != EOF && !std::isspace(c)) {
        if (w.size() < keep) w.push_back(static_cast<char>(c));
        c = std::fgetc(fp);
    }
    return true;
}

// Marks every field missing (-9999) and clears ellipse.
void fill_missing(Domain* d) { DOM_init(d); }

// Codes 1 to 9 are the map projections in DOM_proj_str's table; only these get the latitude range
// check in match.
bool is_map_code(int proj) { return proj >= 1 && proj <= 9; }

int decode(const char* text, Domain* dom);

// Decodes a domain string found for a region name; -1 when nested too deep.
int decode_nested(const std::string& text, Domain* dom) {
    RegionState& s = st();
    if (s.depth >= kMaxNesting) {
        fill_missing(dom);
        dom->proj = -1;
        return -1;
    }
    ++s.depth;
    const int r = decode(text.c_str(), dom);
    --s.depth;
    return r;
}

// The region-name field (template code R). Returns false when the field is
// no region; otherwise the domain holds the region (proj -1 when unknown).
bool region_field(const std::string& field, Domain* dom) {
    // Location fields are left to template I. Returning false here makes match reject template R.
    if (istarts(field, "id:")) return false;
    char found[DOM_STR_LEN];
    int nested = 0;
    bool known = false;
    if (field.compare(0, 3, "fi:") == 0) {
        const std::string file = field.substr(3);
        if (DOM_search_file(file.c_str(), nullptr, found)) {
            nested = decode_nested(found, dom);
            known = nested != -1;
        }
    } else if (const std::size_t colon = field.find(':'); colon != std::string::npos) {
        const std::string file = field.substr(0, colon);
        const std::string abbr = field.substr(colon + 1);
        if (abbr.empty()) {
            DOM_read_menu(file.c_str());
            known = true;
        } else if (DOM_search_file(file.c_str(), abbr.c_str(), found)) {
            nested = decode_nested(found, dom);
            known = nested != -1;
        }
    } else if (DOM_search_file(kRegFile, field.c_str(), found) && !iequal(found, field)) {
        // An entry naming itself ("var var") stands for the built-in region.
        nested = decode_nested(found, dom);
        known = nested != -1;
    } else if (DOM_get_def_region(field.c_str(), dom)) {
        known = true;
    }
    if (!known) {
        fill_missing(dom);
        dom->proj = -1;
    }
    // nested stays 0 when the region came from a built-in or a menu load, because no nested decode
    // ran.
    FLAG_set(kRegionFlag, nested);
    return true;
}

// The projection field: keyword, then colon-separated parameters.
bool projection_field(const std::string& field, Domain* dom) {
    const std::vector<std::string> parts = split(field, ':');
    const int code = DOM_proj_str(parts[0].c_str());
    // An unknown keyword makes the field fail, so match rejects the template. proj is set to 1
    // here anyway.
    if (code == -1) {
        dom->proj = 1;
        return false;
    }
    dom->proj = code;
    // The two-part form "KEY:VALUE" sets only the pole longitude, for example "ps:-105" gives plon
    // -105.
    if (parts.size() == 2) return read_real(parts[1], dom->plon);
    std::size_t k = 1;
    if (k < parts.size() && parts[k] == "e") { dom->ellipse = 1; ++k; }
    float* slots[] = {&dom->plat, &dom->plon, &dom->param[0], &dom->param[1], &dom->param[2],
                      &dom->param[3]};
    for (float* slot : slots) {
        if (k >= parts.size()) break;
        if (!parts[k].empty() && !read_real(parts[k], *slot)) return false;
        ++k;
    }
    return true;
}

// "id:STN" looks STN up in sao.cty, and "id:FILE:STN" looks it up in FILE. Only a return of 1 from
// CTY_get_loc counts as found, and only clat and clon are set.
bool location_field(const std::string& field, Domain* dom) {
    if (!istarts(field, "id:")) return false;
    const std::string rest = field.substr(3);
    std::string file = "sao.cty", id = rest;
    if (const std::size_t colon = rest.find(':'); colon != std::string::npos) {
        file = rest.substr(0, colon);
        id = rest.substr(colon + 1);
    }
    float lat = -9999.f, lon = -9999.f;
    if (CTY_get_loc(file.c_str(), id.c_str(), &lat, &lon) != 1) return false;
    dom->clat = lat;
    dom->clon = lon;
    return true;
}

// Returns 0 when the fields fit the codes and 1 otherwise; on failure dom may be partly filled. A
// 'C' whose field starts with "id:" becomes 'I' and also absorbs a following 'O'. So codes PCO fit
// "ps,id:den" as P,I, two fields. The number of codes after this step must equal the field count.
int match(const std::vector<std::string>& f, Domain* dom, std::vector<int> codes) {
    std::vector<int> used;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const std::size_t pos = used.size();
        if (codes[i] == 'C' && pos < f.size() && istarts(f[pos], "id:")) {
            used.push_back('I');
            if (i + 1 < codes.size() && codes[i + 1] == 'O') ++i;
        } else {
            used.push_back(codes[i]);
        }
    }
    if (used.size() != f.size()) return 1;
    fill_missing(dom);
    // A first field of "miss" or "none" accepts any template of the right length and leaves
    // everything missing.
    if (iequal(f[0], "miss") || iequal(f[0], "none")) return 0;
    for (std::size_t i = 0; i < used.size(); ++i) {
        const std::string& fld = f[i];
        bool ok = false;
        switch (used[i]) {
        case 'P': ok = projection_field(fld, dom); break;
        case 'L': ok = read_real(fld, dom->plon); break;
        case 'C':
            ok = read_real(fld, dom->clat);
            // A map centre lies on the earth.
            if (ok && (dom->proj == -9999 || is_map_code(dom->proj)))
                ok = std::fabs(dom->clat) <= 90.f;
            break;
        case 'O': ok = read_real(fld, dom->clon); break;
        // Grid sizes must be positive. This is what rejects "size,0,480" under template 0.
        case 'X': ok = read_int(fld, dom->nx) && dom->nx > 0; break;
        case 'Y': ok = read_int(fld, dom->ny) && dom->ny > 0; break;
        case 'H': ok = read_real(fld, dom->dx); break;
        case 'V': ok = read_real(fld, dom->dy); break;
        case 'I': ok = location_field(fld, dom); break;
        case 'R': ok = region_field(fld, dom); break;
        default: ok = false; break;
        }
        if (!ok) return 1;
    }
    return 0;
}

// Each letter of codes is one field as match reads it. trace is a format that receives the result
// number.
struct Template {
    const char* codes;
    const char* trace;
};
// Templates are tried in this order and the first one that matches wins. The order number is what
// fill_defaults switches on. The last template is the region name, whose result is 2 instead of 1.
constexpr Template kTemplates[] = {
    {"PXY", "%2d proj,nx,ny\n"},
    {"PLCOXYHV", "%2d proj,plon,clat,clon,nx,ny,dx,dy\n"},
    {"PCOXYHV", "%2d proj,clat,clon,nx,ny,dx,dy\n"},
    {"PLCOHV", "%2d proj,plon,clat,clon,dx,dy\n"},
    {"PCOXYH", "%2d proj,clat,clon,nx,ny,dx\n"},
    {"COXYHV", "%2d clat,clon,nx,ny,dx,dy\n"},
    {"PCOHV", "%2d proj,clat,clon,dx,dy\n"},
    {"COXYH", "%2d clat,clon,nx,ny,dx\n"},
    {"PCOH", "%2d proj,clat,clon,dx\n"},
    {"COXY", "%2d clat,clon,nx,ny\n"},
    {"COH", "%2d clat,clon,dx\n"},
    {"PCO", "%2d proj,clat,clon\n"},
    {"CO", "%2d clat,clon\n"},
    {"I", "%2d id:###\n"},
    {"R", "%2d reg:REG\n"},
};

void set_grid(Domain* d, int nx, int ny) { d->nx = nx; d->ny = ny; }

// Fills what the template leaves out; `t` is the template's order number.
void fill_defaults(int t, Domain* d, const std::vector<std::string>& f) {
    // A "miss" or "none" domain stays fully missing and gets no defaults.
    if (d->proj == -9999 && (iequal(f[0], "miss") || iequal(f[0], "none"))) return;
    switch (t) {
    case 3: set_grid(d, 25, 17); break;
    case 4: d->dy = d->dx; break;
    case 5: d->proj = 1; break;
    case 6: set_grid(d, 25, 17); break;
    case 7: d->proj = 1; d->dy = d->dx; break;
    case 8: set_grid(d, 25, 17); d->dy = d->dx; break;
    case 9: d->proj = 1; d->dx = d->dy = 1.2f; break;
    case 10: d->proj = 1; set_grid(d, 25, 17); d->dy = d->dx; break;
    case 11:
        // For a size domain the two numbers are grid counts. Example: "size1,640,480" skips
        // template 0 because its first field is not exactly "size", then matches PCO. This moves
        // 640 and 480 into nx and ny, clamped to ±2e9 so the cast cannot overflow, and marks the
        // centre missing.
        if (d->proj == 51) {
            d->nx = static_cast<int>(std::fmax(std::fmin(d->clat, 2.0e9f), -2.0e9f));
            d->ny = static_cast<int>(std::fmax(std::fmin(d->clon, 2.0e9f), -2.0e9f));
            d->clat = d->clon = -9999.f;
        } else {
            // A zoom domain gets spacing 1.0; the other projections get 1.2.
            d->dx = d->dy = d->proj == 50 ? 1.0f : 1.2f;
            set_grid(d, 25, 17);
        }
        break;
    case 12:
    case 13:
        d->proj = 1; set_grid(d, 25, 17); d->dx = d->dy = 1.2f; break;
    default: break;
    }
}

int decode(const char* text, Domain* dom) {
    Domain scratch;
    // A null dom decodes into a local scratch, so callers can only check the result.
    if (!dom) dom = &scratch;
    DOM_init(dom);
    // An empty or "miss" string returns -9999 with dom all missing, before the flag, the key or
    // the priority is touched.
    if (!text || !*text || iequal(text, "miss")) return -9999;
    std::vector<std::string> f = split(text, ',');
    MESS_print(kDecodeTrace, "******** PARSING DOMAIN: %d %s\n", static_cast<int>(f.size()), text);
    int result = -1;
    const int n = static_cast<int>(sizeof kTemplates / sizeof kTemplates[0]);
    // More fields than the longest template can never match.
    if (f.size() <= 8) {
        for (int t = 0; t < n; ++t) {
            // Template 0 (PXY) is tried only when the first field is exactly "size".
            if (t == 0 && !iequal(f[0], "size")) continue;
            std::vector<int> codes(kTemplates[t].codes,
                                   kTemplates[t].codes + std::strlen(kTemplates[t].codes));
            // A failed attempt can leave fields behind in dom. The next match that passes the
            // count check clears them, and the -1 path below initialises dom again.
            if (match(f, dom, codes) != 0) continue;
            if (t == n - 1) {
                // A region name gives 2, unless region_field marked it unknown with proj -1.
                result = dom->proj == -1 ? -1 : 2;
                MESS_print(kDecodeTrace, kTemplates[t].trace, result);
            } else {
                fill_defaults(t, dom, f);
                result = 1;
                MESS_print(kDecodeTrace, kTemplates[t].trace, 0);
                // A grid needs at least one point each way ("size,0,480").
                if ((dom->nx != -9999 && dom->nx < 1) || (dom->ny != -9999 && dom->ny < 1))
                    result = -1;
            }
            break;
        }
    }
    // Any failure leaves dom fully missing except proj -1, which keeps the rule that a decoded
    // domain is complete, missing or marked invalid.
    if (result == -1) {
        MESS_print(kWarn, "DOM_decode: Invalid plot domain\n");
        DOM_init(dom);
        dom->proj = -1;
    }
    FLAG_set(kRegionFlag, result);
    FILE_set_key('r', text);
    // The priority comes from the vertical extent (ny-1)*dy. For the built-in "us" region this is
    // 16*2.3 = 36.8, which gives priority 2.
    DOM_set_base_prior(static_cast<float>((dom->ny - 1.0) * dom->dy));
    return result;
}

// Decodes a domain from the resources at the region prompt: an invalid one
// ends the program.
int decode_or_exit(const char* text, Domain* dom) {
    // An answer that decodes to -1 ends the program with code 43. The results 1, 2 and -9999 are
    // passed back.
    const int r = DOM_decode(text, dom);
    if (r == -1) {
        MESS_print(kError, "Invalid domain\n");
        ZOR_exit(43);
    }
    return r;
}

// A resource set to an empty string counts as unset.
const char* resource(const char* name) {
    const char* v = RES_get(name);
    return (v && *v) ? v : nullptr;
}

// Null when slot 1 is the end mark, for example after loading a region file whose entries are all
// hidden.
const char* first_menu_abbr() {
    const MENU_item& e = st().menu[1];
    return e.name ? e.abbr : nullptr;
}

// A missing pole coordinate counts as equal to the other domain's centre coordinate. Example: plon
// -9999 with clon -97 agrees with another domain's plon of -97.
bool agrees(float own, float own_centre, float other, float other_centre) {
    if (own == other) return true;
    if (own == -9999.f && other == own_centre) return true;
    if (other == -9999.f && own == other_centre) return true;
    return false;
}

}  // namespace

namespace zor::region {
// Restores the built-in menu, the default priorities and the prompt switch.
void reset_for_tests() { st().reset(); }
const MENU_item* menu() { return st().menu; }
int num_regs() { return st().num_regs; }
}  // namespace zor::region

extern "C" {

void DOM_init(Domain* dom) {
    // A null dom is ignored. -9999 is the missing mark that the rest of the module tests for.
    if (!dom) return;
    dom->proj = -9999;
    dom->plat = dom->plon = -9999.f;
    for (float& p : dom->param) p = -9999.f;
    dom->clat = dom->clon = -9999.f;
    dom->dx = dom->dy = -9999.f;
    dom->nx = dom->ny = -9999;
    dom->ellipse = 0;
}

int DOM_decode(const char* text, Domain* dom) { return decode(text, dom); }

// The codes stop at the first 0, so all-zero codes give an empty list, which never matches a
// positive field count. Null field strings become empty fields, which fail any numeric read.
int DOM_set_params(int nfld, char** fields, Domain* dom, int c1, int c2, int c3, int c4, int c5,
                   int c6, int c7, int c8) {
    if (nfld <= 0 || !fields || !dom) return 1;
    std::vector<std::string> f;
    for (int i = 0; i < nfld; ++i) f.emplace_back(fields[i] ? fields[i] : "");
    std::vector<int> codes;
    for (int c : {c1, c2, c3, c4, c5, c6, c7, c8}) {
        if (c == 0) break;
        codes.push_back(c);
    }
    return match(f, dom, codes);
}

// Matching is by case-insensitive prefix in table order, so the order decides ties. "lambert"
// gives 4 because "lamb" comes before "la", and "lat" gives 2 before "la" is reached. "xp" and
// "miss" must match exactly.
int DOM_proj_str(const char* text) {
    if (!text) return -1;
    const std::string_view t(text);
    struct Key { const char* word; int code; };
    static constexpr Key kKeys[] = {
        {"ll", 2},     {"lat", 2},    {"polar", 1},  {"ps", 1},    {"sat", 9},
        {"lamb", 4},   {"lc", 4},     {"la", 8},     {"gn", 6},    {"or", 5},
        {"mo", 7},     {"me", 3},     {"pix", 99},   {"xy", 20},   {"xlogy", 22},
        {"xlogp", 22}, {"cat", 24},   {"skewt", 40}, {"ema", 42},  {"teph", 43},
        {"rteph", 44}, {"therm", 40}, {"stuve", 41}, {"hodo", 23}, {"vert", 22},
    };
    for (const Key& k : kKeys)
        if (istarts(t, k.word)) return k.code;
    if (iequal(t, "xp")) return 25;
    if (istarts(t, "zoom")) return 50;
    if (istarts(t, "size")) return 51;
    if (iequal(t, "miss")) return -9999;
    return -1;
}

// The abbreviation is matched without regard to case. The pole longitude is set to the centre
// longitude, and a match also sets the region flag to 1.
int DOM_get_def_region(const char* abbr, Domain* dom) {
    if (!abbr || !dom) return 0;
    for (const BuiltIn& b : kBuiltIn) {
        if (!iequal(abbr, b.abbr)) continue;
        DOM_init(dom);
        float clat = b.clat, clon = b.clon;
        if (clat == -9999.f) {
            clat = ZOR_promptf("Enter the central latitude: ");
            clon = ZOR_promptf("Enter the central longitude: ");
        }
        dom->proj = 1;
        dom->clat = clat;
        dom->clon = clon;
        dom->plon = clon;
        dom->nx = 25;
        dom->ny = 17;
        dom->dx = dom->dy = b.delta;
        FLAG_set(kRegionFlag, 1);
        return 1;
    }
    return 0;
}

// Each record is four words: abbreviation, description, display flag and domain, with the domain
// thrown away. The first successful load clears slots 1 to 19. Later loads write from slot 1
// again, and the end mark after the last entry cuts off older ones. A file that cannot be opened
// leaves the menu unchanged and returns 0.
int DOM_read_menu(const char* file) {
    RegionState& s = st();
    auto fp = open_region_file(file ? file : kRegFile);
    if (!fp) return 0;
    if (!s.cleared) {
        for (int i = kFirstLoaded; i < kLoadLimit; ++i) s.clear_entry(i);
        s.cleared = true;
    }
    int entry = kFirstLoaded;
    std::string abbr, desc, flag, domain;
    while (entry < kLoadLimit) {
        // A record cut short by the end of the file ends loading.
        if (!next_word(fp.get(), abbr, kAbbrLen)) break;
        if (!next_word(fp.get(), desc, kDescLen)) break;
        if (!next_word(fp.get(), flag, 16)) break;
        next_word(fp.get(), domain, 0);
        int shown = 0;
        if (!read_int(flag, shown)) shown = 0;
        // Records whose flag is 0 or not an integer are skipped and take no slot.
        if (shown == 0) continue;
        // Underscores in the description become spaces, because the description has to be a single
        // word in the file.
        for (char& c : desc)
            if (c == '_') c = ' ';
        s.set_entry(entry, desc, abbr, entry, 1);
        ++entry;
    }
    s.num_regs = entry - kFirstLoaded;
    s.clear_entry(entry);
    return 1;
}

// Lines starting with '#' are skipped, and a blank line ends the search with 0. A null abbr takes
// the first full entry. Whatever is copied to dest is cut to fit DOM_STR_LEN.
int DOM_search_file(const char* file, const char* abbr, char* dest) {
    auto fp = open_region_file(file ? file : kRegFile);
    if (!fp) return 0;
    std::string line;
    while (read_piece(fp.get(), line)) {
        if (!line.empty() && line[0] == '#') continue;
        const std::vector<std::string> w = words(line);
        if (w.empty()) return 0;
        // Columns: abbreviation, description, display flag, domain string.
        int flag = 0;
        const bool full = w.size() >= 4 && w.size() >= 3 && read_int(w[2], flag);
        // A line that is not a full entry returns its first word at once, whatever abbr is being
        // sought.
        if (!full) {
            copy_bounded(dest, DOM_STR_LEN, w[0]);
            return 1;
        }
        if (abbr && !iequal(abbr, w[0])) continue;
        copy_bounded(dest, DOM_STR_LEN, w[3]);
        return 1;
    }
    return 0;
}

// Prints the first two words of each line that is neither a comment nor blank, so descriptions
// keep their underscores here.
void DOM_print_file(const char* file) {
    auto fp = open_region_file(file ? file : kRegFile);
    if (!fp) return;
    MESS_print(kPrint, " Abbr    Description\n");
    std::string line;
    while (read_piece(fp.get(), line)) {
        if (!line.empty() && line[0] == '#') continue;
        const std::vector<std::string> w = words(line);
        if (w.empty()) continue;
        MESS_print(kPrint, "%-8s %-50s\n", w[0].c_str(), w.size() > 1 ? w[1].c_str() : "");
    }
}

// Modes 1, 3 and 4 try "plot_domain" before "region". Only mode 4 falls back to the first menu
// entry, and it loads zor.reg first if no file entries are loaded. Returns 0 when nothing is
// found, otherwise the decode result.
int DOM_get_region(Domain* dom, int mode) {
    const char* text = nullptr;
    if (mode == 1 || mode == 3 || mode == 4) text = resource("plot_domain");
    if (!text) text = resource("region");
    if (!text) {
        if (mode != 4) return 0;
        if (st().num_regs == 0) DOM_read_menu(kRegFile);
        text = first_menu_abbr();
        if (!text) return 0;
    }
    return DOM_decode(text, dom);
}

// Uses the first of the three resources that is set.
int DOM_get_grid_domain(Domain* dom) {
    for (const char* name : {"grid_domain", "region", "plot_domain"})
        if (const char* text = resource(name)) return DOM_decode(text, dom);
    return 0;
}

// Once a resource has been used, prompt_region is 0 and every later call returns 0 at once. A
// resource that decodes to -9999 ("miss") falls through to the next source. Batch runs take the
// first menu entry without asking.
int DOM_prompt_region(Domain* dom, int mode) {
    RegionState& s = st();
    if (s.prompt_region == 0) return 0;
    if (mode == 1) {
        if (const char* text = resource("plot_domain")) {
            s.prompt_region = 0;
            const int r = decode_or_exit(text, dom);
            if (r > 0) return r;
        }
    }
    if (const char* text = resource("region")) {
        s.prompt_region = 0;
        const int r = decode_or_exit(text, dom);
        if (r > 0) return r;
    }
    if (s.num_regs == 0) DOM_read_menu(kRegFile);
    if (FLAG_batch()) {
        const char* abbr = first_menu_abbr();
        return abbr ? decode_or_exit(abbr, dom) : 0;
    }
    // The user gets at most five answers; when none of them decodes, the result is -1. An answer
    // can be an abbreviation or a full domain string, since both go through DOM_decode.
    for (int tries = 0; tries < 5; ++tries) {
        char answer[MENU_ANSWER_LEN] = "";
        const int m = MENU_process("\n        Region Menu\n", s.menu, 0, "Enter the region: ",
                                   answer, 3);
        // "list" prints the region file and does not count as a valid answer, although it uses up
        // one of the tries.
        if (m == -9999 && iequal(answer, "list")) {
            DOM_print_file(kRegFile);
            continue;
        }
        if (m == -1) ZOR_exit(0);
        if (m == 0) return 0;
        const int r = DOM_decode(answer, dom);
        if (r == -1) {
            MESS_print(kWarn, "Invalid domain\n");
            continue;
        }
        return r;
    }
    return -1;
}

void DOM_set_prompt_region(int on) { st().prompt_region = on; }

// Returns null for an index out of range and for a cleared slot.
const char* DOM_get_region_name(int entry) {
    if (entry < 0 || entry >= kMenuSize) return nullptr;
    return st().menu[entry].name;
}

// Floats are compared exactly. Only pole coordinates get the missing-equals-centre rule from
// agrees; the five params must match exactly.
int DOM_comp_proj(const Domain* a, const Domain* b) {
    if (!a || !b) return 0;
    if (a->proj != b->proj) return 0;
    if (!agrees(a->plat, a->clat, b->plat, b->clat)) return 0;
    if (!agrees(a->plon, a->clon, b->plon, b->clon)) return 0;
    for (int i = 0; i < 5; ++i)
        if (a->param[i] != b->param[i]) return 0;
    return a->ellipse == b->ellipse ? 1 : 0;
}

int DOM_comp(const Domain* a, const Domain* b) {
    if (!DOM_comp_proj(a, b)) return 0;
    return (a->clat == b->clat && a->clon == b->clon && a->dx == b->dx && a->dy == b->dy &&
            a->nx == b->nx && a->ny == b->ny) ? 1 : 0;
}

// Example: a 25x17 grid gives 24/16 = 1.5. A missing or single-point grid gives 1.
float DOM_aspect(const Domain* dom) {
    if (!dom || dom->nx <= 1 || dom->ny <= 1) return 1.0f;
    return static_cast<float>((dom->nx - 1.0) / (dom->ny - 1.0));
}

// The name is checked with MESS_check first, so the string is built only when it will be shown.
// Codes with no case here print an empty name. The built-in "us" region prints as
// "pstereo::-97.000:::,39.000,-97.000,25,17,2.3000,2.3000".
void DOM_print(M_type kind, const Domain* dom) {
    if (!dom || !MESS_check(kind)) return;
    const char* name = "";
    switch (dom->proj) {
    case 2: name = "latlon"; break;
    case 1: name = "pstereo"; break;
    case 9: name = "sat"; break;
    case 4: name = "lamb"; break;
    case 8: name = "lambaz"; break;
    case 6: name = "gnom"; break;
    case 5: name = "ortho"; break;
    case 7: name = "moll"; break;
    case 3: name = "merc"; break;
    case 99: name = "pixel"; break;
    case 20: name = "xy"; break;
    case 21: name = "xz"; break;
    case 22: name = "xlogp"; break;
    case 24: name = "cat"; break;
    case 40: name = "skewt"; break;
    case 42: name = "ema"; break;
    case 41: name = "stuve"; break;
    case 23: name = "polar"; break;
    case 50: name = "zoom"; break;
    default: break;
    }
    std::string out = name;
    if (dom->ellipse) out += ":e";
    char buf[160];
    for (float v : {dom->plat, dom->plon, dom->param[0], dom->param[1], dom->param[2]}) {
        if (v == -9999.f) {
            out += ":";
        } else {
            std::snprintf(buf, sizeof buf, ":%3.3f", v);
            out += buf;
        }
    }
    std::snprintf(buf, sizeof buf, ",%3.3f,%3.3f,%d,%d,%4.4f,%4.4f\n", dom->clat, dom->clon,
                  dom->nx, dom->ny, dom->dx, dom->dy);
    out += buf;
    MESS_print(kind, "%s", out.c_str());
}

void DOM_set_base_prior(float size) {
    int p;
    // Example: a size of 36.8 falls in the band above 25 and gives 2. A stat_prior of "+2" then
    // makes it 4, "-1" makes it 1, and "3" sets it to 3. Only the first digit is read, and the
    // result is not clamped.
    if (size > 50) p = 1;
    else if (size > 25) p = 2;
    else if (size > 12.5f) p = 3;
    else if (size > 6.25f) p = 4;
    else if (size > 3) p = 5;
    else p = 6;
    if (const char* adj = RES_get("stat_prior")) {
        const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
        if (adj[0] == '+' && digit(adj[1])) p += adj[1] - '0';
        else if (adj[0] == '-' && digit(adj[1])) p -= adj[1] - '0';
        else if (digit(adj[0])) p = adj[0] - '0';
    }
    st().priority = p;
}

// decode sets the station priority again through DOM_set_base_prior each time it gets past the
// "miss" check, so a value set here holds only until the next decode.
void DOM_set_prior(int prior) { st().priority = prior; }
int DOM_get_prior(void) { return st().priority; }
void DOM_set_loc_prior(int prior) { st().loc_prior = prior; }
int DOM_get_loc_prior(void) { return st().loc_prior; }

}  // extern "C"
