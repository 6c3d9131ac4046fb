// Thermodynamic formulas: kelvin, hPa, g/kg and metres in, -9999 for missing or
// non-physical input out. Every function is pure; the constants are those of
// the package's sounding analysis so that diagrams and indices agree.
#include "zor.h"
#include "constants_priv.h"
#include "calc_priv.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kMissing = -9999.0f;
constexpr double kEps1000 = 622.0;          // 1000 * Rd / Rv
constexpr double kKappa = 0.286;            // Rd / cp
constexpr double kVirtual = 0.609;          // virtual temperature coefficient
constexpr double kLatent = 2.6518986;       // L / cp per g/kg, saturated adiabat
using zor::kDegToRad;

// Only the marker: a NaN argument is left to result(), so that it gives -9999
// even where a formula would hand the other argument back (interp_temp).
bool missing(float v) { return v == kMissing; }

float result(double v) { return zor::calc::finite_or_missing(v); }

// Saturation vapour pressure over water (Goff-Gratch form, as used by the
// Smithsonian Meteorological Tables), in hPa.
double svp(double t) {
    return std::pow(10.0, 23.832241 - 5.02808 * std::log10(t)
                              - 1.3816e-7 * std::pow(10.0, 11.344 - 0.0303998 * t)
                              + 0.008132801 * std::pow(10.0, 3.49149 - 1302.8844 / t)
                              - 2949.076 / t);
}

// Inverse of the saturation vapour pressure (empirical fit), kelvin.
double inverse_svp(double e) {
    const double d = std::pow(e, 0.0915) - 1.2035;
    return std::pow(10.0, 2.4082965 + 0.0498646455 * std::log10(e)) - 7.08475 + 38.9114 * d * d;
}

// Vapour pressure meant by a humidity argument: <= 100 is already a pressure.
// -9999 when the argument is no temperature (NaN): callers test for it before
// using the value as a pressure.
float vapour_of(float t) { return t <= 100.0f ? t : vapor_pr(t); }

// Saturation mixing ratio as the moist-adiabat search needs it: where the
// vapour pressure reaches the air's pressure the ratio has no bound, so keep it
// finite, positive and rising with e, and a moist adiabat searched near 1 hPa
// keeps to the cold end, not to 373 K.
float search_mix_ratio(float t, float p) {
    const double e = vapour_of(t);
    const double dry = std::max(static_cast<double>(p) - e, 1e-3 * p);
    return static_cast<float>(kEps1000 * e / dry);
}

float to_kelvin_from_f(double f) { return result(273.15 + 5.0 * (f - 32.0) / 9.0); }

}  // namespace

extern "C" {

float vapor_pr(float t) {
    if (t < 0.0f) return kMissing;
    if (t < 100.0f) return 0.0f;
    return result(svp(t));
}

float temp_vapor_pr(float e) {
    if (e <= 0.0f) return 0.0f;
    return result(inverse_svp(e));
}

float mix_ratio(float t, float p) {
    if (missing(t) || missing(p)) return kMissing;
    if (t <= 0.0f || p <= 0.0f) return 0.0f;
    const double e = vapour_of(t);
    if (missing(static_cast<float>(e)) || e >= p) return kMissing;  // no dry air left to mix the vapour into
    return result(kEps1000 * e / (p - e));
}

float spec_hum(float t, float p) {
    if (missing(t) || missing(p)) return kMissing;
    if (t <= 0.0f || p <= 0.0f) return 0.0f;
    const double e = vapour_of(t);
    if (missing(static_cast<float>(e)) || e >= p) return kMissing;  // more vapour than air
    return result(kEps1000 * e / p);
}

float temp_on_mixrat(float w, float p) {
    if (w <= 0.0f || p <= 0.0f) return 0.0f;
    const double e = static_cast<double>(w) * p / (kEps1000 + w);
    return result(inverse_svp(e));
}

float dew_temp(float t, float rh) {
    if (missing(rh) || t <= 0.0f) return kMissing;
    rh = std::clamp(rh, 2.0f, 100.0f);
    const float es = vapor_pr(t);
    if (missing(es)) return kMissing;  // t is no temperature (NaN)
    return temp_vapor_pr(es * rh / 100.0f);
}

float rel_hum(float t, float td) {
    if (t <= 0.0f || td <= 0.0f) return kMissing;
    // Each argument by its own rule: 100 or less is a vapour pressure already.
    const float e = vapour_of(td), es = vapour_of(t);
    if (missing(e) || !(es > 0.0f)) return kMissing;
    return result(100.0f * e / es);
}

float pot_temp(float t, float p) {
    if (p <= 0.0f || t <= 0.0f) return kMissing;
    return result(t * std::pow(1000.0 / p, kKappa));
}

float temp_on_dryad(float theta, float p) {
    if (theta <= 0.0f || p <= 0.0f) return 0.0f;
    return result(theta * std::pow(p / 1000.0, kKappa));
}

float virt_temp(float t, float td, float p) {
    // Written to refuse NaN too: with a mixing ratio given, p is not read.
    if (!(t > 0.0f) || !(td >= 0.0f) || !(p >= 0.0f)) return kMissing;
    if (td == 0.0f) return result(t);
    const double w = td <= 100.0f ? td : mix_ratio(td, p);
    if (missing(static_cast<float>(w))) return kMissing;
    return result(t * (1.0 + kVirtual * w / 1000.0));
}

float virt_pot_temp(float t, float td, float p) {
    if (t <= 0.0f || td < 0.0f || p < 0.0f) return kMissing;
    if (td == 0.0f) return pot_temp(t, p);
    if (p == 0.0f) return kMissing;  // (1000/p) has no value at p = 0
    const float tv = virt_temp(t, td, p);
    if (missing(tv)) return kMissing;
    return result(tv * std::pow(1000.0 / p, kKappa));
}

float thetae_on_satad(float t, float p) {
    if (t <= 0.0f || p <= 0.0f) return 0.0f;
    const float w = mix_ratio(t, p);
    if (missing(w)) return kMissing;  // vapour pressure at or above the pressure
    return result(t * std::pow(1000.0 / p, kKappa) / std::exp(-kLatent * static_cast<double>(w) / t));
}

float temp_on_satad(float thetae, float p) {
    if (!(thetae > 0.0f) || !(p > 0.0f && p <= 2000.0f)) return kMissing;  // NaN too
    // Halving search on T: the saturated adiabat through (T, p) has thetae.
    float t = 253.16f;
    float step = 120.0f;
    for (int i = 0; i < 12; ++i) {
        const float w = search_mix_ratio(t, p);
        const float theta = pot_temp(t, p);
        step /= 2.0f;
        const double f = thetae * std::exp(-kLatent * w / t) - theta;
        if (f * f < 2e-5) return t;
        t = f > 0 ? t + step : t - step;
    }
    return t;
}

float lcl_pres(float t, float td, float p) {
    if (t <= 100.0f || td <= 100.0f || !(p > 0.0f && p <= 1100.0f)) return kMissing;
    // Saturated air condenses where it is: the inverse fits would otherwise put
    // its condensation level a little below the parcel.
    if (td >= t) return p;
    const float w = mix_ratio(td, p);
    const float theta = pot_temp(t, p);
    if (missing(w) || missing(theta)) return kMissing;
    const float start = p;
    for (int i = 0;; ++i) {
        const double d = static_cast<double>(temp_on_mixrat(w, p)) - temp_on_dryad(theta, p);
        // Rising air condenses at or above its own level, never below it.
        if (i > 7 || d * d <= 1e-4) return std::min(p, start);
        p = result(p * std::pow(2.0, 0.02 * d));
        if (!(p > 0.0f)) return kMissing;  // the iteration left every pressure
    }
}

float lcl_temp(float t, float p, float p_lcl) { return temp_on_dryad(pot_temp(t, p), p_lcl); }

float eq_pot_temp(float t, float td, float p) {
    if (t <= 0.0f || td < 0.0f || p < 0.0f) return kMissing;
    if (td == 0.0f) return pot_temp(t, p);
    const float p_lcl = lcl_pres(t, td, p);
    if (missing(p_lcl)) return kMissing;
    return thetae_on_satad(lcl_temp(t, p, p_lcl), p_lcl);
}

float wet_bulb(float t, float td, float p) {
    if (t <= 0.0f || td < 0.0f || p < 0.0f) return kMissing;
    if (td == 0.0f) return 0.0f;
    const float p_lcl = lcl_pres(t, td, p);
    if (missing(p_lcl)) return kMissing;
    return temp_on_satad(thetae_on_satad(lcl_temp(t, p, p_lcl), p_lcl), p);
}

float wet_bulb_pot_temp(float t, float td, float p) {
    if (t <= 0.0f || td < 0.0f || p < 0.0f) return kMissing;
    if (td == 0.0f) return 0.0f;
    const float p_lcl = lcl_pres(t, td, p);
    if (missing(p_lcl)) return kMissing;
    return temp_on_satad(thetae_on_satad(lcl_temp(t, p, p_lcl), p_lcl), 1000.0f);
}

float conv_temp(float w, float p_ccl, float p) {
    return temp_on_dryad(pot_temp(temp_on_mixrat(w, p_ccl), p_ccl), p);
}

float interp_temp(float t1, float t2, float p1, float p2, float p) {
    if (p1 <= 0.0f || p2 <= 0.0f) return kMissing;
    if (missing(t1) && missing(t2)) return kMissing;
    if (missing(t1)) return result(t2);
    if (missing(t2)) return result(t1);
    if (p <= 0.0f) return kMissing;  // no level below zero pressure
    if (p1 == p2) return result(t1);  // no gradient to follow
    return result(t1 - std::log(static_cast<double>(p) / p1) * (t2 - t1)
                                       / std::log(static_cast<double>(p1) / p2));
}

float sfc_pr_alt(float alt, float elev) {
    if (alt <= 0.0f || missing(elev)) return kMissing;
    // Above about 44 330 m the standard atmosphere has no temperature left.
    const double base = (288.15 - 0.0065 * elev) / 288.15;
    if (base < 0.0) return kMissing;
    return result(alt * std::pow(base, 5.2558));
}

float pres_alt(float p) {
    if (p <= 0.0f) return kMissing;  // log of a non-positive pressure has no altitude
    // US standard atmosphere 1976: isothermal above the 11 km tropopause.
    if (p < 226.32f) return result(11000.0 + 6341.62 * std::log(226.32 / p));
    return result((288.15 - 288.15 * std::pow(p / 1013.25, 0.190263)) / 0.0065);
}

float wind_chill_temp(float t, float v) {
    if (v < 0.0f || t < 0.0f) return kMissing;
    if (v < 2.0f || t > 306.15f) return result(t);
    v = std::min(v, 26.0f);
    return result(306.15 - (0.474266 + 0.453843 * std::sqrt(v) - 0.0453843 * v) * (306.15 - t));
}

float wind_chill_temp2(float t, float v) {
    if (v < 0.0f || t < 0.0f) return kMissing;
    const double w = 0.6215 * t + 116.514 + std::pow(v, 0.16) * (0.4863 * t - 146.774);
    if (std::isnan(w)) return kMissing;  // std::min would hand t back for a NaN wind
    return result(std::min<double>(t, w));
}

float wind_chill(float t, float v) {
    if (v < 0.0f || t < 0.0f) return kMissing;
    if (v < 2.0f || t > 306.15f) return result(t);
    v = std::min(v, 26.0f);
    return result((306.15 - t) * (10.45 + 10.0 * std::sqrt(v) - v) * 1.1627);
}

float heat_index(float t, float td) {
    if (t < 0.0f || td < 0.0f || td > t) return kMissing;
    const double T = 32.0 + 9.0 * (t - 273.15) / 5.0;
    const double es = vapor_pr(t);
    if (es <= 0.0) return kMissing;
    const float e = vapor_pr(td);
    if (missing(e)) return kMissing;  // td is no temperature (NaN)
    const double R = 100.0 * e / es;
    const double a = 0.0936 * R + 1.2 * (T - 68.0) + 60.8;
    if (a < 77.0) return to_kelvin_from_f(a);
    // Rothfusz-style regression of Steadman's apparent temperature (NWS).
    const double T2 = T * T, T3 = T2 * T, R2 = R * R, R3 = R2 * R;
    const double h = 16.0 + 0.185212 * T + 5.37941 * R - 0.100254 * T * R + 0.00941695 * T2
                     + 0.00728898 * R2 + 3.45372e-4 * T2 * R - 8.14971e-4 * T * R2
                     + 1.02102e-5 * T2 * R2 - 3.8646e-5 * T3 + 2.91583e-5 * R3
                     + 1.42721e-6 * T3 * R + 1.97483e-7 * T * R3 - 2.18429e-8 * T3 * R2
                     + 8.43296e-10 * T2 * R3 - 4.81975e-11 * T3 * R3;
    return to_kelvin_from_f(h);
}

float humiture(float t, float td) {
    if (t < 0.0f || td < 0.0f) return kMissing;
    const float e = vapor_pr(td);
    if (missing(e)) return kMissing;  // td is no temperature (NaN)
    const double x = e - 21.0;
    if (x < 0.0) return result(t);
    return result(32.0 + 9.0 * (t - 273.15) / 5.0 + x);
}

float temp_hum_index(float t, float td) {
    if (t < 0.0f || td < 0.0f) return kMissing;
    return result(17.5f + 0.55f * t + 0.2f * td);
}

float calc_earth_dist(float lat1, float lon1, float lat2, float lon2) {
    const double p1 = lat1 * kDegToRad, p2 = lat2 * kDegToRad;
    double c = std::sin(p1) * std::sin(p2) + std::cos(p1) * std::cos(p2) * std::cos((lon1 - lon2) * kDegToRad);
    c = std::clamp(c, -1.0, 1.0);  // rounding may push |cos| past 1 for equal points
    return result(100.0 * 63.713 * std::acos(c));  // NaN for longitudes too large to subtract
}

}  // extern "C"
