// File-name conventions: names built from dates, typed names read back,
// the latest-file search, listings and dated file sets.
#include "zor.h"
#include "zorresrc.h"
#include "files_priv.h"
#include "mess_priv.h"
#include "resrc_priv.h"
#include "system_priv.h"

#include <gtest/gtest.h>

#include "support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using zor::test::TempDir;
using Answers = zor::test::PromptInput;

// kNo marks a date field as unset. The "missing fields" row shows such fields written as zeros,
// and "no month" shows an unset month written as "xxx".
constexpr int kNo = -9999;

// Only year, month, day, hour and minute are given here. Fields four and five stay kNo, and
// seconds are zero.
Date make_date(int y, int mo, int d, int h, int mi) { return Date{y, mo, d, kNo, kNo, h, mi, 0}; }
// Requested times go to FILE_set_time. A negative field there asks for a repeating step rather
// than a fixed value: a day of -3 gives the "every 3 days" row its 259200-second step.
Date requested(int y, int mo, int d, int h, int mi) { return make_date(y, mo, d, h, mi); }
// Every field is unset. Used as a requested time, it leaves the template's own step in force.
const Date kNone = requested(kNo, kNo, kNo, kNo, kNo);

// The file is created or overwritten. Empty text gives an empty file, which the latest-file search
// skips in CurrentSpecifications.
void write_file(const std::string& name, const std::string& text) { std::ofstream(name) << text; }

std::string fixture(const char* name) { return std::string(ZOR_TEST_DATA) + "/fileset/" + name; }

// The return code of FILE_set_date is ignored here. FixedWidthsAreEnforced shows the written name
// never exceeds FILE_NAME_LEN - 1 characters, so this buffer is enough.
std::string built(const Date& d) {
    char out[FILE_NAME_LEN];
    FILE_set_date(&d, out);
    return out;
}

// Templates, keys, requested times and stored file names are global state. Each test therefore
// starts and ends with every store cleared, so nothing leaks from one test into the next.
class Fileset : public ::testing::Test {
protected:
    void SetUp() override {
        zor::files_priv::reset_fileset();
        zor::res::reset_store();
        zor::res::reset_flags();
        zor::detail::mess_reset();
        // The listing width must not depend on the terminal. The ls command in
        // ListsMatchingFilesAsLsDoes also runs without COLUMNS.
        unsetenv("COLUMNS");
        // Every expected search result below counts back from this hour, for example "la" stepping
        // 12, 11, 10, 09.
        setenv("zorcurtime", "#2026120712", 1);  // "now" for every search
        // Tests that need a missing or hand-written table replace this resource afterwards.
        RES_put("name_conv", fixture("name_conv").c_str());
    }
    void TearDown() override {
        unsetenv("zorcurtime");
        zor::files_priv::reset_fileset();
        zor::res::reset_store();
        zor::res::reset_flags();
        zor::detail::mess_reset();
    }
    // An hourly template in the temporary directory.
    void hourly() { ASSERT_EQ(1, FILE_set_name(("@" + dir.path + "/%y%m%d%h.dat").c_str())); }
    // `dir / name` yields the full path string used in every comparison against a built name.
    TempDir dir;
};

// step is the FILE_get_late_off value expected after naming, in seconds. It follows the smallest
// time code in the template (60 for %n, 3600 for %h, 86400 for %d or %j) and is -9999 when there
// is no such code.
struct BuildCase {
    const char* name;
    const char* tmpl;
    Date date;
    Date req;
    const char* expected;
    int step;
};
// Notable rows: %3h puts hour 14 on 12 with a 10800 step. A two-digit year of 26 is widened to
// 2026. Blanks become underscores and braces are dropped. "%%" gives one percent, and a trailing
// lone % is kept. An unset %M path gives ".", and an unset named resource gives nothing. %r gives
// key r with its blank made an underscore, %4r cuts it to four characters, and the unset key q
// gives "0".
const BuildCase kBuilds[] = {
    {"surface file", "%D/%y%m%d%h_sao.dat", make_date(2026, 12, 7, 12, 0), kNone, "/data/26120712_sao.dat", 3600},
    {"three-hourly", "%3h", make_date(2026, 12, 7, 14, 0), kNone, "12", 10800},
    {"every 6 hours from 3", "%3h", make_date(2026, 12, 7, 14, 0), requested(kNo, kNo, kNo, -306, kNo), "15", 21600},
    {"fixed hour", "%h%n", make_date(2026, 12, 7, 14, 40), requested(kNo, kNo, kNo, 6, kNo), "0640", 60},
    {"quarter hours", "%h%n", make_date(2026, 12, 7, 14, 40), requested(kNo, kNo, kNo, kNo, -15), "1430", 900},
    {"every 3 days", "%d", make_date(2026, 12, 7, 0, 0), requested(kNo, kNo, -3, kNo, kNo), "06", 259200},
    {"month name", "%b%Y", make_date(2026, 3, 1, 0, 0), kNone, "mar2026", -9999},
    {"no month", "%b", make_date(2026, kNo, kNo, kNo, kNo), kNone, "xxx", -9999},
    {"missing fields", "%Y%y%m%d%h%n", make_date(kNo, kNo, kNo, kNo, kNo), kNone, "00000000000000", 60},
    {"decade", "%10Y", make_date(2026, 1, 1, 0, 0), kNone, "2020", -9999},
    {"day of year", "%j", make_date(2024, 3, 1, 0, 0), kNone, "061", 86400},
    {"two-digit year widened", "%Y", make_date(26, 1, 1, 0, 0), kNone, "2026", -9999},
    {"blank and braces", "a b{c}%h", make_date(2026, 1, 1, 5, 0), kNone, "a_bc05", 3600},
    {"percent", "100%%", kNone, kNone, "100%", -9999},
    {"lone percent at the end", "abc%", make_date(2026, 1, 1, 0, 0), kNone, "abc%", -9999},
    {"unset path", "%M/f", make_date(2026, 1, 1, 0, 0), kNone, "./f", -9999},
    {"named resource", "%{my_dir}/%{unset_res}f", make_date(2026, 1, 1, 0, 0), kNone, "/mine/f", -9999},
    {"keys", "%r_%4r_%q", make_date(2026, 1, 1, 0, 0), kNone, "new_york_new__0", -9999},
};

// For each row, FILE_set_date should return 0, write the expected name, leave the template's step
// as the late offset, and store the same name as the current filename.
TEST_F(Fileset, BuildsNamesFromDates) {
    RES_put("data_path", "/data");
    RES_put("my_dir", "/mine");
    FILE_set_key('r', "new york");
    for (const auto& c : kBuilds) {
        SCOPED_TRACE(c.name);
        // Every row sets the requested time, even kNone, so a request from one row never shapes
        // the next.
        FILE_set_time(&c.req);
        ASSERT_EQ(1, FILE_set_name((std::string("@") + c.tmpl).c_str()));
        char out[FILE_NAME_LEN];
        EXPECT_EQ(0, FILE_set_date(&c.date, out));
        EXPECT_STREQ(c.expected, out);
        EXPECT_EQ(c.step, FILE_get_late_off());
        EXPECT_STREQ(c.expected, FILE_get_filename(nullptr));
    }
}

// The requested hour puts 14:20 on 15, and FILE_get_date hands back that written date. The minute
// stays unset because the template has no minute code.
TEST_F(Fileset, BuildRecordsTheDateItWrote) {
    const Date req = requested(kNo, kNo, kNo, -306, kNo);
    FILE_set_time(&req);
    FILE_set_name("@%y%m%d%h");
    const Date d = make_date(2026, 12, 7, 14, 20);
    EXPECT_EQ("26120715", built(d));
    Date got;
    FILE_get_date(&got);
    EXPECT_EQ(2026, got.year);
    EXPECT_EQ(12, got.month);
    EXPECT_EQ(7, got.day);
    EXPECT_EQ(15, got.hour);
    EXPECT_EQ(kNo, got.min);  // no minute code
}

// A return of 1 means the name did not come from a template. "none" yields the stored filename,
// "filename" until one is set. "@-" yields "-". A date with no year keeps the stored filename
// unchanged.
TEST_F(Fileset, NoTemplateGivesTheFileName) {
    FILE_set_name("none");
    char out[FILE_NAME_LEN];
    const Date d = make_date(2026, 1, 1, 0, 0);
    EXPECT_EQ(1, FILE_set_date(&d, out));
    EXPECT_STREQ("filename", out);
    FILE_set_filename("given.dat");
    EXPECT_EQ(1, FILE_set_date(&d, out));
    EXPECT_STREQ("given.dat", out);

    FILE_set_name("@-");
    EXPECT_EQ(1, FILE_set_date(&d, out));
    EXPECT_STREQ("-", out);

    FILE_set_name("@%y%m%d");
    FILE_set_filename("kept.dat");
    const Date no_year = make_date(kNo, 1, 1, 0, 0);
    EXPECT_EQ(1, FILE_set_date(&no_year, out));
    EXPECT_STREQ("kept.dat", out);
}

// The return value counts template steps. From 26123122, three hourly steps cross the year end to
// 27010101, and -2 reaches 20. A template with no date codes counts in 100000-second units, so
// 200000 gives 2.
TEST_F(Fileset, DateOffsetCountsTemplateSteps) {
    FILE_set_name("@%y%m%d%h");
    char out[FILE_NAME_LEN];
    const Date d = make_date(2026, 12, 31, 22, 0);
    EXPECT_EQ(3, FILE_set_date_off(&d, 3 * 3600, out));
    EXPECT_STREQ("27010101", out);
    EXPECT_EQ(-2, FILE_set_date_off(&d, -2 * 3600, out));
    EXPECT_STREQ("26123120", out);
    FILE_set_name("@fixed");
    EXPECT_EQ(2, FILE_set_date_off(&d, 200000, out));  // no step: counted in 100000 s
}

// The directory of the user's filename replaces %D for later dated names. A bare date typed
// through FILE_set_file falls back to data_path.
TEST_F(Fileset, UsersDirectoryCarriesToTheNextName) {
    RES_put("data_path", "/data");
    FILE_set_name("@%D/%y%m%d%h_sao.dat");
    FILE_set_filename("/home/u/26120712_sao.dat");
    EXPECT_EQ("/home/u/26120713_sao.dat", built(make_date(2026, 12, 7, 13, 0)));
    EXPECT_EQ("/home/u/26120714_sao.dat", built(make_date(2026, 12, 7, 14, 0)));
    // A typed name without a directory takes the path resource again.
    char out[FILE_NAME_LEN];
    FILE_set_file("26120715", out);
    EXPECT_STREQ("/data/26120715_sao.dat", out);
}

// FILE_get_name_conv writes "step data-template header-template". An empty header leaves only the
// trailing blank. The table supplies a minimum file size of 100 for "sfc", which FILE_set_min_size
// overrides. Lookup ignores case, as "GRID" shows.
TEST_F(Fileset, SelectsConventionsFromTheTable) {
    char text[FILE_NAME_CONV_LEN];
    EXPECT_EQ(1, FILE_set_name("sfc"));
    FILE_get_name_conv(text);
    EXPECT_STREQ("3600 %D/%y%m%d%h_sao.dat ", text);
    EXPECT_EQ(100, FILE_get_min_size());
    FILE_set_min_size(7);
    EXPECT_EQ(7, FILE_get_min_size());
    FILE_set_min_size(-1);  // any program minimum but 0 is the answer
    EXPECT_EQ(-1, FILE_get_min_size());

    EXPECT_EQ(1, FILE_set_name("GRID"));
    FILE_get_name_conv(text);
    EXPECT_STREQ("3600 %G/%y%m%d%h_%x.grd %G/%y%m%d%h_%x.hdr", text);

    EXPECT_EQ(1, FILE_set_name("sat_goes16"));  // partial match: ext after the last "_"
    RES_put("sat_path", "/sat");
    // The text after the last underscore becomes the extension, and the directory comes from the
    // sat_path resource set afterwards.
    EXPECT_EQ("/sat/26120712" "00_goes16.img", built(make_date(2026, 12, 7, 12, 0)));

    EXPECT_EQ(1, FILE_set_name("@%D/%y%m%d.grd"));
    FILE_get_name_conv(text);
    // Skipping past the first blank drops the step number, so only the templates are compared.
    EXPECT_STREQ("%D/%y%m%d.grd ", std::strchr(text, ' ') + 1);

    // "NONE" and an unknown name both return 0. The unknown one becomes the template itself.
    EXPECT_EQ(0, FILE_set_name("NONE"));
    EXPECT_EQ(0, FILE_set_name("odd/%h"));  // no such convention: the name is the template
    EXPECT_EQ("odd/12", built(make_date(2026, 12, 7, 12, 0)));
}

// Colon-separated assignments after the convention name set keys, so %x in the grid template
// yields "eta".
TEST_F(Fileset, KeyAssignmentsInTheConventionName) {
    RES_put("grid_path", "/g");
    EXPECT_EQ(1, FILE_set_name("grid:x=eta:f=12"));
    char key[FILE_KEY_LEN];
    FILE_get_key('x', key);
    EXPECT_STREQ("eta", key);
    FILE_get_key('f', key);
    EXPECT_STREQ("12", key);
    EXPECT_EQ("/g/26120712_eta.grd", built(make_date(2026, 12, 7, 12, 0)));
    char hdr[FILE_NAME_LEN];
    // A null date reuses the last built date. The header name is returned without replacing the
    // stored data name. A date without a year gives 0, as does a convention with no header
    // template.
    EXPECT_EQ(1, FILE_hdr_set_date(nullptr, hdr));
    EXPECT_STREQ("/g/26120712_eta.hdr", hdr);
    EXPECT_STREQ("/g/26120712_eta.grd", FILE_get_filename(nullptr));  // the data name stays
    const Date no_year = make_date(kNo, 1, 1, 1, 0);
    EXPECT_EQ(0, FILE_hdr_set_date(&no_year, hdr));
    FILE_set_name("sfc");
    EXPECT_EQ(0, FILE_hdr_set_date(nullptr, hdr));  // no header template
}

// A missing table gives a warning naming its path, a return of 0, and the requested name used as
// the template.
TEST_F(Fileset, MissingTableWarnsAndUsesTheName) {
    RES_put("name_conv", (dir / "no_table").c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, FILE_set_name("%y%m"));
    EXPECT_EQ("FILE_set_name: No file name convention file: " + dir.path + "/no_table\n",
              testing::internal::GetCapturedStderr());
    EXPECT_EQ("2612", built(make_date(2026, 12, 7, 12, 0)));
}

TEST_F(Fileset, TableLinesAreReadInBoundedPieces) {
    // The 10 000-character line hides a fake "sfc" entry 160 characters in;
    // the rest of an overlong line must not be read as a line of its own.
    const std::string table = dir / "name_conv";
    // "junk " plus 155 j's is 160 characters, so the fake "sfc" sits at offset 160. The reader
    // must drop the rest of the overlong line, so that only the real "sfc right/%h" entry on the
    // next line matches.
    const std::string long_line = "junk " + std::string(155, 'j') + "sfc wrong/%h" + std::string(9800, 'z');
    write_file(table, long_line + "\nsfc right/%h - 0\n");
    RES_put("name_conv", table.c_str());
    EXPECT_EQ(1, FILE_set_name("sfc"));
    EXPECT_EQ("right/12", built(make_date(2026, 12, 7, 12, 0)));
}

// One save slot holds the template, its step and the filename. Restoring it undoes the later
// template, filename and late offset.
TEST_F(Fileset, ConventionIsSavedAndRestored) {
    FILE_set_name("@a%h");
    FILE_set_filename("one");
    FILE_save_name_conv();
    FILE_set_name("@b%d");
    FILE_set_filename("two");
    FILE_set_late_off(60);
    FILE_restore_name_conv();
    char text[FILE_NAME_CONV_LEN];
    FILE_get_name_conv(text);
    EXPECT_STREQ("3600 a%h ", text);
    EXPECT_STREQ("one", FILE_get_filename(nullptr));

    // FILE_set_name_conv reads the same "step data header" text directly. Its step, 600, becomes
    // the late offset.
    FILE_set_name_conv("600 x%n y%n");
    FILE_get_name_conv(text);
    EXPECT_STREQ("600 x%n y%n", text);
    EXPECT_EQ(600, FILE_get_late_off());
}

// Each buffer gets one guard byte of '#' past its limit. Every write must stop at limit - 1
// characters plus a terminator and leave the guard untouched.
TEST_F(Fileset, FixedWidthsAreEnforced) {
    // Template of 200 codes, names and keys far past their widths.
    std::string codes;
    for (int i = 0; i < 200; ++i) codes += "%Y";
    FILE_set_name(("@" + codes).c_str());
    char out[FILE_NAME_LEN + 1];
    std::memset(out, '#', sizeof out);
    const Date d = make_date(2026, 12, 7, 12, 0);
    FILE_set_date(&d, out);
    // The 200 codes ask for 800 digits; the name is cut at FILE_NAME_LEN - 1.
    EXPECT_EQ(FILE_NAME_LEN - 1, std::strlen(out));
    EXPECT_EQ('#', out[FILE_NAME_LEN]);

    FILE_set_key('k', std::string(1000, 'v').c_str());
    char key[FILE_KEY_LEN + 1];
    std::memset(key, '#', sizeof key);
    FILE_get_key('k', key);
    EXPECT_EQ(std::string(FILE_KEY_LEN - 1, 'v'), key);
    EXPECT_EQ('#', key[FILE_KEY_LEN]);

    FILE_set_filename(std::string(1000, 'f').c_str());
    std::memset(out, '#', sizeof out);
    FILE_get_filename(out);
    EXPECT_EQ(FILE_NAME_LEN - 1, std::strlen(out));
    EXPECT_EQ('#', out[FILE_NAME_LEN]);

    FILE_set_ext_info(std::string(100, 'i').c_str());
    EXPECT_EQ(FILE_EXT_INFO_LEN - 1, std::strlen(FILE_get_ext_info()));

    // The extension is cut to FILE_EXT_LEN - 1 characters. With no sat_path set, the directory is
    // ".".
    FILE_set_name(("sat_" + std::string(50, 'e')).c_str());
    EXPECT_EQ("./2612071200_" + std::string(FILE_EXT_LEN - 1, 'e') + ".img", built(d));

    FILE_set_name("none");
    FILE_set_type(1);
    // With type 1 set, the typed name is cut at '-'. The part from '-' on is kept as extension
    // info, cut to FILE_EXT_INFO_LEN - 2 characters after the dash.
    FILE_set_file(("abcd-" + std::string(100, 'x')).c_str(), out);
    EXPECT_STREQ("abcd", out);
    EXPECT_EQ("-" + std::string(FILE_EXT_INFO_LEN - 2, 'x'), FILE_get_ext_info());
}

// date is the date expected back from FILE_get_date, with kNo where the template or typed text
// gives no such field. Minutes are not compared.
struct MatchCase {
    const char* name;
    const char* tmpl;
    const char* typed;
    const char* expected;
    Date date;
};
// Typed names are read through the template. A bare date is expanded with data_path. An absolute
// path keeps its directory and still yields its date, 99 becoming 1999. Text with no date gets the
// path prepended and leaves the date unset. A literal prefix or directory in the template may be
// typed, and "*" matches the rest.
const MatchCase kMatches[] = {
    {"date only", "%D/%y%m%d%h_sao.dat", "26120712", "/data/26120712_sao.dat", make_date(2026, 12, 7, 12, kNo)},
    {"whole name", "%D/%y%m%d%h_sao.dat", "26120712_sao.dat", "/data/26120712_sao.dat",
     make_date(2026, 12, 7, 12, kNo)},
    {"user's directory", "%D/%y%m%d%h_sao.dat", "/home/u/99031500_sao.dat", "/home/u/99031500_sao.dat",
     make_date(1999, 3, 15, 0, kNo)},
    {"not a date", "%D/%y%m%d%h_sao.dat", "notes.txt", "/data/notes.txt", kNone},
    {"month name", "%y%b%d.dat", "26mar07", "26mar07.dat", make_date(2026, 3, 7, kNo, kNo)},
    {"literal prefix typed", "sfc%y%m%d.dat", "sfc261207", "sfc261207.dat", make_date(2026, 12, 7, kNo, kNo)},
    {"typed relative path", "sub/%y%m%d.dat", "sub/261207.dat", "sub/261207.dat", make_date(2026, 12, 7, kNo, kNo)},
    {"star takes the rest", "%y*", "26anything", "26anything", make_date(2026, kNo, kNo, kNo, kNo)},
};

TEST_F(Fileset, ReadsTypedNamesThroughTheTemplate) {
    RES_put("data_path", "/data");
    for (const auto& c : kMatches) {
        SCOPED_TRACE(c.name);
        FILE_set_name((std::string("@") + c.tmpl).c_str());
        char out[FILE_NAME_LEN];
        // Every row, including the undated "notes.txt", expects a return of 0.
        EXPECT_EQ(0, FILE_set_file(c.typed, out));
        EXPECT_STREQ(c.expected, out);
        Date got;
        FILE_get_date(&got);
        EXPECT_EQ(c.date.year, got.year);
        EXPECT_EQ(c.date.month, got.month);
        EXPECT_EQ(c.date.day, got.day);
        EXPECT_EQ(c.date.hour, got.hour);
    }
}

// A leading "@" is stripped and the rest taken verbatim. "-", "none" and absolute paths pass
// through unchanged.
TEST_F(Fileset, TypedNamesThatAreNotMatched) {
    FILE_set_name("@/data/%y%m%d");
    const struct { const char* typed; const char* expected; } cases[] = {
        {"@my file", "my file"}, {"-", "-"}, {"none", "none"}, {"/abs/name", "/abs/name"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        char out[FILE_NAME_LEN];
        FILE_set_file(c.typed, out);
        EXPECT_STREQ(c.expected, out);
    }
    FILE_set_name("none");
    char out[FILE_NAME_LEN];
    FILE_set_file("plain.dat", out);
    EXPECT_STREQ("plain.dat", out);
    // With no template, the typed name becomes the current filename.
    EXPECT_STREQ("plain.dat", FILE_get_filename(nullptr));
    // "Exit" ends the process with code 0.
    EXPECT_EXIT(FILE_set_file("Exit", out), testing::ExitedWithCode(0), "");
}

TEST_F(Fileset, DateSuffixSetsTheRequestedTime) {
    FILE_set_name("none");
    char out[FILE_NAME_LEN];
    // The text after '#' is cut from the name and read as the requested time, year to hour. The
    // minute stays unset, and FILE_reset_time clears everything again.
    FILE_set_file("model.grd#2026120806", out);
    EXPECT_STREQ("model.grd", out);
    Date t;
    FILE_get_time(&t);
    EXPECT_EQ(2026, t.year);
    EXPECT_EQ(12, t.month);
    EXPECT_EQ(8, t.day);
    EXPECT_EQ(6, t.hour);
    EXPECT_EQ(kNo, t.min);
    FILE_reset_time();
    FILE_get_time(&t);
    EXPECT_EQ(kNo, t.year);
    EXPECT_EQ(kNo, t.hour);
}

// Under M_DEBUG, each name the latest search tries is printed with "LATE: ". From 12 down to the
// only file at 09, four names are tried, so the search stops at the first existing file. The
// return value is the chosen file's time.
TEST_F(Fileset, LatestSearchStopsAtTheFirstFileFound) {
    hourly();
    write_file(dir / "26120709.dat", "data");
    MESS_set(0, M_DEBUG);
    testing::internal::CaptureStdout();
    char out[FILE_NAME_LEN];
    EXPECT_EQ(1796634000L, FILE_set_current("la", out));
    const std::string trace = testing::internal::GetCapturedStdout();
    EXPECT_EQ(dir / "26120709.dat", out);
    int built_names = 0;
    for (std::size_t p = trace.find("LATE: "); p != std::string::npos; p = trace.find("LATE: ", p + 1)) ++built_names;
    EXPECT_EQ(4, built_names);
}

// In these cases, "la" skips the empty 11 and finds 09, and "la-3" goes three steps back from
// that. "-1d6:30" is 30h30 before 12:00, which lands on 05 of the 6th. "#2026120100la" finds
// nothing and stops 500 hourly steps back, 20 days and 20 hours, at 26111004. "la#2" stops two
// steps back, at 10. "#20261207" gives hour 00.
TEST_F(Fileset, CurrentSpecifications) {
    hourly();
    write_file(dir / "26120709.dat", "data");
    write_file(dir / "26120711.dat", "");  // empty: does not count
    const struct { const char* cur; const char* name; } cases[] = {
        {"la", "26120709"},         {"la-3", "26120706"},       {"-6", "26120706"},
        {"+2", "26120714"},         {"-1d", "26120612"},        {"-1d6:30", "26120605"},
        {"#2026120100", "26120100"}, {"#2026120100la", "26111004"}, {"la#2", "26120710"},
        {"#20261207", "26120700"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cur);
        char out[FILE_NAME_LEN];
        FILE_set_current(c.cur, out);
        EXPECT_EQ(dir / (std::string(c.name) + ".dat"), out);
    }
    char out[FILE_NAME_LEN];
    // FILE_set_file accepts the same "cu" and "la" specifications.
    FILE_set_file("cu-6", out);
    EXPECT_EQ(dir / "26120706.dat", out);
    FILE_set_file("la", out);
    EXPECT_EQ(dir / "26120709.dat", out);
    FILE_set_min_size(100);
    // "la": nothing is big enough now; the search ends 500 steps back.
    FILE_set_current(nullptr, out);
    // 500 hours before 26120712 is 26111616.
    EXPECT_EQ(dir / "26111616.dat", out);
}

// Requested fields pick the latest matching time at or before now, 2026-12-07 12:00. Hour 18 falls
// on the previous day, day 9 on November 9 at 12, and month 1 on January 7 at 12.
TEST_F(Fileset, RequestedTimeChoosesThePreviousMatchingTime) {
    hourly();
    const struct { Date req; const char* name; } cases[] = {
        {requested(kNo, kNo, kNo, 0, kNo), "26120700"},
        {requested(kNo, kNo, kNo, 18, kNo), "26120618"},
        {requested(kNo, kNo, 9, kNo, kNo), "26110912"},
        {requested(kNo, 1, kNo, kNo, kNo), "26010712"},
        // A requested field equal to the reference one stays in place.
        {requested(kNo, kNo, kNo, 12, kNo), "26120712"},
        {requested(kNo, kNo, 7, kNo, kNo), "26120712"},
        {requested(kNo, 12, kNo, kNo, kNo), "26120712"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FILE_set_time(&c.req);
        char out[FILE_NAME_LEN];
        FILE_set_current("", out);
        EXPECT_EQ(dir / (std::string(c.name) + ".dat"), out);
    }
}

// The step limit is capped at 100000 hourly steps, giving 15071120. Huge offsets are clamped to
// 70010100, returning 0, and to 99123123, returning a positive time. A template with no date codes
// cannot step, so its name is returned as is.
TEST_F(Fileset, SearchesAndOffsetsAreBounded) {
    hourly();
    char out[FILE_NAME_LEN];
    FILE_set_current("la#1000000000", out);  // nothing exists: ends after 100000 steps
    EXPECT_EQ(dir / "15071120.dat", out);
    EXPECT_EQ(0L, FILE_set_current("-1000000000000", out));
    EXPECT_EQ(dir / "70010100.dat", out);
    EXPECT_GT(FILE_set_current("+1000000000000", out), 0L);
    EXPECT_EQ(dir / "99123123.dat", out);
    FILE_set_name("@nodate.dat");
    FILE_set_current("la#1000000000", out);  // no step to take
    EXPECT_STREQ("nodate.dat", out);
}

// The 28 dated files match the template, and other.txt does not. The columns printed by
// FILE_list_file must equal ls -x output in the C locale over the same eight-digit .dat names.
TEST_F(Fileset, ListsMatchingFilesAsLsDoes) {
    hourly();
    for (int d = 1; d <= 28; ++d) {
        char name[32];
        std::snprintf(name, sizeof name, "2612%02d%02d.dat", d, d % 24);
        write_file(dir / name, "x");
    }
    write_file(dir / "other.txt", "x");
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, FILE_list_file());
    const std::string listed = testing::internal::GetCapturedStdout();

    FILE* ls = popen(("env -u COLUMNS LC_ALL=C ls -x " + dir.path + "/[0-9]?[0-9]?[0-9]?[0-9]?.dat").c_str(), "r");
    ASSERT_NE(nullptr, ls);
    std::string expected;
    char buf[512];
    while (std::fgets(buf, sizeof buf, ls)) expected += buf;
    pclose(ls);
    EXPECT_EQ(expected, listed);
}

TEST_F(Fileset, SpanAndSkipFromTheResources) {
    // num_hour reads as hours, optional ":minutes", and an optional ",skip". The span is signed
    // seconds: "-1:30" gives -5400. The skip defaults to the template's step of 3600.
    const struct { const char* text; int span; int skip; } cases[] = {
        {"6", 21600, 3600},     {"-6", -21600, 3600}, {"1:30", 5400, 3600}, {"-1:30", -5400, 3600},
        {"-0:30", -1800, 3600}, {":45", 2700, 3600},  {"6,3", 21600, 10800}, {"12,0:30", 43200, 1800},
    };
    FILE_set_name("@%y%m%d%h");
    built(make_date(2026, 1, 1, 0, 0));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        RES_put("num_hour", c.text);
        EXPECT_EQ(c.span, FILE_num_hour());
        EXPECT_EQ(c.skip, FILE_get_skip());
    }
    zor::res::reset_store();
    // With no num_hour resource, FILE_set_def_hours supplies the span. FILE_get_offset gives the
    // template step, or 100000 once the late offset is -9999.
    FILE_set_def_hours(3);
    EXPECT_EQ(10800, FILE_num_hour());
    EXPECT_EQ(3600, FILE_get_offset());
    FILE_set_late_off(-9999);
    EXPECT_EQ(100000, FILE_get_offset());
}

std::vector<std::string> all_next() {
    std::vector<std::string> names;
    char out[FILE_NAME_LEN];
    // The guard stops the collection after 100 names should a set never end.
    for (int guard = 0; guard < 100 && FILE_get_next(out); ++guard) names.emplace_back(out);
    return names;
}

// The set runs from the start date over the span, inclusive, stepping by the skip. A negative span
// still comes back oldest first, from 0621 up to 0700.
TEST_F(Fileset, StepsThroughADatedSet) {
    FILE_set_name("@%d%h");
    const Date start = make_date(2026, 12, 7, 0, 0);
    built(start);
    const struct { const char* num_hour; std::vector<std::string> names; } cases[] = {
        {"3", {"0700", "0701", "0702", "0703"}},
        {"6,3", {"0700", "0703", "0706"}},
        {"-3", {"0621", "0622", "0623", "0700"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.num_hour);
        RES_put("num_hour", c.num_hour);
        FILE_first(&start);
        EXPECT_EQ(c.names, all_next());
    }
    // A span of 0 yields only the current filename.
    RES_put("num_hour", "0");
    FILE_set_filename("only.dat");
    FILE_first(&start);
    EXPECT_EQ(std::vector<std::string>{"only.dat"}, all_next());

    RES_put("num_hour", "3");
    FILE_first(&start);
    char out[FILE_NAME_LEN];
    // FILE_next_file and FILE_prev_file each move one step from the set's position.
    EXPECT_EQ(1, FILE_next_file(out));
    EXPECT_STREQ("0701", out);
    EXPECT_EQ(1, FILE_prev_file(out));
    EXPECT_STREQ("0700", out);
}

TEST_F(Fileset, StepsThroughAListOfNames) {
    FILE_set_name("none");
    // Commas make the filename resource a list. For three names the test expects FILE_get_num_file
    // to report 2.
    RES_put("filename", "a.dat,b.dat,c.dat");
    FILE_first(nullptr);
    EXPECT_EQ(2, FILE_get_num_file());
    EXPECT_EQ((std::vector<std::string>{"a.dat", "b.dat", "c.dat"}), all_next());

    // A time specification instead makes FILE_get_num_file report the 7200-second span.
    RES_put("filename", "la");  // a time, not a list
    RES_put("num_hour", "2");
    FILE_first(nullptr);
    EXPECT_EQ(7200, FILE_get_num_file());
}

TEST_F(Fileset, ChoosesTheFileFromResources) {
    hourly();
    write_file(dir / "26120709.dat", "data");
    char out[FILE_NAME_LEN];
    RES_put("filename", (dir / "26120709.dat").c_str());
    // A named file that exists gives 1, and one that does not gives 0.
    EXPECT_EQ(1, FILE_get_file("File: ", out));
    EXPECT_EQ(dir / "26120709.dat", out);
    RES_put("filename", (dir / "26120710.dat").c_str());
    EXPECT_EQ(0, FILE_get_file("File: ", out));

    zor::res::reset_store();
    RES_put("current", "la");
    testing::internal::CaptureStdout();
    // The "current" resource is resolved to a file, and the choice is announced on stdout.
    EXPECT_EQ(1, FILE_get_file("File: ", out));
    EXPECT_EQ("Current filename: " + dir.path + "/26120709.dat\n", testing::internal::GetCapturedStdout());

    RES_put("current", "-1");
    // "-1" gives the empty 11. FILE_get_file exits with code 10, while FILE_get_file_only reports
    // the same error and returns 0.
    EXPECT_EXIT(FILE_get_file("File: ", out), testing::ExitedWithCode(10), "File not found: ");
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, FILE_get_file_only("File: ", out));
    EXPECT_EQ("File not found: " + dir.path + "/26120711.dat\n", testing::internal::GetCapturedStderr());

    zor::res::reset_store();
    // In batch mode with no resources, the latest file is chosen without asking.
    FLAG_set_batch(1);
    EXPECT_EQ(1, FILE_get_file_only("File: ", out));
    EXPECT_EQ(dir / "26120709.dat", out);

    zor::res::reset_store();
    RES_put("filename", "LIST");
    // "LIST" ends the process with code 0.
    EXPECT_EXIT(FILE_get_file("File: ", out), testing::ExitedWithCode(0), "");
}

TEST_F(Fileset, ChoosesTheFileByAsking) {
    RES_put("data_path", dir.path.c_str());
    ASSERT_EQ(1, FILE_set_name("@%D/%y%m%d%h.dat"));
    write_file(dir / "26120709.dat", "data");
    char out[FILE_NAME_LEN];
    {
        // The missing 08 prints an error and the list of available files, then the prompt appears
        // again. The "la" answer picks 09.
        Answers in("26120708\nla\n");
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(1, FILE_get_file("File: ", out));
        const std::string shown = testing::internal::GetCapturedStdout();
        EXPECT_EQ("File not found: " + dir.path + "/26120708.dat\n", testing::internal::GetCapturedStderr());
        EXPECT_EQ("List of available files:\n" + dir.path + "/26120709.dat\n\nFile: File: Current filename: " +
                      dir.path + "/26120709.dat\n",
                  shown);
    }
    EXPECT_EQ(dir / "26120709.dat", out);
    // Five unusable answers end the process with code 10.
    EXPECT_EXIT(
        {
            Answers in("a\nb\nc\nd\ne\n");
            FILE_get_file("File: ", out);
        },
        testing::ExitedWithCode(10), "");
    {
        Answers in("26120708\n26120709\n");
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // The missing 08 makes it return 0 without reading the second answer.
        EXPECT_EQ(0, FILE_get_file_only("File: ", out));  // one answer only
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
    }
}

}  // namespace
