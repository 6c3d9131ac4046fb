// Sounding indices: parcel ascent and buoyant energy, stability indices, layer
// quantities and the wind-layer indices of one sounding (levels from the
// surface upward; deg C, knots, metres, hPa; -9999 missing). No state: every
// function reads the levels it is given and prints only debug traces.
#include "zorupa.h"
#include "entry_priv.h"
#include "calc_priv.h"
#include "ua_priv.h"
#include "constants_priv.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr float kMissing = -9999.0f;
using zor::kind::kDebug;
using zor::kind::kTrace;
constexpr double kZeroC = 273.15;
constexpr double kG = 9.8;
constexpr double kKnot = 0.5144;          // m/s per knot
using zor::kDegToRad;
constexpr int kPressure = 100;
constexpr int kHeight = 103;

using zor::missing;

using zor::calc::finite_or_missing;

// On leaving a function, every field of a result record (all floats) finite
// or missing, whichever way the function returns.
template <class T>
class FiniteOnReturn {
public:
    explicit FiniteOnReturn(T* rec) : rec_(rec) {}
    ~FiniteOnReturn() {
        if (rec_ == nullptr) return;
        static_assert(sizeof(T) % sizeof(float) == 0, "a record of floats");
        float f[sizeof(T) / sizeof(float)];
        std::memcpy(f, rec_, sizeof f);
        for (float& v : f) v = finite_or_missing(v);
        std::memcpy(rec_, f, sizeof f);
    }
    FiniteOnReturn(const FiniteOnReturn&) = delete;
    FiniteOnReturn& operator=(const FiniteOnReturn&) = delete;

private:
    T* rec_;
};

UPA_level missing_level() { return UPA_level{kMissing, kMissing, kMissing, kMissing, kMissing, kMissing}; }

// Layer means read code 1 as plain pressure.
int layer_coord(int coord) { return coord == 1 ? kPressure : coord; }

bool is_pressure(int coord) {
    switch (coord) {
        case 1: case 100: case 101: case 102: case 115: case 116: return true;
        default: return false;
    }
}
bool is_height(int coord) { return coord >= 103 && coord <= 106; }

bool usable(const UPA_level* levels, int count) { return levels != nullptr && count > 0; }

// The level at a coordinate value (all missing when it cannot be formed).
UPA_level level_at(const UPA_level* levels, int count, int coord, float value) {
    UPA_level l = missing_level();
    if (usable(levels, count) && !missing(value)) UPA_interp(levels, count, coord, &l, value);
    return l;
}

double kelvin(float c) { return c + kZeroC; }

// A sounding temperature the formulas can take as one: the formulas read 100 K
// or less as a vapour pressure (hPa) or a mixing ratio, so a dew point of
// -190 C would pass for 83 hPa of vapour (a relative humidity of 355 %).
bool formula_temp(float c) { return !missing(c) && kelvin(c) > 100.0; }

// A kelvin result of the formulas, as deg C, or missing when it is no temperature.
float celsius_of(float k) { return k > 0.0f ? static_cast<float>(k - kZeroC) : kMissing; }

// The parcel of a bottom level or of the layer mean from the bottom over thick.
UPA_level make_parcel(const UPA_level* levels, int count, int coord, float bottom, float thick) {
    UPA_level par = level_at(levels, count, coord, bottom);
    if (!missing(thick) && thick > 0.0f && !missing(par.p)) {
        float w = kMissing, theta = kMissing;
        layer_parcel_mean(levels, count, coord, &w, &theta, bottom, UPA_thick_top(layer_coord(coord), bottom, thick));
        par.t = missing(theta) ? kMissing : celsius_of(temp_on_dryad(theta, par.p));
        par.td = missing(w) ? kMissing : celsius_of(temp_on_mixrat(w, par.p));
    }
    return par;
}

// LCL pressure and temperature (K) of a parcel; false when they cannot be formed.
bool parcel_lcl(const UPA_level& par, float* plcl, float* tlcl) {
    if (missing(par.t) || missing(par.td) || missing(par.p)) return false;
    *plcl = lcl_pres(static_cast<float>(kelvin(par.t)), static_cast<float>(kelvin(par.td)), par.p);
    if (missing(*plcl)) return false;
    *tlcl = lcl_temp(static_cast<float>(kelvin(par.t)), par.p, *plcl);
    return *tlcl > 0.0f;
}

// Parcel temperature (deg C) at p: the dry adiabat below the LCL, the moist one above.
float parcel_temp(float p, float plcl, float tlcl) {
    if (p > plcl) return celsius_of(temp_on_dryad(pot_temp(tlcl, plcl), p));
    return celsius_of(temp_on_satad(thetae_on_satad(tlcl, plcl), p));
}

// Adds a layer's energy to the positive or negative sum; missing energies count 0.
void add_energy(float e, float* plus, float* minus) {
    if (missing(e)) return;
    if (e > 0.0f) *plus += e;
    else *minus -= e;
}

// Storm-relative wind vector (m/s) of a level, or false.
bool rel_vector(const UPA_level& l, double su, double sv, double* u, double* v) {
    float fu, fv;
    if (missing(l.dir) || missing(l.spd) || wind2vect(l.dir, static_cast<float>(l.spd * kKnot), &fu, &fv) != 0)
        return false;
    *u = fu - su;
    *v = fv - sv;
    return true;
}

// Storm motion vector (m/s); false when it is missing.
bool storm_vector(const WIND* storm, double* su, double* sv) {
    *su = *sv = 0.0;
    if (storm == nullptr || missing(storm->dir) || missing(storm->spd)) return false;
    float fu, fv;
    wind2vect(storm->dir, static_cast<float>(storm->spd * kKnot), &fu, &fv);
    *su = fu;
    *sv = fv;
    return true;
}

double direction_of(double u, double v) {
    float d, s;
    vect2wind(static_cast<float>(u), static_cast<float>(v), &d, &s);
    return d;
}

// Bottom and top heights of a wind layer given in a coordinate. The top is the
// top level's height + 10 (so the last whole step is taken), or for a height
// coordinate beyond the sounding the requested top, with reached = false.
bool layer_heights(const UPA_level* levels, int count, int coord, float bottom, float top, double* hb,
                   double* ht, bool* reached) {
    const UPA_level b = level_at(levels, count, coord, bottom);
    if (missing(b.h)) return false;
    *hb = b.h;
    const UPA_level t = level_at(levels, count, coord, top);
    *reached = !missing(t.h);
    if (*reached) *ht = t.h + 10.0;
    else if (is_height(coord) && !missing(top) && !missing(bottom)) *ht = b.h + (top - bottom);
    else *ht = kMissing;
    return true;
}

// The most steps a layer walked from hb to ht can take, or -1 when it is no
// layer: heights that are not finite, more than 10 000 steps (far deeper than
// any atmosphere), or heights so large that a step is lost in rounding and the
// walk would never reach the top. The walks count their steps against it.
int step_limit(double hb, double ht, double step) {
    if (!std::isfinite(hb) || !std::isfinite(ht) || (ht - hb) / step > 1e4) return -1;
    if (hb + step == hb || ht + step == ht) return -1;
    return ht < hb ? 0 : static_cast<int>((ht - hb) / step) + 1;
}

float variable_value(int code, const UPA_level* l) {
    const bool have_t = !missing(l->t), have_td = formula_temp(l->td), have_p = l->p > 0.0f && !missing(l->p);
    const float tk = static_cast<float>(kelvin(l->t)), tdk = static_cast<float>(kelvin(l->td));
    auto positive = [](float v) { return v > 0.0f ? v : kMissing; };
    switch (code) {
        case UPA_VAR_TEMP: return l->t;
        case UPA_VAR_DEWP: return l->td;
        case UPA_VAR_RHUM: return formula_temp(l->t) && have_td ? rel_hum(tk, tdk) : kMissing;
        case UPA_VAR_THETA: return have_t && have_p ? pot_temp(tk, l->p) : kMissing;
        case UPA_VAR_DEWD: return have_t && !missing(l->td) ? l->t - l->td : kMissing;
        case UPA_VAR_MRAT: return have_td && have_p ? mix_ratio(tdk, l->p) : kMissing;
        case UPA_VAR_SHUM: return have_td && have_p ? spec_hum(tdk, l->p) : kMissing;
        case UPA_VAR_VPRES: return !missing(l->td) ? vapor_pr(tdk) : kMissing;  // 0 below 100 K
        case UPA_VAR_WETBLB: return have_t && have_td && have_p ? celsius_of(wet_bulb(tk, tdk, l->p)) : kMissing;
        case UPA_VAR_THETAW: return have_t && have_td && have_p ? positive(wet_bulb_pot_temp(tk, tdk, l->p)) : kMissing;
        case UPA_VAR_THETAE: return have_t && have_td && have_p ? positive(eq_pot_temp(tk, tdk, l->p)) : kMissing;
        case UPA_VAR_THETAV: return have_t && have_td && have_p ? positive(virt_pot_temp(tk, tdk, l->p)) : kMissing;
        case UPA_VAR_VTEMP: return have_t && have_td && have_p ? celsius_of(virt_temp(tk, tdk, l->p)) : kMissing;
        case UPA_VAR_HGHT: return l->h;
        case UPA_VAR_PRES: return l->p;
        default: return kMissing;
    }
}

}  // namespace

extern "C" {

float variable_calc(int code, const UPA_level* l) {
    if (l == nullptr) return kMissing;
    const float v = variable_value(code, l);
    return std::isfinite(v) ? v : kMissing;  // formulas overflow on absurd temperatures
}

// ---- CAPE and CIN: parcel_calc ----
// CAPE is PARCEL_params.Bplus and CIN is PARCEL_params.Bminus (J/kg, both
// positive numbers); the sounding report prints them as "CAPE (B+)" and
// "Conv Inhibition (B-)".
// Method: the parcel (given, or made from the lowest `thick` hPa above
// `bottom`) is lifted dry-adiabatically to its LCL, then along the moist
// adiabat through its LCL (thetae_on_satad / temp_on_satad). Each layer's
// energy is energy_calc: the layer's depth in metres of the environment times
// g times (mean parcel temperature - mean environment temperature) / mean
// environment temperature in K, i.e. the buoyancy integrated by the trapezoid
// rule in height with virtual temperature not applied.
// Steps: below the LCL, one layer per sounding level, and a last one ending at
// the LCL itself; above it, 10 hPa steps from the LCL up to the top of the
// sounding (at most 10 000 steps), the environment interpolated at each step.
// Accounting: below the LCL positive layers add to Bplus and negative ones to
// Bminus. Above it the first non-negative layer marks the LFC (at the layer's
// mean pressure); negative layers before it add to Bminus, every positive
// layer adds to Bplus, and negative layers after the LFC are counted against
// Bplus only for the EL (Bel) and the maximum parcel level (Bmpl). A parcel
// that never becomes free keeps lfc == -1 (kNoLfc) and has Bplus = Bminus = 0.
float energy_calc(const UPA_level* p1, const UPA_level* p2, const UPA_level* e1, const UPA_level* e2) {
    if (!p1 || !p2 || !e1 || !e2) return kMissing;
    if (missing(p1->t) || missing(p2->t) || missing(e1->t) || missing(e2->t) || missing(e1->h) || missing(e2->h))
        return kMissing;
    const double te = (e1->t + e2->t) / 2.0;
    if (te + kZeroC < 1.0) return kMissing;  // no layer is this cold: missing, not a huge energy
    return finite_or_missing((e2->h - e1->h) * ((p1->t + p2->t) / 2.0 - te) * kG / (te + kZeroC));
}

int parcel_calc(const UPA_level* levels, int count, UPA_level* parcel, int coord, PARCEL_params* out,
                float bottom, float thick) {
    if (out == nullptr) return 0;
    const FiniteOnReturn<PARCEL_params> finite_out(out);
    const FiniteOnReturn<UPA_level> finite_parcel(parcel);
    *out = PARCEL_params{.Satad = kMissing, .plcl = kMissing, .tlcl = kMissing, .cap = 0.0f,
                         .lfc = zor::upa::kNoLfc, .el = kMissing, .mpl = kMissing, .Bel = kMissing,
                         .Bmpl = kMissing, .Bplus = 0.0f, .Bminus = 0.0f, .wmax = 0.0f};
    auto give_up = [out]() {
        out->Bplus = out->Bminus = out->wmax = out->cap = out->lfc = kMissing;
        return 0;
    };
    if (!usable(levels, count) || missing(bottom)) return give_up();
    UPA_level par;
    if (parcel != nullptr && !missing(parcel->p) && parcel->p > 0.0f) {
        par = level_at(levels, count, kPressure, parcel->p);
        par.p = parcel->p;
        if (!missing(parcel->t)) par.t = parcel->t;
        if (!missing(parcel->td)) par.td = parcel->td;
    } else {
        par = make_parcel(levels, count, coord, bottom, thick);
    }
    if (parcel != nullptr) *parcel = par;
    MESS_print(kTrace, "P:%6.1f H:%7.0f T:%7.1f Td:%7.1f Dir:%6.0f Spd:%6.0f\n", par.p, par.h, par.t, par.td, par.dir,
               par.spd);
    float plcl, tlcl;
    if (!parcel_lcl(par, &plcl, &tlcl)) return give_up();
    out->plcl = plcl;
    out->tlcl = tlcl;
    const float theta = pot_temp(tlcl, plcl);

    // The environment the parcel starts in: the profile at the parcel's pressure.
    UPA_level env_prev = level_at(levels, count, kPressure, par.p);
    UPA_level par_prev = par;
    float cap = 0.0f, plus = 0.0f, minus = 0.0f;
    auto step = [&](const UPA_level& env, float tp) {
        UPA_level pc = env;
        pc.t = tp;
        const float e = energy_calc(&par_prev, &pc, &env_prev, &env);
        if (env.p > 500.0f && !missing(env.t) && !missing(tp)) cap = std::max(cap, env.t - tp);
        par_prev = pc;
        env_prev = env;
        return e;
    };
    // Dry ascent through the levels between the parcel and its LCL.
    int k = 0;
    while (k < count && !(levels[k].p > 0.0f && levels[k].p < par.p)) ++k;
    int from = -1;  // the sounding level the current layer starts at
    for (; k < count; ++k) {
        const UPA_level& env = levels[k];
        if (missing(env.t) || !(env.p > 0.0f) || env.p >= env_prev.p) continue;  // no temperature, or out of order
        if (env.p <= plcl) break;
        const float lower_p = env_prev.p, lower_t = par_prev.t;
        const float tp = celsius_of(temp_on_dryad(theta, env.p));
        const float e = step(env, tp);
        add_energy(e, &plus, &minus);
        // The first layer starts at the parcel, the others at the level below.
        if (from < 0)
            MESS_print(kTrace, "LB,%2d  %5.1f,%5.1f %5.1f,%5.1f %5.1f,%5.1f = %5.1f\n", k, lower_p, env.p, lower_t, tp,
                       env.h, env.t, e);
        else
            MESS_print(kTrace, "%2d,%2d  %5.1f,%5.1f %5.1f,%5.1f %5.1f,%5.1f = %5.1f\n", from, k, lower_p, env.p,
                       lower_t, tp, env.h, env.t, e);
        from = k;
    }
    if (plcl < env_prev.p) {
        const UPA_level env = level_at(levels, count, kPressure, plcl);
        const float lower_p = env_prev.p, lower_t = par_prev.t;
        const float e = step(env, celsius_of(tlcl));
        add_energy(e, &plus, &minus);
        MESS_print(kTrace, "%2d,LT  %5.1f,%5.1f %5.1f,%5.1f %5.1f,%5.1f = %5.1f\n", from, lower_p, plcl, lower_t,
                   celsius_of(tlcl), env.h, env.t, e);
    }

    // Moist ascent in 10 hPa steps up to the top of the sounding.
    out->Satad = thetae_on_satad(tlcl, plcl);
    float top = kMissing;
    for (int i = 0; i < count; ++i)
        if (levels[i].p > 0.0f && (missing(top) || levels[i].p < top)) top = levels[i].p;
    enum { below_lfc, free_parcel, above_el } state = below_lfc;
    bool positive = false;
    float neg_free = 0.0f;  // negative energy once free
    // No real ascent takes 10 000 steps; an absurd LCL far below the ground must
    // not step on where 10 hPa no longer changes the pressure.
    int steps = 0;
    for (float p = plcl - 10.0f; !missing(top) && p > top && p > 0.0f && ++steps <= 10000; p -= 10.0f) {
        const UPA_level env = level_at(levels, count, kPressure, p);
        if (missing(env.t)) break;
        const float lower = env_prev.p;
        const float e = step(env, celsius_of(temp_on_satad(out->Satad, p)));
        MESS_print(kTrace, "%5.1f,%5.1f %5.1f,%5.1f %5.1f,%5.1f = %5.1f\n", lower, p, par_prev.t, env.t, env.h,
                   env_prev.t, e);
        if (missing(e)) continue;
        const float mean_p = (lower + p) / 2.0f;
        if (state == below_lfc && e >= 0.0f) {
            out->lfc = mean_p;
            state = free_parcel;
        }
        if (e < 0.0f && state == below_lfc) minus -= e;
        if (e > 0.0f) {
            plus += e;
            positive = true;
        }
        if (e < 0.0f && state != below_lfc) {
            neg_free -= e;
            if (state == free_parcel && positive) {
                out->el = mean_p;
                out->Bel = plus - neg_free;
                state = above_el;
            }
        }
        if (state == above_el && missing(out->mpl) && plus <= neg_free) {
            out->mpl = mean_p;
            out->Bmpl = plus - neg_free;
        }
    }
    out->cap = cap;
    if (out->lfc == zor::upa::kNoLfc) {
        // No level of free convection: the parcel is never free, so it has no
        // CAPE, and no inhibition to overcome either.
        plus = minus = 0.0f;
    }
    out->Bplus = plus;
    out->Bminus = minus;
    out->wmax = plus > 0.0f ? std::sqrt(2.0f * plus) : 0.0f;
    MESS_print(kTrace, "   %5.1f-%5.1f-%5.1f %5.1f,%5.1f,%5.1f %5.1f-%5.1f\n", out->lfc, out->el, out->mpl, out->Bplus,
               out->Bminus, out->cap, out->Bel, out->Bmpl);
    return 1;
}

float cap_strength(const UPA_level* levels, int count, int coord, float bottom, float thick) {
    if (!usable(levels, count) || missing(bottom)) return kMissing;
    const UPA_level par = make_parcel(levels, count, coord, bottom, thick);
    float plcl, tlcl;
    if (!parcel_lcl(par, &plcl, &tlcl)) return kMissing;
    if (plcl < 500.0f) {
        // The parcel stays dry up to 500 hPa: compare it there, level by level
        // from the parcel up (not with the environment at an LCL above 500 hPa).
        const float theta = pot_temp(tlcl, plcl);
        float cap = kMissing;
        for (int k = 0; k < count; ++k) {
            const UPA_level& l = levels[k];
            if (missing(l.t) || !(l.p > 500.0f) || l.p > par.p) continue;
            const float d = l.t - celsius_of(temp_on_dryad(theta, l.p));
            cap = missing(cap) ? d : std::max(cap, d);
        }
        return finite_or_missing(cap);
    }
    const UPA_level at_lcl = level_at(levels, count, kPressure, plcl);
    if (missing(at_lcl.t)) return kMissing;
    float cap = at_lcl.t - celsius_of(tlcl);
    const float thetae = thetae_on_satad(tlcl, plcl);
    for (int k = 0; k < count; ++k) {
        const UPA_level& l = levels[k];
        if (missing(l.t) || !(l.p > 500.0f) || l.p > plcl) continue;
        cap = std::max(cap, l.t - celsius_of(temp_on_satad(thetae, l.p)));
    }
    return finite_or_missing(cap);
}

float lifted_index(const UPA_level* levels, int count, int coord, float bottom, float thick, float top) {
    if (!usable(levels, count) || !(levels[0].p >= 500.0f)) return kMissing;
    const UPA_level par = make_parcel(levels, count, coord, bottom, thick);
    const UPA_level at_top = level_at(levels, count, coord, top);
    if (missing(par.t) || missing(at_top.t) || missing(at_top.p)) return kMissing;
    float plcl, tlcl;
    if (!parcel_lcl(par, &plcl, &tlcl)) return kMissing;
    const float tp = parcel_temp(at_top.p, plcl, tlcl);
    return finite_or_missing(missing(tp) ? kMissing : at_top.t - tp);
}

}  // extern "C"

namespace {

struct Standard {
    UPA_level l850, l700, l500;
};

Standard standard_levels(const UPA_level* levels, int count) {
    return {level_at(levels, count, kPressure, 850.0f), level_at(levels, count, kPressure, 700.0f),
            level_at(levels, count, kPressure, 500.0f)};
}

bool all_present(std::initializer_list<float> v) {
    return std::none_of(v.begin(), v.end(), [](float x) { return missing(x); });
}

// Static energy (cal/g) of a level: enthalpy, potential energy and latent heat.
float static_energy(const UPA_level& l) {
    if (!all_present({l.t, l.td, l.h, l.p})) return kMissing;
    if (!formula_temp(l.td)) return kMissing;
    const float w = mix_ratio(static_cast<float>(kelvin(l.td)), l.p);
    if (missing(w)) return kMissing;
    return finite_or_missing(0.24 * kelvin(l.t) + l.h * 980.0 * 100.0 / 4.2e7 + 0.6 * w);
}

}  // namespace

extern "C" {

float total_totals(const UPA_level* levels, int count) {
    const Standard s = standard_levels(levels, count);
    if (!all_present({s.l850.t, s.l850.td, s.l500.t})) return kMissing;
    return finite_or_missing(s.l850.t + s.l850.td - 2.0f * s.l500.t);
}

float vertical_totals(const UPA_level* levels, int count) {
    const Standard s = standard_levels(levels, count);
    if (!all_present({s.l850.t, s.l500.t})) return kMissing;
    return finite_or_missing(s.l850.t - s.l500.t);
}

float cross_totals(const UPA_level* levels, int count) {
    const Standard s = standard_levels(levels, count);
    if (!all_present({s.l850.td, s.l500.t})) return kMissing;
    return finite_or_missing(s.l850.td - s.l500.t);
}

float k_index(const UPA_level* levels, int count) {
    const Standard s = standard_levels(levels, count);
    if (!all_present({s.l850.t, s.l850.td, s.l500.t, s.l700.t, s.l700.td})) return kMissing;
    return finite_or_missing(s.l850.t + s.l850.td - s.l500.t - (s.l700.t - s.l700.td));
}

float sweat_index(const UPA_level* levels, int count) {
    const Standard s = standard_levels(levels, count);
    const UPA_level &a = s.l850, &b = s.l500;
    if (!all_present({a.t, b.t, a.dir, b.dir, a.td})) return kMissing;
    const float tt = a.t + a.td - 2.0f * b.t;
    double sweat = 0.0;
    if (a.td > 0.0f) sweat += 12.0 * a.td;
    if (tt > 49.0f) sweat += 20.0 * (tt - 49.0);
    if (!missing(a.spd)) sweat += 2.0 * a.spd;
    if (!missing(b.spd)) sweat += b.spd;
    if (a.dir >= 135.0f && a.dir <= 250.0f && b.dir >= 210.0f && b.dir <= 310.0f && b.dir > a.dir &&
        !missing(a.spd) && !missing(b.spd) && a.spd >= 15.0f && b.spd >= 15.0f)
        sweat += 125.0 * (std::sin((b.dir - a.dir) * kDegToRad) + 0.2);
    return finite_or_missing(sweat);
}

float energy_index(const UPA_level* levels, int count) {
    const Standard s = standard_levels(levels, count);
    const float e5 = static_energy(s.l500), e8 = static_energy(s.l850);
    if (missing(e5) || missing(e8)) return kMissing;
    return finite_or_missing(e5 - e8);
}

float thickness(const UPA_level* levels, int count, int coord, float bottom, float top) {
    const UPA_level b = level_at(levels, count, coord, bottom), t = level_at(levels, count, coord, top);
    if (missing(b.h) || missing(t.h)) return kMissing;
    return finite_or_missing(std::fabs(t.h - b.h));
}

// Per metre of the layer's heights whatever the coordinate (x 1000 for deg C/km).
float lapse_rate(const UPA_level* levels, int count, int coord, float bottom, float top) {
    const UPA_level b = level_at(levels, count, coord, bottom), t = level_at(levels, count, coord, top);
    if (!all_present({b.t, t.t, b.h, t.h}) || b.h == t.h) return kMissing;
    return finite_or_missing(-(t.t - b.t) / (t.h - b.h));
}

float theta_lapse_rate(const UPA_level* levels, int count, int coord, float bottom, float top) {
    const UPA_level b = level_at(levels, count, coord, bottom), t = level_at(levels, count, coord, top);
    const float tb = variable_calc(UPA_VAR_THETA, &b), tt = variable_calc(UPA_VAR_THETA, &t);
    if (!all_present({tb, tt, b.h, t.h}) || b.h == t.h) return kMissing;
    return finite_or_missing((tt - tb) / (t.h - b.h));
}

float theta_pres_lapse_rate(const UPA_level* levels, int count, int coord, float bottom, float top) {
    const UPA_level b = level_at(levels, count, coord, bottom), t = level_at(levels, count, coord, top);
    const float tb = variable_calc(UPA_VAR_THETA, &b), tt = variable_calc(UPA_VAR_THETA, &t);
    if (!all_present({tb, tt, b.p, t.p}) || b.p == t.p) return kMissing;
    return finite_or_missing((tt - tb) / (b.p - t.p));
}

float static_stability(const UPA_level* levels, int count, int coord, float level) {
    const UPA_level m = level_at(levels, count, coord, level);
    const UPA_level b = level_at(levels, count, coord, UPA_thick_bottom(coord, level, kMissing));
    const UPA_level t = level_at(levels, count, coord, UPA_thick_top(coord, level, kMissing));
    const float th = variable_calc(UPA_VAR_THETA, &m);
    const float tb = variable_calc(UPA_VAR_THETA, &b), tt = variable_calc(UPA_VAR_THETA, &t);
    if (!all_present({th, tb, tt, b.p, t.p, m.p}) || b.p == t.p) return kMissing;
    return finite_or_missing((tt - tb) * (-287.05 * kelvin(m.t) / (m.p * 1e4 * th)) / (t.p - b.p));
}

float precip_water(const UPA_level* levels, int count) {
    if (!usable(levels, count) || count < 3 || !(levels[0].p >= 500.0f)) return kMissing;
    if (missing(levels[0].td) && missing(levels[1].td) && missing(levels[2].td)) return kMissing;
    double sum = 0.0;
    int prev = -1;
    float q_prev = 0.0f;
    for (int k = 0; k < count; ++k) {
        const float q = variable_calc(UPA_VAR_SHUM, &levels[k]);
        if (missing(q)) continue;
        if (prev >= 0) sum += (levels[prev].p - levels[k].p) * ((q_prev + q) / 2000.0) / 2.4892;
        prev = k;
        q_prev = q;
    }
    return finite_or_missing(sum);
}

float freezing_level(const UPA_level* levels, int count) {
    if (!usable(levels, count) || !(levels[0].p >= 500.0f)) return kMissing;
    int prev = -1;
    for (int k = 0; k < count; ++k) {
        const UPA_level& l = levels[k];
        if (missing(l.t) || missing(l.p)) continue;
        if (prev < 0) {
            if (l.t < 0.0f && l.p > 500.0f) return -1.0f;
        } else {
            if (const std::optional<float> p = zor::upa::freezing_crossing(levels[prev], l)) return *p;
        }
        prev = k;
    }
    return kMissing;
}

}  // extern "C"

std::optional<float> zor::upa::freezing_crossing(const UPA_level& below, const UPA_level& above) {
    const UPA_level& a = below;
    const UPA_level& b = above;
    if ((a.t >= 0.0f) == (b.t >= 0.0f)) return std::nullopt;
    return finite_or_missing(a.p + (0.0f - a.t) * (b.p - a.p) / (b.t - a.t));
}

extern "C" {

float wet_bulb_zero(const UPA_level* levels, int count) {
    if (!usable(levels, count)) return kMissing;
    int prev = -1;
    float w_prev = kMissing;
    for (int k = 0; k < count; ++k) {
        const UPA_level& l = levels[k];
        if (missing(l.t) || missing(l.td) || missing(l.p)) continue;
        const float w = variable_calc(UPA_VAR_WETBLB, &l);
        if (prev >= 0) {
            if (missing(w_prev) || w_prev < 0.0f) return -1.0f;
            if (!missing(w) && w < 0.0f)
                return finite_or_missing(levels[prev].p + (0.0f - w_prev) * (l.p - levels[prev].p) / (w - w_prev));
        }
        prev = k;
        w_prev = w;
    }
    return kMissing;
}

int thetae_index(const UPA_level* levels, int count, THETAE_params* out) {
    if (out == nullptr) return -1;
    const FiniteOnReturn<THETAE_params> finite_out(out);
    *out = THETAE_params{kMissing, kMissing, kMissing, kMissing, kMissing, kMissing, kMissing};
    if (!usable(levels, count)) return -1;
    int k = 0;
    while (k < count && missing(variable_calc(UPA_VAR_THETAE, &levels[k]))) ++k;
    if (k >= count || levels[k].p < 700.0f) return -1;
    struct Layer { float base, top, sum; };
    std::vector<Layer> layers;
    bool in_layer = false, scanning = true;
    float prev = kMissing, prev_p = kMissing;
    for (; k < count; ++k) {
        const float te = variable_calc(UPA_VAR_THETAE, &levels[k]);
        if (missing(te)) continue;
        const float p = levels[k].p;
        if (missing(out->max) || te > out->max) out->max = te, out->maxp = p;
        if (missing(out->min) || te < out->min) out->min = te, out->minp = p;
        if (scanning && !missing(prev)) {
            if (te <= prev) {
                if (!in_layer) {
                    if (prev_p < 700.0f || layers.size() >= 5) scanning = false;
                    else {
                        layers.push_back({prev_p, p, 0.0f});
                        in_layer = true;
                    }
                }
                if (in_layer) {
                    layers.back().sum += prev - te;
                    layers.back().top = p;
                }
            } else {
                in_layer = false;
            }
        }
        prev = te;
        prev_p = p;
    }
    const Layer* best = nullptr;
    for (const auto& l : layers)
        if (l.base >= 700.0f && (best == nullptr || l.sum > best->sum)) best = &l;
    if (best) {
        out->index = best->sum;
        out->base = best->base;
        out->top = best->top;
    }
    return 0;
}

float max_temperature(const UPA_level* levels, int count, int coord, float bottom, float thick) {
    const UPA_level b = level_at(levels, count, coord, bottom);
    const UPA_level t = level_at(levels, count, coord, UPA_thick_top(layer_coord(coord), bottom, thick));
    const float theta = variable_calc(UPA_VAR_THETA, &t);
    if (missing(theta) || !(b.p > 0.0f)) return kMissing;
    return finite_or_missing(temp_on_dryad(theta, b.p));
}

}  // extern "C"

namespace {

struct VarName { const char* name; int code; };
constexpr VarName kVarNames[] = {
    {"temp", UPA_VAR_TEMP},     {"dewp", UPA_VAR_DEWP},     {"rhum", UPA_VAR_RHUM},     {"theta", UPA_VAR_THETA},
    {"dewd", UPA_VAR_DEWD},     {"mrat", UPA_VAR_MRAT},     {"shum", UPA_VAR_SHUM},     {"vpres", UPA_VAR_VPRES},
    {"wetblb", UPA_VAR_WETBLB}, {"thetaw", UPA_VAR_THETAW}, {"thetae", UPA_VAR_THETAE}, {"thetav", UPA_VAR_THETAV},
    {"vtemp", UPA_VAR_VTEMP},   {"hght", UPA_VAR_HGHT},     {"hag", UPA_VAR_HGHT},      {"pres", UPA_VAR_PRES},
};

int var_code(const char* name) {
    if (name == nullptr) return 0;
    for (const auto& v : kVarNames)
        if (std::strcmp(v.name, name) == 0) return v.code;
    return 0;
}

// Bottom level, the profile levels with a value strictly inside the layer, and
// the top level: the pieces of a log-pressure trapezoid mean.
std::vector<UPA_level> layer_pieces(const UPA_level* levels, int count, const UPA_level& b, const UPA_level& t,
                                    bool (*keep)(const UPA_level&)) {
    std::vector<UPA_level> pts{b};
    for (int k = 0; k < count; ++k) {
        const UPA_level& l = levels[k];
        if (l.p < b.p && l.p > t.p && keep(l) && l.p < pts.back().p) pts.push_back(l);
    }
    pts.push_back(t);
    return pts;
}

double log_weight(const UPA_level& a, const UPA_level& b) {
    if (!(a.p > 0.0f) || !(b.p > 0.0f)) return kMissing;
    return std::log(static_cast<double>(a.p) / b.p);
}

}  // namespace

extern "C" {

float mean_value(const char* name, const UPA_level* levels, int count, int coord, float bottom, float top) {
    const int code = var_code(name);
    if (code == 0 || !usable(levels, count) || !(levels[0].p >= 500.0f) || missing(bottom)) return kMissing;
    coord = layer_coord(coord);
    const UPA_level b = level_at(levels, count, coord, bottom);
    const bool no_top = missing(top) || top == bottom;
    if (count == 1 && !no_top) return kMissing;
    if (count == 1 || no_top) return variable_calc(code, &b);
    const UPA_level t = level_at(levels, count, coord, top);
    if (!(b.p > 0.0f)) return kMissing;
    // A top beyond the sounding leaves its last piece out: the mean runs to the
    // sounding's top. A top on the wrong side of the bottom has no layer.
    if (!(t.p > 0.0f) && !(is_pressure(coord) ? top < bottom : top > bottom)) return kMissing;
    const auto pts = layer_pieces(levels, count, b, t, [](const UPA_level& l) { return !missing(l.t); });
    double sum = 0.0, weight = 0.0;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const float va = variable_calc(code, &pts[i]), vb = variable_calc(code, &pts[i + 1]);
        const double w = log_weight(pts[i], pts[i + 1]);
        const char* fmt = i == 0 ? "LB,%2d  %5.1f,%5.1f %5.1f,%5.1f %5.1f,%5.1f\n"
                          : i + 2 == pts.size() ? "%2d,LT  %5.1f,%5.1f %5.1f,%5.1f %5.1f,%5.1f\n"
                                                : "%2d,%2d  %5.1f,%5.1f %5.1f,%5.1f %5.1f,%5.1f\n";
        if (i == 0 || i + 2 == pts.size())
            MESS_print(kDebug, fmt, static_cast<int>(i), pts[i].p, pts[i + 1].p, va, vb, pts[i].t, pts[i + 1].t);
        else
            MESS_print(kDebug, fmt, static_cast<int>(i), static_cast<int>(i + 1), pts[i].p, pts[i + 1].p, va, vb,
                       pts[i].t, pts[i + 1].t);
        if (missing(va) || missing(vb) || missing(w)) continue;  // a piece with no value is left out
        sum += (va + vb) * w;
        weight += w;
    }
    if (weight == 0.0) return kMissing;  // every piece left out
    return finite_or_missing(sum / (2.0 * weight));
}

int layer_parcel_mean(const UPA_level* levels, int count, int coord, float* w, float* theta, float bottom,
                      float top) {
    const float mw = mean_value("mrat", levels, count, coord, bottom, top);
    const float mt = mean_value("theta", levels, count, coord, bottom, top);
    if (w) *w = mw;
    if (theta) *theta = mt;
    return 0;
}

float pr_ccl(const UPA_level* levels, int count, int coord, float* w, float bottom, float thick) {
    if (w) *w = kMissing;
    if (!usable(levels, count) || missing(bottom)) return kMissing;
    const UPA_level b = level_at(levels, count, coord, bottom);
    float mw = kMissing;
    if (!missing(thick) && thick > 0.0f) {
        float th;
        layer_parcel_mean(levels, count, coord, &mw, &th, bottom, UPA_thick_top(layer_coord(coord), bottom, thick));
    } else {
        mw = variable_calc(UPA_VAR_MRAT, &b);
    }
    if (w) *w = mw;
    if (missing(mw) || !(mw > 0.0f) || missing(b.t) || !(b.p > 0.0f)) return kMissing;
    // Environment minus saturation temperature of the mean mixing ratio: where it
    // first reaches 0 the rising moist air condenses.
    auto diff = [mw](const UPA_level& l) { return kelvin(l.t) - temp_on_mixrat(mw, l.p); };
    UPA_level a = b;
    double da = diff(a);
    if (da <= 0.0) return finite_or_missing(b.p);
    for (int k = 0; k < count; ++k) {
        const UPA_level& l = levels[k];
        if (missing(l.t) || !(l.p > 0.0f) || l.p >= a.p) continue;
        const double d = diff(l);
        if (d <= 0.0) return finite_or_missing(a.p + da * (l.p - a.p) / (da - d));
        a = l;
        da = d;
    }
    return -1.0f;
}

int layer_wind_mean(const UPA_level* levels, int count, int coord, WIND* out, float bottom, float top) {
    if (out == nullptr) return -1;
    const FiniteOnReturn<WIND> finite_out(out);
    *out = WIND{kMissing, kMissing};
    coord = layer_coord(coord);
    if (!usable(levels, count)) return -1;
    if (!missing(top) && !missing(bottom) && (is_pressure(coord) ? top > bottom : bottom > top)) return -1;
    if (count == 1) {
        *out = WIND{levels[0].dir, levels[0].spd};
        return 0;
    }
    const UPA_level b = level_at(levels, count, coord, bottom);
    if (missing(top) || top == bottom) {
        *out = WIND{b.dir, b.spd};
        return 1;
    }
    const UPA_level t = level_at(levels, count, coord, top);
    const auto pts = layer_pieces(levels, count, b, t, [](const UPA_level& l) { return !missing(l.dir); });
    double su = 0.0, sv = 0.0, ss = 0.0, weight = 0.0;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const UPA_level &x = pts[i], &y = pts[i + 1];
        const double w = log_weight(x, y);
        double ux, vx, uy, vy;
        if (missing(w) || !rel_vector(x, 0, 0, &ux, &vx) || !rel_vector(y, 0, 0, &uy, &vy)) continue;
        su += (ux + uy) * w;
        sv += (vx + vy) * w;
        ss += (x.spd + y.spd) * w;
        weight += w;
    }
    if (weight == 0.0) return 0;
    out->dir = static_cast<float>(direction_of(su, sv));
    out->spd = static_cast<float>(ss / (2.0 * weight));
    return missing(t.dir) ? 0 : 1;
}

int helicity(const UPA_level* levels, int count, int coord, const WIND* storm, HELICITY_params* out, float bottom,
             float top) {
    if (out == nullptr) return 0;
    const FiniteOnReturn<HELICITY_params> finite_out(out);
    *out = HELICITY_params{kMissing, kMissing, kMissing, kMissing, kMissing, kMissing, kMissing, kMissing};
    double su, sv;
    if (!usable(levels, count) || count < 2 || levels[0].h > 5000.0f || !storm_vector(storm, &su, &sv)) return 0;
    {
        const UPA_level b = level_at(levels, count, coord, bottom), t = level_at(levels, count, coord, top);
        double ub, vb, ut, vt;
        if (rel_vector(b, su, sv, &ub, &vb) && rel_vector(t, su, sv, &ut, &vt)) {
            // Into [-180, 180] in one step: no subtraction loop on a direction
            // that is not a real angle.
            const double d = std::remainder(direction_of(ut, vt) - direction_of(ub, vb), 360.0);
            if (std::isfinite(d)) out->dir_shr = static_cast<float>(d);
        }
    }
    double hb, ht;
    bool reached;
    if (!layer_heights(levels, count, coord, bottom, top, &hb, &ht, &reached)) return -1;
    const int limit = missing(ht) ? -1 : step_limit(hb, ht, 100.0);
    if (limit < 0) return 0;
    double pos = 0.0, neg = 0.0, shear = 0.0, vort = 0.0;
    int steps = 0;
    bool have_prev = false;
    double pu = 0.0, pv = 0.0, last = hb;
    for (int i = 0; i <= limit && hb + 100.0 * i <= ht; ++i) {
        const double h = hb + 100.0 * i;
        const UPA_level l = level_at(levels, count, kHeight, static_cast<float>(h));
        double cu, cv;
        if (!rel_vector(l, su, sv, &cu, &cv)) continue;
        if (have_prev) {
            const double hel = pv * cu - cv * pu;
            (hel > 0.0 ? pos : neg) += hel;
            const double s1 = std::hypot(pu, pv), s2 = std::hypot(cu, cv);
            const double turn = std::atan2(pv * cu - pu * cv, pu * cu + pv * cv);  // clockwise positive
            const double dz = h - last;
            const double dshr = (s1 + s2) / 2.0 * turn / dz, sshr = (s2 - s1) / dz;
            shear += dshr;
            vort += std::sqrt(sshr * sshr + dshr * dshr);
            ++steps;
            MESS_print(kTrace, "%5.1f %5.1f-%5.1f  %5.1f,%5.1f %5.1f,%5.1f = %5.1f %5.1f\n", h, last, h, pu, pv, cu, cv,
                       hel, pos + neg);
        }
        pu = cu, pv = cv, last = h;
        have_prev = true;
    }
    if (steps == 0) return 0;  // thinner than one step: nothing to sum
    const double depth = last - hb;
    out->pos_hel = static_cast<float>(pos);
    out->neg_hel = static_cast<float>(neg);
    out->tot_hel = static_cast<float>(pos + neg);
    out->ave_hel = static_cast<float>((pos + neg) / depth);
    out->hor_vort = static_cast<float>(vort / steps);
    out->stm_vort = static_cast<float>(shear / steps);
    out->rel_hel = vort != 0.0 ? static_cast<float>(shear / vort) : 0.0f;
    return reached ? 1 : 0;
}

int shear_layer(const UPA_level* levels, int count, int coord, const WIND* storm, SHEAR_params* out, float bottom,
                float top) {
    if (out == nullptr) return 0;
    const FiniteOnReturn<SHEAR_params> finite_out(out);
    *out = SHEAR_params{kMissing, kMissing};
    if (!usable(levels, count) || levels[0].h > 5000.0f) return 0;
    double su, sv;
    storm_vector(storm, &su, &sv);  // no storm motion: ground-relative
    double hb, ht;
    bool reached;
    if (!layer_heights(levels, count, coord, bottom, top, &hb, &ht, &reached)) return -1;
    const int limit = missing(ht) ? -1 : step_limit(hb, ht, 500.0);
    if (limit < 0) return 0;
    double veer_u = 0.0, veer_v = 0.0, back_u = 0.0, back_v = 0.0, pu = 0.0, pv = 0.0, last = hb;
    bool have_prev = false;
    for (int i = 0; i <= limit && hb + 500.0 * i <= ht; ++i) {
        const double h = hb + 500.0 * i;
        const UPA_level l = level_at(levels, count, kHeight, static_cast<float>(h));
        double cu, cv;
        if (!rel_vector(l, su, sv, &cu, &cv)) continue;
        if (have_prev) {
            // Veering: the direction increased by 0-180 deg (or decreased by more
            // than 180), i.e. a turn in [0, 180] once brought into [-180, 180].
            // One wind at two speeds can give directions that differ in their
            // last bits: a turn smaller than kNoTurn is none, and veers.
            constexpr double kNoTurn = 1e-3;  // degrees
            const double d = std::remainder(direction_of(cu, cv) - direction_of(pu, pv), 360.0);
            if (d > -kNoTurn) veer_u += cu - pu, veer_v += cv - pv;
            else back_u += cu - pu, back_v += cv - pv;
        }
        pu = cu, pv = cv, last = h;
        have_prev = true;
    }
    const double depth = last - hb;
    if (depth <= 0.0) return 0;  // thinner than one step
    out->pos_shr = static_cast<float>(std::hypot(veer_u, veer_v) / depth);
    out->neg_shr = static_cast<float>(std::hypot(back_u, back_v) / depth);
    return reached ? 1 : 0;
}

int bulk_richardson(const UPA_level* levels, int count, int coord, float* number, float* shear, float bottom,
                    float cape) {
    if (number) *number = kMissing;
    if (shear) *shear = kMissing;
    const UPA_level b = level_at(levels, count, coord, bottom);
    if (missing(b.h)) return -1;
    WIND low, deep;
    const int r1 = layer_wind_mean(levels, count, kHeight, &low, b.h, b.h + 500.0f);
    const int r2 = layer_wind_mean(levels, count, kHeight, &deep, b.h, b.h + 6000.0f);
    const bool low_ok = r1 >= 0 && !missing(low.dir), deep_ok = r2 >= 0 && !missing(deep.dir);
    if (!low_ok && !deep_ok) return -1;
    if (!low_ok || !deep_ok) return 0;
    float lu, lv, du, dv;
    wind2vect(low.dir, static_cast<float>(low.spd * kKnot), &lu, &lv);
    wind2vect(deep.dir, static_cast<float>(deep.spd * kKnot), &du, &dv);
    const double s = std::hypot(du - lu, dv - lv);
    if (shear) *shear = finite_or_missing(s);
    if (number && !missing(cape) && cape >= 0.0f && s > 0.0) *number = finite_or_missing(cape / (0.5 * s * s));
    return 0;
}

float energy_helicity(const UPA_level* levels, int count, int coord, const WIND* storm, float bottom, float cape) {
    if (missing(bottom) || missing(cape)) return kMissing;
    const UPA_level b = level_at(levels, count, coord, bottom);
    if (missing(b.h)) return kMissing;
    HELICITY_params hp;
    helicity(levels, count, kHeight, storm, &hp, b.h, b.h + 2000.0f);
    if (missing(hp.pos_hel)) return kMissing;
    return finite_or_missing(hp.pos_hel * cape / 160000.0);
}

}  // extern "C"
