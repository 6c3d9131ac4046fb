// Sounding analysis report: parcel choice from "plot_param", storm motion,
// the report and the raw sounding file compared byte for byte with golden
// files on real soundings, every risk wording at its threshold edges, and
// soundings with nothing in them.
// Golden files are rewritten by scripts/make_thm_report_golden.sh.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files_priv.h"
#include "mess_priv.h"
#include "resrc_priv.h"
#include "support.h"
#include "thm_tool_priv.h"
#include "zorresrc.h"
#include "zorraw.h"
#include "zorupa.h"

namespace {

// The value that marks a missing field, both in UPA_level input and in the analysis values checked
// below.
constexpr float kMissing = -9999.0f;
const std::string kGolden = std::string(ZOR_TEST_DATA) + "/thm_report/";

// Fields are positional: pressure, height, temperature, dew point, then wind direction and speed,
// which default to missing for levels without wind.
UPA_level lev(float p, float h, float t, float td, float dir = kMissing, float spd = kMissing) {
    return UPA_level{p, h, t, td, dir, spd};
}

// A sounding of tests/data/ua_calc (p h t td dir spd per line), heights completed.
std::vector<UPA_level> read_sounding(const std::string& name) {
    // A missing file gives an empty vector, which callers check before using sm[0].
    std::ifstream in(std::string(ZOR_TEST_DATA) + "/ua_calc/" + name + ".txt");
    std::vector<UPA_level> out;
    std::string line;
    // Text after '#' is dropped; lines without all six numbers are skipped.
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream ss(line);
        UPA_level l;
        if (ss >> l.p >> l.h >> l.t >> l.td >> l.dir >> l.spd) out.push_back(l);
    }
    UPA_calc_height(out.data(), static_cast<int>(out.size()));
    return out;
}

// A wind profile from a sounding: every other level's pressure, height and
// wind; the temperature profile keeps the winds of the levels in between only.
void split_winds(std::vector<UPA_level>& sm, std::vector<UPA_level>& wm) {
    // For five levels, wm gets the winds of levels 0, 2 and 4, and sm keeps only the winds of
    // levels 1 and 3.
    for (std::size_t i = 0; i < sm.size(); ++i) {
        if (i % 2 == 0) {
            wm.push_back(lev(sm[i].p, sm[i].h, kMissing, kMissing, sm[i].dir, sm[i].spd));
            sm[i].dir = sm[i].spd = kMissing;
        }
    }
}

// Compares with a golden file, or rewrites it when ZOR_UPDATE_GOLDEN is set.
void expect_golden(const std::string& name, const std::string& got) {
    const std::string path = kGolden + name;
    // With the variable set, the file is written and nothing is compared, so the test passes
    // whatever the output is.
    if (std::getenv("ZOR_UPDATE_GOLDEN") != nullptr) {
        // Written in binary mode so the bytes match exactly what the comparison reads back.
        std::ofstream(path, std::ios::binary) << got;
        return;
    }
    EXPECT_EQ(zor::test::read_file(path), got) << "golden file " << path;
}

class ThermReport : public testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // Run both before and after each test so resources such as plot_param, message settings, the
    // file set and thermodynamic state never carry over between tests.
    static void reset() {
        zor::res::reset_store();
        zor::detail::mess_reset();
        MESS_set_page(0);
        zor::files_priv::reset_fileset();
        zor::thm_priv::reset();
        // Drops the data pointers, which would otherwise refer to vectors of a test that has
        // finished.
        THERM_set_data(nullptr, 0, nullptr, 0, kMissing);
    }
    // The whole analysis of a sounding, as the sounding commands run it.
    static std::string analyse(const std::vector<UPA_level>& sm, const std::vector<UPA_level>& wm, float ps) {
        // Order matters: THERM_indices prints from values that THERM_calc derives from the data
        // set just before.
        return zor::test::captured([&] {
            THERM_set_data(sm.data(), static_cast<int>(sm.size()), wm.data(), static_cast<int>(wm.size()), ps);
            THERM_calc();
            THERM_indices();
        });
    }
};

// ---- Parameters ----

TEST_F(ThermReport, ParcelChoiceFromPlotParam) {
    // In these cases sfc gives type 1, layer gives 2, maxt gives 3, and a given level gives 5 with
    // its pressure, temperature and dew point; thick defaults to 100.
    struct Case {
        const char* param;  // nullptr: resource not set
        int type;
        float thick, p, t, td;
    };
    // The 300 eights overflow the name field; the case expects the value to still read as a
    // pressure, with 20 and 15 after it.
    const std::string long_name = "par=" + std::string(300, '8') + ":20:15";
    const Case cases[] = {
        {nullptr, 2, 100, kMissing, kMissing, kMissing},
        {"par=layer:50", 2, 50, kMissing, kMissing, kMissing},
        {"par=850:20:15", 5, 100, 850, 20, 15},
        {"par=700", 5, 100, 700, kMissing, kMissing},
        {"par=700:12", 5, 100, 700, 12, kMissing},
        {"par=sfc", 1, 100, kMissing, kMissing, kMissing},
        {"PAR=MaxT", 3, 100, kMissing, kMissing, kMissing},
        {"nopage,par=maxt,par=layer:75", 2, 75, kMissing, kMissing, kMissing},
        // "par" alone has no text after its fourth character: the surface parcel.
        {"par", 1, 100, kMissing, kMissing, kMissing},
        {"par=", 1, 100, kMissing, kMissing, kMissing},
        {"par=:20:15", 1, 100, kMissing, kMissing, kMissing},
        // A depth below 0 is no depth: the default stays.
        {"par=layer:-5", 2, 100, kMissing, kMissing, kMissing},
        {"par=layer", 2, 100, kMissing, kMissing, kMissing},
        // A name longer than its field is cut; the values after it are still read.
        {long_name.c_str(), 5, 100, 8888888888888888888888888888888.0f, 20, 15},
        {"parcel", 5, 100, 0, kMissing, kMissing},
        {"labmin,nopage", 2, 100, kMissing, kMissing, kMissing},
    };
    // In these cases the match is case-insensitive, a later par setting replaces an earlier one,
    // and settings without par leave the default layer parcel.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param ? c.param : "(unset)");
        zor::res::reset_store();
        if (c.param) RES_put("plot_param", c.param);
        ASSERT_EQ(0, THERM_param());
        // Starts at 0 so the check shows that THERM_get_parcel writes the depth for every type.
        float thick = 0;
        UPA_level par;
        EXPECT_EQ(c.type, THERM_get_parcel(&thick, &par));
        EXPECT_EQ(c.thick, thick);
        // Only a type 5 parcel carries a level; EXPECT_FLOAT_EQ is used for its pressure because
        // the long name gives a large parsed float.
        if (c.type == 5) {
            EXPECT_FLOAT_EQ(c.p, par.p);
            EXPECT_EQ(c.t, par.t);
            EXPECT_EQ(c.td, par.td);
        }
    }
}

// ---- Real soundings: the report ----

TEST_F(ThermReport, ReportGoldenOnRealSoundings) {
    struct Case {
        const char* sounding;
        const char* param;
        const char* golden;
    };
    const Case cases[] = {
        {"oun_19990504_00", nullptr, "oun_19990504_00.report"},
        {"oun_19990504_00", "par=sfc", "oun_19990504_00_sfc.report"},
        {"oun_19990504_00", "par=layer:50", "oun_19990504_00_layer50.report"},
        {"oun_19990504_00", "par=850:20:15", "oun_19990504_00_850.report"},
        {"oun_19990504_00", "par=maxt", "oun_19990504_00_maxt.report"},
        {"inl_20190130_12", nullptr, "inl_20190130_12.report"},
        {"jordan_tropical", nullptr, "jordan_tropical.report"},
        {"dry_synthetic", nullptr, "dry_synthetic.report"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        zor::res::reset_store();
        if (c.param) RES_put("plot_param", c.param);
        std::vector<UPA_level> sm = read_sounding(c.sounding);
        ASSERT_FALSE(sm.empty());
        std::vector<UPA_level> wm;
        split_winds(sm, wm);
        // The first level's pressure is used as the surface pressure.
        expect_golden(c.golden, analyse(sm, wm, sm[0].p));
    }
}

// Values the report is built from, against the analysis functions run by hand.
TEST_F(ThermReport, ValuesOfARealSounding) {
    const std::vector<UPA_level> sm = read_sounding("oun_19990504_00");
    const int n = static_cast<int>(sm.size());
    // A wind profile unlike the temperature profile's winds: shear is of the
    // wind profile, helicity of the temperature profile.
    std::vector<UPA_level> wm = sm;
    for (UPA_level& l : wm) {
        if (l.dir == kMissing || l.spd == kMissing) continue;
        l.dir = std::fmod(l.dir + 90.0f, 360.0f);
        l.spd *= 2.0f;
    }
    // Surface pressure 965 is also what THERM_get_sfc reports below, with a height of 357 m.
    analyse(sm, wm, 965.0f);
    const THERM_values& v = *THERM_get_values();
    EXPECT_EQ(-9999, v.wmo);  // set by the caller, never computed
    EXPECT_FLOAT_EQ(lifted_index(sm.data(), n, 100, 965, 100, 500), v.li);
    EXPECT_FLOAT_EQ(lifted_index(sm.data(), n, 100, 850, 0, 500), v.si);
    // The stored lapse rate is the function's value times 1000.
    EXPECT_FLOAT_EQ(lapse_rate(sm.data(), n, 100, 700, 500) * 1000.0f, v.lapse57);
    // max_temperature returns kelvin; the stored value is in Celsius.
    EXPECT_FLOAT_EQ(max_temperature(sm.data(), n, 100, 965, 150) - 273.15f, v.max_t);
    EXPECT_FLOAT_EQ(conv_temp(v.wbar, v.ccl, 965), v.ct);
    // lcl_pres is given kelvin temperatures, hence the added 273.15.
    EXPECT_FLOAT_EQ(lcl_pres(28.6f + 273.15f, 19.6f + 273.15f, 965), v.plcl);
    PARCEL_params mixed;
    parcel_calc(sm.data(), n, nullptr, 100, &mixed, 965, 100);
    EXPECT_FLOAT_EQ(mixed.Bplus, v.parcel.Bplus);
    EXPECT_EQ(965.0f, THERM_get_sfc()->p);
    EXPECT_EQ(357.0f, THERM_get_sfc()->h);
    EXPECT_EQ(n, THERM_get_SM_num());
    EXPECT_EQ(n, THERM_get_WM_num());
    EXPECT_EQ(sm[3].t, THERM_get_SM()[3].t);
    // Helicity with the derived storm motion, over the lowest 3 km.
    HELICITY_params hel;
    const WIND storm = *THERM_get_storm();
    // The layer runs from the surface height of 357 m to 357 + 3000 = 3357 m.
    helicity(sm.data(), n, 103, &storm, &hel, 357, 3357);
    EXPECT_FLOAT_EQ(hel.pos_hel, v.helicity.pos_hel);
    EXPECT_FLOAT_EQ(hel.tot_hel, v.helicity.tot_hel);
    SHEAR_params shr;
    // Shear uses the rotated wind profile and no storm motion.
    shear_layer(wm.data(), n, 103, nullptr, &shr, 357, 3357);
    EXPECT_FLOAT_EQ(shr.pos_shr, v.shear.pos_shr);
    EXPECT_FLOAT_EQ(shr.neg_shr, v.shear.neg_shr);
}

// ---- Risk wordings ----

enum Field { kLI, kSI, kTT, kK, kSweat, kEI };

TEST_F(ThermReport, EveryRiskWordingAtItsEdges) {
    struct Case {
        Field field;
        float value;
        const char* line;
    };
    // Each pair sits on one edge: for example, a Lifted Index of 2.01 gives None while 2.00
    // already gives Showers probable.
    const Case cases[] = {
        {kLI, 2.01f, "Lifted Index:              2.01 C Risk: None\n"},
        {kLI, 2.0f, "Lifted Index:              2.00 C Risk: Showers probable\n"},
        {kLI, 0.0f, "Lifted Index:              0.00 C Risk: Thunderstorms probable\n"},
        {kLI, -2.0f, "Lifted Index:             -2.00 C Risk: Severe thunderstorms possible\n"},
        {kLI, -3.99f, "Lifted Index:             -3.99 C Risk: Severe thunderstorms possible\n"},
        {kLI, -4.0f, "Lifted Index:             -4.00 C Risk: Severe thunderstorms probable\n"},
        {kSI, 3.01f, "Showalter Index:           3.01 C Risk: None\n"},
        {kSI, 3.0f, "Showalter Index:           3.00 C Risk: Showers probable\n"},
        {kSI, 1.0f, "Showalter Index:           1.00 C Risk: Thunderstorms probable\n"},
        {kSI, -2.0f, "Showalter Index:          -2.00 C Risk: Severe thunderstorms possible\n"},
        {kSI, -6.0f, "Showalter Index:          -6.00 C Risk: Severe thunderstorms probable\n"},
        {kTT, 43.99f, "Total Totals Index:       43.99 C Risk: None\n"},
        {kTT, 44.0f, "Total Totals Index:       44.00 C Risk: Scattered moderate thunderstorms\n"},
        {kTT, 49.0f, "Total Totals Index:       49.00 C Risk: Scattered heavy thunderstorms\n"},
        {kTT, 55.0f, "Total Totals Index:       55.00 C Risk: Severe Thunderstorms probable\n"},
        {kK, 14.99f, "K Index:                  14.99   Risk: None\n"},
        {kK, 15.0f, "K Index:                  15.00   Risk: < 20 % chance of thunderstorms\n"},
        {kK, 20.0f, "K Index:                  20.00   Risk: 20-40 % chance of thunderstorms\n"},
        {kK, 25.0f, "K Index:                  25.00   Risk: 40-60 % chance of thunderstorms\n"},
        {kK, 30.0f, "K Index:                  30.00   Risk: 60-80 % chance of thunderstorms\n"},
        {kK, 35.0f, "K Index:                  35.00   Risk: > 80 % chance of thunderstorms\n"},
        {kSweat, 299.99f, "Sweat Index:             299.99   Risk: None\n"},
        {kSweat, 300.0f, "Sweat Index:             300.00   Risk: Showers and thunderstorms possible\n"},
        {kSweat, 400.0f, "Sweat Index:             400.00   Risk: Severe Thunderstorms possible\n"},
        {kEI, 0.01f, "Energy Index:              0.01   Risk: None\n"},
        {kEI, 0.0f, "Energy Index:              0.00   Risk: Scattered severe thunderstorms\n"},
        {kEI, -2.0f, "Energy Index:             -2.00   Risk: Severe Thunderstorms probable\n"},
    };
    std::string all;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Every value starts out missing, so only the field set here is printed with its risk.
        THERM_init_values();
        THERM_values& v = *THERM_get_values();
        // The order must follow the Field enum, because c.field is used as the index.
        float* fields[] = {&v.li, &v.si, &v.tt, &v.k, &v.sweat, &v.ei};
        *fields[c.field] = c.value;
        const std::string out = zor::test::captured([] { THERM_indices(); });
        EXPECT_NE(std::string::npos, out.find(c.line)) << out;
        all += out;
    }
    // All outputs together also go to a golden file, to catch layout changes outside the checked
    // lines.
    expect_golden("risks.report", all);
}

// A missing value leaves its line out; the report still has its headings and
// the default parcel.
TEST_F(ThermReport, EmptyValuesPrintHeadingsOnly) {
    THERM_init_values();
    const std::string out = zor::test::captured([] { THERM_indices(); });
    // With every value missing, only the headings and the default 100 mb parcel line are printed.
    EXPECT_EQ("\nSounding variables and indices\n\nParcel Indices\nParcel: using 100 mb layer\n", out);
}

// Sub-levels: out1 c and d and out2 a and b each carry their own lines.
TEST_F(ThermReport, LinesFollowTheirMessageKinds) {
    const std::vector<UPA_level> sm = read_sounding("oun_19990504_00");
    // Only the kinds named in this setting are printed, so lines of other kinds must not appear.
    MESS_set_str("out1c");  // print ... out1 sub-level c
    const std::string out = analyse(sm, sm, 965.0f);
    EXPECT_NE(std::string::npos, out.find("K Index:  ")) << out;
    EXPECT_NE(std::string::npos, out.find("Lifted Index:  ")) << out;
    EXPECT_EQ(std::string::npos, out.find("Cap Strength")) << out;
    EXPECT_EQ(std::string::npos, out.find("Parcel")) << out;
    EXPECT_EQ(std::string::npos, out.find("Sounding variables")) << out;  // out2 only
}

// With paging allowed, the report pauses three times and reads an answer each time.
TEST_F(ThermReport, PausesReadStandardInput) {
    zor::test::TempDir dir;
    const std::string out_name = dir / "out.txt";
    const std::string in_name = dir.write("in.txt", "\n\n\n");
    const std::vector<UPA_level> sm = read_sounding("oun_19990504_00");
    // Run in a child process, so redirecting stdin and stdout does not touch the test runner's own
    // streams.
    const auto res = zor::test::run_child(
        [&] {
            // Exit code 3 marks a failed redirection.
            if (!std::freopen(in_name.c_str(), "r", stdin) || !std::freopen(out_name.c_str(), "w", stdout)) _exit(3);
            RES_put("plot_param", "page");
            THERM_set_data(sm.data(), static_cast<int>(sm.size()), sm.data(), static_cast<int>(sm.size()), 965.0f);
            THERM_calc();
            THERM_indices();
            // The flush is needed because _exit does not flush stdio buffers.
            std::fflush(stdout);
            // Exit code 4 when stdin reached end of file, so the test fails if the report read
            // past the three answers given.
            _exit(std::feof(stdin) ? 4 : 0);
        },
        20);
    ASSERT_TRUE(WIFEXITED(res.status)) << res.err;
    EXPECT_EQ(0, WEXITSTATUS(res.status)) << res.err;
    const std::string out = zor::test::read_file(out_name);
    std::size_t holds = 0;
    // The ++at steps past each match, so a match is never counted twice.
    for (std::size_t at = 0; (at = out.find("Press return to continue\n", at)) != std::string::npos; ++at) ++holds;
    EXPECT_EQ(3u, holds) << out;
}

// ---- Freezing levels ----

TEST_F(ThermReport, EveryZeroCrossingIsAFreezingLevel) {
    // The all-missing 850 level is skipped, which leaves three crossings: 1000-900, 900-800 and
    // 800-700.
    const std::vector<UPA_level> sm = {lev(1000, 0, 5, 0), lev(900, 1000, -2, -5), lev(850, kMissing, kMissing, kMissing),
                                       lev(800, 2000, 3, -4), lev(700, 3000, -5, -10), lev(500, 5500, -20, -30)};
    const std::string out = analyse(sm, {}, 1000.0f);
    // 5 C at 1000 hPa, -2 C at 900 hPa: 0 C at 1000 - 500/7 hPa, 1000/7 m below 1000 m.
    EXPECT_NE(std::string::npos, out.find("Freezing level:          928.57 mb =   714.29 m =  2343.43 ft\n")) << out;
    // The -2 at 900 and 3 at 800 cross 0 two fifths of the way up: 900 - 40 = 860 mb and 1000 +
    // 400 = 1400 m.
    EXPECT_NE(std::string::npos, out.find("Freezing level:          860.00 mb =  1400.00 m =  4593.12 ft\n")) << out;
    // The 3 at 800 and -5 at 700 cross 0 three eighths of the way up: 762.5 mb and 2375 m.
    EXPECT_NE(std::string::npos, out.find("Freezing level:          762.50 mb =  2375.00 m =  7791.90 ft\n")) << out;
    EXPECT_EQ(std::string::npos, out.find("Surface below freezing")) << out;

    const std::vector<UPA_level> cold = {lev(1000, 0, -5, -8), lev(900, 1000, 1, -5), lev(800, 2000, -4, -9)};
    const std::string c = analyse(cold, {}, 1000.0f);
    // A surface below 0 is reported first. Then -5 to 1 crosses at five sixths (916.67 mb, 833.33
    // m), and 1 to -4 at one fifth (880 mb, 1200 m).
    EXPECT_NE(std::string::npos, c.find("Freezing level:      Surface below freezing\n"
                                        "Freezing level:          916.67 mb =   833.33 m =  2734.00 ft\n"
                                        "Freezing level:          880.00 mb =  1200.00 m =  3936.96 ft\n"))
        << c;
}

// ---- Storm motion ----

TEST_F(ThermReport, StormMotionFromTheMeanWind) {
    struct Case {
        float dir, spd, storm_dir, storm_spd;
    };
    // In every case the storm moves from 30 degrees to the right of the uniform wind, at three
    // quarters of its speed: 350 at 40 gives 20 at 30, wrapping past 360.
    for (const Case c : {Case{350, 40, 20, 30}, Case{320, 20, 350, 15}, Case{200, 8, 230, 6}}) {
        SCOPED_TRACE(c.dir);
        std::vector<UPA_level> sm, wm;
        for (int i = 0; i <= 10; ++i) {
            // Eleven levels, 1000 to 400 mb and 0 to 8000 m, with the same wind at each.
            const float p = 1000.0f - 60.0f * i, h = 800.0f * i;
            sm.push_back(lev(p, h, 20.0f - 6.5f * 0.8f * i, 10.0f - 8.0f * i));
            wm.push_back(lev(p, h, kMissing, kMissing, c.dir, c.spd));
        }
        analyse(sm, wm, 1000.0f);
        const WIND* storm = THERM_get_storm();
        EXPECT_NEAR(c.storm_dir, storm->dir, 0.01);
        EXPECT_NEAR(c.storm_spd, storm->spd, 0.01);
    }
    // No winds: no storm motion; one given by the command is used.
    std::vector<UPA_level> sm = read_sounding("oun_19990504_00");
    for (auto& l : sm) l.dir = l.spd = kMissing;
    analyse(sm, {}, 965.0f);
    EXPECT_EQ(kMissing, THERM_get_storm()->dir);
    EXPECT_EQ(kMissing, THERM_get_storm()->spd);
    // THERM_set_storm returns 0 and replaces the missing storm motion.
    EXPECT_EQ(0, THERM_set_storm(240, 25));
    EXPECT_EQ(240.0f, THERM_get_storm()->dir);
    EXPECT_EQ(25.0f, THERM_get_storm()->spd);
}

// ---- Winds of the temperature levels ----

TEST_F(ThermReport, CalcWindFillsOnlyMissingDirections) {
    std::vector<UPA_level> sm = {lev(1000, 0, 20, 10), lev(900, kMissing, 15, 5, 100, 5), lev(800, kMissing, 10, 0),
                                 lev(kMissing, kMissing, 5, 0), lev(100, kMissing, -60, -70)};
    const std::vector<UPA_level> wm = {lev(1000, 0, kMissing, kMissing, 350, 10),
                                       lev(700, 3000, kMissing, kMissing, 10, 30)};
    // sm[0] at 1000 mb takes the wind of wm[0]; sm[2] at 800 mb lies between the wind levels at
    // 1000 and 700.
    EXPECT_EQ(0, UPA_calc_wind(sm.data(), static_cast<int>(sm.size()), wm.data(), static_cast<int>(wm.size())));
    EXPECT_EQ(350.0f, sm[0].dir);
    EXPECT_EQ(10.0f, sm[0].spd);
    EXPECT_EQ(100.0f, sm[1].dir);  // had a direction
    EXPECT_EQ(5.0f, sm[1].spd);
    EXPECT_GT(sm[2].spd, 10.0f);  // between the two wind levels
    EXPECT_LT(sm[2].spd, 30.0f);
    // Between 350 and 10 the direction goes through north, so it must lie above 350 or below 10.
    EXPECT_TRUE(sm[2].dir > 350.0f || sm[2].dir < 10.0f) << sm[2].dir;
    EXPECT_EQ(kMissing, sm[3].dir);  // no pressure
    EXPECT_EQ(kMissing, sm[4].dir);  // above the wind profile
    // Null profiles return 0 as well.
    EXPECT_EQ(0, UPA_calc_wind(nullptr, 3, wm.data(), 2));
    EXPECT_EQ(0, UPA_calc_wind(sm.data(), 5, nullptr, 0));
}

// ---- Raw sounding file ----

struct RawCase {
    const char* sounding;
    const char* id;
    Date date;
    UPA_level trop, mwnd;
    const char* golden;
};

TEST_F(ThermReport, RawSoundingFileGolden) {
    const RawCase cases[] = {
        {"oun_19990504_00", "OUN", {1999, 5, 4, -9999, -9999, 0, 0, 0}, lev(180, 12800, -58.5, kMissing, 255, 75),
         lev(250, 10700, -47.9, kMissing, 250, 86), "oun_19990504_00.raw"},
        {"inl_20190130_12", "INL", {2019, 1, 30, -9999, -9999, 12, 0, 0}, lev(kMissing, kMissing, kMissing, kMissing),
         lev(300, 8600, -55.7, kMissing, 280, 85), "inl_20190130_12.raw"},
    };
    for (const RawCase& c : cases) {
        SCOPED_TRACE(c.golden);
        zor::test::TempDir dir;
        zor::res::reset_store();
        // Only the text after '@' is a name pattern; snprintf below builds the name the test
        // expects, with the station id and a four-digit year followed by two-digit month, day and
        // hour.
        RES_put("out_file", ("gif,@" + dir.path + "/%i_%Y%m%d%h.snd").c_str());
        // A different naming convention is set and saved, so the check at the end shows that
        // THERM_out_raw restores it.
        FILE_set_name("@%D/%y%m%d%h.upa");
        char before[FILE_NAME_CONV_LEN], after[FILE_NAME_CONV_LEN];
        FILE_get_name_conv(before);

        std::vector<UPA_level> sm = read_sounding(c.sounding);
        std::vector<UPA_level> wm;
        split_winds(sm, wm);
        THERM_set_station(c.id, &c.date, &c.trop, &c.mwnd);
        const std::string out = zor::test::captured([&] {
            THERM_set_data(sm.data(), static_cast<int>(sm.size()), wm.data(), static_cast<int>(wm.size()), sm[0].p);
            EXPECT_EQ(1, THERM_out_raw());
        });
        char name[64];
        std::snprintf(name, sizeof name, "/%s_%04d%02d%02d%02d.snd", c.id, c.date.year, c.date.month, c.date.day,
                      c.date.hour);
        const std::string file = dir.path + name;
        EXPECT_EQ("Written raw file to: " + file + "\n", out);
        expect_golden(c.golden, zor::test::read_file(file));
        // The raw reader takes the file back, field by field.
        int type = 0;
        const int slot = RAW_open(file.c_str(), 0, &type);
        ASSERT_GE(slot, 0);
        EXPECT_EQ(1, type) << "a file with its header";
        RAW_info info;
        EXPECT_EQ(0, RAW_getinfo(slot, &info));
        RAW_report rep;
        // Station 0 is the surface line, and its pressure is read back through the lat field; the
        // tolerances allow for values rounded when written.
        ASSERT_EQ(1, RAW_read(slot, &rep, "T", 0));
        EXPECT_STREQ("SFC", rep.id);
        EXPECT_NEAR(sm[0].p, rep.lat, 0.5);
        EXPECT_NEAR(sm[0].t, rep.value[0], 0.051);
        ASSERT_EQ(1, RAW_read(slot, &rep, "Td", 1));
        EXPECT_NEAR(sm[1].td, rep.value[0], 0.051);
        int stations = 0;
        while (RAW_read(slot, &rep, "H", stations) >= 0) ++stations;
        // A tropopause or maximum-wind line for each that has a pressure.
        const int extra = (c.trop.p != kMissing ? 1 : 0) + (c.mwnd.p != kMissing ? 1 : 0);
        // One line is read back for every level of both profiles, plus the extra ones.
        EXPECT_EQ(static_cast<int>(sm.size() + wm.size()) + extra, stations);
        RAW_close(slot);
        FILE_get_name_conv(after);
        EXPECT_STREQ(before, after);  // the caller's convention is back
    }
}

TEST_F(ThermReport, RawFileNameFromOutFile) {
    struct Case {
        const char* out_file;
        const char* name;  // relative to the scratch directory
    };
    // Settings with no '@' part give the default name; "raw=" and "RAW:" take the pattern after
    // '@'.
    const Case cases[] = {
        {nullptr, "upa_snd"},
        {"raw", "upa_snd"},
        {"gif", "upa_snd"},
        {"raw=@%i.%y", "XYZ.26"},
        {"RAW:@%i.x,gif=p.gif", "XYZ.x"},
        {"@snd_%m%d", "snd_1207"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out_file ? c.out_file : "(unset)");
        zor::test::TempDir dir;
        char cwd[4096];
        ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
        // The default name is relative, so the test works inside the scratch directory and returns
        // to cwd afterwards.
        ASSERT_EQ(0, chdir(dir.path.c_str()));
        zor::res::reset_store();
        RES_put("file_path", dir.path.c_str());  // no convention table there
        if (c.out_file) RES_put("out_file", c.out_file);
        Date d{2026, 12, 7, -9999, -9999, 12, 0, 0};
        THERM_set_station("XYZ", &d, nullptr, nullptr);
        const std::vector<UPA_level> sm = {lev(1000, 0, 20, 10), lev(500, 5600, -15, -30)};
        std::string out = zor::test::captured([&] {
            THERM_set_data(sm.data(), 2, nullptr, 0, 1000);
            EXPECT_EQ(1, THERM_out_raw());
        });
        EXPECT_TRUE(FILE_is_file((dir / c.name).c_str())) << out;
        ASSERT_EQ(0, chdir(cwd));
    }
}

TEST_F(ThermReport, RawFileThatCannotBeOpened) {
    zor::test::TempDir dir;
    // A regular file stands where a directory is needed, so the output path cannot be opened.
    const std::string blocker = dir.write("plain", "x");
    RES_put("out_file", ("@" + blocker + "/snd").c_str());
    FILE_set_name("@%y%m%d.grd");
    char before[FILE_NAME_CONV_LEN], after[FILE_NAME_CONV_LEN];
    FILE_get_name_conv(before);
    // On failure THERM_out_raw returns 0 and prints the path, and the naming convention is still
    // restored.
    const std::string out = zor::test::captured([] { EXPECT_EQ(0, THERM_out_raw()); });
    EXPECT_EQ("THERM_out_raw: Unable to open output file: " + blocker + "/snd\n", out);
    FILE_get_name_conv(after);
    EXPECT_STREQ(before, after);
}

// ---- Soundings with nothing in them ----

TEST_F(ThermReport, EveryLevelMissing) {
    zor::test::TempDir dir;
    RES_put("out_file", ("@" + dir.path + "/empty.snd").c_str());
    const std::vector<UPA_level> sm(30, lev(kMissing, kMissing, kMissing, kMissing));
    // Both an empty profile and thirty all-missing levels, each with four parcel choices; no
    // printed value may show the missing marker or nan.
    for (const auto& c : {std::vector<UPA_level>{}, sm}) {
        SCOPED_TRACE(c.size());
        for (const char* param : {"par=sfc", "par=maxt", "par=850:20:15", "par=layer:50"}) {
            SCOPED_TRACE(param);
            RES_put("plot_param", param);
            const std::string out = zor::test::captured([&] {
                EXPECT_EQ(0, THERM_set_data(c.data(), static_cast<int>(c.size()), c.data(), static_cast<int>(c.size()),
                                            kMissing));
                EXPECT_EQ(0, THERM_calc());
                EXPECT_EQ(0, THERM_indices());
                EXPECT_EQ(1, THERM_out_raw());
            });
            EXPECT_EQ(std::string::npos, out.find("-9999")) << out;
            EXPECT_EQ(std::string::npos, out.find("nan")) << out;
        }
    }
    // Every run writes to the same file, so it holds the last run, the thirty-level one.
    const std::string raw = zor::test::read_file(dir / "empty.snd");
    EXPECT_EQ(0u, raw.find("ZORRAW\n")) << raw;
    EXPECT_NE(std::string::npos, raw.find("  29 -9999     -      -     -    -   - \n")) << raw;
    // A null profile with counts of 5 and -3 is accepted; the getters then report no profile and
    // the given surface pressure.
    EXPECT_EQ(0, THERM_set_data(nullptr, 5, nullptr, -3, 1000));
    EXPECT_EQ(1000.0f, THERM_get_sfc()->p);  // the caller's pressure, even with no profile
    EXPECT_EQ(kMissing, THERM_get_sfc()->t);
    EXPECT_EQ(nullptr, THERM_get_SM());
    EXPECT_EQ(nullptr, THERM_get_WM());
    EXPECT_EQ(0, THERM_get_SM_num());
    EXPECT_EQ(0, THERM_get_WM_num());
}

// Every float of the values after the station number: finite, or -9999.
std::string non_finite_values() {
    const THERM_values* v = THERM_get_values();
    static_assert(sizeof(THERM_values) % sizeof(float) == 0);
    // Each field from lat onward is read as a float, so this holds only while every field from lat
    // to the end is a float; -9999 is finite and passes.
    const auto* f = reinterpret_cast<const float*>(reinterpret_cast<const char*>(v) + offsetof(THERM_values, lat));
    const std::size_t n = (sizeof(THERM_values) - offsetof(THERM_values, lat)) / sizeof(float);
    std::string bad;
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(f[i])) bad += " field " + std::to_string(i) + " = " + std::to_string(f[i]);
    return bad;
}

// Surface pressures and profile values that no instrument gives: every value
// finite or -9999, and the report prints neither "inf" nor "nan".
TEST_F(ThermReport, AbsurdInputsGiveFiniteValues) {
    const auto real = read_sounding("oun_19990504_00");
    // Nine values for the surface pressure, then for each of six fields of level 1: 9 + 54 + 1 =
    // 64 cases, each run for two parcels.
    const float absurd[] = {5e-45f, 1e-38f, -1.0f, 0.0f, 1e7f, 1e29f, FLT_MAX, -FLT_MAX, NAN};
    struct Case {
        std::string what;
        std::vector<UPA_level> sm;
        float ps;
    };
    std::vector<Case> cases;
    for (float ps : absurd) cases.push_back({"surface pressure " + std::to_string(ps), real, ps});
    for (float v : absurd) {
        for (int field = 0; field < 6; ++field) {
            auto sm = real;
            // Index order is p, h, t, td, dir, spd, as in lev.
            float* fields[] = {&sm[1].p, &sm[1].h, &sm[1].t, &sm[1].td, &sm[1].dir, &sm[1].spd};
            *fields[field] = v;
            cases.push_back({"level 1 field " + std::to_string(field) + " = " + std::to_string(v), sm, real[0].p});
        }
    }
    auto pair = real;
    // A huge pressure lies right under a nearly zero one, so the pressures stop falling with
    // height.
    pair[1].p = 1e7f;
    pair[2].p = 1e-38f;
    cases.push_back({"1e7 hPa under 1e-38 hPa", pair, real[0].p});
    for (const char* param : {"par=sfc", "par=layer:50"}) {
        RES_put("plot_param", param);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(param) + ", " + c.what);
            std::vector<UPA_level> wm;
            // Copied because split_winds changes the profile it is given.
            auto sm = c.sm;
            split_winds(sm, wm);
            const std::string out = analyse(sm, wm, c.ps);
            EXPECT_EQ("", non_finite_values());
            EXPECT_EQ(std::string::npos, out.find("inf")) << out;
            EXPECT_EQ(std::string::npos, out.find("nan")) << out;
        }
    }
}

}  // namespace
