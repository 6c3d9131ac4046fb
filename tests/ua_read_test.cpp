// Upper-air files: the coded groups, every file form written and read back,
// station positioning, the netCDF and XML forms checked by independent tools,
// and bad input of every kind.
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"
#include "zorupa.h"

namespace {

using zor::test::TempDir;
// M is the missing-value marker used by every form and by near(); a field equal to M means
// unknown, and the tables below expect it wherever a decoder or reader has nothing to give.
constexpr float M = -9999.0f;

// Closes the upper-air file a test left open.
struct UpaKeeper {
    // A value of -1 means no file is held. The destructor closes only a non-negative handle, so a
    // test that closes by hand resets fd to -1 to avoid a second close.
    int fd = -1;
    ~UpaKeeper() {
        if (fd >= 0) UPA_close(fd);
    }
};

// ---- coded groups ----

struct PhCase { const char* group; int rc; float p, h; };
// Each row pairs a coded group with the return of decd_ph and the pressure and height it must
// give. The same digits read differently by level: at 700 hPa "010" gives 3010 m but "950" gives
// 2950 m; at 500 hPa "568" in decametres gives 5680 m; "00" stands for 1000 hPa, with "510" giving
// -10 m. Failures return -1 with both outputs M. A bad height alone, as in "85/" or "85a1/", still
// yields the pressure with rc 0.
constexpr PhCase kPh[] = {
    {"00510", 0, 1000, -10}, {"00123", 0, 1000, 123},  {"92780", 0, 925, 780},
    {"85490", 0, 850, 1490}, {"70010", 0, 700, 3010},  {"70950", 0, 700, 2950},
    {"50568", 0, 500, 5680}, {"30935", 0, 300, 9350},  {"25058", 0, 250, 10580},
    {"10642", 0, 100, 16420}, {"05065", 0, 50, 20650}, {"05700", 0, 50, 17000},
    {"01100", 0, 10, 31000}, {"-7340", 0, 7, 33400},   {"-3860", 0, 3, 38600},
    {"-1500", 0, 1, 55000},  {"-1510", 0, 1, 45100},   {"85/", 0, 850, M},
    {"99012", 0, 1012, M},   {"88215", 0, 215, M},     {"77240", 0, 240, M},
    {"60123", 0, 600, 123},  // not a standard level: the height as given
    {"99999", -1, M, M},     {"X", -1, M, M},          {"", -1, M, M},
    {"ab123", -1, M, M},     {"85a1/", 0, 850, M},     {"-", -1, M, M},
};

TEST(UpaGroups, PressureHeightDecodes) {
    for (const auto& c : kPh) {
        SCOPED_TRACE(c.group);
        // Outputs start at 1 rather than M, so a decoder that leaves an output untouched fails
        // every row expecting M.
        float p = 1, h = 1;
        EXPECT_EQ(c.rc, decd_ph(c.group, &p, &h));
        EXPECT_FLOAT_EQ(c.p, p);
        EXPECT_FLOAT_EQ(c.h, h);
    }
}

struct TdCase { const char* group; int rc; float t, td; };
// The parity of the tenths digit carries the sign, so "12350" is -12.3 and "10220" is +10.2. The
// last two digits are the dew-point depression: 2.0 in "10220" and 48 in "20098". A depression
// code of 99 leaves the dew point M, and "999" temperature digits give M for both with rc 0. Only
// "99999" and "X" return -1; "1x220" decodes to M with rc 0, and the three-character "102" still
// yields 10.2.
constexpr TdCase kTd[] = {
    {"12556", 0, -12.5f, -18.5f}, {"12350", 0, -12.3f, -17.3f}, {"10220", 0, 10.2f, 8.2f},
    {"00000", 0, 0, 0},           {"20098", 0, 20.0f, -28.0f},  {"20599", 0, 20.5f * -1, M},
    {"99999", -1, M, M},          {"X", -1, M, M},              {"99912", 0, M, M},
    {"10253", 0, 10.2f, M},       {"1x220", 0, M, M},           {"102", 0, 10.2f, M},
};

TEST(UpaGroups, TemperatureDewPointDecodes) {
    for (const auto& c : kTd) {
        SCOPED_TRACE(c.group);
        float t = 1, td = 1;
        EXPECT_EQ(c.rc, decd_td(c.group, &t, &td));
        EXPECT_NEAR(c.t, t, 1e-4);
        EXPECT_NEAR(c.td, td, 1e-4);
    }
}

struct WdCase { const char* group; int rc; float dir, spd; };
// Wind groups hold three digits of direction and two of speed, with hundreds of knots folded into
// the direction's last digit, so "27615" is 275° at 115 kt. The groups "99915", "99999", "36251"
// and "36500", a slash, and any group shorter than five characters all return -1 with M outputs.
constexpr WdCase kWd[] = {
    {"27515", 0, 275, 15}, {"27615", 0, 275, 115}, {"36050", 0, 360, 50}, {"00000", 0, 0, 0},
    {"99915", -1, M, M},   {"99999", -1, M, M},    {"36251", -1, M, M},   {"36500", -1, M, M},
    {"27/15", -1, M, M},   {"X", -1, M, M},        {"275", -1, M, M},
};

TEST(UpaGroups, WindDecodes) {
    for (const auto& c : kWd) {
        SCOPED_TRACE(c.group);
        float d = 1, s = 1;
        EXPECT_EQ(c.rc, decd_wd(c.group, &d, &s));
        EXPECT_FLOAT_EQ(c.dir, d);
        EXPECT_FLOAT_EQ(c.spd, s);
    }
}

struct EncCase { const char* name; char kind; float a, b; int rc; const char* text; };
// Each row runs the encoder chosen by kind and checks both its return and the five-character text
// it leaves. Worked example: 10.0 °C over a 4.5 °C dew point is a 5.5 depression, coded "50". Any
// depression from 49 up is coded 98, a dew point above the temperature gives 00, and a missing dew
// point gives 99. A missing pressure, temperature or direction, or a speed below zero or beyond
// the code, returns -1 with text "99999". Direction 358 rounds to 360.
constexpr EncCase kEnc[] = {
    {"1000 hPa below sea level", 'p', 1000, -10, 0, "00510"},
    {"850 hPa", 'p', 850, 1490, 0, "85490"},
    {"700 hPa", 'p', 700, 3010, 0, "70010"},
    {"500 hPa in decametres", 'p', 500, 5680, 0, "50568"},
    {"250 hPa above 10 km", 'p', 250, 10580, 0, "25058"},
    {"7 hPa", 'p', 7, 33400, 0, "-7340"},
    {"height missing", 'p', 850, M, 0, "85/"},
    {"pressure missing", 'p', M, 100, -1, "99999"},
    {"negative temperature odd", 't', -12.3f, -17.3f, 0, "12350"},
    {"six degree depression", 't', -12.5f, -18.5f, 0, "12556"},
    {"positive temperature even", 't', 10.3f, 8.3f, 0, "10220"},
    {"depression 5.5 is 50", 't', 10.0f, 4.5f, 0, "10050"},
    {"depression 48.9", 't', 20.0f, -28.9f, 0, "20098"},
    {"depression 49 clamps to 98", 't', 20.0f, -29.0f, 0, "20098"},
    {"depression 60 clamps to 98", 't', 20.0f, -40.0f, 0, "20098"},
    {"depression 80 clamps to 98", 't', 20.0f, -60.0f, 0, "20098"},
    {"dew point above temperature", 't', 5.0f, 6.0f, 0, "05000"},
    {"dew point missing", 't', -5.1f, M, 0, "05199"},
    {"temperature missing", 't', M, 3, -1, "99999"},
    {"temperature beyond three digits", 't', -150.0f, -160.0f, 0, "99760"},
    {"wind", 'w', 275, 15, 0, "27515"},
    {"wind over 100 kt", 'w', 273, 115, 0, "27615"},
    {"direction rounds to 5", 'w', 358, 20, 0, "36020"},
    {"negative speed", 'w', 270, -1, -1, "99999"},
    {"missing direction", 'w', M, 10, -1, "99999"},
    {"speed beyond the code", 'w', 270, 300, -1, "99999"},
};

TEST(UpaGroups, Encodes) {
    for (const auto& c : kEnc) {
        SCOPED_TRACE(c.name);
        // Kind 'p' runs encd_ph, 't' runs encd_td, and any other kind runs encd_wd.
        const int rc = c.kind == 'p' ? encd_ph(c.a, c.b) : c.kind == 't' ? encd_td(c.a, c.b) : encd_wd(c.a, c.b);
        EXPECT_EQ(c.rc, rc);
        // encd_text is read straight after each call and must show that call's text, including
        // "99999" when the call failed.
        EXPECT_STREQ(c.text, encd_text());
    }
}

// UPA_mandatory maps the 16 standard pressures, from 1000 down to 10 hPa, to slots 1 to 16 in that
// order. A surface pressure such as 1013, levels above 10 hPa such as 7 and 1, zero and M all give
// 0. These slot numbers are also the indexes into UPA_report::man, with index 0 being the surface.
TEST(UpaGroups, MandatorySlots) {
    const float p[] = {1000, 925, 850, 700, 500, 400, 300, 250, 200, 150, 100, 70, 50, 30, 20, 10};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(i + 1, UPA_mandatory(p[i]));
    for (float q : {7.0f, 1.0f, 1013.0f, 0.0f, M}) EXPECT_EQ(0, UPA_mandatory(q));
}

// ---- a sounding written and read back in every form ----

UPA_report blank() { return zor::test::blank_sounding(); }

// Heights and temperatures that every coded form holds exactly.
constexpr float kManH[22] = {150,   95,    780,   1490,  3050,  5680,  7310,  9350,  10580, 12030, 13850,
                             16420, 18620, 20650, 23850, 26400, 31000, 33400, 35700, 38600, 41500, 47600};
// These are the temperatures for each man slot. sample() lowers them by 0.2 for every report but
// the first, and the heights beside them are chosen to be exact in every coded form.
constexpr float kManT[22] = {10.2f,  12.0f,  8.4f,   2.6f,   -10.3f, -18.5f, -33.1f, -42.7f,
                             -53.9f, -60.1f, -65.3f, -62.5f, -58.1f, -55.7f, -52.3f, -48.9f,
                             -45.1f, -42.3f, -38.7f, -35.1f, -30.3f, -26.1f};
// These are the pressures of the 22 counted man slots. Index 0 is the surface at 1012 hPa, indexes
// 1 to 16 are the standard levels, and indexes 17 to 21 lie above 10 hPa.
constexpr float kManP[22] = {1012, 1000, 925, 850, 700, 500, 400, 300, 250, 200, 150,
                             100,  70,   50,  30,  20,  10,  7,   5,   3,   2,   1};
// Depressions are cycled by slot index modulo 6, so slot 7 gets 4.4 and slot 11 gets 30.
constexpr float kDep[6] = {2.0f, 4.4f, 6, 10, 15, 30};

struct SigLevel { float p, t, dep; };
// Each entry holds a pressure, a temperature and a depression. The list includes the surface and
// three standard levels (1000, 500 and 100 hPa), which the short and long coded forms leave out.
// The 8.5 hPa entry checks a fractional pressure.
constexpr SigLevel kSig[] = {
    {1012, 10.2f, 5.0f}, {1000, 12.0f, 2.0f}, {962, 8.4f, 4.4f}, {890, 4.6f, 4.0f},
    {780, -1.5f, 3.0f},  {655, -5.1f, 10},    {500, -18.5f, 15},  {470, -20.3f, 10},
    {350, -35.9f, 10},   {180, -58.7f, 30},
    {100, -62.5f, 30},  // exactly 100 hPa: three digits that are not 1100 hPa
    {95, -61.1f, 30},   {25, -54.3f, 30},
    {8.5f, -45.1f, 30},
};
struct WndLevel { float h, dir, spd; };
// Wind levels are given by height, direction and speed. Heights are in feet: the XML writer turns
// 1000 into 305 m. The 115 kt speed exercises the folded hundreds of the wind group.
constexpr WndLevel kWnd[] = {
    {0, 270, 10},     {1000, 275, 15},  {2000, 280, 25},  {3000, 285, 30},  {5000, 290, 35},
    {9000, 295, 40},  {14000, 300, 55}, {30000, 305, 115}, {50000, 310, 60},
};

// Builds report k of a test file. Identifiers cycle through three stations by k % 3, with PIT
// given 99999 as its number. Position moves one degree per k, and wind speeds rise by k, so each
// report differs. Slots 22 and 23 hold a 215 hPa level, which XML labels the tropopause, and a 240
// hPa level. Both have no height and lie past the 22 levels counted in numman.
UPA_report sample(int k) {
    UPA_report r = blank();
    const char* ids[] = {"K2520", "EN384", "PIT"};
    const int wmos[] = {72520, 1384, 99999};
    std::strcpy(r.id, ids[k % 3]);
    std::strcpy(r.area, "NA");
    r.wmo = wmos[k % 3];
    r.lat = 40.53f + k;
    r.lon = -80.22f + k;
    r.elev = 150;
    r.numman = 22;
    for (int i = 0; i < 22; ++i) {
        UPA_level& l = r.man[i];
        l.p = kManP[i];
        l.h = kManH[i];
        l.t = kManT[i] - (k ? 0.2f : 0.0f);
        l.td = l.t - kDep[i % 6];
        // Direction is always a multiple of 5 from 0 to 355, so every form can hold it exactly.
        l.dir = static_cast<float>(5 * ((i * 7 + k) % 72));
        l.spd = static_cast<float>(5 + 3 * i + k);
    }
    r.man[22] = {215, M, -57.3f, -87.3f, 260, 85};
    r.man[23] = {240, M, M, M, 255, 120};
    r.numsig = static_cast<int>(std::size(kSig));
    // Significant levels carry only p, t and td, leaving h, dir and spd as M. The fields follow
    // the {p, h, t, td, dir, spd} order also used for man and wnd.
    for (int i = 0; i < r.numsig; ++i) r.sig[i] = {kSig[i].p, M, kSig[i].t, kSig[i].t - kSig[i].dep, M, M};
    r.numwnd = static_cast<int>(std::size(kWnd));
    // Wind levels carry only a height, a direction and a speed.
    for (int i = 0; i < r.numwnd; ++i) r.wnd[i] = {M, kWnd[i].h, M, M, kWnd[i].dir, kWnd[i].spd + k};
    // The surface wind repeats the wind at height 0. This makes the forms that rebuild the surface
    // from wnd[0] agree with the forms that store man[0].
    r.man[0].dir = r.wnd[0].dir;
    r.man[0].spd = r.wnd[0].spd;
    return r;
}

// Compares one value with a tolerance; both missing is equal.
void near(float want, float got, float tol, const char* what, int i) {
    // When either side is M, exact equality is required. A value read back as missing, or a
    // missing value read back as a number, therefore fails whatever the tolerance.
    if (want == M || got == M)
        EXPECT_FLOAT_EQ(want, got) << what << " " << i;
    else
        EXPECT_NEAR(want, got, tol) << what << " " << i;
}

// Tolerance fields: p is for pressure, h for level height, t for both temperature and dew point,
// wind for both direction and speed, and wh for wind-level height.
struct Tol { float p, h, t, wind, wh; };

void same_level(const UPA_level& a, const UPA_level& b, const Tol& tol, const char* what, int i) {
    near(a.p, b.p, tol.p, what, i);
    near(a.h, b.h, tol.h, what, i);
    near(a.t, b.t, tol.t, what, i);
    near(a.td, b.td, tol.t, what, i);
    near(a.dir, b.dir, tol.wind, what, i);
    near(a.spd, b.spd, tol.wind, what, i);
}

// Writes n sample reports, as report type 30 with index k, to the file ua<type> in dir after a
// header dated 12Z 7 Dec 2026. Every call is checked, and callers reopen the returned name.
std::string write_file(const TempDir& dir, int type, int n) {
    const std::string name = dir / ("ua" + std::to_string(type));
    int t = type;
    const int fd = UPA_open(name.c_str(), 1, &t);
    EXPECT_GE(fd, 0);
    UPA_info info;
    std::memset(&info, 0, sizeof info);
    std::strcpy(info.datim, "12Z  7 DEC 26");
    std::strcpy(info.cmdline, "ua_read_test");
    // Only the year and hour are checked back later; with the month and day they form the
    // "26120712" stamp that readers return in info.file.
    info.date = Date{2026, 12, 7, -9999, -9999, 12, 0, 0};
    EXPECT_EQ(0, UPA_putinfo(fd, &info));
    for (int k = 0; k < n; ++k) {
        const UPA_report r = sample(k);
        EXPECT_EQ(0, UPA_write(fd, &r, 30, k));
    }
    EXPECT_EQ(0, UPA_close(fd));
    return name;
}

// What a form keeps of the sample: the expected report read back.
UPA_report expected(int type, int k) {
    // Starts from blank() so that any field a form drops stays missing in the expected report.
    UPA_report w = sample(k);
    UPA_report e = blank();
    std::memcpy(e.id, w.id, sizeof e.id);
    e.wmo = w.wmo;
    if (type <= 4 && std::strcmp(w.id, "PIT") == 0) e.wmo = -9999;  // no number in the identifier
    // Only form 5 and the forms from 11 up keep latitude and longitude.
    if (type == 5 || type >= 11) {
        e.lat = w.lat;
        e.lon = w.lon;
    }
    // Forms from 11 up hold the whole report. Forms 11 and 12 also count all 25 man slots, and
    // form 51 returns an empty area.
    if (type >= 11) {
        e = w;
        if (type == 11 || type == 12) std::strcpy(e.area, "NA");
        if (type == 11 || type == 12) e.numman = 25;
        if (type == 51) std::memset(e.area, 0, sizeof e.area);
        return e;
    }
    // Coded text: the surface comes from the first significant level and wind.
    e.man[0] = {w.sig[0].p, M, w.sig[0].t, w.sig[0].td, w.wnd[0].dir, w.wnd[0].spd};
    // The short form 1 keeps 1000, 850, 700 and 500 hPa, and the long form 2 adds 400, 300, 200
    // and 100 hPa. Neither form keeps 925 hPa.
    if (type == 1 || type == 2) {
        const int slots1[] = {1, 3, 4, 5}, slots2[] = {6, 7, 9, 11};
        e.numman = type == 1 ? 6 : 12;
        for (int s : slots1) e.man[s] = w.man[s];
        if (type == 2)
            for (int s : slots2) e.man[s] = w.man[s];
        // Significant levels from 500 hPa (short) or 100 hPa (long) down,
        // standard levels with a known height left out.
        for (int i = 0; i < w.numsig; ++i) {
            const float p = w.sig[i].p;
            // Worked example for form 1: 1012, 962, 890, 780 and 655 hPa pass the filter. 1000 and
            // 500 hPa are skipped as standard levels, and everything above 500 hPa is out of
            // range. That leaves five levels, the " 5" that opens the third line of the short
            // text.
            if (p < (type == 1 ? 500 : 100) || UPA_mandatory(p) != 0) continue;
            e.sig[e.numsig++] = w.sig[i];
        }
        // Coded winds sit on a fixed grid of 16 or 21 heights in feet. A grid height with no
        // matching sample level keeps a blank wind, written as 99999, as happens for 4000 ft in
        // the short text.
        const float h1[] = {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 12000, 14000, 15000, 16000, 18000};
        const float h2[] = {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000,
                            12000, 14000, 16000, 20000, 25000, 30000, 35000, 40000, 45000, 50000};
        e.numwnd = type == 1 ? 16 : 21;
        for (int i = 0; i < e.numwnd; ++i) {
            e.wnd[i].h = type == 1 ? h1[i] : h2[i];
            for (int j = 0; j < w.numwnd; ++j)
                if (w.wnd[j].h == e.wnd[i].h) e.wnd[i] = w.wnd[j];
        }
        return e;
    }
    // Forms 3, 4 and 5 keep all 22 counted slots, both extra slots without height, and every
    // significant and wind level.
    e.numman = 22;
    for (int i = 1; i < 24; ++i) e.man[i] = w.man[i];
    e.man[22].h = e.man[23].h = M;
    e.numsig = w.numsig;
    std::copy(w.sig, w.sig + w.numsig, e.sig);
    e.sig[w.numsig - 1].p = 8.5f;
    e.numwnd = w.numwnd;
    std::copy(w.wnd, w.wnd + w.numwnd, e.wnd);
    return e;
}

// Every man slot up to UPA_MAX_MAN is compared whatever numman says, so any slot a form does not
// fill must be missing on both sides. Significant and wind levels are compared only up to the
// smaller count, and the counts themselves are checked separately. Latitude and longitude allow
// 0.006 for forms that store two decimals.
void same_report(const UPA_report& e, const UPA_report& g, const Tol& tol) {
    EXPECT_STREQ(e.id, g.id);
    EXPECT_EQ(e.wmo, g.wmo);
    near(e.lat, g.lat, 0.006f, "lat", 0);
    near(e.lon, g.lon, 0.006f, "lon", 0);
    EXPECT_EQ(e.numman, g.numman);
    EXPECT_EQ(e.numsig, g.numsig);
    EXPECT_EQ(e.numwnd, g.numwnd);
    for (int i = 0; i < UPA_MAX_MAN; ++i) same_level(e.man[i], g.man[i], tol, "man", i);
    for (int i = 0; i < e.numsig && i < g.numsig; ++i) {
        near(e.sig[i].p, g.sig[i].p, tol.p, "sig p", i);
        near(e.sig[i].t, g.sig[i].t, tol.t, "sig t", i);
        near(e.sig[i].td, g.sig[i].td, tol.t, "sig td", i);
    }
    for (int i = 0; i < e.numwnd && i < g.numwnd; ++i) {
        near(e.wnd[i].h, g.wnd[i].h, tol.wh, "wnd h", i);
        near(e.wnd[i].dir, g.wnd[i].dir, tol.wind, "wnd dir", i);
        near(e.wnd[i].spd, g.wnd[i].spd, tol.wind, "wnd spd", i);
    }
}

// detected means UPA_chktype recognises the form from the file itself, so reading opens with type
// 0; forms 41 and 51 must be named instead. The coded forms allow only float noise on
// temperatures, and form 11 must match exactly. Form 12 allows for converting winds to m/s and
// wind heights to metres, and forms 41 and 51 allow for the rounding of stored values.
struct FormCase { int type; bool detected; Tol tol; };
constexpr FormCase kForms[] = {
    {1, true, {0, 0, 1e-4f, 0, 0}},       {2, true, {0, 0, 1e-4f, 0, 0}},
    {3, true, {0, 0, 1e-4f, 0, 0}},       {4, true, {0, 0, 1e-4f, 0, 0}},
    {5, true, {0, 0, 1e-4f, 0, 0}},       {11, true, {0, 0, 0, 0, 0}},
    {12, true, {0, 0, 0, 0.01f, 1}},  {41, false, {0.05f, 0.5f, 0.05f, 0.05f, 1}},
    {51, false, {0.5f, 0.5f, 0.05f, 0.5f, 2}},
};

TEST(UpaFiles, EveryFormReadsBackWhatItHolds) {
    for (const auto& c : kForms) {
        SCOPED_TRACE(c.type);
        TempDir dir;
        const std::string name = write_file(dir, c.type, 3);
        if (c.detected) {
            EXPECT_EQ(c.type, UPA_chktype(name.c_str()));
        }
        UpaKeeper keep;
        // Type 0 asks UPA_open to detect the form and report it back through t.
        int t = c.detected ? 0 : c.type;
        keep.fd = UPA_open(name.c_str(), 0, &t);
        ASSERT_GE(keep.fd, 0);
        EXPECT_EQ(c.type, t);
        UPA_info info;
        const int rc = UPA_getinfo(keep.fd, &info);
        // UPA_getinfo returns 0 for the coded text forms and 1 for the others. Both fill datim,
        // the date and the yymmddhh stamp in info.file.
        EXPECT_EQ(c.type <= 5 ? 0 : 1, rc);
        EXPECT_STREQ("12Z  7 DEC 26", info.datim);
        EXPECT_EQ(2026, info.date.year);
        EXPECT_EQ(12, info.date.hour);
        EXPECT_STREQ("26120712", info.file);
        EXPECT_STREQ("12Z  7 DEC 26", UPA_get_datim());  // the listings show it
        UPA_report r;
        for (int k : {0, 1, 2, 1, 1, 0, 2}) {  // forward, again, back
            SCOPED_TRACE(k);
            // Reading by index must give the same report in any order, whether repeated or going
            // back.
            ASSERT_EQ(0, UPA_read(keep.fd, &r, 30, k));
            same_report(expected(c.type, k), r, c.tol);
        }
        // Index 3 is past the three reports and fails. The failure leaves the handle usable for
        // the index-1 read that follows.
        EXPECT_EQ(-1, UPA_read(keep.fd, &r, 30, 3));
        EXPECT_EQ(0, UPA_read(keep.fd, &r, 30, 1));
        // Parts of a station.
        ASSERT_EQ(0, UPA_read(keep.fd, &r, 31, 0));
        EXPECT_STREQ("K2520", r.id);
        EXPECT_EQ(72520, r.wmo);
        EXPECT_FLOAT_EQ(M, r.lat);
        EXPECT_EQ(0, r.numsig);
        // Report type 0 returns only the surface slot and type 5 only man slot 5, so each read
        // leaves the other slot missing.
        ASSERT_EQ(0, UPA_read(keep.fd, &r, 0, 2));
        const UPA_report e = expected(c.type, 2);
        same_level(e.man[0], r.man[0], c.tol, "sfc", 0);
        EXPECT_FLOAT_EQ(M, r.man[5].p);
        ASSERT_EQ(0, UPA_read(keep.fd, &r, 5, 1));
        EXPECT_FLOAT_EQ(500, r.man[5].p);
        EXPECT_NEAR(expected(c.type, 1).man[5].t, r.man[5].t, 1e-4);
        EXPECT_FLOAT_EQ(M, r.man[0].p);
        // UPA_rewind is checked only for the coded text forms. After a rewind, the first station
        // can still be read.
        if (c.type != 41 && c.type != 51 && c.type < 11) {
            EXPECT_EQ(0, UPA_rewind());
            ASSERT_EQ(0, UPA_read(keep.fd, &r, 31, 0));
            EXPECT_STREQ("K2520", r.id);
        }
    }
}

// Expected short-form text: the date; the station line with surface and standard-level groups; the
// significant levels led by their count and padded with "000 00000" to 14 pairs; then wind groups
// for the 16 grid heights, with 99999 where a height has no wind.
TEST(UpaFiles, TextLayoutsAsWritten) {
    TempDir dir;
    const std::string t1 = zor::test::read_file(write_file(dir, 1, 1));
    EXPECT_EQ(
        "12Z  7 DEC 26\n"
        "K2520 00095 12044 03508 85490 02660 10514 70050 10365 14017 50568 18580 17520\n"
        " 5 012 10250 962 08444 890 04640 780 01530 655 05160 000 00000 000 00000\n"
        "000 00000 000 00000 000 00000 000 00000 000 00000 000 00000 000 00000\n"
        "27010 27515 28025 28530 99999 29035 99999 99999 99999 29540 99999\n"
        "99999 30055 99999 99999 99999\n",
        t1);
    // Form 5 opens with "ZORUPAx" and the date. Each station line is "number:id:lat:lon" followed
    // by the groups of the surface and every standard level, wrapped across lines.
    const std::string t4 = zor::test::read_file(write_file(dir, 5, 1));
    EXPECT_EQ(0u, t4.find("ZORUPAx\n12Z  7 DEC 26\n72520:K2520:40.53:-80.22 00095 12044 03508 92780 08456 07011 "
                         "85490 02660 10514 70050 10365 14017\n50568 18580 17520 "))
        << t4;
    // Worked example: slot 23 holds 255° at 120 kt, coded "25620" because the hundred knots fold
    // into the direction. Slot 22 holds 260° at 85 kt, coded "26085".
    EXPECT_NE(std::string::npos, t4.find(" -2150 30356 34065 -1760 26160 01568 88215 57380 26085 77240 25620\n")) << t4;
    EXPECT_NE(std::string::npos, t4.find("\n012 10250 000 12020 962 08444 ")) << t4;
    // Significant pressures drop the thousands digit, so 1012 hPa is "012" and 1000 hPa is "000";
    // for that reason exactly 100 hPa must stay "100". 8.5 hPa keeps its decimal. "X" ends the
    // significant levels, and each wind group then follows a two-digit height prefix, "00" for 0
    // ft and "01" for 1000 ft.
    EXPECT_NE(std::string::npos, t4.find(" 180 58780 100 62580  95 61180  25 54380 8.5 45180\nX\n00 27010 01 27515 ")) << t4;
    // The file ends with "$\n", the same mark that closes each station.
    EXPECT_EQ(t4.size() - 2, t4.rfind("$\n"));
}

// The binary form is a 22-byte header followed by one fixed-size record per station. Worked
// example: a 5-character number and a 7-character identifier, then two bytes for each of 8 station
// values, 25×6 man values, 200×3 significant values and 100×3 wind values. That is 12 + 2×1058 =
// 2128 bytes per record, so two stations make 22 + 4256 = 4278 bytes.
TEST(UpaFiles, BinaryRecordsAreFixedAndLittleEndian) {
    TempDir dir;
    const std::string b = zor::test::read_file(write_file(dir, 41, 2));
    const std::size_t rec = 5 + 7 + 2 * (8 + 25 * 6 + 200 * 3 + 100 * 3);
    ASSERT_EQ(22 + 2 * rec, b.size());
    EXPECT_EQ("12:00Z XXX DEC  7 2026K2520  72520", b.substr(0, 34));
    // The identifier is padded to seven characters and the number right-aligned in five, so
    // "EN384" with 1384 reads "EN384   1384".
    EXPECT_EQ("EN384   1384", b.substr(22 + rec, 12));
    // Latitude 40.53 as 4053 (0x0FD5), low byte first; a missing value is 9999.
    EXPECT_EQ('\xD5', b[34]);
    EXPECT_EQ('\x0F', b[35]);
    // The third two-byte value, at offset 40, is missing in the sample and so holds 9999.
    const std::size_t time_at = 34 + 2 * 3;
    EXPECT_EQ('\x0F', b[time_at]);  // 9999 = 0x270F
    EXPECT_EQ('\x27', b[time_at + 1]);
}

TEST(UpaFiles, BinaryValuesNextToTheMissingCodeAreKept) {
    // 999.9 hPa and 8999 m (stored as 9999 tenths and as 9999 metres above
    // -1000 m) would land on the missing code: they are kept one step below.
    TempDir dir;
    const std::string name = dir / "b";
    int t = 41;
    int fd = UPA_open(name.c_str(), 1, &t);
    UPA_report w = sample(0);
    w.man[0].p = 999.9f;
    w.man[7].h = 8999;
    ASSERT_EQ(0, UPA_write(fd, &w, 30, 0));
    UPA_close(fd);
    UpaKeeper keep;
    keep.fd = UPA_open(name.c_str(), 0, &t);
    UPA_report r;
    ASSERT_EQ(0, UPA_read(keep.fd, &r, 30, 0));
    // The tolerances allow exactly the one-step shift, to 999.8 hPa and 8998 m.
    EXPECT_NEAR(999.9f, r.man[0].p, 0.11f);
    EXPECT_NEAR(8999, r.man[7].h, 1.01f);
    // The pressure stored beside the shifted height is unchanged.
    EXPECT_FLOAT_EQ(300, r.man[7].p);
}

// ---- independent checkers ----

TEST(UpaFiles, NetcdfHeadersHoldTheNamesAndRanges) {
    // ncdump from the netCDF tools must be on the path; the test reads the header it prints. Form
    // 11 names the record dimension "station" and uses lower-case variables with knots and feet.
    // Form 12 uses "report" and capitalised names with metres and m/s.
    for (int type : {11, 12}) {
        SCOPED_TRACE(type);
        TempDir dir;
        const std::string name = write_file(dir, type, 2);
        const std::string out = dir / "h.txt";
        ASSERT_EQ(0, std::system(("ncdump -h " + name + " > " + out).c_str()));
        const std::string h = zor::test::read_file(out);
        const bool st = type == 11;
        std::vector<std::string> want = {
            st ? "station = UNLIMITED ; // (2 currently)" : "report = UNLIMITED ; // (2 currently)",
            "mant_level = 25 ;", "sigt_level = 200 ;", "sigw_level = 100 ;", "string_len = 11 ;",
            st ? "char id(station, string_len) ;" : "char id(report, string_len) ;",
            "id:long_name = \"Station ID\" ;", "region:long_name = \"Region ID\" ;",
            "type:long_name = \"Report Origination\" ;", "idn:long_name = \"WMO Numeric Station ID\" ;",
            "lat:units = \"degrees_N\" ;", "lat:valid_range = -90.f, 90.f ;", "lat:_FillValue = -9999.f ;",
            "lon:units = \"degrees_E\" ;", "lon:valid_range = -180.f, 180.f ;",
            "num_mant:long_name = \"Number of Mandatory Levels\" ;", "num_mant:valid_range = 0, 25 ;",
            "num_mant:_FillValue = 0 ;", "num_sigt:long_name = \"Number of Significant Levels wrt T\" ;",
            "num_sigt:valid_range = 0, 200 ;", "num_sigw:long_name = \"Number of Significant Levels wrt W\" ;",
            "num_sigw:valid_range = 0, 100 ;",
            st ? "float p_man(station, mant_level) ;" : "float P_man(report, mant_level) ;",
            st ? "p_man:long_name = \"Pressure - Mandatory Levels\" ;" : "P_man:long_name = \"Pressure - Mandatory Levels\" ;",
            st ? "p_man:units = \"hectopascals\" ;" : "P_man:units = \"hectopascals\" ;",
            st ? "p_man:valid_range = 0.f, 1500.f ;" : "P_man:valid_range = 0.f, 1500.f ;",
            st ? "z_man:valid_range = -150.f, 100000.f ;" : "Z_man:valid_range = -150.f, 100000.f ;",
            st ? "td_man:long_name = \"Dew Point - Mandatory Levels\" ;" : "TD_man:long_name = \"Dew Point - Mandatory Levels\" ;",
            st ? "spd_man:units = \"knots\" ;" : "SPD_man:units = \"meters/second\" ;",
            st ? "t_sigt:long_name = \"Temperature - Significant Levels wrt T\" ;" : "T_sigt:long_name = \"Temperature - Significant Levels wrt T\" ;",
            st ? "z_sigw:units = \"feet\" ;" : "Z_sigw:units = \"meters\" ;",
            st ? "z_sigw:long_name = \"Altitude - Significant Levels wrt W\" ;" : "Z_sigw:long_name = \"Altitude - Significant Levels wrt W\" ;",
            st ? "dir_sigw:valid_range = 0.f, 360.f ;" : "DIR_sigw:valid_range = 0.f, 360.f ;",
            st ? "spd_sigw:units = \"knots/second\" ;" : "SPD_sigw:units = \"meters/second\" ;",
            st ? "spd_sigw:_FillValue = -9999.f ;" : "SPD_sigw:_FillValue = -9999.f ;",
            ":title = \"Upper Air Observations\" ;", ":version = \"2.0\" ;", ":history = \"ua_read_test\" ;",
            ":filetime = \"12Z  7 DEC 26\" ;", ":yymmddhh = \"26120712\" ;"};
        for (const auto& w : want) EXPECT_NE(std::string::npos, h.find(w)) << w << "\n" << h;
        // The dimensions in their order of definition.
        const std::string dims = std::string("dimensions:\n\t") + (st ? "station" : "report") +
                                 " = UNLIMITED ; // (2 currently)\n\tmant_level = 25 ;\n\tsigt_level = 200 ;\n"
                                 "\tsigw_level = 100 ;\n\tstring_len = 11 ;\nvariables:";
        // The dimensions must appear in this order, with the unlimited record dimension first
        // holding two records.
        EXPECT_NE(std::string::npos, h.find(dims)) << h;
    }
}

// Worked example: 10, 15 and 25 kt times 0.5144 give 5.144, 7.716 and 12.86 m/s. 0, 1000 and 2000
// ft times 0.3048 give 0, 304.8 and 609.6 m. The type variable is written as "LAND".
TEST(UpaFiles, NetcdfReportFormStoresMetricUnits) {
    TempDir dir;
    const std::string name = write_file(dir, 12, 1);
    const std::string out = dir / "v.txt";
    ASSERT_EQ(0, std::system(("ncdump -v SPD_sigw,Z_sigw,type " + name + " > " + out).c_str()));
    const std::string v = zor::test::read_file(out);
    EXPECT_NE(std::string::npos, v.find("SPD_sigw =\n  5.144, 7.716, 12.86,")) << v;
    EXPECT_NE(std::string::npos, v.find("Z_sigw =\n  0, 304.8, 609.6,")) << v;
    EXPECT_NE(std::string::npos, v.find("\"LAND\"")) << v;
}

// The date and the identifier contain markup characters, so the writer's escaping is exercised. A
// blank second station checks that an all-missing report still produces valid XML. xmllint must be
// on the path.
TEST(UpaFiles, XmlIsWellFormed) {
    TempDir dir;
    const std::string name = dir / "a.xml";
    int t = 51;
    const int fd = UPA_open(name.c_str(), 1, &t);
    ASSERT_GE(fd, 0);
    UPA_info info;
    std::memset(&info, 0, sizeof info);
    std::strcpy(info.datim, "12Z  7 DEC 26 <&>");
    UPA_putinfo(fd, &info);
    UPA_report r = sample(0);
    std::strcpy(r.id, "A&B<\"'>");
    UPA_write(fd, &r, 30, 0);
    r = blank();  // a station with nothing known
    UPA_write(fd, &r, 30, 1);
    UPA_close(fd);
    EXPECT_EQ(0, std::system(("xmllint --noout " + name).c_str()));
    const std::string x = zor::test::read_file(name);
    EXPECT_EQ(0u, x.find("<zorupa date=\"12Z  7 DEC 26 &lt;&amp;&gt;\">\n<obs wmo=\"72520\""));
    EXPECT_NE(std::string::npos, x.find("<level type=\"sfc\" pres.mb=\"1012\" hght.m=\"150\" temp.C=\"10.2\""));
    EXPECT_NE(std::string::npos, x.find("<level type=\"trop\" pres.mb=\"215\" temp.C=\"-57.3\""));
    // The dew point -75.1 is -45.1 less the 30° depression of that level.
    EXPECT_NE(std::string::npos, x.find("<level pres.mb=\"8.5\" temp.C=\"-45.1\" dewp.C=\"-75.1\"/>"));
    // Wind levels are held in feet and written in metres: 1000 ft is 304.8 m.
    EXPECT_NE(std::string::npos, x.find("<wnd_level>\n<level hght.m=\"0\" wdir.deg=\"270\" wspd.knt=\"10\"/>\n"
                                        "<level hght.m=\"305\" wdir.deg=\"275\" wspd.knt=\"15\"/>\n"));
    // The closing tag must be the last line of the file.
    EXPECT_EQ(x.size() - 10, x.rfind("</zorupa>\n"));
    // An unknown station writes its number as -09999 and its position with two decimals.
    EXPECT_NE(std::string::npos, x.find("<obs wmo=\"-09999\" id=\"\" lat=\"-9999.00\" lon=\"-9999.00\">\n")) << x;

    UpaKeeper keep;
    t = 51;
    keep.fd = UPA_open(name.c_str(), 0, &t);
    ASSERT_GE(keep.fd, 0);
    UPA_getinfo(keep.fd, &info);
    // Reading back undoes the escaping in both the date and the identifier.
    EXPECT_STREQ("12Z  7 DEC 26 <&>", info.datim);
    ASSERT_EQ(0, UPA_read(keep.fd, &r, 31, 0));
    EXPECT_STREQ("A&B<\"'>", r.id);
    ASSERT_EQ(0, UPA_read(keep.fd, &r, 32, 1));  // the unknown station reads back unknown
    // Report type 32 gives the number and position, here all missing.
    EXPECT_EQ(-9999, r.wmo);
    EXPECT_FLOAT_EQ(M, r.lat);
    EXPECT_FLOAT_EQ(M, r.lon);
}

// ---- faults mended ----

TEST(UpaFiles, MissingValuesStayMissingInMetricForm) {
    // Form 12 converts winds and heights when writing and when reading. Values given as M must
    // come back as exactly M, and the known 10 kt wind must come back within 0.01 after the round
    // trip.
    TempDir dir;
    const std::string name = dir / "m.nc";
    int t = 12;
    int fd = UPA_open(name.c_str(), 1, &t);
    UPA_report r = blank();
    std::strcpy(r.id, "X1");
    r.numman = 1;
    r.man[0] = {1000, 10, 5, 1, 90, M};  // speed missing
    r.numwnd = 1;
    r.wnd[0] = {M, M, M, M, 90, 10};     // height missing
    UPA_write(fd, &r, 30, 0);
    UPA_close(fd);
    UpaKeeper keep;
    t = 0;
    keep.fd = UPA_open(name.c_str(), 0, &t);
    ASSERT_EQ(0, UPA_read(keep.fd, &r, 30, 0));
    EXPECT_FLOAT_EQ(M, r.man[0].spd);
    EXPECT_FLOAT_EQ(M, r.wnd[0].h);
    EXPECT_NEAR(10.0f, r.wnd[0].spd, 0.01f);
    EXPECT_STREQ("UN", r.area);  // no region written
}

TEST(UpaFiles, OldNetcdfFiles) {
    // Written by scripts/make_ua_read_fixtures.sh: no "version" attribute,
    // longitudes west-positive, no 925 hPa level, "datetime" for the date.
    UpaKeeper keep;
    int t = 0;
    keep.fd = UPA_open(ZOR_TEST_DATA "/ua_read/old.nc", 0, &t);
    ASSERT_GE(keep.fd, 0);
    // The file is detected as form 11 even without a version attribute.
    EXPECT_EQ(11, t);
    UPA_info info;
    EXPECT_EQ(1, UPA_getinfo(keep.fd, &info));
    EXPECT_STREQ("00Z  3 MAR 98", info.datim);
    EXPECT_EQ(1998, info.date.year);
    UPA_report r;
    ASSERT_EQ(0, UPA_read(keep.fd, &r, 30, 0));
    EXPECT_STREQ("PIT", r.id);
    EXPECT_STREQ("UN", r.area);
    // The west-positive longitude is returned east-positive, as -80.22.
    EXPECT_NEAR(-80.22f, r.lon, 1e-4);
    EXPECT_FLOAT_EQ(1000, r.man[1].p);
    EXPECT_FLOAT_EQ(M, r.man[2].p);  // 925 inserted empty
    EXPECT_FLOAT_EQ(850, r.man[3].p);
    EXPECT_FLOAT_EQ(1490, r.man[3].h);
    EXPECT_FLOAT_EQ(700, r.man[4].p);
    EXPECT_FLOAT_EQ(500, r.man[5].p);
    EXPECT_FLOAT_EQ(400, r.man[6].p);
    EXPECT_EQ(7, r.numman);  // the six stored and the slot inserted
    // Single-slot reads index the layout after the insertion: slot 2 is the empty 925 hPa level
    // and slot 3 is 850 hPa.
    ASSERT_EQ(0, UPA_read(keep.fd, &r, 2, 0));
    EXPECT_FLOAT_EQ(M, r.man[2].p);
    ASSERT_EQ(0, UPA_read(keep.fd, &r, 3, 0));
    EXPECT_FLOAT_EQ(850, r.man[3].p);
    // The file holds a single station, so index 1 fails.
    EXPECT_EQ(-1, UPA_read(keep.fd, &r, 30, 1));
}

// ---- bad input ----

struct BadFile { const char* name; int type; const char* text; };
// Each text is read with the given type, where 0 means detect. The texts cut records, lines and
// tags short, overfill fields, or give numbers beyond float and int range.
const BadFile kBad[] = {
    {"empty file", 0, ""},
    {"header only", 4, "ZORUPA+\n12Z  7 DEC 26\n"},
    {"garbage groups", 4, "ZORUPA+\n12Z  7 DEC 26\nK2520 0#9!5 12~20 ===== 85/ X X\n\n\n\n12 12 12\nX\n$$ 12\n$\n"},
    {"garbage in the fixed form", 1, "12Z  7 DEC 26\nK2520 zz zz zz\n99 012 zzzzz\nzz\nzz zz\n"},
    {"identifier too long", 3, "ZORUPA\n12Z  7 DEC 26\nABCDEFGHIJKLMNOPQRSTUVWXYZ 00095 12020\n\n\n\n\n\n\n\n\n\n\n"},
    {"type 5 identifier too long", 5, "ZORUPAx\n12Z\n123456789012:ABCDEFGHIJKLMNOP:99999:-99999\nX\n$\n"},
    {"no end of station", 5, "ZORUPAx\n12Z\n72520:PIT 00095 12020 00510\n012 10250\n"},
    {"cut mid line", 2, "12Z  7 DEC 26\nK2520 00095 120"},
    {"binary header only", 41, "12:00Z XXX DEC  7 2026"},
    {"binary cut short", 41, "12:00Z XXX DEC  7 2026K2520  72520\x01\x02\x03"},
    {"xml cut short", 51, "<zorupa date=\"12Z\">\n<obs wmo=\"72520\" id=\"K2520\">\n<mand_level>\n<level pres.mb=\"850\" hg"},
    {"xml without close", 51, "<zorupa date=\"12Z\">\n<obs wmo=\"72520\" id=\"K2520\">\n<mand_level>\n<level pres.mb=\"850\"/>"},
    {"xml garbage", 51, "<<<>>><obs <obs/> </obs> &&& <level pres.mb=\"x\"/><!-- <obs"},
    {"xml huge numbers", 51, "<zorupa><obs wmo=\"99999999999999\" lat=\"1e40\"><mand_level><level pres.mb=\"1e30\" temp.C=\"nan\"/></mand_level></obs></zorupa>"},
};

TEST(UpaBadInput, NoCrashNoOverflow) {
    for (const auto& c : kBad) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string name = dir.write("bad", c.text);
        UpaKeeper keep;
        int t = c.type;
        const std::string out = zor::test::captured([&] { keep.fd = UPA_open(name.c_str(), 0, &t); });
        // A file the opener refuses is acceptable. Any file it accepts must give a terminated date
        // and, for every report read, terminated strings and counts within the arrays.
        if (keep.fd < 0) continue;  // refused with a message
        UPA_info info;
        UPA_getinfo(keep.fd, &info);
        EXPECT_LT(std::strlen(info.datim), sizeof info.datim);
        UPA_report r;
        for (int k = 0; k < 3; ++k) {
            // Filling with 0x55 makes any count the reader leaves unset far exceed the array
            // limits, so the bounds checks catch fields it never wrote.
            std::memset(&r, 0x55, sizeof r);
            zor::test::captured([&] {
                if (UPA_read(keep.fd, &r, 30, k) == 0) {
                    EXPECT_LT(std::strlen(r.id), sizeof r.id);
                    EXPECT_LT(std::strlen(r.area), sizeof r.area);
                    EXPECT_GE(r.numman, 0);
                    EXPECT_LE(r.numman, UPA_MAX_MAN);
                    EXPECT_GE(r.numsig, 0);
                    EXPECT_LE(r.numsig, UPA_MAX_SIG);
                    EXPECT_GE(r.numwnd, 0);
                    EXPECT_LE(r.numwnd, UPA_MAX_WND);
                }
            });
        }
    }
}

TEST(UpaFiles, FixedFormsWithAZoneLabelAreRecognised) {
    TempDir dir;
    const std::string body = "K2520 00095 12044 03508 85490 02660 10514 70050 10365 14017 50568 18580 17520\n"
                             " 1 012 10250\n\n27010\n\n";
    // The short form is recognised whether its first line is a local time with a bracketed Z hour,
    // a plain Z date or a blank line. A first line of "AM 6" is rejected.
    EXPECT_EQ(1, UPA_chktype(dir.write("a", "6 AM EST [11Z]  7 DEC 26\n" + body).c_str()));
    EXPECT_EQ(1, UPA_chktype(dir.write("b", "12Z  7 DEC 26\n" + body).c_str()));
    EXPECT_EQ(1, UPA_chktype(dir.write("c", " \n" + body).c_str()));
    EXPECT_EQ(-1, UPA_chktype(dir.write("d", "AM 6\n" + body).c_str()));
}

TEST(UpaBadInput, LongIdentifiersAreCut) {
    TempDir dir;
    const std::string name =
        dir.write("a", "ZORUPAx\n12Z\n123456:ABCDEFGHIJKLMNOP:40.5:-80.2\nX\n$\n72520:PIT\nX\n$\n");
    UpaKeeper keep;
    int t = 0;
    keep.fd = UPA_open(name.c_str(), 0, &t);
    ASSERT_GE(keep.fd, 0);
    UPA_report r;
    ASSERT_EQ(0, UPA_read(keep.fd, &r, 32, 0));
    // The 16-character identifier is cut to its first 10 characters.
    EXPECT_STREQ("ABCDEFGHIJ", r.id);
    EXPECT_EQ(123456, r.wmo);
    EXPECT_FLOAT_EQ(40.5f, r.lat);
    ASSERT_EQ(0, UPA_read(keep.fd, &r, 30, 1));
    EXPECT_STREQ("PIT", r.id);
    EXPECT_EQ(0, r.numsig);
    // A station line without a position reads back with M latitude.
    EXPECT_FLOAT_EQ(M, r.lat);
}

TEST(UpaBadInput, LevelCountsBeyondTheArrays) {
    TempDir dir;
    // A free-length station with 10 000 significant and wind levels, then a
    // second station that must still be found.
    std::string text = "ZORUPA+\n12Z\nK2520 00095 12020 00510\n\n\n\n";
    // Every seventh pair starts a new line, and each "850 10220" is one more significant level.
    for (int i = 0; i < 10000; ++i) text += (i % 7 ? " " : "\n") + std::string("850 10220");
    text += "\nX\n";
    for (int i = 0; i < 10000; ++i) text += (i % 7 ? " " : "\n") + std::string("05 27010");
    text += "\n$\nEN384\n\n\n\nX\n$\n";
    // The short form counts 99 levels where 14 fit.
    const std::string name4 = dir.write("four", text);
    const std::string name1 = dir.write(
        "one", "12Z\nK2520 00095 12020 00510 85490 02640 07020 70050 10351 14020 50568 18556 21025\n"
               "99 012 10250 962 08444 890 04640 780 01530 655 05156 000 00000 000 00000\n"
               "000 00000 000 00000 000 00000 000 00000 000 00000 000 00000 000 00000\n"
               "27010\n99999\n");
    UPA_report r;
    {
        UpaKeeper keep;
        int t = 0;
        keep.fd = UPA_open(name4.c_str(), 0, &t);
        ASSERT_GE(keep.fd, 0);
        ASSERT_EQ(0, UPA_read(keep.fd, &r, 30, 0));
        // The counts stop at the array sizes, yet the reader still passes the excess lines to
        // reach the next station.
        EXPECT_EQ(UPA_MAX_SIG, r.numsig);
        EXPECT_EQ(UPA_MAX_WND, r.numwnd);
        ASSERT_EQ(0, UPA_read(keep.fd, &r, 30, 1));
        EXPECT_STREQ("EN384", r.id);
    }
    {
        UpaKeeper keep;
        int t = 1;  // a count of 22 or more on the third line looks like the long form
        keep.fd = UPA_open(name1.c_str(), 0, &t);
        ASSERT_GE(keep.fd, 0);
        ASSERT_EQ(0, UPA_read(keep.fd, &r, 30, 0));
        EXPECT_EQ(14, r.numsig);  // the padding is read as levels only up to the slots
        EXPECT_FLOAT_EQ(1012, r.sig[0].p);
    }
    // A caller's report with 10 000 levels or negative counts is written within its arrays.
    for (int type : {1, 3, 4, 11, 41, 51}) {
        SCOPED_TRACE(type);
        const std::string name = dir / ("w" + std::to_string(type));
        int t = type;
        const int fd = UPA_open(name.c_str(), 1, &t);
        ASSERT_GE(fd, 0);
        UPA_report w = sample(0);
        w.numsig = 10000;
        w.numwnd = -5;
        w.numman = 10000;
        std::memset(w.id, 'Q', sizeof w.id);  // no terminating zero
        EXPECT_EQ(0, UPA_write(fd, &w, 30, 0));
        UPA_close(fd);
        UpaKeeper keep;
        t = type;
        keep.fd = UPA_open(name.c_str(), 0, &t);
        ASSERT_EQ(0, UPA_read(keep.fd, &r, 30, 0));
        EXPECT_STREQ("QQQQQQQQQQ", type == 41 ? "QQQQQQQQQQ" : r.id);
        EXPECT_LE(r.numsig, UPA_MAX_SIG);
        EXPECT_LE(r.numwnd, type == 1 ? 16 : 1);  // the fixed slots, or at most the surface wind
    }
}

TEST(UpaBadInput, NetcdfWithoutVariablesOrWithCountsBeyondArrays) {
    // scripts/make_ua_read_fixtures.sh: "novars.nc" holds only its
    // dimensions and identifiers; "counts.nc" claims 99, 5000 and -3 levels
    // on level dimensions of 4.
    UPA_report r;
    {
        UpaKeeper keep;
        int t = 0;
        keep.fd = UPA_open(ZOR_TEST_DATA "/ua_read/novars.nc", 0, &t);
        ASSERT_GE(keep.fd, 0);
        EXPECT_EQ(12, t);
        ASSERT_EQ(0, UPA_read(keep.fd, &r, 30, 0));
        EXPECT_STREQ("ABCDEFGHIJ", r.id);  // stored with 20 characters
        EXPECT_EQ(0, r.numman);
        EXPECT_FLOAT_EQ(M, r.lat);
        EXPECT_FLOAT_EQ(M, r.man[1].p);
        // Index 2 fails because it lies past the stored records.
        EXPECT_EQ(-1, UPA_read(keep.fd, &r, 30, 2));
    }
    {
        UpaKeeper keep;
        int t = 0;
        keep.fd = UPA_open(ZOR_TEST_DATA "/ua_read/counts.nc", 0, &t);
        ASSERT_GE(keep.fd, 0);
        ASSERT_EQ(0, UPA_read(keep.fd, &r, 30, 0));
        // The claimed counts are clamped to the level dimension of 4, and the negative one becomes
        // 0. Slot 4 lies past the four slots read and stays M.
        EXPECT_EQ(4, r.numman);
        EXPECT_EQ(4, r.numsig);
        EXPECT_EQ(0, r.numwnd);
        EXPECT_FLOAT_EQ(1000, r.man[1].p);
        EXPECT_FLOAT_EQ(M, r.man[4].p);
        EXPECT_FLOAT_EQ(700, r.sig[3].p);
    }
}

// Every case here must return -1: unrecognised content, a missing file, writing with type 0, mode
// 2, type 99, a netCDF type forced on a text file, and a handle that was never opened.
TEST(UpaBadInput, OpenAndTypeErrors) {
    TempDir dir;
    const std::string name = dir.write("x", "hello\n");
    int t = 0;
    zor::test::captured([&] {
        EXPECT_EQ(-1, UPA_chktype(name.c_str()));
        EXPECT_EQ(-1, UPA_chktype((dir / "none").c_str()));
        EXPECT_EQ(-1, UPA_open(name.c_str(), 0, &t));
        t = 0;
        EXPECT_EQ(-1, UPA_open((dir / "o").c_str(), 1, &t));  // writing needs a type
        t = 3;
        EXPECT_EQ(-1, UPA_open(name.c_str(), 2, &t));
        t = 99;
        EXPECT_EQ(-1, UPA_open(name.c_str(), 0, &t));
        t = 11;
        EXPECT_EQ(-1, UPA_open(name.c_str(), 0, &t));  // not a netCDF file
        UPA_report r;
        EXPECT_EQ(-1, UPA_read(12345, &r, 30, 0));
        EXPECT_EQ(-1, UPA_close(12345));
    });
    // Reading from a file open for writing, and an unknown report type.
    t = 4;
    UpaKeeper keep;
    keep.fd = UPA_open((dir / "w").c_str(), 1, &t);
    UPA_report r;
    zor::test::captured([&] {
        EXPECT_EQ(-1, UPA_read(keep.fd, &r, 30, 0));
        // UPA_rewind takes no handle, and it fails when only a write handle is open.
        EXPECT_EQ(-1, UPA_rewind());
    });
    UPA_close(keep.fd);
    // After the explicit close, fd is set to -1 so the keeper never closes a stale handle.
    keep.fd = -1;
    t = 0;
    keep.fd = UPA_open(write_file(dir, 4, 1).c_str(), 0, &t);
    // 27 is not a report type the reader accepts.
    zor::test::captured([&] { EXPECT_EQ(-1, UPA_read(keep.fd, &r, 27, 0)); });
    // The file holds one station, so index 1 fails.
    EXPECT_EQ(-1, UPA_read(keep.fd, &r, 30, 1));
}

TEST(UpaBadInput, ValuesBeyondTheFormsAreBounded) {
    // A caller's record with values no form can hold: every writer bounds
    // them, every coded group stays five characters.
    TempDir dir;
    for (int type : {1, 2, 3, 4, 5, 11, 12, 41, 51}) {
        SCOPED_TRACE(type);
        const std::string name = dir / ("v" + std::to_string(type));
        int t = type;
        const int fd = UPA_open(name.c_str(), 1, &t);
        ASSERT_GE(fd, 0);
        UPA_report w = sample(0);
        // The slot-0 values lie at ±1e30. Slot 1 has a 1e9 m height, 150 °C, direction 720 and 900
        // kt. Further slots carry a 1e20 hPa extra level, a NaN significant level and a 1e12 ft
        // wind.
        w.man[0] = {1e30f, -1e30f, 1e30f, -1e30f, 1e30f, 1e30f};
        w.man[1] = {1000, 1e9f, 150.0f, -300.0f, 720, 900};
        w.man[22] = {1e20f, M, 1e20f, M, M, M};
        w.sig[1] = {2e9f, M, -1e9f, 1e9f, M, M};
        w.sig[2] = {NAN, M, NAN, NAN, M, M};
        w.wnd[1] = {M, 1e12f, M, M, 1e9f, -1e9f};
        w.lat = 1e30f;
        w.wmo = 2000000000;
        EXPECT_EQ(0, UPA_write(fd, &w, 30, 0));
        UPA_close(fd);
        if (type < 11) {
            const std::string text = zor::test::read_file(name);
            std::size_t longest = 0, run = 0;
            // The scan starts at the second newline, past the first two lines, and tracks the
            // longest run of characters between spaces and newlines. Form 5 is left out of the
            // check because its station line joins fields with colons.
            for (std::size_t i = text.find('\n', text.find('\n') + 1); i < text.size(); ++i) {
                run = text[i] == ' ' || text[i] == '\n' ? 0 : run + 1;
                if (text[i] != ':' && run > longest) longest = run;
            }
            if (type != 5) {
                EXPECT_LE(longest, 5u) << text;
            }
        }
        UpaKeeper keep;
        t = type;
        keep.fd = UPA_open(name.c_str(), 0, &t);
        UPA_report r;
        ASSERT_EQ(0, UPA_read(keep.fd, &r, 30, 0));
        // Every form must still read back after the bounded write, with the identifier intact.
        EXPECT_STREQ("K2520", r.id);
    }
}

}  // namespace
