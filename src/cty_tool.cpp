// Location tables: the places of the location file that fall inside a map
// domain, pass the priority limit and a selection spec, keyed by identifier,
// by WMO number and (mode 3) by position in tenths of a degree. The table owns
// its entries and their user-data buffers.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cty_priv.h"
#include "entry_priv.h"
#include "zor.h"
#include "zor_internal.h"
#include "zorcty.h"
#include "zorresrc.h"

namespace {

constexpr int kRings = 50;            // nearest-place search: rings 0..49 tenths
constexpr int kSimpleTableSize = 101; // buckets when entries come without a file

struct CtyTable {
    // Also decides how user_slot and copy_entry read an entry, so it must match the layout the
    // table was built with: stat_FULL_data in mode 1, stat_XY_data otherwise.
    int store = 0;                    // storage mode of the last CTY_store (1, 2, 3)
    int id_type = 0;                  // how located entries are keyed
    // Read only when an entry is made; changing it later leaves existing buffers at their old
    // size.
    int data_size = 0;                // bytes of each user-data buffer, 0: none
    // Called with each new buffer, after its first byte is zeroed, to fill it from the place.
    CTY_enter_fn enter_func = nullptr;
    bool created = false;             // city_tbl holds buckets
    TAB_table city_tbl{};             // the entries
};

// One table for the whole process; every function below works on it.
CtyTable& tstate() {
    static CtyTable s;
    return s;
}

// Lengths must match before characters are compared, so "CO" never equals "COL".
bool ci_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

bool ci_starts(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && ci_equal(text.substr(0, prefix.size()), prefix);
}

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string fmt_wmo(int wmo) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%05d", wmo);
    return buf;
}

bool is_buoy(const CTY_data& c) { return std::strcmp(c.region, "B_") == 0; }
// True when the id's second character is a dash; an empty id is never dashes.
bool is_dashes(const char* id) { return id[0] != '\0' && id[1] == '-'; }

// A buoy's key is prefixed so it cannot share a key with a station of the same number: WMO 41001
// in region "B_" gives "b41001".
std::string wmo_key(const CTY_data& c) { return (is_buoy(c) ? "b" : "") + fmt_wmo(c.wmo); }

// Writes v as "%<width>.0f" would (ties to even, "-0" for small negatives)
// without the cost of the formatted printer; the nearest-place search forms
// hundreds of these keys per look-up.
char* put_rounded(char* out, double v, int width) {
    // nearbyint rounds by the current mode, ties to even by default: 12.5 gives 12, and -0.3 gives
    // -0, whose sign bit makes "-0".
    const double r = std::nearbyint(v);
    // Magnitudes of 1e9 and up, and NaN, go to the formatted printer, so the conversion to long
    // below cannot overflow.
    if (!(std::fabs(r) < 1e9)) return out + std::snprintf(out, 32, "%*.0f", width, v);
    long n = static_cast<long>(r);
    char digits[24];
    int len = 0;
    const bool neg = std::signbit(r);
    unsigned long m = neg ? static_cast<unsigned long>(-n) : static_cast<unsigned long>(n);
    // Digits come out lowest first and are emitted in reverse after the blank padding; a number
    // wider than width gets no padding.
    do {
        digits[len++] = static_cast<char>('0' + m % 10);
        m /= 10;
    } while (m);
    if (neg) digits[len++] = '-';
    for (int pad = width - len; pad > 0; --pad) *out++ = ' ';
    while (len) *out++ = digits[--len];
    return out;
}

// Position key: "%5.0f%6.0f" of ten times the latitude and longitude.
struct PosKey {
    char text[72];
};

// Latitude 40.0 and longitude -105.3 give lat10 400 and lon10 about -1053, so the key is "  400
// -1053"; places that round to the same tenths share one key.
PosKey position_key(double lat10, double lon10) {
    PosKey k;
    char* p = put_rounded(k.text, lat10, 5);
    p = put_rounded(p, lon10, 6);
    *p = '\0';
    return k;
}

// The user-data buffer of a stored entry, whichever mode stored it.
char** user_slot(void* entry) {
    // A lookup that found nothing yields no slot, so TAB_search results can be passed straight in.
    if (entry == nullptr) return nullptr;
    if (tstate().store == 1) return &static_cast<stat_FULL_data*>(entry)->data;
    return &static_cast<stat_XY_data*>(entry)->data;
}

// A fresh user-data buffer handed to the entry function, or null.
char* new_user_data(CTY_data* cty) {
    CtyTable& s = tstate();
    // Zero bytes means entries carry no buffer; a failed allocation likewise leaves the entry
    // without one.
    if (s.data_size <= 0) return nullptr;
    char* buf = static_cast<char*>(std::malloc(static_cast<std::size_t>(s.data_size)));
    if (buf == nullptr) return nullptr;
    // Starts as an empty string, so the buffer is valid text even when no entry function is set.
    buf[0] = '\0';
    if (s.enter_func) s.enter_func(cty, buf);
    return buf;
}

void clear_table() {
    CtyTable& s = tstate();
    if (!s.created) return;
    TAB_first(&s.city_tbl);
    // Buffers are freed while the walk can still reach every entry; only then are the entries
    // dropped.
    while (void* e = TAB_next(&s.city_tbl)) {
        char** slot = user_slot(e);
        std::free(*slot);
        *slot = nullptr;
    }
    TAB_clear(&s.city_tbl);
    s.created = false;
}

bool create_table(int size, int mode) {
    CtyTable& s = tstate();
    clear_table();
    // Record size follows the mode; mode 3 adds a third key for the position.
    const int record = mode == 1 ? static_cast<int>(sizeof(stat_FULL_data)) : static_cast<int>(sizeof(stat_XY_data));
    const int keys = mode == 3 ? 3 : 2;
    // A zero count from an empty or unsized file still makes one bucket.
    s.created = TAB_create(&s.city_tbl, size > 0 ? size : 1, record, keys) == 0;
    return s.created;
}

// Holds one selection term against a place; terms that take their value
// from the following terms advance i past them.
bool term_holds(const std::vector<std::string>& t, std::size_t& i, const CTY_data& c) {
    const std::string& term = t[i];
    auto next = [&](std::string& v) {
        if (i + 1 >= t.size()) return false;
        v = t[++i];
        return true;
    };
    auto state_matches = [&](std::string_view v) {
        // A five-character value names state and region together: state "CO" in region "US"
        // compares as "CO_US".
        if (v.size() == 5) {
            char both[16];
            std::snprintf(both, sizeof both, "%2s_%2s", c.state, c.region);
            return ci_equal(both, v);
        }
        return ci_equal(c.state, v);
    };
    // "<" and ">" include equality, so "P<5" holds for priority 5; a value that does not convert
    // reads as 0.
    auto cmp_f = [](float field, std::string_view op_value, char op) {
        const float v = std::strtof(std::string(op_value).c_str(), nullptr);
        return op == '=' ? field == v : op == '<' ? field <= v : field >= v;
    };
    auto cmp_i = [](int field, std::string_view op_value, char op) {
        const long v = std::strtol(std::string(op_value).c_str(), nullptr, 10);
        return op == '=' ? field == v : op == '<' ? field <= v : field >= v;
    };
    const std::string_view tv(term);
    std::string v;
    // Name= matches a prefix of the name; ST=, CN= and ID= need the whole field.
    if (ci_starts(tv, "Name=")) return ci_starts(c.name, tv.substr(5));
    if (ci_starts(tv, "ST=")) return state_matches(tv.substr(3));
    if (ci_equal(tv, "ST")) return next(v) && state_matches(v);
    if (ci_starts(tv, "CN=")) return ci_equal(c.region, tv.substr(3));
    if (ci_equal(tv, "CN")) return next(v) && ci_equal(c.region, v);
    if (ci_starts(tv, "ID=")) return ci_equal(c.id, tv.substr(3));
    // "RA<lat:lon:range" consumes the next two terms and holds when calc_earth_dist from that
    // point to the place is at most range.
    if (ci_starts(tv, "RA<")) {
        std::string lon, range;
        if (!next(lon) || !next(range)) return false;
        const float lat0 = std::strtof(std::string(tv.substr(3)).c_str(), nullptr);
        const float lon0 = std::strtof(lon.c_str(), nullptr);
        return calc_earth_dist(lat0, lon0, c.lat, c.lon) <= std::strtof(range.c_str(), nullptr);
    }
    struct Num { const char* key; int which; };  // which: 0 prior, 1 lat, 2 lon, 3 elev, 4 wmo
    static const Num nums[] = {{"P", 0}, {"Lat", 1}, {"Lon", 2}, {"Elev", 3}, {"WMO", 4}};
    for (const Num& n : nums) {
        const std::size_t k = std::strlen(n.key);
        // The key must be followed by =, < or >; keys match case-insensitively, so "lat>30" works.
        if (tv.size() <= k || !ci_starts(tv, n.key)) continue;
        const char op = tv[k];
        if (op != '=' && op != '<' && op != '>') continue;
        const std::string_view val = tv.substr(k + 1);
        switch (n.which) {
            case 0: return cmp_i(c.prior, val, op);
            case 1: return cmp_f(c.lat, val, op);
            case 2: return cmp_f(c.lon, val, op);
            case 3: return cmp_f(c.el, val, op);
            default:
                // WMO= compares five-digit text, so "WMO=03772" matches station 3772 but
                // "WMO=3772" does not; < and > compare numbers.
                if (op == '=') {
                    char w[24];
                    std::snprintf(w, sizeof w, "%5.5d", c.wmo);
                    return val == w;
                }
                return cmp_i(c.wmo, val, op);
        }
    }
    // An unknown or empty term never holds, so it rejects every place.
    return false;
}

std::vector<std::string> split_terms(std::string_view spec) {
    std::vector<std::string> terms;
    std::size_t start = 0;
    while (true) {
        const std::size_t colon = spec.find(':', start);
        // Empty pieces are kept: "ST=CO::P<3" yields three terms, the middle one empty.
        terms.emplace_back(spec.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    return terms;
}

bool spec_selects(std::string_view spec, const CTY_data& c) {
    char w[24];
    std::snprintf(w, sizeof w, "%5.5d", c.wmo);
    // Shortcuts first: the spec as the five-digit WMO text, as the whole id, or, when longer than
    // four characters, as a name prefix; otherwise every colon-separated term must hold.
    if (spec.size() == 5 && spec == w) return true;
    if (ci_equal(spec, c.id)) return true;
    if (spec.size() > 4 && ci_starts(c.name, spec)) return true;
    const std::vector<std::string> terms = split_terms(spec);
    for (std::size_t i = 0; i < terms.size(); ++i)
        if (!term_holds(terms, i, c)) return false;
    return true;
}

// A spec that names attributes of a place rather than its identifier.
bool is_attribute(std::string_view spec) {
    // Only the first term decides; without a colon the whole spec is that term.
    const std::string_view first = spec.substr(0, spec.find(':'));
    static const char* const keys[] = {"Name=", "ST=", "CN=", "ID=", "RA<", "P=", "P<", "P>", "Lat=", "Lat<",
                                       "Lat>", "Lon=", "Lon<", "Lon>", "Elev=", "Elev<", "Elev>", "WMO=",
                                       "WMO<", "WMO>"};
    for (const char* k : keys)
        if (ci_starts(first, k)) return true;
    return ci_equal(first, "ST") || ci_equal(first, "CN");
}

// Key text of a located entry by id_type.
std::string located_key(const CTY_data& c, int id_type) {
    switch (id_type) {
        // Type 1 keys by WMO number unless it is 99999, then by id; type 2 keeps the id unless it
        // is dashes, then uses the buoy key or the id wmo_to_id forms; any other type keys dashes
        // by WMO number and the rest by id.
        case 1: return c.wmo == 99999 ? std::string(c.id) : wmo_key(c);
        case 2:
            if (!is_dashes(c.id)) return c.id;
            if (is_buoy(c)) return "b" + fmt_wmo(c.wmo);
            {
                char id[32] = {};
                wmo_to_id(id, c.wmo);
                id[sizeof id - 1] = '\0';
                return id;
            }
        default: return is_dashes(c.id) ? wmo_key(c) : std::string(c.id);
    }
}

void copy_entry(const void* entry, void* dest) {
    // dest must hold a CTY_data in mode 1 and a CTY_locate otherwise.
    if (tstate().store == 1)
        std::memcpy(dest, &static_cast<const stat_FULL_data*>(entry)->cty, sizeof(CTY_data));
    else
        std::memcpy(dest, &static_cast<const stat_XY_data*>(entry)->loc, sizeof(CTY_locate));
}

}  // namespace

namespace zor::detail {
void cty_reset_table() {
    // Unlike CTY_clear, this also returns the mode, id type, buffer size and entry function to
    // their defaults.
    clear_table();
    tstate() = CtyTable{};
}
}  // namespace zor::detail

extern "C" {

int CTY_data_cmp(int nspec, const char* const* specs, const CTY_data* cty) {
    // No specs selects everything and returns 1; otherwise the index of the first spec that
    // selects the place, or -1.
    if (nspec <= 0 || specs == nullptr) return 1;
    if (cty == nullptr) return -1;
    for (int i = 0; i < nspec; ++i)
        if (specs[i] && spec_selects(specs[i], *cty)) return i;
    return -1;
}

int CTY_id_cmp(const char* spec, const char* id) {
    if (spec == nullptr) return 0;
    // An attribute spec cannot be judged by an id alone, so it passes here; CTY_data_cmp judges it
    // against the whole place.
    if (is_attribute(spec)) return 1;
    return id != nullptr && ci_equal(spec, id);
}

int CTY_ids_cmp(int nspec, const char* const* specs, const char* id) {
    // Returns 1 when any spec matches, and also when there are none.
    if (nspec <= 0 || specs == nullptr) return 1;
    for (int i = 0; i < nspec; ++i)
        if (specs[i] && CTY_id_cmp(specs[i], id)) return 1;
    return 0;
}

int CTY_store(const char* filename, int mode, const Domain* dom, int prior) {
    CtyTable& s = tstate();
    if (mode < 1 || mode > 3) {
        MESS_print(zor::kind::kError, "CTY_store: Unknown storage mode %d\n", mode);
        return 0;
    }
    // The old table goes before the mode changes, because clear_table reads its entries through
    // user_slot by the current mode.
    clear_table();
    s.store = mode;
    int count = 0;
    // count estimates the places from the file's size and sizes the table.
    const int fd = CTY_open_file(filename, &count);
    if (fd < 0) return 0;
    // Sets the domain that MAP_tran and MAP_in_grid_domain test against below.
    MAP_domain(dom);
    MESS_print(zor::kind::kMess, "Reading the city database file...\n");

    int nspec = 0;
    char** specv = nullptr;
    RES_getvals("identifier", &nspec, &specv);
    if (nspec < 0 || specv == nullptr) nspec = 0;
    // nspec is zeroed for "all" below, yet the list must still be released at its parsed length.
    const int nparsed = nspec;  // what the parsed list holds, for its release
    if (nspec == 1 && specv[0] && ci_equal(specv[0], "all")) nspec = 0;
    // -9999 asks for the stat_prior resource, or 10 when it is unset.
    if (prior == -9999) prior = CTY_get_prior();

    if (!create_table(count, mode)) {
        MESS_print(zor::kind::kError, "CTY_store: No memory for the city table\n");
        if (specv) free_parsed_array(nparsed, specv);
        return 0;
    }
    CTY_data c;
    int n;
    while ((n = CTY_read(fd, &c)) > 0) {
        // Fewer than nine columns means the WMO number never converted.
        if (n < 9 || c.prior > prior) continue;
        const std::string wkey = wmo_key(c);
        if (nspec > 0 && CTY_data_cmp(nspec, specv, &c) < 0) continue;
        float x = -9999.0f, y = -9999.0f;
        // Places that do not project, or fall outside the domain, are left out.
        if (!MAP_tran(&x, &y, c.lat, c.lon) || !MAP_in_grid_domain(x, y)) continue;
        int rc;
        if (mode == 1) {
            stat_FULL_data e{};
            e.cty = c;
            e.data = new_user_data(&c);
            // Mode 1 keeps the whole place, keyed by id and WMO key; the buffer is freed when the
            // enter fails.
            rc = TAB_enter(&s.city_tbl, &e, c.id, wkey.c_str());
            if (rc != 0) std::free(e.data);
        } else {
            stat_XY_data e{};
            zor::detail::copy_bounded(e.loc.id, sizeof e.loc.id, located_key(c, s.id_type));
            e.loc.wmo = c.wmo;
            e.loc.x = x;
            e.loc.y = y;
            e.loc.el = c.el;
            e.loc.pr = c.prior;
            e.data = new_user_data(&c);
            if (mode == 3) {
                // Mode 3 also keys by position in tenths, which CTY_search_loc walks.
                const PosKey pkey = position_key(c.lat * 10.0, c.lon * 10.0);
                rc = TAB_enter(&s.city_tbl, &e, e.loc.id, wkey.c_str(), pkey.text);
            } else {
                rc = TAB_enter(&s.city_tbl, &e, e.loc.id, wkey.c_str());
            }
            if (rc != 0) std::free(e.data);
        }
        if (rc != 0) {
            MESS_print(zor::kind::kError, "CTY_store: No memory for the city table\n");
            break;
        }
    }
    if (specv) free_parsed_array(nparsed, specv);
    // The location file is left open and its descriptor returned.
    return fd;
}

int CTY_search(const char* id, void* dest) {
    CtyTable& s = tstate();
    if (id == nullptr || dest == nullptr || !s.created) return 0;
    const std::string_view t(id);
    void* e = nullptr;
    // Five digits, or six characters starting with "b", are WMO keys: "72469" or "b41001".
    if ((t.size() == 5 && all_digits(t)) || (t.size() == 6 && t[0] == 'b')) {
        e = TAB_search(&s.city_tbl, 2, id);
    } else if (t.size() == 5 && std::isupper(static_cast<unsigned char>(t[0])) && all_digits(t.substr(2))) {
        int wmo = 99999;
        id_to_wmo(id, &wmo);
        char key[24];
        std::snprintf(key, sizeof key, "%5.5d", wmo);
        e = TAB_search(&s.city_tbl, 2, key);
    } else {
        // Anything else goes to the first key, which in modes 2 and 3 is the located key.
        e = TAB_search(&s.city_tbl, 1, id);
    }
    if (e == nullptr) return 0;
    copy_entry(e, dest);
    return 1;
}

int CTY_search_loc(CTY_locate* loc, float lat, float lon) {
    CtyTable& s = tstate();
    // Only mode 3 tables carry position keys.
    if (loc == nullptr || s.store != 3 || !s.created) return 0;
    // 40.04 and -105.27 become 400.4 and -1052.7; each try rounds its own offsets, so ring 0 looks
    // up "  400 -1053".
    const double a = lat * 10.0, b = lon * 10.0;
    auto try_key = [&](double la, double lo) {
        const PosKey key = position_key(la, lo);
        if (void* e = TAB_search(&s.city_tbl, 3, key.text)) {
            copy_entry(e, loc);
            return true;
        }
        return false;
    };
    // Ring i tries each cell whose larger offset is exactly i tenths, so a place is taken from the
    // nearest ring holding one, not by true distance; ring 0 tries the same key four times.
    for (int i = 0; i < kRings; ++i) {
        for (int j = i == 0 ? 0 : 1 - i; j <= i; ++j) {
            if (try_key(a + i, b + j) || try_key(a + j, b + i) || try_key(a - i, b + j) || try_key(a + j, b - i))
                return 1;
        }
        // The four walks above leave out the ring's lower-left corner.
        if (i > 0 && try_key(a - i, b - i)) return 1;
    }
    return 0;
}

char* CTY_get_data(const char* key) {
    CtyTable& s = tstate();
    if (key == nullptr || !s.created) return nullptr;
    const std::string_view k(key);
    void* e = nullptr;
    if (k.size() == 5 && std::isdigit(static_cast<unsigned char>(k[0]))) {
        e = TAB_search(&s.city_tbl, 2, key);
    } else if (k.size() == 4 && std::islower(static_cast<unsigned char>(k[0]))) {
        // A short lower-case key is looked up by the WMO number it converts
        // to; a key that does not convert is an identifier after all.
        int wmo = 99999;
        // A zero return means the key converted to a WMO number.
        if (id_to_wmo(key, &wmo) == 0)
            e = TAB_search(&s.city_tbl, 2, fmt_wmo(wmo).c_str());
        else
            e = TAB_search(&s.city_tbl, 1, key);
    } else {
        e = TAB_search(&s.city_tbl, 1, key);
    }
    char** slot = user_slot(e);
    // The buffer stays owned by the table; null when no entry matched or the entry has none.
    return slot ? *slot : nullptr;
}

char* CTY_next_data(int flag) {
    CtyTable& s = tstate();
    if (!s.created) return nullptr;
    // 0 starts from the first entry; any other value continues the walk.
    if (flag == 0) TAB_first(&s.city_tbl);
    while (void* e = TAB_next(&s.city_tbl)) {
        char** slot = user_slot(e);
        if (*slot) return *slot;  // entries without a buffer are passed over
    }
    return nullptr;
}

int CTY_clear_data(int flag) {
    CtyTable& s = tstate();
    if (!s.created) return 0;
    TAB_first(&s.city_tbl);
    while (void* e = TAB_next(&s.city_tbl)) {
        char** slot = user_slot(e);
        if (*slot == nullptr) continue;
        // Nonzero empties each buffer but keeps it; zero frees them, after which CTY_next_data
        // passes those entries over and CTY_get_data returns null for them.
        if (flag) {
            (*slot)[0] = '\0';
        } else {
            std::free(*slot);
            *slot = nullptr;
        }
    }
    return 0;
}

int CTY_make_entry_simple(const char* id, const char* wmo) {
    CtyTable& s = tstate();
    // Needs mode 1 from an earlier CTY_store, which CTY_clear leaves set; a table is made when
    // none exists.
    if (s.store != 1 || id == nullptr || wmo == nullptr) return -1;
    if (!s.created && !create_table(kSimpleTableSize, 1)) return -1;
    stat_FULL_data e{};
    CTY_data_init(&e.cty);
    e.cty.prior = 9;
    e.cty.mos = ' ';
    e.cty.ua = ' ';
    zor::detail::copy_bounded(e.cty.id, sizeof e.cty.id, id);
    e.cty.wmo = std::atoi(wmo);
    e.data = new_user_data(&e.cty);
    // The WMO key is the text as passed, not reformatted to five digits, while the number comes
    // from atoi.
    if (TAB_enter(&s.city_tbl, &e, e.cty.id, wmo) != 0) {
        std::free(e.data);
        return -1;
    }
    return 0;
}

int CTY_set_id_type(int type) {
    tstate().id_type = type;
    return 0;
}

int CTY_data_size(int size) {
    // Zero or negative turns buffers off for entries made afterwards.
    tstate().data_size = size > 0 ? size : 0;
    return 0;
}

int CTY_enter_func(CTY_enter_fn func) {
    tstate().enter_func = func;
    return 0;
}

// Entries are laid out by the last storage mode.
TAB_table* CTY_get_table(void) { return &tstate().city_tbl; }

// Keeps the settings, so the next CTY_store or simple entry uses them.
int CTY_clear(void) {
    clear_table();
    return 0;
}

}  // extern "C"
