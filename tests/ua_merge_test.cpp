// Sounding merge and interpolation: interpolation rules, merges of reports into
// profiles (every level kept, bounds held), hydrostatic completion, bad reports.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "thm_tool_priv.h"
#include "zorupa.h"

namespace {

constexpr float kMissing = -9999.0f;

UPA_level lev(float p, float h, float t, float td, float dir = kMissing, float spd = kMissing) {
    return UPA_level{p, h, t, td, dir, spd};
}
UPA_level none() { return lev(kMissing, kMissing, kMissing, kMissing); }

UPA_level interp(const std::vector<UPA_level>& prof, int coord, float v) {
    UPA_level out;
    UPA_interp(prof.data(), static_cast<int>(prof.size()), coord, &out, v);
    return out;
}

const std::vector<UPA_level> kProfile = {
    lev(1000, 100, 20, 15, 180, 10), lev(850, 1500, 12, 8, 220, 20), lev(700, 3100, 2, -5, 260, 30),
    lev(500, 5700, -15, -30, 280, 50), lev(300, 9400, -40, kMissing, 290, 70)};

TEST(Thickness, DefaultsPerCoordinate) {
    struct Case { int coord; float base, thick, top, bottom; };
    constexpr Case kCases[] = {
        {100, 850, kMissing, 840, 870}, {103, 1000, kMissing, 1050, 800}, {113, 300, kMissing, 305, 298},
        {100, 850, 50, 800, 900},       {1, 900, kMissing, 890, 920},     {104, kMissing, 10, kMissing, kMissing},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.coord);
        EXPECT_EQ(c.top, UPA_thick_top(c.coord, c.base, c.thick));
        EXPECT_EQ(c.bottom, UPA_thick_bottom(c.coord, c.base, c.thick));
    }
    const UPA_level l = lev(500, 5700, -15, -30);
    EXPECT_NEAR(-std::log(500.0f), UPA_get_level(100, &l), 1e-6f);
    EXPECT_EQ(5700.0f, UPA_get_level(105, &l));
    EXPECT_NEAR(258.15f * std::pow(2.0f, 0.286f), UPA_get_level(114, &l), 1e-3f);
    EXPECT_EQ(kMissing, UPA_get_level(999, &l));
    const UPA_level bad = lev(0, kMissing, kMissing, kMissing);
    EXPECT_EQ(kMissing, UPA_get_level(100, &bad));
    EXPECT_EQ(kMissing, UPA_get_level(113, &bad));
}

TEST(Interpolation, PressureCoordinate) {
    // Exactly at a level: that level's values.
    UPA_level l = interp(kProfile, 100, 700.0f);
    EXPECT_EQ(3100.0f, l.h);
    EXPECT_EQ(2.0f, l.t);
    EXPECT_EQ(260.0f, l.dir);
    // Within the tolerance below the surface: a copy of it; beyond: missing.
    l = interp(kProfile, 100, 1005.0f);
    EXPECT_EQ(1000.0f, l.p);
    EXPECT_EQ(20.0f, l.t);
    l = interp(kProfile, 100, 1020.0f);
    EXPECT_EQ(kMissing, l.t);
    EXPECT_EQ(kMissing, l.p);
    // Linear in -ln p.
    l = interp(kProfile, 100, 600.0f);
    const double f = std::log(700.0 / 600.0) / std::log(700.0 / 500.0);
    EXPECT_EQ(600.0f, l.p);
    EXPECT_NEAR(2.0 + f * (-17.0), l.t, 1e-4);
    EXPECT_NEAR(3100.0 + f * 2600.0, l.h, 1e-2);
    // A field missing above: no value there, and nothing above the top.
    EXPECT_EQ(kMissing, interp(kProfile, 100, 400.0f).td);
    EXPECT_NEAR(-27.5f, interp(kProfile, 100, 387.3f).t, 0.5f);
    l = interp(kProfile, 100, 200.0f);
    EXPECT_EQ(kMissing, l.t);
    EXPECT_EQ(kMissing, l.p);
    // Missing and non-positive values, no levels.
    EXPECT_EQ(kMissing, interp(kProfile, 100, kMissing).t);
    EXPECT_EQ(kMissing, interp(kProfile, 100, 0.0f).t);
    EXPECT_EQ(kMissing, interp({}, 100, 850.0f).t);
    // The result counts the levels below the last value.
    const float values[] = {900.0f, 700.0f, 650.0f};
    UPA_level out[3];
    EXPECT_EQ(3, UPA_interp_levels(kProfile.data(), 5, 100, values, out, 3));
    EXPECT_EQ(2, UPA_interp_levels(kProfile.data(), 5, 100, values, out, 2));
}

TEST(Interpolation, DirectionsTakeTheShorterArc) {
    const std::vector<UPA_level> prof = {lev(1000, 0, 10, 5, 350, 10), lev(900, 1000, 5, 0, 10, 20),
                                         lev(800, 2000, 0, -5, 200, 20), lev(700, 3000, -5, -10, 100, 20)};
    const UPA_level half = interp(prof, 103, 500.0f);
    EXPECT_TRUE(std::fabs(half.dir) < 1e-3f || std::fabs(half.dir - 360.0f) < 1e-3f) << half.dir;
    EXPECT_NEAR(15.0f, half.spd, 1e-4f);
    EXPECT_NEAR(355.0f, interp(prof, 103, 250.0f).dir, 1e-3f);
    EXPECT_NEAR(5.0f, interp(prof, 103, 750.0f).dir, 1e-3f);
    EXPECT_NEAR(150.0f, interp(prof, 103, 2500.0f).dir, 1e-3f);
    EXPECT_EQ(500.0f, half.h);  // a height coordinate gives the height itself
}

TEST(Interpolation, WidePressureGapInHeightAndTheta) {
    // Pressures known only at 1000 and 600 hPa (a 400 hPa gap).
    const std::vector<UPA_level> prof = {lev(1000, 0, 15, 10), lev(kMissing, 1500, 5, 0),
                                         lev(600, 4200, -12, -20)};
    EXPECT_EQ(kMissing, interp(prof, 103, 2000.0f).t);  // middle of the gap: nothing
    EXPECT_EQ(kMissing, interp(prof, 103, 2000.0f).h);
    EXPECT_EQ(1000.0f, interp(prof, 103, 2.0f).p);      // next to the bottom end
    EXPECT_EQ(600.0f, interp(prof, 103, 4198.0f).p);    // next to the top end
    // A theta target in the gap, and a theta target well inside a normal layer.
    EXPECT_EQ(kMissing, interp(prof, 113, 300.0f).p);
    const float th = UPA_get_level(113, &kProfile[1]);
    const UPA_level l = interp(kProfile, 113, th);
    EXPECT_NEAR(850.0f, l.p, 1e-3f);
    EXPECT_NEAR(12.0f, l.t, 1e-4f);
}

TEST(Interpolation, ThetaFillsTemperaturesOnACopy) {
    std::vector<UPA_level> prof = kProfile;
    prof[2].t = kMissing;
    const float th = UPA_get_level(113, &kProfile[3]);
    const UPA_level l = interp(prof, 113, th);
    EXPECT_EQ(500.0f, l.p);
    EXPECT_EQ(kMissing, prof[2].t);  // the caller's profile is untouched
    UPA_calc_temp(prof.data(), static_cast<int>(prof.size()));
    EXPECT_NEAR(12.0f + (700.0f - 850.0f) * (-27.0f) / (-350.0f), prof[2].t, 1e-4f);
}

TEST(Interpolation, CodeOneIsTheCurrentSurface) {
    zor::thm_priv::reset();
    EXPECT_EQ(kMissing, interp(kProfile, 1, 1000.0f).p);
    zor::thm_priv::set_sfc(lev(950, 550, 17, 12, 200, 15));
    const UPA_level l = interp(kProfile, 1, 123.0f);
    EXPECT_EQ(950.0f, l.p);
    EXPECT_EQ(17.0f, l.t);
    UPA_level out;
    EXPECT_EQ(1, UPA_interp(kProfile.data(), 5, 1, &out, 950.0f));
    zor::thm_priv::reset();
}

TEST(CalcTemp, FillsBetweenNeighboursOnly) {
    std::vector<UPA_level> prof = {lev(1000, 0, kMissing, 0), lev(900, 0, 10, 0), lev(800, 0, kMissing, 0),
                                   lev(700, 0, kMissing, 0), lev(600, 0, -14, 0), lev(500, 0, kMissing, 0)};
    EXPECT_EQ(0, UPA_calc_temp(prof.data(), 6));
    EXPECT_EQ(kMissing, prof[0].t);
    EXPECT_NEAR(2.0f, prof[2].t, 1e-4f);
    EXPECT_NEAR(-6.0f, prof[3].t, 1e-4f);
    EXPECT_EQ(kMissing, prof[5].t);
    EXPECT_EQ(0, UPA_calc_temp(nullptr, 0));
}

// ---- Hydrostatic completion ----

TEST(CalcHeight, IsothermalLayersAndCorrection) {
    constexpr double kScale = 287.05 * 273.15 / 9.8;
    std::vector<UPA_level> prof;
    for (float p : {1000.0f, 900.0f, 800.0f, 700.0f, 600.0f, 500.0f}) prof.push_back(lev(p, kMissing, 0, -5));
    prof[0].h = 100.0f;
    EXPECT_EQ(-1, UPA_calc_height(prof.data(), 6));  // nothing above the first to anchor on
    for (int k = 1; k < 6; ++k) EXPECT_NEAR(100.0 + kScale * std::log(1000.0 / prof[k].p), prof[k].h, 0.05);
    // A known height above: the misfit is spread in proportion to pressure.
    for (int k = 1; k < 6; ++k) prof[k].h = kMissing;
    const double exact = 100.0 + kScale * std::log(1000.0 / 500.0);
    prof[5].h = static_cast<float>(exact + 50.0);
    EXPECT_EQ(0, UPA_calc_height(prof.data(), 6));
    EXPECT_EQ(static_cast<float>(exact + 50.0), prof[5].h);
    for (int k = 1; k < 5; ++k) {
        const double share = (prof[k].p - 1000.0) / (500.0 - 1000.0);
        EXPECT_NEAR(100.0 + kScale * std::log(1000.0 / prof[k].p) + 50.0 * share, prof[k].h, 0.05);
    }
    // A missing first height is taken from the level above.
    prof[0].h = kMissing;
    for (int k = 1; k < 5; ++k) prof[k].h = kMissing;
    prof[5].h = static_cast<float>(exact);
    EXPECT_EQ(0, UPA_calc_height(prof.data(), 6));
    EXPECT_NEAR(100.0, prof[0].h, 0.05);
}

// Without temperatures the layer temperature is the standard lapse from the
// first level, taken at the level being computed (not at the one below).
TEST(CalcHeight, FallbackAtTheLevelBeingComputed) {
    std::vector<UPA_level> prof = {lev(1000, 0, 15, kMissing), lev(900, kMissing, kMissing, kMissing),
                                   lev(800, kMissing, kMissing, kMissing)};
    prof[1].t = kMissing;
    UPA_calc_height(prof.data(), 3);
    // Layer 0-1 has the first level's temperature: plain hypsometric step.
    const double h1 = 287.05 * 288.15 / 9.8 * std::log(1000.0 / 900.0);
    EXPECT_NEAR(h1, prof[1].h, 0.05);
    const double x = std::log(900.0 / 800.0) * 287.05 / 9.8;
    EXPECT_NEAR(prof[1].h + x * (288.15 - 0.0065 * prof[2].h), prof[2].h, 0.05);
}

// Far up the standard lapse would reach 0 K: it stops at the stratosphere's 216.65 K.
TEST(CalcHeight, NoTemperaturesUpToOneHectopascal) {
    std::vector<UPA_level> prof;
    for (float p = 1000.0f; p >= 1.0f; p /= 2.0f) prof.push_back(lev(p, prof.empty() ? 0.0f : kMissing, kMissing, kMissing));
    prof[0].t = 15.0f;
    UPA_calc_height(prof.data(), static_cast<int>(prof.size()));
    for (std::size_t k = 1; k < prof.size(); ++k) {
        EXPECT_TRUE(std::isfinite(prof[k].h));
        EXPECT_GT(prof[k].h, prof[k - 1].h);
    }
    const double top_step = std::log(2.0) * 287.05 * 216.65 / 9.8;
    EXPECT_NEAR(top_step, prof.back().h - prof[prof.size() - 2].h, 0.5);
    std::vector<UPA_level> wind = {lev(1000, 0, kMissing, kMissing), lev(kMissing, 30000, kMissing, kMissing),
                                   lev(kMissing, 60000, kMissing, kMissing), lev(0.5f, 70000, kMissing, kMissing)};
    UPA_calc_press(wind.data(), 4);
    EXPECT_TRUE(std::isfinite(wind[1].p) && std::isfinite(wind[2].p));
}

TEST(CalcPress, FromHeights) {
    // Isothermal 0 C: p = p0 exp(-g h / (R T)).
    const double scale = 287.05 * 273.15 / 9.8;
    std::vector<UPA_level> prof = {lev(1000, 0, 0, kMissing), lev(kMissing, 1000, kMissing, kMissing),
                                   lev(kMissing, 2000, kMissing, kMissing),
                                   lev(static_cast<float>(1000.0 * std::exp(-3000.0 / scale)), 3000, 0, kMissing),
                                   lev(kMissing, 4000, kMissing, kMissing)};
    EXPECT_EQ(0, UPA_calc_press(prof.data(), 5));
    EXPECT_NEAR(1000.0 * std::exp(-1000.0 / scale), prof[1].p, 0.05);
    EXPECT_NEAR(1000.0 * std::exp(-2000.0 / scale), prof[2].p, 0.05);
    EXPECT_EQ(kMissing, prof[4].p);  // above the last known pressure
    // A first level without pressure takes it from the next one.
    std::vector<UPA_level> wind = {lev(kMissing, 0, kMissing, kMissing), lev(900, 1000, kMissing, kMissing)};
    UPA_calc_press(wind.data(), 2);
    EXPECT_NEAR(900.0 * std::exp(1000.0 * 9.8 / (287.05 * (288.15 - 6.5))), wind[0].p, 0.05);
}

// ---- Merges ----

UPA_report empty_report() {
    UPA_report r{};
    r.elev = 300.0f;
    for (auto& l : r.man) l = none();
    for (auto& l : r.sig) l = none();
    for (auto& l : r.wnd) l = none();
    return r;
}

constexpr float kStd[] = {0, 1000, 925, 850, 700, 500, 400, 300, 250, 200, 150, 100, 70, 50, 30, 20, 10, 7, 5, 3, 2, 1};

// A report from a station at 300 m (975 hPa): standard levels up to 100 hPa,
// significant levels between them (one repeating 850 hPa), winds in feet.
UPA_report sample_report() {
    UPA_report r = empty_report();
    r.numman = 24;
    r.man[0] = lev(975, 300, 22, 15, 170, 10);
    r.man[1] = lev(1000, 90, kMissing, kMissing, kMissing, kMissing);  // below ground
    for (int s = 2; s <= 11; ++s) {
        const float h = static_cast<float>((288.15 - 288.15 * std::pow(kStd[s] / 1013.25, 0.190263)) / 0.0065);
        r.man[s] = lev(kStd[s], h, 20.0f - 0.006f * h, 10.0f - 0.008f * h, 200.0f + s, 10.0f + 3.0f * s);
    }
    r.man[22] = lev(180, kMissing, -60, kMissing);   // tropopause
    r.man[23] = lev(260, kMissing, kMissing, kMissing, 250, 110);  // maximum wind
    const float sig_p[] = {975, 900, 850, 780, 600, 450};
    r.numsig = 6;
    for (int i = 0; i < 6; ++i) r.sig[i] = lev(sig_p[i], kMissing, 21.0f - i * 6.0f, 10.0f - i * 7.0f);
    r.numwnd = 4;
    const float wnd_ft[] = {0, 2000, 5000, 40000};
    for (int i = 0; i < 4; ++i) r.wnd[i] = lev(kMissing, wnd_ft[i], kMissing, kMissing, 180.0f + 10 * i, 15.0f + i);
    return r;
}

TEST(SmMerge, OrderedProfileWithEveryLevel) {
    const UPA_report r = sample_report();
    std::vector<UPA_level> out(UPA_MAX_MERGED);
    int index[UPA_MAX_MAN];
    const int n = UPA_sm_merge(&r, out.data(), index);
    // 1000 (below ground), surface, the significant surface report, 925, 900,
    // 850, 780, 700, 600, 500, 450, 400, 300, 260 (max wind), 250, 200, 180
    // (tropopause), 150, 100.
    ASSERT_EQ(19, n);
    for (int i = 3; i < n; ++i) EXPECT_LT(out[i].p, out[i - 1].p) << i;
    EXPECT_EQ(1, index[0]);
    EXPECT_EQ(975.0f, out[index[0]].p);
    EXPECT_EQ(300.0f, out[index[0]].h);
    EXPECT_EQ(22.0f, out[index[0]].t);  // the slot's own values
    // The first significant level follows the surface with its own values and
    // the station elevation.
    EXPECT_EQ(975.0f, out[2].p);
    EXPECT_EQ(21.0f, out[2].t);
    EXPECT_EQ(300.0f, out[2].h);
    EXPECT_EQ(925.0f, out[3].p);
    EXPECT_EQ(850.0f, out[index[3]].p);
    EXPECT_EQ(r.man[3].t, out[index[3]].t);  // the standard level wins over the repeat
    EXPECT_EQ(260.0f, out[index[23]].p);
    EXPECT_EQ(180.0f, out[index[22]].p);
    for (int s = 12; s < 22; ++s) EXPECT_EQ(-9999, index[s]);
    EXPECT_EQ(975.0f, UPA_sfc_pres(out.data(), index));
    const int none_index[UPA_MAX_MAN] = {-9999};
    EXPECT_EQ(1000.0f, UPA_sfc_pres(out.data(), none_index));
}

TEST(SmMerge, SignificantLevelsOnlyAndOutOfOrder) {
    UPA_report r = empty_report();
    r.numsig = 4;
    r.sig[0] = lev(950, kMissing, 20, 10);
    r.sig[1] = lev(850, kMissing, 10, 5);
    r.sig[2] = lev(850, kMissing, 10, 5);   // a duplicate is kept, not lost
    r.sig[3] = lev(700, kMissing, 0, -5);
    std::vector<UPA_level> out(UPA_MAX_MERGED);
    int index[UPA_MAX_MAN];
    ASSERT_EQ(4, UPA_sm_merge(&r, out.data(), index));
    EXPECT_EQ(950.0f, out[0].p);
    EXPECT_EQ(300.0f, out[0].h);  // the station elevation
    EXPECT_EQ(850.0f, out[2].p);
    EXPECT_EQ(700.0f, out[3].p);
    EXPECT_EQ(kMissing, out[1].h);
    // The levels are copied in the report's order; an elevated first level
    // (500 hPa or above) takes no elevation.
    std::swap(r.sig[0], r.sig[3]);
    r.sig[0].p = 500.0f;
    ASSERT_EQ(4, UPA_sm_merge(&r, out.data(), index));
    EXPECT_EQ(500.0f, out[0].p);
    EXPECT_EQ(kMissing, out[0].h);
    EXPECT_EQ(950.0f, out[3].p);
}

TEST(SmMerge, BoundsHoldForOversizedCounts) {
    UPA_report r = sample_report();
    r.numsig = 100000;  // beyond the array: clamped, never read past it
    r.numwnd = 100000;
    r.numman = 99;
    // Pressures between the standard ones, so that no level repeats one.
    for (int i = 6; i < UPA_MAX_SIG; ++i) r.sig[i] = lev(440.5f - i, kMissing, -30, -40);
    for (int i = 4; i < UPA_MAX_WND; ++i) r.wnd[i] = lev(kMissing, 40000.0f + 100.0f * i, kMissing, kMissing, 270, 50);
    std::vector<UPA_level> out(UPA_MAX_MERGED + 1);
    out[UPA_MAX_MERGED] = lev(12345, 0, 0, 0);  // sentinel just past the bound
    int index[UPA_MAX_MAN];
    const int n = UPA_sm_merge(&r, out.data(), index);
    EXPECT_EQ(19 + (UPA_MAX_SIG - 6), n);  // every significant level is in
    EXPECT_EQ(12345.0f, out[UPA_MAX_MERGED].p);
    const int nw = UPA_wm_merge(&r, out.data(), index);
    EXPECT_LE(nw, UPA_MAX_MERGED);
    EXPECT_EQ(12345.0f, out[UPA_MAX_MERGED].p);
    r.numman = -3;
    r.numsig = -1;
    r.numwnd = -1;
    EXPECT_EQ(0, UPA_sm_merge(&r, out.data(), index));
    EXPECT_EQ(0, UPA_wm_merge(&r, out.data(), index));
    EXPECT_EQ(0, UPA_sm_merge(nullptr, out.data(), index));
}

TEST(WmMerge, WindProfileByHeight) {
    const UPA_report r = sample_report();
    std::vector<UPA_level> out(UPA_MAX_MERGED);
    int index[UPA_MAX_MAN];
    const int n = UPA_wm_merge(&r, out.data(), index);
    ASSERT_GT(n, 0);
    for (int i = 1; i < n; ++i) EXPECT_GT(out[i].h, out[i - 1].h) << i;
    EXPECT_EQ(0, index[0]);
    EXPECT_EQ(300.0f, out[0].h);
    EXPECT_EQ(-9999, index[1]);  // 1000 hPa lies below the surface and has no wind
    // Wind levels converted from feet: 2000 ft and 5000 ft, 40000 ft.
    bool found = false;
    for (int i = 0; i < n; ++i) found |= std::fabs(out[i].h - 609.6f) < 0.01f && out[i].dir == 190.0f;
    EXPECT_TRUE(found);
    // The maximum wind goes in at its standard-atmosphere height.
    ASSERT_GE(index[23], 0);
    EXPECT_EQ(260.0f, out[index[23]].p);
    EXPECT_NEAR((288.15 - 288.15 * std::pow(260.0 / 1013.25, 0.190263)) / 0.0065, out[index[23]].h, 0.5);
    EXPECT_EQ(250.0f, out[index[23]].dir);
    for (int s = 2; s <= 11; ++s) EXPECT_EQ(r.man[s].p, out[index[s]].p) << s;
    // The simpler merge leaves the tropopause and maximum wind out.
    int sindex[UPA_MAX_MAN];
    std::vector<UPA_level> sw(UPA_MAX_MERGED);
    const int ns = UPA_sw_merge(&r, sw.data(), sindex);
    EXPECT_EQ(-9999, sindex[23]);
    EXPECT_EQ(-9999, sindex[22]);
    EXPECT_EQ(n - 2, ns);
}

TEST(WmMerge, WindLevelsOnly) {
    UPA_report r = empty_report();
    r.numwnd = 3;
    r.wnd[0] = lev(kMissing, 100, kMissing, kMissing, 180, 5);  // 30 m: the surface
    r.wnd[1] = lev(kMissing, 1000, kMissing, kMissing, 190, 10);
    r.wnd[2] = lev(kMissing, 3000, kMissing, kMissing, 200, 15);
    r.wnd[3] = lev(kMissing, 4000, kMissing, kMissing, kMissing, kMissing);  // copied as it is
    r.numwnd = 4;
    std::vector<UPA_level> out(UPA_MAX_MERGED);
    int index[UPA_MAX_MAN];
    ASSERT_EQ(4, UPA_wm_merge(&r, out.data(), index));
    EXPECT_EQ(300.0f, out[0].h);
    EXPECT_NEAR(304.8f, out[1].h, 1e-3f);
    EXPECT_NEAR(914.4f, out[2].h, 1e-3f);
    EXPECT_EQ(180.0f, out[0].dir);
    EXPECT_EQ(kMissing, out[0].p);
}

// A standard level without height takes its standard-atmosphere height, the
// surface slot too; wind levels without direction, or with no height, are not
// placed below a standard level.
TEST(WmMerge, StandardHeightsAndUnplacedWindLevels) {
    UPA_report r = empty_report();
    r.numman = 3;
    r.man[0] = lev(1000, kMissing, 15, 10, 180, 10);
    r.man[1] = lev(850, kMissing, 10, 5, 220, 20);
    r.man[2] = lev(700, 3010, 0, -5, 250, 30);
    r.numwnd = 3;
    r.wnd[0] = lev(kMissing, kMissing, kMissing, kMissing, 200, 15);           // no height
    r.wnd[1] = lev(kMissing, 2000, kMissing, kMissing, kMissing, kMissing);    // no direction
    r.wnd[2] = lev(kMissing, 6000, kMissing, kMissing, 230, 25);
    std::vector<UPA_level> out(UPA_MAX_MERGED);
    int index[UPA_MAX_MAN];
    ASSERT_EQ(4, UPA_wm_merge(&r, out.data(), index));
    const auto std_h = [](double p) { return (288.15 - 288.15 * std::pow(p / 1013.25, 0.190263)) / 0.0065; };
    EXPECT_NEAR(std_h(1000.0), out[index[0]].h, 0.05);
    EXPECT_NEAR(std_h(850.0), out[index[1]].h, 0.05);
    EXPECT_EQ(1, index[1]);
    EXPECT_NEAR(1828.8f, out[2].h, 1e-2f);  // 6000 ft, between 850 and 700 hPa
    EXPECT_EQ(3, index[2]);
}

// Garbage values (zero and negative pressures, absurd temperatures) give
// levels, never NaN heights or pressures.
TEST(MergeArrays, GarbageValuesStayFinite) {
    UPA_report r = empty_report();
    r.numman = 3;
    r.man[0] = lev(0, -4.3f, -857.7f, -241.5f, 0, 0);
    r.man[1] = lev(-102.5f, kMissing, 0, 0, 0, 0);
    r.man[2] = lev(0, 0, 0, 0, 0, 0);
    r.numsig = 2;
    r.sig[0] = lev(-5, kMissing, 3000, -3000);
    r.sig[1] = lev(0, kMissing, kMissing, 0);
    std::vector<UPA_level> out(UPA_MAX_MERGED);
    for (auto merge : {UPA_merge_array, UPA_wnd_merge_array}) {
        const int n = merge(&r, out.data());
        for (int i = 0; i < n; ++i) {
            EXPECT_FALSE(std::isnan(out[i].p)) << i;
            EXPECT_FALSE(std::isnan(out[i].h)) << i;
        }
    }
}

// Values no instrument gives, in a level's pressure, height or temperature:
// completed heights and pressures and interpolated levels are finite or -9999,
// never an infinity that the indices would turn into NaN.
TEST(Completion, AbsurdValuesGiveFiniteOrMissing) {
    for (float v : {1e-44f, 1e-38f, 1e7f, 1e29f, FLT_MAX, -FLT_MAX}) {
        for (int field = 0; field < 3; ++field) {
            SCOPED_TRACE(testing::Message() << "field " << field << " = " << v);
            auto heights = kProfile, pressures = kProfile;
            for (std::size_t i = 1; i < heights.size(); i += 2) heights[i].h = kMissing;
            for (std::size_t i = 1; i < pressures.size(); i += 2) pressures[i].p = kMissing;
            for (auto* prof : {&heights, &pressures}) {
                float* fields[] = {&(*prof)[2].p, &(*prof)[2].h, &(*prof)[2].t};
                *fields[field] = v;
            }
            UPA_calc_height(heights.data(), static_cast<int>(heights.size()));
            UPA_calc_press(pressures.data(), static_cast<int>(pressures.size()));
            for (const auto* prof : {&heights, &pressures}) {
                for (const auto& l : *prof) EXPECT_TRUE(std::isfinite(l.p) && std::isfinite(l.h));
                for (float at : {900.0f, 600.0f, 400.0f}) {
                    const UPA_level x = interp(*prof, 100, at);
                    for (float f : {x.p, x.h, x.t, x.td, x.dir, x.spd}) EXPECT_TRUE(std::isfinite(f));
                }
            }
        }
    }
}

TEST(MergeArrays, CompleteProfiles) {
    const UPA_report r = sample_report();
    std::vector<UPA_level> out(UPA_MAX_MERGED);
    const int n = UPA_merge_array(&r, out.data());
    ASSERT_EQ(19, n);
    EXPECT_EQ(out[1].h, out[2].h);  // the surface, twice reported
    for (int i = 3; i < n; ++i) EXPECT_GT(out[i].h, out[i - 1].h) << i;  // heights completed
    const int nw = UPA_wnd_merge_array(&r, out.data());
    ASSERT_GT(nw, 0);
    for (int i = 1; i < nw; ++i)
        if (out[i].p != kMissing && out[i - 1].p != kMissing) {
            EXPECT_LT(out[i].p, out[i - 1].p) << i;
        }
}

}  // namespace
