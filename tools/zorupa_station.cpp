// zorupa: a station's merged profiles and their analysis.
#include "zorupa_tool.h"

namespace zorupa {

namespace {
constexpr float kMiss = -9999.0f;

// A file's surface is both its surface slot and its first significant level,
// and the merge keeps both: a level that repeats the pressure of the one
// before it is folded into that one (its values fill the missing ones), so
// that no layer of no depth reaches the analysis.
void join_repeated(std::vector<UPA_level>& levels) {
    std::vector<UPA_level> out;
    out.reserve(levels.size());
    for (const UPA_level& l : levels) {
        if (!out.empty() && l.p != kMiss && out.back().p == l.p) {
            UPA_level& b = out.back();
            for (auto f : {&UPA_level::h, &UPA_level::t, &UPA_level::td, &UPA_level::dir, &UPA_level::spd})
                if (b.*f == kMiss) b.*f = l.*f;
            continue;
        }
        out.push_back(l);
    }
    levels.swap(out);
}
}  // namespace

void merge(Station& st) {
    st.sm.assign(UPA_MAX_MERGED, UPA_level{});
    st.wm.assign(UPA_MAX_MERGED, UPA_level{});
    const int ns = UPA_merge_array(&st.rep, st.sm.data());
    const int nw = UPA_wnd_merge_array(&st.rep, st.wm.data());
    st.sm.resize(ns > 0 ? static_cast<std::size_t>(ns) : 0);
    st.wm.resize(nw > 0 ? static_cast<std::size_t>(nw) : 0);
    join_repeated(st.sm);
    // The surface is the report's surface slot, else the lowest level.
    st.psfc = st.rep.man[0].p;
    if (st.psfc == kMiss || st.psfc <= 0)
        st.psfc = st.sm.empty() ? kMiss : st.sm.front().p;
}

void analyse(const Station& st) {
    const UPA_level* trop = st.rep.man[22].p != kMiss ? &st.rep.man[22] : nullptr;
    const UPA_level* mwnd = st.rep.man[23].p != kMiss ? &st.rep.man[23] : nullptr;
    Date date = st.info.date;
    THERM_set_station(st.rep.id, &date, trop, mwnd);
    THERM_set_data(st.sm.data(), static_cast<int>(st.sm.size()), st.wm.data(), static_cast<int>(st.wm.size()),
                   st.psfc);
    THERM_calc();
    THERM_values* v = THERM_get_values();
    v->wmo = st.rep.wmo;
    v->lat = st.rep.lat;
    v->lon = st.rep.lon;
    v->elev = st.rep.elev;
}

const char* chart_name(Chart c) {
    switch (c) {
        case Chart::skewt: return "skew-T log-p";
        case Chart::stuve: return "Stuve";
        case Chart::emagram: return "emagram";
        case Chart::tephigram: return "tephigram";
    }
    return "";
}

}  // namespace zorupa
