// Thermodynamic formulas against published reference values, to the precision
// that each formula carries.
#include <gtest/gtest.h>

#include <cmath>

#include "zor.h"

namespace {

constexpr float kMissing = -9999.0f;
constexpr float kZeroC = 273.15f;

float f_to_k(float f) { return kZeroC + (f - 32.0f) * 5.0f / 9.0f; }

// Smithsonian Meteorological Tables, saturation vapour pressure over water.
struct SvpCase { float celsius; float hpa; };
constexpr SvpCase kSvp[] = {
    {-10.0f, 2.8627f}, {0.0f, 6.1078f}, {10.0f, 12.272f},
    {20.0f, 23.373f},  {30.0f, 42.430f}, {40.0f, 73.777f},
};

TEST(VaporPressure, MatchesPublishedTableAndInverts) {
    for (const auto& c : kSvp) {
        SCOPED_TRACE(c.celsius);
        const float e = vapor_pr(c.celsius + kZeroC);
        EXPECT_NEAR(c.hpa, e, c.hpa * 0.002f);
        // The inverse is an empirical fit good to a few hundredths of a kelvin.
        EXPECT_NEAR(c.celsius + kZeroC, temp_vapor_pr(e), 0.07f);
    }
}

TEST(VaporPressure, OutOfRangeInputs) {
    EXPECT_EQ(kMissing, vapor_pr(-1.0f));
    EXPECT_EQ(0.0f, vapor_pr(50.0f));
    EXPECT_EQ(0.0f, temp_vapor_pr(0.0f));
    EXPECT_EQ(0.0f, temp_vapor_pr(-3.0f));
}

TEST(Humidity, MixingRatioAndSpecificHumidity) {
    // A "temperature" of 100 or less is a vapour pressure.
    EXPECT_NEAR(622.0f * 10.0f / 990.0f, mix_ratio(10.0f, 1000.0f), 1e-4f);
    EXPECT_NEAR(6.22f, spec_hum(10.0f, 1000.0f), 1e-4f);
    // Saturation at 20 C and 1000 hPa: 622 e / (p - e) with the tabled 23.373 hPa.
    EXPECT_NEAR(14.886f, mix_ratio(20.0f + kZeroC, 1000.0f), 0.03f);
    EXPECT_EQ(kMissing, mix_ratio(kMissing, 1000.0f));
    EXPECT_EQ(kMissing, spec_hum(290.0f, kMissing));
    EXPECT_EQ(0.0f, mix_ratio(-5.0f, 1000.0f));
    EXPECT_EQ(0.0f, spec_hum(290.0f, 0.0f));
    // temp_on_mixrat inverts the saturation mixing ratio.
    const float w = mix_ratio(285.0f, 850.0f);
    EXPECT_NEAR(285.0f, temp_on_mixrat(w, 850.0f), 0.07f);
    EXPECT_EQ(0.0f, temp_on_mixrat(0.0f, 850.0f));
}

TEST(Humidity, DewPointAndRelativeHumidity) {
    const float t = 25.0f + kZeroC;
    EXPECT_NEAR(t, dew_temp(t, 100.0f), 0.07f);
    // Relative humidity is limited to 2..100 %.
    EXPECT_FLOAT_EQ(dew_temp(t, 2.0f), dew_temp(t, 1.0f));
    EXPECT_FLOAT_EQ(dew_temp(t, 100.0f), dew_temp(t, 120.0f));
    // 25 C at 50 % has a dew point of about 13.9 C.
    EXPECT_NEAR(13.9f + kZeroC, dew_temp(t, 50.0f), 0.15f);
    EXPECT_NEAR(50.0f, rel_hum(t, dew_temp(t, 50.0f)), 0.3f);
    EXPECT_FLOAT_EQ(50.0f, rel_hum(20.0f, 10.0f));  // two vapour pressures
    EXPECT_EQ(kMissing, dew_temp(t, kMissing));
    EXPECT_EQ(kMissing, dew_temp(0.0f, 50.0f));
    EXPECT_EQ(kMissing, rel_hum(t, 0.0f));
}

TEST(Adiabats, DryAdiabatAndVirtualTemperature) {
    EXPECT_FLOAT_EQ(288.0f, pot_temp(288.0f, 1000.0f));
    EXPECT_NEAR(286.15f, pot_temp(kZeroC, 850.0f), 0.05f);
    EXPECT_NEAR(kZeroC, temp_on_dryad(pot_temp(kZeroC, 500.0f), 500.0f), 1e-3f);
    EXPECT_EQ(kMissing, pot_temp(280.0f, 0.0f));
    EXPECT_EQ(0.0f, temp_on_dryad(-1.0f, 500.0f));

    // A dew point of 100 or less is a mixing ratio: 10 g/kg adds 0.609 %,
    // 300 K x 1.00609 = 301.827 K.
    EXPECT_NEAR(301.827f, virt_temp(300.0f, 10.0f, 1000.0f), 1e-3f);
    EXPECT_FLOAT_EQ(300.0f, virt_temp(300.0f, 0.0f, 1000.0f));
    // A 290 K (16.85 C) dew point: saturation vapour pressure 19.17 hPa
    // (Smithsonian tables: 18.17 hPa at 16 C, 19.37 at 17 C), mixing ratio
    // 622 x 19.17 / 980.83 = 12.16 g/kg, 300 K x 1.007405 = 302.22 K.
    EXPECT_NEAR(302.22f, virt_temp(300.0f, 290.0f, 1000.0f), 0.02f);
    EXPECT_EQ(kMissing, virt_temp(300.0f, -1.0f, 1000.0f));
    EXPECT_FLOAT_EQ(pot_temp(300.0f, 900.0f), virt_pot_temp(300.0f, 0.0f, 900.0f));
    // 301.827 K x (1000 / 900)^0.286 = 311.060 K.
    EXPECT_NEAR(311.060f, virt_pot_temp(300.0f, 10.0f, 900.0f), 2e-3f);
}

TEST(Adiabats, LiftingCondensationLevel) {
    // 30 C over a 20 C dew point at 1000 hPa: Bolton (1980) gives 864.6 hPa and
    // 290.8 K; the iteration here stops within about a hectopascal of that.
    const float p = lcl_pres(303.15f, 293.15f, 1000.0f);
    EXPECT_NEAR(864.6f, p, 2.0f);
    EXPECT_NEAR(290.8f, lcl_temp(303.15f, 1000.0f, p), 0.3f);
    // Saturated air is already at its condensation level.
    EXPECT_FLOAT_EQ(850.0f, lcl_pres(280.0f, 280.0f, 850.0f));
    struct Bad { float t, td, p; };
    for (const Bad& b : {Bad{90.0f, 280.0f, 1000.0f}, Bad{290.0f, 100.0f, 1000.0f},
                         Bad{290.0f, 280.0f, 0.0f}, Bad{290.0f, 280.0f, 1100.5f}}) {
        EXPECT_EQ(kMissing, lcl_pres(b.t, b.td, b.p));
    }
}

TEST(Adiabats, EquivalentPotentialAndWetBulb) {
    // Bolton's (1980) formula gives 347.5 K for 30/20 C at 1000 hPa.
    EXPECT_NEAR(347.5f, eq_pot_temp(303.15f, 293.15f, 1000.0f), 1.0f);
    EXPECT_FLOAT_EQ(pot_temp(300.0f, 900.0f), eq_pot_temp(300.0f, 0.0f, 900.0f));
    // Psychrometric tables: 30 C with a 20 C dew point has a wet bulb of 22.9 C.
    EXPECT_NEAR(22.9f + kZeroC, wet_bulb(303.15f, 293.15f, 1000.0f), 0.3f);
    EXPECT_FLOAT_EQ(wet_bulb(303.15f, 293.15f, 1000.0f), wet_bulb_pot_temp(303.15f, 293.15f, 1000.0f));
    EXPECT_EQ(0.0f, wet_bulb(300.0f, 0.0f, 1000.0f));
    EXPECT_EQ(kMissing, eq_pot_temp(0.0f, 280.0f, 1000.0f));
    // A dew point the condensation level cannot use is missing, not 0 K.
    EXPECT_EQ(kMissing, eq_pot_temp(300.0f, 50.0f, 1000.0f));
    EXPECT_EQ(kMissing, wet_bulb(300.0f, 50.0f, 1000.0f));
}

TEST(Adiabats, SaturatedAdiabatRoundTrip) {
    for (float p : {1000.0f, 850.0f, 500.0f, 300.0f}) {
        for (float t : {250.0f, 270.0f, 290.0f, 300.0f}) {
            SCOPED_TRACE(testing::Message() << t << " K at " << p << " hPa");
            EXPECT_NEAR(t, temp_on_satad(thetae_on_satad(t, p), p), 0.1f);
        }
    }
    EXPECT_EQ(kMissing, temp_on_satad(330.0f, 2000.5f));
    EXPECT_EQ(kMissing, temp_on_satad(0.0f, 500.0f));
    EXPECT_EQ(0.0f, thetae_on_satad(280.0f, 0.0f));
}

// Near 1 hPa the saturation vapour pressure of the first guess exceeds the air
// pressure; the moist adiabat must still end cold (the search's lower bound,
// about 133 K), never at the 373 K upper end, and must not warm as p falls.
TEST(Adiabats, SaturatedAdiabatNearTheTop) {
    float above = temp_on_satad(340.0f, 20.0f);
    for (float p : {10.0f, 5.0f, 2.0f, 1.5f, 1.254f, 1.2f, 1.0f, 0.5f}) {
        SCOPED_TRACE(testing::Message() << p << " hPa");
        const float t = temp_on_satad(340.0f, p);
        EXPECT_LT(t, 140.0f);
        EXPECT_LE(t, above + 0.01f);
        above = t;
    }
}

TEST(Adiabats, ConvectiveTemperature) {
    // The dry adiabat down from the saturation point of w at the CCL.
    const float tccl = temp_on_mixrat(12.0f, 850.0f);
    EXPECT_NEAR(tccl * std::pow(1000.0f / 850.0f, 0.286f), conv_temp(12.0f, 850.0f, 1000.0f), 0.01f);
}

TEST(Interpolation, LinearInLogPressure) {
    // Halfway in ln p between 1000 and 500 hPa is 707.1 hPa.
    EXPECT_NEAR(280.0f, interp_temp(290.0f, 270.0f, 1000.0f, 500.0f, std::sqrt(500000.0f)), 1e-3f);
    EXPECT_NEAR(290.0f, interp_temp(290.0f, 270.0f, 1000.0f, 500.0f, 1000.0f), 1e-4f);
    EXPECT_FLOAT_EQ(270.0f, interp_temp(kMissing, 270.0f, 1000.0f, 500.0f, 700.0f));
    EXPECT_FLOAT_EQ(290.0f, interp_temp(290.0f, kMissing, 1000.0f, 500.0f, 700.0f));
    EXPECT_EQ(kMissing, interp_temp(kMissing, kMissing, 1000.0f, 500.0f, 700.0f));
    EXPECT_EQ(kMissing, interp_temp(290.0f, 270.0f, 0.0f, 500.0f, 700.0f));
    // Equal end pressures have no gradient: the first end; a target pressure
    // that is not positive has no level at all.
    EXPECT_FLOAT_EQ(290.0f, interp_temp(290.0f, 270.0f, 700.0f, 700.0f, 600.0f));
    EXPECT_EQ(kMissing, interp_temp(290.0f, 270.0f, 1000.0f, 500.0f, 0.0f));
    EXPECT_EQ(kMissing, interp_temp(290.0f, 270.0f, 1000.0f, 500.0f, -5.0f));
}

// U.S. Standard Atmosphere (1976) geopotential heights of pressure levels.
struct AltCase { float hpa; float metres; };
constexpr AltCase kStdAtmos[] = {
    {1013.25f, 0.0f}, {850.0f, 1457.0f}, {700.0f, 3012.0f}, {500.0f, 5574.0f},
    {300.0f, 9164.0f}, {250.0f, 10363.0f}, {200.0f, 11784.0f}, {100.0f, 16180.0f},
};

TEST(StandardAtmosphere, PressureAltitude) {
    for (const auto& c : kStdAtmos) {
        SCOPED_TRACE(c.hpa);
        EXPECT_NEAR(c.metres, pres_alt(c.hpa), 2.0f);
    }
    EXPECT_EQ(kMissing, pres_alt(0.0f));
    EXPECT_EQ(kMissing, pres_alt(-5.0f));
}

TEST(StandardAtmosphere, StationPressureFromAltimeter) {
    EXPECT_NEAR(1013.25f, sfc_pr_alt(1013.25f, 0.0f), 1e-3f);
    // The standard atmosphere at 1609 m holds 834.4 hPa.
    EXPECT_NEAR(834.4f, sfc_pr_alt(1013.25f, 1609.0f), 0.5f);
    EXPECT_EQ(kMissing, sfc_pr_alt(0.0f, 100.0f));
    EXPECT_EQ(kMissing, sfc_pr_alt(1013.0f, kMissing));
}

TEST(Comfort, WindChill) {
    const float t = 253.15f;
    EXPECT_FLOAT_EQ(t, wind_chill_temp(t, 1.5f));
    EXPECT_FLOAT_EQ(310.0f, wind_chill_temp(310.0f, 10.0f));
    EXPECT_FLOAT_EQ(wind_chill_temp(t, 26.0f), wind_chill_temp(t, 40.0f));
    EXPECT_NEAR(220.90f, wind_chill_temp(t, 26.0f), 0.01f);
    EXPECT_EQ(kMissing, wind_chill_temp(t, -1.0f));
    // NWS (2001) chart: 0 F with a 15 mph wind feels like -19 F.
    EXPECT_NEAR(f_to_k(-19.0f), wind_chill_temp2(f_to_k(0.0f), 15.0f * 0.44704f), 0.5f);
    EXPECT_FLOAT_EQ(300.0f, wind_chill_temp2(300.0f, 1.0f));
    EXPECT_FLOAT_EQ(t, wind_chill(t, 1.0f));
    EXPECT_FLOAT_EQ(wind_chill(t, 26.0f), wind_chill(t, 30.0f));
    // -20 C in a 9 m/s wind: 53 x (10.45 + 30 - 9) x 1.1627 = 1938.05.
    EXPECT_NEAR(1938.05f, wind_chill(t, 9.0f), 0.05f);
}

TEST(Comfort, HeatIndexAndOthers) {
    // NWS heat index chart: 90 F at 50 % feels like 95 F, 100 F at 40 % like 109 F.
    const float t90 = f_to_k(90.0f), t100 = f_to_k(100.0f);
    EXPECT_NEAR(f_to_k(95.0f), heat_index(t90, dew_temp(t90, 50.0f)), 1.0f);
    EXPECT_NEAR(f_to_k(109.0f), heat_index(t100, dew_temp(t100, 40.0f)), 1.5f);
    // Below 77 F the simple form applies: 70 F at 40 % gives
    // 3.744 + 2.4 + 60.8 = 66.944 F, 292.563 K.
    const float t70 = f_to_k(70.0f);
    EXPECT_NEAR(292.563f, heat_index(t70, dew_temp(t70, 40.0f)), 0.1f);
    EXPECT_EQ(kMissing, heat_index(290.0f, 295.0f));

    EXPECT_FLOAT_EQ(280.0f, humiture(280.0f, 270.0f));  // vapour pressure below 21 hPa
    const float td = 295.15f;
    // 30 C (86 F) over a 22 C dew point, 26.41 hPa (Smithsonian tables:
    // 26.43 hPa): 86 + 26.41 - 21 = 91.41.
    EXPECT_NEAR(91.41f, humiture(303.15f, td), 0.03f);
    // 17.5 + 165 + 58.
    EXPECT_NEAR(240.5f, temp_hum_index(300.0f, 290.0f), 1e-3f);
    EXPECT_EQ(kMissing, temp_hum_index(-1.0f, 290.0f));
}

TEST(EarthDistance, GreatCircle) {
    EXPECT_NEAR(111.2f, calc_earth_dist(0.0f, 0.0f, 0.0f, 1.0f), 0.05f);
    // Los Angeles (33.9425 N, 118.408 W) to New York JFK (40.6398 N, 73.7789 W).
    EXPECT_NEAR(3974.4f, calc_earth_dist(33.9425f, -118.408f, 40.6398f, -73.7789f), 1.0f);
    // A quarter meridian and half the equator.
    EXPECT_NEAR(6371.3f * 3.14159265f / 2.0f, calc_earth_dist(0.0f, 10.0f, 90.0f, 10.0f), 0.5f);
    EXPECT_NEAR(6371.3f * 3.14159265f, calc_earth_dist(0.0f, 0.0f, 0.0f, 180.0f), 0.5f);
    // The same point is 0 km away, never a NaN from rounding.
    const float same = calc_earth_dist(39.75f, -104.87f, 39.75f, -104.87f);
    EXPECT_FALSE(std::isnan(same));
    EXPECT_NEAR(0.0f, same, 1e-3f);
}

}  // namespace
