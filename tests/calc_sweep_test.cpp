// Every thermodynamic formula over a coarse grid of arguments across and far
// beyond the atmosphere's range: each result is a finite number or -9999, and
// over a physical grid each result keeps the exact bits recorded in
// tests/data/calc/physical.golden (rewritten with ZOR_UPDATE_GOLDEN=1, see
// scripts/make_calc_golden.sh).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "zor.h"

namespace {

// The answer each formula gives for an argument that has no meaning, and also the value the tests
// pass as a missing argument. The wide sweep accepts it as a finite result.
constexpr float kMissing = -9999.0f;

using Args = std::vector<float>;

// One row of kFormulas. The name is what the tables below use to find the formula, arity is how
// many Args the lambda reads, and call reads them by index without checking, so an Args must hold
// at least arity values.
struct Formula {
    const char* name;
    // Also sets how many argument lists a sweep combines, and a value of 5 selects the thinner
    // list kWideThin.
    int arity;
    float (*call)(const Args&);
};

// clang-format off
const Formula kFormulas[] = {
    {"vapor_pr", 1, [](const Args& a) { return vapor_pr(a[0]); }},
    {"temp_vapor_pr", 1, [](const Args& a) { return temp_vapor_pr(a[0]); }},
    {"mix_ratio", 2, [](const Args& a) { return mix_ratio(a[0], a[1]); }},
    {"spec_hum", 2, [](const Args& a) { return spec_hum(a[0], a[1]); }},
    {"temp_on_mixrat", 2, [](const Args& a) { return temp_on_mixrat(a[0], a[1]); }},
    {"dew_temp", 2, [](const Args& a) { return dew_temp(a[0], a[1]); }},
    {"rel_hum", 2, [](const Args& a) { return rel_hum(a[0], a[1]); }},
    {"pot_temp", 2, [](const Args& a) { return pot_temp(a[0], a[1]); }},
    {"temp_on_dryad", 2, [](const Args& a) { return temp_on_dryad(a[0], a[1]); }},
    {"virt_temp", 3, [](const Args& a) { return virt_temp(a[0], a[1], a[2]); }},
    {"virt_pot_temp", 3, [](const Args& a) { return virt_pot_temp(a[0], a[1], a[2]); }},
    {"thetae_on_satad", 2, [](const Args& a) { return thetae_on_satad(a[0], a[1]); }},
    {"temp_on_satad", 2, [](const Args& a) { return temp_on_satad(a[0], a[1]); }},
    {"lcl_pres", 3, [](const Args& a) { return lcl_pres(a[0], a[1], a[2]); }},
    {"lcl_temp", 3, [](const Args& a) { return lcl_temp(a[0], a[1], a[2]); }},
    {"eq_pot_temp", 3, [](const Args& a) { return eq_pot_temp(a[0], a[1], a[2]); }},
    {"wet_bulb", 3, [](const Args& a) { return wet_bulb(a[0], a[1], a[2]); }},
    {"wet_bulb_pot_temp", 3, [](const Args& a) { return wet_bulb_pot_temp(a[0], a[1], a[2]); }},
    {"conv_temp", 3, [](const Args& a) { return conv_temp(a[0], a[1], a[2]); }},
    {"interp_temp", 5, [](const Args& a) { return interp_temp(a[0], a[1], a[2], a[3], a[4]); }},
    {"sfc_pr_alt", 2, [](const Args& a) { return sfc_pr_alt(a[0], a[1]); }},
    {"pres_alt", 1, [](const Args& a) { return pres_alt(a[0]); }},
    {"wind_chill_temp", 2, [](const Args& a) { return wind_chill_temp(a[0], a[1]); }},
    {"wind_chill_temp2", 2, [](const Args& a) { return wind_chill_temp2(a[0], a[1]); }},
    {"wind_chill", 2, [](const Args& a) { return wind_chill(a[0], a[1]); }},
    {"heat_index", 2, [](const Args& a) { return heat_index(a[0], a[1]); }},
    {"humiture", 2, [](const Args& a) { return humiture(a[0], a[1]); }},
    {"temp_hum_index", 2, [](const Args& a) { return temp_hum_index(a[0], a[1]); }},
    {"calc_earth_dist", 4, [](const Args& a) { return calc_earth_dist(a[0], a[1], a[2], a[3]); }},
};
// clang-format on

const Formula* find_formula(const std::string& name) {
    // A linear scan comparing strings, where the first entry whose name matches wins.
    for (const auto& f : kFormulas)
        if (name == f.name) return &f;
    // An unknown name gives nullptr. Every caller asserts against it, so a misspelt name in a
    // table fails the test instead of crashing it.
    return nullptr;
}

// Calls fn on every combination of the argument lists (one list per argument).
void for_each_args(const std::vector<std::vector<float>>& lists, const std::function<void(const Args&)>& fn) {
    // One buffer is reused for every combination. fn only sees a reference to it, so a caller that
    // keeps arguments must copy them, as PhysicalValuesKeepTheirBits does with emplace_back.
    Args a(lists.size());
    // The last list varies fastest. The lists {{1,2},{3,4}} give (1,3), (1,4), (2,3), (2,4), and
    // the golden file's word order depends on this order.
    std::function<void(std::size_t)> rec = [&](std::size_t i) {
        // With no lists at all, fn runs once on an empty Args. An empty inner list means fn never
        // runs.
        if (i == lists.size()) return fn(a);
        for (float v : lists[i]) {
            a[i] = v;
            rec(i + 1);
        }
    };
    rec(0);
}

std::string describe(const char* name, const Args& a, float r) {
    std::ostringstream s;
    // Nine significant digits are enough to tell any two floats apart, so a failure message shows
    // the exact arguments.
    s.precision(9);
    s << name << "(";
    for (std::size_t i = 0; i < a.size(); ++i) s << (i ? ", " : "") << a[i];
    s << ") = " << r;
    return s.str();
}

// ---- finite or -9999 everywhere -------------------------------------------

// Arguments across and far beyond every physical range: negative and zero,
// denormal and tiny, the switch at 100 between vapour pressure (or mixing
// ratio) and temperature, the atmosphere's range, absurd magnitudes and NaN.
const std::vector<float> kWide = {-FLT_MAX, -1e30f, kMissing, -100.0f, -1.0f, 0.0f, 1e-44f, 1e-30f, 1e-3f,
                                  0.5f,     1.0f,   5.0f,     50.0f,   99.9f, 100.0f, 100.1f, 150.0f, 200.0f,
                                  273.15f,  300.0f, 330.0f,   373.15f, 500.0f, 1000.0f, 1100.0f, 2000.0f,
                                  1e5f,     1e7f,   1e30f,    FLT_MAX, NAN};
// A thinner list for the five-argument interpolation.
const std::vector<float> kWideThin = {-1e30f, kMissing, -1.0f, 0.0f, 1e-44f, 1.0f, 300.0f, 1000.0f, 1e7f, FLT_MAX, NAN};

// kWide has 31 values, so a single three-argument formula already makes 31^3 = 29 791 calls. The
// four-argument distance makes 923 521 calls.
TEST(FormulaSweep, EveryResultIsFiniteOrMissing) {
    std::vector<std::string> bad;
    long calls = 0;
    for (const auto& f : kFormulas) {
        // With 11 values, interp_temp takes 11^5 = 161 051 calls instead of 31^5, which is about
        // 28.6 million.
        const auto& list = f.arity == 5 ? kWideThin : kWide;
        // Every non-finite result is counted, but only the first three of each formula are
        // recorded. Any entry in bad still fails the test.
        int failed = 0;  // a few examples of each formula
        // arity copies of the same list, so every argument walks the whole list.
        for_each_args(std::vector<std::vector<float>>(f.arity, list), [&](const Args& a) {
            ++calls;
            const float r = f.call(a);
            // std::isfinite rejects NaN and both infinities but lets -9999 through, so this checks
            // only that nothing overflows or turns to NaN, not that the result makes sense.
            if (!std::isfinite(r) && failed++ < 3) bad.push_back(describe(f.name, a, r));
        });
    }
    // Catches a sweep that has quietly shrunk, for example through an emptied list.
    EXPECT_GT(calls, 100000);
    std::string text;
    for (const auto& b : bad) text += b + "\n";
    EXPECT_TRUE(bad.empty()) << text;
}

// ---- the edges of each formula's range -----------------------------------

// Where a formula has no meaning the result is -9999; where the edge has a
// physical answer, that answer.
struct EdgeCase {
    const char* what;
    const char* name;
    Args args;
    float want;
};

// The two rel_hum expectations are built from vapor_pr itself, so they test which argument the
// switch at 100 reads as a vapour pressure, not the vapour pressure formula.
const EdgeCase kEdges[] = {
    {"standard atmosphere ends near 44 330 m", "sfc_pr_alt", {29.92f, 50000.0f}, kMissing},
    {"vapour pressure above the pressure", "mix_ratio", {300.0f, 1.0f}, kMissing},
    {"vapour pressure just above the pressure", "mix_ratio", {50.0f, 49.9f}, kMissing},
    {"vapour pressure equal to the pressure", "mix_ratio", {50.0f, 50.0f}, kMissing},
    {"more vapour than air", "spec_hum", {300.0f, 1.0f}, kMissing},
    {"saturated adiabat where e exceeds p", "thetae_on_satad", {300.0f, 5.0f}, kMissing},
    {"saturated air: LCL at the parcel", "lcl_pres", {300.0f, 300.0f, 1000.0f}, 1000.0f},
    {"supersaturated air: LCL at the parcel", "lcl_pres", {280.0f, 285.0f, 850.0f}, 850.0f},
    {"dew point's vapour above the pressure", "lcl_pres", {380.0f, 375.0f, 1000.0f}, kMissing},
    {"vapour pressure over a temperature", "rel_hum", {50.0f, 300.0f}, 100.0f * vapor_pr(300.0f) / 50.0f},
    {"temperature over a vapour pressure", "rel_hum", {300.0f, 20.0f}, 100.0f * 20.0f / vapor_pr(300.0f)},
    {"no vapour pressure to divide by", "rel_hum", {1e-44f, 300.0f}, kMissing},
    {"virtual temperature of vapour above p", "virt_temp", {300.0f, 300.0f, 10.0f}, kMissing},
    {"potential temperature beyond a float", "pot_temp", {1e30f, 1e-30f}, kMissing},
    {"longitudes too far apart to subtract", "calc_earth_dist", {0.0f, -FLT_MAX, 0.0f, FLT_MAX}, kMissing},
    {"equal points", "calc_earth_dist", {45.0f, 10.0f, 45.0f, 10.0f}, 0.0f},
};

// EXPECT_FLOAT_EQ allows four units in the last place, so a case expecting -9999 needs a result of
// essentially exactly -9999.
TEST(FormulaEdges, MeaninglessGivesMissingPhysicalGivesTheAnswer) {
    for (const auto& c : kEdges) {
        SCOPED_TRACE(c.what);
        const Formula* f = find_formula(c.name);
        ASSERT_NE(nullptr, f);
        EXPECT_FLOAT_EQ(c.want, f->call(c.args)) << describe(c.name, c.args, f->call(c.args));
    }
}

// The condensation level of rising air is never below it, however close to
// saturation, and the equivalent potential temperature built on it is finite.
TEST(FormulaEdges, NearSaturationStaysAtOrAboveTheParcel) {
    // 5 pressures times 3 temperatures times 5 depressions give 75 parcels. A depression of 0 is
    // exact saturation, where the condensation level equals p.
    for (float p : {1050.0f, 1000.0f, 700.0f, 300.0f, 100.0f}) {
        for (float t : {230.0f, 273.15f, 300.0f}) {
            for (float dd : {0.0f, 0.01f, 0.1f, 0.5f, 2.0f}) {
                SCOPED_TRACE(testing::Message() << t << " K, " << dd << " K depression, " << p << " hPa");
                // The dew point is t - dd. EXPECT_LE on the next line allows equality, for the
                // saturated case.
                const float lcl = lcl_pres(t, t - dd, p);
                EXPECT_LE(lcl, p);
                EXPECT_GT(lcl, 0.0f);
                EXPECT_TRUE(std::isfinite(eq_pot_temp(t, t - dd, p)));
            }
        }
    }
}

// A NaN in any one argument of an otherwise physical call is no input: -9999.
// The compositions through temp_on_dryad (lcl_temp, conv_temp) give what they
// give for a missing argument there, the 0 that temp_on_dryad states. A NaN
// temperature must never reach a formula as vapor_pr's -9999 read as a vapour
// pressure (mix_ratio once gave -592 g/kg, rel_hum -28315 %).
TEST(FormulaEdges, NanArgumentGivesMissing) {
    // Each base is a physical call whose result is finite and not -9999. Any -9999 that follows a
    // NaN can then only come from that NaN.
    const struct {
        const char* name;
        Args base;
    } kBases[] = {
        {"vapor_pr", {290.0f}},          {"temp_vapor_pr", {12.0f}},       {"mix_ratio", {290.0f, 850.0f}},
        {"mix_ratio", {12.0f, 850.0f}},  {"spec_hum", {290.0f, 850.0f}},   {"temp_on_mixrat", {8.0f, 850.0f}},
        {"dew_temp", {290.0f, 60.0f}},   {"rel_hum", {290.0f, 280.0f}},    {"rel_hum", {12.0f, 300.0f}},
        {"rel_hum", {300.0f, 12.0f}},    {"pot_temp", {290.0f, 850.0f}},   {"temp_on_dryad", {300.0f, 850.0f}},
        {"virt_temp", {290.0f, 280.0f, 850.0f}}, {"virt_temp", {290.0f, 8.0f, 850.0f}},
        {"virt_pot_temp", {290.0f, 280.0f, 850.0f}}, {"thetae_on_satad", {290.0f, 850.0f}},
        {"temp_on_satad", {330.0f, 850.0f}}, {"lcl_pres", {290.0f, 280.0f, 850.0f}},
        {"lcl_temp", {290.0f, 850.0f, 750.0f}}, {"eq_pot_temp", {290.0f, 280.0f, 850.0f}},
        {"wet_bulb", {290.0f, 280.0f, 850.0f}}, {"wet_bulb_pot_temp", {290.0f, 280.0f, 850.0f}},
        {"conv_temp", {8.0f, 750.0f, 850.0f}}, {"interp_temp", {280.0f, 260.0f, 850.0f, 500.0f, 700.0f}},
        {"sfc_pr_alt", {1013.0f, 300.0f}}, {"pres_alt", {850.0f}},
        {"wind_chill_temp", {260.0f, 10.0f}}, {"wind_chill_temp2", {260.0f, 10.0f}},
        {"wind_chill", {260.0f, 10.0f}}, {"heat_index", {305.0f, 295.0f}}, {"humiture", {305.0f, 295.0f}},
        {"temp_hum_index", {305.0f, 295.0f}}, {"calc_earth_dist", {40.0f, -80.0f, 45.0f, 10.0f}},
    };
    // Checks presence only. A formula added to kFormulas without a base fails here.
    for (const auto& f : kFormulas)  // every formula has a base here
        EXPECT_TRUE(std::any_of(std::begin(kBases), std::end(kBases),
                                [&](const auto& b) { return b.name == std::string(f.name); }))
            << f.name;
    for (const auto& b : kBases) {
        const Formula* f = find_formula(b.name);
        ASSERT_NE(nullptr, f) << b.name;
        // describe receives 0 as the result, because what is asserted is the result itself.
        ASSERT_TRUE(std::isfinite(f->call(b.base)) && f->call(b.base) != kMissing) << describe(b.name, b.base, 0);
        // lcl_temp and conv_temp reach temp_on_dryad, which gives 0 for a missing argument. For
        // them, a NaN may instead give whatever -9999 in the same slot gives.
        const bool through_dryad = std::string(b.name) == "lcl_temp" || std::string(b.name) == "conv_temp";
        for (std::size_t i = 0; i < b.base.size(); ++i) {
            // Only slot i changes, to NaN in a and to -9999 in m, and the other slots keep their
            // base values.
            Args a = b.base, m = b.base;
            a[i] = NAN;
            m[i] = kMissing;
            const float got = f->call(a);
            // A NaN result fails both comparisons, so it always counts as a failure.
            EXPECT_TRUE(got == kMissing || (through_dryad && got == f->call(m))) << describe(b.name, a, got);
        }
    }
}

// ---- unchanged where the atmosphere lives ----------------------------------

const std::vector<float> kT = {190.0f, 210.0f, 230.0f, 250.0f, 263.15f, 273.15f, 283.15f, 293.15f, 303.15f, 313.15f};
// Every kT value is above 100 and is read as a temperature. Every kE value is at most 100 and is
// read as a vapour pressure in hPa.
const std::vector<float> kP = {100.0f, 200.0f, 300.0f, 500.0f, 700.0f, 850.0f, 925.0f, 1000.0f, 1050.0f};
const std::vector<float> kE = {0.05f, 0.5f, 2.0f, 6.11f, 12.0f, 23.0f, 42.0f, 74.0f};
const std::vector<float> kW = {0.05f, 0.5f, 2.0f, 8.0f, 16.0f, 24.0f};
// Includes 1 and 120, outside the 2..100 % that dew_temp limits relative humidity to, so the
// limiting is recorded too.
const std::vector<float> kRh = {1.0f, 2.0f, 10.0f, 35.0f, 60.0f, 85.0f, 100.0f, 120.0f};
const std::vector<float> kTheta = {250.0f, 280.0f, 300.0f, 330.0f, 360.0f, 400.0f};
const std::vector<float> kWind = {0.0f, 1.5f, 2.0f, 5.0f, 10.0f, 20.0f, 30.0f};

// The physical grid of one formula: argument lists and which combinations are
// air (vapour pressure below the pressure, a dew point below the temperature,
// levels above the ground they start from).
struct Physical {
    // Only combinations for which keep returns true are called and recorded in the golden file.
    const char* name;
    std::vector<std::vector<float>> lists;
    bool (*keep)(const Args&);
};

bool any(const Args&) { return true; }
// A first argument of 100 or less is the vapour pressure itself; otherwise its saturation vapour
// pressure is used. Either way it must lie below the pressure in a[1]: 74 hPa at 100 hPa is kept.
bool humid_air(const Args& a) { return (a[0] <= 100.0f ? a[0] : vapor_pr(a[0])) < a[1]; }
// The order is (t, td, p). The strict td < t leaves exact saturation out of the golden file.
bool td_below_t(const Args& a) { return a[1] < a[0] && vapor_pr(a[1]) < a[2]; }
// A second argument of 100 or less is a mixing ratio and is always kept. A dew point is kept only
// when its vapour pressure is below p.
bool virt_air(const Args& a) { return a[1] <= 100.0f || vapor_pr(a[1]) < a[2]; }
// For lcl_temp (t, p, level), the level's pressure must not exceed the start pressure.
bool above_start(const Args& a) { return a[2] <= a[1]; }
// For conv_temp (w, ccl, surface), the CCL pressure must not exceed the surface pressure.
bool ccl_above(const Args& a) { return a[1] <= a[2]; }
bool td_at_most_t(const Args& a) { return a[1] <= a[0]; }

// a is taken by value and b is appended, so join(kT, kE) lists the temperatures first and then the
// vapour pressures.
std::vector<float> join(std::vector<float> a, const std::vector<float>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Builds new vectors on every call. The golden test calls it twice and relies on both calls giving
// the same grids in the same order.
std::vector<Physical> physical_grid() {
    // te feeds both readings of the first argument to mix_ratio and spec_hum, and tw mixes dew
    // points with mixing ratios for the virtual temperatures.
    const auto te = join(kT, kE), tw = join(kT, kW);
    return {
        {"vapor_pr", {kT}, any},
        {"temp_vapor_pr", {kE}, any},
        {"mix_ratio", {te, kP}, humid_air},
        {"spec_hum", {te, kP}, humid_air},
        {"temp_on_mixrat", {kW, kP}, any},
        {"dew_temp", {kT, kRh}, any},
        {"rel_hum", {kT, kT}, any},
        {"rel_hum", {kE, kE}, any},
        {"pot_temp", {kT, kP}, any},
        {"temp_on_dryad", {kTheta, kP}, any},
        {"virt_temp", {kT, tw, kP}, virt_air},
        {"virt_pot_temp", {kT, tw, kP}, virt_air},
        {"thetae_on_satad", {kT, kP}, humid_air},
        {"temp_on_satad", {kTheta, kP}, any},
        {"lcl_pres", {kT, kT, kP}, td_below_t},
        {"lcl_temp", {kT, kP, kP}, above_start},
        {"eq_pot_temp", {kT, kT, kP}, td_below_t},
        {"wet_bulb", {kT, kT, kP}, td_below_t},
        {"wet_bulb_pot_temp", {kT, kT, kP}, td_below_t},
        {"conv_temp", {kW, kP, kP}, ccl_above},
        {"interp_temp", {{kMissing, 250.0f, 290.0f}, {kMissing, 220.0f, 270.0f}, {1000.0f, 700.0f},
                         {700.0f, 500.0f, 300.0f}, {1050.0f, 850.0f, 600.0f, 400.0f}}, any},
        {"sfc_pr_alt", {{950.0f, 1013.25f, 1050.0f}, {-400.0f, 0.0f, 800.0f, 1600.0f, 3000.0f, 5000.0f}}, any},
        {"pres_alt", {join(kP, {10.0f, 50.0f, 226.32f, 250.0f})}, any},
        {"wind_chill_temp", {kT, kWind}, any},
        {"wind_chill_temp2", {kT, kWind}, any},
        {"wind_chill", {kT, kWind}, any},
        {"heat_index", {kT, kT}, td_at_most_t},
        {"humiture", {kT, kT}, td_at_most_t},
        {"temp_hum_index", {kT, kT}, any},
        {"calc_earth_dist", {{-90.0f, -30.0f, 0.0f, 45.0f, 90.0f}, {-180.0f, 0.0f, 100.0f},
                             {-60.0f, 0.0f, 10.0f, 89.0f}, {-90.0f, 0.0f, 1.0f, 179.0f}}, any},
    };
}

// The float's IEEE bits as eight zero-padded hex digits, for example 1.0f as 3f800000. 0 and -0
// differ here, and so do NaNs with different payloads.
std::string bits(float v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08" PRIx32, std::bit_cast<std::uint32_t>(v));
    return buf;
}

// ZOR_TEST_DATA must be defined as a string when this file is compiled.
const std::string kGoldenPath = std::string(ZOR_TEST_DATA) + "/calc/physical.golden";

// One line per grid of physical_grid(), in its order: the formula's name and
// the bits of each kept result in the order the arguments are walked.
TEST(FormulaSweep, PhysicalValuesKeepTheirBits) {
    // now collects the text that would be written. grids keeps each kept call's arguments and
    // result so that mismatches can be described.
    std::ostringstream now;
    std::vector<std::vector<std::pair<Args, float>>> grids;
    for (const auto& g : physical_grid()) {
        const Formula* f = find_formula(g.name);
        ASSERT_NE(nullptr, f) << g.name;
        // Each grid gets its own vector even when keep rejects everything, so grids[i] stays lined
        // up with grid[i].
        auto& calls = grids.emplace_back();
        now << g.name;
        for_each_args(g.lists, [&](const Args& a) {
            if (!g.keep(a)) return;
            calls.emplace_back(a, f->call(a));
            now << ' ' << bits(calls.back().second);
        });
        now << '\n';
    }
    // Any value of the variable, even an empty one, rewrites the file and returns before the
    // comparison, so the test passes.
    if (std::getenv("ZOR_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(kGoldenPath) << now.str();
        return;
    }
    std::ifstream in(kGoldenPath);
    ASSERT_TRUE(in) << kGoldenPath;
    std::vector<std::string> bad;
    std::string line;
    // A second copy, used for names and predicates. It matches grids index for index because
    // physical_grid is deterministic.
    const auto grid = physical_grid();
    std::size_t i = 0;
    for (; std::getline(in, line); ++i) {
        // Stops at the first structural mismatch, because later indices into grids would be out of
        // range.
        ASSERT_LT(i, grid.size()) << "golden has more grids than the test";
        std::istringstream s(line);
        std::string name, word;
        s >> name;
        ASSERT_EQ(grid[i].name, name);
        std::size_t k = 0;
        // The k-th word is compared with the k-th kept result of the same grid.
        for (; s >> word; ++k) {
            ASSERT_LT(k, grids[i].size()) << name << ": golden has more results than the grid";
            const auto& [a, got] = grids[i][k];
            // Only the first 40 mismatches are recorded, but a single one is enough to fail.
            if (word != bits(got) && bad.size() < 40)
                bad.push_back(describe(grid[i].name, a, got) + ", was " + word);
        }
        // Also fails when a line has fewer words than the grid has kept results.
        EXPECT_EQ(k, grids[i].size()) << name;
    }
    // Fails when the file has fewer lines than there are grids.
    EXPECT_EQ(i, grid.size());
    // A formula that only has a golden line under another name is still reported as having no
    // grid.
    for (const auto& f : kFormulas)
        EXPECT_TRUE(std::any_of(grid.begin(), grid.end(), [&](const Physical& g) { return g.name == std::string(f.name); }))
            << f.name << " has no physical grid";
    std::string text;
    for (const auto& b : bad) text += b + "\n";
    EXPECT_TRUE(bad.empty()) << text;
}

}  // namespace
