// A NaN in a sounding is missing, like -9999: put a NaN where a -9999 could
// stand and the indices and the hydrostatic completion give what -9999 gives
// (the grid derivatives are tested so in grd_tool_test; the formulas give
// -9999 for any NaN argument, calc_sweep_test). A NaN taken for a value once
// spoiled a whole result, or was carried into it.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zor.h"
#include "zorupa.h"

namespace {

constexpr float kMissing = -9999.0f;

// The result computed with a NaN equals the one computed with -9999; a NaN
// result is allowed only where the input NaN may stay as it was (a gap left
// unfilled, against -9999 left).
::testing::AssertionResult same(float with_nan, float with_marker, bool nan_may_stay = false) {
    if (with_nan == with_marker || (nan_may_stay && std::isnan(with_nan) && with_marker == kMissing))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "NaN gives " << with_nan << ", -9999 gives " << with_marker;
}

std::vector<UPA_level> sounding(const std::string& name) {
    std::ifstream in(std::string(ZOR_TEST_DATA) + "/ua_calc/" + name + ".txt");
    std::vector<UPA_level> out;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ss(line.substr(0, line.find('#')));
        UPA_level l;
        if (ss >> l.p >> l.h >> l.t >> l.td >> l.dir >> l.spd) out.push_back(l);
    }
    UPA_calc_height(out.data(), static_cast<int>(out.size()));
    return out;
}

// Every index of a sounding that reads levels, in a fixed order.
std::vector<float> indices(const std::vector<UPA_level>& prof) {
    const UPA_level* lv = prof.data();
    const int n = static_cast<int>(prof.size());
    const float bottom = prof[0].p, h0 = prof[0].h;
    std::vector<float> out;
    PARCEL_params pp;
    parcel_calc(lv, n, nullptr, 100, &pp, bottom, 100.0f);
    for (float v : {pp.Bplus, pp.Bminus, pp.cap, pp.lfc, pp.el, pp.mpl, pp.wmax, pp.plcl, pp.tlcl}) out.push_back(v);
    const WIND storm{240.0f, 20.0f};
    HELICITY_params hp;
    helicity(lv, n, 103, &storm, &hp, h0, h0 + 3000.0f);
    WIND w{kMissing, kMissing};
    layer_wind_mean(lv, n, 103, &w, h0, h0 + 6000.0f);
    float ccl_w = kMissing;
    for (float v : {cap_strength(lv, n, 100, bottom, 100.0f), lifted_index(lv, n, 100, bottom, 100.0f, 500.0f),
                    total_totals(lv, n), k_index(lv, n), sweat_index(lv, n), energy_index(lv, n),
                    thickness(lv, n, 100, 1000.0f, 500.0f), lapse_rate(lv, n, 100, 700.0f, 500.0f),
                    precip_water(lv, n), freezing_level(lv, n), wet_bulb_zero(lv, n),
                    max_temperature(lv, n, 100, bottom, 150.0f), mean_value("thetae", lv, n, 100, bottom, 500.0f),
                    pr_ccl(lv, n, 100, &ccl_w, bottom, 100.0f), hp.tot_hel, w.dir, w.spd})
        out.push_back(v);
    return out;
}

// Each field of levels at the bottom, in the middle and at the top, in
// soundings with and without winds, is once a NaN and once -9999.
TEST(NanIsMissing, SoundingIndices) {
    for (const char* name : {"oun_19990504_00", "jordan_tropical"}) {
        const auto good = sounding(name);
        ASSERT_GT(good.size(), 10u) << name;
        const std::size_t n = good.size();
        for (std::size_t k : {std::size_t{0}, std::size_t{1}, n / 3, n / 2, n - 1}) {
            for (int field = 0; field < 6; ++field) {
                SCOPED_TRACE(testing::Message() << name << ", level " << k << ", field " << field);
                auto with_nan = good, with_marker = good;
                float* a[] = {&with_nan[k].p, &with_nan[k].h, &with_nan[k].t, &with_nan[k].td, &with_nan[k].dir,
                              &with_nan[k].spd};
                float* b[] = {&with_marker[k].p, &with_marker[k].h, &with_marker[k].t, &with_marker[k].td,
                              &with_marker[k].dir, &with_marker[k].spd};
                *a[field] = NAN;
                *b[field] = kMissing;
                const auto x = indices(with_nan), y = indices(with_marker);
                for (std::size_t i = 0; i < x.size(); ++i) EXPECT_TRUE(same(x[i], y[i])) << "index " << i;
            }
        }
    }
}

// Heights, temperatures and pressures completed hydrostatically: a NaN is a
// gap to fill, as -9999 is, and never spreads to other levels or fields.
TEST(NanIsMissing, HydrostaticCompletion) {
    const std::vector<UPA_level> base = {
        {1000, 100, 20, 15, 180, 10}, {850, 1500, 12, 8, 220, 20},  {700, 3100, 2, -5, 260, 30},
        {500, 5700, -15, -30, 280, 50}, {300, 9400, -40, -50, 290, 70}};
    struct Step {
        const char* name;
        int (*run)(UPA_level*, int);
    };
    const Step kSteps[] = {{"heights", UPA_calc_height}, {"temperatures", UPA_calc_temp}, {"pressures", UPA_calc_press}};
    for (const auto& s : kSteps) {
        for (std::size_t k = 0; k < base.size(); ++k) {
            for (int field = 0; field < 3; ++field) {
                SCOPED_TRACE(testing::Message() << s.name << ", level " << k << ", field " << field);
                auto with_nan = base, with_marker = base;
                float UPA_level::*member[] = {&UPA_level::p, &UPA_level::h, &UPA_level::t};
                with_nan[k].*member[field] = NAN;
                with_marker[k].*member[field] = kMissing;
                EXPECT_EQ(s.run(with_marker.data(), 5), s.run(with_nan.data(), 5));
                for (std::size_t i = 0; i < base.size(); ++i) {
                    for (int f = 0; f < 3; ++f)
                        EXPECT_TRUE(same(with_nan[i].*member[f], with_marker[i].*member[f], i == k && f == field))
                            << "field " << f << " at " << i;
                }
            }
        }
    }
}

}  // namespace
