// Coded groups of the upper-air text forms, after the WMO TEMP code:
// pressure/height PPhhh, temperature/dew point TTTdd, wind dddff.
// Decoders never fail on bad digits: a field that is not a number is
// missing. Encoders always write five characters (three for "PP/").
#include "ua_priv.h"

#include <cmath>
#include <cstdio>

namespace zor::upa {
namespace {

// The value of n digits, or -1 when any of them is not a digit.
int digits(std::string_view s, std::size_t at, std::size_t n) {
    if (s.size() < at + n) return -1;
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        const char c = s[i];
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

bool missing_group(std::string_view g) { return g.empty() || g == "X" || g == "99999"; }

// The indicator PP of the standard levels, with their pressures.
struct PressureCode {
    int pp;
    float p;
};
constexpr PressureCode kCodes[] = {
    {0, 1000}, {92, 925}, {85, 850}, {70, 700}, {50, 500}, {40, 400}, {30, 300}, {25, 250},
    {20, 200}, {15, 150}, {10, 100}, {7, 70},   {5, 50},   {3, 30},   {2, 20},   {1, 10},
};

// Height of a standard level from its three-digit field: the field holds the
// last digits of the height in metres (decametres from 500 hPa up) and the
// level's usual height range supplies the rest.
float level_height(float p, int h) {
    const int ip = static_cast<int>(p);
    switch (ip) {
    case 1000: return static_cast<float>(h >= 500 ? 500 - h : h);
    case 925: return static_cast<float>(h);
    case 850: return static_cast<float>(1000 + h);
    case 700: return static_cast<float>(h > 500 ? h + 2000 : h + 3000);
    case 500:
    case 400: return static_cast<float>(10 * h);
    case 300:
    case 250: return static_cast<float>(h > 500 ? 10 * h : 10000 + 10 * h);
    case 200:
    case 150:
    case 100:
    case 70: return static_cast<float>(10000 + 10 * h);
    case 50: return static_cast<float>(h > 500 ? 10 * h + 10000 : 10 * h + 20000);
    case 30:
    case 20: return static_cast<float>(20000 + 10 * h);
    case 10: return static_cast<float>(h > 500 ? 10 * h + 20000 : 10 * h + 30000);
    case 7:
    case 5: return static_cast<float>(30000 + 10 * h);
    case 3:
    case 2: return static_cast<float>(h > 500 ? 10 * h + 30000 : 10 * h + 40000);
    case 1: return static_cast<float>(h > 500 ? 10 * h + 40000 : 10 * h + 50000);
    default: return static_cast<float>(h);  // not a standard level: as given
    }
}

void put_missing(char out[8]) { std::snprintf(out, 8, "99999"); }

}  // namespace

int dec_ph(std::string_view g, float& p, float& h) {
    p = kMiss;
    h = kMiss;
    if (missing_group(g) || g.size() < 2) return -1;
    if (g[0] == '-') {
        const int d = digits(g, 1, 1);
        if (d < 0) return -1;
        p = static_cast<float>(d);
    } else {
        const int pp = digits(g, 0, 2);
        if (pp < 0) return -1;
        if (pp == 99 || pp == 88 || pp == 77) {
            // Surface, tropopause and maximum wind carry their pressure in
            // place of the height.
            const int ppp = digits(g, 2, 3);
            if (ppp < 0) return pp == 99 ? -1 : 0;
            p = static_cast<float>(pp == 99 && ppp < 100 ? ppp + 1000 : ppp);
            return 0;
        }
        p = static_cast<float>(pp * 10);
        for (const auto& c : kCodes)
            if (c.pp == pp) p = c.p;
    }
    const int hhh = digits(g, 2, 3);
    if (hhh >= 0) h = level_height(p, hhh);
    return 0;
}

int dec_td(std::string_view g, float& t, float& td) {
    t = kMiss;
    td = kMiss;
    if (missing_group(g)) return -1;
    const int ttt = digits(g, 0, 3);
    if (ttt < 0 || ttt == 999) return 0;
    // The parity of the tenths carries the sign: even positive, odd negative.
    t = (ttt % 2 == 0 ? 1.0f : -1.0f) * static_cast<float>(ttt) / 10.0f;
    const int dd = digits(g, 3, 2);
    if (dd < 0 || dd == 99 || (dd > 50 && dd < 56)) return 0;
    const float dep = dd <= 50 ? static_cast<float>(dd) / 10.0f : static_cast<float>(dd - 50);
    td = t - dep;
    return 0;
}

int dec_wd(std::string_view g, float& dir, float& spd) {
    dir = kMiss;
    spd = kMiss;
    if (missing_group(g)) return -1;
    const int ddd = digits(g, 0, 3);
    const int ff = digits(g, 3, 2);
    if (ddd < 0 || ff < 0 || ddd == 999) return -1;
    const int s = (ddd % 5) * 100 + ff;
    const int d = ddd - ddd % 5;
    if (s > 250 || d > 360) return -1;
    dir = static_cast<float>(d);
    spd = static_cast<float>(s);
    return 0;
}

int enc_ph(float p, float h, char out[8]) {
    if (missing(p) || p < 1.0f || p >= 10000.0f) {
        put_missing(out);
        return -1;
    }
    char pp[4];
    if (p < 10.0f)
        std::snprintf(pp, sizeof pp, "-%1d", static_cast<int>(p));
    else
        std::snprintf(pp, sizeof pp, "%2.2d", static_cast<int>(p / 10.0f) % 100);
    if (missing(h) || std::fabs(h) > 1.0e6f) {
        std::snprintf(out, 8, "%s/", pp);
        return 0;
    }
    if (h < 0) h = 500.0f - h;
    const int ih = static_cast<int>(h);
    const int field = p <= 500.0f ? (ih % 10000) / 10 : ih % 1000;
    std::snprintf(out, 8, "%s%3.3d", pp, field);
    return 0;
}

int enc_td(float t, float td, char out[8]) {
    if (missing(t) || std::fabs(t) > 1000.0f) {
        put_missing(out);
        return -1;
    }
    const int t10 = static_cast<int>(10.0f * (t + 0.01f));
    int ttt = t10 >= 0 ? t10 - t10 % 2 : 1 - (t10 / 2) * 2;
    // Three digits hold 99.8 (even) and -99.7 (odd) at most; 999 means missing.
    if (ttt > 998) ttt = t10 >= 0 ? 998 : 997;
    int dd = 99;
    if (!missing(td) && std::fabs(td) <= 1000.0f) {
        int d = static_cast<int>(10.0f * (t - td + 0.01f));
        if (d < 0) d = 0;  // a dew point above the temperature: saturated
        if (d >= 60)
            d = d / 10 + 50;
        else if (d >= 50)
            d = 50;
        // 99 is the missing code: depressions of 49 degrees and more stay 98.
        dd = d > 98 ? 98 : d;
    }
    std::snprintf(out, 8, "%3.3d%2.2d", ttt, dd);
    return 0;
}

int enc_wd(float dir, float spd, char out[8]) {
    if (missing(dir) || missing(spd) || dir < 0 || spd < 0 || dir > 362.0f || spd > 250.5f) {
        // Beyond what dddff can say (and what the decoder accepts).
        put_missing(out);
        return -1;
    }
    const int sp = static_cast<int>(0.01f + spd);
    const int ddd = static_cast<int>(2.5f + dir) / 5 * 5 + sp / 100;
    std::snprintf(out, 8, "%3.3d%2.2d", ddd, sp % 100);
    return 0;
}

}  // namespace zor::upa

namespace {
char g_coded[8] = "99999";  // the text of the last encoded group
}

extern "C" {

int decd_ph(const char* group, float* p, float* h) {
    float a = 0, b = 0;
    const int rc = zor::upa::dec_ph(group ? std::string_view(group) : std::string_view(), a, b);
    if (p) *p = a;
    if (h) *h = b;
    return rc;
}

int decd_td(const char* group, float* t, float* td) {
    float a = 0, b = 0;
    const int rc = zor::upa::dec_td(group ? std::string_view(group) : std::string_view(), a, b);
    if (t) *t = a;
    if (td) *td = b;
    return rc;
}

int decd_wd(const char* group, float* dir, float* spd) {
    float a = 0, b = 0;
    const int rc = zor::upa::dec_wd(group ? std::string_view(group) : std::string_view(), a, b);
    if (dir) *dir = a;
    if (spd) *spd = b;
    return rc;
}

int encd_ph(float p, float h) { return zor::upa::enc_ph(p, h, g_coded); }
int encd_td(float t, float td) { return zor::upa::enc_td(t, td, g_coded); }
int encd_wd(float dir, float spd) { return zor::upa::enc_wd(dir, spd, g_coded); }
const char* encd_text(void) { return g_coded; }

}  // extern "C"
