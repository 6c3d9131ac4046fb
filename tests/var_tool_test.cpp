// Variable, source, model, period and level labels, and level requests.
#include <gtest/gtest.h>

#include "support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "zor.h"
#include "zorresrc.h"
#include "mess_priv.h"
#include "plt_labl_priv.h"
#include "var_tool_priv.h"

namespace {

// Integer missing marker. VAR_dec_level sets both the type and the level to it when a text cannot
// be decoded.
constexpr int M = -9999;
// Directory of fixture tables that SetUp points the file_path resource at.
const char* const kFixtures = ZOR_TEST_DATA "/var_tool";

class VarTest : public ::testing::Test {
protected:
    // Resets the variable-table, plot-label and message state, so neither tables nor a label type
    // from one test reach the next. M_DEBUG is the only kind enabled, and the messages the tests
    // capture appear under it. plot_param is cleared so VAR_param_decode starts from nothing.
    void SetUp() override {
        zor::var_detail::reset_state();
        zor::plt_detail::reset_state();
        zor::detail::mess_reset();
        MESS_set(0, M_DEBUG);
        RES_put("file_path", kFixtures);
        RES_put("plot_param", "");
    }
    void TearDown() override {
        zor::var_detail::reset_state();
        zor::plt_detail::reset_state();
        zor::detail::mess_reset();
    }
};

using zor::test::captured;

// A temporary directory removed with its files at the end of the test.
struct TempDir {
    std::string path;
    std::vector<std::string> files;
    // mkdtemp fills in the XXXXXX; if it fails, path falls back to /tmp.
    TempDir() {
        char tmpl[] = "/tmp/var_tool_testXXXXXX";
        const char* p = mkdtemp(tmpl);
        path = p ? p : "/tmp";
    }
    // Only files created through write are deleted, so rmdir removes the directory only when
    // nothing else was put in it.
    ~TempDir() {
        for (const auto& f : files) std::remove(f.c_str());
        rmdir(path.c_str());
    }
    // Each written file is recorded so the destructor can delete it; writing the same name again
    // overwrites the file.
    void write(const std::string& name, const std::string& text) {
        const std::string full = path + "/" + name;
        std::ofstream(full) << text;
        files.push_back(full);
    }
};

// Returns the VAR_str text as a std::string so it can be compared directly.
std::string var_str(int variable, const char* units) {
    char buf[VAR_STR_SIZE];
    VAR_str(buf, variable, units);
    return buf;
}

// ------------------------------------------------------------ period texts

TEST_F(VarTest, PeriodTexts) {
    // The cases show the short text as the end hour and "hr", followed, for a time with a kind, by
    // the period and the kind's name. The long text is empty for a plain hour and otherwise gives
    // the period, its unit and the kind. Time 0 reads "init".
    struct Case {
        int time;
        const char* short_text;
        const char* long_text;
    };
    const Case cases[] = {
        {4000012, "12hr-12acc ", "12 hour acc "},
        {12, "12hr", ""},
        {0, "init", ""},
        {1000006, "6hr", ""},
        {3006012, "12hr-6avg ", "6 hour avg "},
        {2012006, "6hr-6rng ", "6 hour rng "},
        {5000024, "24hr-24dif ", "24 hour dif "},
        {6000012, "12hr-12max ", "12 hour max "},
        {7000012, "12hr-12min ", "12 hour min "},
        {13000012, "12hr-12iavg ", "12 hour iavg "},
        {18000012, "12hr-12var ", "12 hour var "},
        {23000012, "12hr-12uavg ", "12 hour uavg "},
        {10003012, "12hr-12", "12 hour "},  // kind above 9: the period is the end hour
        {4000803, "803hr-803acc ", "803 day acc "},
        {4900903, "903hr-3acc ", "3 month acc "},
        {9000012, "12hr-12", "12 hour "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        char buf[VAR_STR_SIZE];
        // VAR_time returns the buffer it was given. VAR_make_datalevel with level type 0 adds no
        // level part, leaving only the period's long text.
        EXPECT_EQ(buf, VAR_time(buf, c.time));
        EXPECT_STREQ(c.short_text, buf);
        ASSERT_EQ(0, VAR_make_datalevel(c.time, 0, 0, buf));
        EXPECT_STREQ(c.long_text, buf);
    }
}

// ------------------------------------------------------------- level texts

TEST_F(VarTest, LevelTexts) {
    // Each level has a short form from VAR_level and a long form from VAR_make_datalevel at time
    // 0, and the two need not agree. Type 101 level 50085 is "500-850mb" in short form but
    // "850-500 mb" in long form, and some levels have only one of the two forms. Types 0, 9 and 10
    // and the missing pair give empty texts in both.
    struct Case {
        int ltype, level;
        const char* short_text;
        const char* long_text;
    };
    const Case cases[] = {
        {0, 0, "", ""},
        {9, 5, "", ""},
        {10, 0, "", ""},
        {1, 0, "sfc", "Surface"},
        {1, -5, "sfc", "Surface"},
        {1, 10, "sfc[10]", "Surface[10]"},
        {1, 2000, "sfc[2000]", "Surface[2000]"},
        {1, 2005, "sfc[5]", "Surface[5]"},
        {2, 0, "cld_bot", "Cloud base"},
        {3, 0, "cld_top", "Cloud top"},
        {4, 0, "frz", "Frz level"},
        {5, 0, "lcl", "LCL"},
        {6, 0, "mwnd", "Max wind"},
        {7, 0, "trop", "Tropopause"},
        {8, 0, "top", "Top"},
        {100, 500, "500mb", "500 mb"},
        {101, 510, "", "1000-500 mb"},
        {101, 508, "", "850-500 mb"},
        {101, 599, "", "SFC-500 mb"},
        {101, 700, "", ""},
        {101, 50085, "500-850mb", "850-500 mb"},
        {101, 50190, "500-1900mb", "sfc-500 mb"},
        {101, 50200, "500-2000mb", "sfc-500 mb"},
        {101, 50195, "500-1950mb", "trop-500 mb"},
        {101, 50205, "500-2050mb", "sfc[50]-500 mb"},
        {101, 190050, "sfc-500mb", "500-1900 mb"},
        {101, 205085, "sfc[50]-850mb", "850-2050 mb"},
        {102, 0, "sl", "Sea level"},
        {103, 1000, "1000m", "1000 m"},
        {104, 30000, "0-3000m", "0-3000 m"},
        {104, 10995, "99500-1000m", "trop+1000 m"},
        {105, 2, "2m_ag", "2 m AG"},
        {106, 30000, "0-3000m_ag", "0-3000 m AG"},
        {107, 9900, "0.99sig", "0.99 sigma"},
        {108, 100044, "0.44-1.00sig", "0.44-1.00 sigma"},
        {109, 5, "5lev", "5 lev"},
        {111, 10, "10cm_bg", "10 cm BG"},
        {112, 10000, "0-10cm_bg", "0-10 cm BG"},
        {113, 300, "300K", "300 K"},
        {114, 310300, "300-310K", "300-310 K"},
        {115, 30, "30mb_ag", "30 mb AG"},
        {116, 30000, "0-30mb_ag", "0-30 mb AG"},
        {117, 2000, "2000*10^-6Km2/kgs", "2000*10^-6 Km2/kgs"},
        {119, 5000, "0.50eta", "0.50 Eta"},
        {120, 100050, "0.50-1.00eta", "0.50-1.00 Eta"},
        {200, 0, "whole", "Whole atms"},
        {204, 0, "top_frz", "Top frz level"},
        {206, 0, "gscld_bot", "Grid cld bot lvl"},
        {215, 0, "cld_ceil", "Cld ceiling"},
        {246, 0, "maxepot", "Max eq pot temp lvl"},
        {248, 0, "sccld_bot", "Shal Conv cld bot lvl"},
        {254, 0, "sclw_top", "Supercool liq wat top"},
        {M, M, "", ""},
    };
    // The captured output must stay empty: none of these level types may print an unknown-type
    // message.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ltype) + " " + std::to_string(c.level));
        char buf[VAR_LABEL_SIZE];
        std::string out = captured([&] {
            EXPECT_EQ(buf, VAR_level(buf, c.ltype, c.level));
            EXPECT_STREQ(c.short_text, buf);
            // ASSERT inside the lambda returns only from the lambda, so a failure skips the rest
            // of that case's checks while the output check still runs.
            ASSERT_EQ(0, VAR_make_datalevel(0, c.ltype, c.level, buf));
            EXPECT_STREQ(c.long_text, buf);
        });
        EXPECT_EQ("", out);
    }
}

// A positive type that is not in the level list prints a message, under the name VAR_make_datatype
// from both calls, and leaves the text empty. A negative type such as −3 prints nothing.
TEST_F(VarTest, UnknownLevelTypesAreReportedOnlyWhenPositive) {
    char buf[VAR_LABEL_SIZE];
    for (int type : {150, 110, 201, 255}) {
        SCOPED_TRACE(type);
        const std::string expected =
            "VAR_make_datatype: no ltype: " + std::to_string(type) + "\n";
        EXPECT_EQ(expected, captured([&] { VAR_level(buf, type, 0); }));
        EXPECT_STREQ("", buf);
        EXPECT_EQ(expected, captured([&] { VAR_make_datalevel(0, type, 0, buf); }));
        EXPECT_STREQ("", buf);
    }
    EXPECT_EQ("", captured([&] { VAR_level(buf, -3, 0); }));
    EXPECT_STREQ("", buf);
}

// -------------------------------------------------------- variable table

TEST_F(VarTest, VariableNamesFollowTheLabelType) {
    // Numbers above 1000 reach the same row: 1011 finds row 11, and the message for 2099 names 99,
    // so the lookup uses the last three digits.
    EXPECT_EQ("Temperature", var_str(1011, nullptr));
    // Units add " (K)"; empty or null units add nothing.
    EXPECT_EQ("Temperature (K)", var_str(11, "K"));
    EXPECT_EQ("Temperature", var_str(11, ""));
    EXPECT_EQ("Geopotential height", var_str(7, nullptr));   // carriage return cut
    EXPECT_EQ("U component of wind", var_str(33, nullptr));  // trailing blanks cut
    // Names are kept to 49 characters, the same width the name keeps in LongLinesInTablesAreCut.
    EXPECT_EQ("Relative humidity with a name far longer than the", var_str(52, nullptr));
    EXPECT_EQ("Salinity", var_str(88, nullptr));  // rows after a blank line still count
    // Label type −1 switches to the abbreviation column, still followed by the units.
    PLT_set_label_type(-1);
    EXPECT_EQ("t (K)", var_str(1011, "K"));
    EXPECT_EQ("precipita", var_str(61, nullptr));  // abbreviation cut to its field
    PLT_set_label_type(1);
    EXPECT_EQ("Temperature", var_str(11, nullptr));

    char text[VAR_STR_SIZE];
    // An unknown row prints a message and writes "v" followed by the row number.
    EXPECT_EQ("VAR_str: no var: 99\n", captured([&] { VAR_str(text, 2099, nullptr); }));
    EXPECT_STREQ("v99", text);
    // Only the first number of a row is looked up.
    EXPECT_EQ("v12", var_str(1012, nullptr));

    char abbr[VAR_ABBR_SIZE];
    // VAR_abbr takes the number as given: 11 finds "t", while 1011 is unknown and leaves the text
    // empty.
    EXPECT_STREQ("t", VAR_abbr(abbr, 11));
    EXPECT_EQ("VAR_abbr: no var: 1011\n", captured([&] { VAR_abbr(abbr, 1011); }));
    EXPECT_STREQ("", abbr);

    // The abbreviation search ignores case, so "T" finds the row whose abbreviation is "t". It
    // returns 0 for no match and for a null text.
    EXPECT_EQ(11, VAR_search_var_num("T"));
    EXPECT_EQ(7, VAR_search_var_num("GH"));
    EXPECT_EQ(0, VAR_search_var_num("nothing"));
    EXPECT_EQ(0, VAR_search_var_num("lonely"));  // a one-field line holds no row
    EXPECT_EQ(0, VAR_search_var_num(nullptr));
}

// In an empty directory each read attempt prints its open failure and returns 0. VAR_str then
// falls back to "v11" and tries the file again on later calls, so writing variable.lup afterwards
// is enough for it to be found.
TEST_F(VarTest, MissingTablesAreReportedAndRetried) {
    TempDir dir;
    RES_put("file_path", dir.path.c_str());
    const std::string var_file = dir.path + "/variable.lup";
    EXPECT_EQ("VAR_read_varfile: Unable to open file: " + var_file + "\n",
              captured([] { EXPECT_EQ(0, VAR_read_varfile()); }));
    std::string out = captured([] { EXPECT_EQ("v11", var_str(11, nullptr)); });
    EXPECT_NE(std::string::npos, out.find("VAR_read_varfile: Unable to open file"));
    // The table is read once it appears.
    dir.write("variable.lup", "11 t Temperature\n");
    EXPECT_EQ("Temperature", var_str(11, nullptr));

    char buf[VAR_STR_SIZE] = "x";
    // VAR_source and VAR_model return null when their table is missing, each naming its own file:
    // source.lup and mod_name.lup.
    EXPECT_EQ("VAR_source: Unable to open file: " + dir.path + "/source.lup\n",
              captured([&] { EXPECT_EQ(nullptr, VAR_source(buf, 7)); }));
    EXPECT_EQ("VAR_model: Unable to open file: " + dir.path + "/mod_name.lup\n",
              captured([&] { EXPECT_EQ(nullptr, VAR_model(buf, 89)); }));
}

// Source names are kept to 40 characters. The '#' at VAR_SOURCE_SIZE shows nothing is written past
// that size, and an unlisted source gives an empty text.
TEST_F(VarTest, SourceNames) {
    struct Case {
        int source;
        const char* name;
    };
    const Case cases[] = {
        {7, "US National Weather Service - NCEP (WMC)"},
        {74, "UK Meteorological Office - Exeter (RSMC)"},  // 40 characters kept
        {98, "European Centre for Medium-Range Weather"},
        {54, "Montreal (RSMC)"},
        {1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        char buf[VAR_SOURCE_SIZE + 1];
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(buf, VAR_source(buf, c.source));
        EXPECT_STREQ(c.name, buf);
        EXPECT_EQ('#', buf[VAR_SOURCE_SIZE]);
    }
}

// 7089 reads the fixture line for source 7 and model 89. A number with no line for its source,
// such as 5089, takes the model's line for any source. 84 has only a source-7 line, so it gives an
// empty text.
TEST_F(VarTest, ModelNames) {
    struct Case {
        int model;
        const char* name;
    };
    // In this order: a source's own line wins over "any" even right after an
    // "any" answer for the same model.
    const Case cases[] = {
        {89, "NGM"},      {7089, "ETA"}, {89, "NGM"},   {5089, "NGM"},
        {7084, "Eta 12km"}, {84, ""},   {96, "GFS"},   {98, ""},  // after the blank line
        {3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        char buf[VAR_STR_SIZE];
        EXPECT_EQ(buf, VAR_model(buf, c.model));
        EXPECT_STREQ(c.name, buf);
    }
}

TEST_F(VarTest, LongLinesInTablesAreCut) {
    TempDir dir;
    const std::string huge(1000, 'x');
    // The first variable line puts a comma after the number and then has three 1000-character
    // words; the line after it must still be read as its own row.
    dir.write("variable.lup", "11," + huge + " " + huge + " " + huge + "\n12 ok Fine\n");
    dir.write("source.lup", "7 " + huge + "\n");
    dir.write("mod_name.lup", "7:89 " + huge + "\n89 short\n");
    RES_put("file_path", dir.path.c_str());

    std::vector<char> buf(VAR_LABEL_SIZE + 1, '#');
    VAR_str(buf.data(), 11, huge.c_str());
    // The name keeps 49 characters and the units fill the rest of the buffer. 49 plus " (" makes
    // 51, so VAR_STR_SIZE − 1 − 51 unit characters remain before the terminator.
    EXPECT_EQ(std::string(49, 'x') + " (" + std::string(VAR_STR_SIZE - 1 - 51, 'x'),
              buf.data());
    EXPECT_EQ('#', buf[VAR_STR_SIZE]);
    EXPECT_EQ("Fine", var_str(12, nullptr));

    std::fill(buf.begin(), buf.end(), '#');
    VAR_source(buf.data(), 7);
    // The 1000-character source name is cut to the same 40 characters as in SourceNames.
    EXPECT_EQ(std::string(40, 'x'), buf.data());

    std::fill(buf.begin(), buf.end(), '#');
    VAR_model(buf.data(), 7089);  // the line counts up to 80 characters
    // "7:89 " uses 5 of the 80 counted characters, which leaves 75 x's; VAR_STR_SIZE may cut them
    // further.
    EXPECT_EQ(std::string(75, 'x').substr(0, VAR_STR_SIZE - 1), buf.data());
    EXPECT_EQ('#', buf[VAR_STR_SIZE]);
    VAR_model(buf.data(), 89);
    EXPECT_STREQ("short", buf.data());

    std::fill(buf.begin(), buf.end(), '#');
    PLT_set_label_type(0);
    // A 1000-character variable name under label type 0 still yields a label of VAR_LABEL_SIZE − 1
    // characters, with nothing written past it.
    VAR_make_devtype(4000012, 100, 500, huge.c_str(), "K", buf.data());
    EXPECT_EQ(VAR_LABEL_SIZE - 1, static_cast<int>(std::strlen(buf.data())));
    EXPECT_EQ('#', buf[VAR_LABEL_SIZE]);
}

// ------------------------------------------------------------ full labels

TEST_F(VarTest, FullLabelsByLabelType) {
    // Label type −2 gives only the variable and its units. Type −1 puts the period and level
    // before the abbreviation, and types 0 and 1 use the full name. VAR_make_devtype takes the
    // name as given, so "Wind speed" appears under every type.
    struct Case {
        int label_type;
        const char* datatype;
        const char* devtype;
    };
    const Case cases[] = {
        {-2, "t (K)", "Wind speed (kt)"},
        {-1, "12 hour acc 500 mb t (K)", "12 hour acc 500 mb Wind speed (kt)"},
        {0, "12 hour acc 500 mb Temperature (K)", "12 hour acc 500 mb Wind speed (kt)"},
        {1, "12 hour acc 500 mb Temperature (K)", "12 hour acc 500 mb Wind speed (kt)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label_type);
        PLT_set_label_type(c.label_type);
        char buf[VAR_LABEL_SIZE];
        EXPECT_EQ(0, VAR_make_datatype(4000012, 100, 500, 1011, "K", buf));
        EXPECT_STREQ(c.datatype, buf);
        EXPECT_EQ(0, VAR_make_devtype(4000012, 100, 500, "Wind speed", "kt", buf));
        EXPECT_STREQ(c.devtype, buf);
    }
    PLT_set_label_type(0);
    char buf[VAR_LABEL_SIZE];
    VAR_make_datatype(12, 0, 0, 11, nullptr, buf);  // no level part: no blank
    EXPECT_STREQ("Temperature", buf);
    // Time 0 gives no period text, so the label starts with the level's long form.
    VAR_make_datatype(0, 1, 0, 11, "C", buf);
    EXPECT_STREQ("Surface Temperature (C)", buf);
}

TEST_F(VarTest, RequestedVariableLabels) {
    // VAR_get_data hands out slot 3 of the request table; the label functions below read its
    // fields through index 3.
    VAR_data* d = VAR_get_data(3);
    ASSERT_NE(nullptr, d);
    d->time = 12;
    d->ltype = 100;
    d->level = 850;
    d->var[0] = 11;
    std::snprintf(d->units, sizeof d->units, "C");
    // "%%" in snprintf's format writes a single '%', so the stored format is "%5.1f".
    std::snprintf(d->format, sizeof d->format, "%%5.1f");
    char buf[VAR_LABEL_SIZE];
    // Label type 1 adds " - " and the format to the form labels; type 0 leaves them out.
    PLT_set_label_type(1);
    EXPECT_EQ(0, VAR_make_var_datatype(3, buf));
    EXPECT_STREQ("850 mb Temperature (C)", buf);
    EXPECT_EQ(0, VAR_make_var_form_datatype(3, buf));
    EXPECT_STREQ("850 mb Temperature (C) - %5.1f", buf);
    // The form label built from the slot's pointer matches the one built from its index.
    EXPECT_EQ(0, VAR_make_vardata_form_datatype(d, buf));
    EXPECT_STREQ("850 mb Temperature (C) - %5.1f", buf);
    PLT_set_label_type(0);
    EXPECT_EQ(0, VAR_make_var_form_datatype(3, buf));
    EXPECT_STREQ("850 mb Temperature (C)", buf);
    // Unterminated text fields are read only within their width.
    std::memset(d->units, 'K', sizeof d->units);
    VAR_make_var_datatype(3, buf);
    // The label holds exactly sizeof units K's, then the closing parenthesis.
    EXPECT_EQ("850 mb Temperature (" + std::string(sizeof d->units, 'K') + ")", buf);

    // VAR_MAX_DATA and −1 lie outside the table. VAR_get_data gives null for them, and
    // VAR_make_var_datatype returns −1 with an empty label.
    EXPECT_EQ(nullptr, VAR_get_data(VAR_MAX_DATA));
    EXPECT_EQ(nullptr, VAR_get_data(-1));
    EXPECT_EQ(-1, VAR_make_var_datatype(VAR_MAX_DATA, buf));
    EXPECT_STREQ("", buf);
}

// VAR_param_decode scans the plot_param items, ignoring case, and the last item it recognises sets
// the label type: labmin −2, labsimp −1, labnorm 0, labcomp 1. As "other" and the empty text show,
// items it does not know leave the starting type alone, and a blank after a comma is allowed.
TEST_F(VarTest, LabelTypeFromPlotParam) {
    struct Case {
        const char* param;
        int start, type;
    };
    const Case cases[] = {
        {"labmin", 0, -2},          {"LABSIMP", 0, -1},      {"nolab,labcomp", 0, 1},
        {"labcomp, labnorm", 1, 0}, {"labs,labm", 0, -2},    {"other", 1, 1},
        {"lab", -1, -1},            {"", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param);
        PLT_set_label_type(c.start);
        RES_put("plot_param", c.param);
        EXPECT_EQ(0, VAR_param_decode());
        EXPECT_EQ(c.type, PLT_get_label_type());
    }
    // A list resource holds one item a line; the last label item still wins.
    PLT_set_label_type(0);
    // In a list resource each line is one item, so "other,labcomp" is a single item that matches
    // nothing and labmin still decides.
    RES_new(0, "plot_param", "labmin\nother,labcomp", CV_strings);
    EXPECT_EQ(0, VAR_param_decode());
    EXPECT_EQ(-2, PLT_get_label_type());
    RES_new(0, "plot_param", "labmin\nlabcomp", CV_strings);
    EXPECT_EQ(0, VAR_param_decode());
    EXPECT_EQ(1, PLT_get_label_type());
}

// --------------------------------------------------------- shipped tables

TEST_F(VarTest, ShippedTables) {
    RES_put("file_path", ZOR_SHIPPED_DATA);
    // VAR_read_varfile returns 1 once the shipped table has been read.
    EXPECT_EQ(1, VAR_read_varfile());
    EXPECT_EQ("Temperature (K)", var_str(1011, "K"));
    EXPECT_EQ(11, VAR_search_var_num("T"));
    EXPECT_EQ(33, VAR_search_var_num("u"));
    EXPECT_EQ(2, VAR_search_var_num("msl"));
    char buf[VAR_STR_SIZE];
    VAR_source(buf, 7);
    EXPECT_STREQ("US National Weather Service - NCEP (WMC)", buf);
    VAR_source(buf, 98);
    EXPECT_STRNE("", buf);
    VAR_model(buf, 7096);
    EXPECT_STREQ("GFS", buf);
    VAR_model(buf, 7089);
    EXPECT_STREQ("NMM", buf);

    // Every parameter 1-127 has a row, with a unique abbreviation that finds it.
    std::ifstream in(ZOR_SHIPPED_DATA "/variable.lup");
    std::string line;
    std::set<int> numbers;
    while (std::getline(in, line)) {
        // Blank lines and lines starting with '#' are skipped as holding no row.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        int n = 0;
        std::string abbr;
        s >> n >> abbr;
        SCOPED_TRACE(line);
        // insert().second is false for a number already seen, so every row number must be unique.
        EXPECT_TRUE(numbers.insert(n).second);
        // The strict less-than leaves room for the terminator in VAR_desc's abbr field.
        EXPECT_LT(abbr.size(), sizeof(VAR_desc{}.abbr));
        EXPECT_EQ(n, VAR_search_var_num(abbr.c_str()));
        // The name is everything after the second blank, so its length is the line length, less
        // that blank's position, less one. It too must fit with its terminator.
        EXPECT_LT(line.size() - line.find(' ', line.find(' ') + 1) - 1, sizeof(VAR_desc{}.name));
    }
    for (int n = 1; n <= 127; ++n) EXPECT_EQ(1u, numbers.count(n)) << n;
}

// ---------------------------------------------------------- level requests

TEST_F(VarTest, LevelRequests) {
    // Each text must decode from the text itself (a return of 2). Type and level start at 55, so
    // every case proves both are written. "850-500mb", "p500-850" and "500-850" all give 50085, so
    // the order of the two pressures does not matter; 1000 ft is 304.8 m and is stored as 304.
    struct Case {
        const char* text;
        int type;
        long level;
    };
    const Case cases[] = {
        {"500", 100, 500},          {"500mb", 100, 500},       {"p500", 100, 500},
        {"850-500mb", 101, 50085},  {"p500-850", 101, 50085},  {"500-850", 101, 50085},
        {"sfc-500mb", 101, 50190},  {"sfc[30]-500mb", 101, 50203}, {"trop-500mb", 101, 50195},
        {"maxt-400mb", 101, 40191}, {"1000ft", 103, 304},      {"1000ft_ag", 105, 304},
        {"-9999ft", 103, M},        {"h0-3000", 104, 30000},   {"a0-3000", 106, 30000},
        {"0-3000m", 104, 30000},    {"0-3000m_ag", 106, 30000}, {"0ft-10000ft", 104, 30000},
        {"0-10000ft_ag", 106, 30000}, {"trop+1000m", 104, 10995}, {"trop-1000m", 104, 10996},
        {"0.995sig", 107, 9950},    {"s0.995", 107, 9950},     {"s0.5-1.0", 108, 100050},
        {"0.5-1.0sig", 108, 100050}, {"0.5-1.0eta", 120, 100050}, {"0.5eta", 119, 5000},
        {"k300", 113, 300},         {"k300-310", 114, 310300}, {"300-310k", 114, 310300},
        {"300K", 113, 300},         {"0-30mb_ag", 116, 30000}, {"30mb_ag", 115, 30},
        {"2m", 103, 2},             {"10m_ag", 105, 10},       {"5lev", 109, 5},
        {"2pv", 117, 2},            {"sfc[5]", 1, 5},          {"-", 9, 0},
        {"sea", 1, 0},              {"SE", 1, 0},              {"sl", 102, 0},
        {"SFC", 1, 0},              {"sf", 1, 0},              {"none", 0, 0},
        {"snd", 0, 0},              {"miss", M, M},            {"frz", 4, 0},
        {"lcl", 5, 0},              {"mwnd", 6, 0},            {"Trop", 7, 0},
        {"whole", 200, 0},          {"top_frz", 204, 0},       {"gcld_bot", 206, 0},
        {"gscld_top", 207, 0},      {"cld_ceil", 215, 0},      {"sconv_bot", 248, 0},
        {"dconv_top", 252, 0},      {"sclw_top", 254, 0},      {" 700 ", 100, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int type = 55;
        long level = 55;
        EXPECT_EQ(2, VAR_dec_level(c.text, &type, &level));
        EXPECT_EQ(c.type, type);
        EXPECT_EQ(c.level, level);
    }
    // A unit outside the list keeps the caller's type.
    int type = 113;
    long level = 0;
    // The level is read from "500hpa", but hpa is not one of the units decoded, so the type stays
    // 113.
    EXPECT_EQ(2, VAR_dec_level("500hpa", &type, &level));
    EXPECT_EQ(113, type);
    EXPECT_EQ(500, level);
}

// Decoding a request and then labelling its type and level gives back the expected long label, so
// the decoder and the labeller use the same packing. For example, "sfc-500mb" returns as "sfc-500
// mb".
TEST_F(VarTest, LevelRequestsRoundTripThroughLabels) {
    struct Case {
        const char* text;
        const char* long_label;
    };
    const Case cases[] = {
        {"850-500mb", "850-500 mb"}, {"sfc-500mb", "sfc-500 mb"}, {"trop+1000m", "trop+1000 m"},
        {"a0-3000", "0-3000 m AG"},  {"0.5-1.0sig", "0.50-1.00 sigma"},
        {"300-310k", "300-310 K"},   {"sfc[5]", "Surface[5]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int type = 0;
        long level = 0;
        VAR_dec_level(c.text, &type, &level);
        char buf[VAR_LABEL_SIZE];
        VAR_make_datalevel(0, type, static_cast<int>(level), buf);
        EXPECT_STREQ(c.long_label, buf);
    }
}

TEST_F(VarTest, LevelRequestsFromRunFlagsAndFailures) {
    int type = 3;
    long level = 4;
    // Flag 7 supplies the level type and flag 8 the level. With flag 7 unset, an empty text
    // returns 2 and leaves both outputs unchanged.
    FLAG_set(7, FLAG_UNSET);
    EXPECT_EQ(2, VAR_dec_level("", &type, &level));  // nothing set: unchanged
    EXPECT_EQ(3, type);
    EXPECT_EQ(4, level);
    FLAG_set(7, 100);
    FLAG_setl(8, 700);
    // With both flags set, an empty text takes the type and level from them and returns 1; the
    // text "LEVEL" does the same.
    EXPECT_EQ(1, VAR_dec_level("", &type, &level));
    EXPECT_EQ(100, type);
    EXPECT_EQ(700, level);
    type = 0;
    EXPECT_EQ(1, VAR_dec_level("LEVEL", &type, &level));
    EXPECT_EQ(100, type);
    FLAG_set(7, FLAG_UNSET);
    FLAG_setl(8, FLAG_UNSET);

    // Under M_DEBUG a decode prints the text with the type and level it produced.
    EXPECT_EQ("Level: 500mb = 100 500\n", captured([&] { VAR_dec_level("500mb", &type, &level); }));

    const std::string long_text(1000, '9');
    const std::string long_word(1000, 'q');
    for (const char* bad : {"garbage", "abc-500mb", "500-", long_word.c_str()}) {
        SCOPED_TRACE(std::string(bad).substr(0, 20));
        type = 7;
        level = 8;
        // Callers know only 1 and 2: a decode from the text, with a missing level.
        const std::string out = captured([&] { EXPECT_EQ(2, VAR_dec_level(bad, &type, &level)); });
        // Each bad text returns 2, sets type and level to −9999, and prints the failure message
        // together with that missing pair.
        EXPECT_NE(std::string::npos, out.find("VAR_dec_level: Unable to decode level: "));
        EXPECT_NE(std::string::npos, out.find(" = -9999 -9999\n")) << out;
        EXPECT_EQ(-9999, type);
        EXPECT_EQ(-9999, level);
    }
    // An over-long number is clamped, never overflowed.
    EXPECT_EQ(2, VAR_dec_level(long_text.c_str(), &type, &level));
    // The thousand 9s are taken as a pressure level, type 100, with the level held at 2000000000.
    EXPECT_EQ(100, type);
    EXPECT_EQ(2000000000L, level);
}

}  // namespace
