// Sounding analysis report: one station's merged profiles are kept here, the
// analysis values of thm_tool.cpp are computed from them, and they are printed
// as the "Sounding variables and indices" report or written as a raw sounding
// file. The profiles, the parcel choice and the storm motion stay until the
// next sounding is handed over.
#include "zorupa.h"
#include "files_priv.h"
#include "ua_priv.h"
#include "entry_priv.h"
#include "calc_priv.h"
#include "constants_priv.h"
#include "zorresrc.h"
#include "zor_internal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using zor::detail::iequal;
using zor::detail::istarts;

constexpr float kMissing = -9999.0f;
constexpr float kKelvin = 273.15f;
constexpr int kPressure = 100;          // vertical coordinate codes
constexpr int kHeight = 103;
constexpr std::size_t kParNameLen = 31;  // a parcel's name or pressure, characters

// Levels of the report's lines: out1 sub-levels c and d, out2 sub-levels a
// and b, the title at every out2 sub-level. Its notices, warnings and traces
// are the library's kinds.
constexpr M_type kOut1c = M_OUT1 & M_SUB_C, kOut1d = M_OUT1 & M_SUB_D;
constexpr M_type kOut2a = M_OUT2 & M_SUB_A, kOut2b = M_OUT2 & M_SUB_B;
constexpr M_type kTitle = M_OUT2;
using zor::kind::kDebug;
using zor::kind::kTrace;
using zor::kind::kNotice;
using zor::kind::kWarn;
constexpr const char* kHold = "Press return to continue\n";

// Parcel choices.
constexpr int kParSurface = 1, kParLayer = 2, kParMaxT = 3, kParGiven = 5;

using zor::missing;

UPA_level missing_level() { return UPA_level{kMissing, kMissing, kMissing, kMissing, kMissing, kMissing}; }

struct Report {
    std::vector<UPA_level> sm;          // temperature profile (a copy of the caller's)
    std::vector<UPA_level> wm;          // wind profile
    float sfc_p = kMissing;             // surface pressure given with the profiles
    WIND mean6{kMissing, kMissing};     // mean wind of the lowest 6000 m
    WIND storm{kMissing, kMissing};     // storm motion for helicity
    int par_type = kParLayer;           // parcel choice
    float par_thick = 100.0f;           // mixed-layer depth (hPa)
    UPA_level par = missing_level();    // a given parcel: pressure, temperature, dew point
};

Report& report() {
    static Report r;
    return r;
}

const UPA_level* levels_of(const std::vector<UPA_level>& v) { return v.empty() ? nullptr : v.data(); }
int count_of(const std::vector<UPA_level>& v) { return static_cast<int>(v.size()); }

// The temperature profile interpolated at a pressure (all missing when it
// cannot be formed).
UPA_level sm_at(float p) {
    UPA_level out = missing_level();
    const Report& r = report();
    if (r.sm.empty() || missing(p) || !(p > 0.0f)) return out;
    UPA_interp(r.sm.data(), count_of(r.sm), kPressure, &out, p);
    return out;
}

using zor::calc::finite_or_missing;
float feet(float m) { return missing(m) ? kMissing : finite_or_missing(m * zor::upa::kFeetPerMetreRounded); }
float fahrenheit(float c) { return missing(c) ? kMissing : finite_or_missing(9.0f * c / 5.0f + 32.0f); }

// Report texts are formats ("%%" prints one "%"), and paging counts the
// newlines of the format: they are printed as formats, never through "%s".
void print_text(M_type kind, const char* text) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    MESS_print(kind, text);
#pragma GCC diagnostic pop
}

// ---- Parameters ----

// Reads name:t:td after a "par" item; the name is bounded, t and td are read
// only when present.
void parse_parcel(std::string_view text) {
    Report& r = report();
    const std::size_t colon = text.find(':');
    std::string name(text.substr(0, colon).substr(0, kParNameLen));
    float t = kMissing, td = kMissing;
    if (colon != std::string_view::npos && !name.empty()) {
        const std::string rest(text.substr(colon + 1));
        float a = 0.0f, b = 0.0f;
        const int n = std::sscanf(rest.c_str(), "%f:%f", &a, &b);
        if (n >= 1) t = a;
        if (n >= 2) td = b;
    }
    r.par = *THERM_get_sfc();
    if (name.empty() || iequal(name, "sfc")) {
        r.par_type = kParSurface;
    } else if (iequal(name, "maxt")) {
        r.par_type = kParMaxT;
    } else if (iequal(name, "layer")) {
        r.par_type = kParLayer;
        // A depth that is not a number of hPa at or above 0 keeps the default.
        if (!missing(t) && std::isfinite(t) && t >= 0.0f) r.par_thick = t;
    } else {
        r.par_type = kParGiven;
        char* end = nullptr;
        const float p = std::strtof(name.c_str(), &end);
        r.par = missing_level();
        r.par.p = (end != name.c_str() && std::isfinite(p)) ? p : 0.0f;
        r.par.t = t;
        r.par.td = td;
    }
}

void apply_params() {
    Report& r = report();
    r.par_type = kParLayer;
    r.par_thick = 100.0f;
    r.par = *THERM_get_sfc();
    int argc = 0;
    char** argv = nullptr;
    RES_getvals("plot_param", &argc, &argv);
    for (int i = 0; i < argc; ++i) {
        const std::string_view item = zor::detail::view(argv[i]);
        if (iequal(item, "page")) {
            MESS_set_page(1);
        } else if (iequal(item, "nopage")) {
            MESS_set_page(0);
        } else if (istarts(item, "par")) {
            // The parcel text begins after the fourth character; "par" alone has none.
            parse_parcel(item.size() > 4 ? item.substr(4) : std::string_view());
        }
    }
    free_parsed_array(argc, argv);
}

// ---- Values ----

// Surface level and storm motion of the profiles just handed over.
void derive_surface() {
    Report& r = report();
    UPA_level* sfc = THERM_get_sfc();
    *sfc = sm_at(r.sfc_p);
    // The surface pressure is the caller's; only the rest comes from the profile.
    if (!missing(r.sfc_p)) sfc->p = r.sfc_p;
    MESS_print(kTrace, "SFCP: %f\n", r.sfc_p);
    MESS_print(kTrace, "P:%6.1f H:%7.0f T:%7.1f Td:%7.1f Dir:%6.0f Spd:%6.0f\n", sfc->p, sfc->h, sfc->t, sfc->td,
               sfc->dir, sfc->spd);

    r.mean6 = WIND{kMissing, kMissing};
    r.storm = WIND{kMissing, kMissing};
    // The winds are those of the wind profile; without one, of the temperature profile.
    const std::vector<UPA_level>& winds = r.wm.empty() ? r.sm : r.wm;
    if (!winds.empty() && !missing(sfc->h))
        layer_wind_mean(winds.data(), count_of(winds), kHeight, &r.mean6, sfc->h, sfc->h + 6000.0f);
    if (missing(r.mean6.dir)) return;
    float dir = r.mean6.dir + 30.0f;
    if (dir > 360.0f) dir -= 360.0f;
    r.storm.dir = dir;
    r.storm.spd = missing(r.mean6.spd) ? kMissing : 0.75f * r.mean6.spd;
}

void calc_values() {
    Report& r = report();
    THERM_values& v = *THERM_get_values();
    const UPA_level* sm = levels_of(r.sm);
    const int n = count_of(r.sm);
    const UPA_level* wm = levels_of(r.wm);
    const int nw = count_of(r.wm);
    const float ps = r.sfc_p;
    const UPA_level sfc = *THERM_get_sfc();
    const float hs = sfc.h;
    const float hs3 = missing(hs) ? kMissing : hs + 3000.0f;

    v.thick = thickness(sm, n, kPressure, 1000.0f, 500.0f);
    v.frz = freezing_level(sm, n);
    v.wb0 = wet_bulb_zero(sm, n);
    v.precip = precip_water(sm, n);
    v.mean_rh = mean_value("rhum", sm, n, kPressure, ps, 500.0f);
    const float tmax = max_temperature(sm, n, kPressure, ps, 150.0f);
    v.max_t = missing(tmax) ? kMissing : tmax - kKelvin;

    v.plcl = v.tlcl = kMissing;
    if (!missing(sfc.t) && !missing(sfc.td) && !missing(ps)) {
        v.plcl = lcl_pres(sfc.t + kKelvin, sfc.td + kKelvin, ps);
        if (!missing(v.plcl)) v.tlcl = lcl_temp(sfc.t + kKelvin, ps, v.plcl);
    }
    const float lapse = lapse_rate(sm, n, kPressure, 700.0f, 500.0f);
    v.lapse57 = missing(lapse) ? kMissing : finite_or_missing(lapse * 1000.0f);
    thetae_index(sm, n, &v.thetae);

    float wbar = kMissing;
    v.ccl = pr_ccl(sm, n, kPressure, &wbar, ps, 100.0f);
    v.wbar = wbar;
    v.ct = (!missing(v.ccl) && v.ccl > 0.0f && !missing(wbar)) ? conv_temp(wbar, v.ccl, ps) : kMissing;

    v.li = lifted_index(sm, n, kPressure, ps, 100.0f, 500.0f);
    v.cap = cap_strength(sm, n, kPressure, ps, 100.0f);
    v.si = lifted_index(sm, n, kPressure, 850.0f, 0.0f, 500.0f);
    v.tt = total_totals(sm, n);
    v.k = k_index(sm, n);
    v.sweat = sweat_index(sm, n);
    v.ei = energy_index(sm, n);

    // The lifted parcel.
    UPA_level par = missing_level();
    float bottom = ps, thick = 0.0f;
    switch (r.par_type) {
        case kParSurface:
            break;
        case kParMaxT:
            par = sfc;
            par.t = v.max_t;
            if (missing(par.p) || missing(par.t)) bottom = kMissing;  // no surface to warm: no parcel
            break;
        case kParGiven:
            par = r.par;
            thick = r.par_thick;
            // A pressure that is no pressure gives no parcel, never another one.
            if (missing(par.p) || !(par.p > 0.0f)) bottom = kMissing;
            break;
        default:
            thick = r.par_thick;
            break;
    }
    v.par_lev = par;
    parcel_calc(sm, n, &v.par_lev, kPressure, &v.parcel, bottom, thick);

    const WIND* storm = &r.storm;
    shear_layer(wm, nw, kHeight, nullptr, &v.shear, hs, hs3);
    helicity(sm, n, kHeight, storm, &v.helicity, hs, hs3);
    float brn = kMissing, bshear = kMissing;
    bulk_richardson(sm, n, kPressure, &brn, &bshear, ps, v.parcel.Bplus);
    v.brn = brn;
    v.bshear = bshear;
    v.ehi = energy_helicity(sm, n, kPressure, storm, ps, v.parcel.Bplus);
}

// ---- Report ----

// One worded risk: the first row whose limit the value passes gives the text.
struct Risk {
    float limit;       // strict bound
    const char* text;  // a format
};
struct RiskIndex {
    const char* label;  // ends in "Risk: "
    M_type kind;
    bool above;         // rows test value > limit (else value < limit)
    Risk rows[5];
    const char* otherwise;
};

constexpr RiskIndex kLifted = {"Lifted Index:            %6.2f C Risk: ", kOut1c, true,
                               {{2, "None\n"}, {0, "Showers probable\n"}, {-2, "Thunderstorms probable\n"},
                                {-4, "Severe thunderstorms possible\n"}, {0, nullptr}},
                               "Severe thunderstorms probable\n"};
constexpr RiskIndex kShowalter = {"Showalter Index:         %6.2f C Risk: ", kOut1c, true,
                                  {{3, "None\n"}, {1, "Showers probable\n"}, {-2, "Thunderstorms probable\n"},
                                   {-6, "Severe thunderstorms possible\n"}, {0, nullptr}},
                                  "Severe thunderstorms probable\n"};
constexpr RiskIndex kTotals = {"Total Totals Index:      %6.2f C Risk: ", kOut1c, false,
                               {{44, "None\n"}, {49, "Scattered moderate thunderstorms\n"},
                                {55, "Scattered heavy thunderstorms\n"}, {0, nullptr}, {0, nullptr}},
                               "Severe Thunderstorms probable\n"};
constexpr RiskIndex kK = {"K Index:                 %6.2f   Risk: ", kOut1c, false,
                          {{15, "None\n"}, {20, "< 20 %% chance of thunderstorms\n"},
                           {25, "20-40 %% chance of thunderstorms\n"}, {30, "40-60 %% chance of thunderstorms\n"},
                           {35, "60-80 %% chance of thunderstorms\n"}},
                          "> 80 %% chance of thunderstorms\n"};
constexpr RiskIndex kSweat = {"Sweat Index:             %6.2f   Risk: ", kOut1d, false,
                              {{300, "None\n"}, {400, "Showers and thunderstorms possible\n"}, {0, nullptr},
                               {0, nullptr}, {0, nullptr}},
                              "Severe Thunderstorms possible\n"};
constexpr RiskIndex kEnergy = {"Energy Index:            %6.2f   Risk: ", kOut1d, true,
                               {{0, "None\n"}, {-2, "Scattered severe thunderstorms\n"}, {0, nullptr},
                                {0, nullptr}, {0, nullptr}},
                               "Severe Thunderstorms probable\n"};

const char* risk_text(const RiskIndex& idx, float value) {
    for (const Risk& row : idx.rows) {
        if (row.text == nullptr) break;
        if (idx.above ? value > row.limit : value < row.limit) return row.text;
    }
    return idx.otherwise;
}

// The label with its value, then the risk; nothing when the value is missing.
bool print_risk(const RiskIndex& idx, float value) {
    if (missing(value)) return false;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    MESS_print(idx.kind, idx.label, value);
#pragma GCC diagnostic pop
    print_text(idx.kind, risk_text(idx, value));
    return true;
}

// "%7.2f mb = %8.2f m = %8.2f ft"-style lines: the height of the temperature
// profile at the pressure, in metres and feet.
void print_height_line(M_type kind, const char* format, float p) {
    const float h = sm_at(p).h;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    MESS_print(kind, format, p, h, feet(h));
#pragma GCC diagnostic pop
}

// Every 0 deg C crossing between consecutive levels that have temperatures.
void print_freezing_levels() {
    const Report& r = report();
    const UPA_level sfc = *THERM_get_sfc();
    if (!missing(sfc.t) && sfc.t < 0.0f) MESS_print(kOut1d, "Freezing level:      Surface below freezing\n");
    const UPA_level* prev = nullptr;
    for (const UPA_level& l : r.sm) {
        if (missing(l.t) || missing(l.p)) continue;
        const std::optional<float> crossing = prev != nullptr ? zor::upa::freezing_crossing(*prev, l) : std::nullopt;
        if (crossing) {
            // Absurd levels can put the crossing beyond a float: no line then.
            const float p = *crossing;
            float h = kMissing;
            if (!missing(prev->h) && !missing(l.h))
                h = l.p == prev->p ? prev->h
                                   : finite_or_missing(prev->h + (p - prev->p) * (l.h - prev->h) / (l.p - prev->p));
            if (!missing(p))
                MESS_print(kOut1d, "Freezing level:         %7.2f mb = %8.2f m = %8.2f ft\n", p, h, feet(h));
        }
        prev = &l;
    }
}

void print_values() {
    const Report& r = report();
    const THERM_values& v = *THERM_get_values();
    const UPA_level* sm = levels_of(r.sm);
    const int n = count_of(r.sm);

    MESS_print(kTitle, "\nSounding variables and indices\n");
    if (!missing(v.thick)) MESS_print(kOut1c, "1000-500 mb thick:      %7.2f m\n", v.thick);
    print_freezing_levels();
    if (v.wb0 == -1.0f)
        MESS_print(kOut1d, "Wetbulb zero:        Below ground\n");
    else if (!missing(v.wb0))
        print_height_line(kOut1d, "Wetbulb zero:           %7.2f mb = %8.2f m = %8.2f ft\n", v.wb0);
    if (!missing(v.precip)) MESS_print(kOut1d, "Precipitable water:     %7.2f inches\n", v.precip);
    if (!missing(v.mean_rh)) MESS_print(kOut1d, "Sfc-500 mean rel hum:   %7.2f %%\n", v.mean_rh);
    if (!missing(v.max_t))
        MESS_print(kOut1d, "Est. max temperature:   %7.2f C = %7.2f F\n", v.max_t, fahrenheit(v.max_t));
    if (!missing(v.plcl) && v.plcl > 0.0f) {
        const UPA_level at = sm_at(v.plcl);
        MESS_print(kOut1d, "Sfc-Lift cond lev (LCL): %6.2f mb = %8.2f m = %8.2f ft T: %7.2f C\n", v.plcl, at.h,
                   feet(at.h), at.t);
    }
    if (!missing(v.lapse57)) MESS_print(kOut1d, "700-500 lapse rate:      %6.2f C/km\n", v.lapse57);
    if (!missing(v.thetae.index))
        MESS_print(kOut1d, "ThetaE index:            %6.2f C Layer %6.1f-%6.1f mb\n", v.thetae.index, v.thetae.base,
                   v.thetae.top);
    if (!missing(v.ccl) && v.ccl > 0.0f) {
        print_height_line(kOut1d, "Conv cond level (CCL):  %7.2f mb = %8.2f m = %8.2f ft\n", v.ccl);
        if (!missing(v.wbar)) MESS_print(kOut1d, "  Mean mixing ratio:    %7.2f g/kg\n", v.wbar);
        if (!missing(v.ct)) {
            const float c = v.ct - kKelvin;
            MESS_print(kOut1d, "  Conv temperature:     %7.2f C = %7.2f F\n", c, fahrenheit(c));
        }
    } else if (v.ccl == -1.0f) {
        MESS_print(kOut1d, "Conv cond level (CCL): None\n");
    }
    MESS_hold(kOut1d, kHold);

    if (!missing(v.cap)) MESS_print(kOut1d, "Cap Strength:            %6.2f C\n", v.cap);
    if (print_risk(kLifted, v.li)) {
        const float li3 = lifted_index(sm, n, kPressure, r.sfc_p, 100.0f, 300.0f);
        const float li7 = lifted_index(sm, n, kPressure, r.sfc_p, 100.0f, 700.0f);
        if (!missing(li3)) MESS_print(kOut1d, "Lifted Index @300 mb:    %6.2f C\n", li3);
        if (!missing(li7)) MESS_print(kOut1d, "Lifted Index @700 mb:    %6.2f C\n", li7);
    }
    print_risk(kShowalter, v.si);
    if (print_risk(kTotals, v.tt)) {
        const float vt = vertical_totals(sm, n), ct = cross_totals(sm, n);
        if (!missing(vt)) MESS_print(kOut1d, "  Vertical Totals Index: %6.2f C\n", vt);
        if (!missing(ct)) MESS_print(kOut1d, "  Cross Totals Index:    %6.2f C\n", ct);
    }
    print_risk(kK, v.k);
    print_risk(kSweat, v.sweat);
    print_risk(kEnergy, v.ei);
    MESS_hold(kOut1c, kHold);
}

void print_parcel() {
    const Report& r = report();
    const THERM_values& v = *THERM_get_values();
    const PARCEL_params& pc = v.parcel;

    MESS_print(kOut2a, "\nParcel Indices\n");
    switch (r.par_type) {
        case kParSurface:
            MESS_print(kOut2a, "Parcel: using surface\n");
            break;
        case kParMaxT:
            MESS_print(kOut2a, "Parcel: using max temp\n");
            break;
        case kParGiven:
            MESS_print(kOut2a, "Parcel: using P: %1.0f T: %2.1f TD: %2.1f\n", v.par_lev.p, v.par_lev.t, v.par_lev.td);
            break;
        default:
            MESS_print(kOut2a, "Parcel: using %1.0f mb layer\n", r.par_thick);
            break;
    }
    if (!missing(pc.Bplus)) MESS_print(kOut2a, "CAPE (B+):             %8.2f J/kg\n", pc.Bplus);
    if (!missing(pc.wmax)) MESS_print(kOut2b, "Max Up Vert Vel:       %8.2f m/s\n", pc.wmax);
    if (!missing(pc.Bminus)) MESS_print(kOut2a, "Conv Inhibition (B-):  %8.2f J/kg\n", pc.Bminus);
    if (!missing(pc.cap)) MESS_print(kOut2a, "Cap Strength:          %8.2f C\n", pc.cap);
    if (!missing(pc.plcl))
        print_height_line(kOut2b, "Lift Cond Lev (LCL):   %8.2f mb = %8.2f m = %8.2f ft\n", pc.plcl);
    if (pc.lfc == zor::upa::kNoLfc)
        MESS_print(kOut2b, "Lev Free Conv (LFC):     none\n");
    else if (!missing(pc.lfc))
        print_height_line(kOut2b, "Lev Free Conv (LFC):   %8.2f mb = %8.2f m = %8.2f ft\n", pc.lfc);
    if (!missing(pc.el)) print_height_line(kOut2b, "Equ Level (EL):        %8.2f mb = %8.2f m = %8.2f ft\n", pc.el);
    if (!missing(pc.Bel)) MESS_print(kOut2b, "B at Equ Level:        %8.2f J/kg\n", pc.Bel);
    if (!missing(pc.mpl))
        print_height_line(kOut2b, "Max Parcel Lev (MPL):  %8.2f mb = %8.2f m = %8.2f ft\n", pc.mpl);
    MESS_hold(kOut2a, kHold);
}

// ---- Raw sounding file ----

// One level in the raw sounding layout, after its five-character tag.
std::string raw_level(const UPA_level& l) {
    using zor::detail::format;
    std::string s = format("%4.0f ", l.p);
    s += missing(l.h) ? std::string("    - ") : format("%5.0f ", l.h);
    s += missing(l.t) ? std::string("     - ") : format(" %5.1f ", l.t);
    s += missing(l.td) ? std::string("    - ") : format("%5.1f ", l.td);
    s += missing(l.dir) ? std::string("   - ") : format("%4.0f ", l.dir);
    s += missing(l.spd) ? std::string("  - ") : format("%3.0f", l.spd);
    s += '\n';
    return s;
}

// The convention the file is named by: "upa_snd", or what "out_file" names.
std::string raw_convention() {
    std::string conv = "upa_snd";
    int argc = 0;
    char** argv = nullptr;
    RES_getvals("out_file", &argc, &argv);
    for (int i = 0; i < argc; ++i) {
        const std::string_view item = zor::detail::view(argv[i]);
        if (istarts(item, "gif")) continue;
        if (iequal(item, "raw")) {
            conv = "upa_snd";
        } else if (istarts(item, "raw") && !std::isalnum(static_cast<unsigned char>(item[3]))) {
            conv = item.size() > 4 ? std::string(item.substr(4)) : std::string("upa_snd");
        } else {
            conv = std::string(item);
        }
    }
    free_parsed_array(argc, argv);
    return conv;
}

// Keeps the caller's file-name convention across the naming of the raw file.
struct ConventionKeeper {
    ConventionKeeper() { FILE_save_name_conv(); }
    ~ConventionKeeper() { FILE_restore_name_conv(); }
    ConventionKeeper(const ConventionKeeper&) = delete;
    ConventionKeeper& operator=(const ConventionKeeper&) = delete;
};

// Clears the profiles when it goes out of scope before done(): a failure
// half-way through handing them over leaves none rather than a mix.
class ProfilesKeeper {
public:
    ProfilesKeeper() = default;
    ~ProfilesKeeper() {
        if (done_) return;
        report().sm.clear();
        report().wm.clear();
    }
    void done() { done_ = true; }
    ProfilesKeeper(const ProfilesKeeper&) = delete;
    ProfilesKeeper& operator=(const ProfilesKeeper&) = delete;

private:
    bool done_ = false;
};

int write_raw() {
    Report& r = report();
    char id[THERM_ID_LEN] = "";
    Date date;
    UPA_level trop, mwnd;
    THERM_get_station(id, &date, &trop, &mwnd);

    char name[FILE_NAME_LEN] = "";
    {
        ConventionKeeper keep;
        // The key table is cleared by the first convention chosen: the key comes after.
        FILE_set_name(raw_convention().c_str());
        FILE_set_key('i', id);
        FILE_set_date(&date, name);
    }
    // Standard output is flushed, a pipe waited for, a file closed.
    zor::files_priv::Stream out = zor::files_priv::Stream::open(name, "w");
    if (!out) {
        MESS_print(kWarn, "THERM_out_raw: Unable to open output file: %s\n", name);
        return 0;
    }

    UPA_calc_wind(r.sm.empty() ? nullptr : r.sm.data(), count_of(r.sm), r.wm.empty() ? nullptr : r.wm.data(),
                  count_of(r.wm));
    char label[DATE_STR_SIZE] = "";
    DATE_make_label(&date, label);
    std::string text = "ZORRAW\n";
    text += label;
    text += "\n";
    text += zor::detail::format("!%s Sounding\n", id);
    text += " Lev   P     H     T     Td    Dir Spd $\n";
    for (std::size_t i = 0; i < r.sm.size(); ++i) {
        const UPA_level& l = r.sm[i];
        text += l.p == r.sfc_p && !missing(l.p) ? std::string(" SFC ") : zor::detail::format("%4d ", static_cast<int>(i));
        text += raw_level(l);
    }
    for (std::size_t i = 0; i < r.wm.size(); ++i) {
        text += i == 0 ? std::string("WIND ") : zor::detail::format("%4d ", static_cast<int>(i));
        text += raw_level(r.wm[i]);
    }
    // The tropopause and the maximum wind each have a line when they have a
    // pressure; one missing never hides the other.
    if (!missing(trop.p)) text += "TROP " + raw_level(trop);
    if (!missing(mwnd.p)) text += "MWND " + raw_level(mwnd);
    text += "\n";
    const bool written = std::fwrite(text.data(), 1, text.size(), out.get()) == text.size();
    if (out.close() != 0 || !written) {
        MESS_print(kWarn, "THERM_out_raw: Unable to write output file: %s\n", name);
        return 0;
    }
    MESS_print(kNotice, "Written raw file to: %s\n", name);
    return 1;
}

}  // namespace

extern "C" {

int THERM_set_data(const UPA_level* sm, int sm_num, const UPA_level* wm, int wm_num, float pressure) {
    return zor::guarded("THERM_set_data", [&] {
        // Profiles that could not be kept whole are not kept at all.
        ProfilesKeeper keep;
        Report& r = report();
        r.sm.assign(sm != nullptr && sm_num > 0 ? sm : nullptr, sm != nullptr && sm_num > 0 ? sm + sm_num : nullptr);
        r.wm.assign(wm != nullptr && wm_num > 0 ? wm : nullptr, wm != nullptr && wm_num > 0 ? wm + wm_num : nullptr);
        r.sfc_p = pressure;
        apply_params();
        THERM_init_values();
        derive_surface();
        keep.done();
        return 0;
    });
}

int THERM_param(void) {
    return zor::guarded("THERM_param", [] {
        apply_params();
        return 0;
    });
}

int THERM_calc(void) {
    return zor::guarded("THERM_calc", [] {
        calc_values();
        return 0;
    });
}

int THERM_indices(void) {
    return zor::guarded("THERM_indices", [] {
        print_values();
        print_parcel();
        return 0;
    });
}

int UPA_calc_wind(UPA_level* sm, int sm_num, const UPA_level* wm, int wm_num) {
    if (sm == nullptr || sm_num <= 0 || wm == nullptr || wm_num <= 0) return 0;
    for (int i = 0; i < sm_num; ++i) {
        UPA_level& l = sm[i];
        if (!missing(l.dir) || missing(l.p) || !(l.p > 0.0f)) continue;
        UPA_level at = missing_level();
        UPA_interp(wm, wm_num, kPressure, &at, l.p);
        l.dir = at.dir;
        l.spd = at.spd;
    }
    return 0;
}

int THERM_out_raw(void) { return zor::guarded("THERM_out_raw", 0, write_raw); }

UPA_level* THERM_get_SM(void) { return report().sm.empty() ? nullptr : report().sm.data(); }
int THERM_get_SM_num(void) { return count_of(report().sm); }
UPA_level* THERM_get_WM(void) { return report().wm.empty() ? nullptr : report().wm.data(); }
int THERM_get_WM_num(void) { return count_of(report().wm); }

WIND* THERM_get_storm(void) { return &report().storm; }

int THERM_set_storm(float dir, float spd) {
    report().storm = WIND{dir, spd};
    return 0;
}

int THERM_get_parcel(float* thick, UPA_level* par) {
    const Report& r = report();
    if (thick != nullptr) *thick = r.par_thick;
    if (par != nullptr) *par = r.par;
    return r.par_type;
}

}  // extern "C"
