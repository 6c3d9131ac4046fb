// Unit conversion through the units table, unit labels, and wind vectors.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "unittool_priv.h"
#include "zor.h"
#include "zorresrc.h"

namespace {

// Missing-value marker that UNIT_cvt passes through, and that the wind and vector helpers return
// when an input is missing.
constexpr float kMissing = -9999.0f;

// Reads the whole file into a string. An unreadable file gives an empty string, which use_table
// would then write out as an empty table.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A temporary directory that "file_path" points at; removed at the end.
class UnitTable : public testing::Test {
protected:
    // mkdtemp replaces the XXXXXX in place, so dir_ takes the name of the created directory.
    // unit_reset_state drops conversion state kept from an earlier test;
    // KeptFactorsBelongToTheirPair shows that such state can outlive the table file.
    void SetUp() override {
        char tmpl[] = "/tmp/unittool_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        dir_ = tmpl;
        zor::detail::unit_reset_state();
    }
    void TearDown() override {
        // Only units.lup is removed, so rmdir removes the directory only when no other file was
        // left in it.
        std::remove((dir_ + "/units.lup").c_str());
        rmdir(dir_.c_str());
        zor::detail::unit_reset_state();
    }
    // Uses the given table file (or no table at all) as units.lup.
    void use_table(const std::string& source) {
        // The old table goes first, so an empty source leaves no units.lup at all. RES_put then
        // points file_path at the directory; the debug line in MissingTableGivesZeroAndADebugLine
        // shows UNIT_cvt opening units.lup there.
        std::remove((dir_ + "/units.lup").c_str());
        if (!source.empty()) {
            std::ofstream(dir_ + "/units.lup") << read_file(source);
        }
        ASSERT_EQ(0, RES_put("file_path", dir_.c_str()));
    }
    void use_shipped() { use_table(std::string(ZOR_SHIPPED_DATA) + "/units.lup"); }
    void use_fixture() { use_table(std::string(ZOR_TEST_DATA) + "/unittool/split.lup"); }
    std::string dir_;
};

TEST_F(UnitTable, ValuesThatNeedNoTable) {
    use_table("");  // no table file: any read would give 0
    struct Case { const char* name; float value; const char* in; const char* out; float expected; };
    const Case cases[] = {
        {"same unit", 5.0f, "m", "m", 5.0f},
        {"case ignored", 5.0f, "hPa", "HPA", 5.0f},
        {"underscore is blank", 5.0f, "deg_C", "deg C", 5.0f},
        {"no output unit", 5.0f, "K", "", 5.0f},
        {"missing passes", kMissing, "C", "F", kMissing},
        {"plain factor", 2.5f, "1000 m", "m", 2500.0f},
        {"factor both sides", 3.0f, "1000 m", "100 m", 30.0f},
        {"power factor", 3.0f, "10^-5 s^-1", "s^-1", 3e-5f},
        {"power out", 3e-5f, "s^-1", "10^-5_s^-1", 3.0f},
        {"minus factor", 4.0f, "- m", "m", -4.0f},
        {"minus joined", 4.0f, "-m", "m", -4.0f},
    };
    // Captures stdout so the check after the loop can require that none of these conversions
    // printed anything.
    testing::internal::CaptureStdout();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(c.expected, UNIT_cvt(c.value, c.in, c.out));
    }
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

// Conversions through the shipped units.lup, each case with its own tolerance for float rounding.
// For example, 100 C to F is 100 × 1.8 + 32 = 212, and 1000 hPa to inHg is 1000 / 33.8638864 ≈
// 29.52998. "1000 m" to ft first applies the factor (1 × 1000) and then the table, giving about
// 3280.84.
TEST_F(UnitTable, ShippedTableConversions) {
    use_shipped();
    struct Case { float value; const char* in; const char* out; float expected; float tol; };
    const Case cases[] = {
        {100.0f, "C", "F", 212.0f, 1e-4f},
        {212.0f, "F", "C", 100.0f, 1e-3f},
        {-40.0f, "F", "C", -40.0f, 1e-3f},
        {0.0f, "C", "K", 273.15f, 1e-4f},
        {300.0f, "K", "C", 26.85f, 1e-4f},
        {273.15f, "K", "F", 32.0f, 1e-3f},
        {1013.25f, "hPa", "inHg", 29.92f, 0.005f},
        {1000.0f, "hPa", "inHg", 29.52998f, 4e-6f},   // 1 inHg = 33.8638864 hPa
        {1000.0f, "mb", "inHg", 29.52998f, 4e-6f},
        {1.0f, "inHg", "mb", 33.863886f, 4e-6f},
        {1000.0f, "mb", "Pa", 100000.0f, 0.1f},
        {10.0f, "m/s", "kt", 19.438f, 1e-3f},
        {10.0f, "KT", "m/s", 5.1444f, 1e-3f},
        {100.0f, "km/h", "kt", 53.996f, 1e-3f},
        {1000.0f, "ft", "m", 304.8f, 1e-3f},
        {25.4f, "mm", "in", 1.0f, 1e-5f},
        {2.0f, "in", "kg/m^2", 50.8f, 1e-4f},
        {1.0f, "1000 m", "ft", 3280.84f, 0.01f},   // factor, then the table
        {5.0f, "dam", "m", 50.0f, 1e-4f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out);
        EXPECT_NEAR(c.expected, UNIT_cvt(c.value, c.in, c.out), c.tol);
    }
}

TEST_F(UnitTable, TableIsReadAsWordGroups) {
    use_fixture();
    // deg_C/deg_F is split over two lines; the second C F line is shadowed by
    // the first; comment lines and trailing comments hide their groups.
    EXPECT_FLOAT_EQ(212.0f, UNIT_cvt(100.0f, "deg C", "deg F"));
    EXPECT_FLOAT_EQ(212.0f, UNIT_cvt(100.0f, "C", "F"));
    // 300 K less 273.15 gives 26.85 C, so the fixture's K/C group is read despite the split and
    // commented lines around it.
    EXPECT_FLOAT_EQ(26.85f, UNIT_cvt(300.0f, "K", "C"));
    EXPECT_FLOAT_EQ(300.0f, UNIT_cvt(300.0f, "K", "F"));   // only in a comment
    // 10 m/s at 1.9438445 knots each gives 19.438445.
    EXPECT_NEAR(19.438445f, UNIT_cvt(10.0f, "m/s", "kt"), 1e-4f);
    EXPECT_FLOAT_EQ(99.5f, UNIT_cvt(100.0f, "gpm", "m"));   // offset only
    // A pair the table does not list converts by its factors alone.
    EXPECT_FLOAT_EQ(7000.0f, UNIT_cvt(7.0f, "1000 xx", "yy"));
}

// The shipped table first converts C to F, and that pair's factors stay with the converter. With
// the table removed, C to F still gives 212, while m/s to kt, never looked up before, falls back
// to 0. "1000 m" to "m" needs only its factor. Loading the shipped table again restores the other
// pairs.
TEST_F(UnitTable, KeptFactorsBelongToTheirPair) {
    use_shipped();
    EXPECT_FLOAT_EQ(212.0f, UNIT_cvt(100.0f, "C", "F"));
    EXPECT_FLOAT_EQ(1000.0f, UNIT_cvt(1.0f, "1000 m", "m"));
    use_table("");  // the table is gone: only the kept pair can still convert
    EXPECT_FLOAT_EQ(212.0f, UNIT_cvt(100.0f, "C", "F"));
    EXPECT_FLOAT_EQ(2000.0f, UNIT_cvt(2.0f, "1000 m", "m"));
    // 0 is the result of a conversion that needs the table and cannot read it, as in
    // MissingTableGivesZeroAndADebugLine.
    EXPECT_FLOAT_EQ(0.0f, UNIT_cvt(10.0f, "m/s", "kt"));
    use_shipped();
    EXPECT_NEAR(19.438f, UNIT_cvt(10.0f, "m/s", "kt"), 1e-3f);
    // After the m/s to kt lookup, C to F still gives 0 × 1.8 + 32 = 32.
    EXPECT_FLOAT_EQ(32.0f, UNIT_cvt(0.0f, "C", "F"));
}

TEST_F(UnitTable, MissingTableGivesZeroAndADebugLine) {
    use_table("");
    // The message setting is saved and restored with MESS_set(0, saved) before the checks run, so
    // a failing expectation cannot leave the extra sub-level on for later tests.
    const M_type saved = MESS_get();
    MESS_set(1, 0x80000000U);  // add the debug sub-level that carries the line
    testing::internal::CaptureStdout();
    const float v = UNIT_cvt(100.0f, "C", "F");
    const std::string out = testing::internal::GetCapturedStdout();
    MESS_set(0, saved);
    // A conversion that needs the missing table returns 0, not the input value and not the missing
    // marker.
    EXPECT_EQ(0.0f, v);
    EXPECT_EQ("Unable to open units file: " + dir_ + "/units.lup\n", out);
}

// Unit texts of up to 14 characters can name a table unit. Longer ones print a message on stderr
// and are treated as an unlisted pair, so only their leading factors apply. "1000 " plus the
// 15-character name, to m, gives 3 × 1000 = 3000; "10^-2 C" to "-" plus 200 k gives 3 × 10^-2 / −1
// = −0.03.
TEST_F(UnitTable, OverlongUnitTextsConvertByTheirFactorsOnly) {
    use_shipped();
    const std::string fourteen = "abcdefghijklmn";
    const std::string fifteen = fourteen + "5";
    // Fourteen characters is still within the limit, so no message is expected here, and the
    // unknown pair converts with a factor of 1.
    EXPECT_FLOAT_EQ(3.0f, UNIT_cvt(3.0f, fourteen.c_str(), "xx"));  // unknown pair: factor 1
    testing::internal::CaptureStderr();
    // Too long to be a unit of the table: an unlisted pair, factors only.
    EXPECT_FLOAT_EQ(3.0f, UNIT_cvt(3.0f, fifteen.c_str(), "m"));
    EXPECT_FLOAT_EQ(3000.0f, UNIT_cvt(3.0f, ("1000 " + fifteen).c_str(), "m"));
    EXPECT_FLOAT_EQ(-0.03f, UNIT_cvt(3.0f, "10^-2 C", ("-" + std::string(200, 'k')).c_str()));
    // Not a table pair even though the names are C and F: no 1.8 and 32.
    EXPECT_FLOAT_EQ(100.0f, UNIT_cvt(100.0f, "C", ("1" + std::string(16, ' ') + "F").c_str()));
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, out.find("UNIT_cvt: unit text longer than 14 characters"));
    // Texts that need no conversion are still passed through.
    EXPECT_FLOAT_EQ(3.0f, UNIT_cvt(3.0f, fifteen.c_str(), fifteen.c_str()));
    // The table pair itself still converts.
    EXPECT_FLOAT_EQ(212.0f, UNIT_cvt(100.0f, "C", "F"));
}

// UNIT_scale multiplies the unit's leading factor by scale and writes the product in exponent
// form, followed by the rest of the unit and the suffix. The cases work out as 10^-5 × 100 =
// 1e-03, 1 × 1000 = 1e+03, 1000 × 0.01 = 1e+01 and −1 × 2 = −2e+00.
TEST(UnitLabels, ScaleWritesCombinedFactor) {
    struct Case { const char* in; float scale; const char* suffix; const char* expected; };
    const Case cases[] = {
        {"10^-5 s^-1", 100.0f, "", "1e-03 s^-1"},
        {"m", 1000.0f, " total", "1e+03 m total"},
        {"1000_m", 0.01f, "", "1e+01 m"},
        {"- K", 2.0f, "", "-2e+00 K"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        char out[UNIT_SCALE_LEN];
        EXPECT_EQ(0, UNIT_scale(c.in, c.scale, c.suffix, out));
        EXPECT_STREQ(c.expected, out);
    }
    // A sentinel one byte past UNIT_SCALE_LEN checks that an over-long suffix is cut to
    // UNIT_SCALE_LEN − 1 characters plus the terminator, with nothing written beyond.
    char big[UNIT_SCALE_LEN + 1];
    big[UNIT_SCALE_LEN] = '#';
    const std::string suffix(200, 'x');
    UNIT_scale("m", 1.0f, suffix.c_str(), big);
    EXPECT_EQ(static_cast<size_t>(UNIT_SCALE_LEN - 1), std::strlen(big));
    EXPECT_EQ('#', big[UNIT_SCALE_LEN]);
}

// UNIT_parse splits a label at its opening parenthesis: the name loses its trailing blanks and the
// units are what lies inside. A label without parentheses gives empty units, and a missing closing
// parenthesis still yields the rest of the text as units.
TEST(UnitLabels, ParseSplitsNameAndUnits) {
    struct Case { const char* label; const char* name; const char* units; };
    const Case cases[] = {
        {"Temperature (K)", "Temperature", "K"},
        {"Height   ", "Height", ""},
        {"Wind speed  (m/s)", "Wind speed", "m/s"},
        {"Open (m/s", "Open", "m/s"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Both outputs start as "junk", so the checks prove that each one is written even when the
        // result is empty.
        char var[64] = "junk", units[64] = "junk";
        EXPECT_EQ(0, UNIT_parse(c.label, var, units));
        EXPECT_STREQ(c.name, var);
        EXPECT_STREQ(c.units, units);
    }
}

// UNIT_change replaces the units inside the parentheses, or appends " (units)" when the label has
// none.
TEST(UnitLabels, ChangeReplacesUnitsWithinBounds) {
    char label[UNIT_LABEL_LEN + 1] = "Temperature (K)";
    EXPECT_EQ(0, UNIT_change(label, "C"));
    EXPECT_STREQ("Temperature (C)", label);
    std::strcpy(label, "Pressure");
    UNIT_change(label, "hPa");
    EXPECT_STREQ("Pressure (hPa)", label);

    // The name keeps 49 characters; the label never passes its room.
    std::memset(label, 0, sizeof label);
    std::memset(label, 'n', 60);
    // The 60 n's come back as 49 n's followed by " (m)".
    UNIT_change(label, "m");
    EXPECT_EQ(std::string(49, 'n') + " (m)", label);
    // The sentinel just past UNIT_LABEL_LEN checks that 100-character units are cut, so the label
    // ends at UNIT_LABEL_LEN − 1 characters.
    label[UNIT_LABEL_LEN] = '#';
    UNIT_change(label, std::string(100, 'u').c_str());
    EXPECT_EQ(static_cast<size_t>(UNIT_LABEL_LEN - 1), std::strlen(label));
    EXPECT_EQ('#', label[UNIT_LABEL_LEN]);
}

// Each case pairs a meteorological direction and speed with the matching components, u =
// −spd·sin(dir) and v = −spd·cos(dir). At 225° and 14.142136, sin and cos are both about −0.7071,
// so u = v = 10.
struct WindCase { const char* name; float dir, spd, u, v; };
// Meteorological winds: the direction the wind blows from.
constexpr WindCase kWinds[] = {
    {"from north", 0.0f, 10.0f, 0.0f, -10.0f},
    {"from east", 90.0f, 10.0f, -10.0f, 0.0f},
    {"from south", 180.0f, 10.0f, 0.0f, 10.0f},
    {"from west", 270.0f, 10.0f, 10.0f, 0.0f},
    {"from southwest", 225.0f, 14.142136f, 10.0f, 10.0f},
};

// Each case runs wind2vect, then checks that vect2wind turns the components back into the same
// direction and speed, then checks that polar2vect gives the negated components.
TEST(Winds, DirectionSpeedAndComponents) {
    for (const auto& c : kWinds) {
        SCOPED_TRACE(c.name);
        float u = 0, v = 0, dir = 0, spd = 0;
        EXPECT_EQ(0, wind2vect(c.dir, c.spd, &u, &v));
        EXPECT_NEAR(c.u, u, 1e-4f);
        EXPECT_NEAR(c.v, v, 1e-4f);
        EXPECT_EQ(0, vect2wind(c.u, c.v, &dir, &spd));
        EXPECT_NEAR(c.dir == 0.0f ? 0.0f : c.dir, dir, 1e-3f);
        EXPECT_NEAR(c.spd, spd, 1e-4f);
        // Polar vectors point the other way.
        EXPECT_EQ(0, polar2vect(c.dir, c.spd, &u, &v));
        EXPECT_NEAR(-c.u, u, 1e-4f);
        EXPECT_NEAR(-c.v, v, 1e-4f);
    }
}

// vect2polar reports directions in a signed range: −90 for (−1, 0) and 180 for (0, −1). vect2wind
// gives the direction the wind comes from, so u = 1 gives 270°.
TEST(Winds, DirectionRanges) {
    float dir = 1, spd = 1;
    vect2polar(-1.0f, 0.0f, &dir, &spd);
    EXPECT_NEAR(-90.0f, dir, 1e-4f);
    vect2polar(0.0f, -1.0f, &dir, &spd);
    EXPECT_NEAR(180.0f, dir, 1e-4f);
    vect2wind(1.0f, 0.0f, &dir, &spd);
    EXPECT_NEAR(270.0f, dir, 1e-4f);
    vect2wind(-1.0f, 0.0f, &dir, &spd);
    EXPECT_NEAR(90.0f, dir, 1e-4f);
    // Below 0.01 the direction is 0 whatever the components.
    vect2wind(-0.005f, 0.005f, &dir, &spd);
    EXPECT_EQ(0.0f, dir);
    // The speed is still computed: √(0.005² + 0.005²) ≈ 0.00707.
    EXPECT_NEAR(0.00707f, spd, 1e-5f);
    vect2polar(-0.005f, -0.005f, &dir, &spd);
    EXPECT_EQ(0.0f, dir);
}

// Each of the four conversions returns −1 and sets both outputs to the missing marker when either
// input is missing. Setting a and b to 1 beforehand shows that both outputs are written.
TEST(Winds, MissingInputsGiveMissingOutputs) {
    using Fn = int (*)(float, float, float*, float*);
    const Fn fns[] = {polar2vect, vect2polar, wind2vect, vect2wind};
    for (Fn fn : fns) {
        float a = 1, b = 1;
        EXPECT_EQ(-1, fn(kMissing, 3.0f, &a, &b));
        EXPECT_EQ(kMissing, a);
        EXPECT_EQ(kMissing, b);
        a = b = 1;
        EXPECT_EQ(-1, fn(3.0f, kMissing, &a, &b));
        EXPECT_EQ(kMissing, a);
        EXPECT_EQ(kMissing, b);
    }
}

TEST(Vectors, DotAndCrossProducts) {
    const VECT x{1, 0, 0}, y{0, 1, 0}, a{1, 2, 3}, b{4, -5, 6};
    // 1·4 + 2·(−5) + 3·6 = 12.
    EXPECT_FLOAT_EQ(12.0f, dot_product(a, b));
    EXPECT_FLOAT_EQ(0.0f, dot_product(x, y));
    VECT w{};
    EXPECT_EQ(0, cross_product(x, y, &w));
    EXPECT_FLOAT_EQ(0.0f, w.x);
    EXPECT_FLOAT_EQ(0.0f, w.y);
    EXPECT_FLOAT_EQ(1.0f, w.z);
    EXPECT_EQ(0, cross_product(a, b, &w));
    EXPECT_FLOAT_EQ(27.0f, w.x);   // 2*6 - (-5)*3
    EXPECT_FLOAT_EQ(6.0f, w.y);    // 4*3 - 6*1
    EXPECT_FLOAT_EQ(-13.0f, w.z);  // 1*(-5) - 4*2
    // The pointer form gives the same result as the reference form.
    EXPECT_FLOAT_EQ(12.0f, dot_product(&a, &b));

    // One missing component makes dot_product return the marker, in either argument. It also makes
    // cross_product return −1 with all three components set missing.
    const VECT m{kMissing, 1, 1};
    EXPECT_EQ(kMissing, dot_product(m, a));
    EXPECT_EQ(kMissing, dot_product(a, m));
    EXPECT_EQ(-1, cross_product(a, m, &w));
    EXPECT_EQ(kMissing, w.x);
    EXPECT_EQ(kMissing, w.y);
    EXPECT_EQ(kMissing, w.z);
}

}  // namespace
