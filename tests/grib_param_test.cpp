// GRIB parameter names and units: the edition 0/1 tables, long unit names and
// the edition 2 parameter table look-up (shipped "grib2_var.lup" and fixtures).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "zorgrd.h"
#include "zorresrc.h"
#include "var_tool_priv.h"
#include "support.h"

namespace {

using zor::test::TempDir;
using zor::test::captured;

// GribParam_init is expected to put this value in every numeric field of a cleared GribParam.
constexpr int M = -9999;

// Each test starts and ends with the variable tool's state reset, so a table loaded by one test is
// not what the next one sees. Tests that need fixture tables point file_path at their own
// directory after SetUp.
class GribParamTest : public ::testing::Test {
protected:
    void SetUp() override {
        MESS_set(0, 64);
        zor::var_detail::reset_state();
        RES_put("file_path", ZOR_SHIPPED_DATA);
    }
    void TearDown() override { zor::var_detail::reset_state(); }
};

// The fields that GRIB_units reads from a report, the var, ltype, level and units it should leave
// there, and the exact text it should print.
struct UnitsCase {
    const char* name;
    int source, version, var, ltype, level;
    int want_var, want_ltype, want_level;
    const char* units;
    const char* printed;
};
// Centre 98 codes from edition 1 are rewritten: for example 167 at ltype 100, level 500 becomes
// var 11, ltype 105, level 2, and 151 changes only its level type, to 102, keeping level 7.
// Unknown codes stay as they are and are reported on output. Edition 2 reports come back
// unchanged, with empty units.
constexpr UnitsCase kUnits[] = {
    {"centre 98 2 m temperature", 98, 1, 167, 100, 500, 11, 105, 2, "K", ""},
    {"centre 98 10 m u", 98, 1, 165, 1, 0, 33, 105, 10, "m/s", ""},
    {"centre 98 cloud cover", 98, 1, 164, 1, 7, 71, 200, 0, "%", ""},
    {"centre 98 surface pressure: type only", 98, 1, 151, 1, 7, 1, 102, 7, "Pa", ""},
    {"centre 98 no units", 98, 1, 172, 1, 0, 81, 1, 0, "", ""},
    {"centre 98 unknown", 98, 1, 200, 1, 0, 200, 1, 0, "", "Invalid GRIB variable: 200\n"},
    {"centre 98 up to 128: WMO units", 98, 1, 61, 1, 0, 61, 1, 0, "kg/m^2", ""},
    {"centre 98 edition 0 up to 128", 98, 0, 11, 1, 0, 11, 1, 0, "K", ""},
    {"edition 1 precipitation", 7, 1, 61, 1, 0, 61, 1, 0, "kg/m^2", ""},
    {"ensemble member code", 7, 1, 19280061, 1, 0, 19280061, 1, 0, "kg/m^2", ""},
    {"not listed", 7, 1, 250, 1, 0, 250, 1, 0, "-", ""},
    {"listed without units", 7, 1, 22, 1, 0, 22, 1, 0, "", ""},
    {"package reflectivity", 7, 1, 491, 1, 0, 491, 1, 0, "dBZ", ""},
    {"package wind direction", 7, 1, 571, 1, 0, 571, 1, 0, "deg", ""},
    {"negative code", 7, 1, -5, 1, 0, -5, 1, 0, "-", ""},
    {"edition 0 pressure", 7, 0, 1, 1, 0, 1, 1, 0, "hPa", ""},
    {"edition 0 longest units", 7, 0, 29, 1, 0, 35, 1, 0, "10^5 m^2/s", ""},
    {"edition 0 unknown", 7, 0, 99, 1, 0, 99, 1, 0, "", "Invalid GRIB variable: 99\n"},
    {"edition 2 keeps its own", 7, 2, 11, 100, 500, 11, 100, 500, "", ""},
};

TEST_F(GribParamTest, UnitsAndParameterRewrites) {
    for (const UnitsCase& c : kUnits) {
        SCOPED_TRACE(c.name);
        GRD_report r{};
        r.source = c.source;
        r.version = c.version;
        r.var = c.var;
        r.ltype = c.ltype;
        r.level = c.level;
        // The units buffer is filled with 'x' so that the later STREQ proves GRIB_units writes the
        // whole string, terminator included, even when the units are empty.
        std::memset(r.units, 'x', sizeof r.units);  // cleared first
        int result = -1;
        // The result is set inside the lambda because captured returns what was printed, not the
        // call's value.
        EXPECT_EQ(c.printed, captured([&] { result = GRIB_units(&r); }));
        EXPECT_EQ(0, result);
        EXPECT_EQ(c.want_var, r.var);
        EXPECT_EQ(c.want_ltype, r.ltype);
        EXPECT_EQ(c.want_level, r.level);
        EXPECT_STREQ(c.units, r.units);
    }
    // A null report is not an error; the call still returns 0.
    EXPECT_EQ(0, GRIB_units(nullptr));
}

// GRIB_cdf_units gives a long name only for some codes; codes without one, and out-of-range codes
// such as -1 and 1000, give a null pointer.
TEST_F(GribParamTest, LongUnitNames) {
    const struct {
        int var;
        const char* name;
    } cases[] = {{1, "hectopascals"}, {4, "celsius"},    {15, "celsius"},   {61, "0.5 degC"},
                 {102, "geopotential meters"}, {175, "degrees"}, {3, nullptr}, {-1, nullptr},
                 {1000, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.var);
        const char* got = GRIB_cdf_units(c.var);
        if (c.name == nullptr)
            EXPECT_EQ(nullptr, got);
        else
            EXPECT_STREQ(c.name, got);
    }
}

TEST_F(GribParamTest, InitClearsTheResult) {
    GribParam p;
    // Filling the struct with 'x' makes each following check prove that GribParam_init wrote that
    // field.
    std::memset(&p, 'x', sizeof p);
    EXPECT_EQ(1, GribParam_init(&p));
    EXPECT_EQ(M, p.ind);
    EXPECT_EQ(M, p.src);
    EXPECT_EQ(M, p.disc);
    EXPECT_EQ(M, p.cat);
    EXPECT_EQ(M, p.param);
    EXPECT_STREQ("", p.name);
    EXPECT_STREQ("", p.units);
    EXPECT_STREQ("", p.lname);
}

struct LookupCase {
    const char* name;
    int src, disc, cat, param;
    int ind;
    const char* sname;
    const char* units;
    const char* lname;
};
// Where no line matches, ind is built from the numbers as disc*1000000 + cat*1000 + param. For
// example 0, 3, 192 gives 3192 and 10, 191, 1 gives 10191001. A local entry (192 and above) is
// matched only for the centre its line names, so centre 98 does not get centre 7's reduction.
constexpr LookupCase kShipped[] = {
    {"temperature", 7, 0, 0, 0, 11, "t", "K", "Temperature"},
    {"mean sea level pressure", 98, 0, 3, 1, 2, "msl", "Pa", "Pressure reduced to MSL"},
    {"geopotential height", 7, 0, 3, 5, 7, "gh", "gpm", "Geopotential height"},
    {"u wind", 34, 0, 2, 2, 33, "u", "m/s", "u-component of wind"},
    {"precipitation", 7, 0, 1, 8, 61, "tp", "kg/m^2", "Total precipitation"},
    {"NCEP's own reduction", 7, 0, 3, 192, 2, "msl", "Pa", "MSLP (Eta model reduction)"},
    {"local entry of another centre", 98, 0, 3, 192, 3192, "", "", ""},
    {"not in the table", 7, 0, 1, 200, 1200, "", "", ""},
    {"large numbers", 7, 10, 191, 1, 10191001, "", "", ""},
};

TEST_F(GribParamTest, ShippedTableLookups) {
    for (const LookupCase& c : kShipped) {
        SCOPED_TRACE(c.name);
        GribParam p;
        // The look-up returns the pointer it was given and copies the four query numbers back into
        // it.
        EXPECT_EQ(&p, GRIB_get_ver2_param(&p, c.src, c.disc, c.cat, c.param));
        EXPECT_EQ(c.ind, p.ind);
        EXPECT_STREQ(c.sname, p.name);
        EXPECT_STREQ(c.units, p.units);
        EXPECT_STREQ(c.lname, p.lname);
        EXPECT_EQ(c.src, p.src);
        EXPECT_EQ(c.disc, p.disc);
        EXPECT_EQ(c.cat, p.cat);
        EXPECT_EQ(c.param, p.param);
    }
    EXPECT_EQ(nullptr, GRIB_get_ver2_param(nullptr, 7, 0, 0, 0));
}

// Every shipped line fits its fields and names a variable the variable
// table knows, so that a look-up never yields 0.
TEST_F(GribParamTest, ShippedTableLinesAreSound) {
    std::ifstream in(std::string(ZOR_SHIPPED_DATA) + "/grib2_var.lup");
    ASSERT_TRUE(in);
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        SCOPED_TRACE(line);
        ++lines;
        EXPECT_LE(line.size(), 200u);
        std::istringstream ss(line);
        int c = -1, d = -1, k = -1, n = -1;
        std::string name, units, lname;
        // Columns: centre, discipline, category, parameter, short name and units. The long name is
        // the rest of the line.
        ss >> c >> d >> k >> n >> name >> units;
        std::getline(ss >> std::ws, lname);
        // Centre 0 lines serve any centre; a line for one centre is only allowed for a local
        // entry, where some number is 192 or more.
        EXPECT_TRUE(c == 0 || (c > 0 && (k >= 192 || n >= 192 || d >= 192)));
        // These caps of 19, 29 and 79 are the lengths the look-up cuts names and units to, as the
        // fixture test shows.
        EXPECT_LE(name.size(), 19u);
        EXPECT_LE(units.size(), 29u);
        EXPECT_FALSE(lname.empty());
        EXPECT_LE(lname.size(), 79u);
        EXPECT_GT(VAR_search_var_num(name.c_str()), 0);
    }
    // Guards against a missing or all-comment file passing with no line checked.
    EXPECT_GT(lines, 0);
}

TEST_F(GribParamTest, FixtureTableFirstMatchWinsAndLinesAreBounded) {
    TempDir dir;
    // The variable table is copied next to the fixture because the look-up resolves short names to
    // ind through the variable table under the same file_path. A name that table lacks gives ind
    // 0.
    std::ifstream vars(std::string(ZOR_SHIPPED_DATA) + "/variable.lup");
    std::stringstream vt;
    vt << vars.rdbuf();
    dir.write("variable.lup", vt.str());
    // 300 characters makes the line longer than the 200 allowed for shipped lines, to show the
    // long name is still cut to 79.
    const std::string long_tail(300, 'z');
    // The first line is a comment even though it looks like an entry. The centre 98 line comes
    // before the generic one, "Never reached" duplicates an earlier key, and "1 2 3" has too few
    // fields to match anything.
    dir.write("grib2_var.lup",
              "# comment 0 0 0 0 t K Temperature\n"
              "98 0 0 0 gh gpm Centre 98's own\n"
              "0 0 0 0 t K Temperature\n"
              "0 0 0 0 gh gpm Never reached\n"
              "0 0 9 9 nosuch - Not a package variable\n"
              "0 0 9 8 u m/s " + long_tail + "\n"
              "0 0 9 7 abcdefghijklmnopqrstuvwxyz " + std::string(40, 'U') + " Long fields\n"
              "1 2 3\n");
    RES_put("file_path", dir.path.c_str());
    const struct {
        const char* name;
        int src, disc, cat, param, ind;
        const char* sname;
        std::size_t lname_len;
    } cases[] = {
        {"centre's own line first", 98, 0, 0, 0, 7, "gh", 15},
        {"any centre", 7, 0, 0, 0, 11, "t", 11},
        {"name the variable table lacks", 7, 0, 9, 9, 0, "nosuch", 22},
        {"long name cut to 79", 7, 0, 9, 8, 33, "u", 79},
        {"short name cut to 19", 7, 0, 9, 7, 0, "abcdefghijklmnopqrs", 0},
        {"short line", 1, 2, 3, 0, 2003000, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GribParam p;
        GRIB_get_ver2_param(&p, c.src, c.disc, c.cat, c.param);
        EXPECT_EQ(c.ind, p.ind);
        EXPECT_STREQ(c.sname, p.name);
        if (c.lname_len) {
            EXPECT_EQ(c.lname_len, std::strlen(p.lname));
        }
        // Holds in every case, including the line whose units are 40 characters long.
        EXPECT_LE(std::strlen(p.units), 29u);
    }
}

// Without a table the parameter still gets a number of its own.
TEST_F(GribParamTest, MissingTableFallsBackToNumbers) {
    TempDir dir;
    RES_put("file_path", dir.path.c_str());
    GribParam p;
    GRIB_get_ver2_param(&p, 7, 0, 1, 8);
    // 0*1000000 + 1*1000 + 8 = 1008.
    EXPECT_EQ(1008, p.ind);
    EXPECT_STREQ("", p.name);
    EXPECT_STREQ("", p.units);
}

// The table is read once and kept; a table that appears, changes or
// disappears between two look-ups is seen at the next one.
TEST_F(GribParamTest, TableChangesAreSeen) {
    TempDir dir;
    RES_put("file_path", dir.path.c_str());
    std::ifstream vars(std::string(ZOR_SHIPPED_DATA) + "/variable.lup");
    std::stringstream vt;
    vt << vars.rdbuf();
    dir.write("variable.lup", vt.str());
    const auto name_of = [] {
        GribParam p;
        GRIB_get_ver2_param(&p, 7, 0, 0, 0);
        return std::string(p.name);
    };
    // No table exists yet, so the name is empty.
    EXPECT_EQ("", name_of());
    dir.write("grib2_var.lup", "0 0 0 0 t K Temperature\n");
    EXPECT_EQ("t", name_of());
    // A second look-up against the unchanged file must give the same answer from what was kept.
    EXPECT_EQ("t", name_of());
    // Same size, other content: a new file in its place.
    const std::string path = dir.path + "/grib2_var.lup";
    // The old file is removed first, so the new content arrives as a different file of the same
    // size.
    std::remove(path.c_str());
    dir.write("grib2_var.lup", "0 0 0 0 z K Temperature\n");
    EXPECT_EQ("z", name_of());
    std::remove(path.c_str());
    // Once the file is gone, the kept table must no longer be used.
    EXPECT_EQ("", name_of());
}

}  // namespace
