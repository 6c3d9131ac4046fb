// Sounding indices: analytic cases, real soundings against the independent
// checker (scripts/check_indices.py, reference values in tests/data/ua_calc/*.ref),
// and bad profiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"
#include "ua_priv.h"
#include "zorupa.h"

namespace {

constexpr float kMissing = -9999.0f;
constexpr double kPi = 3.14159265358979323846;

UPA_level lev(float p, float h, float t, float td, float dir = kMissing, float spd = kMissing) {
    return UPA_level{p, h, t, td, dir, spd};
}

std::vector<UPA_level> read_sounding(const std::string& name) {
    std::ifstream in(std::string(ZOR_TEST_DATA) + "/ua_calc/" + name + ".txt");
    std::vector<UPA_level> out;
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream ss(line);
        UPA_level l;
        if (ss >> l.p >> l.h >> l.t >> l.td >> l.dir >> l.spd) out.push_back(l);
    }
    UPA_calc_height(out.data(), static_cast<int>(out.size()));
    return out;
}

std::map<std::string, double> read_refs(const std::string& name) {
    std::ifstream in(std::string(ZOR_TEST_DATA) + "/ua_calc/" + name + ".ref");
    std::map<std::string, double> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ss(line);
        std::string key;
        double v;
        if (ss >> key >> v) out[key] = v;
    }
    return out;
}

// ---- Analytic cases ----

// A parcel 1 K warmer than the environment over a layer dz gains 9.8 dz / Te.
TEST(Energy, OneKelvinOverALayer) {
    struct Case { float te, h1, h2; };
    for (const Case c : {Case{10.0f, 0.0f, 1000.0f}, Case{-40.0f, 5000.0f, 5250.0f}, Case{25.0f, 300.0f, 100.0f}}) {
        const UPA_level e1 = lev(900, c.h1, c.te, kMissing), e2 = lev(850, c.h2, c.te, kMissing);
        const UPA_level p1 = lev(900, c.h1, c.te + 1.0f, kMissing), p2 = lev(850, c.h2, c.te + 1.0f, kMissing);
        EXPECT_NEAR(9.8 * (c.h2 - c.h1) / (c.te + 273.15), energy_calc(&p1, &p2, &e1, &e2), 1e-4);
    }
    // Missing heights or temperatures give no energy, never a huge one.
    const UPA_level a = lev(900, kMissing, 10, 0), b = lev(850, 1000, 10, 0);
    EXPECT_EQ(kMissing, energy_calc(&a, &b, &a, &b));
    const UPA_level c = lev(900, 0, kMissing, 0);
    EXPECT_EQ(kMissing, energy_calc(&c, &b, &c, &b));
    const UPA_level cold1 = lev(900, 0, -273.15f, 0), cold2 = lev(850, 100, -273.15f, 0);
    EXPECT_EQ(kMissing, energy_calc(&b, &b, &cold1, &cold2));
}

// A wind profile whose hodograph is a circle of radius R about the storm motion,
// veering by dtheta over 3 km: the storm-relative helicity is R^2 dtheta (less
// the chord correction of the 100 m steps, sin(x)/x with x the turn of one step).
TEST(Helicity, CircularHodograph) {
    constexpr float kSpd = 30.0f;  // knots
    const double r = kSpd * 0.5144;
    for (double turn_deg : {90.0, -60.0, 180.0}) {
        SCOPED_TRACE(turn_deg);
        std::vector<UPA_level> prof;
        for (int i = 0; i <= 30; ++i) {
            double dir = 180.0 + turn_deg * i / 30.0;
            prof.push_back(lev(1000.0f - 30.0f * i, 100.0f * i, 20.0f, 10.0f, static_cast<float>(dir), kSpd));
        }
        const WIND storm{0.0f, 0.0f};
        HELICITY_params hp;
        const int rc = helicity(prof.data(), static_cast<int>(prof.size()), 103, &storm, &hp, 0.0f, 3000.0f);
        EXPECT_EQ(1, rc);
        const double dtheta = turn_deg * kPi / 180.0;
        const double step = dtheta / 30.0;
        const double expect = r * r * dtheta * std::sin(step) / step;
        EXPECT_NEAR(expect, hp.tot_hel, 1e-3 * std::fabs(expect));
        EXPECT_NEAR(r * r * dtheta, hp.tot_hel, 2e-3 * std::fabs(r * r * dtheta));
        EXPECT_NEAR(hp.tot_hel / 3000.0, hp.ave_hel, 1e-4);
        EXPECT_NEAR(turn_deg > 0 ? hp.tot_hel : 0.0, hp.pos_hel, 1e-3);
        if (std::fabs(turn_deg) < 180.0) {
            EXPECT_NEAR(turn_deg, hp.dir_shr, 0.1);
        }
        // Pure turning at constant speed: all the shear is streamwise.
        EXPECT_NEAR(turn_deg > 0 ? 1.0 : -1.0, hp.rel_hel, 1e-3);
    }
}

// The energy-helicity index takes the helicity of the lowest 2 km, not of the
// 3 km that the report's helicity covers: a circular hodograph turning 90 deg
// over 3 km at 30 kt (storm at rest) has 60 deg = pi/3 of turning below 2 km,
// so helicity r^2 pi/3 = (30 x 0.5144)^2 x 1.0472 = 249.4 m2/s2 (249.3 with the
// 100 m steps' chords) and with CAPE 1000 an index of 249.3 x 1000 / 160000.
TEST(Helicity, EnergyHelicityOverTheLowestTwoKilometres) {
    std::vector<UPA_level> prof;
    for (int i = 0; i <= 30; ++i)
        prof.push_back(lev(1000.0f - 30.0f * i, 100.0f * i, 20.0f, 10.0f, 180.0f + 90.0f * i / 30.0f, 30.0f));
    const int n = static_cast<int>(prof.size());
    const WIND storm{0.0f, 0.0f};
    EXPECT_NEAR(1.558f, energy_helicity(prof.data(), n, 100, &storm, 1000.0f, 1000.0f), 5e-4f);
    EXPECT_NEAR(1.558f, energy_helicity(prof.data(), n, 103, &storm, 0.0f, 1000.0f), 5e-4f);
    EXPECT_EQ(kMissing, energy_helicity(prof.data(), n, 103, &storm, 0.0f, kMissing));
    EXPECT_EQ(kMissing, energy_helicity(prof.data(), n, 103, nullptr, 0.0f, 1000.0f));
}

// Shear is veering (positive) when the direction turns clockwise with height
// or keeps its direction: a constant 270 deg wind rising from 10 to 40 kt over
// 3 km has 30 kt = 15.43 m/s of shear over 3000 m, all of it positive.
TEST(Shear, SpeedShearAtOneDirectionIsPositive) {
    std::vector<UPA_level> prof;
    for (int i = 0; i <= 30; ++i) prof.push_back(lev(1000.0f - 30.0f * i, 100.0f * i, 20.0f, 10.0f, 270.0f, 10.0f + i));
    const int n = static_cast<int>(prof.size());
    SHEAR_params sp;
    // Every direction, not only 270: the directions of one wind at two speeds
    // must not differ in their last bits and count as backing.
    for (float dir : {270.0f, 360.0f, 1.0f, 10.0f, 45.0f, 90.0f, 135.0f, 180.0f, 200.0f, 225.0f, 250.0f, 315.0f, 359.0f}) {
        SCOPED_TRACE(dir);
        for (auto& l : prof) l.dir = dir;
        EXPECT_EQ(1, shear_layer(prof.data(), n, 103, nullptr, &sp, 0.0f, 3000.0f));
        EXPECT_NEAR(30.0f * 0.5144f / 3000.0f, sp.pos_shr, 1e-6f);
        EXPECT_EQ(0.0f, sp.neg_shr);
    }
    // The same speeds backing from 270 to 180 deg: all negative.
    for (int i = 0; i <= 30; ++i) prof[i].dir = 270.0f - 3.0f * i;
    EXPECT_EQ(1, shear_layer(prof.data(), n, 103, nullptr, &sp, 0.0f, 3000.0f));
    EXPECT_EQ(0.0f, sp.pos_shr);
    EXPECT_GT(sp.neg_shr, 0.0f);
}

// Layer means weight each piece by its depth in ln p: 30 C at 1000 hPa, 10 C
// at 900 and -20 C at 500 give (20 ln(10/9) - 5 ln(9/5)) / ln 2 = -1.2000 C,
// where a mean linear in pressure would give 0 and one per level 6.67.
TEST(LayerQuantities, LayerMeansWeightInLogPressure) {
    const std::vector<UPA_level> prof = {lev(1000, 0, 30, 20, 270, 10), lev(900, 900, 10, 5, 270, 30),
                                         lev(500, 5500, -20, -30, 270, 50)};
    const double want = (20.0 * std::log(10.0 / 9.0) - 5.0 * std::log(9.0 / 5.0)) / std::log(2.0);
    EXPECT_NEAR(-1.2000, want, 1e-4);
    EXPECT_NEAR(want, mean_value("temp", prof.data(), 3, 100, 1000.0f, 500.0f), 1e-4);
    EXPECT_NEAR(want, mean_value("temp", prof.data(), 3, 103, 0.0f, 5500.0f), 1e-4);  // whatever the coordinate
    // Wind speeds the same way: (20 ln(10/9) + 40 ln(9/5)) / ln 2 = 36.96 kt.
    WIND w;
    EXPECT_EQ(1, layer_wind_mean(prof.data(), 3, 100, &w, 1000.0f, 500.0f));
    EXPECT_NEAR((20.0 * std::log(10.0 / 9.0) + 40.0 * std::log(9.0 / 5.0)) / std::log(2.0), w.spd, 1e-3);
    EXPECT_NEAR(270.0f, w.dir, 1e-3f);
}

// A temperature of 100 K or less is what the formulas read as a vapour
// pressure or a mixing ratio: a sounding dew point of -190 C (83 K) is no
// humidity, never 83 hPa of vapour (355 % at 20 C).
TEST(LayerQuantities, DewPointsBelowAHundredKelvinAreNoHumidity) {
    const UPA_level l = lev(850, 1500, 20, -190);
    for (int code : {UPA_VAR_RHUM, UPA_VAR_MRAT, UPA_VAR_SHUM, UPA_VAR_VTEMP, UPA_VAR_THETAV}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(kMissing, variable_calc(code, &l));
    }
    EXPECT_EQ(210.0f, variable_calc(UPA_VAR_DEWD, &l));  // a plain difference still
    EXPECT_EQ(0.0f, variable_calc(UPA_VAR_VPRES, &l));  // no vapour at 83 K
    const UPA_level cold = lev(850, 1500, -190, -195);
    EXPECT_EQ(kMissing, variable_calc(UPA_VAR_RHUM, &cold));
    // The threshold itself: 100.1 K is a temperature.
    const UPA_level edge = lev(850, 1500, 20, 100.1f - 273.15f);
    EXPECT_NE(kMissing, variable_calc(UPA_VAR_MRAT, &edge));
}

TEST(Helicity, ThinLayersAndMissingInputs) {
    std::vector<UPA_level> prof;
    for (int i = 0; i <= 10; ++i) prof.push_back(lev(1000.0f - 10.0f * i, 100.0f * i, 20, 10, 180.0f + 9.0f * i, 20));
    const int n = static_cast<int>(prof.size());
    const WIND storm{250.0f, 20.0f};
    HELICITY_params hp;
    // Thinner than one 100 m step: nothing to sum, every result missing.
    helicity(prof.data(), n, 103, &storm, &hp, 0.0f, 50.0f);
    EXPECT_EQ(kMissing, hp.tot_hel);
    EXPECT_EQ(kMissing, hp.ave_hel);
    EXPECT_EQ(kMissing, hp.hor_vort);
    // No storm motion, too few levels, a missing bottom.
    EXPECT_EQ(0, helicity(prof.data(), n, 103, nullptr, &hp, 0.0f, 900.0f));
    EXPECT_EQ(kMissing, hp.pos_hel);
    EXPECT_EQ(0, helicity(prof.data(), 1, 103, &storm, &hp, 0.0f, 900.0f));
    EXPECT_EQ(-1, helicity(prof.data(), n, 103, &storm, &hp, -500.0f, 900.0f));
    // A top beyond the sounding is walked to the requested height with result 0.
    EXPECT_EQ(0, helicity(prof.data(), n, 103, &storm, &hp, 0.0f, 3000.0f));
    EXPECT_NE(kMissing, hp.tot_hel);
    // Absurd heights between the bottom and the top: no endless walk, no results.
    std::vector<UPA_level> absurd = prof;
    absurd[0].h = -3e37f;
    absurd.back().h = 3e37f;
    EXPECT_EQ(0, helicity(absurd.data(), n, 100, &storm, &hp, 1000.0f, 900.0f));
    EXPECT_EQ(kMissing, hp.tot_hel);
    SHEAR_params absurd_sp;
    EXPECT_EQ(0, shear_layer(absurd.data(), n, 100, &storm, &absurd_sp, 1000.0f, 900.0f));
    EXPECT_EQ(kMissing, absurd_sp.pos_shr);

    SHEAR_params sp;
    EXPECT_EQ(0, shear_layer(prof.data(), n, 103, &storm, &sp, 0.0f, 300.0f));  // under one 500 m step
    EXPECT_EQ(kMissing, sp.pos_shr);
    EXPECT_EQ(1, shear_layer(prof.data(), n, 103, nullptr, &sp, 0.0f, 1000.0f));
    EXPECT_GT(sp.pos_shr, 0.0f);
    EXPECT_EQ(0.0f, sp.neg_shr);  // a veering profile has no backing shear
}

TEST(WindMean, LayerMeansAndRichardson) {
    // Uniform wind: mean equals it; shear zero gives a missing Richardson number.
    std::vector<UPA_level> prof;
    for (int i = 0; i <= 70; ++i) {
        const float h = 100.0f * i;
        prof.push_back(lev(1000.0f * std::exp(-h / 8000.0f), h, 20, 10, 270, 20));
    }
    const int n = static_cast<int>(prof.size());
    WIND w;
    EXPECT_EQ(1, layer_wind_mean(prof.data(), n, 103, &w, 0.0f, 6000.0f));
    EXPECT_NEAR(270.0f, w.dir, 0.01f);
    EXPECT_NEAR(20.0f, w.spd, 0.01f);
    EXPECT_EQ(-1, layer_wind_mean(prof.data(), n, 103, &w, 6000.0f, 0.0f));  // bottom above top
    EXPECT_EQ(-1, layer_wind_mean(prof.data(), n, 100, &w, 500.0f, 900.0f));
    EXPECT_EQ(kMissing, w.dir);
    float num, shr;
    EXPECT_EQ(0, bulk_richardson(prof.data(), n, 103, &num, &shr, 0.0f, 2000.0f));
    EXPECT_EQ(0.0f, shr);
    EXPECT_EQ(kMissing, num);
    // No shear at all: helicity, vorticity and their ratio are 0, not missing.
    const WIND calm{0.0f, 0.0f};
    HELICITY_params hp;
    EXPECT_EQ(1, helicity(prof.data(), n, 103, &calm, &hp, 0.0f, 3000.0f));
    EXPECT_EQ(0.0f, hp.tot_hel);
    EXPECT_EQ(0.0f, hp.hor_vort);
    EXPECT_EQ(0.0f, hp.rel_hel);
    // Speed rising linearly with height: the 0-6 km and 0-500 m means differ.
    for (auto& l : prof) l.spd = 10.0f + l.h / 200.0f;
    EXPECT_EQ(0, bulk_richardson(prof.data(), n, 103, &num, &shr, 0.0f, 2000.0f));
    EXPECT_GT(shr, 5.0f);
    EXPECT_NEAR(2000.0f / (0.5f * shr * shr), num, 1e-3f);
    const WIND storm{0, 0};
    EXPECT_EQ(kMissing, energy_helicity(prof.data(), n, 103, &storm, 0.0f, kMissing));
    EXPECT_EQ(kMissing, energy_helicity(prof.data(), n, 103, nullptr, 0.0f, 2000.0f));
}

TEST(LayerQuantities, LapseRatesUseLayerHeights) {
    // 6.5 C/km from 1000 m to 5000 m; theta rises accordingly.
    std::vector<UPA_level> prof;
    for (int i = 0; i <= 10; ++i) {
        const float h = 500.0f * i;
        prof.push_back(lev(1000.0f - 55.0f * i, h, 15.0f - 0.0065f * h, 0.0f - 0.0065f * h));
    }
    const int n = static_cast<int>(prof.size());
    const float per_m = lapse_rate(prof.data(), n, 103, 1000.0f, 5000.0f);
    EXPECT_NEAR(6.5f, per_m * 1000.0f, 1e-3f);  // deg C per km
    EXPECT_NEAR(6.5f, 1000.0f * lapse_rate(prof.data(), n, 100, 945.0f, 725.0f), 1e-2f);
    EXPECT_EQ(kMissing, lapse_rate(prof.data(), n, 100, 800.0f, 800.0f));
    EXPECT_EQ(kMissing, theta_lapse_rate(prof.data(), n, 103, 1000.0f, 1000.0f));
    EXPECT_EQ(kMissing, theta_pres_lapse_rate(prof.data(), n, 100, 800.0f, 800.0f));
    EXPECT_GT(theta_lapse_rate(prof.data(), n, 103, 1000.0f, 5000.0f), 0.0f);
    EXPECT_NEAR(4000.0f, thickness(prof.data(), n, 103, 1000.0f, 5000.0f), 1e-3f);
    EXPECT_EQ(kMissing, thickness(prof.data(), n, 100, 1000.0f, 300.0f));  // above the top
}

TEST(LayerQuantities, MeansAndFreezingLevels) {
    std::vector<UPA_level> prof = {lev(1000, 0, 10, 5), lev(900, 900, 4, 0), lev(800, 1900, -2, -8),
                                   lev(700, 3000, -8, -15), lev(500, 5600, -25, -35)};
    const int n = static_cast<int>(prof.size());
    EXPECT_NEAR(10.0f, mean_value("temp", prof.data(), n, 100, 1000.0f, kMissing), 1e-4f);
    EXPECT_NEAR(7.0f, mean_value("temp", prof.data(), n, 100, 1000.0f, 900.0f), 1e-4f);
    EXPECT_EQ(kMissing, mean_value("nosuch", prof.data(), n, 100, 1000.0f, 900.0f));
    EXPECT_EQ(kMissing, mean_value("temp", prof.data(), 1, 100, 1000.0f, 900.0f));
    // A top beyond the sounding: the mean runs to its top; a top below the ground has no layer.
    EXPECT_FLOAT_EQ(mean_value("temp", prof.data(), n, 100, 1000.0f, 500.0f),
                    mean_value("temp", prof.data(), n, 100, 1000.0f, 300.0f));
    EXPECT_FLOAT_EQ(mean_value("temp", prof.data(), n, 103, 0.0f, 5600.0f),
                    mean_value("temp", prof.data(), n, 103, 0.0f, 9000.0f));
    EXPECT_EQ(kMissing, mean_value("temp", prof.data(), n, 100, 1000.0f, 1100.0f));
    // Every piece without a value: missing, not 0/0.
    std::vector<UPA_level> dry = prof;
    for (auto& l : dry) l.td = kMissing;
    EXPECT_EQ(kMissing, mean_value("dewp", dry.data(), n, 100, 1000.0f, 700.0f));
    // 0 C between 900 (4 C) and 800 hPa (-2 C): linear in T.
    EXPECT_NEAR(900.0f - 100.0f * 4.0f / 6.0f, freezing_level(prof.data(), n), 1e-3f);
    std::vector<UPA_level> cold = prof;
    for (auto& l : cold) l.t -= 20.0f;
    EXPECT_EQ(-1.0f, freezing_level(cold.data(), n));
    EXPECT_EQ(-1.0f, wet_bulb_zero(cold.data(), n));
    const float wb0 = wet_bulb_zero(prof.data(), n);
    EXPECT_GT(wb0, 800.0f);
    EXPECT_LT(wb0, 1000.0f);
    THETAE_params te;
    EXPECT_EQ(0, thetae_index(prof.data(), n, &te));
    EXPECT_EQ(1000.0f, te.base);  // theta-e falls from the ground up
    EXPECT_GT(te.index, 0.0f);
    EXPECT_EQ(-1, thetae_index(prof.data() + 4, 1, &te));  // first usable level above 700 hPa
}

// The crossing of 0 C between two levels, shared by the freezing level and
// the report's freezing lines: 0 C itself is above freezing, either
// direction crosses, and a crossing beyond a float is missing.
TEST(LayerQuantities, FreezingCrossingBetweenTwoLevels) {
    struct Case {
        float p1, t1, p2, t2;
        bool crosses;
        float p;
    };
    const Case cases[] = {
        {900, 4, 800, -2, true, 900.0f - 100.0f * 4.0f / 6.0f},
        {900, -2, 800, 4, true, 900.0f - 100.0f * 2.0f / 6.0f},  // an inversion warms through 0 C
        {900, 0, 800, -1, true, 900.0f},
        {900, -1, 800, 0, true, 800.0f},
        {900, 0, 800, 0, false, 0},
        {900, 3, 800, 1, false, 0},
        {900, -3, 800, -1, false, 0},
        {3e38f, 1, -3e38f, -1e-30f, true, kMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p1 << " hPa " << c.t1 << " C, " << c.p2 << " hPa " << c.t2 << " C");
        const UPA_level a{c.p1, kMissing, c.t1, kMissing, kMissing, kMissing};
        const UPA_level b{c.p2, kMissing, c.t2, kMissing, kMissing, kMissing};
        const std::optional<float> p = zor::upa::freezing_crossing(a, b);
        ASSERT_EQ(c.crosses, p.has_value());
        if (c.crosses) EXPECT_NEAR(c.p, *p, 1e-3f);
    }
}

// A given parcel: interpolated at its pressure, with its own temperature and
// dew point in place, and handed back; a mixed parcel is handed back too.
TEST(Parcel, GivenAndMixedParcels) {
    const auto prof = read_sounding("oun_19990504_00");
    const int n = static_cast<int>(prof.size());
    UPA_level par = lev(850.0f, kMissing, 25.0f, 18.0f);
    PARCEL_params pp;
    ASSERT_EQ(1, parcel_calc(prof.data(), n, &par, 100, &pp, 965.0f, 0.0f));
    EXPECT_EQ(25.0f, par.t);
    EXPECT_EQ(185.0f, par.dir);  // the rest from the profile at 850 hPa
    EXPECT_FLOAT_EQ(lcl_pres(298.15f, 291.15f, 850.0f), pp.plcl);
    UPA_level mixed = lev(kMissing, kMissing, kMissing, kMissing);
    ASSERT_EQ(1, parcel_calc(prof.data(), n, &mixed, 100, &pp, 965.0f, 100.0f));
    EXPECT_EQ(965.0f, mixed.p);
    EXPECT_NEAR(28.6f, mixed.t, 1.0f);  // mean potential temperature of the lowest 100 hPa
    EXPECT_LT(mixed.td, 19.6f);         // drier than the ground
    EXPECT_GT(mixed.td, 15.0f);
    EXPECT_EQ(0, parcel_calc(prof.data(), n, nullptr, 100, &pp, kMissing, 0.0f));
    EXPECT_EQ(kMissing, pp.Bplus);
}

// ---- Real soundings against the checker ----

// Why the package's figures differ from the checker's (observed differences on
// these soundings in brackets; the tolerances leave some room):
// * LCL: iterative search on Goff-Gratch vapour pressure vs Bolton's T_LCL
//   [0.9 hPa, 0.05 K].
// * CAPE: plain (not virtual) temperature in both; the package sums 10 hPa
//   layers by the trapezoid in height, counts every positive layer (also any
//   outside LFC-EL) and takes its moist adiabat from a constant-latent-heat
//   theta-e, the checker integrates the pseudo-adiabat on 1 hPa [1.6 %, 2.6 %].
//   Virtual temperature, which neither uses, would add 7-16 % (cape_virtual).
// * CIN: negative layers below the LFC on the same steps [1.1 J/kg]; LFC and EL
//   are the mean pressures of the 10 hPa layers where the sign changes, up to
//   5 hPa from the crossing, on a slightly cooler adiabat [4 hPa, 8 hPa].
// * With no LFC both give no CAPE and no CIN (no free parcel).
// * Lifted index [0.08 K]. Precipitable water: q = 622 e / p in place of the
//   exact form, Goff-Gratch for Bolton [0.7 %].
// * Helicity: the package interpolates direction and speed (not components) at
//   100 m steps; the checker sums the straight hodograph between observed
//   levels; the same fixed storm motion in both [0.9 %].
// * Cap: the package compares at the sounding's levels and the LCL below
//   500 hPa (cap_strength) or on its 10 hPa steps (parcel_calc) [0.07 K].
struct RefCase { const char* name; };
// dry_synthetic is no observation: its parcel condenses above 500 hPa, where the
// cap is the largest excess over the dry adiabat below 500 hPa.
constexpr RefCase kRefs[] = {{"oun_19990504_00"}, {"jordan_tropical"}, {"inl_20190130_12"}, {"dry_synthetic"}};

TEST(RealSoundings, AgreeWithTheIndependentChecker) {
    for (const auto& c : kRefs) {
        SCOPED_TRACE(c.name);
        const auto prof = read_sounding(c.name);
        auto ref = read_refs(c.name);
        ASSERT_GT(prof.size(), 10u);
        ASSERT_FALSE(ref.empty());
        const int n = static_cast<int>(prof.size());
        const float psfc = prof[0].p;
        PARCEL_params pp;
        ASSERT_EQ(1, parcel_calc(prof.data(), n, nullptr, 100, &pp, psfc, 0.0f));
        EXPECT_NEAR(ref["plcl"], pp.plcl, 1.5);
        EXPECT_NEAR(ref["tlcl"], pp.tlcl, 0.2);
        EXPECT_NEAR(ref["cape"], pp.Bplus, std::max(20.0, 0.04 * ref["cape"]));
        EXPECT_NEAR(ref["cin"], pp.Bminus, std::max(3.0, 0.1 * ref["cin"]));
        if (ref["lfc"] < 0) {
            EXPECT_EQ(-1.0f, pp.lfc);
        } else {
            EXPECT_NEAR(ref["lfc"], pp.lfc, 8.0);
            EXPECT_NEAR(ref["el"], pp.el, 12.0);
        }
        EXPECT_NEAR(ref["li500"], lifted_index(prof.data(), n, 100, psfc, 0.0f, 500.0f), 0.2);
        EXPECT_NEAR(ref["pw_inches"], precip_water(prof.data(), n), 0.015 * ref["pw_inches"] + 0.002);
        const WIND storm{static_cast<float>(ref["storm_dir"]), static_cast<float>(ref["storm_spd"])};
        HELICITY_params hp;
        helicity(prof.data(), n, 103, &storm, &hp, prof[0].h, prof[0].h + 3000.0f);
        EXPECT_NEAR(ref["srh03"], hp.tot_hel, 0.03 * std::fabs(ref["srh03"]) + 2.0);
        // The cap is taken at the sounding's levels (and the LCL) below 500 hPa; the
        // checker's continuous maximum may lie between levels and is larger.
        const float cap = cap_strength(prof.data(), n, 100, psfc, 0.0f);
        EXPECT_NEAR(ref["cap_levels"], cap, 0.2);
        EXPECT_LE(cap, ref["cap"] + 0.6);
        // The parcel ascent takes its cap on the 10 hPa steps above the LCL.
        EXPECT_GE(pp.cap, ref["cap_levels"] - 0.2);
        EXPECT_LE(pp.cap, ref["cap"] + 0.2);
    }
}

}  // namespace

namespace {

// A moist, unstable profile from 1000 to 1 hPa on n levels (heights completed).
std::vector<UPA_level> smooth_profile(int n) {
    std::vector<UPA_level> prof;
    for (int i = 0; i < n; ++i) {
        const double p = 1000.0 * std::pow(0.001, static_cast<double>(i) / (n - 1));
        const double z = -7.5 * std::log(p / 1000.0);  // km, roughly
        const double t = z < 12.0 ? 30.0 - 6.8 * z : -51.6 + 1.0 * (z - 12.0);
        const double td = t - 4.0 - 2.0 * z;
        prof.push_back(lev(static_cast<float>(p), i == 0 ? 0.0f : kMissing, static_cast<float>(t),
                           static_cast<float>(td), static_cast<float>(180.0 + 3.0 * z), static_cast<float>(10.0 + 3.0 * z)));
    }
    UPA_calc_height(prof.data(), n);
    return prof;
}

bool sane_value(float v) { return v == kMissing || (std::isfinite(v) && std::fabs(v) < 1e6f); }
bool finite_or_missing(float v) { return std::isfinite(v); }  // -9999 is finite

// Every index on one profile: nothing crashes, and every result passes sane
// (by default: nothing is NaN, infinite or huge).
void run_everything(const std::vector<UPA_level>& prof, int n, bool (*sane)(float) = sane_value) {
    const UPA_level* lv = prof.empty() ? nullptr : prof.data();
    const float bottom = prof.empty() ? 1000.0f : prof[0].p;
    PARCEL_params pp;
    UPA_level par = lev(kMissing, kMissing, kMissing, kMissing);
    parcel_calc(lv, n, &par, 100, &pp, bottom, 100.0f);
    for (float v : {pp.Bplus, pp.Bminus, pp.cap, pp.lfc, pp.el, pp.mpl, pp.wmax, pp.plcl, pp.tlcl, pp.Satad, pp.Bel,
                    pp.Bmpl})
        EXPECT_TRUE(sane(v)) << v;
    for (float v : {par.p, par.h, par.t, par.td}) EXPECT_TRUE(sane(v)) << v;
    if (sane == sane_value) {
        EXPECT_LT(pp.Bplus, 1e4f);  // also when missing (-9999)
        EXPECT_LT(pp.Bminus, 1e4f);
    }
    WIND w{kMissing, kMissing};
    const WIND storm{240.0f, 20.0f};
    HELICITY_params hp;
    SHEAR_params sp;
    THETAE_params te;
    float f1, f2;
    const float h0 = prof.empty() ? 0.0f : prof[0].h;
    for (float v : {cap_strength(lv, n, 100, bottom, 100.0f), lifted_index(lv, n, 100, bottom, 100.0f, 500.0f),
                    total_totals(lv, n), vertical_totals(lv, n), cross_totals(lv, n), k_index(lv, n),
                    sweat_index(lv, n), energy_index(lv, n), thickness(lv, n, 100, 1000.0f, 500.0f),
                    lapse_rate(lv, n, 100, 700.0f, 500.0f), theta_lapse_rate(lv, n, 100, 700.0f, 500.0f),
                    theta_pres_lapse_rate(lv, n, 100, 700.0f, 500.0f), static_stability(lv, n, 100, 700.0f),
                    precip_water(lv, n), freezing_level(lv, n), wet_bulb_zero(lv, n),
                    max_temperature(lv, n, 100, bottom, 150.0f), mean_value("rhum", lv, n, 100, bottom, 500.0f),
                    mean_value("thetae", lv, n, 103, h0, h0 + 3000.0f), pr_ccl(lv, n, 100, &f1, bottom, 100.0f),
                    energy_helicity(lv, n, 103, &storm, h0, 1000.0f), f1}) {
        EXPECT_TRUE(sane(v)) << v;
    }
    for (const char* name : {"temp", "dewp", "rhum", "theta", "dewd", "mrat", "shum", "vpres", "wetblb", "thetaw",
                             "thetae", "thetav", "vtemp", "hght", "pres"})
        EXPECT_TRUE(sane(mean_value(name, lv, n, 100, bottom, 500.0f))) << name;
    for (int k = 0; k < std::max(n, 0); ++k)
        for (int code = UPA_VAR_TEMP; code <= UPA_VAR_PRES; ++code)
            EXPECT_TRUE(finite_or_missing(variable_calc(code, &prof[k]))) << code;
    layer_wind_mean(lv, n, 103, &w, h0, h0 + 6000.0f);
    EXPECT_TRUE(sane(w.dir) && sane(w.spd));
    helicity(lv, n, 103, &storm, &hp, h0, h0 + 3000.0f);
    for (float v : {hp.pos_hel, hp.neg_hel, hp.tot_hel, hp.ave_hel, hp.rel_hel, hp.hor_vort, hp.stm_vort})
        EXPECT_TRUE(sane(v));
    shear_layer(lv, n, 103, &storm, &sp, h0, h0 + 3000.0f);
    EXPECT_TRUE(sane(sp.pos_shr) && sane(sp.neg_shr));
    bulk_richardson(lv, n, 103, &f1, &f2, h0, 1000.0f);
    EXPECT_TRUE(sane(f1) && sane(f2));
    thetae_index(lv, n, &te);
    for (float v : {te.index, te.base, te.top, te.max, te.maxp, te.min, te.minp}) EXPECT_TRUE(sane(v));
}

}  // namespace

TEST(BadProfiles, NoCrashAndMissingResults) {
    const auto good = smooth_profile(60);
    std::vector<UPA_level> all_missing(20, lev(kMissing, kMissing, kMissing, kMissing));
    std::vector<UPA_level> upside_down(good.rbegin(), good.rend());
    std::vector<UPA_level> shuffled = good;
    std::swap(shuffled[3], shuffled[9]);
    std::swap(shuffled[20], shuffled[21]);
    std::vector<UPA_level> doubled;
    for (const auto& l : good) doubled.insert(doubled.end(), {l, l});
    struct Case { const char* name; std::vector<UPA_level> prof; };
    const Case cases[] = {{"no levels", {}},          {"all missing", all_missing}, {"upside down", upside_down},
                          {"out of order", shuffled}, {"duplicates", doubled},      {"one level", {good[0]}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run_everything(c.prof, static_cast<int>(c.prof.size()));
    }
    run_everything({}, -5);  // a negative count is no levels

    PARCEL_params pp;
    EXPECT_EQ(0, parcel_calc(nullptr, 0, nullptr, 100, &pp, 1000.0f, 0.0f));
    EXPECT_EQ(kMissing, pp.Bplus);
    EXPECT_EQ(kMissing, pp.lfc);
    EXPECT_EQ(0, parcel_calc(all_missing.data(), 20, nullptr, 100, &pp, 1000.0f, 0.0f));
    EXPECT_EQ(kMissing, lifted_index(all_missing.data(), 20, 100, 1000.0f, 0.0f, 500.0f));
    EXPECT_EQ(kMissing, precip_water(all_missing.data(), 20));
    // An upside-down profile starts above 500 hPa: the elevated-report results.
    EXPECT_EQ(kMissing, lifted_index(upside_down.data(), 60, 100, 1000.0f, 0.0f, 500.0f));
    EXPECT_EQ(kMissing, precip_water(upside_down.data(), 60));
    EXPECT_EQ(kMissing, freezing_level(upside_down.data(), 60));
    // Repeated levels change nothing: zero-thickness layers carry no energy.
    PARCEL_params once, twice;
    parcel_calc(good.data(), 60, nullptr, 100, &once, 1000.0f, 0.0f);
    parcel_calc(doubled.data(), 120, nullptr, 100, &twice, 1000.0f, 0.0f);
    EXPECT_NEAR(once.Bplus, twice.Bplus, 1e-3f * once.Bplus);
    EXPECT_NEAR(precip_water(good.data(), 60), precip_water(doubled.data(), 120), 1e-4f);
}

// Values no instrument reports, in any field of a level near the ground, in
// the middle or at the top: every index is finite or -9999, and the walks over
// heights end (heights of 1e29 m once made a 100 m step vanish in rounding).
TEST(BadProfiles, AbsurdValuesGiveFiniteOrMissingIndices) {
    const auto good = smooth_profile(14);
    const int n = static_cast<int>(good.size());
    const float absurd[] = {0.0f, 1e-44f, 1e-38f, -1e30f, 1e7f, 1e17f, 1e29f, FLT_MAX, -FLT_MAX, NAN};
    for (int k : {0, 1, n / 2, n - 1}) {
        for (int field = 0; field < 6; ++field) {
            for (float v : absurd) {
                SCOPED_TRACE(testing::Message() << "level " << k << ", field " << field << " = " << v);
                auto prof = good;
                float* fields[] = {&prof[k].p, &prof[k].h, &prof[k].t, &prof[k].td, &prof[k].dir, &prof[k].spd};
                *fields[field] = v;
                run_everything(prof, n, finite_or_missing);
            }
        }
    }
    // A level at 1e7 hPa below one at 1e-38 hPa once summed to an infinite
    // precipitable water.
    for (const auto& [p1, p2] : {std::pair{1e7f, 1e-38f}, std::pair{FLT_MAX, 1e-44f}, std::pair{1e7f, 1e7f}}) {
        SCOPED_TRACE(testing::Message() << p1 << " hPa under " << p2 << " hPa");
        auto prof = good;
        prof[1].p = p1;
        prof[2].p = p2;
        EXPECT_TRUE(finite_or_missing(precip_water(prof.data(), n)));
        run_everything(prof, n, finite_or_missing);
    }
    // Every height far above any atmosphere: the layers cannot be walked.
    auto high = good;
    for (auto& l : high) l.h += 1e29f;
    const WIND storm{240.0f, 20.0f};
    HELICITY_params hp;
    SHEAR_params sp;
    EXPECT_EQ(0, helicity(high.data(), n, 103, &storm, &hp, high[0].h, high[0].h + 3000.0f));
    EXPECT_EQ(kMissing, hp.tot_hel);
    EXPECT_EQ(0, shear_layer(high.data(), n, 103, &storm, &sp, high[0].h, high[0].h + 3000.0f));
    EXPECT_EQ(kMissing, sp.pos_shr);
    EXPECT_EQ(0, helicity(high.data(), n, 100, &storm, &hp, 1000.0f, 500.0f));
    EXPECT_EQ(0, shear_layer(high.data(), n, 100, &storm, &sp, 1000.0f, 500.0f));
    run_everything(high, n, finite_or_missing);
}

// 10 000 levels up to 1 hPa: the moist ascent stays on the moist adiabat to the
// top, and the energies agree with the same profile on 200 levels.
TEST(BadProfiles, TenThousandLevelsToOneHectopascal) {
    const auto fine = smooth_profile(10000), coarse = smooth_profile(200);
    run_everything(fine, 10000);
    PARCEL_params a, b;
    ASSERT_EQ(1, parcel_calc(fine.data(), 10000, nullptr, 100, &a, 1000.0f, 0.0f));
    ASSERT_EQ(1, parcel_calc(coarse.data(), 200, nullptr, 100, &b, 1000.0f, 0.0f));
    EXPECT_GT(a.Bplus, 1000.0f);
    EXPECT_LT(a.Bplus, 6000.0f);
    EXPECT_NEAR(b.Bplus, a.Bplus, 0.02f * b.Bplus);
    EXPECT_NEAR(b.el, a.el, 10.0f);
    EXPECT_NEAR(b.Bminus, a.Bminus, 0.05f * b.Bminus + 2.0f);
    EXPECT_GT(precip_water(fine.data(), 10000), 0.5f);
}

// The traces go to the debug level only, and name the parcel first.
TEST(Traces, ParcelAndLayersAtDebugLevel) {
    const auto prof = read_sounding("oun_19990504_00");
    const int n = static_cast<int>(prof.size());
    PARCEL_params pp;
    EXPECT_EQ("", zor::test::captured([&] { parcel_calc(prof.data(), n, nullptr, 100, &pp, 965.0f, 0.0f); }));
    MESS_set(1, 0x80000000U);
    const std::string out = zor::test::captured([&] {
        parcel_calc(prof.data(), n, nullptr, 100, &pp, 965.0f, 0.0f);
        mean_value("temp", prof.data(), n, 100, 965.0f, 500.0f);
        const WIND storm{240, 25};
        HELICITY_params hp;
        helicity(prof.data(), n, 103, &storm, &hp, 357.0f, 1357.0f);
    });
    MESS_set(-1, 0x80000000U);
    EXPECT_EQ(0u, out.find("P: 965.0 H:    357 T:   28.6 Td:   19.6 Dir:   160 Spd:    20\n")) << out.substr(0, 200);
    EXPECT_NE(std::string::npos, out.find("LB, 1  "));
    EXPECT_NE(std::string::npos, out.find(" 1, 2  "));  // the layers after the first name both levels
    EXPECT_NE(std::string::npos, out.find(",LT  "));
    // The layer-mean pieces inside the layer show both values and both temperatures.
    MESS_set(1, 0x80000000U);
    const std::string mean = zor::test::captured([&] { mean_value("temp", prof.data(), n, 100, 965.0f, 500.0f); });
    MESS_set(-1, 0x80000000U);
    const auto at = mean.find("\n 1, 2  ");
    ASSERT_NE(std::string::npos, at) << mean;
    float p1, p2, v1, v2, t1, t2;
    ASSERT_EQ(6, std::sscanf(mean.c_str() + at + 8, "%f,%f %f,%f %f,%f", &p1, &p2, &v1, &v2, &t1, &t2));
    EXPECT_EQ(v1, t1);
    EXPECT_EQ(v2, t2);
}
