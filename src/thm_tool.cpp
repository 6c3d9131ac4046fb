// Sounding analysis values: one process-wide record of the current sounding's
// variables and indices, its surface level, and the station items (identifier,
// date, tropopause, maximum wind) that outputs of the sounding commands name.
// Everything starts missing (-9999) and stays until the next sounding replaces it.
#include "zorupa.h"
#include "zor_internal.h"
#include "thm_tool_priv.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace {

constexpr float kMissing = -9999.0f;
constexpr int kMissingInt = -9999;

UPA_level missing_level() { return UPA_level{kMissing, kMissing, kMissing, kMissing, kMissing, kMissing}; }

Date missing_date() {
    Date d{};
    d.year = d.month = d.day = d.jday = d.wday = d.hour = d.min = d.sec = kMissingInt;
    return d;
}

struct Therm {
    THERM_values values{};          // the analysis values
    UPA_level sfc = missing_level();  // surface level of the current sounding
    std::string id;                 // station identifier (at most THERM_ID_LEN - 1 bytes)
    Date date = missing_date();     // the sounding's date
    UPA_level trop = missing_level();  // tropopause level
    UPA_level mwnd = missing_level();  // maximum-wind level
};

void clear_values(THERM_values& v);

Therm& therm() {
    static Therm t = [] {
        Therm s;
        clear_values(s.values);
        return s;
    }();
    return t;
}

// After wmo the record holds only floats (nested records included).
static_assert((sizeof(THERM_values) - offsetof(THERM_values, lat)) % sizeof(float) == 0);

void clear_values(THERM_values& v) {
    v.wmo = kMissingInt;
    // Every other field is a float (the nested records too): fill them all.
    float* f = &v.lat;
    const std::size_t n = (sizeof(THERM_values) - offsetof(THERM_values, lat)) / sizeof(float);
    for (std::size_t i = 0; i < n; ++i) f[i] = kMissing;
}

}  // namespace

namespace zor::thm_priv {

void set_sfc(const UPA_level& level) { therm().sfc = level; }

void reset() {
    Therm& t = therm();
    clear_values(t.values);
    t.sfc = missing_level();
    t.id.clear();
    t.date = missing_date();
    t.trop = missing_level();
    t.mwnd = missing_level();
}

}  // namespace zor::thm_priv

extern "C" {

int THERM_init_values(void) {
    clear_values(therm().values);
    return 0;
}

THERM_values* THERM_get_values(void) { return &therm().values; }

UPA_level* THERM_get_sfc(void) { return &therm().sfc; }

int THERM_set_station(const char* id, const Date* date, const UPA_level* trop, const UPA_level* mwnd) {
    Therm& t = therm();
    t.id.assign(zor::detail::view(id).substr(0, std::min<std::size_t>(zor::detail::view(id).size(),
                                                                       THERM_ID_LEN - 1)));
    t.date = date ? *date : missing_date();
    t.trop = trop ? *trop : missing_level();
    t.mwnd = mwnd ? *mwnd : missing_level();
    return 0;
}

int THERM_get_station(char* id, Date* date, UPA_level* trop, UPA_level* mwnd) {
    const Therm& t = therm();
    if (id) zor::detail::copy_bounded(id, THERM_ID_LEN, t.id);
    if (date) *date = t.date;
    if (trop) *trop = t.trop;
    if (mwnd) *mwnd = t.mwnd;
    return 0;
}

}  // extern "C"
