// Regions and plot domains: the domain-string grammar, the region file and
// menu, comparisons, text form, priorities and the region prompt.
#include <gtest/gtest.h>

#include "support.h"
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "mess_priv.h"
#include "region_priv.h"
#include "resrc_priv.h"
#include "system_priv.h"
#include "zor.h"
#include "zorresrc.h"

namespace {

using zor::test::TempDir;
using zor::test::PromptInput;

// Directory of the region test data; menu.reg, search.reg, blank.reg, nested.reg and test.cty are
// found under it once it becomes the file_path resource.
const std::string kData = std::string(ZOR_TEST_DATA) + "/region";

// Clears the resource store, flags, message settings and region state before and after each test,
// so the menu, the once-per-run prompt and flag 5 set by one test cannot leak into the next.
class Region : public ::testing::Test {
protected:
    TempDir empty;  // a file path without region or location files
    void SetUp() override {
        zor::res::reset_store();
        zor::res::reset_flags();
        zor::detail::mess_reset();
        zor::region::reset_for_tests();
        // Points file_path at the empty directory by default, so region and location lookups find
        // no files unless a test writes some or switches to kData.
        use_path(empty.path);
    }
    void TearDown() override {
        zor::res::reset_store();
        zor::region::reset_for_tests();
    }
    // Region files are looked up under the file_path resource; the "Unable to open region file"
    // message in MissingMenuFileKeepsTheBuiltInMenu shows the joined path.
    static void use_path(const std::string& p) { RES_put("file_path", p.c_str()); }
};

// The all-missing Domain that DOM_init produces, used as the expected value for "miss", an empty
// string and "none".
Domain missing() {
    Domain d;
    DOM_init(&d);
    return d;
}

// Compares every field that decoding fills; floats use EXPECT_FLOAT_EQ so values such as 2.3f or
// -104.87f match within a few ulps rather than bit for bit.
void expect_same(const Domain& want, const Domain& got) {
    EXPECT_EQ(want.proj, got.proj);
    EXPECT_FLOAT_EQ(want.plat, got.plat);
    EXPECT_FLOAT_EQ(want.plon, got.plon);
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(want.param[i], got.param[i]) << "param " << i;
    EXPECT_FLOAT_EQ(want.clat, got.clat);
    EXPECT_FLOAT_EQ(want.clon, got.clon);
    EXPECT_FLOAT_EQ(want.dx, got.dx);
    EXPECT_FLOAT_EQ(want.dy, got.dy);
    EXPECT_EQ(want.nx, got.nx);
    EXPECT_EQ(want.ny, got.ny);
    EXPECT_EQ(want.ellipse, got.ellipse);
}

// Builds an expected Domain on top of missing(), so param, ellipse and anything not passed keep
// their DOM_init values; -9999 is passed where the decoder should leave a field missing.
Domain dom(int proj, float plat, float plon, float clat, float clon, int nx, int ny, float dx,
           float dy) {
    Domain d = missing();
    d.proj = proj;
    d.plat = plat;
    d.plon = plon;
    d.clat = clat;
    d.clon = clon;
    d.nx = nx;
    d.ny = ny;
    d.dx = dx;
    d.dy = dy;
    return d;
}

// The built-in "us" region: polar stereographic (code 1, the code of "PS" in the keyword table),
// plat missing, plon and clon -97, and a 25 by 17 grid with 2.3 spacing.
const Domain kUs = dom(1, -9999, -97, 39, -97, 25, 17, 2.3f, 2.3f);

// ------------------------------------------------------------ keywords

TEST(DomProjStr, KeywordsInTableOrder) {
    // Several spellings share one code ("ll" and "latlon" give 2, "skewt" and "therm" give 40),
    // "PS" and "XP" show case is ignored, only whole keywords count ("l" and "xpx" give -1), and
    // "miss" alone gives -9999 while "missing" is unknown.
    struct { const char* text; int code; } cases[] = {
        {"ll", 2}, {"latlon", 2}, {"polar", 1}, {"PS", 1}, {"sat", 9}, {"lamb", 4},
        {"lambaz", 4}, {"lc", 4}, {"la", 8}, {"gnom", 6}, {"ortho", 5}, {"moll", 7},
        {"merc", 3}, {"pixel", 99}, {"xy", 20}, {"xlogy", 22}, {"xlogp", 22}, {"cat", 24},
        {"skewt", 40}, {"ema", 42}, {"teph", 43}, {"rteph", 44}, {"therm", 40}, {"stuve", 41},
        {"hodo", 23}, {"vert", 22}, {"xp", 25}, {"XP", 25}, {"xpx", -1}, {"zoom", 50},
        {"size", 51}, {"miss", -9999}, {"missing", -1}, {"foo", -1}, {"", -1}, {"l", -1},
    };
    for (auto c : cases) EXPECT_EQ(c.code, DOM_proj_str(c.text)) << c.text;
    // A null keyword is treated like an unknown one and gives -1.
    EXPECT_EQ(-1, DOM_proj_str(nullptr));
    // MAP_proj_str gives the same code as DOM_proj_str for "la".
    EXPECT_EQ(8, MAP_proj_str("la"));
}

// ------------------------------------------------------------- grammar

struct DecodeCase {
    const char* text;
    int result;
    Domain want;
};

TEST_F(Region, DecodesTheGrammar) {
    use_path(kData);
    // Expected Lambert domain for "lc:e:25:-95:25:25,...": the "e" sets ellipse, the next colon
    // fields give plat 25 and plon -95, and the last two fill param[0] and param[1].
    Domain lc = dom(4, 25, -95, 35, -95, 50, 40, 1, 1);
    lc.ellipse = 1;
    lc.param[0] = lc.param[1] = 25;
    // Results: -9999 for a missing domain, 2 for a named region (built in or from a region file),
    // 1 for a domain given in numbers; "none" parses but leaves everything missing. Unset nx and
    // ny become 25 and 17 and an unset spacing 1.2 (1 for zoom and for the id forms), while "size"
    // leaves all but nx and ny missing.
    const DecodeCase cases[] = {
        {"miss", -9999, missing()},
        {"MISS", -9999, missing()},
        {"", -9999, missing()},
        {"us", 2, kUs},
        {"US", 2, kUs},
        {"ps:-105,40,-100", 1, dom(1, -9999, -105, 40, -100, 25, 17, 1.2f, 1.2f)},
        {"40,-100,2", 1, dom(1, -9999, -9999, 40, -100, 25, 17, 2, 2)},
        {"lc:e:25:-95:25:25,35,-95,50,40,1,1", 1, lc},
        {"size,640,480", 1, dom(51, -9999, -9999, -9999, -9999, 640, 480, -9999, -9999)},
        {"zoom,10,20", 1, dom(50, -9999, -9999, 10, 20, 25, 17, 1, 1)},
        {"me,10,20", 1, dom(3, -9999, -9999, 10, 20, 25, 17, 1.2f, 1.2f)},
        {"ps,-105,40,-100,30,20,1.5,2", 1, dom(1, -9999, -105, 40, -100, 30, 20, 1.5f, 2)},
        {"ps,40,-100,30,20,1.5,2", 1, dom(1, -9999, -9999, 40, -100, 30, 20, 1.5f, 2)},
        {"ps,-105,40,-100,1.5,2", 1, dom(1, -9999, -105, 40, -100, 25, 17, 1.5f, 2)},
        // Six numbers whose second cannot be a latitude read as proj,clat,clon,nx,ny,dx.
        {"ps,40,-100,30,20,1.5", 1, dom(1, -9999, -9999, 40, -100, 30, 20, 1.5f, 1.5f)},
        {"40,-100,30,20,1.5,2", 1, dom(1, -9999, -9999, 40, -100, 30, 20, 1.5f, 2)},
        {"lc,40,-100,1.5,2", 1, dom(4, -9999, -9999, 40, -100, 25, 17, 1.5f, 2)},
        {"40,-100,30,20,1.5", 1, dom(1, -9999, -9999, 40, -100, 30, 20, 1.5f, 1.5f)},
        {"or,40,-100,3", 1, dom(5, -9999, -9999, 40, -100, 25, 17, 3, 3)},
        {"40,-100,30,20", 1, dom(1, -9999, -9999, 40, -100, 30, 20, 1.2f, 1.2f)},
        {"40,-100", 1, dom(1, -9999, -9999, 40, -100, 25, 17, 1.2f, 1.2f)},
        {"ps:60:-105,60,-105", 1, dom(1, 60, -105, 60, -105, 25, 17, 1.2f, 1.2f)},
        {"ps,id:test.cty:DEN,25,17,1,1", 1, dom(1, -9999, -9999, 39.75f, -104.87f, 25, 17, 1, 1)},
        {"id:test.cty:BOS", 1, dom(1, -9999, -9999, 42.36f, -71.01f, 25, 17, 1.2f, 1.2f)},
        {"none,1,2", 1, missing()},
        {"nested.reg:big", 2, kUs},
        {"fi:nested.reg", 2, kUs},
        {"nested.reg:DEN", 2, dom(1, -9999, -9999, 39.75f, -104.87f, 25, 17, 1, 1)},
    };
    // Each case decodes into a fresh uninitialised Domain, so the comparison also shows that
    // fields the text does not name are set, not left over; a single spacing such as the 2 in
    // "40,-100,2" fills both dx and dy.
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.text);
        Domain d;
        EXPECT_EQ(c.result, DOM_decode(c.text, &d));
        expect_same(c.want, d);
    }
    Domain d;
    // A null text reads as a missing domain, the same -9999 as "miss" and "".
    EXPECT_EQ(-9999, DOM_decode(nullptr, &d));
}

TEST_F(Region, DecodeRecordsItsResult) {
    Domain d;
    ASSERT_EQ(2, DOM_decode("us", &d));
    // Flag 5 holds the result of the last decode: 2 here, 1 for a numeric domain and -1 after a
    // failure.
    EXPECT_EQ(2, FLAG_get(5));
    char key[FILE_KEY_LEN];
    // The 'r' file key records the decoded text.
    FILE_get_key('r', key);
    EXPECT_STREQ("us", key);
    EXPECT_EQ(2, DOM_get_prior());  // 16 * 2.3 = 36.8
    ASSERT_EQ(1, DOM_decode("40,-100,25,17,0.5", &d));
    EXPECT_EQ(1, FLAG_get(5));
    EXPECT_EQ(4, DOM_get_prior());  // 16 * 0.5 = 8
    // Twenty zeros after "0.2" leave dx at 0.2 but make the text longer than the key, which keeps
    // only its first FILE_KEY_LEN - 1 characters.
    const std::string long_text = "ps,40,-100,25,17,0.2,0.2" + std::string(20, '0');
    ASSERT_EQ(1, DOM_decode(long_text.c_str(), &d));
    FILE_get_key('r', key);
    EXPECT_EQ(std::string(long_text, 0, FILE_KEY_LEN - 1), key);
    EXPECT_EQ(5, DOM_get_prior());  // 16 * 0.2 = 3.2
    // An unknown name returns -1, sets flag 5 to -1 and sets proj to -1.
    EXPECT_EQ(-1, DOM_decode("nowhere", &d));
    EXPECT_EQ(-1, FLAG_get(5));
    EXPECT_EQ(-1, d.proj);
}

TEST_F(Region, DecodeTracesTheTemplate) {
    // Sets every bit of the message mask so the parser's trace reaches stdout.
    MESS_set(0, 0xFFFFFFFFu);
    // The trace opens with a header line holding the text, then a line naming the template that
    // matched; "a,,b," matches none, so nothing follows its header.
    struct { const char* text; const char* trace; } cases[] = {
        {"ps:-105,40,-100", "******** PARSING DOMAIN: 3 ps:-105,40,-100\n 0 proj,clat,clon\n"},
        {"size,640,480", "******** PARSING DOMAIN: 3 size,640,480\n 0 proj,nx,ny\n"},
        {"40,-100,2", "******** PARSING DOMAIN: 3 40,-100,2\n 0 clat,clon,dx\n"},
        {"a,,b,", "******** PARSING DOMAIN: 3 a,,b,\n"},
    };
    for (auto c : cases) {
        Domain d;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        DOM_decode(c.text, &d);
        // Stderr is captured and thrown away so the invalid-domain message for "a,,b," stays out
        // of the test log.
        testing::internal::GetCapturedStderr();
        const std::string out = testing::internal::GetCapturedStdout();
        // Position 0 requires the trace at the very start of stdout.
        EXPECT_EQ(0u, out.find(c.trace)) << out;
    }
}

TEST_F(Region, DecodeRefusesBadText) {
    use_path(kData);
    // Ten thousand digits and thousand-comma runs probe length and field-count limits; each must
    // be refused rather than overrun a buffer.
    const std::string huge(10000, '7');
    const std::string commas_after = "40" + std::string(1000, ',');
    std::string commas_between = "40";
    for (int i = 0; i < 1000; ++i) commas_between += ",-100";
    // Refused: oversize numbers, empty fields, non-numbers, NaN and infinity, latitudes beyond 90
    // degrees, zero, negative, fractional or oversize grid counts, a bad projection point, unknown
    // projections, loops and bad entries in a region file, and ids not in the location file. Each
    // prints the invalid-domain message and leaves proj and flag 5 at -1.
    const std::string cases[] = {
        huge,
        "ps," + huge,
        huge + ",-100",
        commas_after,
        commas_between,
        std::string(1000, ','),
        "abc,def",
        "ps,abc,-100",
        "40,-100,x,17",
        "nan,-100",
        "40,inf",
        "40,-100,25,17,nan",
        "ps,40,-100,25,17,-inf,1",
        "95,-100",
        "-90.5,-100",
        "ps,40,-100,0,17,1",
        "40,-100,25,0",
        "40,-100,-25,17",
        "40,-100,99999999999,17",
        "size,0,480",
        "size,640,-1.5",
        "ps:abc:-100,40,-100",
        "bogus,40,-100",
        "nested.reg:loopa",
        "nested.reg:bad",
        "nested.reg:none_such",
        "id:test.cty:XXX",
        "ps,id:nowhere.cty:DEN,25,17,1,1",
    };
    for (const std::string& text : cases) {
        // Only the first 60 characters go into the trace, so the 10000-digit cases stay readable.
        SCOPED_TRACE(text.substr(0, 60));
        Domain d;
        testing::internal::CaptureStderr();
        EXPECT_EQ(-1, DOM_decode(text.c_str(), &d));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(std::string::npos, err.find("DOM_decode: Invalid plot domain\n"));
        EXPECT_EQ(-1, d.proj);
        EXPECT_EQ(-1, FLAG_get(5));
    }
}

TEST_F(Region, DecodeAcceptsHugeGridsWithoutAllocating) {
    Domain d;
    // A billion points each way decodes and is only stored, while 99999999999 in the refused list
    // is rejected.
    ASSERT_EQ(1, DOM_decode("40,-100,1000000000,1000000000", &d));
    EXPECT_EQ(1000000000, d.nx);
    EXPECT_EQ(1000000000, d.ny);
}

TEST_F(Region, SetParamsMatchesOneTemplate) {
    // Writable arrays, because DOM_set_params takes char* fields.
    char f0[] = "ps:-100", f1[] = "40", f2[] = "-90";
    char* fields[] = {f0, f1, f2};
    Domain d;
    // With one letter per field, the first field is read as a projection with its colon-attached
    // plon and the second as clat, and 0 is returned.
    EXPECT_EQ(0, DOM_set_params(3, fields, &d, 'P', 'C', 'O', 0, 0, 0, 0, 0));
    EXPECT_EQ(1, d.proj);
    EXPECT_FLOAT_EQ(-100, d.plon);
    EXPECT_FLOAT_EQ(40, d.clat);
    // A fourth letter for three fields fails, and so does a template that does not start with 'P',
    // where "ps:-100" would have to be a number.
    EXPECT_NE(0, DOM_set_params(3, fields, &d, 'P', 'C', 'O', 'H', 0, 0, 0, 0));
    EXPECT_NE(0, DOM_set_params(3, fields, &d, 'C', 'O', 'H', 0, 0, 0, 0, 0));
    char g0[] = "oops";
    char* bad[] = {g0, f1, f2};
    // An unknown projection word fails as well; proj still reads 1 after the failing calls.
    EXPECT_NE(0, DOM_set_params(3, bad, &d, 'P', 'C', 'O', 0, 0, 0, 0, 0));
    EXPECT_EQ(1, d.proj);
}

TEST_F(Region, VariableRegionAsksForTheCentre) {
    // Supplies the two answers to the prompts, latitude first.
    PromptInput in("45\n-80\n");
    Domain d;
    testing::internal::CaptureStdout();
    EXPECT_EQ(1, DOM_get_def_region("var", &d));
    EXPECT_EQ("Enter the central latitude: Enter the central longitude: ",
              testing::internal::GetCapturedStdout());
    // The variable region takes the entered centre as clat and clon, sets plon to the same
    // longitude and keeps the default 25 by 17 grid at 1.2.
    expect_same(dom(1, -9999, -80, 45, -80, 25, 17, 1.2f, 1.2f), d);
    EXPECT_EQ(1, FLAG_get(5));
    // A name that is no built-in region returns 0.
    EXPECT_EQ(0, DOM_get_def_region("xx", &d));
}

// -------------------------------------------------------- text, compare

TEST_F(Region, PrintsTheTextForm) {
    Domain d;
    DOM_decode("us", &d);
    testing::internal::CaptureStdout();
    // Kind 15 is printed with the message settings SetUp leaves, unlike the debug kind below.
    DOM_print(15, &d);
    // Text form: the print name, colon fields for the ellipse flag, the projection point and the
    // params (missing ones empty), then clat and clon with three decimals, nx, ny, and dx and dy
    // with four.
    EXPECT_EQ("pstereo::-97.000:::,39.000,-97.000,25,17,2.3000,2.3000\n",
              testing::internal::GetCapturedStdout());
    DOM_decode("lc:e:25:-95:25:25,35,-95,50,40,1,1", &d);
    testing::internal::CaptureStdout();
    DOM_print(15, &d);
    EXPECT_EQ("lamb:e:25.000:-95.000:25.000:25.000:,35.000,-95.000,50,40,1.0000,1.0000\n",
              testing::internal::GetCapturedStdout());
    // Code 43 has no print name, so the line starts straight with the colon fields.
    d.proj = 43;  // no print name
    testing::internal::CaptureStdout();
    DOM_print(15, &d);
    EXPECT_EQ(":e:25.000:-95.000:25.000:25.000:,35.000,-95.000,50,40,1.0000,1.0000\n",
              testing::internal::GetCapturedStdout());
    testing::internal::CaptureStdout();
    DOM_print(0x10000000, &d);  // a debug kind, not enabled
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

TEST(DomComp, MissingProjectionPointStandsForTheCentre) {
    // a leaves plat and plon missing while b sets them to a's centre, 40 and -100; the two compare
    // equal in either order.
    const Domain a = dom(1, -9999, -9999, 40, -100, 25, 17, 1, 1);
    Domain b = a;
    b.plat = 40;
    b.plon = -100;
    EXPECT_EQ(1, DOM_comp(&a, &b));
    EXPECT_EQ(1, DOM_comp(&b, &a));
    // Changing any single field of b, from the projection and params to the centre and grid, must
    // make it differ from a.
    struct Change { const char* name; void (*apply)(Domain&); };
    const Change changes[] = {
        {"plat", [](Domain& d) { d.plat = 41; }},
        {"plon", [](Domain& d) { d.plon = -101; }},
        {"proj", [](Domain& d) { d.proj = 4; }},
        {"param", [](Domain& d) { d.param[4] = 1; }},
        {"ellipse", [](Domain& d) { d.ellipse = 1; }},
        {"clat", [](Domain& d) { d.clat = 40.5f; }},
        {"dx", [](Domain& d) { d.dx = 2; }},
        {"ny", [](Domain& d) { d.ny = 18; }},
    };
    for (const Change& c : changes) {
        Domain x = b;
        c.apply(x);
        EXPECT_EQ(0, DOM_comp(&a, &x)) << c.name;
    }
    // The projection alone ignores the grid.
    Domain g = b;
    g.nx = 99;
    g.dx = 7;
    EXPECT_EQ(0, DOM_comp(&a, &g));
    EXPECT_EQ(1, DOM_comp_proj(&a, &g));
    // A missing plat stands for its own domain's centre.
    Domain h = a;
    // b fixes plat at 40 while h leaves it to h's centre of 10, so their projections differ; a and
    // h both leave plat missing and still compare equal.
    h.clat = 10;
    EXPECT_EQ(0, DOM_comp_proj(&b, &h));
    EXPECT_EQ(1, DOM_comp_proj(&a, &h));
}

TEST(DomAspect, RatioOfGridSpans) {
    // The aspect here is the x span over the y span in grid intervals, with dx and dy both 1: (25
    // - 1) / (17 - 1) = 24 / 16 = 1.5.
    Domain d = dom(1, -9999, -9999, 0, 0, 25, 17, 1, 1);
    EXPECT_FLOAT_EQ(1.5f, DOM_aspect(&d));
    // A one-point grid has no span, and the result is 1 instead of a division by zero.
    d.nx = d.ny = 1;
    EXPECT_FLOAT_EQ(1.0f, DOM_aspect(&d));
    // A zero nx likewise gives 1.
    d.nx = 0;
    d.ny = 5;
    EXPECT_FLOAT_EQ(1.0f, DOM_aspect(&d));
}

TEST_F(Region, PriorityFromSizeAndStatPrior) {
    // The table puts boundaries at 50, 25, 12.5, 6.25 and between 3 and 3.1; a size at or below a
    // boundary takes the next number, so 50 gives 2 and anything up to 3 gives 6.
    struct { float size; int prior; } sizes[] = {
        {50.1f, 1}, {50, 2}, {25.1f, 2}, {25, 3}, {12.6f, 3}, {12.5f, 4},
        {6.3f, 4}, {6.25f, 5}, {3.1f, 5}, {3, 6}, {0, 6},
    };
    for (auto c : sizes) {
        DOM_set_base_prior(c.size);
        EXPECT_EQ(c.prior, DOM_get_prior()) << c.size;
    }
    // stat_prior adjusts the base of 4 that size 10 gives: "+2" makes 6, "-3" makes 1, a bare 7
    // replaces it, and text that is no number leaves 4.
    struct { const char* adj; int prior; } adjust[] = {
        {"+2", 6}, {"-3", 1}, {"7", 7}, {"x", 4}, {"+", 4}, {"", 4},
    };
    for (auto c : adjust) {
        RES_put("stat_prior", c.adj);
        DOM_set_base_prior(10);
        EXPECT_EQ(c.prior, DOM_get_prior()) << c.adj;
    }
    // DOM_set_prior sets the priority outright; the location priority still reads 4 afterwards,
    // until DOM_set_loc_prior changes it.
    DOM_set_prior(9);
    EXPECT_EQ(9, DOM_get_prior());
    EXPECT_EQ(4, DOM_get_loc_prior());
    DOM_set_loc_prior(2);
    EXPECT_EQ(2, DOM_get_loc_prior());
}

// ------------------------------------------------------ region files

TEST_F(Region, MenuFileReplacesTheBuiltInMenu) {
    // The pointer is taken before the menu file is read and shows the new entries afterwards, so
    // DOM_read_menu rewrites the same array.
    const MENU_item* m = zor::region::menu();
    EXPECT_STREQ("Contiguous US", m[1].name);
    // Built-in menu: entry 0 is "back", nine regions follow with "var" last, and a null name ends
    // the list.
    EXPECT_STREQ("var", m[9].abbr);
    EXPECT_EQ(nullptr, m[10].name);
    EXPECT_STREQ("Return to previous menu", DOM_get_region_name(0));

    use_path(kData);
    // Reading returns 1 and replaces the regions while keeping entry 0; num_regs counts only the
    // regions read.
    ASSERT_EQ(1, DOM_read_menu("menu.reg"));
    EXPECT_EQ(3, zor::region::num_regs());
    struct { const char* name; const char* abbr; } want[] = {
        {"Alaska Wide", "ak"}, {"Central Europe", "eu"}, {"Globe", "gl"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(want[i].name, m[i + 1].name);
        EXPECT_STREQ(want[i].abbr, m[i + 1].abbr);
        EXPECT_EQ(i + 1, m[i + 1].index);
        // Each entry's index is its menu position, and disp[0] is 1 for every one of these
        // entries.
        EXPECT_EQ(1, m[i + 1].disp[0]);
    }
    EXPECT_EQ(nullptr, m[4].name);
    // Indexes past the list, negative or large, give null.
    EXPECT_EQ(nullptr, DOM_get_region_name(5));
    EXPECT_EQ(nullptr, DOM_get_region_name(-1));
    EXPECT_EQ(nullptr, DOM_get_region_name(1000));
    EXPECT_STREQ("back", m[0].abbr);
}

TEST_F(Region, MissingMenuFileKeepsTheBuiltInMenu) {
    // Stdout is captured before the message mask is widened, so the open-failure message lands in
    // the captured text.
    testing::internal::CaptureStdout();
    MESS_set(0, 0xFFFFFFFFu);
    // A missing file returns 0, reports the path joined from file_path, and keeps the built-in
    // menu with a region count of 0.
    EXPECT_EQ(0, DOM_read_menu("zor.reg"));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos,
              out.find("Unable to open region file: " + empty.path + "/zor.reg\n"));
    EXPECT_STREQ("Contiguous US", zor::region::menu()[1].name);
    EXPECT_EQ(0, zor::region::num_regs());
}

TEST_F(Region, MalformedMenuFilesStayBounded) {
    const std::string word(10000, 'w');
    // Words far longer than the fields, a line with only two columns and one whose display column
    // is not a number.
    empty.write("zor.reg", word + " " + word + " 1 " + word + "\n" +  // long words
                               "ab Two_Cols\n" +                        // missing columns
                               "cd Desc notanumber ps,1,1\n");
    ASSERT_EQ(1, DOM_read_menu("zor.reg"));
    const MENU_item* m = zor::region::menu();
    // Abbreviations are cut to 5 characters and names to 20, so the 10000-character words become
    // five and twenty w's.
    EXPECT_EQ(std::string(5, 'w'), m[1].abbr);
    EXPECT_EQ(std::string(20, 'w'), m[1].name);
    // Every entry read obeys the same bounds, whatever line it came from.
    for (int i = 1; m[i].name; ++i) {
        EXPECT_LE(std::strlen(m[i].abbr), 5u);
        EXPECT_LE(std::strlen(m[i].name), 20u);
    }
    // Twenty-five shown entries: only nineteen fit.
    std::string many;
    for (int i = 0; i < 25; ++i) many += "r" + std::to_string(i) + " R 1 us\n";
    empty.write("many.reg", many);
    ASSERT_EQ(1, DOM_read_menu("many.reg"));
    // Of 25 lines only r0 to r18 are kept, and slot 20 holds the terminator.
    EXPECT_EQ(19, zor::region::num_regs());
    EXPECT_STREQ("r18", m[19].abbr);
    EXPECT_EQ(nullptr, m[20].name);
}

TEST_F(Region, SearchFileFindsEntries) {
    use_path(kData);
    // One byte more than DOM_STR_LEN leaves room for the terminator.
    char out[DOM_STR_LEN + 1];
    // Each case gives the file, the abbreviation sought, whether it is found and the domain text
    // copied out; "AK" finding the "ak" line shows case is ignored, and a null abbreviation takes
    // the first entry.
    struct { const char* file; const char* abbr; int found; const char* text; } cases[] = {
        {"search.reg", "eu", 1, "lc,50,10,41,31,1.5"},
        {"search.reg", "AK", 1, "ps,62,-150,25,17,1.6"},
        {"search.reg", nullptr, 1, "ps,62,-150,25,17,1.6"},  // the comment is skipped
        {"search.reg", "after", 1, "solo"},  // a one-word line is taken at once
        {"blank.reg", "eu", 0, ""},          // a blank line ends the search
        {"blank.reg", "zz", 0, ""},
        {"nowhere.reg", "ak", 0, ""},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.file);
        // Cleared first, so the empty expected text holds whether or not a failed search writes to
        // out.
        out[0] = '\0';
        EXPECT_EQ(c.found, DOM_search_file(c.file, c.abbr, out));
        EXPECT_STREQ(c.text, out);
    }
}

TEST_F(Region, SearchFileBoundsLongLines) {
    // One 10000-character word on one line; as a one-word line it is taken whatever the
    // abbreviation.
    empty.write("long.reg", std::string(10000, 'x') + "\n");
    char out[DOM_STR_LEN + 1];
    // Filling with '#' shows which bytes the search writes.
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(1, DOM_search_file("long.reg", "x", out));
    // The copy is cut at 500 characters and the buffer's last byte stays '#'.
    EXPECT_EQ(500u, std::strlen(out));
    EXPECT_EQ('#', out[DOM_STR_LEN]);
    Domain d;
    // The cut text is no valid domain, so decoding the entry through its file fails.
    EXPECT_EQ(-1, DOM_decode("long.reg:x", &d));
}

TEST_F(Region, PrintFileListsEntries) {
    use_path(kData);
    testing::internal::CaptureStdout();
    // Entries are listed in file order with the comment left out; a one-word line prints with an
    // empty description.
    DOM_print_file("search.reg");
    const std::string out = testing::internal::GetCapturedStdout();
    // The abbreviation in 8 places, a blank, the description in 50.
    const std::string want = " Abbr    Description\n"
                             "ak       Alaska                                            \n"
                             "EU       Europe                                            \n"
                             "solo                                                       \n"
                             "after    Never_reached                                     \n";
    EXPECT_EQ(want, out);
}

TEST_F(Region, PlainNamesLookInTheRegionFileFirst) {
    // The file redefines "us", defines "var" as itself and two names that refer to each other.
    empty.write("zor.reg", "us Mine 1 lc,45,-90,10,10,3,3\nvar Variable 1 var\n"
                           "la1 Loop_1 1 la2\nla2 Loop_2 1 la1\n");
    Domain d;
    // A plain name found in the region file wins over the built-in one, giving Lambert (4) rather
    // than polar stereographic.
    EXPECT_EQ(2, DOM_decode("us", &d));
    EXPECT_EQ(4, d.proj);
    EXPECT_EQ(2, DOM_decode("ne", &d));  // not in the file: built in
    EXPECT_FLOAT_EQ(42, d.clat);
    PromptInput in("10\n20\n");
    EXPECT_EQ(2, DOM_decode("var", &d));  // names itself: the built-in region
    EXPECT_FLOAT_EQ(10, d.clat);
    EXPECT_FLOAT_EQ(20, d.plon);
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, DOM_decode("la1", &d));  // a loop of names ends
    testing::internal::GetCapturedStderr();
}

TEST_F(Region, WithoutFilePathTheRegionFileIsInTheWorkingDirectory) {
    empty.write("zor.reg", "us Mine 1 lc,45,-90,10,10,3,3\n");
    // Clearing the store drops file_path, so lookups fall back to the working directory.
    zor::res::reset_store();
    ASSERT_EQ(nullptr, RES_get("file_path"));
    // The directory change is undone before any EXPECT runs, so a failure cannot leave later tests
    // in the temporary directory.
    char old_dir[4096];
    ASSERT_NE(nullptr, getcwd(old_dir, sizeof old_dir));
    ASSERT_EQ(0, chdir(empty.path.c_str()));
    Domain d;
    const int r = DOM_decode("us", &d);
    const int loaded = DOM_read_menu("zor.reg");
    ASSERT_EQ(0, chdir(old_dir));
    EXPECT_EQ(2, r);
    EXPECT_EQ(4, d.proj);
    EXPECT_EQ(1, loaded);
    EXPECT_STREQ("Mine", zor::region::menu()[1].name);
}

TEST_F(Region, ShippedRegionFileDecodes) {
    // Every shown region of the packaged file except "var", which would prompt, must decode by
    // name with a real projection that MAP_domain accepts; the file has 19 shown regions.
    use_path(ZOR_SHIPPED_DATA);
    ASSERT_EQ(1, DOM_read_menu("zor.reg"));
    const MENU_item* m = zor::region::menu();
    EXPECT_EQ(19, zor::region::num_regs());
    for (int i = 1; m[i].name; ++i) {
        if (std::strcmp(m[i].abbr, "var") == 0) continue;
        SCOPED_TRACE(m[i].abbr);
        Domain d;
        EXPECT_EQ(2, DOM_decode(m[i].abbr, &d));
        EXPECT_GE(d.proj, 1);
        EXPECT_EQ(0, MAP_domain(&d));
    }
    // Two more entries, called hidden here, also decode by abbreviation.
    for (const char* hidden : {"goese", "wmoll"}) {
        Domain d;
        EXPECT_EQ(2, DOM_decode(hidden, &d)) << hidden;
    }
    // The built-in regions read the same from the file.
    for (const char* abbr : {"us", "ne", "at", "se", "mw", "sp", "nw", "sw"}) {
        Domain a, b;
        DOM_decode(abbr, &a);
        DOM_get_def_region(abbr, &b);
        // Equality under DOM_comp means every compared field of the file entry matches the
        // built-in region.
        EXPECT_EQ(1, DOM_comp(&a, &b)) << abbr;
    }
}

// ------------------------------------------------- regions from resources

TEST_F(Region, RegionFromResources) {
    Domain d;
    // With neither region nor plot_domain set, both lookups return 0.
    EXPECT_EQ(0, DOM_get_region(&d, 1));
    EXPECT_EQ(0, DOM_get_grid_domain(&d));
    RES_put("region", "ne");
    RES_put("plot_domain", "40,-100,3");
    // Mode 1 takes plot_domain (result 1, dx 3) and mode 2 takes region (result 2, clat 42 for
    // "ne").
    EXPECT_EQ(1, DOM_get_region(&d, 1));
    EXPECT_FLOAT_EQ(3, d.dx);
    EXPECT_EQ(2, DOM_get_region(&d, 2));
    EXPECT_FLOAT_EQ(42, d.clat);
    // Without grid_domain the grid lookup returns the named region's 2; once grid_domain is set it
    // is used, "me,0,0" giving Mercator code 3.
    EXPECT_EQ(2, DOM_get_grid_domain(&d));
    RES_put("grid_domain", "me,0,0");
    EXPECT_EQ(1, DOM_get_grid_domain(&d));
    EXPECT_EQ(3, d.proj);
}

TEST_F(Region, Mode4FallsBackToTheFirstMenuEntry) {
    // The second use_path replaces the first, so the zor.reg just written is the file read.
    use_path(kData);
    empty.write("zor.reg", "ak Alaska 1 ps,62,-150,25,17,1.6,1.6\n");
    use_path(empty.path);
    Domain d;
    // Mode 4 with no domain resource falls back to the first menu entry, here Alaska with clat 62.
    EXPECT_EQ(2, DOM_get_region(&d, 4));
    EXPECT_FLOAT_EQ(62, d.clat);
}

TEST_F(Region, PromptTakesTheResourcesOnce) {
    RES_put("region", "sw");
    Domain d;
    // The first prompt takes the region resource without asking; "sw" has clon -112.
    EXPECT_EQ(2, DOM_prompt_region(&d, 0));
    EXPECT_FLOAT_EQ(-112, d.clon);
    EXPECT_EQ(0, DOM_prompt_region(&d, 0));  // asked once per run
    // Re-arming the prompt lets a mode 1 call take plot_domain, an explicit domain giving 1.
    DOM_set_prompt_region(1);
    RES_put("plot_domain", "40,-100");
    EXPECT_EQ(1, DOM_prompt_region(&d, 1));
}

TEST_F(Region, PromptEndsOnAnInvalidResourceDomain) {
    RES_put("region", "ps,abc");
    Domain d;
    // An invalid region resource ends the process with status 43 and "Invalid domain" on stderr
    // instead of asking.
    EXPECT_EXIT(DOM_prompt_region(&d, 0), ::testing::ExitedWithCode(43), "Invalid domain\n");
}

TEST_F(Region, PromptInBatchTakesTheFirstEntry) {
    // In batch mode the first menu entry, "us", is taken without asking.
    FLAG_set(FLAG_BATCH, 1);
    Domain d;
    EXPECT_EQ(2, DOM_prompt_region(&d, 0));
    expect_same(kUs, d);
}

TEST_F(Region, PromptAsksThroughTheMenu) {
    // Answers and outcomes: "2" picks menu entry 2 ("ne", clat 42); an invalid answer is asked
    // again; "list" prints the file listing and asks again; "0" goes back with 0, as does end of
    // input; five answers without a domain give -1 even though a sixth would be valid.
    struct { const char* answers; int result; float clat; } cases[] = {
        {"2\n", 2, 42},                       // by number
        {"sp\n", 2, 32.5f},                   // by abbreviation
        {"40,-100,2\n", 1, 40},               // a domain string
        {"ps,40\nmiss\n", -9999, -9999},      // invalid, then "miss"
        {"list\nat\n", 2, 37},                // the file listing, then a region
        {"0\n", 0, -9999},                    // back
        {"x1\nx2\nx3\nx4\nx5\nus\n", -1, -9999},  // five answers without a domain
        {"", 0, -9999},                       // end of input
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.answers);
        // The prompt is taken once per run, so region state is reset before each case.
        zor::region::reset_for_tests();
        PromptInput in(c.answers);
        Domain d;
        DOM_init(&d);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.result, DOM_prompt_region(&d, 0));
        const std::string out = testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        // Every case shows the menu heading with its first entry and the prompt text.
        EXPECT_NE(std::string::npos, out.find("\n        Region Menu\n\n  1: Contiguous US"));
        EXPECT_NE(std::string::npos, out.find("Enter the region: "));
        // clat is compared only when a result other than -1 was returned.
        if (c.result != -1) {
            EXPECT_FLOAT_EQ(c.clat, d.clat);
        }
    }
}

TEST_F(Region, PromptWarnsAboutAnInvalidAnswer) {
    // After the invalid answer the decoder's message and the prompt's own follow each other on
    // stderr, then "ne" succeeds.
    PromptInput in("ps,40\nne\n");
    Domain d;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(2, DOM_prompt_region(&d, 0));
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("DOM_decode: Invalid plot domain\nInvalid domain\n"));
}

// Answering "-1" exits the process with status 0; the input is set up inside the death statement,
// in the process that exits.
TEST_F(Region, PromptExitsOnMinusOne) {
    Domain d;
    EXPECT_EXIT(
        {
            PromptInput in("-1\n");
            DOM_prompt_region(&d, 0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
